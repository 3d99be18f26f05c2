#ifndef VARNHOLT_SRC_HEADER_HEADER_ENTRIES_H
#define VARNHOLT_SRC_HEADER_HEADER_ENTRIES_H

#include <string>
#include <vector>

#include "platform/status.h"

namespace varnholt {

// One entry of a header as written: its key normalised (NormaliseKey: blanks
// inside it become "_") and its value, the text after the first "=" with the
// leading blanks skipped and continuation lines joined with nothing between.
struct HeaderEntryText {
  std::string key;
  std::string value;
};

// Every entry of the header at `header_path`, in header order, and its first
// line; the stream's reason when it cannot be read whole.
Status ReadHeaderEntries(const std::string& header_path, std::vector<HeaderEntryText>& entries,
                         std::string& first_line);

}  // namespace varnholt

#endif  // VARNHOLT_SRC_HEADER_HEADER_ENTRIES_H
