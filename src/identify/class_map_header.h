#ifndef VARNHOLT_SRC_IDENTIFY_CLASS_MAP_HEADER_H
#define VARNHOLT_SRC_IDENTIFY_CLASS_MAP_HEADER_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace varnholt {

// What the header of a new classification image says.
struct ClassMapLayout {
  std::string description;
  std::int32_t samples = 0;
  std::int32_t lines = 0;
  std::vector<std::string> class_names;  // "Unclassified" first
  // "map info" and "coordinate system string" of the image classified, as
  // their lines read.
  std::vector<std::string> carried_entries;
};

// The ENVI data type of a class map of `classes` classes: 1 (bytes) up to
// 256, 12 (unsigned 16-bit) beyond.
std::int32_t ClassMapDataType(std::size_t classes);

// A colour table of `classes` entries (red, green, blue each): black for
// class 0, Unclassified; distinct colours, none black, for the others.
std::vector<std::uint8_t> ClassColours(std::size_t classes);

// The header of a class map, through the header writer's line rules: file
// type ENVI Classification, one band, bsq, byte order 0, classes, class
// lookup and class names, then the carried entries.
std::string ComposeClassMapHeader(const ClassMapLayout& layout);

// The header of the best scores beside it: one float32 band named
// `band_name`, `ignore_value` for the pixels without a score.
std::string ComposeScoresHeader(const ClassMapLayout& layout, const std::string& band_name,
                                double ignore_value);

}  // namespace varnholt

#endif  // VARNHOLT_SRC_IDENTIFY_CLASS_MAP_HEADER_H
