#include "header/line_composer.h"

#include <cstdint>
#include <string>
#include <type_traits>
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

void AppendValue(std::string& out, const std::string& value) {
  AppendText(out, value);
}
void AppendValue(std::string& out, std::int32_t value) {
  AppendDecimalForm(out, value);
}
// Bytes are unsigned: 255 is written "255", never "-1".
void AppendValue(std::string& out, std::uint8_t value) {
  AppendDecimalForm(out, value);
}
void AppendValue(std::string& out, double value) {
  AppendGeneralForm(out, value);
}

// An opening line that can stand before the composed line: its first "{" is
// followed by nothing but blanks.
bool EndsWithOpenBrace(std::string_view line) {
  const std::size_t brace = line.find('{');
  return brace != std::string_view::npos &&
         line.find_first_not_of(' ', brace + 1) == std::string_view::npos;
}

std::string OpeningLine(const ManagedKey& row, std::optional<std::string_view> old_line) {
  std::string line;
  if (old_line && EndsWithOpenBrace(*old_line)) {
    line.assign(*old_line);
  } else {
    line.append(row.written_key).append(" = {");
  }
  line += '\n';
  return line;
}

// A value that stands alone on its key's line and holds "{" but no "}" would
// open a brace value there, and the entries after it would be read as its
// continuation. In braces of its own it reads back as it was.
void CloseOpenBrace(std::string& line, std::size_t value_start) {
  const std::string_view value = std::string_view(line).substr(value_start);
  if (value.find('{') == std::string_view::npos || value.find('}') != std::string_view::npos) {
    return;
  }
  line.insert(value_start, 1, '{');
  line += '}';
}

// Room for a list's items line: each item with its ", ", and the "}\n".
std::size_t ItemsLength(const std::vector<std::string>& items) {
  std::size_t length = 2;
  for (const std::string& item : items) length += item.size() + 2;
  return length;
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

template <typename T>
struct IsVector : std::false_type {};
template <typename T>
struct IsVector<std::vector<T>> : std::true_type {};

}  // namespace

void ComposeNumberListLines(std::string_view key, const std::vector<double>& values,
                            std::vector<std::string>& lines) {
  if (values.empty()) return;
  lines.push_back(std::string(key) + " = {\n");
  std::string items;
  AppendNumberItems(items, values);
  items += "}\n";
  lines.push_back(std::move(items));
}

void ComposeTextListLines(std::string_view key, const std::vector<std::string>& items,
                          std::vector<std::string>& lines) {
  if (items.empty()) return;
  lines.push_back(std::string(key) + " = {\n");
  std::string line;
  line.reserve(ItemsLength(items));
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) line += ", ";
    AppendText(line, items[i]);
  }
  line += "}\n";
  lines.push_back(std::move(line));
}

bool ComposeManagedLines(const ManagedKey& row, const ST_ImageHeaderInfo& record,
                         std::optional<std::string_view> old_opening_line,
                         std::vector<std::string>& lines) {
  return std::visit(
      [&](auto member) {
        const auto& value = record.*member;
        using Field = std::remove_cv_t<std::remove_reference_t<decltype(value)>>;
        std::string line(row.written_key);
        line += row.separator;
        if constexpr (IsVector<Field>::value) {
          // Every list is braced, one of a single item too: GDAL and other
          // readers take an unbraced "band names = Red" for no list at all.
          if (value.empty()) return false;
          lines.push_back(OpeningLine(row, old_opening_line));
          line.clear();
          if constexpr (std::is_same_v<Field, std::vector<std::string>>) {
            line.reserve(ItemsLength(value));
            for (std::size_t i = 0; i < value.size(); ++i) {
              if (i > 0) line += ", ";
              AppendText(line, value[i]);
            }
          } else {
            AppendNumberItems(line, value);
          }
          line += "}\n";
          lines.push_back(std::move(line));
          return true;
        } else {
          // The description is free text and always stands in braces, on a
          // line of its own indented by two blanks.
          if constexpr (std::is_same_v<Field, std::string>) {
            if (member == &ST_ImageHeaderInfo::description) {
              lines.push_back(OpeningLine(row, old_opening_line));
              line.assign("  ");
              AppendText(line, value);
              line += "}\n";
              lines.push_back(std::move(line));
              return true;
            }
          }
          const std::size_t value_start = line.size();
          AppendValue(line, value);
          CloseOpenBrace(line, value_start);
          line += '\n';
          lines.push_back(std::move(line));
          return true;
        }
      },
      row.field);
}

}  // namespace varnholt
