#include "header/line_composer.h"

#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "header/number_forms.h"

namespace varnholt {
namespace {

void AppendText(std::string& out, std::string_view text) {
  const std::size_t start = out.size();
  out.append(text);
  for (std::size_t i = start; i < out.size(); ++i) {
    if (out[i] == '\r' || out[i] == '\n' || out[i] == '\0') out[i] = ' ';
  }
}

// An old opening line that can stand before the composed line: it opens a
// brace value (a "}" anywhere, "key = }{" say, makes it a line of its own)
// and its first "{" is followed by nothing but blanks.
bool LeavesValueToNextLine(std::string_view line) {
  return OpensBraceValue(line) &&
         line.find_first_not_of(' ', line.find('{') + 1) == std::string_view::npos;
}

std::string OpeningLine(std::string_view written_key, std::optional<std::string_view> old_line) {
  std::string line;
  if (old_line && LeavesValueToNextLine(*old_line)) {
    line.assign(*old_line);
  } else {
    line.append(written_key).append(" = {");
  }
  line += '\n';
  return line;
}

// A value that stands alone on its key's line and holds "{" but no "}" would
// open a brace value there, and the entries after it would be read as its
// continuation. In braces of its own it reads back as it was.
void CloseOpenBrace(std::string& line, std::size_t value_start) {
  if (!OpensBraceValue(std::string_view(line).substr(value_start))) return;
  line.insert(value_start, 1, '{');
  line += '}';
}

void AppendNumber(std::string& out, std::int32_t value) {
  AppendDecimalForm(out, value);
}
void AppendNumber(std::string& out, std::uint8_t value) {
  AppendDecimalForm(out, value);
}
void AppendNumber(std::string& out, double value) {
  AppendGeneralForm(out, value);
}

char* WriteNumber(char* out, std::uint8_t value) {
  return WriteDecimalForm(out, value);
}
char* WriteNumber(char* out, double value) {
  return WriteGeneralForm(out, value);
}

// A list of numbers written straight into room made for its longest form:
// lists of tens of thousands of wavelengths are common.
template <typename T>
void AppendNumberItems(std::string& line, const std::vector<T>& items) {
  constexpr std::size_t kMaxForm = std::is_same_v<T, double> ? kMaxGeneralForm : kMaxDecimalForm;
  const std::size_t start = line.size();
  line.resize(start + items.size() * (kMaxForm + 2));
  char* const first = line.data() + start;
  char* p = first;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) {
      *p++ = ',';
      *p++ = ' ';
    }
    p = WriteNumber(p, items[i]);
  }
  line.resize(start + static_cast<std::size_t>(p - first));
}

// The items of a list joined by ", ", texts as AppendText writes them. Room
// for every item with its ", " and the closing "}\n" is made at once.
void AppendItems(std::string& line, const std::vector<std::string>& items) {
  std::size_t length = line.size() + 2;
  for (const std::string& item : items) length += item.size() + 2;
  line.reserve(length);
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) line += ", ";
    AppendText(line, items[i]);
  }
}
template <typename T>
void AppendItems(std::string& line, const std::vector<T>& items) {
  AppendNumberItems(line, items);
}

// A list entry: the opening line, then one line of every item and the
// closing "}". Nothing for an empty list.
template <typename T>
bool AppendListLines(std::string opening_line, const std::vector<T>& items,
                     std::vector<std::string>& lines) {
  if (items.empty()) return false;
  lines.push_back(std::move(opening_line));
  std::string line;
  AppendItems(line, items);
  line += "}\n";
  lines.push_back(std::move(line));
  return true;
}

// A value on its key's line.
template <typename Append>
bool AppendKeyLine(const ManagedKey& row, Append append, std::vector<std::string>& lines) {
  std::string line(row.written_key);
  line += row.separator;
  const std::size_t value_start = line.size();
  append(line);
  CloseOpenBrace(line, value_start);
  line += '\n';
  lines.push_back(std::move(line));
  return true;
}

}  // namespace

void ComposeNumberListLines(std::string_view key, const std::vector<double>& values,
                            std::vector<std::string>& lines) {
  AppendListLines(OpeningLine(key, std::nullopt), values, lines);
}

void ComposeTextListLines(std::string_view key, const std::vector<std::string>& items,
                          std::vector<std::string>& lines) {
  AppendListLines(OpeningLine(key, std::nullopt), items, lines);
}

namespace {

constexpr std::size_t kWrapWidth = 80;

// The item texts joined by ", " over lines that end after a comma once they
// pass the wrap width, the last closed by "}".
void AppendWrappedLines(std::string opening_line, const std::vector<std::string>& items,
                        std::vector<std::string>& lines) {
  if (items.empty()) return;
  lines.push_back(std::move(opening_line));
  std::string line;
  for (std::size_t i = 0; i < items.size(); ++i) {
    line += ' ';
    AppendText(line, items[i]);
    if (i + 1 == items.size()) break;
    line += ',';
    if (line.size() >= kWrapWidth) {
      line += '\n';
      lines.push_back(std::move(line));
      line.clear();
    }
  }
  line += "}\n";
  lines.push_back(std::move(line));
}

}  // namespace

void ComposeWrappedTextListLines(std::string_view key, const std::vector<std::string>& items,
                                 std::vector<std::string>& lines) {
  AppendWrappedLines(OpeningLine(key, std::nullopt), items, lines);
}

void ComposeWrappedByteListLines(std::string_view key, const std::vector<std::uint8_t>& items,
                                 std::vector<std::string>& lines) {
  std::vector<std::string> texts;
  texts.reserve(items.size());
  for (std::uint8_t item : items) texts.push_back(DecimalForm(item));
  AppendWrappedLines(OpeningLine(key, std::nullopt), texts, lines);
}

bool ComposeManagedLines(const ManagedKey& row, const ST_ImageHeaderInfo& record,
                         std::optional<std::string_view> old_opening_line,
                         std::vector<std::string>& lines) {
  using R = ST_ImageHeaderInfo;
  return VisitMember(
      row, Overloaded{
               [&](std::string R::*member) {
                 if (row.form == ValueForm::kText) {
                   return AppendKeyLine(
                       row, [&](std::string& line) { AppendText(line, record.*member); }, lines);
                 }
                 // A braced text stands on a line of its own, indented by two blanks.
                 lines.push_back(OpeningLine(row.written_key, old_opening_line));
                 std::string line("  ");
                 AppendText(line, record.*member);
                 line += "}\n";
                 lines.push_back(std::move(line));
                 return true;
               },
               // Every list is braced, one of a single item too: GDAL and other
               // readers take an unbraced "band names = Red" for no list at all. A
               // byte is unsigned: 255 is written "255", never "-1".
               [&](auto member) {
                 const auto& value = record.*member;
                 if constexpr (kIsList<std::decay_t<decltype(value)>>) {
                   return AppendListLines(OpeningLine(row.written_key, old_opening_line), value,
                                          lines);
                 } else {
                   return AppendKeyLine(
                       row, [&](std::string& line) { AppendNumber(line, value); }, lines);
                 }
               },
           });
}

}  // namespace varnholt
