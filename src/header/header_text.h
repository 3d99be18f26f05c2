#ifndef VARNHOLT_SRC_HEADER_HEADER_TEXT_H
#define VARNHOLT_SRC_HEADER_HEADER_TEXT_H

// The rules of ENVI header text, shared by the reader and the writer: lines
// and entries, continuation lines, key normalisation, value cleaning, comma
// lists and number parsing, with the managed-key table (managed_keys.h).
// Nothing else in the library knows how header text is laid out.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "header/managed_keys.h"
#include "header/number_forms.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace varnholt {

// --- Lines and entries ------------------------------------------------------

// An ENVI header's first line begins with "ENVI", in any letter case, after
// an optional UTF-8 byte-order mark. Only such a header is ever rewritten:
// other formats use the ".hdr" extension too (Analyze 7.5, ESRI), and merging
// a record into one of them would destroy it. The reader does not ask.
bool IsEnviHeaderFirstLine(std::string_view first_line);

// A header line that holds "=" anywhere opens an entry.
bool IsOpeningLine(std::string_view line);

// A line that holds no "=" and whose first character after blanks is ";":
// an ENVI comment. Readers skip it like any other line without "=".
bool IsCommentLine(std::string_view line);

// The braces of header text. A text that holds "{" but no "}" (an opening
// line's key included) leaves a brace value open: the lines after it
// continue the entry, up to and including the first line that holds "}".
bool HasOpeningBrace(std::string_view text);
bool ClosesBraceValue(std::string_view text);
bool OpensBraceValue(std::string_view text);

// One entry: its opening line and continuation lines, joined with nothing
// between them (ENVI drops the line break inside a brace value rather than
// replacing it), plus where each line ends so the writer can give the lines
// back exactly as read.
struct HeaderEntry {
  std::string text;
  std::vector<std::size_t> line_ends;
  // The managed key of the opening line (FindManagedKey), or null.
  const ManagedKey* managed_key = nullptr;
  // The 1-based line number of the opening line in the header.
  std::size_t line_number = 0;

  std::size_t LineCount() const { return line_ends.size(); }
  std::string_view Line(std::size_t i) const;
  std::string_view OpeningLine() const { return Line(0); }
};

// Walks a header stream with CPLReadLine. The first line is handed out on its
// own and never parsed; after it, lines outside a brace value that hold no
// "=" are skipped.
//
// CPLReadLine keeps the longest line read in a buffer of its thread; the
// reader frees it when it is destroyed, so no call of the library leaves a
// buffer of a header's size behind.
class HeaderEntryReader {
 public:
  explicit HeaderEntryReader(FILE* stream) : stream_(stream) {}
  ~HeaderEntryReader();
  HeaderEntryReader(const HeaderEntryReader&) = delete;
  HeaderEntryReader& operator=(const HeaderEntryReader&) = delete;

  // The header's first line (normally "ENVI"); false when the file has none.
  bool ReadFirstLine(std::string& line);
  // Whose continuation lines an entry keeps. The others are read past
  // without being stored, and such an entry holds its opening line alone: a
  // reader that drops those entries need not copy them.
  enum class Keep { kAllLines, kManagedLines, kUnmanagedLines };

  // The next entry, its managed key looked up; false when the line reader
  // gives no more lines (at the end of the file, or where it gives up: the
  // stream's owner tells which). An unclosed brace value ends with the file.
  bool Next(HeaderEntry& entry, Keep keep = Keep::kAllLines);

  // From now on, each comment line (IsCommentLine) skipped between entries
  // is appended to `comments`, followed by a line feed, before the entry
  // after it is handed out.
  void CollectComments(std::string* comments) { comments_ = comments; }

 private:
  FILE* stream_;
  std::string* comments_ = nullptr;
  std::size_t lines_read_ = 0;
};

// --- Keys and values --------------------------------------------------------

// The key of an opening line: the text before its first "=", trailing blanks
// removed (never its first character) and every other blank turned into "_".
// Letter case is kept. A blank is the space character only; tabs are text.
std::string NormaliseKey(std::string_view opening_line);

// A key as its words read, for comparing what a user typed or a header
// spelt with the keys ENVI defines: ASCII lower case, each run of blanks,
// tabs and "_" one blank, none around it ("Byte  Order" and "byte_order"
// give "byte order"). The reader never uses it: it takes keys exactly as
// NormaliseKey gives them.
std::string CanonicalKey(std::string_view key);

// The value of an entry: the text after its first "=", leading blanks skipped.
std::string_view EntryValue(std::string_view entry_text);

// Leading and trailing blanks removed; a text of blanks only stays as it is.
// Inline: it runs once per list item.
inline std::string_view TrimSpacesView(std::string_view text) {
  std::size_t first = 0;
  while (first < text.size() && text[first] == ' ') ++first;
  if (first == text.size()) return text;
  std::size_t last = text.size();
  while (text[last - 1] == ' ') --last;
  return text.substr(first, last - first);
}
// With a "}" present: the trimmed text between the first "{" and the first
// "}" (after the first "{" when "}" comes first). Otherwise the text itself.
std::string_view TakeBraceContentView(std::string_view text);
// TrimSpacesView, then TakeBraceContentView when a "{" is present: the value
// every managed key is read from.
std::string_view CleanHeaderValueView(std::string_view text);

// Splits a cleaned list value at every ",", trims each item and hands it to
// `item`. The text after the last comma is always an item, so "" gives one
// empty item and "a," gives "a" and "".
template <typename ItemFn>
void ForEachListItem(std::string_view cleaned, ItemFn&& item) {
  const char* const data = cleaned.data();
  const std::size_t size = cleaned.size();
  std::size_t begin = 0;
  const auto emit = [&](std::size_t end) {
    item(TrimSpacesView(std::string_view(data + begin, end - begin)));
    begin = end + 1;
  };
  std::size_t i = 0;
  // Tuned: with the byte loop alone the header read misses 2x its floor (bench: plain_list_split).
#if defined(__SSE2__) && !defined(VARNHOLT_PLAIN_LIST_SPLIT)
  // Sixteen bytes a step: one compare gives a bit for each comma among them.
  const __m128i comma = _mm_set1_epi8(',');
  for (; i + 16 <= size; i += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
    for (auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, comma)));
         mask != 0; mask &= mask - 1) {
      emit(i + static_cast<std::size_t>(__builtin_ctz(mask)));
    }
  }
#endif
  for (; i < size; ++i) {
    if (data[i] == ',') emit(i);
  }
  item(TrimSpacesView(std::string_view(data + begin, size - begin)));
}

// The number of items ForEachListItem hands out: one more than the commas.
std::size_t CountListItems(std::string_view cleaned);

// --- Numbers ----------------------------------------------------------------

// atol as a 32-bit platform's C library reads it in the "C" locale: leading
// white space, an optional sign, decimal digits up to the first other
// character; 0 when there are none; saturates at the int32 limits.
std::int32_t ParseInteger(std::string_view text);
// The low eight bits of ParseInteger, unsigned: 256 gives 0, -1 gives 255.
std::uint8_t ParseByte(std::string_view text);
// atof in the "C" locale, whatever locale the host process has set.
double ParseReal(std::string_view text);
// strtod in the "C" locale, whatever locale the host process has set: the
// longest number at the start of `text` (white space before it skipped),
// with the bytes it took in `used` (0 for none). For readers of numbers
// that are not header values (tables, options), so that a host's decimal
// comma never changes what a file means.
double ParseRealPrefix(std::string_view text, std::size_t* used);

}  // namespace varnholt

#endif  // VARNHOLT_SRC_HEADER_HEADER_TEXT_H
