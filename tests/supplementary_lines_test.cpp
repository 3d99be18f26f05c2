/*
 * Checks which lines AddMoreInfo appends to a header, how it writes them, and that
 * ImageInfoFindMore matches keys exactly. The key list names what the header already has, and a
 * value whose key is in it is left out. Keys are spelled with underscores while the lines use
 * blanks, as in band_names and "band names". A single value takes one line, a list two, in one
 * fixed order. The local AddMoreInfo runs each call on a fresh CImageHeaderInfo and returns all
 * lines, so tests can compare whole lists.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "varnholt/image_header_info.h"

namespace {

using Lines = std::vector<std::string>;

// The order matters: HundredNamesGoOnOneLine removes band_names by its index, 2.
const Lines kAllOptionalKeys = {"wavelength_units", "reflectance_scale_factor",
                                "band_names",       "spectra_names",
                                "wavelength",       "classes",
                                "class_names",      "class_lookup"};

// The record of the worked example: three band names, one spectrum name,
// three wavelengths, no classes.
ST_ImageHeaderInfo ExampleRecord() {
  // class_names and class_lookup stay empty, so they give no lines even where their keys are not
  // listed.
  ST_ImageHeaderInfo record;
  record.wavelength_units = "Micrometers";
  record.reflectance_scale_factor = 1.0;
  record.band_names = {"B1", "B2", "B3"};
  record.spectra_names = {"grass"};
  record.wavelength = {0.45, 0.55, 1.0};
  record.classes = 0;
  return record;
}

// The method appends to the lines it is given; taking them by value leaves the caller's list
// unchanged for comparison.
Lines AddMoreInfo(const ST_ImageHeaderInfo& record, const Lines& keys, Lines lines = {}) {
  CImageHeaderInfo header;
  header.AddMoreInfo(record, lines, keys);
  return lines;
}

TEST(SupplementaryLines, WorkedExampleAppendsExactlyTheseEntries) {
  // Of these keys only band_names belongs to an optional entry, so it alone holds a line back: B1,
  // B2, B3 do not appear.
  const Lines keys = {"description", "samples",    "lines",      "bands",     "file_type",
                      "data_type",   "interleave", "byte_order", "band_names"};
  const Lines before = {"ENVI\n", "samples = 3\n"};
  Lines expected = before;
  // Whole numbers keep their point but no zero, so 1.0 is written "1.". The closing brace ends the
  // line of items.
  expected.insert(
      expected.end(),
      {"wavelength units = Micrometers\n", "reflectance scale factor = 1.\n", "spectra names = {\n",
       "grass}\n", "wavelength = {\n", "0.45, 0.55, 1.}\n", "classes = 0\n"});
  EXPECT_EQ(AddMoreInfo(ExampleRecord(), keys, before), expected);

  ST_ImageHeaderInfo with_lookup = ExampleRecord();
  with_lookup.class_lookup = {0, 0, 0, 255, 0, 0};
  // The lookup comes last in the order, so its two lines can simply follow the earlier ones. A
  // class count of 0 does not hold it back.
  expected.insert(expected.end(), {"class lookup = {\n", "0, 0, 0, 255, 0, 0}\n"});
  EXPECT_EQ(AddMoreInfo(with_lookup, keys, before), expected);
}

TEST(SupplementaryLines, EmptyKeyListAddsEveryKeyInTableOrder) {
  ST_ImageHeaderInfo record = ExampleRecord();
  record.class_names = {"unclassified", "water"};
  record.class_lookup = {7};
  record.classes = -1;
  // Small values go to exponent form with a three-digit exponent: "1.e-004".
  record.reflectance_scale_factor = 0.0001;
  record.description = "never written here";
  record.samples = 9;
  const Lines expected = {"wavelength units = Micrometers\n",
                          "reflectance scale factor = 1.e-004\n",
                          "band names = {\n",
                          "B1, B2, B3}\n",
                          "spectra names = {\n",
                          "grass}\n",
                          "wavelength = {\n",
                          "0.45, 0.55, 1.}\n",
                          "classes = -1\n",
                          "class names = {\n",
                          "unclassified, water}\n",
                          "class lookup = {\n",
                          "7}\n"};
  EXPECT_EQ(AddMoreInfo(record, {}), expected);
}

TEST(SupplementaryLines, KeysInTheListAreSkippedOnlyWhenSpelledExactly) {
  ST_ImageHeaderInfo record = ExampleRecord();
  const Lines before = {"ENVI\n"};
  EXPECT_EQ(AddMoreInfo(record, kAllOptionalKeys, before), before);

  // Each differs from band_names in a small way: a blank for the underscore, capitals, a blank
  // before or after, or only the first part.
  const Lines near_misses = {"band names", "Band_Names", " band_names", "band_names ", "band"};
  const Lines lines = AddMoreInfo(record, near_misses);
  // Units and scale factor take one line each, which puts the band names at 2 and 3. The ASSERT
  // keeps the indexing inside the list.
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[2], "band names = {\n");
  EXPECT_EQ(lines[3], "B1, B2, B3}\n");
}

TEST(SupplementaryLines, SingleValuesHaveNoConditionAndEmptyListsGiveNothing) {
  ST_ImageHeaderInfo record;  // empty texts and lists
  // Only a listed key suppresses a single value, so empty units still give a line ending in a
  // blank.
  record.reflectance_scale_factor = 1.0;
  record.classes = 0;
  const Lines expected = {"wavelength units = \n", "reflectance scale factor = 1.\n",
                          "classes = 0\n"};
  EXPECT_EQ(AddMoreInfo(record, {}), expected);
}

// Mend of the old one-line form: a one-item list keeps its braces, which
// GDAL needs to see the list (an unbraced "band names = X" gives no band
// name there) and other readers to read a list rather than a text.
TEST(SupplementaryLines, OneElementListsKeepTheirBraces) {
  ST_ImageHeaderInfo record;
  record.band_names = {"X"};
  record.spectra_names = {"grass"};
  record.wavelength = {650.0};
  record.class_names = {"water"};
  record.class_lookup = {7};
  // These single values would otherwise add their lines whatever they hold.
  Lines keys = {"wavelength_units", "reflectance_scale_factor", "classes"};
  const Lines expected = {"band names = {\n",   "X}\n",    "spectra names = {\n", "grass}\n",
                          "wavelength = {\n",   "650.}\n", "class names = {\n",   "water}\n",
                          "class lookup = {\n", "7}\n"};
  EXPECT_EQ(AddMoreInfo(record, keys), expected);
}

TEST(SupplementaryLines, HundredNamesGoOnOneLine) {
  ST_ImageHeaderInfo record;
  std::string joined;
  for (int i = 1; i <= 100; ++i) {
    record.band_names.push_back("Band " + std::to_string(i));
    if (i > 1) joined += ", ";
    joined += "Band " + std::to_string(i);
  }
  Lines keys = kAllOptionalKeys;
  // With the other seven keys listed, only the band names can be written.
  keys.erase(keys.begin() + 2);  // band_names
  const Lines expected = {"band names = {\n", joined + "}\n"};
  EXPECT_EQ(AddMoreInfo(record, keys), expected);
}

TEST(SupplementaryLines, TextsAreCopiedAsTheyStandButLineBreaksBecomeBlanks) {
  ST_ImageHeaderInfo record;
  // CR and LF each become one blank, hence two before "samples". A break left in would start a new
  // line that reads as a header entry of its own.
  record.wavelength_units = "nm\r\nsamples = 1";
  // Commas, braces and percent signs pass through unescaped; a text used as a printf format would
  // lose its percent sign.
  record.band_names = {"a, b", "c}", "100%", "two\nlines"};
  Lines keys = {"reflectance_scale_factor", "classes"};
  const Lines expected = {"wavelength units = nm  samples = 1\n", "band names = {\n",
                          "a, b, c}, 100%, two lines}\n"};
  EXPECT_EQ(AddMoreInfo(record, keys), expected);
}

TEST(SupplementaryLines, FindMoreIsTrueOnlyWhenNoElementEqualsTheKey) {
  CImageHeaderInfo header;
  Lines keys;
  // True means the key is absent and its entry may be added, so an empty list gives true for any
  // key.
  EXPECT_TRUE(header.ImageInfoFindMore("band_names", keys));
  keys = {"samples", "band_names", "band_names"};
  EXPECT_FALSE(header.ImageInfoFindMore("band_names", keys));
  EXPECT_TRUE(header.ImageInfoFindMore("band names", keys));
  EXPECT_TRUE(header.ImageInfoFindMore("Samples", keys));
  EXPECT_TRUE(header.ImageInfoFindMore("", keys));
  EXPECT_EQ(keys.size(), 3u);
}

}  // namespace
