/*
 * Checks the value behaviour of CImageHeaderInfo, the object that wraps the plain record
 * ST_ImageHeaderInfo: its defaults, copying, assignment, self-assignment and the range of its byte
 * fields. FilledObject supplies a record with content and ExpectSameRecord compares two of them.
 * The copying tests change one side after the copy and then look at the other, which would show
 * storage shared between them.
 */
#include <gtest/gtest.h>

#include <type_traits>

#include "test_support.h"
#include "varnholt/image_header_info.h"

namespace {

// image_file gets a check of its own, so the result does not depend on whether ExpectSameValues
// covers it.
void ExpectSameRecord(const ST_ImageHeaderInfo& a, const ST_ImageHeaderInfo& b) {
  EXPECT_EQ(a.image_file, b.image_file);
  varnholt::test::ExpectSameValues(a, b);
}

// Gives each member a value other than its default, so a member forgotten in a copy shows as a
// difference. The lookup has three bytes for each class: 2 x 3 = 6.
CImageHeaderInfo FilledObject() {
  CImageHeaderInfo object;
  ST_ImageHeaderInfo& r = object.info;
  r.image_file = "scene.img";
  r.description = "a scene";
  r.samples = 640;
  r.lines = 480;
  r.bands = 3;
  r.file_type = "ENVI Standard";
  r.data_type = 4;
  r.interleave = "bsq";
  r.byte_order = 255;
  r.classes = 2;
  r.wavelength_units = "Nanometers";
  r.reflectance_scale_factor = 10000.0;
  r.band_names = {"Red", "Green", "NIR"};
  r.spectra_names = {"grass"};
  r.wavelength = {650.0, 550.0, 832.5};
  r.class_names = {"water", "land"};
  r.class_lookup = {0, 0, 255, 255, 0, 0};
  return object;
}

TEST(HeaderRecord, NewObjectIsEmptyWithUnitScaleFactor) {
  const CImageHeaderInfo object;
  const ST_ImageHeaderInfo& r = object.info;
  EXPECT_TRUE(r.image_file.empty() && r.description.empty() && r.file_type.empty() &&
              r.interleave.empty() && r.wavelength_units.empty());
  EXPECT_TRUE(r.band_names.empty() && r.spectra_names.empty() && r.wavelength.empty() &&
              r.class_names.empty() && r.class_lookup.empty());
  EXPECT_EQ(r.classes, 0);
  // The one numeric default that is not 0: dividing or multiplying by it changes nothing.
  EXPECT_EQ(r.reflectance_scale_factor, 1.0);
  EXPECT_EQ(r.samples, 0);
  EXPECT_EQ(r.lines, 0);
  EXPECT_EQ(r.bands, 0);
  EXPECT_EQ(r.data_type, 0);
  EXPECT_EQ(r.byte_order, 0);
}

TEST(HeaderRecord, CopiesAreDeepAndIndependent) {
  CImageHeaderInfo original = FilledObject();
  CImageHeaderInfo copy(original);
  ExpectSameRecord(copy.info, original.info);

  copy.info.band_names.push_back("SWIR");
  copy.info.description += " (copy)";
  EXPECT_EQ(original.info.band_names.size(), 3u);
  EXPECT_EQ(original.info.description, "a scene");

  CImageHeaderInfo assigned;
  assigned = original;
  ExpectSameRecord(assigned.info, original.info);
  // The opposite direction to the check above: here the source changes and the assigned object
  // must keep its values.
  original.info.wavelength.clear();
  original.info.class_lookup[0] = 7;
  EXPECT_EQ(assigned.info.wavelength.size(), 3u);
  EXPECT_EQ(assigned.info.class_lookup[0], 0);
}

TEST(HeaderRecord, SelfAssignmentKeepsEverything) {
  CImageHeaderInfo object = FilledObject();
  const ST_ImageHeaderInfo before = object.info;
  // The reference makes this a real self-assignment without the compiler warning that `object =
  // object` can draw.
  CImageHeaderInfo& same = object;
  object = same;
  ExpectSameRecord(object.info, before);
}

TEST(HeaderRecord, ByteFieldsHoldZeroTo255) {
  const CImageHeaderInfo object = FilledObject();
  // In a signed byte 255 would come back as -1. The cast also makes a failure print a number
  // instead of a character.
  EXPECT_EQ(static_cast<int>(object.info.byte_order), 255);
  EXPECT_EQ(static_cast<int>(object.info.class_lookup[2]), 255);
  static_assert(std::is_unsigned_v<decltype(object.info.byte_order)>);
  static_assert(std::is_unsigned_v<decltype(object.info.class_lookup)::value_type>);
  // Lets an object of a derived class be deleted through a pointer to this one.
  static_assert(std::has_virtual_destructor_v<CImageHeaderInfo>);
}

}  // namespace
