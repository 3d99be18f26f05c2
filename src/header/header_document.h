#ifndef VARNHOLT_SRC_HEADER_HEADER_DOCUMENT_H
#define VARNHOLT_SRC_HEADER_HEADER_DOCUMENT_H

// One read of a header: its bytes taken once, and from those same bytes the
// record, every entry with the lines it spans and its text as written, the
// values of the unmanaged keys the faces use, the first line and the text
// encoding. Nothing a face shows can then come from another version of the
// file than the one it judged.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "header/header_text.h"
#include "header/locator.h"
#include "header/text_encoding.h"
#include "platform/status.h"
#include "varnholt/image_header_info.h"

namespace varnholt {

// One entry of a header as the entry reader splits it.
struct DocumentEntry {
  std::size_t line = 0;        // of its opening line, from 1
  std::size_t last_line = 0;   // of its last continuation line (`line` without one)
  std::string raw;             // its lines as written, joined by line feeds
  std::string key;             // the text before "=", blanks around it removed
  std::string normalised_key;  // as the reader normalises it ("byte_order")
  const ManagedKey* row = nullptr;
  std::string value;  // cleaned, as every managed value is cleaned
  // The text after the first "=", leading blanks skipped, continuation lines
  // joined with nothing between: the value as HeaderEntryText holds it.
  std::string joined_value;
  bool unclosed = false;  // a "{" whose "}" never came

  // The text after "=" as written, blanks around it removed, continuation
  // lines joined by line feeds.
  std::string RawValue() const;
};

struct HeaderDocument {
  std::string bytes;  // the whole header
  TextEncoding encoding = TextEncoding::kUtf8;
  std::string first_line;
  // The line of the first NUL byte; 0 without one. Such a file is no text,
  // and its record and entries are empty.
  std::size_t nul_line = 0;
  // The record as CImageHeaderInfo reads it into a new object (scale factor
  // 1); image_file is left empty for the caller.
  ST_ImageHeaderInfo info;
  std::vector<DocumentEntry> entries;

  // Unmanaged keys, each from the last entry whose normalised key is exactly
  // the key's ("header_offset"), as the record's last-wins rule takes it.
  // "header offset", read as the integer fields are; none without.
  std::optional<std::int32_t> header_offset;
  // "data ignore value" when the whole value is one finite number.
  std::optional<double> data_ignore_value;
  // "fwhm" and "bbl", each item read as the real fields are; none without.
  std::optional<std::vector<double>> fwhm;
  std::optional<std::vector<double>> bbl;
  // "z plot titles": the items as they stand (axis titles); none without.
  std::optional<std::vector<std::string>> z_plot_titles;
  // Whether a "reflectance scale factor" entry is there (the record holds 1
  // either way without one).
  bool has_scale_factor = false;

  // The last entry whose normalised key is exactly `normalised_key`; null if none.
  const DocumentEntry* Find(std::string_view normalised_key) const;
  // The last entry stored into `row`'s member; null if none.
  const DocumentEntry* LastOf(const ManagedKey& row) const;
  // A text of the header as UTF-8, by the header's encoding.
  std::string Decoded(std::string_view text) const { return DecodeHeaderText(text, encoding); }
};

// Splits header bytes into a document. Never fails: what a reader would not
// take (a NUL byte, a first line that is not "ENVI") is left for the caller
// to judge.
HeaderDocument ParseHeaderDocument(std::string bytes);

// Far beyond any header (the largest known are a few megabytes of band
// names); a bigger file is a data file given by mistake (kTooLarge).
inline constexpr std::uint64_t kMaxHeaderBytes = std::uint64_t{256} << 20;

// The header file at `header_path` (local or one of GDAL's virtual paths)
// read whole, once, and parsed. Only a regular file is read; a file that
// shrank while it was read is taken as it now is, one whose read failed is
// not judged on a part. A NUL byte gives kNotText with `document` filled
// (nul_line says where).
Status ReadHeaderDocument(const std::string& header_path, HeaderDocument& document);

// A header opened as the faces open one from a path a user gives.
struct OpenedHeader {
  LocatedHeader located;  // located.path is the header read
  // The path given names the header itself, not a data file.
  bool header_given = false;
  HeaderDocument document;  // document.info.image_file is the path given
};

// Finds the header of `path` (a data file, or the header itself) by the
// faces' rule, NAME.hdr else the whole name plus ".hdr" (lib.sli.hdr), and
// reads it once. Refuses what is no ENVI header: kNotText (a NUL byte, with
// document.nul_line) or kNotEnvi (the first line). The locator's reasons
// otherwise, `opened.located` telling which file they concern.
Status OpenHeaderDocument(const std::string& path, OpenedHeader& opened);

}  // namespace varnholt

#endif  // VARNHOLT_SRC_HEADER_HEADER_DOCUMENT_H
