/*
 * Suggests names near a mistyped one. ClosestNames lowers the case of both sides, measures each
 * candidate with EditDistance under a limit that grows with length, and sorts what is left by
 * distance. EditDistance gives limit + 1 for anything farther, so its callers compare the result
 * with the limit.
 */
#include "check/closest_names.h"

#include <algorithm>

#include "platform/ascii_case.h"

namespace varnholt {

std::size_t EditDistance(std::string_view a, std::string_view b, std::size_t limit) {
  const std::size_t longer = std::max(a.size(), b.size());
  const std::size_t shorter = std::min(a.size(), b.size());
  // An insertion or deletion changes the length by one, so the difference is a lower bound.
  if (longer - shorter > limit) return limit + 1;
  // Optimal string alignment: three rows of the dynamic programme.
  std::vector<std::size_t> before(b.size() + 1), previous(b.size() + 1), current(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) previous[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    current[0] = i;
    std::size_t row_best = current[0];
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      std::size_t best = std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + cost});
      // A swap of neighbours costs one edit: `ab` to `ba` takes before[0] + 1 = 1, where two
      // substitutions cost 2.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        best = std::min(best, before[j - 2] + 1);
      current[j] = best;
      row_best = std::min(row_best, best);
    }
    // Later rows cannot get back under the limit, not even by a swap from the row before.
    if (row_best > limit) return limit + 1;
    std::swap(before, previous);
    std::swap(previous, current);
  }
  return std::min(previous[b.size()], limit + 1);
}

std::vector<std::string> ClosestNames(std::string_view wanted,
                                      const std::vector<std::string>& names, std::size_t count) {
  const std::string key = AsciiLowered(wanted);
  std::vector<std::pair<std::size_t, const std::string*>> close;
  for (const std::string& name : names) {
    const std::string lower = AsciiLowered(name);
    // Names of up to 8 characters get 2 edits, names of 12 get 4.
    const std::size_t limit = std::max<std::size_t>(2, std::max(key.size(), lower.size()) / 3);
    std::size_t distance = EditDistance(key, lower, limit);
    if (distance > limit && !key.empty() &&
        (lower.find(key) != std::string::npos || key.find(lower) != std::string::npos)) {
      distance = limit;  // "grass" for "Green grass"
    }
    if (distance <= limit) close.emplace_back(distance, &name);
  }
  std::stable_sort(close.begin(), close.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::string> closest;
  for (const auto& [distance, name] : close) {
    if (closest.size() == count) break;
    if (std::find(closest.begin(), closest.end(), *name) == closest.end()) closest.push_back(*name);
  }
  return closest;
}

}  // namespace varnholt
