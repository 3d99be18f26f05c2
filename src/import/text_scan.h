#ifndef VARNHOLT_SRC_IMPORT_TEXT_SCAN_H
#define VARNHOLT_SRC_IMPORT_TEXT_SCAN_H

// Line and number scanning shared by the readers of foreign spectrum files.
// Those files come from instruments and from old archives: lines end in LF
// or CRLF, fields are separated by tabs or blanks (trailing ones included),
// and numbers are written as C writes them ("6.5847017e-002"), whatever the
// locale of the machine that reads them.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varnholt {

// The lines of a text, one at a time, without their line ends. A line number
// counts from 1.
class LineCursor {
 public:
  explicit LineCursor(std::string_view text) : text_(text) {}
  // The next line (CR before the LF dropped, as is a lone CR at the very
  // end); nothing after the last one.
  std::optional<std::string_view> Next();
  std::size_t line() const { return line_; }

 private:
  std::string_view text_;
  std::size_t position_ = 0;
  std::size_t line_ = 0;
};

// `text` without blanks, tabs and CRs at either end.
std::string_view Trimmed(std::string_view text);
bool IsBlank(std::string_view text);

// The fields of a line separated by runs of blanks and tabs.
void SplitFields(std::string_view line, std::vector<std::string_view>& fields);

// A finite number written in C's form (an optional sign, digits with an
// optional point, an optional exponent) that fills `field` whole; nothing
// otherwise ("1,5", "nan", "12abc", "").
std::optional<double> ParseNumber(std::string_view field);

// A field for a message: quoted, and cut after 40 bytes.
std::string Shown(std::string_view field);

// Whether `text` holds `part`, ASCII letters in any case.
bool ContainsIgnoringCase(std::string_view text, std::string_view part);

}  // namespace varnholt

#endif  // VARNHOLT_SRC_IMPORT_TEXT_SCAN_H
