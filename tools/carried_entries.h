#ifndef VARNHOLT_TOOLS_CARRIED_ENTRIES_H
#define VARNHOLT_TOOLS_CARRIED_ENTRIES_H

#include <cstddef>
#include <vector>

#include "spectral/library_file.h"
#include "spectral/library_writer.h"

namespace varnholt::tool {

// Sets the reflectance scale factor, data ignore value, fwhm and bbl of a
// new library from the libraries its spectra come from, where they all
// agree. Libraries of different scale factors are refused (Failure): their
// values mean different things. The others are dropped with a warning.
// `any_csv` tells whether CSV tables add spectra too (they carry none of
// these); `samples` is the number of samples per spectrum.
void CarryLibraryEntries(const std::vector<const SpectralLibraryFile*>& libraries, bool any_csv,
                         std::size_t samples, LibraryContents& contents);

}  // namespace varnholt::tool

#endif  // VARNHOLT_TOOLS_CARRIED_ENTRIES_H
