/*
 * Computes dot products of four rows at a time with a whole set of spectra. MakePanels lays the
 * spectra out once, eight to a panel, so that the eight values of one band lie side by side;
 * DotTile then walks a panel band by band. Both rely on that layout, so a change to one needs the
 * same change in the other. Neither tests for NaN, and one in a row or a panel spreads to the sums
 * it enters.
 */
#include "identify/dot_kernel.h"

#include <cstring>

namespace varnholt {
namespace {

// Four doubles, so a panel's eight values take two Lanes; the "+ 4" offsets in DotTile hold only
// while kPanelWidth is 8.
typedef double Lanes __attribute__((vector_size(32)));

// Unaligned loads and stores through memcpy, which the compiler turns into
// single instructions (functions would pass vectors by an ABI of their own).
#define VARNHOLT_LOAD(lanes, from) std::memcpy(&(lanes), (from), sizeof(Lanes))
#define VARNHOLT_STORE(to, lanes) std::memcpy((to), &(lanes), sizeof(Lanes))

}  // namespace

std::vector<double> MakePanels(const double* spectra, std::size_t count, std::size_t bands) {
  std::vector<double> panels(PanelCount(count) * kPanelWidth * bands, 0.0);
  for (std::size_t k = 0; k < count; ++k) {
    double* panel = panels.data() + (k / kPanelWidth) * kPanelWidth * bands;
    for (std::size_t b = 0; b < bands; ++b) {
      // With 3 bands, band 1 of spectrum 10 goes to panel 1, lane 2: 24 + 8 + 2 = 34.
      panel[b * kPanelWidth + k % kPanelWidth] = spectra[k * bands + b];
    }
  }
  return panels;
}

#if defined(__x86_64__) && !defined(__SANITIZE_ADDRESS__)
#define VARNHOLT_CLONES __attribute__((target_clones("arch=x86-64-v3", "default")))
#else
#define VARNHOLT_CLONES
#endif
#if defined(__clang__)
#define VARNHOLT_CONTRACT
#else
// A fused multiply-add rounds once instead of twice, so the last bits can differ between
// processors.
#define VARNHOLT_CONTRACT __attribute__((optimize("fp-contract=fast")))
#endif

VARNHOLT_CLONES VARNHOLT_CONTRACT void DotTile(const double* const rows[kTileRows],
                                               const double* panels, std::size_t panel_count,
                                               std::size_t bands, double* dots,
                                               std::size_t stride) {
#if defined(__clang__)
#pragma clang fp contract(fast)
#endif
  const double* x0 = rows[0];
  const double* x1 = rows[1];
  const double* x2 = rows[2];
  const double* x3 = rows[3];
  for (std::size_t p = 0; p < panel_count; ++p) {
    const double* panel = panels + p * kPanelWidth * bands;
    // One pair of sums per row: eight registers, which leaves room for the loads among AVX2's
    // sixteen.
    Lanes a00{}, a01{}, a10{}, a11{}, a20{}, a21{}, a30{}, a31{};
    for (std::size_t b = 0; b < bands; ++b) {
      Lanes l0, l1;
      VARNHOLT_LOAD(l0, panel + b * kPanelWidth);
      VARNHOLT_LOAD(l1, panel + b * kPanelWidth + 4);
      const double v0 = x0[b], v1 = x1[b], v2 = x2[b], v3 = x3[b];
      a00 += v0 * l0;
      a01 += v0 * l1;
      a10 += v1 * l0;
      a11 += v1 * l1;
      a20 += v2 * l0;
      a21 += v2 * l1;
      a30 += v3 * l0;
      a31 += v3 * l1;
    }
    // Padding lanes are written too: 10 spectra fill 16 values per row, so a stride below
    // panel_count x 8 would make rows overwrite each other.
    double* out = dots + p * kPanelWidth;
    VARNHOLT_STORE(out, a00);
    VARNHOLT_STORE(out + 4, a01);
    VARNHOLT_STORE(out + stride, a10);
    VARNHOLT_STORE(out + stride + 4, a11);
    VARNHOLT_STORE(out + 2 * stride, a20);
    VARNHOLT_STORE(out + 2 * stride + 4, a21);
    VARNHOLT_STORE(out + 3 * stride, a30);
    VARNHOLT_STORE(out + 3 * stride + 4, a31);
  }
}

}  // namespace varnholt
