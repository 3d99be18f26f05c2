/*
 * Checks the text rules of ENVI headers from the bottom up: recognising the first line, splitting
 * a line into key and value, cleaning values, splitting lists, reading numbers and finding the
 * record member a key stands for. Most tests run a table of inputs and expected results, with the
 * input as the trace of a failure. The last test puts lines together into entries with
 * HeaderEntryReader, reading from memory through a stdio stream. Numbers come in two kinds that
 * must not be mixed up: the lenient readers take the longest usable start of a text, the Whole
 * readers take all of it or nothing.
 */
#include "header/header_text.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace varnholt {
namespace {

TEST(HeaderText, EnviFirstLineBeginsWithEnviInAnyCaseAfterAnOptionalBom) {
  // The literals are split after \xBF because a hex escape takes in every hex digit that follows,
  // and the E of ENVI is one. The last case passes its length, since its text contains zero bytes.
  const struct {
    std::string_view line;
    bool envi;
  } cases[] = {
      {"ENVI", true},
      {"envi", true},
      {"eNvI header", true},
      {"ENVIRONMENT = 3", true},  // as GDAL tests it: the first four letters
      {"\xEF\xBB\xBF"
       "ENVI",
       true},
      {"\xEF\xBB\xBF"
       "envi",
       true},
      {"", false},
      {"ENV", false},
      {" ENVI", false},
      {"\tENVI", false},
      {"\xEF\xBB\xBF", false},
      {"\xEF\xBB\xBF \xEF\xBB\xBF"
       "ENVI",
       false},
      {"\xEF\xBB"
       "ENVI",
       false},
      {"\xEF\xBB\xBF\xEF\xBB\xBF"
       "ENVI",
       false},  // one mark only
      {"BYTEORDER I", false},
      {"samples = 5", false},
      {std::string_view("\\\x01\0\0", 4), false},  // an Analyze 7.5 header's first bytes
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.line));
    EXPECT_EQ(IsEnviHeaderFirstLine(c.line), c.envi);
  }
}

TEST(HeaderText, NormaliseKeyTrimsTheEndAndJoinsWordsWithUnderscores) {
  // The key is the text before the first "=", or the whole line if there is none. Blanks at its
  // end go, and each one left becomes an underscore, so "  samples " gives "__samples" and a
  // doubled blank gives two. The trimming never removes the first character, which is why a key of
  // three blanks gives "_" and not an empty text. Case is kept.
  const struct {
    const char* line;
    const char* key;
  } cases[] = {
      {"byte order = 0", "byte_order"},
      {"  samples = 3", "__samples"},
      {"band  names = {", "band__names"},
      {"Samples = 3", "Samples"},
      {"   = x", "_"},
      {"= x", ""},
      {"lines   =", "lines"},
      {"a\tb = 1", "a\tb"},  // a tab is no blank
      {"no equals sign", "no_equals_sign"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(NormaliseKey(c.line), c.key);
  }
}

TEST(HeaderText, CleanValueTrimsBlanksAndTakesTheBraceContent) {
  // Outer blanks are trimmed first, then the text between the braces is taken and trimmed again:
  // "{ a, b }" gives "a, b". This needs both braces to be present; with only the opening one the
  // text stays whole, brace included.
  const struct {
    const char* value;
    const char* cleaned;
  } cases[] = {
      {"  640  ", "640"},
      {"{ a, b }", "a, b"},
      {"some text {more}", "more"},
      {"x} y {z", "z"},  // "}" before "{": the text after "{"
      {"{never closed", "{never closed"},
      {"{}", ""},
      {"   ", "   "},      // blanks only stay as they are
      {"\t1\t", "\t1\t"},  // tabs are not trimmed
      {"{a}{b}", "a"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(CleanHeaderValueView(c.value), c.cleaned);
  }
  EXPECT_EQ(TrimSpacesView("  a b  "), "a b");
  // Taken alone, this step does not trim: without braces the text comes back with its blank at the
  // end.
  EXPECT_EQ(TakeBraceContentView("no braces "), "no braces ");
}

TEST(HeaderText, EntryValueSkipsLeadingBlanksAfterTheFirstEquals) {
  // Only the first "=" separates, later ones belong to the value. Blanks at the end stay for the
  // cleaning step to remove.
  EXPECT_EQ(EntryValue("description =   a = b "), "a = b ");
  EXPECT_EQ(EntryValue("key ="), "");
}

TEST(HeaderText, ListsSplitAtEveryCommaKeepingEmptyItems) {
  // A text with n commas gives n + 1 items, so even the empty text gives one, which is empty.
  // Blanks around an item go, blanks inside it and quotes stay, and an unclosed brace has no
  // special meaning.
  const struct {
    const char* cleaned;
    std::vector<std::string> items;
  } cases[] = {
      {"a, b ,c", {"a", "b", "c"}},
      {"", {""}},
      {"a,", {"a", ""}},
      {"a,,b", {"a", "", "b"}},
      {" x y , \"q\" ", {"x y", "\"q\""}},
      {"{a, b", {"{a", "b"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cleaned);
    std::vector<std::string> items;
    ForEachListItem(c.cleaned, [&](std::string_view item) { items.emplace_back(item); });
    EXPECT_EQ(items, c.items);
  }
}

// The count sizes the list before the split fills it; it must agree with the
// split on texts that end inside a 16-byte step and on texts long enough that
// the per-lane comma counts are summed more than once (255 steps).
TEST(HeaderText, ListItemCountAgreesWithTheSplit) {
  // Lengths 15, 16 and 17 lie just below, at and just above one 16-byte step.
  std::vector<std::string> texts = {
      "", ",", "a", std::string(15, ','), std::string(16, ','), std::string(17, ',')};
  std::string mixed;
  // Every three rounds add ",", "7," and "x", so commas fall in changing lanes: 4000 characters
  // with 2000 commas, hence 2001 items.
  for (int i = 0; i < 3000; ++i) mixed += i % 3 == 0 ? "," : i % 3 == 1 ? "7," : "x";
  texts.push_back(mixed);
  // Two full runs of 255 steps and a tail of 5 bytes, 8165 commas in all. With nothing but commas
  // each lane counts up to 255, the most a byte can hold, so summing one step too late would wrap
  // to 0 and lose items.
  texts.push_back(std::string(255 * 16 * 2 + 5, ','));
  for (const std::string& text : texts) {
    SCOPED_TRACE(text.size());
    std::size_t items = 0;
    ForEachListItem(text, [&](std::string_view) { ++items; });
    EXPECT_EQ(CountListItems(text), items);
  }
}

TEST(HeaderText, IntegersReadLikeA32BitAtol) {
  // Leading white space and one sign are accepted, then digits up to the first other character:
  // "3.9" gives 3 and "0x10" gives 0. No digits give 0, and values outside 32 bits stop at the
  // nearest limit instead of wrapping.
  const struct {
    const char* text;
    std::int32_t value;
  } cases[] = {
      {"640", 640},
      {"  -12abc", -12},
      {"+7", 7},
      {"\t\n 5", 5},
      {"abc", 0},
      {"", 0},
      {"3.9", 3},
      {"0x10", 0},
      {"2147483647", 2147483647},
      {"2147483648", 2147483647},
      {"99999999999999999999999", 2147483647},
      {"-2147483648", std::numeric_limits<std::int32_t>::min()},
      {"-2147483649", std::numeric_limits<std::int32_t>::min()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseInteger(c.text), c.value);
  }
}

TEST(HeaderText, BytesKeepTheLowEightBits) {
  // 300 = 256 + 44 gives 44, and -1 has all bits set, which gives 255. 99999999999 gives 255
  // whether or not it is first held at the 32-bit limit, as both numbers end in eight one bits.
  const struct {
    const char* text;
    int value;
  } cases[] = {{"0", 0}, {"255", 255}, {"256", 0}, {"300", 44}, {"-1", 255}, {"99999999999", 255}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseByte(c.text), c.value);
  }
}

TEST(HeaderText, RealsReadLikeAtofInTheCLocale) {
  // The longest start that is a number counts: "1e" has no exponent digits and gives 1, "1,5" ends
  // at the comma, and "0x1p4" is hexadecimal, 1 x 2^4 = 16. Too large a number becomes infinity.
  const struct {
    const char* text;
    double value;
  } cases[] = {
      {"0.45", 0.45}, {" 450.5nm", 450.5}, {"-2.5e-3", -2.5e-3},   {"+1.5", 1.5}, {".5", 0.5},
      {"1e", 1.0},    {"0x1p4", 16.0},     {"abc", 0.0},           {"", 0.0},     {"-", 0.0},
      {"1,5", 1.0},   {"1e400", HUGE_VAL}, {"-1.23e34", -1.23e34},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseReal(c.text), c.value);
  }
  // NaN is unequal to everything, itself included, so it cannot go into the table above.
  EXPECT_TRUE(std::isnan(ParseReal("nan")));
  EXPECT_EQ(ParseReal("-inf"), -HUGE_VAL);
}

TEST(HeaderText, WholeNumbersAreTheWholeTextOrNothing) {
  // An empty optional, written {}, means refused. Even a leading blank refuses, as do hexadecimal
  // and non-finite numbers, while a single plus sign is allowed. The two readers differ on "1e3",
  // which is real only, and on twenty nines, which exceed 64 bits but round to 1e20 as a double.
  const struct {
    const char* text;
    std::optional<std::int64_t> integer;
    std::optional<double> real;
  } cases[] = {
      {"12", 12, 12.0},    {"+12", 12, 12.0},
      {"-3", -3, -3.0},    {"0.55", {}, 0.55},
      {"1e3", {}, 1000.0}, {"12abc", {}, {}},
      {" 12", {}, {}},     {"", {}, {}},
      {"+-1", {}, {}},     {"nan", {}, {}},
      {"inf", {}, {}},     {"1e400", {}, {}},
      {"0x10", {}, {}},    {"99999999999999999999", {}, 1e20},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseWholeInteger(c.text), c.integer);
    EXPECT_EQ(ParseWholeReal(c.text), c.real);
  }
}

// Tables, options and the extras of a header read their numbers with
// ParseRealPrefix: a host that set a decimal-comma locale must not change
// what "0.5" means, nor where the number ends.
TEST(HeaderText, RealPrefixesIgnoreTheProcessLocale) {
  // Copied into a string, because a later setlocale call may overwrite the text the pointer refers
  // to.
  const std::string previous = std::setlocale(LC_ALL, nullptr);
  // The same locale is spelt differently from system to system. A setlocale call that fails
  // changes nothing, so the skip has nothing to restore.
  if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr &&
      std::setlocale(LC_ALL, "de_DE.utf8") == nullptr) {
    GTEST_SKIP() << "no German locale installed (it reads a decimal comma)";
  }
  std::size_t point_used = 0;
  std::size_t comma_used = 0;
  const double point = ParseRealPrefix(" 0.5 nm", &point_used);
  const double comma = ParseRealPrefix("0,5", &comma_used);
  // Restored before the checks, so that neither their messages nor later tests run under the
  // German locale.
  std::setlocale(LC_ALL, previous.c_str());
  EXPECT_EQ(point, 0.5);
  // The count includes the leading blank: " 0.5" is 4 characters. For "0,5" only the 0 is used, so
  // the caller finds the comma next.
  EXPECT_EQ(point_used, 4u);
  EXPECT_EQ(comma, 0.0);
  EXPECT_EQ(comma_used, 1u);
}

TEST(HeaderText, ManagedKeysAreFoundBySubstringInTableOrder) {
  // The first row whose text occurs in the key wins, so the order of the table matters.
  // "data_type_of_samples" contains two row texts and goes to "samples", and "wavelength_units"
  // has to be tested before "wavelength", which it contains. Keys with "default_bands" are
  // excluded although "bands" occurs in them. The search is exact in case and underscores:
  // "Samples" and "band__names" find nothing.
  const struct {
    const char* key;
    const char* row;  // test text of the row found, or null
  } cases[] = {
      {"description", "description"},
      {"samples", "samples"},
      {"lines", "lines"},
      {"bands", "bands"},
      {"file_type", "file_type"},
      {"data_type", "data_type"},
      {"interleave", "interleave"},
      {"byte_order", "byte_order"},
      {"wavelength_units", "wavelength_units"},
      {"reflectance_scale_factor", "reflectance_scale_factor"},
      {"band_names", "band_names"},
      {"spectra_names", "spectra_names"},
      {"wavelength", "wavelength"},
      {"classes", "classes"},
      {"class_names", "class_names"},
      {"class_lookup", "class_lookup"},
      {"default_bands", nullptr},
      {"my_default_bands_2", nullptr},
      {"Samples", nullptr},
      {"header_offset", nullptr},
      {"map_info", nullptr},
      {"sample_lines_x", "lines"},
      {"__samples", "samples"},
      {"band__names", nullptr},
      {"data_type_of_samples", "samples"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    const ManagedKey* row = FindManagedKey(c.key);
    if (c.row == nullptr) {
      EXPECT_EQ(row, nullptr);
    } else {
      ASSERT_NE(row, nullptr);
      EXPECT_EQ(row->test_text, c.row);
    }
  }
}

// Each row reaches the member its key names, and no other: a record that
// differs in one member differs in that row's value alone.
TEST(HeaderText, EveryManagedKeyReachesItsOwnMember) {
  using R = ST_ImageHeaderInfo;
  // Lambdas without captures convert to plain function pointers, so each case can carry its own
  // change.
  const struct {
    const char* row;
    void (*change)(R&);
  } cases[] = {
      {"description", [](R& r) { r.description = "x"; }},
      {"samples", [](R& r) { r.samples = 7; }},
      {"lines", [](R& r) { r.lines = 7; }},
      {"bands", [](R& r) { r.bands = 7; }},
      {"file_type", [](R& r) { r.file_type = "x"; }},
      {"data_type", [](R& r) { r.data_type = 7; }},
      {"interleave", [](R& r) { r.interleave = "x"; }},
      {"byte_order", [](R& r) { r.byte_order = 7; }},
      {"wavelength_units", [](R& r) { r.wavelength_units = "x"; }},
      {"reflectance_scale_factor", [](R& r) { r.reflectance_scale_factor = 7; }},
      {"band_names", [](R& r) { r.band_names = {"x"}; }},
      {"spectra_names", [](R& r) { r.spectra_names = {"x"}; }},
      {"wavelength", [](R& r) { r.wavelength = {7}; }},
      {"classes", [](R& r) { r.classes = 7; }},
      {"class_names", [](R& r) { r.class_names = {"x"}; }},
      {"class_lookup", [](R& r) { r.class_lookup = {7}; }},
  };
  // A row added to the table without a case here makes the test fail, so the list cannot fall
  // behind.
  ASSERT_EQ(std::size(cases), ManagedKeys().size());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.row);
    R plain;
    R changed;
    c.change(changed);
    // Compares under every row, not just the changed one: two rows that reached the same member
    // would both report a difference.
    for (const ManagedKey& row : ManagedKeys())
      EXPECT_EQ(SameValue(row, plain, changed), row.test_text != c.row) << row.test_text;
    const ManagedKey& row = *FindManagedKey(c.row);
    // Copies from the second argument to the third, so `plain` takes over the changed value and
    // the two agree under this row.
    CopyValue(row, changed, plain);
    EXPECT_TRUE(SameValue(row, plain, changed));
  }
}

TEST(HeaderText, CanonicalKeyGivesTheWordsInAsciiLowerCase) {
  // Runs of blanks, tabs and underscores count as one separator and become a single blank; at the
  // ends they are dropped.
  const struct {
    const char* key;
    const char* words;
  } cases[] = {
      {"Byte  Order", "byte order"},
      {"byte_order", "byte order"},
      {" _Band_\tNames_ ", "band names"},
      {"WAVELENGTH", "wavelength"},
      {"", ""},
      // Bytes outside ASCII are no letters to change, whatever the locale.
      {"\xC4RGER \xC4", "\xC4rger \xC4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(CanonicalKey(c.key), c.words);
  }
}

TEST(HeaderText, ManagedKeysByWordsIgnoreCaseAndSeparators) {
  // The whole key must match word for word, unlike the substring search of FindManagedKey: "names"
  // alone finds nothing, while "band  names" with two blanks does. "bandnames" is one word and
  // therefore another key.
  const struct {
    const char* key;
    const char* row;  // test text of the row meant, or null
  } cases[] = {
      {"Band_Names", "band_names"}, {"band  names", "band_names"}, {"BYTE ORDER", "byte_order"},
      {"wavelength", "wavelength"}, {"bandnames", nullptr},        {"names", nullptr},
      {"header offset", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    const ManagedKey* row = FindManagedKeyByWords(c.key);
    if (c.row == nullptr) {
      EXPECT_EQ(row, nullptr);
    } else {
      ASSERT_NE(row, nullptr);
      EXPECT_EQ(row->test_text, c.row);
    }
  }
}

// `text` is taken by value because fmemopen works on a writable buffer, which must outlive the
// stream. Callers get the lines of each entry, and the header's first line through `first_line`.
std::vector<std::vector<std::string>> EntriesOf(std::string text, std::string* first_line) {
  FILE* stream = fmemopen(text.data(), text.size(), "r");
  HeaderEntryReader reader(stream);
  std::vector<std::vector<std::string>> entries;
  // Has to come before the first Next, which would otherwise start at the header's first line.
  if (!reader.ReadFirstLine(*first_line)) first_line->assign("<none>");
  HeaderEntry entry;
  while (reader.Next(entry)) {
    std::vector<std::string> lines;
    // The same HeaderEntry is filled again in each round, so its lines are copied into strings of
    // their own.
    for (std::size_t i = 0; i < entry.LineCount(); ++i) lines.emplace_back(entry.Line(i));
    // The entry keeps its lines back to back in one text without separators; Line(i) gives the
    // parts, and together they must make up the whole.
    EXPECT_EQ(entry.text, [&] {
      std::string joined;
      for (const auto& l : lines) joined += l;
      return joined;
    }());
    entries.push_back(lines);
  }
  std::fclose(stream);
  return entries;
}

TEST(HeaderText, EntriesCollectContinuationLinesUpToTheClosingBrace) {
  std::string first;
  // A "{" anywhere in the value opens a continuation, as in "x = one {two", but only on the line
  // with the "=". The "{1, 2}" after "wavelength =" is therefore no part of it and, without an
  // "=", no entry either. A brace that is never closed collects lines to the end of the file. Line
  // ends are removed, "\r\n" included.
  const auto entries = EntriesOf(
      "samples = 1\n"  // first line: never an entry
      "band names = {\n"
      " a, b = c,\n"  // "=" inside a brace value is no new entry
      " d}\n"
      "\n"
      "; a comment\n"
      "lines = 2\n"
      "x = one {two\n"
      "three}\n"
      "wavelength =\n"
      "{1, 2}\n"  // "{" on a later line: no continuation
      "open = {\n"
      "to the end\r\n",
      &first);
  EXPECT_EQ(first, "samples = 1");
  const std::vector<std::vector<std::string>> expected = {
      {"band names = {", " a, b = c,", " d}"},
      {"lines = 2"},
      {"x = one {two", "three}"},
      {"wavelength ="},
      {"open = {", "to the end"},
  };
  EXPECT_EQ(entries, expected);
}

}  // namespace
}  // namespace varnholt
