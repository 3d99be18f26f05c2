#ifndef VARNHOLT_TOOLS_SAMPLE_DATA_SPECTRA_SHAPES_H
#define VARNHOLT_TOOLS_SAMPLE_DATA_SPECTRA_SHAPES_H

#include <string>
#include <vector>

namespace varnholt::sample {

// One made-up reflectance spectrum: a name and a function of wavelength in
// nanometres. The shapes are smooth analytic curves placed where the real
// features of such surfaces lie (red edge, clay and carbonate bands, ice and
// water absorptions); they are for demonstrations, not for science.
struct SampleSpectrum {
  std::string name;
  double (*reflectance)(double nanometres);
};

// The twelve spectra of the sample library, in library order.
const std::vector<SampleSpectrum>& SampleSpectra();

// The wavelength grid of the sample library: 400 to 2500 nm in 7 nm steps.
std::vector<double> SampleWavelengths();

}  // namespace varnholt::sample

#endif  // VARNHOLT_TOOLS_SAMPLE_DATA_SPECTRA_SHAPES_H
