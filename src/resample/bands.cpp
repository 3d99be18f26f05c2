/*
 * Estimates band widths from the distances between band centres, which may come in any order.
 */
#include "resample/bands.h"

#include <algorithm>
#include <numeric>

namespace varnholt {

std::vector<double> FwhmFromSpacing(const std::vector<double>& centres) {
  const std::size_t n = centres.size();
  std::vector<std::size_t> order(n);
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return centres[a] < centres[b]; });
  // Results go back to the input positions: centres {500, 400, 420} sort to 400, 420, 500 and give
  // {80, 20, 50}.
  std::vector<double> fwhm(n, 0.0);
  for (std::size_t k = 0; k < n; ++k) {
    const double here = centres[order[k]];
    if (k == 0) {
      fwhm[order[k]] = n > 1 ? centres[order[1]] - here : 0.0;
    } else if (k + 1 == n) {
      fwhm[order[k]] = here - centres[order[k - 1]];
    } else {
      fwhm[order[k]] = (centres[order[k + 1]] - centres[order[k - 1]]) / 2.0;
    }
  }
  return fwhm;
}

}  // namespace varnholt
