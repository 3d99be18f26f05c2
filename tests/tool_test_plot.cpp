// varnholt plot: a standalone SVG that parses as XML, with one path per
// spectrum, labelled axes and a legend.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <gdal_priv.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>
#include <set>

#include "tool_test_support.h"

namespace varnholt::test {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;

// Every element named `name` below `element`, in document order.
void Collect(const tinyxml2::XMLElement* element, const char* name,
             std::vector<const tinyxml2::XMLElement*>& found) {
  for (const auto* child = element->FirstChildElement(); child != nullptr;
       child = child->NextSiblingElement()) {
    // An element is recorded before the recursion into it, which puts parents ahead of their
    // children and gives document order. The element the caller passes in is not itself compared
    // with `name`.
    if (std::string(child->Name()) == name) found.push_back(child);
    Collect(child, name, found);
  }
}

// The pointers in `paths` belong to `document` and are valid only while it lives. An XMLDocument
// cannot be copied, so ParseSvg fills an Svg that its caller owns instead of returning one.
struct Svg {
  tinyxml2::XMLDocument document;
  std::vector<const tinyxml2::XMLElement*> paths;
  std::vector<std::string> texts;
};

// Parses the SVG file; fails the test when it is no well-formed XML.
void ParseSvg(const std::string& path, Svg& svg) {
  // A failed ASSERT returns from ParseSvg alone, and the calling test runs on with `paths` and
  // `texts` empty. A caller that reads a particular path therefore has to check the size of
  // `paths` first.
  ASSERT_EQ(svg.document.LoadFile(path.c_str()), tinyxml2::XML_SUCCESS) << svg.document.ErrorStr();
  const tinyxml2::XMLElement* root = svg.document.RootElement();
  ASSERT_NE(root, nullptr);
  ASSERT_STREQ(root->Name(), "svg");
  EXPECT_STREQ(root->Attribute("xmlns"), "http://www.w3.org/2000/svg");
  // Path elements at any depth are gathered, so the counts in the tests hold only as long as
  // nothing but spectra is drawn with a path element.
  Collect(root, "path", svg.paths);
  std::vector<const tinyxml2::XMLElement*> texts;
  Collect(root, "text", texts);
  // GetText gives null for an element without text, and a std::string must not be built from null.
  // An empty string takes its place, so `texts` keeps one entry per text element.
  for (const auto* text : texts)
    svg.texts.push_back(text->GetText() == nullptr ? "" : text->GetText());
}

// Counts the absolute move commands in path data. A line broken by n gaps is drawn in n + 1 pieces
// and so has n + 1 moves; an unbroken one has 1. `d` must not be null.
std::size_t CountMoves(const char* d) {
  std::size_t moves = 0;
  for (const char* c = d; *c != '\0'; ++c) moves += *c == 'M';
  return moves;
}

TEST_F(ToolTest, PlotDrawsOnePathPerSpectrumInItsOwnColourWithLabelledAxesAndLegend) {
  // Names and indices are mixed on purpose: the expected titles further down follow the order of
  // the options, with index 0 giving "Green grass" and index 8 "Clear water".
  const ToolRun run = Run({"plot", SampleData("surfaces.sli"), "--name", "Snow", "--index", "0",
                           "--name", "Kaolinite", "--index", "8", "-o", "plot.svg"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_THAT(run.out, HasSubstr("wrote plot.svg: 4 spectra of"));

  Svg svg;
  ParseSvg(Path("plot.svg"), svg);
  ASSERT_EQ(svg.paths.size(), 4u);
  // A set drops duplicates, so a size of 4 after four insertions means that no two spectra share a
  // stroke colour.
  std::set<std::string> colours;
  std::vector<std::string> titles;
  for (const auto* path : svg.paths) {
    const char* d = path->Attribute("d");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d[0], 'M');
    EXPECT_EQ(CountMoves(d), 1u);  // no gaps in the sample spectra
    colours.insert(path->Attribute("stroke"));
    titles.push_back(path->FirstChildElement("title")->GetText());
  }
  EXPECT_EQ(colours.size(), 4u);
  // The titles come from the title child of each path, apart from the text elements, so finding
  // the same names in `svg.texts` below is a separate check of the legend.
  EXPECT_EQ(titles, (std::vector<std::string>{"Snow", "Green grass", "Kaolinite", "Clear water"}));
  EXPECT_THAT(svg.texts, Contains("wavelength (Nanometers)"));
  EXPECT_THAT(svg.texts, Contains("Reflectance"));   // from "z plot titles"
  EXPECT_THAT(svg.texts, Contains("surfaces.sli"));  // title
  for (const char* name : {"Snow", "Green grass", "Kaolinite", "Clear water"}) {
    EXPECT_THAT(svg.texts, Contains(name));  // legend
  }
  // Ticks of 400 to 2500 nm and of reflectance 0 to 1.
  EXPECT_THAT(svg.texts, Contains("500"));
  EXPECT_THAT(svg.texts, Contains("2500"));
  EXPECT_THAT(svg.texts, Contains("0.0"));
  EXPECT_THAT(svg.texts, Contains("1.0"));
}

TEST_F(ToolTest, PlotOfEveryColourAndAwkwardNamesStaysWellFormed) {
  LibraryContents contents;
  // Five names for fourteen spectra leave indices 5 to 13 unnamed. The byte E9 is an accented e in
  // Latin-1 but is not valid UTF-8 on its own.
  contents.names = {"a & b", "<tag>", "\"quoted\" 'single'", "caf\xE9", "x"};
  for (std::size_t i = 0; i < 14; ++i) contents.spectra.push_back({0.1 * i, 0.2, 0.3 + 0.01 * i});
  contents.wavelengths = {1, 2, 3};
  contents.units = "Micrometers";
  const std::string library = WriteLibrary("names", contents);
  std::vector<std::string> args = {"plot", library, "-o", "names.svg", "--title", "R&D <1>"};
  for (int i = 0; i < 14; ++i) args.insert(args.end(), {"--index", std::to_string(i)});
  const ToolRun run = Run(args);
  ASSERT_EQ(run.status, 0) << run.err;

  Svg svg;
  // Parsing is itself a check here: a raw "&" or "<" from a name or from the title would make
  // LoadFile fail.
  ParseSvg(Path("names.svg"), svg);
  EXPECT_EQ(svg.paths.size(), 14u);
  // tinyxml2 decodes entities when it reads, so the names are compared in their plain form, not as
  // they are escaped in the file.
  EXPECT_THAT(svg.texts, Contains("a & b"));
  EXPECT_THAT(svg.texts, Contains("<tag>"));
  EXPECT_THAT(svg.texts, Contains("\"quoted\" 'single'"));
  EXPECT_THAT(svg.texts, Contains("caf\xC3\xA9"));  // a Latin-1 header's name
  EXPECT_THAT(svg.texts, Contains("spectrum 5"));   // unnamed spectra get their index
  EXPECT_THAT(svg.texts, Contains("R&D <1>"));
  EXPECT_THAT(svg.texts, Contains("wavelength (Micrometers)"));
}

TEST_F(ToolTest, PlotLeavesGapsAtMissingValues) {
  LibraryContents contents;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // NaN and the -1.23e34 that marks deleted points in some libraries.
  contents.spectra = {{0.1, 0.2, nan, 0.4, 0.5, -1.23e34, 0.7}};
  contents.wavelengths = {1, 2, 3, 4, 5, 6, 7};
  // ENVI data type 5 is 64-bit floating point, which stores the -1.23e34 marker as the very same
  // double; 32 bits would round it.
  contents.data_type = 5;
  ASSERT_EQ(Run({"plot", WriteLibrary("gaps", contents), "--index", "0", "-o", "gaps.svg"}).status,
            0);
  Svg svg;
  ParseSvg(Path("gaps.svg"), svg);
  ASSERT_EQ(svg.paths.size(), 1u);
  // Three pieces remain: 0.1 to 0.2, 0.4 to 0.5, and 0.7 alone. The single point at the end still
  // has to get its own move.
  EXPECT_EQ(CountMoves(svg.paths[0]->Attribute("d")), 3u);
  // The deleted-point marker does not stretch the value axis, which leaves
  // room around the values 0.1 to 0.7.
  EXPECT_THAT(svg.texts, Contains("0.0"));
  EXPECT_THAT(svg.texts, Contains("0.8"));
  EXPECT_THAT(svg.texts, ::testing::Not(Contains("1.0")));
  // A tick label in exponent form would show that the marker had entered the range of the axis.
  EXPECT_THAT(svg.texts, ::testing::Not(Contains(HasSubstr("e+"))));
}

TEST_F(ToolTest, PlotLegendKeepsLongNamesWholeAndSampleNumbersGetWholeTicks) {
  LibraryContents contents;
  const std::string long_name =
      "Quartz  GDS31 0.74-0.25mm fraction sieved and washed and measured at 30 degrees incidence";
  contents.names = {long_name};
  contents.spectra = {{0.1, 0.2, 0.3}};  // no wavelengths: sample numbers 1 to 3
  ASSERT_EQ(Run({"plot", WriteLibrary("long", contents), "--index", "0", "-o", "long.svg"}).status,
            0);
  Svg svg;
  ParseSvg(Path("long.svg"), svg);
  // The legend lines after the value label and the title give the name back whole,
  // its double blank included.
  std::string legend;
  // Walks back from the last text to the title, putting each piece in front of the ones found so
  // far. `i-- > 0` tests before it decrements, so index 0 is still visited and the unsigned `i` is
  // not used after wrapping. The pieces are joined without a separator, so a wrapped line has to
  // keep the blanks at its break.
  for (std::size_t i = svg.texts.size(); i-- > 0 && svg.texts[i] != "long.sli";)
    legend = svg.texts[i] + legend;
  EXPECT_EQ(legend, long_name);
  EXPECT_THAT(svg.texts, Contains("sample number"));
  for (const char* tick : {"1", "2", "3"}) EXPECT_THAT(svg.texts, Contains(tick));
  EXPECT_THAT(svg.texts, ::testing::Not(Contains("1.5")));
  EXPECT_THAT(svg.texts, ::testing::Not(Contains("2.5")));
}

// The tick labels of one axis: the texts of the group that holds them
// (x: centred, y: right-aligned).
std::vector<std::string> TickLabels(const Svg& svg, const char* anchor) {
  std::vector<const tinyxml2::XMLElement*> groups;
  Collect(svg.document.RootElement(), "g", groups);
  std::vector<std::string> labels;
  for (const auto* group : groups) {
    const char* attribute = group->Attribute("text-anchor");
    // The null test has to come first, because many groups may lack the attribute and a
    // std::string cannot be compared out of null.
    if (attribute == nullptr || std::string(attribute) != anchor) continue;
    // Only direct text children count, in document order. The first and last labels are thus the
    // lowest and highest ticks as long as an axis is written in ascending order.
    for (const auto* text = group->FirstChildElement("text"); text != nullptr;
         text = text->NextSiblingElement("text"))
      labels.push_back(text->GetText());
  }
  return labels;
}

TEST_F(ToolTest, PlotSizesArePixelsForPngAndPointsForSvgAndPdf) {
  // GDALOpen below needs registered drivers in the test process to recognise a PNG.
  GDALAllRegister();
  struct Case {
    std::vector<std::string> options;
    std::string file;
    int width, height;  // pixels of a PNG, points of an SVG or PDF
  };
  // Without --size, --dpi scales the default of 960 by 540: 144 dpi gives 960 * 144 / 72 = 1920
  // pixels. With --size the pixels stay as given, so 1000x700 at 200 dpi is still 1000 by 700.
  const std::vector<Case> cases = {
      {{}, "default.png", 960, 540},
      {{"--size", "800x500"}, "sized.png", 800, 500},
      {{"--dpi", "144"}, "fine.png", 1920, 1080},
      {{"--size", "1000x700", "--dpi", "200"}, "print.png", 1000, 700},
      {{"--size", "400x300"}, "small.svg", 400, 300},
      {{"--size", "252x300", "--title", ""}, "column.pdf", 252, 300},
      {{}, "default.pdf", 960, 540},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::vector<std::string> args = {
        "plot", SampleData("surfaces.sli"), "--name", "Snow", "--name", "Kaolinite", "-o", c.file};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const ToolRun run = Run(args);
    ASSERT_EQ(run.status, 0) << run.err;
    std::ifstream in(Path(c.file), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string extension = c.file.substr(c.file.size() - 3);
    if (extension == "png") {
      GDALDataset* png = static_cast<GDALDataset*>(GDALOpen(Path(c.file).c_str(), GA_ReadOnly));
      ASSERT_NE(png, nullptr);
      EXPECT_EQ(png->GetRasterXSize(), c.width);
      EXPECT_EQ(png->GetRasterYSize(), c.height);
      GDALClose(png);
    } else if (extension == "svg") {
      Svg svg;
      ParseSvg(Path(c.file), svg);
      EXPECT_EQ(svg.document.RootElement()->Attribute("width"), std::to_string(c.width) + ".00pt");
      EXPECT_EQ(svg.document.RootElement()->Attribute("height"),
                std::to_string(c.height) + ".00pt");
    } else {
      // Searching backwards from position 0 can match only at the very start, so this is a test
      // for a prefix.
      EXPECT_EQ(bytes.rfind("%PDF-", 0), 0u);
      EXPECT_THAT(bytes, HasSubstr("/MediaBox [ 0 0 " + std::to_string(c.width) + " " +
                                   std::to_string(c.height) + " ]"));
      EXPECT_THAT(bytes, HasSubstr("%%EOF"));
    }
  }
}

TEST_F(ToolTest, PlotAxesFollowTheDataOrTheLimitsGiven) {
  struct Case {
    std::vector<double> values;
    std::vector<std::string> options;
    std::string lowest_value_tick, highest_value_tick;
    std::string lowest_wavelength_tick, highest_wavelength_tick;
  };
  const std::vector<Case> cases = {
      // Headroom below data that starts just above 0 stops at 0.
      {{0.01, 0.4, 0.85, 0.3}, {}, "0.0", "1.0", "1.0", "4.0"},
      // A value below 0 takes the axis below 0.
      {{-0.05, 0.4, 0.85, 0.3}, {}, "-0.2", "1.0", "1.0", "4.0"},
      {{0.01, 0.4, 0.85, 0.3}, {"--ylim", "0.2,0.6", "--xlim", "2,3"}, "0.2", "0.6", "2.0", "3.0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.values[0]);
    LibraryContents contents;
    contents.spectra = {c.values};
    contents.wavelengths = {1, 2, 3, 4};
    contents.units = "Unknown";
    // Each round reuses the names lib and lib.svg, so the later cases also plot over an existing
    // file.
    std::vector<std::string> args = {"plot",   WriteLibrary("lib", contents), "--index", "0", "-o",
                                     "lib.svg"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    ASSERT_EQ(Run(args).status, 0);
    Svg svg;
    ParseSvg(Path("lib.svg"), svg);
    const std::vector<std::string> y = TickLabels(svg, "end");
    const std::vector<std::string> x = TickLabels(svg, "middle");
    // front() and back() below are undefined on an empty vector, so the test stops here if an axis
    // has no labels.
    ASSERT_GE(y.size(), 2u);
    ASSERT_GE(x.size(), 2u);
    EXPECT_EQ(y.front(), c.lowest_value_tick);
    EXPECT_EQ(y.back(), c.highest_value_tick);
    EXPECT_EQ(x.front(), c.lowest_wavelength_tick);
    EXPECT_EQ(x.back(), c.highest_wavelength_tick);
    // Units ENVI calls "Unknown" are none.
    EXPECT_THAT(svg.texts, Contains("wavelength"));
  }
}

TEST_F(ToolTest, PlotThatCannotWriteItsFileFails) {
  const ToolRun run =
      Run({"plot", SampleData("surfaces.sli"), "--index", "0", "-o", "no/such/dir/p.svg"});
  // Status 1 is a failure while working, unlike the 2 that a plot to "-" without a format gets as
  // a usage error.
  EXPECT_EQ(run.status, 1);
  EXPECT_THAT(run.err, HasSubstr("cannot write no/such/dir/p.svg"));
}

}  // namespace
}  // namespace varnholt::test
