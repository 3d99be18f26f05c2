/*
 * Loads a whole spectral library into memory as reflectance, with NaN for missing samples. The
 * header is checked before any value is read, and a library that cannot be compared gives Ok with
 * `problem` filled. The result is built in a local object and moved out at the end, so an early
 * return leaves the caller's `library` as it was.
 */
#include "identify/library_spectra.h"

#include <cmath>
#include <limits>

#include "spectral/library_file.h"
#include "spectral/missing_samples.h"

namespace varnholt {

Status ReadLibrarySpectra(const std::string& path, std::optional<double> ignore_value,
                          LibrarySpectra& library, std::string& problem) {
  SpectralLibraryFile file;
  if (const Status opened = file.Open(path.c_str()); !opened) {
    // Only an image given for a library becomes a `problem`; other failures to open keep their
    // status.
    if (opened.reason != Reason::kNotLibrary) return opened;
    problem =
        "it is an image of " + std::to_string(file.info().bands) + " bands, not a spectral library";
    return Status::Ok();
  }
  const ST_ImageHeaderInfo& info = file.info();
  LibrarySpectra read;
  read.path = path;
  read.header_path = file.header_path();
  read.description = info.description;
  if (const HeaderEntryText* units = file.Find("data_units")) read.data_units = units->value;
  read.count = static_cast<std::size_t>(file.count());
  read.samples = static_cast<std::size_t>(file.layout().samples);
  if (info.wavelength.empty()) {
    problem = "its header gives no wavelengths";
    return Status::Ok();
  }
  // Wavelengths belong to samples by index, so the counts must agree.
  if (info.wavelength.size() != read.samples) {
    problem = "its header gives " + std::to_string(info.wavelength.size()) + " wavelengths for " +
              std::to_string(read.samples) + " samples";
    return Status::Ok();
  }
  if (read.count == 0) {
    problem = "it holds no spectra";
    return Status::Ok();
  }
  read.bands.wavelengths = info.wavelength;
  read.bands.units = info.wavelength_units;
  if (file.fwhm().size() == read.samples) {
    // The widths are given at the samples' own wavelengths, so both lists run in parallel.
    read.bands.fwhm = file.fwhm();
    read.bands.fwhm_wavelengths = info.wavelength;
  }
  if (file.bbl().size() == read.samples) {
    for (double flag : file.bbl()) read.bands.bad.push_back(flag == 0);
  }
  // Sized first, because the values are written through a bare pointer.
  read.values.resize(read.count * read.samples);
  if (const Status status = file.ReadAllValues(read.values.data()); !status) return status;
  std::vector<bool> missing;
  // Marked while the values are still as stored, before the loop below scales them.
  file.MarkMissing(read.values.data(), read.values.size(), missing);
  // A library that declares no ignore value may still hold one: USGS
  // libraries keep -1.23e34 for deleted points and many headers say nothing.
  const MissingSamples also(file.data_ignore_value() ? std::nullopt : ignore_value, info.data_type);
  const double scale = info.reflectance_scale_factor;
  // False also for a factor of 0, NaN or infinity, which leaves the values unscaled.
  const bool scaled = std::isfinite(scale) && scale != 0 && scale != 1;
  for (std::size_t i = 0; i < read.values.size(); ++i) {
    double& value = read.values[i];
    // The caller's ignore value is compared in stored units and counts only when the header
    // declares none. What passes is divided: 2500 under a scale of 10000 becomes 0.25.
    if (missing[i] || also(value) || !std::isfinite(value)) {
      value = std::numeric_limits<double>::quiet_NaN();
    } else if (scaled) {
      value /= scale;
    }
  }
  for (std::size_t s = 0; s < read.count; ++s) {
    const std::string name = file.NameOf(static_cast<std::int64_t>(s));
    // Unnamed spectra are numbered from 0, by their place in the library.
    read.names.push_back(name.empty() ? "spectrum " + std::to_string(s) : name);
  }
  library = std::move(read);
  return Status::Ok();
}

}  // namespace varnholt
