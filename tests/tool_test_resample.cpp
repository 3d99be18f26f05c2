/*
 * Runs the `resample` command on small files written for each test and judges what it leaves on
 * disk. The library tests use a source whose answers can be worked out by hand, then read the
 * output back through its header and its samples, so that both are judged together. Bad input goes
 * through a table of argument lists, each with words its message must contain. The image test
 * computes its expected values in the test process with ResampleMatrix and compares them with the
 * tool's output pixel by pixel. The sensor test takes its input and its responses from the corpus
 * directory.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gdal_priv.h>

#include "resample/band_header.h"
#include "resample/resample_matrix.h"
#include "resample/target_source.h"
#include "spectral/library_data.h"
#include "spectral/sample_conversion.h"
#include "tool_test_support.h"

namespace varnholt::test {
namespace {

// The header and every value of a library the command wrote.
struct Written {
  BandHeader header;
  // One inner vector per spectrum, in file order, with one double per band.
  std::vector<std::vector<double>> spectra;
};

// Checks here are EXPECT because a fatal gtest assertion cannot be used in a function that returns
// a value. A failed read is recorded and the function goes on, so a caller should check sizes
// before it indexes the result.
Written ReadWritten(const std::string& path) {
  Written written;
  EXPECT_TRUE(ReadBandHeader(path, written.header).ok()) << path;
  const LibraryLayout layout = LayoutOf(written.header.info, written.header.header_offset);
  LibraryData data;
  EXPECT_TRUE(data.Open(path.c_str(), layout).ok());
  const auto samples = static_cast<std::size_t>(layout.samples);
  // Room for one spectrum in the file's own sample type: two bands of 4-byte samples need 2 x 4 =
  // 8 bytes.
  std::vector<unsigned char> raw(samples * static_cast<std::size_t>(layout.sample_bytes));
  for (std::int32_t s = 0; s < layout.spectra; ++s) {
    // The reader keeps its position between calls, so asking for one spectrum at a time walks the
    // library from first to last.
    EXPECT_TRUE(data.ReadNext(1, raw.data(), raw.size()).ok());
    std::vector<double> values(samples);
    // The header's data type and byte order decide how the bytes are read, so tests compare
    // doubles whichever type the command wrote.
    ConvertSamples(raw.data(), written.header.info.data_type, written.header.info.byte_order,
                   samples, values.data());
    written.spectra.push_back(values);
  }
  return written;
}

std::vector<double> Grid(double first, double step, int count) {
  std::vector<double> grid;
  // Each value is computed from `first` and not from the value before it, so rounding does not
  // build up. Grid(400, 1, 301) ends at 400 + 1 * 300 = 700.
  for (int i = 0; i < count; ++i) grid.push_back(first + step * i);
  return grid;
}

class ResampleCommand : public ToolTest {
 protected:
  // Two spectra over 400-700 nm: a constant and the wavelength itself.
  std::string Source(const std::string& name = "source") const {
    LibraryContents contents;
    contents.wavelengths = Grid(400, 1, 301);
    // On the ramp, a response symmetric about 450 averages to 450, so a band's value tells where
    // it was taken. The flat spectrum stays at 0.25 only if the weights of a band add up to one.
    contents.spectra = {std::vector<double>(301, 0.25), contents.wavelengths};
    contents.names = {"flat", "ramp"};
    contents.data_type = 5;
    return WriteLibrary(name, contents);
  }
};

TEST_F(ResampleCommand, LibraryToCsvBandsKeepsNamesAndWritesTheTargetBands) {
  const std::string source = Source();
  // 0.45 and 0.55 um are 450 and 550 nm, inside the source. 0.8 um is 800 nm, past its end at 700,
  // which makes it the one missing band of three.
  Write("bands.csv", "wavelength_um,fwhm_um\n0.45,0.01\n0.55,0.02\n0.8,0.01\n");
  const ToolRun run = Run({"resample", source, "out.sli", "--bands", "bands.csv"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("1 of 3 target bands are missing: 1 lie outside"), std::string::npos)
      << run.err;
  const Written out = ReadWritten(Path("out.sli"));
  EXPECT_EQ(out.header.info.spectra_names, (std::vector<std::string>{"flat", "ramp"}));
  // The output keeps the target's own numbers and unit, and the missing band keeps its place in
  // the lists.
  EXPECT_EQ(out.header.info.wavelength, (std::vector<double>{0.45, 0.55, 0.8}));
  EXPECT_EQ(out.header.fwhm, (std::vector<double>{0.01, 0.02, 0.01}));
  EXPECT_EQ(out.header.info.wavelength_units, "um");
  EXPECT_EQ(out.header.info.data_type, 5);
  // Fatal, because the next check dereferences the optional.
  ASSERT_TRUE(out.header.data_ignore_value.has_value());
  EXPECT_EQ(*out.header.data_ignore_value, -1e34);
  ASSERT_EQ(out.spectra.size(), 2u);
  EXPECT_NEAR(out.spectra[0][0], 0.25, 1e-12);
  EXPECT_NEAR(out.spectra[0][1], 0.25, 1e-12);
  // A missing band holds the declared ignore value. Data type 5 stores doubles, so -1e34 comes
  // back exactly.
  EXPECT_EQ(out.spectra[0][2], -1e34);
  EXPECT_NEAR(out.spectra[1][0], 450, 1e-6);
  EXPECT_NEAR(out.spectra[1][1], 550, 1e-6);
}

TEST_F(ResampleCommand, TabulatedResponsesFromCsvAndAnExistingOutputNeedsForce) {
  const std::string source = Source();
  // Each response is a triangle: blue rises from 440 to its peak at 450 and falls to zero at 460,
  // so its weighted mean on the ramp is 450.
  Write("srf.csv", "wavelength,blue,green\n440,0,0\n450,1,0\n460,0,0\n540,0,0\n550,0,1\n560,0,0\n");
  ASSERT_EQ(Run({"resample", source, "out.sli", "--srf", "srf.csv", "--data-type", "4"}).status, 0);
  Written out = ReadWritten(Path("out.sli"));
  EXPECT_EQ(out.header.info.data_type, 4);
  // Data type 4 is single precision, with steps of about 3e-5 near 450, hence a wider tolerance
  // than for doubles.
  EXPECT_NEAR(out.spectra[1][0], 450, 1e-3);
  EXPECT_NEAR(out.spectra[1][1], 550, 1e-3);
  // The CSV lists no band centres, so 450 and 550 are derived from the responses.
  EXPECT_EQ(out.header.info.wavelength, (std::vector<double>{450, 550}));
  // Both bands lie inside the source, so nothing is missing and no ignore value is declared.
  EXPECT_FALSE(out.header.data_ignore_value.has_value());

  const std::string before = ReadFileBytes(Path("out.sli"));
  // Two things stand against this run: srf.csv has no fwhm column, and out.sli exists. Only the
  // exit code is checked.
  const ToolRun again = Run({"resample", source, "out.sli", "--bands", "srf.csv"});
  EXPECT_EQ(again.status, 1);
  Write("bands.csv", "wavelength,fwhm\n500,10\n");
  // This band list is valid, so the existing output is what stops the run, and the message has to
  // name the option that allows replacing it.
  const ToolRun refused = Run({"resample", source, "out.sli", "--bands", "bands.csv"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("--force"), std::string::npos) << refused.err;
  EXPECT_EQ(ReadFileBytes(Path("out.sli")), before);
  ASSERT_EQ(Run({"resample", source, "out.sli", "--bands", "bands.csv", "--force"}).status, 0);
  out = ReadWritten(Path("out.sli"));
  // One sample, where the earlier output had two, shows that the file was replaced.
  EXPECT_EQ(out.header.info.samples, 1);
  EXPECT_NEAR(out.spectra[1][0], 500, 1e-3);
}

TEST_F(ResampleCommand, BadInputIsOneLineExitOneAndLeavesNothing) {
  const std::string source = Source();
  LibraryContents no_wavelengths;
  // Three samples and no wavelength list. The cases below pass this library as responses, as input
  // and as a band list.
  no_wavelengths.spectra = {{1, 2, 3}};
  WriteLibrary("bare", no_wavelengths);
  Write("single.csv", "wavelength\n500\n");
  Write("um.csv", "wavelength_um,fwhm\n0.5,0.01\n");
  Write("unitless_um.csv", "wavelength,fwhm\n0.5,0.01\n0.6,0.01\n");
  Write("empty_cell.csv", "wavelength,fwhm\n500,\n600,10\n");
  Write("text_cell.csv", "wavelength,fwhm\n500,ten\n");
  Write("short_row.csv", "wavelength,fwhm\n500\n");
  Write("nan.csv", "wavelength,fwhm\nnan,10\n600,10\n");
  Write("negative.csv", "wavelength,fwhm\n500,-10\n");
  Write("wavenumber.csv", "wavelength,fwhm\n4000,10\n");
  // `args` follow the word resample on the command line; `says` is a part of the message expected
  // on stderr.
  struct Case {
    const char* what;
    std::vector<std::string> args;
    const char* says;
  };
  const Case cases[] = {
      {"single band without fwhm", {source, "out.sli", "--bands", "single.csv"}, "--fwhm"},
      {"units that do not match",
       {source, "out.sli", "--bands", "unitless_um.csv"},
       "give their units"},
      {"SRF library without wavelengths",
       {source, "out.sli", "--srf", "bare.sli"},
       "0 wavelengths"},
      {"empty cell", {source, "out.sli", "--bands", "empty_cell.csv"}, "line 2, column 2"},
      {"text cell", {source, "out.sli", "--bands", "text_cell.csv"}, "'ten' is not a number"},
      {"short row", {source, "out.sli", "--bands", "short_row.csv"}, "line 2 has 1 cells"},
      {"NaN centre", {source, "out.sli", "--bands", "nan.csv"}, "not a number"},
      {"negative fwhm", {source, "out.sli", "--bands", "negative.csv"}, "positive"},
      {"wavenumbers",
       {source, "out.sli", "--bands", "wavenumber.csv", "--units", "cm-1"},
       "wavenumbers"},
      {"input without wavelengths", {"bare.sli", "out.sli", "--bands", "um.csv"}, "0 wavelengths"},
      {"no such target", {source, "out.sli", "--like", "missing.hdr"}, "missing.hdr"},
      {"bands CSV given response functions",
       {source, "out.sli", "--bands", "bare.sli", "--units", "nm"},
       "bare.sli"},
  };
  // The cases share one output name, so a file left behind by one of them fails the later ones as
  // well.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> args{"resample"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ToolRun run = Run(args);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(Lines(run.err).size(), 1u) << run.err;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(Path("out.sli")));
    EXPECT_FALSE(std::filesystem::exists(Path("out.hdr")));
  }
}

TEST_F(ResampleCommand, CorpusLibraryToSensorResponseLibraries) {
  VARNHOLT_REQUIRE_CORPUS();
  const std::string library = CorpusDir().string() + "/pycoal/s06av95a_envi.sli";
  for (const char* name :
       {"Sentinel_2_Multi-Spectral_Instrument", "Landsat_8_Operational_Land_Imager", "PRISMA"}) {
    SCOPED_TRACE(name);
    const std::string srf = CorpusDir().string() + "/enmapbox/sensors/" + name + ".sli";
    const std::string out = std::string(name) + ".sli";
    const ToolRun run = Run({"resample", library, out, "--srf", srf, "--quiet"});
    // A fatal failure inside the loop ends the whole test, and the remaining sensors are not
    // tried.
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "");
    // In a spectral library each line is one spectrum, so the sensor's line count is its number of
    // responses and becomes the sample count of the output.
    BandHeader sensor;
    ASSERT_TRUE(ReadBandHeader(srf, sensor).ok());
    const Written written = ReadWritten(Path(out));
    // One band per response, in the sensor's units; the AVIRIS spectra
    // (0.37-2.5 um) cover every band of these sensors but the bluest.
    EXPECT_EQ(written.header.info.samples, sensor.info.lines);
    EXPECT_EQ(written.header.info.lines, 1365);
    EXPECT_EQ(written.header.info.wavelength_units, sensor.info.wavelength_units);
    EXPECT_EQ(written.header.fwhm.size(), static_cast<std::size_t>(sensor.info.lines));
    // The responses' names name the bands, one per sample, and check takes them.
    TargetBands responses;
    std::string problem;
    ASSERT_TRUE(TargetOfLibrary(srf, responses, problem).ok());
    std::string names;
    // Joined with a comma and a space because the result is compared with the raw text of the
    // header.
    for (const std::string& band : responses.names) names += (names.empty() ? "" : ", ") + band;
    EXPECT_THAT(ReadFileBytes(Path(std::string(name) + ".hdr")),
                ::testing::HasSubstr("band names = {\n" + names + "}\n"));
    const ToolRun check = Run({"check", out});
    EXPECT_EQ(check.status, 0) << check.out << check.err;
    std::size_t finite = 0;
    for (const auto& spectrum : written.spectra) {
      // NaN fails both comparisons and an ignore value such as -1e34 fails the first, so neither
      // is counted.
      for (double v : spectrum) finite += v > -1 && v < 2 ? 1 : 0;
    }
    EXPECT_GT(finite, written.spectra.size() * written.spectra[0].size() / 2);
  }
}

// A 5 x 4 image of 30 int16 bands over 400-690 nm, in bsq, one pixel's
// samples partly missing (the ignore value).
TEST_F(ResampleCommand, ImageThroughEveryInterleaveEqualsItsPixelsOneByOne) {
  const int samples = 5, lines = 4, bands = 30;
  std::vector<std::int16_t> cube(static_cast<std::size_t>(samples * lines * bands));
  for (int b = 0; b < bands; ++b) {
    for (int y = 0; y < lines; ++y) {
      for (int x = 0; x < samples; ++x) {
        cube[static_cast<std::size_t>((b * lines + y) * samples + x)] =
            static_cast<std::int16_t>(100 * x + 37 * y + b * (x + 1));
      }
    }
  }
  for (int b = 0; b < 20; ++b)
    cube[static_cast<std::size_t>((b * lines + 2) * samples + 3)] = -9999;
  // The vector's memory is written as it stands, 600 values of two bytes, which agrees with `byte
  // order = 0` on a little-endian host.
  Write("cube.img", std::string(reinterpret_cast<const char*>(cube.data()), cube.size() * 2));
  std::string header =
      "ENVI\nsamples = 5\nlines = 4\nbands = 30\nheader offset = 0\nfile type = ENVI "
      "Standard\ndata type = 2\ninterleave = bsq\nbyte order = 0\ndata ignore value = -9999\n"
      "map info = {UTM, 1, 1, 500000, 5800000, 30, 30, 33, North, WGS-84}\n"
      "wavelength units = nm\nwavelength = {";
  for (int b = 0; b < bands; ++b) header += (b ? ", " : "") + std::to_string(400 + 10 * b);
  Write("cube.hdr", header + "}\n");
  Write("bands.csv", "wavelength,fwhm\n450,30\n520,40\n600,25\n");

  BandHeader source_header;
  SourceBands source;
  std::string problem;
  ASSERT_TRUE(LoadSource(Path("cube.img"), "", source_header, source, problem).ok());
  TargetBands target;
  ASSERT_TRUE(LoadTarget({TargetKind::kBands, Path("bands.csv"), "", {}}, target, problem).ok());
  ResampleMatrix matrix;
  // Built from the same two files the tool is given below, so the test checks how the tool walks
  // the image, not whether the weights themselves are right.
  ASSERT_TRUE(ResampleMatrix::Build(source, target, {}, matrix, problem)) << problem;

  for (const char* interleave : {"bsq", "bil", "bip"}) {
    SCOPED_TRACE(interleave);
    const std::string out = std::string("out_") + interleave + ".img";
    const ToolRun run = Run({"resample", "cube.img", out, "--bands", "bands.csv", "--interleave",
                             interleave, "--threads", "3"});
    ASSERT_EQ(run.status, 0) << run.err;
    // GDAL needs its drivers registered before GDALOpen; repeating the call on each pass does no
    // harm.
    GDALAllRegister();
    std::unique_ptr<GDALDataset> image(
        GDALDataset::FromHandle(GDALOpen(Path(out).c_str(), GA_ReadOnly)));
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(image->GetRasterCount(), 3);
    double geo[6];
    ASSERT_EQ(image->GetGeoTransform(geo), CE_None);
    // The easting comes from the source's map info, so the georeferencing has to reach the output.
    EXPECT_EQ(geo[0], 500000);
    for (int y = 0; y < lines; ++y) {
      for (int x = 0; x < samples; ++x) {
        std::vector<double> pixel(bands);
        for (int b = 0; b < bands; ++b) {
          // Gathers one pixel's spectrum; neighbouring bands lie 5 * 4 = 20 values apart.
          pixel[static_cast<std::size_t>(b)] =
              cube[static_cast<std::size_t>((b * lines + y) * samples + x)];
        }
        std::vector<double> want(3);
        matrix.Apply(pixel.data(), 1, want.data(), MissingSamples(-9999.0, 2));
        for (int b = 0; b < 3; ++b) {
          float got = 0;
          ASSERT_EQ(image->GetRasterBand(b + 1)->RasterIO(GF_Read, x, y, 1, 1, &got, 1, 1,
                                                          GDT_Float32, 0, 0),
                    CE_None);
          // Apply marks a band it cannot compute with NaN, where the file holds the ignore value.
          const double expected = std::isnan(want[b]) ? -9999.0 : want[b];
          EXPECT_EQ(got, static_cast<float>(expected)) << x << "," << y << " band " << b;
        }
      }
    }
  }
  // The pixel whose samples are missing up to 590 nm has no first two bands.
  BandHeader written;
  ASSERT_TRUE(ReadBandHeader(Path("out_bip.img"), written).ok());
  EXPECT_EQ(written.data_ignore_value, -9999.0);
  EXPECT_EQ(written.fwhm, (std::vector<double>{30, 40, 25}));

  // Response functions from a CSV name the image's bands, and GDAL reads them.
  Write("srf.csv",
        "wavelength,Blue edge,Red {B4}\n400,0,0\n450,1,0\n500,0,0\n600,0,0\n650,0,1\n690,0,0\n");
  ASSERT_EQ(Run({"resample", "cube.img", "named.img", "--srf", "srf.csv"}).status, 0);
  std::unique_ptr<GDALDataset> named(
      GDALDataset::FromHandle(GDALOpen(Path("named.img").c_str(), GA_ReadOnly)));
  ASSERT_NE(named, nullptr);
  // (GDAL adds the wavelength to the name.)
  EXPECT_THAT(named->GetRasterBand(1)->GetDescription(), ::testing::StartsWith("Blue edge ("));
  // Braces delimit lists in an ENVI header, so those in the name are replaced by underscores.
  EXPECT_THAT(named->GetRasterBand(2)->GetDescription(), ::testing::StartsWith("Red _B4_ ("));

  // Replaced with --force, data and header change together under the
  // library writer's journal, and nothing of it is left behind.
  Write("two.csv", "wavelength,fwhm\n450,30\n600,25\n");
  const ToolRun again =
      Run({"resample", "cube.img", "out_bip.img", "--bands", "two.csv", "--force"});
  ASSERT_EQ(again.status, 0) << again.err;
  ASSERT_TRUE(ReadBandHeader(Path("out_bip.img"), written).ok());
  EXPECT_EQ(written.fwhm, (std::vector<double>{30, 25}));
  // 5 x 4 pixels x 2 bands x 4 bytes = 160. The three-band file took 240, so a leftover tail would
  // show here.
  EXPECT_EQ(fs::file_size(Path("out_bip.img")), std::uintmax_t{samples * lines * 2 * 4});
  for (const auto& entry : fs::directory_iterator(dir_)) {
    EXPECT_NE(entry.path().filename().string().rfind(".varnholt-", 0), 0u) << entry.path();
  }
}

}  // namespace
}  // namespace varnholt::test
