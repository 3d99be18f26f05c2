/*
 * Splits a header file into normalised keys and uncleaned values, appended to the caller's vector
 * without clearing it.
 */
#include "header/header_entries.h"

#include <memory>

#include "header/header_text.h"
#include "platform/text_stream.h"

namespace varnholt {

Status ReadHeaderEntries(const std::string& header_path, std::vector<HeaderEntryText>& entries,
                         std::string& first_line) {
  Status opened;
  const std::unique_ptr<TextStream> text = TextStream::Open(header_path, opened);
  if (text == nullptr) return opened;
  {
    HeaderEntryReader reader(text->stream());
    reader.ReadFirstLine(first_line);
    HeaderEntry entry;
    while (reader.Next(entry)) {
      entries.push_back({NormaliseKey(entry.OpeningLine()), std::string(EntryValue(entry.text))});
    }
  }
  // Next returns false at a failed read as at the end, so the stream's status decides; entries
  // already appended stay.
  return text->EndStatus();
}

}  // namespace varnholt
