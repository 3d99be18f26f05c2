#ifndef VARNHOLT_SRC_RESAMPLE_TARGET_TABLE_H
#define VARNHOLT_SRC_RESAMPLE_TARGET_TABLE_H

#include <string>
#include <string_view>
#include <vector>

#include "platform/status.h"
#include "resample/bands.h"

namespace varnholt {

// Target bands from CSV text with a header row, in one of two shapes:
// band centres, a first column named "wavelength" with an optional second
// named "fwhm"; or tabulated responses, a first column named "wavelength"
// followed by one column per band, its name the band's. A unit may follow
// the column name ("wavelength_nm", "wavelength (um)"); `units`, when not
// empty, overrides it. Every cell must be a number; a blank line ends
// nothing and is skipped. False with `problem` (naming the line) otherwise.
bool ParseTargetTable(std::string_view text, const std::string& units, TargetBands& target,
                      std::string& problem);

// The source's own FWHM from a CSV of "wavelength,fwhm" (a header row, then
// one row per band) or from a bandpass file of one value per line after a
// title line, which gives them for `wavelengths` in order and must have one
// per wavelength. Fills the source's fwhm_wavelengths and fwhm, in the
// source's units (a unit in the CSV's column name, "wavelength_um", is
// converted to them).
bool ParseSourceFwhm(std::string_view text, SourceBands& source, std::string& problem);

// The whole text of the regular file `path`, for the parsers above; tables
// beyond 256 MiB are refused (kTooLarge is not a reason: kBadRequest).
Status ReadTableFile(const std::string& path, std::string& text);

}  // namespace varnholt

#endif  // VARNHOLT_SRC_RESAMPLE_TARGET_TABLE_H
