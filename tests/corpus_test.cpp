// Real ENVI headers gathered from public projects, read through the public
// API. The expected values are those that stand in each header's text.

#include <set>
#include <string>
#include <vector>

#include "test_support.h"
#include "varnholt/image_header_info.h"

namespace {

using varnholt::test::CorpusDir;
using varnholt::test::CorpusHeaders;
using varnholt::test::ReadFileBytes;
using varnholt::test::TempDirTest;
namespace fs = std::filesystem;

struct Expected {
  const char* header;  // relative to the corpus
  std::int32_t samples, lines, bands, data_type;
  int byte_order;
  const char* interleave;
  const char* file_type;
  std::size_t band_names, spectra_names, wavelength, class_names, class_lookup;
  const char* first_name;  // first spectra name, else first band name, else first class name
  double first_wavelength;
};

// clang-format off
const Expected kCorpus[] = {
  {"enmapbox/berlin/enmap_berlin.hdr", 220, 400, 177, 2, 0, "bsq", "ENVI Standard", 177, 0, 177, 0, 0, "band 8", 0.46},
  {"enmapbox/hubdsm/rfc.hdr", 220, 400, 1, 12, 0, "bsq", "ENVI Classification", 1, 0, 0, 6, 18, "Band 1", 0},
  {"enmapbox/sensors/Landsat_8_Operational_Land_Imager.hdr", 1941, 8, 1, 5, 0, "bsq", "ENVI Spectral Library", 1, 8, 1941, 0, 0, "Coastal aerosol", 0.42},
  {"enmapbox/sensors/PRISMA.hdr", 2131, 233, 1, 4, 0, "bsq", "ENVI Spectral Library", 1, 0, 2131, 0, 0, "Band 1", 380},
  {"enmapbox/sensors/Sentinel_2_Multi-Spectral_Instrument.hdr", 2301, 13, 1, 5, 0, "bsq", "ENVI Spectral Library", 1, 13, 2301, 0, 0, "Sentinel-2A - Band B1", 300},
  {"envijl/test.bil.hdr", 10, 10, 10, 5, 0, "bil", "ENVI Standard", 0, 0, 0, 0, 0, "", 0},
  {"gdal/envi/aea_compressed.hdr", 434, 3, 1, 1, 1, "bsq", "ENVI Standard", 1, 0, 0, 0, 0, "TM Band 1", 0},
  {"gdal/envi/rotation.hdr", 1, 1, 1, 1, 0, "bip", "ENVI Standard", 0, 0, 0, 0, 0, "", 0},
  {"gdal/envi/uint16_envi_bigendian.hdr", 20, 20, 1, 12, 1, "bsq", "ENVI Standard", 1, 0, 0, 0, 0, "Band 1", 0},
  {"gdal/gdrivers_data/envirpc.hdr", 1, 1, 1, 1, 0, "bsq", "ENVI Standard", 1, 0, 0, 0, 0, "Band 1", 0},
  // Not ENVI at all (an ESRI BIL header): none of its keys is managed.
  {"gdal/gdrivers_data/int16_rat.hdr", 0, 0, 0, 0, 0, "", "", 0, 0, 0, 0, 0, "", 0},
  // "default bands = {71, 18, 153}" follows "bands = 363" and must not replace it.
  {"hylite/fenix/Radiometric_8x2_1x1.hdr", 384, 1, 363, 4, 0, "bil", "ENVI", 0, 0, 363, 0, 0, "", 379.87},
  {"hylite/test_data/hypercloud.hdr", 17392, 1, 192, 0, 0, "", "Hypercloud", 0, 0, 192, 0, 0, "", 503.757},
  {"hylite/test_data/image.hdr", 168, 31, 450, 4, 0, "BSQ", "ENVI Standard", 0, 0, 450, 0, 0, "", 378.19},
  {"isofit/reflectance/ecostress_snow_mixtures.hdr", 1, 500, 216, 4, 0, "bil", "ENVI Standard", 0, 0, 216, 0, 0, "", 350},
  {"isofit/small_chunk/ang20170323t202244_loc_7000-7010.hdr", 10, 10, 3, 5, 0, "bil", "ENVI Standard", 3, 0, 0, 0, 0, "Longitude (WGS-84)", 0},
  {"isofit/small_chunk/ang20170323t202244_rdn_7000-7010.hdr", 10, 10, 425, 4, 0, "bil", "ENVI Standard", 0, 0, 425, 0, 0, "", 376.86},
  // Hand-written with upper- and mixed-case keys (SAMPLES, File Type, Byte
  // Order): keys are matched as written, so those values are not taken.
  {"openspeclib/lab_int16.hdr", 0, 3, 1, 2, 0, "bsq", "", 0, 3, 6, 0, 0, "Quartz GDS31", 0.4},
  {"pycoal/images/ang20140912t192359_corr_v1c_img_400-410_10-20.hdr", 10, 10, 432, 4, 0, "bip", "ENVI Standard", 0, 0, 432, 0, 0, "", 346.2995778},
  {"pycoal/images/ang20150420t182808_corr_v1e_img_4200-4210_70-80.hdr", 10, 10, 432, 4, 0, "bip", "ENVI Standard", 0, 0, 432, 0, 0, "", 346.2995778},
  {"pycoal/images/ang20150420t182050_corr_v1e_img_class_mining_cut.hdr", 83, 47, 1, 12, 0, "bsq", "ENVI Classification", 0, 0, 0, 4, 12, "No data", 0},
  // Every spectrum name holds "=" inside the braces; names are trimmed.
  {"pycoal/s06av95a_envi.hdr", 224, 1365, 1, 5, 0, "bsq", "ENVI Spectral Library", 1, 1365, 224, 0, 0, "Acmite NMNH133746 Pyroxene s06av95a=a", 0.38315},
  {"pyspectra/atsc15_targets_avg_all_envi.sli.hdr", 1021, 3, 1, 5, 0, "bsq", "ENVI Spectral Library", 1, 3, 1021, 0, 0, "Black", 339.799988},
  {"qps/envi/envi.hdr", 10, 7, 177, 2, 0, "bsq", "ENVI Standard", 177, 0, 177, 0, 0, "Band 1", 0.46},
  {"qps/envi/speclib.hdr", 177, 7, 1, 5, 0, "bsq", "ENVI Spectral Library", 1, 7, 177, 0, 0, "enmap.tif 383831.0110798964 5818355.065301555 EPSG:32633", 0.46},
  {"qps/library_berlin.hdr", 177, 75, 1, 5, 0, "bsq", "ENVI Spectral Library", 1, 75, 177, 0, 0, "red clay tile 1", 0.46},
  {"qps/roberts2017_urban.hdr", 224, 3725, 1, 4, 0, "bsq", "ENVI Spectral Library", 1, 3725, 224, 0, 0, "DTR_26_X3641_Y130", 0.3659},
  {"qps/wavelength/envi_wl_fwhm.hdr", 5, 2, 2, 3, 0, "bsq", "ENVI Standard", 2, 0, 2, 0, 0, "Band 1", 400},
  {"qps/wavelength/envi_wl_implicit_nm.hdr", 5, 2, 2, 3, 0, "bsq", "ENVI Standard", 2, 0, 2, 0, 0, "Band 1", 400},
  {"rstoolbox/external/vegSpec.sli.hdr", 2151, 2, 1, 5, 0, "bsq", "ENVI Spectral Library", 1, 2, 2151, 0, 0, "veg_stressed", 350},
  // "spectra names = {\n spectrum_a, \nspectrum_b}": the break falls after a comma.
  {"rstoolbox/sli/a.sli.hdr", 2, 2, 1, 5, 0, "bsq", "ENVI Spectral Library", 1, 2, 2, 0, 0, "spectrum_a", 350},
  {"rstoolbox/sli/b.sli.hdr", 2, 2, 1, 5, 0, "bsq", "ENVI Spectral Library", 1, 2, 2, 0, 0, "spectrum_a", 350},
  {"snap/MER_FR_subset.data/radiance_1.hdr", 76, 61, 1, 12, 1, "bsq", "ENVI Standard", 1, 0, 1, 0, 0, "radiance_1", 412.691},
  {"snap/MER_FR_subset.data/tie_point_grids/latitude.hdr", 4, 3, 1, 4, 1, "bsq", "ENVI Standard", 1, 0, 0, 0, 0, "latitude", 0},
};
// clang-format on

TEST(Corpus, EveryHeaderReadsItsVisibleValues) {
  VARNHOLT_REQUIRE_CORPUS();
  std::set<std::string> covered;
  for (const Expected& e : kCorpus) {
    SCOPED_TRACE(e.header);
    covered.insert(e.header);
    // A header passed as the data path finds itself.
    const std::string path = (CorpusDir() / e.header).string();
    CImageHeaderInfo object;
    ASSERT_TRUE(object.ReadImageHeaderInfo(path.c_str()));
    const ST_ImageHeaderInfo& r = object.info;
    EXPECT_EQ(r.samples, e.samples);
    EXPECT_EQ(r.lines, e.lines);
    EXPECT_EQ(r.bands, e.bands);
    EXPECT_EQ(r.data_type, e.data_type);
    EXPECT_EQ(r.byte_order, e.byte_order);
    EXPECT_EQ(r.interleave, e.interleave);
    EXPECT_EQ(r.file_type, e.file_type);
    EXPECT_EQ(r.band_names.size(), e.band_names);
    EXPECT_EQ(r.spectra_names.size(), e.spectra_names);
    EXPECT_EQ(r.wavelength.size(), e.wavelength);
    EXPECT_EQ(r.class_names.size(), e.class_names);
    EXPECT_EQ(r.class_lookup.size(), e.class_lookup);
    const std::string& first = !r.spectra_names.empty() ? r.spectra_names[0]
                               : !r.band_names.empty()  ? r.band_names[0]
                               : !r.class_names.empty() ? r.class_names[0]
                                                        : std::string();
    EXPECT_EQ(first, e.first_name);
    EXPECT_EQ(r.wavelength.empty() ? 0.0 : r.wavelength[0], e.first_wavelength);
  }
  for (const fs::path& header : CorpusHeaders()) {
    EXPECT_TRUE(covered.count(header.lexically_relative(CorpusDir()).string()))
        << header << " has no expectations";
  }
}

TEST(Corpus, DataFilesFindTheirHeaders) {
  VARNHOLT_REQUIRE_CORPUS();
  const struct {
    const char* data;
    std::int32_t samples;
  } cases[] = {
      {"qps/envi/envi", 10},  // no extension
      {"qps/envi/speclib.sli", 177},
      {"hylite/fenix/Radiometric_8x2_1x1.dat", 384},
      {"isofit/reflectance/ecostress_snow_mixtures", 1},
      {"snap/MER_FR_subset.data/radiance_1.img", 76},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.data);
    CImageHeaderInfo object;
    ASSERT_TRUE(object.ReadImageHeaderInfo((CorpusDir() / c.data).string().c_str()));
    EXPECT_EQ(object.info.samples, c.samples);
  }
  // Only name.hdr is looked for, never name.sli.hdr.
  CImageHeaderInfo object;
  EXPECT_FALSE(object.ReadImageHeaderInfo((CorpusDir() / "rstoolbox/sli/a.sli").string().c_str()));
}

class CorpusBytes : public TempDirTest {};

// Every file of the corpus, data files included, read as if it were a header:
// one that holds a NUL byte is no text and is refused, leaving the record as
// it was; any other reads.
TEST_F(CorpusBytes, AnyFileReadsAsAHeaderUnlessItHoldsANulByte) {
  VARNHOLT_REQUIRE_CORPUS();
  Write("blob.img", "x");
  int files = 0;
  int binary = 0;
  for (const auto& entry : fs::recursive_directory_iterator(CorpusDir())) {
    if (!entry.is_regular_file()) continue;
    SCOPED_TRACE(entry.path().string());
    // The corpus is read-only; a copy that keeps its mode could not be
    // overwritten by the next one but by root.
    fs::remove(Path("blob.hdr"));
    fs::copy_file(entry.path(), Path("blob.hdr"));
    const bool text = ReadFileBytes(Path("blob.hdr")).find('\0') == std::string::npos;
    CImageHeaderInfo object;
    object.info.samples = 7;
    object.info.band_names = {"kept"};
    EXPECT_EQ(object.ReadImageHeaderInfo(Path("blob.img").c_str()), text);
    if (!text) {
      ++binary;
      EXPECT_EQ(object.info.samples, 7);
      EXPECT_EQ(object.info.band_names, std::vector<std::string>{"kept"});
      EXPECT_TRUE(object.info.image_file.empty());
    }
    ++files;
  }
  EXPECT_GT(files, 50);
  EXPECT_GT(binary, 10);
}

}  // namespace
