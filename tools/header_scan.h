#ifndef VARNHOLT_TOOLS_HEADER_SCAN_H
#define VARNHOLT_TOOLS_HEADER_SCAN_H

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "header/header_text.h"
#include "header/text_encoding.h"

namespace varnholt::tool {

// One entry of a header as the library's entry reader splits it.
struct ScannedEntry {
  std::size_t line = 0;        // of its opening line, from 1
  std::string key;             // the text before "=", blanks around it removed
  std::string normalised_key;  // as the library normalises it ("byte_order")
  const ManagedKey* row = nullptr;
  std::string value;      // cleaned, as the library cleans values
  bool unclosed = false;  // a "{" whose "}" never came
};

// Every entry of a header, in file order, with the facts the command needs
// beyond the record: the keys the library does not manage (header offset,
// data ignore value, bbl ...) read by the same rules as the managed ones.
struct HeaderScan {
  std::string bytes;  // the whole header
  TextEncoding encoding = TextEncoding::kUtf8;
  std::string first_line;
  std::vector<ScannedEntry> entries;

  // The last entry whose normalised key is exactly `normalised_key`
  // ("header_offset"), as the library's last-wins rule takes it; null if none.
  const ScannedEntry* Find(std::string_view normalised_key) const;
  // A text of the header as UTF-8, by the header's encoding.
  std::string Decoded(std::string_view text) const { return DecodeHeaderText(text, encoding); }
};

// Splits header bytes into entries. Never fails: what the library would not
// read stays visible to the caller as it is.
HeaderScan ScanHeaderBytes(std::string bytes);

// The header at `path` read whole, then scanned; throws Failure naming the
// file and the system's reason when it cannot be read.
HeaderScan ScanHeaderFile(const std::string& path);

// The cleaned value of `normalised_key` read as a real (strictly: the whole
// value must be the number); empty when the key is absent or not a number.
std::optional<double> RealValue(const HeaderScan& scan, std::string_view normalised_key);
// The items of a list value, as the library splits lists.
std::vector<std::string> ListItems(std::string_view cleaned_value);

}  // namespace varnholt::tool

#endif  // VARNHOLT_TOOLS_HEADER_SCAN_H
