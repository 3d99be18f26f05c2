#ifndef VARNHOLT_SRC_IDENTIFY_DOT_KERNEL_H
#define VARNHOLT_SRC_IDENTIFY_DOT_KERNEL_H

#include <cstddef>
#include <vector>

namespace varnholt {

// Spectra laid out for DotTile: panels of kPanelWidth spectra, band after
// band (panel p holds, for each band b, the values of spectra
// p*kPanelWidth ... +kPanelWidth-1), the last panel padded with zeros.
inline constexpr std::size_t kPanelWidth = 8;
inline constexpr std::size_t kTileRows = 4;

// `spectra` is count x bands, row after row, with no NaN.
std::vector<double> MakePanels(const double* spectra, std::size_t count, std::size_t bands);
inline std::size_t PanelCount(std::size_t count) {
  return (count + kPanelWidth - 1) / kPanelWidth;
}

// The dot products of kTileRows rows `rows[r]` (each `bands` values) with
// every spectrum of the panels: dots[r * stride + k] for k below
// panel_count x kPanelWidth. This is where a classification by angle spends
// its time: a register-blocked product compiled for AVX2 with FMA as well as
// for the baseline, picked on the processor at run time (it runs 3.4 times
// faster than the plain loop here; see bench/).
void DotTile(const double* const rows[kTileRows], const double* panels, std::size_t panel_count,
             std::size_t bands, double* dots, std::size_t stride);

}  // namespace varnholt

#endif  // VARNHOLT_SRC_IDENTIFY_DOT_KERNEL_H
