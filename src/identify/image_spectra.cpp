/*
 * Opens an image for comparison, keeps its bands in the form queries use and reads its lines as
 * scaled spectra. Open reports in two ways, a failed status or Ok with `problem` filled, so a
 * caller has to check both before it uses the bands or reads a line. The scale found there is the
 * one ReadLine divides by.
 */
#include "identify/image_spectra.h"

#include <cmath>

#include "platform/ascii_case.h"

namespace varnholt {

bool MentionsRadiance(const std::string& data_units, const std::string& description) {
  return AsciiLowered(data_units).find("radiance") != std::string::npos ||
         AsciiLowered(description).find("radiance") != std::string::npos;
}

Status ImageSpectra::Open(const std::string& path, std::string& problem) {
  const Status opened = image_.Open(path.c_str());
  // These two reasons are picked out before the general test below, which would otherwise return
  // them as file errors with no explanation.
  if (opened.reason == Reason::kIsLibrary) {
    problem = "it is a spectral library, not an image";
    return Status::Ok();
  }
  if (opened.reason == Reason::kUnsupportedData) {
    problem = "its header gives no layout the library reads (sizes, data type, interleave)";
    return Status::Ok();
  }
  if (!opened) return opened;
  const ST_ImageHeaderInfo& info = image_.info();
  const auto bands = static_cast<std::size_t>(image_.layout().bands);
  if (info.wavelength.empty()) {
    problem = "its header gives no wavelengths";
    return Status::Ok();
  }
  // Wavelengths are paired with bands by index, so a count that differs leaves no way to tell
  // which band is which.
  if (info.wavelength.size() != bands) {
    problem = "its header gives " + std::to_string(info.wavelength.size()) + " wavelengths for " +
              std::to_string(bands) + " bands";
    return Status::Ok();
  }
  bands_.bands.centres = info.wavelength;
  bands_.bands.units = info.wavelength_units;
  // Widths and bad-band flags are optional: a list of the wrong length is passed over and the
  // image stays usable.
  if (image_.fwhm().size() == bands) bands_.bands.fwhm = image_.fwhm();
  if (image_.bbl().size() == bands) {
    // Only a flag of exactly 0 marks a band bad.
    for (double flag : image_.bbl()) bands_.bad.push_back(flag == 0);
  }
  const double scale = info.reflectance_scale_factor;
  scale_ = std::isfinite(scale) && scale != 0 ? scale : 1;
  return Status::Ok();
}

bool ImageSpectra::DeclaresRadiance() const {
  const std::string* units = image_.Entry("data_units");
  return MentionsRadiance(units ? *units : "", image_.info().description);
}

std::vector<std::string> ImageSpectra::GeoreferenceLines() const {
  std::vector<std::string> lines;
  // The first spelling is the key looked up, the second the one written to the header.
  for (const auto& [key, written] :
       {std::pair{"map_info", "map info"},
        std::pair{"coordinate_system_string", "coordinate system string"}}) {
    if (const std::string* value = image_.Entry(key)) {
      std::string text = *value;
      for (char& c : text) {
        // The value gets its own braces below, and an inner brace or line break could end it
        // early: "{UTM, 1}" is written as "{ UTM, 1 }".
        if (c == '{' || c == '}' || c == '\n' || c == '\r') c = ' ';
      }
      lines.push_back(std::string(written) + " = {" + text + "}\n");
    }
  }
  return lines;
}

Status ImageSpectra::ReadLine(std::int64_t line, std::vector<double>& pixels) const {
  ImageRequest request;
  request.window = image_.Line(line);
  request.form = SampleForm::kDouble;
  request.order = SampleOrder::kLineSampleBand;
  // Missing samples must be NaN before the scaling below: NaN survives the division, while a
  // scaled ignore value could no longer be recognised.
  request.missing_as_nan = true;
  pixels.resize(static_cast<std::size_t>(*request.window.Count()));
  // The size passed is in bytes, not values.
  if (const Status read = image_.Read(request, pixels.data(), pixels.size() * sizeof(double));
      !read) {
    return read;
  }
  if (scale_ != 1) {
    for (double& v : pixels) v /= scale_;
  }
  return Status::Ok();
}

}  // namespace varnholt
