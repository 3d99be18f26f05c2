/*
 * Settles which header entries a library made from several others keeps. CarryLibraryEntries
 * compares the reflectance scale factors first and returns on a conflict before it touches
 * `contents`. After that the ignore value, fwhm and bbl go through Agreed, which passes a value on
 * when the sources match, and what is dropped is recorded in the returned CarriedEntries.
 */
#include "spectral/library_merge.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <map>

namespace varnholt {
namespace {

// The value all libraries agree on, if they agree (none when none has
// one); `disagree` tells whether they do not.
template <typename T, typename Get, typename Same>
std::optional<T> Agreed(const std::vector<const SpectralLibraryFile*>& libraries, Get get,
                        Same same, bool& disagree) {
  disagree = false;
  std::optional<T> agreed;
  for (std::size_t i = 0; i < libraries.size(); ++i) {
    const std::optional<T> value = get(*libraries[i]);
    // The first library sets the reference for the others. One that has the value beside one that
    // lacks it counts as a disagreement, not as a gap to fill.
    if (i == 0) {
      agreed = value;
    } else if (agreed.has_value() != value.has_value() || (agreed && !same(*agreed, *value))) {
      disagree = true;
      return std::nullopt;
    }
  }
  return agreed;
}

std::optional<double> ScaleFactorOf(const SpectralLibraryFile& library) {
  if (!library.declares_scale_factor()) return std::nullopt;
  return library.info().reflectance_scale_factor;
}

bool SameList(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), SameWavelength);
}

}  // namespace

bool SameWavelength(double a, double b) {
  // The tolerance grows with the larger magnitude: at 1000 it is 1e-6, while 0 matches no other
  // finite value.
  return a == b || (std::isnan(a) && std::isnan(b)) ||
         std::fabs(a - b) <= 1e-9 * std::max(std::fabs(a), std::fabs(b));
}

CarriedEntries CarryLibraryEntries(const std::vector<const SpectralLibraryFile*>& libraries,
                                   bool any_table, std::size_t samples, LibraryContents& contents) {
  CarriedEntries carried;
  if (libraries.empty()) return carried;
  std::map<double, std::string> factors;  // a library without the key reads as 1
  for (const SpectralLibraryFile* library : libraries) {
    // emplace keeps the path already stored for a factor, so each factor is reported with the
    // first library that has it.
    factors.emplace(ScaleFactorOf(*library).value_or(1.0), library->data_path());
  }
  if (factors.size() > 1) {
    // The map is sorted, so factors 10000, 1 and 100 report the conflict between 1 and 100.
    const auto second = std::next(factors.begin());
    carried.scale_conflict = CarriedEntries::ScaleConflict{
        factors.begin()->second, factors.begin()->first, second->second, second->first};
    return carried;
  }
  const bool declared =
      std::any_of(libraries.begin(), libraries.end(),
                  [](const SpectralLibraryFile* l) { return l->declares_scale_factor(); });
  // One declaring library is enough: a declared 1 beside a silent library is still written as 1.
  if (declared) {
    contents.reflectance_scale_factor = factors.begin()->first;
    carried.scale_factor_covers_tables = any_table && factors.begin()->first != 1.0;
  }

  bool disagree = false;
  contents.data_ignore_value = Agreed<double>(
      libraries, [](const SpectralLibraryFile& l) { return l.data_ignore_value(); },
      [](double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }, disagree);
  // Read `disagree` here, because the list calls below overwrite it.
  carried.ignore_value_dropped = disagree;

  const auto list = [&](const char* key, auto member) {
    const std::optional<std::vector<double>> agreed = Agreed<std::vector<double>>(
        libraries,
        [&](const SpectralLibraryFile& l) -> std::optional<std::vector<double>> {
          const std::vector<double>& values = (l.*member)();
          if (values.empty()) return std::nullopt;
          return values;
        },
        SameList, disagree);
    // Matching lists can still have the wrong length: 200 values are dropped when `samples` is
    // 210. Lists absent from all sources are not reported as dropped.
    if (disagree || (agreed && agreed->size() != samples)) {
      carried.lists_dropped.emplace_back(key);
      return std::vector<double>();
    }
    return agreed.value_or(std::vector<double>());
  };
  contents.fwhm = list("fwhm", &SpectralLibraryFile::fwhm);
  contents.bbl = list("bbl", &SpectralLibraryFile::bbl);
  return carried;
}

}  // namespace varnholt
