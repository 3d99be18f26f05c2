#ifndef VARNHOLT_SRC_HEADER_READER_H
#define VARNHOLT_SRC_HEADER_READER_H

#include <cstdint>
#include <optional>

#include <string>
#include <string_view>

#include "header/managed_keys.h"

#include "header/locator.h"
#include "platform/status.h"
#include "varnholt/image_header_info.h"

namespace varnholt {

// Values of unmanaged keys that the library itself needs.
struct HeaderExtras {
  // "header offset": the value of the last entry whose normalised key is
  // exactly "header_offset", read as the integer fields are; none without.
  std::optional<std::int32_t> header_offset;
  // The header's first line as read; the reader does not judge it (see
  // IsEnviHeaderFirstLine).
  std::string first_line;
};

// CImageHeaderInfo::ReadImageHeaderInfo with the reason of a failure. The
// header is read into a copy of `info` (its lists emptied), which replaces
// `info` only when the whole header was read; on failure `info` is exactly
// as it was. A header holding a NUL byte, or a line the line reader cannot
// give back, is not text and is not read (Reason::kNotText). With `extras`,
// also fills it on success. `locate` is handed to LocateHeader (the faces
// ask for the NAME.ext.hdr candidate).
Status ReadHeader(const char* data_path, ST_ImageHeaderInfo& info, HeaderExtras* extras = nullptr,
                  const LocateOptions& locate = {});

// ReadHeader of a header LocateHeader has found already: reads `header_path`
// and sets info.image_file to `data_path`.
Status ReadLocatedHeader(const std::string& header_path, const char* data_path,
                         ST_ImageHeaderInfo& info, HeaderExtras* extras = nullptr);

// Converts a cleaned value into `row`'s member of `record` as the row's form
// says: a scalar or text is overwritten, a list gains the value's items.
void StoreManagedValue(ST_ImageHeaderInfo& record, const ManagedKey& row,
                       std::string_view cleaned_value);

}  // namespace varnholt

#endif  // VARNHOLT_SRC_HEADER_READER_H
