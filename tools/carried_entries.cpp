/*
 * Decides which header entries a new spectral library takes over from the libraries its spectra
 * come from. The scale factor is settled first, because a conflict there throws before anything in
 * the contents has been changed. The ignore value and the two per-sample lists then go through one
 * agreement helper, and a conflict there costs only the entry and a warning.
 */
#include "carried_entries.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <map>
#include <optional>
#include <string>

#include "commands/tool_error.h"
#include "input/pending_spectra.h"
#include "output/number_text.h"

namespace varnholt::tool {
namespace {

// The value all library sources agree on, if they agree; `present` tells
// whether a source has one at all.
template <typename T, typename Get, typename Same>
std::optional<T> Agreed(const std::vector<const SpectralLibraryFile*>& libraries, Get get,
                        Same same, bool& disagree) {
  // Each later source is compared with the first one, not with its neighbour. A value that some
  // sources have and others lack counts as a disagreement. An empty result alone is ambiguous, so
  // callers read the flag to tell "none has it" from "they differ".
  disagree = false;
  std::optional<T> agreed;
  for (std::size_t i = 0; i < libraries.size(); ++i) {
    const std::optional<T> value = get(*libraries[i]);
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
  // The size test must come first: std::equal with three iterators would read past the end of a
  // shorter second list.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), SameWavelength);
}

}  // namespace

void CarryLibraryEntries(const std::vector<const SpectralLibraryFile*>& libraries, bool any_csv,
                         std::size_t samples, LibraryContents& contents) {
  if (libraries.empty()) return;
  std::map<double, std::string> factors;  // a library without the key reads as 1
  for (const SpectralLibraryFile* library : libraries) {
    // emplace keeps the first path seen for a factor, so the map holds one entry per distinct
    // factor. Factors 1, 10000 and 10000 give two entries, and the message names the first library
    // of each.
    factors.emplace(ScaleFactorOf(*library).value_or(1.0), library->data_path());
  }
  if (factors.size() > 1) {
    const auto second = std::next(factors.begin());
    throw Failure(factors.begin()->second + " has reflectance scale factor " +
                  FormatNumber(factors.begin()->first) + " and " + second->second + " has " +
                  FormatNumber(second->first) +
                  ": their values mean different things, so they cannot share a library");
  }
  // Tells a factor of 1 that is written in a header from one merely assumed; if no source declares
  // it, the field is left as it was.
  const bool declared =
      std::any_of(libraries.begin(), libraries.end(),
                  [](const SpectralLibraryFile* l) { return l->declares_scale_factor(); });
  if (declared) {
    contents.reflectance_scale_factor = factors.begin()->first;
    if (any_csv && factors.begin()->first != 1.0) {
      Warn("the reflectance scale factor " + FormatNumber(factors.begin()->first) +
           " of the libraries applies to the spectra of the CSV tables too");
    }
  }

  bool disagree = false;
  contents.data_ignore_value = Agreed<double>(
      libraries, [](const SpectralLibraryFile& l) { return l.data_ignore_value(); },
      [](double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }, disagree);
  if (disagree) Warn("the sources differ in their data ignore value; none is written");

  const auto list = [&](const char* key, auto member) {
    const std::optional<std::vector<double>> agreed = Agreed<std::vector<double>>(
        libraries,
        [&](const SpectralLibraryFile& l) -> std::optional<std::vector<double>> {
          const std::vector<double>& values = (l.*member)();
          // An empty list stands for a missing entry, so if no source has the list the result is
          // empty and no warning appears.
          if (values.empty()) return std::nullopt;
          return values;
        },
        SameList, disagree);
    // Lists that agree can still have the wrong length: 200 shared values are dropped if the
    // spectra have 180 samples.
    if (disagree || (agreed && agreed->size() != samples)) {
      Warn(std::string("the sources differ in their ") + key + " list, or it does not give " +
           "one value per sample; none is written");
      return std::vector<double>();
    }
    return agreed.value_or(std::vector<double>());
  };
  contents.fwhm = list("fwhm", &SpectralLibraryFile::fwhm);
  contents.bbl = list("bbl", &SpectralLibraryFile::bbl);
}

}  // namespace varnholt::tool
