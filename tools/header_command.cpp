// varnholt header DATAFILE [--json]: every managed value of a header.

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <iostream>
#include <memory>
#include <string>
#include <type_traits>

#include "commands.h"
#include "envi_codes.h"
#include "header_diagnosis.h"
#include "number_text.h"
#include "record_fields.h"

namespace varnholt::tool {
namespace {

struct HeaderOptions {
  std::string data_file;
  bool json = false;
};

std::string ItemText(const std::string& item) {
  return item;
}
std::string ItemText(double item) {
  return FormatNumber(item);
}
// Without this overload a byte would convert to double and be formatted by FormatNumber.
std::string ItemText(std::uint8_t item) {
  return std::to_string(item);
}

// A list in one line: its length, then all items when there are few, else
// the first four and the last.
template <typename T>
std::string Summary(const std::vector<T>& items, const char* noun) {
  if (items.empty()) return "none";
  std::string text =
      std::to_string(items.size()) + " " + noun + (items.size() == 1 ? "" : "s") + ": ";
  constexpr std::size_t kShownWhole = 6;
  constexpr std::size_t kShownFirst = 4;
  for (std::size_t i = 0; i < items.size(); ++i) {
    // Up to six items are shown whole. With seven, 1 to 7, the loop stops at index 4 and the
    // result is "7 values: 1, 2, 3, 4, ..., 7".
    if (items.size() > kShownWhole && i == kShownFirst) {
      text += ", ..., " + ItemText(items.back());
      break;
    }
    text += (i == 0 ? "" : ", ") + ItemText(items[i]);
  }
  return text;
}

// The field holds a pointer to a member of the record, one of several types, and the member's type
// picks the format at compile time. A field of a new type falls to the last branch, which compiles
// only for a vector whose items ItemText accepts.
std::string DisplayValue(const RecordField& field, const ST_ImageHeaderInfo& record) {
  return std::visit(
      [&](auto member) -> std::string {
        const auto& value = record.*member;
        using Value = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<Value, std::string>) {
          return value;
        } else if constexpr (std::is_same_v<Value, std::int32_t>) {
          // Several fields may share this type, so the key tells the data type code, shown with
          // its name, from plain numbers.
          return field.key == "data type" ? DataTypeText(value) : std::to_string(value);
        } else if constexpr (std::is_same_v<Value, std::uint8_t>) {
          // Chosen by type alone: any single-byte field is shown as a byte order.
          return ByteOrderText(value);
        } else if constexpr (std::is_same_v<Value, double>) {
          return FormatNumber(value);
        } else if constexpr (std::is_same_v<Value, std::vector<std::string>>) {
          return Summary(value, "name");
        } else {
          return Summary(value, "value");
        }
      },
      field.member);
}

void PrintTable(const ST_ImageHeaderInfo& record) {
  // Starting from the label of the first row and taking the longest key keeps width + 2 -
  // key.size() at 2 or more; a longer key would wrap the unsigned subtraction round to a huge
  // count.
  std::size_t width = std::string_view("data file").size();
  for (const RecordField& field : RecordFields()) width = std::max(width, field.key.size());
  const auto row = [&](std::string_view key, const std::string& value) {
    std::cout << key << std::string(width + 2 - key.size(), ' ') << value << "\n";
  };
  row("data file", record.image_file);
  for (const RecordField& field : RecordFields()) row(field.key, DisplayValue(field, record));
}

// Unlike the table, this gives lists in full and codes as bare numbers. The ordered_json type
// keeps the members in the order they are added, so the output follows RecordFields. A number that
// is not finite is written as null.
void PrintJson(const ST_ImageHeaderInfo& record) {
  nlohmann::ordered_json json;
  json["image_file"] = record.image_file;
  for (const RecordField& field : RecordFields()) {
    std::visit([&](auto member) { json[std::string(field.json_name)] = record.*member; },
               field.member);
  }
  // Header text is bytes in the local code page; bytes that are no UTF-8
  // become U+FFFD rather than stopping the output.
  std::cout << json.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << "\n";
}

void RunHeader(const HeaderOptions& options) {
  // Read before anything is printed, so a header that cannot be read ends in an exception with no
  // partial output.
  const CImageHeaderInfo header =
      ReadHeaderOrExplain(options.data_file, HeaderUse::kHeaderOnly, "header");
  if (options.json) {
    PrintJson(header.info);
  } else {
    PrintTable(header.info);
  }
}

}  // namespace

void AddHeaderCommand(CLI::App& app) {
  // CLI11 keeps references to these fields and fills them while parsing, after this function has
  // returned. The callback's copy of the shared pointer keeps them alive until then; a local
  // struct would leave the references dangling.
  auto options = std::make_shared<HeaderOptions>();
  CLI::App* command = app.add_subcommand(
      "header", "Shows every value the library manages of the header beside DATAFILE.");
  command
      ->add_option("DATAFILE", options->data_file,
                   "Data file whose header to show (scene.img for scene.hdr), or the header itself")
      ->required();
  command->add_flag("--json", options->json, "Print all values in full as JSON");
  command->callback([options] { RunHeader(*options); });
}

}  // namespace varnholt::tool
