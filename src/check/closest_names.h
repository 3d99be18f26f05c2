#ifndef VARNHOLT_SRC_CHECK_CLOSEST_NAMES_H
#define VARNHOLT_SRC_CHECK_CLOSEST_NAMES_H

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace varnholt {

// Edits (insertions, deletions, substitutions, swaps of two neighbours)
// that turn `a` into `b`; counting stops past `limit`, which is returned.
std::size_t EditDistance(std::string_view a, std::string_view b, std::size_t limit);

// Up to `count` of `names` closest to `wanted`, closest first: letter case
// ignored, a name that holds `wanted` (or is held by it) counts as close,
// and only names within about a third of their length of edits are given.
std::vector<std::string> ClosestNames(std::string_view wanted,
                                      const std::vector<std::string>& names, std::size_t count = 3);

}  // namespace varnholt

#endif  // VARNHOLT_SRC_CHECK_CLOSEST_NAMES_H
