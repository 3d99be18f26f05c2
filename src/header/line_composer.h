#ifndef VARNHOLT_SRC_HEADER_LINE_COMPOSER_H
#define VARNHOLT_SRC_HEADER_LINE_COMPOSER_H

// Composes the header lines of one managed key from a record, for the writer
// (which replaces the entries of an old header) and for the supplementary
// lines (which add the optional keys a header lacked).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "header/header_text.h"
#include "varnholt/image_header_info.h"

namespace varnholt {

// Appends the lines of `row`'s key, each ending in "\n", to `lines`, and
// returns whether it appended any (an empty list gives none).
//
// A value in braces (the description, and every list, one of a single item
// included) is written as an opening line ending in "{" and one line with
// every item and the closing "}". `old_opening_line` is the opening line
// of the entry being replaced: it is written again when it ends in "{" (blanks
// after it aside) and opens a brace value, so its layout is kept. When it
// carries text after the "{", has no "{", holds a "}" (it then opens
// nothing), or is absent, a fresh "key = {" line is written instead; the old
// one would repeat the old value or leave the new one on lines of their own.
//
// Texts from the record have each carriage return and line feed replaced by
// a blank, so that no value can begin a header entry of its own, and so has
// each NUL byte, which would end the line for every reader of C strings.
bool ComposeManagedLines(const ManagedKey& row, const ST_ImageHeaderInfo& record,
                         std::optional<std::string_view> old_opening_line,
                         std::vector<std::string>& lines);

// The lines of a list entry written whole, for a new header: "key = {",
// then one line with every item joined by ", " and the closing "}". Braced
// also for one item (an unbraced single value is no list to other readers);
// nothing for no items. Numbers are in the general form; texts have line
// breaks and NUL bytes turned into blanks, as in the managed lines.
void ComposeNumberListLines(std::string_view key, const std::vector<double>& values,
                            std::vector<std::string>& lines);
void ComposeTextListLines(std::string_view key, const std::vector<std::string>& items,
                          std::vector<std::string>& lines);

// As ComposeTextListLines, with the items spread over lines of about 80
// characters, each but the last ending in a comma after an item (a reader
// joins them with nothing between, so no item changes): readers that take
// header lines of a limited length (GDAL's, ten thousand characters) read
// lists of any size. Also for byte lists (a class lookup).
void ComposeWrappedTextListLines(std::string_view key, const std::vector<std::string>& items,
                                 std::vector<std::string>& lines);
void ComposeWrappedByteListLines(std::string_view key, const std::vector<std::uint8_t>& items,
                                 std::vector<std::string>& lines);

// True when `key` is not among `keys` (exact comparison): the test of
// ImageInfoFindMore.
bool KeyListLacks(std::string_view key, const std::vector<std::string>& keys);

// The work of AddMoreInfo: appends the lines of every optional key (wavelength
// units to class lookup) whose key-list name is not in `keys`. It takes the
// record and the key list by reference, so the writer need not copy a record
// of many thousand band names for it; AddMoreInfo keeps its copies.
void ComposeSupplementaryLines(const ST_ImageHeaderInfo& record,
                               const std::vector<std::string>& keys,
                               std::vector<std::string>& lines);

}  // namespace varnholt

#endif  // VARNHOLT_SRC_HEADER_LINE_COMPOSER_H
