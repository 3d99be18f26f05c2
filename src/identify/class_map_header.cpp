/*
 * Composes the header text of a classification image and of its score image. Both start from
 * RecordOf, which fills the fields they share, and OpeningLines, which turns that record into the
 * first lines in a fixed order. Each then adds its own entries, and Joined appends the carried
 * ones. In a class map the number of names settles the data type, the class count and the size of
 * the colour table, so they agree.
 */
#include "identify/class_map_header.h"

#include <cmath>
#include <optional>
#include <set>
#include <tuple>

#include "header/line_composer.h"
#include "header/managed_keys.h"
#include "header/number_forms.h"
#include "varnholt/image_header_info.h"

namespace varnholt {
namespace {

// The first colours, far apart for the few classes most maps have.
constexpr std::uint8_t kFirstColours[][3] = {
    {255, 0, 0},     {0, 255, 0},     {0, 0, 255},     {255, 255, 0},  {0, 255, 255},
    {255, 0, 255},   {176, 48, 96},   {46, 139, 87},   {160, 32, 240}, {255, 127, 80},
    {127, 255, 212}, {218, 112, 214}, {160, 82, 45},   {127, 255, 0},  {216, 191, 216},
    {255, 165, 0},   {0, 128, 128},   {128, 128, 255}, {128, 0, 0},    {255, 215, 180},
};

// In each sixth of the hue circle one channel gets c, one gets x and one stays 0. For h 0.5 with s
// and v at 1, h * 6 is 3, x comes to 1, and case 3 sets green and blue to 255, which is cyan.
// Expects h from 0 up to 1 and s and v within 0 to 1, or the results would not fit a byte.
std::tuple<std::uint8_t, std::uint8_t, std::uint8_t> FromHsv(double h, double s, double v) {
  const double c = v * s;
  const double x = c * (1 - std::fabs(std::fmod(h * 6, 2) - 1));
  double r = 0, g = 0, b = 0;
  switch (static_cast<int>(h * 6) % 6) {
    case 0:
      r = c, g = x;
      break;
    case 1:
      r = x, g = c;
      break;
    case 2:
      g = c, b = x;
      break;
    case 3:
      g = x, b = c;
      break;
    case 4:
      r = x, b = c;
      break;
    default:
      r = c, b = x;
      break;
  }
  // byte() adds this to all three channels, which brings the largest up to v.
  const double m = v - c;
  auto byte = [&](double value) {
    return static_cast<std::uint8_t>(std::lround((value + m) * 255));
  };
  return {byte(r), byte(g), byte(b)};
}

ST_ImageHeaderInfo RecordOf(const ClassMapLayout& layout, std::int32_t data_type,
                            const char* file_type) {
  ST_ImageHeaderInfo record;
  record.description = layout.description;
  record.samples = layout.samples;
  record.lines = layout.lines;
  record.bands = 1;
  record.file_type = file_type;
  record.data_type = data_type;
  record.interleave = "bsq";
  record.byte_order = 0;
  return record;
}

void Compose(std::string_view key, const ST_ImageHeaderInfo& record,
             std::vector<std::string>& lines) {
  // The key must be in the managed key table, as the result is dereferenced directly. A new header
  // has no old opening line to pass on, hence nullopt.
  ComposeManagedLines(*FindManagedKey(key), record, std::nullopt, lines);
}

std::vector<std::string> OpeningLines(const ST_ImageHeaderInfo& record) {
  std::vector<std::string> lines = {"ENVI\n"};
  for (const char* key : {"description", "samples", "lines", "bands"}) Compose(key, record, lines);
  lines.push_back("header offset = 0\n");
  for (const char* key : {"file_type", "data_type", "interleave", "byte_order"}) {
    Compose(key, record, lines);
  }
  return lines;
}

// Adds no line breaks, so each line and carried entry has to bring its own.
std::string Joined(const std::vector<std::string>& lines, const ClassMapLayout& layout) {
  std::string text;
  for (const std::string& line : lines) text += line;
  for (const std::string& entry : layout.carried_entries) text += entry;
  return text;
}

}  // namespace

std::int32_t ClassMapDataType(std::size_t classes) {
  // Class numbers start at 0, so 256 classes end at 255, the largest value a byte holds.
  return classes <= 256 ? 1 : 12;
}

std::vector<std::uint8_t> ClassColours(std::size_t classes) {
  std::vector<std::uint8_t> table;
  // Black counts as taken from the start, so the search below passes over it.
  std::set<std::tuple<std::uint8_t, std::uint8_t, std::uint8_t>> taken = {{0, 0, 0}};
  table.insert(table.end(), {0, 0, 0});
  double hue = 0.0;
  for (std::size_t c = 1; c < classes; ++c) {
    std::tuple<std::uint8_t, std::uint8_t, std::uint8_t> colour;
    // Class 1 takes the first listed colour and class 20 the last; the search starts at class 21.
    if (c - 1 < std::size(kFirstColours)) {
      const std::uint8_t* first = kFirstColours[c - 1];
      colour = {first[0], first[1], first[2]};
    } else {
      // Hues a golden angle apart, in rings of saturation and value, until
      // one is free.
      std::size_t tries = 0;
      do {
        hue = std::fmod(hue + 0.6180339887498949, 1.0);
        // Twelve rings: four saturations for each of three values. Class 21 starts at ring 9, so
        // saturation 0.94 and value 0.76; each further try moves on to the next ring and hue.
        const std::size_t ring = (c + tries) % 12;
        colour = FromHsv(hue, 1.0 - 0.06 * static_cast<double>(ring % 4),
                         1.0 - 0.12 * static_cast<double>(ring / 4));
        ++tries;
      } while (taken.count(colour) != 0 && tries < 1000000);
    }
    taken.insert(colour);
    table.insert(table.end(), {std::get<0>(colour), std::get<1>(colour), std::get<2>(colour)});
  }
  return table;
}

std::string ComposeClassMapHeader(const ClassMapLayout& layout) {
  const std::size_t classes = layout.class_names.size();
  ST_ImageHeaderInfo record = RecordOf(layout, ClassMapDataType(classes), "ENVI Classification");
  record.classes = static_cast<std::int32_t>(classes);
  record.class_lookup = ClassColours(classes);
  std::vector<std::string> lines = OpeningLines(record);
  Compose("classes", record, lines);
  // Wrapped: a line of thousands of colours or names is more than some
  // readers take.
  ComposeWrappedByteListLines(FindManagedKey("class_lookup")->written_key, record.class_lookup,
                              lines);
  ComposeWrappedTextListLines(FindManagedKey("class_names")->written_key, layout.class_names,
                              lines);
  return Joined(lines, layout);
}

std::string ComposeScoresHeader(const ClassMapLayout& layout, const std::string& band_name,
                                double ignore_value) {
  const ST_ImageHeaderInfo record = RecordOf(layout, 4, "ENVI Standard");
  std::vector<std::string> lines = OpeningLines(record);
  ComposeTextListLines(FindManagedKey("band_names")->written_key, {band_name}, lines);
  lines.push_back("data ignore value = " + GeneralForm(ignore_value) + "\n");
  return Joined(lines, layout);
}

}  // namespace varnholt
