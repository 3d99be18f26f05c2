#include "header/text_encoding.h"

#include <gtest/gtest.h>

namespace varnholt {
namespace {

TEST(TextEncoding, ValidUtf8IsKeptAndAnythingElseIsReadAsLatin1) {
  struct Case {
    std::string bytes;
    bool utf8;
    std::string decoded;
  };
  const Case cases[] = {
      {"plain ASCII, long enough for the eight-byte steps", true,
       "plain ASCII, long enough for the eight-byte steps"},
      {"\xC2\xB5m and 20 \xC2\xB0"
       "C",
       true,
       "\xC2\xB5m and 20 \xC2\xB0"
       "C"},
      {"\xB5m and 20 \xB0"
       "C",
       false,
       "\xC2\xB5m and 20 \xC2\xB0"
       "C"},
      {"caf\xE9", false, "caf\xC3\xA9"},
      {"\xC0\xAF", false, "\xC3\x80\xC2\xAF"},                          // overlong "/"
      {"\xED\xA0\x80", false, "\xC3\xAD\xC2\xA0\xC2\x80"},              // a surrogate
      {"\xF4\x90\x80\x80", false, "\xC3\xB4\xC2\x90\xC2\x80\xC2\x80"},  // past U+10FFFF
      {"cut \xE2\x82", false, "cut \xC3\xA2\xC2\x82"},
      {"\xF0\x9F\x8C\x8D globe", true, "\xF0\x9F\x8C\x8D globe"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(IsValidUtf8(c.bytes), c.utf8);
    EXPECT_EQ(DetectTextEncoding(c.bytes), c.utf8 ? TextEncoding::kUtf8 : TextEncoding::kLatin1);
    EXPECT_EQ(DecodeHeaderText(c.bytes), c.decoded);
    // For output that must be UTF-8, each byte that starts no sequence
    // becomes U+FFFD, and valid text stays as it is.
    const std::string replaced = ReplacingInvalidUtf8(c.bytes);
    EXPECT_TRUE(IsValidUtf8(replaced));
    if (c.utf8) {
      EXPECT_EQ(replaced, c.bytes);
    }
  }
  EXPECT_EQ(ReplacingInvalidUtf8("cut \xE2\x82"), "cut \xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_EQ(Utf8SequenceLength("\xF0\x9F\x8C\x8D"), 4u);
  EXPECT_EQ(Utf8SequenceLength("\xE2\x82"), 0u);
  EXPECT_EQ(Utf8SequenceLength(""), 0u);
}

TEST(TextEncoding, ANewTextIsWrittenInTheHeadersEncodingWhenItFits) {
  EXPECT_EQ(EncodeHeaderText("caf\xC3\xA9 \xC2\xB5m", TextEncoding::kLatin1), "caf\xE9 \xB5m");
  EXPECT_EQ(EncodeHeaderText("caf\xC3\xA9", TextEncoding::kUtf8), "caf\xC3\xA9");
  // The euro sign has no Latin-1 byte: the text stays UTF-8.
  EXPECT_EQ(EncodeHeaderText("5 \xE2\x82\xAC", TextEncoding::kLatin1), "5 \xE2\x82\xAC");
  EXPECT_EQ(EncodeHeaderText("plain", TextEncoding::kLatin1), "plain");
  // What it encodes decodes back.
  const std::string text = "\xC3\xA9t\xC3\xA9 \xC2\xB0";
  EXPECT_EQ(DecodeHeaderText(EncodeHeaderText(text, TextEncoding::kLatin1), TextEncoding::kLatin1),
            text);
}

}  // namespace
}  // namespace varnholt
