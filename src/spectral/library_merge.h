#ifndef VARNHOLT_SRC_SPECTRAL_LIBRARY_MERGE_H
#define VARNHOLT_SRC_SPECTRAL_LIBRARY_MERGE_H

// A new library made of spectra from several sources (libraries, tables):
// when their wavelengths are one axis, and which entries of the source
// libraries the new one keeps.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "spectral/library_file.h"
#include "spectral/library_writer.h"

namespace varnholt {

// Equal wavelengths: within a relative 1e-9. Two NaNs are alike here: a
// spectrum is not at odds with itself, and the writer refuses the value with
// its own reason.
bool SameWavelength(double a, double b);

// What CarryLibraryEntries kept and dropped, for the face to tell.
struct CarriedEntries {
  // Two sources of different reflectance scale factors (a library without
  // the key reads as 1): their values mean different things, and no library
  // is made of them. The first two such, by factor.
  struct ScaleConflict {
    std::string first_path;
    double first_factor = 1.0;
    std::string second_path;
    double second_factor = 1.0;
  };
  std::optional<ScaleConflict> scale_conflict;
  // The libraries' factor, other than 1, now also covers the spectra of
  // tables, which declare none.
  bool scale_factor_covers_tables = false;
  // The sources differ in their data ignore value; none is written.
  bool ignore_value_dropped = false;
  // The keys of the lists (fwhm, bbl) the sources differ in, or that do
  // not give one value per sample; none of them is written.
  std::vector<std::string> lists_dropped;
};

// Sets the reflectance scale factor, data ignore value, fwhm and bbl of a
// new library from the libraries its spectra come from, where they all
// agree. `any_table` tells whether spectra of other sources (which carry
// none of these) join them; `samples` is the number of samples per
// spectrum. With a scale conflict, `contents` is left as it was.
CarriedEntries CarryLibraryEntries(const std::vector<const SpectralLibraryFile*>& libraries,
                                   bool any_table, std::size_t samples, LibraryContents& contents);

}  // namespace varnholt

#endif  // VARNHOLT_SRC_SPECTRAL_LIBRARY_MERGE_H
