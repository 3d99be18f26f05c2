/*
 * Turns one KEY=VALUE argument into an Edit: the row of the managed key, and a function that
 * stores the value in a header record. ParseAssignment splits the argument, finds the row and lets
 * the type of the row's member choose how ValueParser reads the value. All parsing happens there,
 * so a bad value throws UsageError before any record is touched. Only the text encoding waits
 * until the edit is applied, because the target encoding is known only then.
 */
#include "input/record_edit.h"

#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "commands/tool_error.h"
#include "header/envi_codes.h"
#include "header/header_text.h"
#include "header/value_rules.h"
#include "output/number_text.h"

namespace varnholt::tool {
namespace {

// Leaves out the one key that ParseAssignment refuses, so the message offers no key that would
// fail in turn.
std::string SettableKeys() {
  std::string keys;
  for (const ManagedKey& row : ManagedKeys()) {
    if (row.test_text == "reflectance_scale_factor") continue;
    keys += (keys.empty() ? "" : ", ") + std::string(row.written_key);
  }
  return keys;
}

// Collects what a value of one argument must be, for the message.
class ValueParser {
 public:
  // Keeps a view of the argument and a reference to the row, so a parser must not outlive either;
  // the edits hold parsed values instead of the parser.
  ValueParser(std::string_view argument, const ManagedKey& row) : argument_(argument), row_(row) {}

  [[noreturn]] void Refuse(const std::string& expected, std::string_view saw) const {
    throw UsageError("'" + std::string(argument_) + "': expected " + expected + " for " +
                     std::string(row_.written_key) + ", saw '" + std::string(saw) + "'");
  }

  // The value checks are the core's (value_rules.h), shared with Python's
  // update_header; only the wording is the command's.
  std::string Text(std::string_view text) const {
    // Refuse never returns, so no case runs into the next and only accepted text reaches
    // StoredText.
    switch (CheckText(row_, text)) {
      case ValueRule::kOk:
        break;
      case ValueRule::kNotInterleave:
        Refuse(InterleaveChoices(), text);
      default:
        Refuse("text without braces or control characters", text);
    }
    return StoredText(row_, text);
  }

  std::int32_t Integer(std::string_view text) const {
    const std::optional<std::int64_t> value = ParseWholeInteger(text);
    // The missing value is tested first, since reading an empty optional is undefined.
    if (!value || CheckNumber(row_, *value) != ValueRule::kOk) {
      Refuse(AcceptedNumbers(row_), text);
    }
    return static_cast<std::int32_t>(*value);
  }

  std::uint8_t Byte(std::string_view text) const {
    const std::optional<std::int64_t> value = ParseWholeInteger(text);
    // The check must come before the cast, which keeps only the low eight bits: 300 would
    // otherwise be stored as 44.
    if (!value || CheckNumber(row_, *value) != ValueRule::kOk) {
      Refuse(AcceptedNumbers(row_), text);
    }
    return static_cast<std::uint8_t>(*value);
  }

  double Real(std::string_view text) const {
    const std::optional<double> value = ParseWholeReal(text);
    if (!value || CheckReal(row_, *value) != ValueRule::kOk)
      Refuse("numbers such as 450 or 0.55", text);
    return *value;
  }

  // The unnamed second parameter of Item and Value is never read; its type alone selects the
  // overload for the member or list element being filled.
  std::string Item(std::string_view item, const std::string&) const {
    if (CheckListItem(row_, item) == ValueRule::kEmptyItem)
      Refuse("a name between every two commas", item);
    return Text(item);
  }
  double Item(std::string_view item, double) const { return Real(item); }
  std::uint8_t Item(std::string_view item, std::uint8_t) const { return Byte(item); }

  // A number or a number list, parsed as the member it goes to.
  std::int32_t Value(std::string_view text, std::int32_t) const { return Integer(text); }
  std::uint8_t Value(std::string_view text, std::uint8_t) const { return Byte(text); }
  double Value(std::string_view text, double) const { return Real(text); }
  template <typename T>
  std::vector<T> Value(std::string_view text, const std::vector<T>&) const {
    return List<T>(text);
  }

  // A comma list, braces around it allowed; nothing at all is the empty list.
  template <typename T>
  std::vector<T> List(std::string_view text) const {
    // Strips one pair of braces, so "{450, 550}" is read as "450, 550". The size test comes first
    // because front() and back() need a text that isn't empty.
    if (text.size() >= 2 && text.front() == '{' && text.back() == '}')
      text = TrimSpacesView(text.substr(1, text.size() - 2));
    std::vector<T> items;
    // Must precede the loop, which appends at least one item and would take a blank text for a
    // list of one empty item.
    if (text.find_first_not_of(' ') == std::string_view::npos) return items;
    for (;;) {
      const std::size_t comma = text.find(',');
      // "Red, Green" yields "Red" up to the comma at 3, then " Green" trimmed. Without a further
      // comma, substr takes all the rest. A trailing comma leaves an empty last item, which is
      // parsed like the others.
      items.push_back(Item(TrimSpacesView(text.substr(0, comma)), T{}));
      if (comma == std::string_view::npos) return items;
      text.remove_prefix(comma + 1);
    }
  }

 private:
  std::string_view argument_;
  const ManagedKey& row_;
};

}  // namespace

Edit ParseAssignment(std::string_view argument) {
  // Only the first equals sign separates, so a value may hold more: "band names=a=b" sets "a=b".
  const std::size_t equals = argument.find('=');
  if (equals == std::string_view::npos) {
    throw UsageError("'" + std::string(argument) +
                     "' is not KEY=VALUE, for example \"band names=Red,Green,NIR\"");
  }
  const std::string_view key = TrimSpacesView(argument.substr(0, equals));
  const std::string_view value = TrimSpacesView(argument.substr(equals + 1));
  const ManagedKey* row = FindManagedKeyByWords(key);
  if (row == nullptr) {
    throw UsageError("'" + std::string(argument) + "': unknown key '" + std::string(key) +
                     "'; the keys that can be set are " + SettableKeys());
  }
  if (row->test_text == "reflectance_scale_factor") {
    throw UsageError(
        "'" + std::string(argument) +
        "': reflectance scale factor cannot be set; every rewritten header declares 1");
  }

  const ValueParser parse(argument, *row);
  Edit edit;
  edit.row = row;
  using R = ST_ImageHeaderInfo;
  // VisitMember passes the row's member pointer to the matching overload. Strings and string lists
  // have their own because they need encoding; the generic one takes the numeric members.
  edit.apply = VisitMember(
      *row, Overloaded{
                [&](std::string R::*member) -> Edit::Apply {
                  // The value is parsed while the closure is built, not when it is called, and
                  // captured by value, so the edit stays valid after the argument and the parser
                  // are gone.
                  return [member, text = parse.Text(value)](R& record, TextEncoding to) {
                    record.*member = EncodeHeaderText(text, to);
                  };
                },
                [&](std::vector<std::string> R::*member) -> Edit::Apply {
                  return
                      [member, items = parse.List<std::string>(value)](R& record, TextEncoding to) {
                        std::vector<std::string>& list = record.*member;
                        // The new items replace the old list rather than extend it; an empty value
                        // therefore clears it.
                        list.clear();
                        for (const std::string& item : items)
                          list.push_back(EncodeHeaderText(item, to));
                      };
                },
                [&](auto member) -> Edit::Apply {
                  using Field = std::decay_t<decltype(std::declval<R&>().*member)>;
                  // Field{} is an empty value of the member's own type, there to choose the
                  // overload: a std::vector<double> member goes to List<double>, a double to Real.
                  return [member, parsed = parse.Value(value, Field{})](R& record, TextEncoding) {
                    record.*member = parsed;
                  };
                },
            });
  return edit;
}

}  // namespace varnholt::tool
