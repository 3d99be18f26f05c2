#ifndef VARNHOLT_SRC_REFERENCES_HEADER_ATTRIBUTES_H
#define VARNHOLT_SRC_REFERENCES_HEADER_ATTRIBUTES_H

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "header/header_entries.h"

namespace varnholt {

// The header's values as attributes of a Zarr array, under their normalised
// keys ("wavelength_units", "map_info"): a value in braces is a list (of
// numbers when every item is a number, else of texts), other values a number
// when the whole value is one, else a text. "description" and "coordinate
// system string" stay texts whole: their commas are prose, not separators.
// The keys that say where the samples lie (samples, lines, bands, header
// offset, data type, interleave, byte order) are left out: the array's own
// shape and type say it, and a copy of the array stored elsewhere must not
// carry them. Of a key given twice, the last entry counts, as for the
// reader. Texts are decoded to UTF-8 (a Latin-1 header is recognised).
nlohmann::json HeaderAttributes(const std::vector<HeaderEntryText>& entries);

// A value that is one finite number and nothing else, blanks around it
// allowed ("-1.23e34", "+5"), as the readers of images and libraries take
// the data ignore value; nothing for text, several numbers or none.
std::optional<double> WholeNumber(std::string_view text);

// The last entry whose normalised key is `lower_key` in ASCII lower case;
// null when there is none.
const HeaderEntryText* LastEntry(const std::vector<HeaderEntryText>& entries,
                                 const std::string& lower_key);

// The items of the list of the last entry of `lower_key`, when it has
// `count` of them: as numbers (nothing unless every item is one) or as
// texts decoded to UTF-8.
std::optional<std::vector<double>> NumberList(const std::vector<HeaderEntryText>& entries,
                                              const std::string& lower_key, std::size_t count);
std::optional<std::vector<std::string>> TextList(const std::vector<HeaderEntryText>& entries,
                                                 const std::string& lower_key, std::size_t count);

}  // namespace varnholt

#endif  // VARNHOLT_SRC_REFERENCES_HEADER_ATTRIBUTES_H
