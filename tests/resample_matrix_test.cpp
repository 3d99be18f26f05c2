/*
 * Builds weight matrices that carry spectra from source bands to target bands and checks them
 * against values known beforehand. The local helpers make wavelength grids and Gaussian targets,
 * build a matrix while expecting success, and apply it to one spectrum. Constant spectra show that
 * the weights are normalised, and spectra holding their own wavelengths show where each band is
 * centred. Further tests cover missing samples, agreement between memory layouts and stored types,
 * unit conversion, refused input and the handling of source FWHM. The last two tests check the
 * parsers for FWHM tables and for unit names on their own.
 */
#include "resample/resample_matrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "resample/response.h"
#include "resample/target_table.h"
#include "resample/wavelength_units.h"

namespace varnholt {
namespace {

// NaN compares unequal even to itself, so results that may be NaN are tested with std::isnan and
// not with EXPECT_EQ.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Each value is computed from its index, so rounding does not build up along the grid. The end is
// count - 1 steps away: Grid(400, 2, 200) stops at 798, not 800.
std::vector<double> Grid(double first, double step, std::size_t count) {
  std::vector<double> grid;
  for (std::size_t i = 0; i < count; ++i) grid.push_back(first + step * static_cast<double>(i));
  return grid;
}

// An empty fwhm is allowed here and leaves the widths to be derived from the spacing of the
// centres, or refused where there is only one band.
TargetBands Gaussian(std::vector<double> centres, std::vector<double> fwhm,
                     std::string units = "Nanometers") {
  TargetBands target;
  target.centres = std::move(centres);
  target.fwhm = std::move(fwhm);
  target.units = std::move(units);
  return target;
}

// EXPECT_TRUE is used because ASSERT_TRUE cannot stand in a function that returns a value. After a
// failed build the caller therefore goes on with whatever the matrix holds.
ResampleMatrix Build(const SourceBands& source, const TargetBands& target,
                     ResampleOptions options = {}) {
  ResampleMatrix matrix;
  std::string problem;
  EXPECT_TRUE(ResampleMatrix::Build(source, target, options, matrix, problem)) << problem;
  return matrix;
}

// Only a pointer is handed on, so the spectrum must hold SourceCount() values. The 5 is the type
// code that the layout test pairs with float64 samples.
std::vector<double> Apply(const ResampleMatrix& matrix, const std::vector<double>& spectrum,
                          std::optional<double> ignore = std::nullopt) {
  std::vector<double> out(matrix.TargetCount());
  matrix.Apply(spectrum.data(), 1, out.data(), MissingSamples(ignore, 5));
  return out;
}

// Each source grid is resampled to each target; the exact properties hold
// on every one of them.
struct Grids {
  const char* what;
  std::vector<double> wavelengths;
};

std::vector<Grids> SourceGrids() {
  std::vector<double> irregular;
  double w = 400;
  // Steps vary between 0.5 and 2 nm, so neighbouring samples stand for unequal shares of the
  // spectrum.
  for (int i = 0; i < 300; ++i) {
    irregular.push_back(w);
    w += 0.5 + 1.5 * std::fabs(std::sin(i * 0.7));
  }
  std::vector<double> unsorted = Grid(400, 2, 200);
  // Every seventh pair is exchanged, so the grid begins 402, 400, 404. The condition i + 1 < size
  // keeps the second index of the swap inside the vector.
  for (std::size_t i = 0; i + 1 < unsorted.size(); i += 7) std::swap(unsorted[i], unsorted[i + 1]);
  std::vector<double> overlapping = Grid(400, 2, 150);  // two detectors meeting at 600-700
  // The second run is appended, not merged, so the wavelengths fall back from 698 to 600.5. Where
  // the two runs overlap, the sorted gaps alternate between 0.5 and 1.5 nm.
  for (double v : Grid(600.5, 2, 100)) overlapping.push_back(v);
  std::vector<double> repeated = Grid(400, 2, 200);
  // Element 50 is 400 + 50 * 2 = 500 nm, which is also one of the target centres, so the duplicate
  // falls where that band weighs most. Inserting an element of the vector into itself is allowed
  // by the standard.
  repeated.insert(repeated.begin() + 50, repeated[50]);
  return {{"regular 1 nm", Grid(350, 1, 500)},
          {"irregular", irregular},
          {"unsorted", unsorted},
          {"overlapping detectors", overlapping},
          {"repeated wavelengths", repeated}};
}

TEST(ResampleMatrix, ExactPropertiesOnEveryGrid) {
  const TargetBands target = Gaussian({450.3, 500, 537.77, 610.1, 650}, {10, 12.5, 8, 20, 30});
  for (const Grids& grid : SourceGrids()) {
    SCOPED_TRACE(grid.what);
    SourceBands source;
    source.wavelengths = grid.wavelengths;
    source.units = "nm";
    const ResampleMatrix matrix = Build(source, target);
    ASSERT_EQ(matrix.TargetCount(), target.centres.size());
    for (std::size_t b = 0; b < matrix.TargetCount(); ++b) {
      double sum = 0;
      // Weights() is one array shared by all bands; band b owns the entries from RowBegin(b) up to
      // but not including RowEnd(b).
      for (std::size_t i = matrix.RowBegin(b); i < matrix.RowEnd(b); ++i) {
        sum += matrix.Weights()[i];
      }
      EXPECT_NEAR(sum, 1.0, 1e-12) << "weights of band " << b;
    }
    // 0.375 is exact in binary, so any deviation comes from the weights and the summing.
    const std::vector<double> constant(grid.wavelengths.size(), 0.375);
    for (double v : Apply(matrix, constant)) EXPECT_NEAR(v, 0.375, 1e-12);
    // A linear spectrum gives each band's response centroid (its centre for a
    // Gaussian), to within the error of weighing each sample by its share:
    // a few thousandths of a nanometre where the grid alternates 0.5 and 1.5.
    const std::vector<double> linear = grid.wavelengths;
    const std::vector<double> got = Apply(matrix, linear);
    for (std::size_t b = 0; b < got.size(); ++b) EXPECT_NEAR(got[b], target.centres[b], 5e-3);
  }
}

// Bands 1 nm wide on samples 10 nm apart lie practically whole within one sample's share, 5 nm to
// either side. The first target, 410 nm, is source sample 1, hence the b + 1 below.
TEST(ResampleMatrix, NarrowBandsOnTheSourceGridGiveTheSourceBack) {
  SourceBands source;
  source.wavelengths = Grid(400, 10, 30);
  source.units = "Nanometers";
  const ResampleMatrix matrix =
      Build(source, Gaussian(Grid(410, 10, 28), std::vector<double>(28, 1.0)));
  std::vector<double> spectrum;
  for (double w : source.wavelengths) spectrum.push_back(std::sin(w / 37.0) + 2);
  const std::vector<double> got = Apply(matrix, spectrum);
  for (std::size_t b = 0; b < got.size(); ++b) EXPECT_NEAR(got[b], spectrum[b + 1], 1e-12);
}

TEST(ResampleMatrix, TabulatedResponsesIntegrateByTrapezoid) {
  SourceBands source;
  source.wavelengths = Grid(400, 1, 201);
  source.units = "nm";
  TargetBands target;
  target.units = "nm";
  target.response_wavelengths = {480, 490, 500, 510, 520};
  // The first response peaks at 500. The second is flat from 500 to 510 with a 10 nm slope on
  // either side, so it is symmetric about 505.
  target.responses = {{0, 0.5, 1, 0.5, 0}, {0, 0, 1, 1, 0}};
  target.names = {"triangle", "ramp"};
  const ResampleMatrix matrix = Build(source, target);
  EXPECT_NEAR(matrix.Centres()[0], 500, 1e-12);
  // The triangle passes half its peak at 490 and 510, which gives the width of 20.
  EXPECT_NEAR(matrix.Fwhm()[0], 20, 1e-12);
  std::vector<double> linear = source.wavelengths;
  const std::vector<double> got = Apply(matrix, linear);
  EXPECT_NEAR(got[0], 500, 1e-9);
  EXPECT_NEAR(got[1], matrix.Centres()[1], 1e-2);
  for (double v : Apply(matrix, std::vector<double>(201, 4.0))) EXPECT_NEAR(v, 4.0, 1e-12);
}

TEST(ResampleMatrix, MissingSamplesAreLeftOutAndBandsBelowHalfTheirResponseAreMissing) {
  SourceBands base;
  base.wavelengths = Grid(400, 1, 201);
  base.units = "nm";
  const std::vector<double> spectrum(201, 2.0);
  struct Case {
    const char* what;
    // True marks a band as bad, the reverse of the header's sense where 0 does. An empty vector
    // marks none.
    std::vector<bool> bad;             // bbl = 0
    std::vector<std::size_t> nan;      // samples set to NaN
    std::vector<std::size_t> ignored;  // samples set to the ignore value
    double centre;
    bool missing;
    // What Build can tell from the bands alone. NaN and ignore values are met only in Apply, so a
    // case can expect a missing value and still have kNone here.
    MissingBand structural;
  };
  std::vector<std::size_t> left_half;
  // The sample at 500 nm is included on purpose. Without it about half the response would remain;
  // with it only about 0.45 of a Gaussian of FWHM 10 does, which is below the limit.
  for (std::size_t i = 0; i <= 100; ++i) left_half.push_back(i);  // up to 500 nm
  std::vector<bool> bad_left(201, false);
  for (std::size_t i = 0; i <= 100; ++i) bad_left[i] = true;
  std::vector<bool> bad_few(201, false);
  // 500 and 501 nm carry about 0.19 of the response, so the band keeps well over half and still
  // has a value.
  bad_few[100] = bad_few[101] = true;
  // The source ends at 600 nm. A centre exactly on that last wavelength still gives a value, while
  // 620 is reported as outside.
  const Case cases[] = {
      {"nothing missing", {}, {}, {}, 500, false, MissingBand::kNone},
      {"a NaN is left out", {}, {100}, {}, 500, false, MissingBand::kNone},
      {"the ignore value is left out", {}, {}, {99, 100}, 500, false, MissingBand::kNone},
      {"bbl = 0 is left out", bad_few, {}, {}, 500, false, MissingBand::kNone},
      {"NaN over more than half the response", {}, left_half, {}, 500, true, MissingBand::kNone},
      {"ignore value over more than half", {}, {}, left_half, 500, true, MissingBand::kNone},
      {"bbl = 0 over more than half", bad_left, {}, {}, 500, true, MissingBand::kLittleResponse},
      {"centre beyond the source", {}, {}, {}, 620, true, MissingBand::kOutsideSource},
      {"centre at the edge: half the response", {}, {}, {}, 599.5, false, MissingBand::kNone},
      {"centre inside, response mostly beyond", {}, {}, {}, 600, false, MissingBand::kNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SourceBands source = base;
    source.bad = c.bad;
    const ResampleMatrix matrix = Build(source, Gaussian({c.centre}, {10}));
    EXPECT_EQ(matrix.Missing()[0], c.structural);
    std::vector<double> values = spectrum;
    for (std::size_t i : c.nan) values[i] = kNaN;
    for (std::size_t i : c.ignored) values[i] = -9999;
    // The ignore value is passed in every case, so the NaN cases also show that NaN is left out
    // while an ignore value is set.
    const double got = Apply(matrix, values, -9999.0)[0];
    if (c.missing) {
      EXPECT_TRUE(std::isnan(got)) << got;
    } else {
      EXPECT_NEAR(got, 2.0, 1e-12);
    }
  }
}

// The fast band-major path, its vector lanes and tails, the pixel-major
// blocks and the careful path for spectra with missing or non-finite
// samples must give the same bits whatever the layout, the stored type and
// the number of spectra taken at once.
template <typename T>
void ExpectEveryLayoutAgrees(const ResampleMatrix& matrix, const std::vector<T>& pixels,
                             std::size_t count, const MissingSamples& missing) {
  const std::size_t n = matrix.SourceCount();
  const std::size_t m = matrix.TargetCount();
  // Spectra taken singly are the reference that both other ways must reproduce exactly.
  std::vector<double> one_by_one(count * m);
  for (std::size_t p = 0; p < count; ++p) {
    matrix.ApplyPixelMajor(pixels.data() + p * n, 1, one_by_one.data() + p * m, 1, m, missing);
  }
  std::vector<double> pixel_major(count * m);
  matrix.ApplyPixelMajor(pixels.data(), count, pixel_major.data(), 1, m, missing);
  std::vector<T> band_major(count * n);
  for (std::size_t p = 0; p < count; ++p) {
    // Transposes the pixels, so that all spectra's samples of band j lie side by side from j *
    // count on.
    for (std::size_t j = 0; j < n; ++j) band_major[j * count + p] = pixels[p * n + j];
  }
  std::vector<double> by_bands(count * m);  // written band-major
  // The output steps are exchanged compared with the calls above: count from one band to the next
  // and 1 between spectra, so band b of spectrum p lands at b * count + p.
  matrix.ApplyBandMajor(band_major.data(), count, count, by_bands.data(), count, 1, missing);
  for (std::size_t p = 0; p < count; ++p) {
    for (std::size_t b = 0; b < m; ++b) {
      SCOPED_TRACE("spectrum " + std::to_string(p) + ", band " + std::to_string(b));
      const double want = one_by_one[p * m + b];
      for (const double got : {pixel_major[p * m + b], by_bands[b * count + p]}) {
        // Missing values need their own branch, since EXPECT_EQ fails on two NaNs.
        if (std::isnan(want)) {
          EXPECT_TRUE(std::isnan(got)) << got;
        } else {
          EXPECT_EQ(got, want);
        }
      }
    }
  }
}

TEST(ResampleMatrix, EveryLayoutAndStoredTypeGivesTheSameBits) {
  SourceBands source;
  source.wavelengths = Grid(400, 2, 151);  // 400 ... 700 nm
  source.units = "nm";
  source.bad.assign(151, false);
  source.bad[60] = true;  // inside the runs of the bands about 520 nm
  // The band at 690 loses part of its response beyond 700 nm, and the one at 750 is missing in
  // every spectrum.
  const ResampleMatrix matrix =
      Build(source, Gaussian({420, 470, 520, 521, 600, 690, 750}, {12, 30, 20, 8, 60, 25, 10}));
  // The loop at the end of this test skips band 6 and relies on it being the one outside the
  // source.
  ASSERT_EQ(matrix.Missing()[6], MissingBand::kOutsideSource);
  const std::size_t n = matrix.SourceCount();
  const std::size_t count = 37;  // two blocks of sixteen and a tail
  std::vector<double> values(count * n);
  for (std::size_t p = 0; p < count; ++p) {
    for (std::size_t j = 0; j < n; ++j) {
      // Whole numbers from -100 to 399, which int16 and float hold exactly.
      values[p * n + j] = static_cast<double>((p * 131 + j * 17) % 500) - 100;
    }
  }
  // Odd samples in some spectra: the ignore value, over a whole band too,
  // and for floating types NaN, infinity and a NaN at the bad band (weight
  // zero inside a run).
  for (std::size_t j = 5; j < 10; ++j) values[3 * n + j] = -9999;
  // Samples 0 to 29 reach from 400 to 458 nm and take in practically the whole band at 420, while
  // the band at 470 keeps more than half its response.
  for (std::size_t j = 0; j < 30; ++j) values[20 * n + j] = -9999;
  // Spectrum 36 is the last one, in the tail after two blocks of sixteen, and sample 100 is the
  // centre of the band at 600 nm.
  values[36 * n + 100] = -9999;

  {
    SCOPED_TRACE("int16");
    std::vector<std::int16_t> stored(values.begin(), values.end());
    ExpectEveryLayoutAgrees(matrix, stored, count, MissingSamples(-9999.0, 2));
    // With no ignore value set, -9999 is a sample like any other and enters the sums.
    ExpectEveryLayoutAgrees(matrix, stored, count, MissingSamples(std::nullopt, 2));
  }
  {
    SCOPED_TRACE("uint8");
    std::vector<std::uint8_t> stored(count * n);
    // The product wraps to zero at every 256th sample, so the ignore value 0 does occur in the
    // data.
    for (std::size_t i = 0; i < stored.size(); ++i) stored[i] = static_cast<std::uint8_t>(i * 7);
    ExpectEveryLayoutAgrees(matrix, stored, count, MissingSamples(0.0, 1));
  }
  std::vector<double> odd = values;
  odd[7 * n + 50] = kNaN;
  odd[8 * n + 51] = std::numeric_limits<double>::infinity();
  odd[9 * n + 60] = kNaN;  // the bad band: left out, so band values stay
  {
    SCOPED_TRACE("float32");
    // -9999 is exact in float, so the stored samples still equal the ignore value.
    std::vector<float> stored(odd.begin(), odd.end());
    ExpectEveryLayoutAgrees(matrix, stored, count, MissingSamples(-9999.0, 4));
  }
  {
    SCOPED_TRACE("float64");
    ExpectEveryLayoutAgrees(matrix, odd, count, MissingSamples(-9999.0, 5));
    ExpectEveryLayoutAgrees(matrix, odd, count, MissingSamples(std::nullopt, 5));
  }
  // The careful path's values: a constant spectrum with holes stays constant.
  std::vector<double> constant(count * n, 3.0);
  // A third of the samples are gone, so the sum must be divided by the weight that remains.
  // Divided by the full weight, the bands would fall from 3 to about 2.
  for (std::size_t j = 0; j < n; j += 3) constant[5 * n + j] = kNaN;
  // Zero times NaN is NaN, so a zero weight alone would not keep this sample out of the sum.
  constant[9 * n + 60] = kNaN;
  std::vector<double> out(count * matrix.TargetCount());
  matrix.Apply(constant.data(), count, out.data(), MissingSamples(std::nullopt, 5));
  // The output runs spectrum by spectrum, so i % TargetCount() is the band.
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (i % matrix.TargetCount() == 6) continue;  // outside the source
    EXPECT_NEAR(out[i], 3.0, 1e-12) << i;
  }
}

TEST(ResampleMatrix, UnitsAreConvertedBothWays) {
  struct Case {
    const char* what;
    std::vector<double> source;
    const char* source_units;
    std::vector<double> centres;
    double fwhm;
    const char* target_units;
  };
  // A side without units is read in the other side's units. In the third case that works because
  // 500 and 600 lie within the source's 400 to 700.
  const Case cases[] = {
      {"nm source, um target", Grid(400, 1, 301), "Nanometers", {0.5, 0.6}, 0.01, "Micrometers"},
      {"um source, nm target", Grid(0.4, 0.001, 301), "microns", {500, 600}, 10, "nm"},
      {"target without units, in the source's range", Grid(400, 1, 301), "nm", {500, 600}, 10, ""},
      {"source without units", Grid(0.4, 0.001, 301), "Unknown", {0.5, 0.6}, 0.01, "um"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SourceBands source;
    source.wavelengths = c.source;
    source.units = c.source_units;
    const ResampleMatrix matrix =
        Build(source, Gaussian(c.centres, {c.fwhm, c.fwhm}, c.target_units));
    // The source's wavelengths as values: each band gives its centre in the
    // source's units.
    const double to_source = c.source[0] < 10 && c.centres[0] > 10   ? 1e-3
                             : c.source[0] > 10 && c.centres[0] < 10 ? 1e3
                                                                     : 1.0;
    const std::vector<double> got = Apply(matrix, c.source);
    for (std::size_t b = 0; b < got.size(); ++b) {
      // The tolerance follows the source's units: 7e-7 for a grid ending at 700 and 7e-10 for one
      // ending at 0.7.
      EXPECT_NEAR(got[b], c.centres[b] * to_source, 1e-9 * c.source.back());
    }
  }
}

TEST(ResampleMatrix, RefusesWhatItCannotResample) {
  struct Case {
    const char* what;
    SourceBands source;
    TargetBands target;
    const char* says;
  };
  SourceBands nm{Grid(400, 1, 100), "nm", {}, {}, {}};
  // A response without area cannot be scaled to weights that add up to one.
  TargetBands tabulated_none;
  tabulated_none.response_wavelengths = {1, 2};
  tabulated_none.responses = {{0, 0}};
  // A single band without FWHM is refused because it has no neighbour whose spacing could supply a
  // width.
  const Case cases[] = {
      {"single band without fwhm", nm, Gaussian({450}, {}), "single band"},
      {"NaN centre", nm, Gaussian({450, kNaN}, {10, 10}), "not a number"},
      {"negative fwhm", nm, Gaussian({450, 460}, {10, -1}), "positive"},
      {"fwhm count", nm, Gaussian({450, 460}, {10}), "FWHM for 2 bands"},
      {"wavenumbers", nm, Gaussian({4000, 5000}, {10, 10}, "cm-1"), "wavenumbers"},
      {"other units", nm, Gaussian({4000, 5000}, {10, 10}, "GHz"), "neither"},
      {"unitless out of range", nm, Gaussian({0.45, 0.46}, {0.01, 0.01}, ""), "give their units"},
      {"one source wavelength",
       {{500}, "nm", {}, {}, {}},
       Gaussian({450, 460}, {1, 1}),
       "two distinct"},
      {"no source wavelengths",
       {{}, "nm", {}, {}, {}},
       Gaussian({450, 460}, {1, 1}),
       "two distinct"},
      {"response nowhere positive", nm, tabulated_none, "nowhere positive"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResampleMatrix matrix;
    std::string problem;
    // Calls the matrix's own Build, since the helper above expects success.
    EXPECT_FALSE(ResampleMatrix::Build(c.source, c.target, {}, matrix, problem));
    EXPECT_NE(problem.find(c.says), std::string::npos) << problem;
  }
}

TEST(ResampleMatrix, SourceFwhmNarrowsTheTargetAndSpacingStandsInForMissingFwhm) {
  SourceBands source;
  source.wavelengths = Grid(400, 0.5, 801);
  source.units = "nm";
  // Two equal entries give a source width of 6 nm over the whole grid.
  source.fwhm_wavelengths = {400, 800};
  source.fwhm = {6, 6};
  // A spike seen through the target of FWHM 10 after the source's 6 is a
  // Gaussian of FWHM 8: its value at the spike's neighbour shows the width.
  std::vector<double> spike(801, 0.0);
  spike[200] = 1.0;  // 500 nm
  // Gaussian widths combine as squares: 10 * 10 - 6 * 6 = 64, hence the FWHM of 8 expected below.
  const ResampleMatrix narrowed = Build(source, Gaussian({500}, {10}));
  // False turns off the allowance for the source's own width, so the target keeps its full 10 nm.
  const ResampleMatrix whole = Build(source, Gaussian({500}, {10}), {false});
  const Response eight = Response::Gaussian(500, 8);
  const Response ten = Response::Gaussian(500, 10);
  // The spike's sample stands for half a step of 0.25 nm to either side of 500, and the integral
  // over that share divided by the total is its weight.
  EXPECT_NEAR(Apply(narrowed, spike)[0], eight.Integral(499.75, 500.25) / eight.Total(), 1e-9);
  EXPECT_NEAR(Apply(whole, spike)[0], ten.Integral(499.75, 500.25) / ten.Total(), 1e-9);
  EXPECT_FALSE(narrowed.notes().source_wider);
  // With 12 against 10 the difference of squares is negative and no narrowed Gaussian exists.
  // Build still succeeds and reports this in its notes.
  source.fwhm = {12, 12};
  EXPECT_TRUE(Build(source, Gaussian({500}, {10})).notes().source_wider);

  const ResampleMatrix spaced = Build(source, Gaussian({450, 460, 480}, {}));
  EXPECT_TRUE(spaced.notes().fwhm_from_spacing);
  // An end band takes the distance to its only neighbour, 10 and 20, and the middle one takes the
  // mean of both, 15.
  EXPECT_EQ(spaced.Fwhm(), (std::vector<double>{10, 15, 20}));
}

TEST(SourceFwhmTable, CsvInAnotherUnitAndBandpassFilesGiveTheSourcesFwhm) {
  struct Case {
    const char* what;
    const char* text;
    std::vector<double> wavelengths;
    std::vector<double> fwhm;
  };
  // Only the column names carry units: 0.4 um becomes 400 nm and 0.01 becomes 10. Without them
  // numbers are kept as they stand. A bandpass file has no wavelengths, so its values take the
  // source's in order.
  const Case cases[] = {
      {"csv in micrometers for a source in nanometers",
       "wavelength_um,fwhm_um\n0.4,0.01\n0.5,0.02\n",
       {400, 500},
       {10, 20}},
      {"csv without units", "wavelength,fwhm\n400,10\n", {400}, {10}},
      {"bandpass file: a title, then one per band",
       "Bandpass (FWHM)\n 8.6e-003\n 9e-003\n 1e-2\n",
       {400, 401, 402},
       {8.6e-3, 9e-3, 1e-2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SourceBands source;
    source.wavelengths = {400, 401, 402};
    source.units = "Nanometers";
    std::string problem;
    ASSERT_TRUE(ParseSourceFwhm(c.text, source, problem)) << problem;
    // Stops here on a wrong count, as the loop below indexes both vectors by the expected size.
    ASSERT_EQ(source.fwhm.size(), c.fwhm.size());
    for (std::size_t i = 0; i < c.fwhm.size(); ++i) {
      EXPECT_NEAR(source.fwhm_wavelengths[i], c.wavelengths[i], 1e-9);
      EXPECT_NEAR(source.fwhm[i], c.fwhm[i], 1e-12);
    }
  }
  SourceBands source;
  source.wavelengths = {400, 401};
  std::string problem;
  // Values without wavelengths can only be matched by position, so three of them for two bands are
  // refused.
  EXPECT_FALSE(ParseSourceFwhm("title\n1\n2\n3\n", source, problem));
  EXPECT_NE(problem.find("3 values for 2 bands"), std::string::npos) << problem;
}

TEST(WavelengthUnits, SpellingsAndKinds) {
  struct Case {
    const char* text;
    WavelengthUnit unit;
  };
  // Case does not matter, and the micro sign is spelled out as its two UTF-8 bytes. kNone and
  // kOther are kept apart: the tests above accept bands without units but refuse GHz.
  const Case cases[] = {
      {"Nanometers", WavelengthUnit::kNanometers}, {"nm", WavelengthUnit::kNanometers},
      {"NANOMETRES", WavelengthUnit::kNanometers}, {"Micrometers", WavelengthUnit::kMicrometers},
      {"microns", WavelengthUnit::kMicrometers},   {"\xc2\xb5m", WavelengthUnit::kMicrometers},
      {"um", WavelengthUnit::kMicrometers},        {"", WavelengthUnit::kNone},
      {"Unknown", WavelengthUnit::kNone},          {"Wavenumber", WavelengthUnit::kWavenumber},
      {"cm-1", WavelengthUnit::kWavenumber},       {"Index", WavelengthUnit::kOther}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseWavelengthUnit(c.text), c.unit);
  }
}

}  // namespace
}  // namespace varnholt
