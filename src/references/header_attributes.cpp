/*
 * Converts parsed header entries to JSON attributes and looks up single lists by key. Both ways
 * split lists with Items, accept numbers through WholeNumber and decode texts in the one encoding
 * that EncodingOf picks for the whole header. Entry keys are lowered before they are compared, so
 * callers of the lookups must pass lower_key already in lower case.
 */
#include "references/header_attributes.h"

#include <cmath>
#include <string_view>

#include "header/header_text.h"
#include "header/text_encoding.h"
#include "platform/ascii_case.h"

namespace varnholt {
namespace {

bool IsLayoutKey(const std::string& lower_key) {
  static const char* const kLayoutKeys[] = {"samples",   "lines",      "bands",     "header_offset",
                                            "data_type", "interleave", "byte_order"};
  for (const char* key : kLayoutKeys) {
    if (lower_key == key) return true;
  }
  return false;
}

bool IsProseKey(const std::string& lower_key) {
  return lower_key == "description" || lower_key == "coordinate_system_string";
}

// A double holds every integer below 2^53 in magnitude exactly, so the cast loses nothing. Larger
// values and fractions stay doubles: 4.0 becomes 4, 0.5 stays 0.5.
nlohmann::json NumberValue(double value) {
  // Whole numbers stay integers, as the header wrote them.
  if (value == std::floor(value) && std::fabs(value) < 9007199254740992.0) {
    return static_cast<std::int64_t>(value);
  }
  return value;
}

std::vector<std::string> Items(std::string_view cleaned) {
  std::vector<std::string> items;
  ForEachListItem(cleaned, [&](std::string_view item) { items.emplace_back(item); });
  return items;
}

nlohmann::json ValueOf(const std::string& lower_key, std::string_view value,
                       TextEncoding encoding) {
  const std::string_view trimmed = TrimSpacesView(value);
  const std::string_view cleaned = CleanHeaderValueView(value);
  if (!HasOpeningBrace(trimmed) || IsProseKey(lower_key)) {
    if (const std::optional<double> number = WholeNumber(cleaned)) return NumberValue(*number);
    return DecodeHeaderText(cleaned, encoding);
  }
  const std::vector<std::string> items = Items(cleaned);
  nlohmann::json numbers = nlohmann::json::array();
  for (const std::string& item : items) {
    const std::optional<double> number = WholeNumber(item);
    // One item that is no number turns the whole list to texts, the earlier items included, so a
    // list never mixes numbers and texts: {1, 2, x} gives ["1", "2", "x"].
    if (!number) {
      nlohmann::json texts = nlohmann::json::array();
      for (const std::string& text : items) texts.push_back(DecodeHeaderText(text, encoding));
      return texts;
    }
    numbers.push_back(NumberValue(*number));
  }
  return numbers;
}

// A single key or value that is not valid UTF-8 makes the whole header Latin-1, so that all its
// texts are decoded alike; plain ASCII passes as UTF-8.
TextEncoding EncodingOf(const std::vector<HeaderEntryText>& entries) {
  for (const HeaderEntryText& entry : entries) {
    if (!IsValidUtf8(entry.key) || !IsValidUtf8(entry.value)) return TextEncoding::kLatin1;
  }
  return TextEncoding::kUtf8;
}

}  // namespace

std::optional<double> WholeNumber(std::string_view text) {
  return ParseWholeReal(TrimSpacesView(text));
}

nlohmann::json HeaderAttributes(const std::vector<HeaderEntryText>& entries) {
  const TextEncoding encoding = EncodingOf(entries);
  nlohmann::json attributes = nlohmann::json::object();
  for (const HeaderEntryText& entry : entries) {
    const std::string lower = AsciiLowered(entry.key);
    if (IsLayoutKey(lower)) continue;
    // Assigning replaces what an earlier entry stored under the same decoded key.
    attributes[DecodeHeaderText(entry.key, encoding)] = ValueOf(lower, entry.value, encoding);
  }
  return attributes;
}

// Searches from the end, so the first match is the last entry. The pointer leads into `entries`
// and holds only while that vector lives unchanged.
const HeaderEntryText* LastEntry(const std::vector<HeaderEntryText>& entries,
                                 const std::string& lower_key) {
  for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) {
    if (AsciiLowered(entry->key) == lower_key) return &*entry;
  }
  return nullptr;
}

std::optional<std::vector<double>> NumberList(const std::vector<HeaderEntryText>& entries,
                                              const std::string& lower_key, std::size_t count) {
  const HeaderEntryText* entry = LastEntry(entries, lower_key);
  if (entry == nullptr) return std::nullopt;
  const std::vector<std::string> items = Items(CleanHeaderValueView(entry->value));
  // The count must match exactly: a list of three asked for with `count` 2 gives nothing, not its
  // first two items.
  if (items.size() != count) return std::nullopt;
  std::vector<double> numbers;
  for (const std::string& item : items) {
    const std::optional<double> number = WholeNumber(item);
    if (!number) return std::nullopt;
    numbers.push_back(*number);
  }
  return numbers;
}

std::optional<std::vector<std::string>> TextList(const std::vector<HeaderEntryText>& entries,
                                                 const std::string& lower_key, std::size_t count) {
  const HeaderEntryText* entry = LastEntry(entries, lower_key);
  if (entry == nullptr) return std::nullopt;
  std::vector<std::string> items = Items(CleanHeaderValueView(entry->value));
  if (items.size() != count) return std::nullopt;
  // Judged from all entries, not just this one, so that the texts agree with those of
  // HeaderAttributes.
  const TextEncoding encoding = EncodingOf(entries);
  for (std::string& item : items) item = DecodeHeaderText(item, encoding);
  return items;
}

}  // namespace varnholt
