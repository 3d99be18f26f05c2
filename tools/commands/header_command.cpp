// varnholt header DATAFILE [--json]: every managed value of a header.

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "check/header_check.h"
#include "commands/commands.h"
#include "header/data_file_locator.h"
#include "header/envi_codes.h"
#include "header/text_encoding.h"
#include "input/header_argument.h"
#include "input/pending_spectra.h"
#include "output/number_text.h"

namespace varnholt::tool {
namespace {

struct HeaderOptions {
  std::string data_file;
  bool json = false;
};

// The ItemText overloads give Summary one name for turning a list item into text, whatever the
// item's type.
std::string ItemText(const std::string& item) {
  return item;
}
std::string ItemText(double item) {
  return FormatNumber(item);
}
// std::to_string takes the byte as an integer, so a 1 is shown as "1" and not as the character
// with that code.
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
  // Six items are shown whole; seven come out as "7 values: a, b, c, d, ..., g", the first four
  // and the last.
  constexpr std::size_t kShownWhole = 6;
  constexpr std::size_t kShownFirst = 4;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (items.size() > kShownWhole && i == kShownFirst) {
      text += ", ..., " + ItemText(items.back());
      break;
    }
    text += (i == 0 ? "" : ", ") + ItemText(items[i]);
  }
  return text;
}

// VisitMember hands over the row's pointer to member, and the overload that matches the member's
// type formats it. The generic lambda at the end takes the list types without one of their own, so
// a new member type lands there unless it gets its own overload.
std::string DisplayValue(const ManagedKey& row, const ST_ImageHeaderInfo& record,
                         TextEncoding encoding) {
  using R = ST_ImageHeaderInfo;
  return VisitMember(
      row, Overloaded{
               [&](std::string R::*member) { return DecodeHeaderText(record.*member, encoding); },
               [&](std::int32_t R::*member) {
                 // The data type code shares its member type with plain counts, so the row's name
                 // decides which integer is spelled out.
                 return row.test_text == "data_type" ? DataTypeText(record.*member)
                                                     : std::to_string(record.*member);
               },
               [&](std::uint8_t R::*member) { return ByteOrderText(record.*member); },
               [&](double R::*member) { return FormatNumber(record.*member); },
               [&](std::vector<std::string> R::*member) {
                 // Decoded before Summary, which joins strings as they are.
                 std::vector<std::string> names;
                 for (const std::string& name : record.*member)
                   names.push_back(DecodeHeaderText(name, encoding));
                 return Summary(names, "name");
               },
               [&](auto member) { return Summary(record.*member, "value"); },
           });
}

// Goes over the managed keys twice: first for the widest key, then to print the lines aligned to
// it.
void PrintTable(const HeaderFile& header) {
  const ST_ImageHeaderInfo& record = header.info;
  std::size_t width = std::string_view("data file").size();
  for (const ManagedKey& row : ManagedKeys()) width = std::max(width, row.written_key.size());
  // With a width of 9, the key "bands" is followed by 6 blanks. A key longer than width + 2 would
  // wrap the unsigned subtraction, so whatever is printed through this lambda has to be counted in
  // width first.
  const auto line = [&](std::string_view key, const std::string& value) {
    std::cout << key << std::string(width + 2 - key.size(), ' ') << value << "\n";
  };
  line(header.label, header.shown_path);
  for (const ManagedKey& row : ManagedKeys())
    line(row.written_key, DisplayValue(row, record, header.encoding));
}

// Unlike the table, prints lists in full and takes its keys from test_text. The ordered JSON type
// keeps them in the order they are inserted.
void PrintJson(const HeaderFile& header) {
  using R = ST_ImageHeaderInfo;
  const R& record = header.info;
  const auto text = [&](const std::string& raw) { return DecodeHeaderText(raw, header.encoding); };
  // The paths under the names Python's Header gives them; "image_file", the
  // record member's name, stays until 0.2 for scripts written against 0.1.
  nlohmann::ordered_json json;
  json["header_path"] = header.header_path;
  // Any label but "header" means the given path is the data file's own. When the header itself was
  // given, its data file is looked up, and null stands for none found.
  if (header.label != "header") {
    json["data_path"] = header.given_path;
  } else if (const std::optional<DataFile> data =
                 LocateDataFile(header.header_path, std::nullopt)) {
    json["data_path"] = data->path;
  } else {
    json["data_path"] = nullptr;
  }
  json["image_file"] = record.image_file;
  for (const ManagedKey& row : ManagedKeys()) {
    json[std::string(row.test_text)] = VisitMember(
        row,
        Overloaded{
            [&](std::string R::*member) { return nlohmann::ordered_json(text(record.*member)); },
            [&](std::vector<std::string> R::*member) {
              // Made an array explicitly, because a default JSON value is null: a header without
              // names prints [] this way.
              nlohmann::ordered_json names = nlohmann::ordered_json::array();
              for (const std::string& name : record.*member) names.push_back(text(name));
              return names;
            },
            [&](auto member) { return nlohmann::ordered_json(record.*member); },
        });
  }
  // File names are bytes; one that is no UTF-8 keeps the output valid JSON.
  std::cout << json.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << "\n";
}

// The values shown come from the keys the library reads; a managed key in
// another letter case is passed by, and its value is not among them.
void WarnOfUnreadKeys(const HeaderFile& header) {
  for (const DocumentEntry& entry : header.document.entries) {
    // A null result means there is nothing to say about this entry.
    if (const ManagedKey* meant = UnreadManagedKey(entry)) {
      std::cerr << "varnholt: warning: " << header.header_path << ":" << entry.line << ": "
                << Quoted(header.document.Decoded(entry.key)) << " is not read as "
                << Quoted(std::string(meant->written_key))
                << ": the library takes keys in lower case with one blank between words; see "
                   "varnholt check "
                << header.header_path << "\n";
    }
  }
}

// Values go to standard output and warnings to standard error, so --json output stays parseable.
// The flush puts the values ahead of the warnings when both streams reach one terminal.
void RunHeader(const HeaderOptions& options) {
  const HeaderFile header = OpenHeader(options.data_file, HeaderUse::kHeaderOnly);
  if (options.json) {
    PrintJson(header);
  } else {
    PrintTable(header);
  }
  std::cout.flush();
  WarnOfUnreadKeys(header);
}

}  // namespace

// The options are shared with the callback, which runs after this function has returned.
void AddHeaderCommand(CLI::App& app) {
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
