/*
 * Turns source wavelengths and target bands into the rows of a sparse weight matrix. Build checks
 * both inputs, brings them to nanometres, and has MakeShares cut the wavelength axis into one
 * interval per distinct source wavelength. For each target band it then integrates a Response over
 * the intervals it meets and appends the results to the flat column and weight arrays, whose row
 * ends are kept in rows_. MakeRuns comes last because it needs the finished rows.
 */
#include "resample/resample_matrix.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include "resample/response.h"

namespace varnholt {
namespace {

bool AllFinite(const std::vector<double>& values) {
  return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

// The source samples sorted by wavelength, each with its share of the axis.
struct Shares {
  std::vector<std::size_t> order;  // source index of each sorted position
  std::vector<double> low;         // share of each sorted position
  std::vector<double> high;
  std::vector<double> portion;  // 1 / the number of samples at its wavelength
  double first = 0;             // lowest and highest wavelength
  double last = 0;
};

// Fills `shares` from wavelengths in any order; they must be finite, since a NaN would break the
// sort's ordering. For 400, 410, 410, 430 the groups start at 0, 1 and 3, and the shares are
// 395-405, 405-420 (each of the two samples with portion 1/2) and 420-440. Neighbouring shares
// meet without gap or overlap, and both low and high ascend, which Build's search relies on.
bool MakeShares(const std::vector<double>& nm, Shares& shares) {
  const std::size_t n = nm.size();
  shares.order.resize(n);
  std::iota(shares.order.begin(), shares.order.end(), 0);
  std::stable_sort(shares.order.begin(), shares.order.end(),
                   [&](std::size_t a, std::size_t b) { return nm[a] < nm[b]; });
  // Groups of equal wavelengths: [begin, end) in sorted positions.
  std::vector<std::size_t> starts;
  for (std::size_t k = 0; k < n; ++k) {
    if (k == 0 || nm[shares.order[k]] != nm[shares.order[k - 1]]) starts.push_back(k);
  }
  // With a single group there is no neighbour to measure a half-distance to, and at(1) below would
  // read past the end.
  if (starts.size() < 2) return false;
  // A closing entry, so that starts[g + 1] is the end of the last group too. It must follow the
  // size test, which counts real groups.
  starts.push_back(n);
  const std::size_t groups = starts.size() - 1;
  auto at = [&](std::size_t g) { return nm[shares.order[starts[g]]]; };
  shares.low.resize(n);
  shares.high.resize(n);
  shares.portion.resize(n);
  for (std::size_t g = 0; g < groups; ++g) {
    const double here = at(g);
    const double low = g == 0 ? here - (at(1) - here) / 2 : (at(g - 1) + here) / 2;
    const double high = g + 1 == groups ? here + (here - at(g - 1)) / 2 : (here + at(g + 1)) / 2;
    const double portion = 1.0 / static_cast<double>(starts[g + 1] - starts[g]);
    for (std::size_t k = starts[g]; k < starts[g + 1]; ++k) {
      shares.low[k] = low;
      shares.high[k] = high;
      shares.portion[k] = portion;
    }
  }
  shares.first = at(0);
  shares.last = at(groups - 1);
  return true;
}

// Linear interpolation in a table sorted by x, held constant beyond its ends.
double Interpolate(const std::vector<double>& x, const std::vector<double>& y, double at) {
  // The two end tests leave `at` strictly inside the table, so the search below finds neither
  // begin nor end, and x[i - 1] <= at < x[i] keeps the divisor positive even where x repeats. The
  // table must not be empty. With x 400, 500 and y 10, 20, at 425 gives t = 0.25 and 12.5.
  if (at <= x.front()) return y.front();
  if (at >= x.back()) return y.back();
  const auto upper = std::upper_bound(x.begin(), x.end(), at);
  const std::size_t i = static_cast<std::size_t>(upper - x.begin());
  const double t = (at - x[i - 1]) / (x[i] - x[i - 1]);
  return y[i - 1] + t * (y[i] - y[i - 1]);
}

// Fills `fwhm` with one width per band, still in the target's own units. A tabulated target
// returns early and leaves it empty, as its widths come from the curves.
bool CheckTarget(const TargetBands& target, std::vector<double>& fwhm, bool& from_spacing,
                 std::string& problem) {
  if (target.Tabulated()) {
    if (target.response_wavelengths.size() < 2) {
      problem = "the response functions have fewer than two wavelengths";
      return false;
    }
    if (!AllFinite(target.response_wavelengths)) {
      problem = "a response wavelength is not a number";
      return false;
    }
    for (std::size_t b = 0; b < target.responses.size(); ++b) {
      const std::vector<double>& row = target.responses[b];
      if (row.size() != target.response_wavelengths.size() || !AllFinite(row)) {
        problem = "response " + std::to_string(b + 1) + " is not one finite number per wavelength";
        return false;
      }
      // A curve without a positive value has no peak to cut or halve against, and its total of
      // zero would let it pass the half-response test in Build with an empty row.
      if (std::none_of(row.begin(), row.end(), [](double v) { return v > 0; })) {
        problem = "response " + std::to_string(b + 1) + " is nowhere positive";
        return false;
      }
    }
    return true;
  }
  if (target.centres.empty()) {
    problem = "the target has no bands";
    return false;
  }
  if (!AllFinite(target.centres)) {
    problem = "a target band centre is not a number";
    return false;
  }
  if (!target.fwhm.empty()) {
    if (target.fwhm.size() != target.centres.size()) {
      problem = "the target gives " + std::to_string(target.fwhm.size()) + " FWHM for " +
                std::to_string(target.centres.size()) + " bands";
      return false;
    }
    fwhm = target.fwhm;
  } else {
    if (target.centres.size() < 2) {
      problem =
          "the target has a single band and no FWHM: its width cannot be taken from band "
          "spacing";
      return false;
    }
    fwhm = FwhmFromSpacing(target.centres);
    from_spacing = true;
  }
  // Covers given and derived widths alike; `from_spacing` only picks the message. The negated test
  // also turns away NaN.
  for (double f : fwhm) {
    if (!(std::isfinite(f) && f > 0)) {
      problem = from_spacing ? "target band centres repeat: no width can be taken from their "
                               "spacing"
                             : "a target FWHM is not a positive number";
      return false;
    }
  }
  return true;
}

}  // namespace

bool ResampleMatrix::Build(const SourceBands& source, const TargetBands& target,
                           const ResampleOptions& options, ResampleMatrix& matrix,
                           std::string& problem) {
  // Everything is gathered in a local matrix and moved out at the end, so a false return leaves
  // the caller's `matrix` as it was.
  ResampleMatrix m;
  if (!AllFinite(source.wavelengths)) {
    problem = "a source wavelength is not a number";
    return false;
  }
  if (!source.bad.empty() && source.bad.size() != source.wavelengths.size()) {
    problem = "the source's bbl does not give one value per band";
    return false;
  }
  std::vector<double> target_fwhm;
  if (!CheckTarget(target, target_fwhm, m.notes_.fwhm_from_spacing, problem)) return false;

  WavelengthUnit source_unit = ParseWavelengthUnit(source.units);
  m.target_unit_ = ParseWavelengthUnit(target.units);
  if (!MatchUnits(source_unit, source.wavelengths, m.target_unit_,
                  target.Tabulated() ? target.response_wavelengths : target.centres, problem)) {
    return false;
  }
  const double source_scale = NanometersPer(source_unit);
  const double target_scale = NanometersPer(m.target_unit_);

  std::vector<double> source_nm(source.wavelengths);
  for (double& w : source_nm) w *= source_scale;
  Shares shares;
  if (!MakeShares(source_nm, shares)) {
    problem = "the source has fewer than two distinct wavelengths";
    return false;
  }

  // The source's own FWHM in nanometres, sorted by wavelength.
  std::vector<double> own_x;
  std::vector<double> own_fwhm;
  // The source FWHM come with their own wavelength list, which need not match the source bands in
  // number. Interpolate needs it ascending, hence the sort. Tabulated targets skip this because
  // their curves are used as given.
  if (options.use_source_fwhm && !source.fwhm.empty() && !target.Tabulated()) {
    if (source.fwhm.size() != source.fwhm_wavelengths.size() || !AllFinite(source.fwhm) ||
        !AllFinite(source.fwhm_wavelengths)) {
      problem = "the source FWHM are not one finite number per wavelength";
      return false;
    }
    std::vector<std::size_t> order(source.fwhm.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
      return source.fwhm_wavelengths[a] < source.fwhm_wavelengths[b];
    });
    for (std::size_t i : order) {
      own_x.push_back(source.fwhm_wavelengths[i] * source_scale);
      own_fwhm.push_back(source.fwhm[i] * source_scale);
    }
  }

  const std::size_t bands = target.Count();
  m.source_count_ = source.wavelengths.size();
  m.missing_.assign(bands, MissingBand::kNone);
  for (std::size_t b = 0; b < bands; ++b) {
    std::vector<double> row_nm;
    // A placeholder, since Response has no public default constructor; both branches replace it.
    Response response = Response::Gaussian(0, 1);
    if (target.Tabulated()) {
      std::vector<std::size_t> order(target.response_wavelengths.size());
      std::iota(order.begin(), order.end(), 0);
      // Response::Tabulated expects ascending wavelengths. The stable sort keeps points at equal
      // wavelengths in their given order, so a vertical step in the curve keeps its direction.
      std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t c) {
        return target.response_wavelengths[a] < target.response_wavelengths[c];
      });
      std::vector<double> x;
      std::vector<double> y;
      for (std::size_t i : order) {
        x.push_back(target.response_wavelengths[i] * target_scale);
        y.push_back(target.responses[b][i]);
      }
      response = Response::Tabulated(std::move(x), std::move(y));
      m.centres_.push_back(response.Centroid() / target_scale);
      m.fwhm_.push_back(response.HalfPeakWidth() / target_scale);
    } else {
      const double centre = target.centres[b] * target_scale;
      double width = target_fwhm[b] * target_scale;
      if (!own_x.empty()) {
        const double own = Interpolate(own_x, own_fwhm, centre);
        if (own < width) {
          // Gaussian widths add in squares, so this is the width that, blurred by the source's
          // own, gives the one asked for: target 10 and source 6 leave 8. When the source is as
          // wide or wider, the root would be zero or undefined, so the full width stays and a note
          // is set.
          width = std::sqrt(width * width - own * own);
        } else {
          m.notes_.source_wider = true;
        }
      }
      response = Response::Gaussian(centre, width);
      m.centres_.push_back(target.centres[b]);
      // Records the width asked for, not the narrowed one used for the weights.
      m.fwhm_.push_back(target_fwhm[b]);
    }
    const double centre = m.centres_.back() * target_scale;
    std::size_t row_start = m.columns_.size();
    double good = 0;
    // The sorted positions whose shares meet the response's support.
    const auto first = std::upper_bound(shares.high.begin(), shares.high.end(), response.Low());
    // Starts at the first share ending above the response's lower cut and stops at the first one
    // beginning at or past its upper cut.
    for (std::size_t k = static_cast<std::size_t>(first - shares.high.begin());
         k < shares.low.size() && shares.low[k] < response.High(); ++k) {
      const std::size_t index = shares.order[k];
      // A bad sample's share is not handed to its neighbours: its part of the response is simply
      // absent from `good`, which counts against the half-response test.
      if (!source.bad.empty() && source.bad[index]) continue;
      const double weight = response.Integral(shares.low[k], shares.high[k]) * shares.portion[k];
      if (!(weight > 0)) continue;
      m.columns_.push_back(static_cast<std::uint32_t>(index));
      m.raw_.push_back(weight);
      good += weight;
    }
    MissingBand why = MissingBand::kNone;
    // Tested against the outermost samples, not their shares: with samples from 400 to 430, a
    // centre at 398 is outside although the first share may begin at 395. A NaN centroid also
    // lands here.
    if (!(centre >= shares.first && centre <= shares.last)) {
      why = MissingBand::kOutsideSource;
      ++m.notes_.outside_source;
    } else if (!(good >= 0.5 * response.Total())) {
      why = MissingBand::kLittleResponse;
      ++m.notes_.little_response;
    }
    if (why != MissingBand::kNone) {
      // Takes back what this band appended, leaving an empty row, so the division by `good` below
      // has nothing to run over.
      m.columns_.resize(row_start);
      m.raw_.resize(row_start);
    }
    for (std::size_t i = row_start; i < m.raw_.size(); ++i) m.weights_.push_back(m.raw_[i] / good);
    m.missing_[b] = why;
    // Pushed for missing bands as well, so that half_ and rows_ stay in step with the band index.
    m.half_.push_back(0.5 * response.Total());
    m.rows_.push_back(m.columns_.size());
  }
  m.MakeRuns();
  matrix = std::move(m);
  return true;
}

}  // namespace varnholt
