// varnholt match and varnholt classify, run as processes; the class maps
// they write read back through GDAL.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gdal_priv.h>

#include "tool_test_support.h"

namespace varnholt::test {
namespace {

// Gives the entry names directly inside `dir`, without descending into subfolders. A set makes two
// listings comparable whatever order the directory iterator yields; sizes and contents are not
// recorded, so a file rewritten in place goes unnoticed.
std::set<std::string> Listing(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename());
  return names;
}

// Builds images whose right answer is known beforehand: SampleSpectra reads the library through
// the tool's export command, and WriteImage mixes those spectra into pixels, so a test can compare
// each class or match with the `origin` index it chose.
class IdentifyCommand : public ToolTest {
 protected:
  // An image of `samples` x 3 lines over the sample library's 301 bands:
  // each pixel a library spectrum (by `origin`) scaled and slightly tilted,
  // written as float32 in `interleave`.
  std::string WriteImage(const std::string& name, const std::string& interleave,
                         const std::vector<int>& origin) const {
    const LibraryContents contents = SampleSpectra();
    const std::size_t bands = contents.wavelengths.size();
    // `origin` lists the pixels row by row and must hold a multiple of three, and at least three:
    // 12 entries give 4 samples. With fewer than three, `samples` is 0 and the modulo below
    // divides by zero.
    const std::size_t samples = origin.size() / 3;
    std::vector<float> cube(origin.size() * bands);
    for (std::size_t p = 0; p < origin.size(); ++p) {
      const std::size_t x = p % samples, y = p / samples;
      for (std::size_t b = 0; b < bands; ++b) {
        // The gain differs per pixel but leaves the angle between spectra unchanged, while the
        // small ripple over the bands does not. Pixel 2 at band 9 is the library value x 0.7 x
        // 1.0002. The ripple stays below 1e-3, which the score checks of the class map test count
        // on.
        const double v = contents.spectra[static_cast<std::size_t>(origin[p])][b] *
                         (0.5 + 0.1 * static_cast<double>(p)) *
                         (1 + 1e-4 * static_cast<double>(b % 7));
        // The position in the cube for the chosen interleave. With 4 samples and 301 bands, x = 1,
        // y = 2, b = 5 lands at (15 + 2) * 4 + 1 = 69 in bsq, (602 + 5) * 4 + 1 = 2429 in bil and
        // 9 * 301 + 5 = 2714 in bip. Any other interleave name would pile every value onto
        // position 0.
        std::size_t at = 0;
        if (interleave == "bsq") at = (b * 3 + y) * samples + x;
        if (interleave == "bil") at = (y * bands + b) * samples + x;
        if (interleave == "bip") at = (y * samples + x) * bands + b;
        cube[at] = static_cast<float>(v);
      }
    }
    // The floats go out in the host's own byte order, while the header below declares byte order
    // 0, little-endian, so the image reads correctly only from a little-endian host.
    Write(name + ".img", std::string(reinterpret_cast<const char*>(cube.data()), cube.size() * 4));
    // The map info pins the corner of pixel (1, 1) to easting 500000, which the class map test
    // later expects in the output's geotransform.
    std::string header = "ENVI\nsamples = " + std::to_string(samples) +
                         "\nlines = 3\nbands = " + std::to_string(bands) +
                         "\nheader offset = 0\nfile type = ENVI Standard\ndata type = 4\n"
                         "interleave = " +
                         interleave +
                         "\nbyte order = 0\nmap info = {UTM, 1, 1, 500000, 5800000, 30, 30, 33, "
                         "North, WGS-84}\nwavelength units = Nanometers\nwavelength = {";
    for (std::size_t b = 0; b < bands; ++b) {
      header += (b ? ", " : "") + std::to_string(contents.wavelengths[b]);
    }
    Write(name + ".hdr", header + "}\n");
    return name + ".img";
  }

  // The sample library's spectra, read by the library's own command.
  LibraryContents SampleSpectra() const {
    LibraryContents contents;
    // EXPECT rather than ASSERT, since gtest's fatal assertions return without a value and cannot
    // be used in a function that returns one.
    const ToolRun run = Run({"export", SampleData("surfaces.sli")});
    EXPECT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> lines = Lines(run.out);
    // Row 0 holds the column titles. In every later row the first field is the wavelength and each
    // further field belongs to one spectrum, so this loop turns the rows into columns.
    for (std::size_t i = 1; i < lines.size(); ++i) {
      std::vector<double> row;
      std::size_t start = 0;
      // With `<=`, an empty field after a trailing comma is still visited, and std::stod throws on
      // it instead of the column being dropped silently. For "400,0.1" the fields start at 0 and
      // 4, then start becomes 8, past the length 7, and the loop ends.
      while (start <= lines[i].size()) {
        std::size_t end = lines[i].find(',', start);
        if (end == std::string::npos) end = lines[i].size();
        row.push_back(std::stod(lines[i].substr(start, end - start)));
        start = end + 1;
      }
      contents.wavelengths.push_back(row[0]);
      // Only the first row really changes the size, as long as all rows have equally many fields;
      // resizing keeps the values gathered so far.
      contents.spectra.resize(row.size() - 1);
      for (std::size_t s = 1; s < row.size(); ++s) contents.spectra[s - 1].push_back(row[s]);
    }
    return contents;
  }
};

TEST_F(IdentifyCommand, MatchRanksASpectrumOfTheLibraryFirstAlsoResampled) {
  const std::string library = CopySample("surfaces.sli");
  CopySample("surfaces.hdr");
  ToolRun run = Run({"match", library, "--index", "3", "--json", "--top", "3"});
  ASSERT_EQ(run.status, 0) << run.err;
  nlohmann::json result = nlohmann::json::parse(run.out);
  ASSERT_EQ(result["matches"].size(), 3u);
  EXPECT_EQ(result["matches"][0]["name"], "Kaolinite");
  // The query is the library's own spectrum 3, so the score has to be exactly 0 and not merely
  // small. Lower is better, and the strict comparison below shows that no other spectrum ties with
  // it.
  EXPECT_EQ(result["matches"][0]["score"], 0.0);
  EXPECT_FALSE(result["resampled"]);
  EXPECT_LT(result["matches"][0]["score"], result["matches"][1]["score"]);

  // A copy resampled to six broad bands: the library is resampled to them.
  Write("s2.csv", "wavelength_nm,fwhm_nm\n490,65\n560,35\n665,30\n842,115\n1610,90\n2190,180\n");
  // The resampled copy becomes the query while the full library stays the reference, so match has
  // to bring the 301 bands down to the query's 6 before it can compare.
  ASSERT_EQ(Run({"resample", library, "s2.sli", "--bands", "s2.csv", "--quiet"}).status, 0);
  for (const char* method : {"angle", "divergence"}) {
    SCOPED_TRACE(method);
    run = Run({"match", library, "--from", "s2.sli", "--name", "Kaolinite", "--method", method});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> lines = Lines(run.out);
    ASSERT_GE(lines.size(), 4u) << run.out;
    EXPECT_NE(lines[1].find("resampled to the query's 6 bands"), std::string::npos) << run.out;
    EXPECT_EQ(lines[3].substr(0, 2), "1\t");
    EXPECT_NE(lines[3].find("\tKaolinite"), std::string::npos) << run.out;
  }
  // A pixel of an image, and a CSV of one spectrum.
  const std::string image = WriteImage("scene", "bip", {4, 4, 0, 0, 8, 8});
  // Six origins make 2 samples x 3 lines, so x = 1, y = 2 is pixel 2 * 2 + 1 = 5, made from
  // spectrum 8.
  run = Run({"match", library, "--pixel", image, "--x", "1", "--y", "2", "--json"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(nlohmann::json::parse(run.out)["matches"][0]["name"], "Clear water");
  const ToolRun snow = Run({"spectrum", library, "--name", "Snow", "--csv"});
  ASSERT_EQ(snow.status, 0) << snow.err;
  // The tool's own CSV output serves as the query unchanged, so this also checks that match reads
  // what spectrum writes.
  Write("snow.csv", snow.out);
  run = Run({"match", library, "--csv", "snow.csv", "--json", "--range", "1.0:1.5um",
             "--continuum-removed"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(nlohmann::json::parse(run.out)["matches"][0]["name"], "Snow");
}

TEST_F(IdentifyCommand, ClassMapInEveryInterleaveAndThreadCountReadsInGdal) {
  const std::string library = CopySample("surfaces.sli");
  CopySample("surfaces.hdr");
  // Each of the 12 spectra appears exactly once, in shuffled order on 4 samples x 3 lines, so a
  // swapped axis or a missing class shows up in the map.
  const std::vector<int> origin = {0, 3, 5, 8, 11, 10, 1, 2, 4, 6, 7, 9};
  std::string first_bytes;
  for (const char* interleave : {"bsq", "bil", "bip"}) {
    for (const char* threads : {"1", "3"}) {
      SCOPED_TRACE(std::string(interleave) + " on " + threads + " threads");
      const std::string image = WriteImage(std::string("image_") + interleave, interleave, origin);
      const std::string out = std::string("classes_") + interleave + threads + ".img";
      const ToolRun run = Run({"classify", image, library, "-o", out, "--threads", threads,
                               "--scores", std::string("scores_") + interleave + threads + ".img"});
      ASSERT_EQ(run.status, 0) << run.err;
      const std::string bytes = ReadFileBytes(Path(out));
      // The first of the six runs sets the reference; the other five must produce the same bytes,
      // whatever the interleave or thread count. The output names contain both, so no run meets an
      // existing file.
      if (first_bytes.empty()) first_bytes = bytes;
      EXPECT_EQ(bytes, first_bytes);
    }
  }
  GDALAllRegister();
  // The smart pointer closes the dataset at the end of the test. The band, category names and
  // colour table fetched from it are owned by GDAL: they must not be freed here, nor used after
  // the dataset is gone.
  std::unique_ptr<GDALDataset> map(
      GDALDataset::FromHandle(GDALOpen(Path("classes_bsq1.img").c_str(), GA_ReadOnly)));
  ASSERT_NE(map, nullptr);
  GDALRasterBand* band = map->GetRasterBand(1);
  EXPECT_EQ(band->GetRasterDataType(), GDT_Byte);
  char** names = band->GetCategoryNames();
  ASSERT_NE(names, nullptr);
  // 12 spectra plus class 0 for unclassified pixels. Every class number is therefore the
  // spectrum's index + 1, which is why Kaolinite, spectrum 3, is name 4.
  ASSERT_EQ(CSLCount(names), 13);
  EXPECT_STREQ(names[0], "Unclassified");
  EXPECT_STREQ(names[4], "Kaolinite");
  const GDALColorTable* colours = band->GetColorTable();
  ASSERT_NE(colours, nullptr);
  ASSERT_EQ(colours->GetColorEntryCount(), 13);
  EXPECT_EQ(colours->GetColorEntry(0)->c1, 0);
  EXPECT_EQ(colours->GetColorEntry(0)->c2, 0);
  EXPECT_EQ(colours->GetColorEntry(0)->c3, 0);
  // A set drops duplicates, so 13 remaining entries prove that no two classes share a colour, the
  // black of class 0 included.
  std::set<std::tuple<short, short, short>> distinct;
  for (int c = 0; c < 13; ++c) {
    const GDALColorEntry* e = colours->GetColorEntry(c);
    distinct.insert({e->c1, e->c2, e->c3});
  }
  EXPECT_EQ(distinct.size(), 13u);
  double geo[6];
  ASSERT_EQ(map->GetGeoTransform(geo), CE_None);
  EXPECT_EQ(geo[0], 500000);
  std::vector<std::uint8_t> classes(origin.size());
  ASSERT_EQ(band->RasterIO(GF_Read, 0, 0, 4, 3, classes.data(), 4, 3, GDT_Byte, 0, 0), CE_None);
  // The buffer is filled row by row at full size, in the order of `origin`. Pixel 1, for example,
  // came from spectrum 3 and must read as class 4.
  for (std::size_t p = 0; p < origin.size(); ++p) EXPECT_EQ(classes[p], origin[p] + 1) << p;

  // The scores, and a threshold below every one of them: all Unclassified.
  std::unique_ptr<GDALDataset> scores(
      GDALDataset::FromHandle(GDALOpen(Path("scores_bsq1.img").c_str(), GA_ReadOnly)));
  ASSERT_NE(scores, nullptr);
  std::vector<float> best(origin.size());
  ASSERT_EQ(
      scores->GetRasterBand(1)->RasterIO(GF_Read, 0, 0, 4, 3, best.data(), 4, 3, GDT_Float32, 0, 0),
      CE_None);
  // Above zero because of the ripple WriteImage adds, and below 1e-3 because that ripple is at
  // most 6e-4 of each value.
  for (float score : best) {
    EXPECT_GT(score, 0);
    EXPECT_LT(score, 1e-3);
  }
  ASSERT_EQ(Run({"classify", "image_bip.img", library, "-o", "none.img", "--max-score", "1e-9",
                 "--quiet"})
                .status,
            0);
  const std::string none = ReadFileBytes(Path("none.img"));
  // The comparison covers the length too: the file must hold one byte per pixel and nothing else.
  EXPECT_EQ(none, std::string(origin.size(), '\0'));
}

// Class names are any bytes a header or the command line holds: the class
// map's picture still draws.
TEST_F(IdentifyCommand, ClassMapPngDrawsAwkwardClassNames) {
  const std::string library = CopySample("surfaces.sli");
  CopySample("surfaces.hdr");
  const std::string image = WriteImage("image", "bsq", {0, 1, 2, 3, 4, 5});
  // The lone byte E9 is not valid UTF-8, and <, > and & have a meaning in markup. The space after
  // \xE9 matters: a hex digit there would be taken into the escape.
  std::string names = "caf\xE9 <1>,a & b,'q'";
  // The literal above already holds three names split at its commas; n3 to n11 bring them to 12,
  // one per spectrum, since a different count is refused.
  for (int i = 3; i < 12; ++i) names += ",n" + std::to_string(i);
  const ToolRun run = Run({"classify", image, library, "-o", "out.img", "--names", names, "--png",
                           "out.png", "--quiet"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_GT(fs::file_size(Path("out.png")), 0u);
}

TEST_F(IdentifyCommand, BadInputIsOneLineExitOneAndLeavesNothing) {
  const std::string library = CopySample("surfaces.sli");
  CopySample("surfaces.hdr");
  const std::string image = WriteImage("image", "bsq", {0, 1, 2, 3, 4, 5});
  LibraryContents bare;
  bare.spectra = {{1, 2, 3}};
  WriteLibrary("bare", bare);
  LibraryContents far;
  far.wavelengths = {5000, 5100, 5200, 5300};
  far.spectra = {{1, 2, 3, 4}};
  WriteLibrary("far", far);
  LibraryContents unitless;
  unitless.wavelengths = {0.4, 0.5, 0.6, 0.7};
  unitless.units = "";
  unitless.spectra = {{1, 2, 3, 4}};
  WriteLibrary("unitless", unitless);
  // 2 samples x 1 line x 3 bands of 4 bytes is 24 bytes, as the header says, so the missing
  // wavelengths are the fault reported and not the file's size.
  Write("nowl.img", std::string(6 * 4, '\0'));
  Write("nowl.hdr", "ENVI\nsamples = 2\nlines = 1\nbands = 3\ndata type = 4\ninterleave = bsq\n");
  Write("empty_names.txt", "\n\n");
  Write("taken.img", "x");
  struct Case {
    const char* what;
    std::vector<std::string> args;
    const char* says;
  };
  // `says` is searched for within the error line, so the rest of the wording may change freely.
  // The output image.cls would get the header image.hdr, which belongs to the input image.img;
  // --force allows overwriting an output but not that.
  const Case cases[] = {
      {"no overlap in wavelength", {"classify", image, "far.sli", "-o", "out.img"}, "overlap"},
      {"a library without wavelengths",
       {"classify", image, "bare.sli", "-o", "out.img"},
       "no wavelengths"},
      {"an image without wavelengths",
       {"classify", "nowl.img", library, "-o", "out.img"},
       "no wavelengths"},
      {"units with no way to convert",
       {"classify", image, "unitless.sli", "-o", "out.img"},
       "give their units"},
      {"a range in units the library cannot take",
       {"match", "unitless.sli", "--index", "0", "--range", "400:700nm"},
       "no way to convert"},
      {"an empty names file",
       {"classify", image, library, "-o", "out.img", "--names-file", "empty_names.txt"},
       "holds no names"},
      {"names of the wrong count",
       {"classify", image, library, "-o", "out.img", "--names", "a,b"},
       "2 class names given for 12 spectra"},
      {"a threshold that is no number",
       {"classify", image, library, "-o", "out.img", "--max-score", "small"},
       "'small' is no number"},
      {"an output that exists", {"classify", image, library, "-o", "taken.img"}, "exists"},
      {"an output whose header is the image's",
       {"classify", image, library, "-o", "image.cls", "--force"},
       "would replace an input"},
      {"an image given for the library",
       {"classify", image, image, "-o", "out.img"},
       "not a spectral library"},
      {"divergence of negative spectra",
       {"match", "far.sli", "--csv", "negative.csv", "--method", "divergence"},
       "negative values"},
  };
  // Written before the listing below is taken, as every input must be, or it would count as a file
  // left behind. Its wavelengths equal those of far.sli, so the negative value is what stops the
  // run.
  Write("negative.csv", "wavelength_nm,x\n5000,1\n5100,-2\n5200,3\n5300,4\n");
  const std::set<std::string> before = Listing(dir_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ToolRun run = Run(c.args);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(Lines(run.err).size(), 1u) << run.err;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    // Checked after each case against the one snapshot, so the first case that leaves a partial
    // output is named by its trace.
    EXPECT_EQ(Listing(dir_), before);
  }
}

}  // namespace
}  // namespace varnholt::test
