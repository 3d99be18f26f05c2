/*
 * Judges a parsed ENVI header by what the library reads from it and by the size of the data file
 * beside it, and returns the findings sorted by line. CheckHeader reads a file and CheckHeaderText
 * parses bytes; both go through CheckDocument to a Checker. Its key checks come first, then the
 * dimensions, which store the numbers that the list and data file checks compare with. A number
 * that could not be read stays empty, and comparisons that need it are skipped, so one bad value
 * does not cause a row of false mismatches.
 */
#include "check/header_check.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <optional>
#include <set>

#include "check/closest_names.h"
#include "header/data_file_locator.h"
#include "header/envi_codes.h"
#include "header/header_text.h"
#include "header/known_keys.h"
#include "header/number_forms.h"
#include "platform/path.h"
#include "spectral/data_layout.h"
#include "spectral/library_file.h"

namespace varnholt {
namespace {

std::string Quoted(std::string_view text) {
  return "'" + std::string(text) + "'";
}

std::string FileName(const std::string& path) {
  return std::string(SplitPath(path).name);
}

// Copies the items, so the list does not depend on the value it was cut from.
std::vector<std::string> ListItems(std::string_view cleaned_value) {
  std::vector<std::string> items;
  ForEachListItem(cleaned_value, [&](std::string_view item) { items.emplace_back(item); });
  return items;
}

bool IsList(const ManagedKey& row) {
  return IsListForm(row.form);
}

// The line of the first byte that is no UTF-8.
std::size_t FirstNonUtf8Line(std::string_view bytes) {
  // Lines can be tested one by one because no multi-byte UTF-8 sequence contains a line feed; a
  // sequence cut off by one is invalid in its own line. If every line is valid the result is 0,
  // which a finding takes as the whole file.
  std::size_t line = 1;
  for (std::size_t begin = 0; begin < bytes.size(); ++line) {
    std::size_t end = bytes.find('\n', begin);
    if (end == std::string_view::npos) end = bytes.size();
    if (!IsValidUtf8(bytes.substr(begin, end - begin))) return line;
    begin = end + 1;
  }
  return 0;
}

// Keeps references to the path and the document, so both must outlive it. Run moves the findings
// out of the member, so a Checker serves for one run.
class Checker {
 public:
  Checker(const std::string& path, const HeaderDocument& document) : path_(path), doc_(document) {}

  std::vector<Finding> Run(const std::vector<std::string>* directory_names) {
    // A nul_line of 0 means there is no NUL byte. This return and the next one skip all other
    // checks, whose findings would mean little for something that is no header.
    if (doc_.nul_line != 0) {
      Error(doc_.nul_line, "nul-byte",
            "NUL byte: this is a binary file, not a header, and the library refuses it");
      return std::move(findings_);
    }
    if (!IsEnviHeaderFirstLine(doc_.first_line)) {
      Error(1, "not-envi",
            "the first line is not 'ENVI': not an ENVI header, and the library refuses it");
      return std::move(findings_);
    }
    // The encoding is one verdict on the whole document; the finding points at the first line that
    // rules out UTF-8.
    if (doc_.encoding == TextEncoding::kLatin1) {
      Warning(FirstNonUtf8Line(doc_.bytes), "not-utf8",
              "text that is not UTF-8; it is read as Latin-1");
    }
    CheckKeys();
    CheckDimensions();
    CheckLists();
    CheckDataFile(directory_names);
    std::stable_sort(findings_.begin(), findings_.end(),
                     [](const Finding& a, const Finding& b) { return a.line < b.line; });
    return std::move(findings_);
  }

 private:
  void Add(std::size_t line, Severity severity, std::string code, std::string message) {
    findings_.push_back({path_, line, severity, std::move(code), std::move(message)});
  }
  void Error(std::size_t line, std::string code, std::string message) {
    Add(line, Severity::kError, std::move(code), std::move(message));
  }
  void Warning(std::size_t line, std::string code, std::string message) {
    Add(line, Severity::kWarning, std::move(code), std::move(message));
  }

  // Messages are UTF-8, so raw header bytes pass through here before they are quoted.
  std::string Text(std::string_view raw) const { return doc_.Decoded(raw); }

  // Spelling, letter case, substrings and repeats of the keys.
  void CheckKeys() {
    // Managed keys are told apart by their table row and not by their text, so two different
    // spellings that land in one row count as a repeat. Other keys have no row and go by their
    // normalised text.
    std::map<const ManagedKey*, std::size_t> managed_lines;
    std::map<std::string, std::size_t> other_lines;
    for (const DocumentEntry& entry : doc_.entries) {
      const std::string key = Text(entry.key);
      const std::string canonical = CanonicalKey(entry.key);
      // The entry still goes through the checks below, since its key can be wrong as well.
      if (entry.unclosed) {
        Error(entry.line, "unclosed-brace",
              "the value of " + Quoted(key) +
                  " opens a '{' that is never closed; every line to the end joins it");
      }
      if (entry.row == nullptr) {
        CheckUnreadKey(entry, key, canonical);
        const auto [first, inserted] = other_lines.emplace(entry.normalised_key, entry.line);
        if (!inserted) {
          Warning(entry.line, "duplicate-key",
                  Quoted(key) + " is given again (first at line " + std::to_string(first->second) +
                      ")");
        }
        // Everything below reads entry.row, which is null for this entry.
        continue;
      }
      // Leading underscores do not count as a difference. For an entry in the row with the test
      // text `samples`, the normalised key `_samples` passes, while `my_samples` is reported as a
      // substring match.
      const std::string_view taken = entry.row->test_text;
      std::string_view plain = entry.normalised_key;
      while (!plain.empty() && plain.front() == '_') plain.remove_prefix(1);
      if (plain != taken) {
        Warning(entry.line, "substring-key",
                Quoted(key) + " is read as " + Quoted(entry.row->written_key) +
                    " by the library, which takes any key holding " + Quoted(taken));
        // The key may be a proper ENVI key that merely contains the managed one, or a slip of the
        // pen; CheckSpelling stays silent for the former.
        CheckSpelling(entry, key, canonical);
      }
      const auto [first, inserted] = managed_lines.emplace(entry.row, entry.line);
      if (!inserted) {
        Warning(entry.line, "duplicate-key",
                Quoted(entry.row->written_key) + " is given again (first at line " +
                    std::to_string(first->second) + "); the library takes the last value" +
                    (IsList(*entry.row) ? ", and joins the items of every list" : ""));
      }
    }
  }

  // A key spelt so that the library passes it by although its words are a
  // key the library reads.
  void CheckUnreadKey(const DocumentEntry& entry, const std::string& key,
                      const std::string& canonical) {
    // UnreadManagedKey knows only the rows of the table. The header offset is looked up by its
    // normalised key with doc_.Find, so its other spellings are tested by hand.
    const ManagedKey* meant = UnreadManagedKey(entry);
    if (meant != nullptr ||
        (canonical == "header offset" && entry.normalised_key != "header_offset")) {
      // What the library ends up with depends on the form of the value it missed. A null `meant`
      // stands for the header offset here and keeps the 0.
      std::string reads = "0";
      if (meant != nullptr && IsTextForm(meant->form)) reads = "no text";
      if (meant != nullptr && IsList(*meant)) reads = "no list";
      if (meant != nullptr && meant->form == ValueForm::kReal) reads = "the default 1";
      Error(entry.line, "unread-key",
            Quoted(key) +
                " is not read by the library, which takes keys in lower case with one "
                "blank between words (" +
                Quoted(canonical) + "); it reads " + reads + " instead");
      // Stops here so that one key is not reported as misspelt too.
      return;
    }
    // Keys the command reads beside the library's, by the same rules.
    for (std::string_view own : {"data ignore value", "bbl", "fwhm", "z plot titles"}) {
      std::string normalised(own);
      std::replace(normalised.begin(), normalised.end(), ' ', '_');
      // The canonical form shows that the words are right, the normalised form that the spelling
      // is not the one looked up. A key that already normalises to `data_ignore_value` raises
      // nothing.
      if (canonical == own && entry.normalised_key != normalised) {
        Warning(entry.line, "unread-key",
                Quoted(key) +
                    " is not read by the varnholt command, which takes keys as the "
                    "library does, in lower case with one blank between words (" +
                    Quoted(own) + ")");
        return;
      }
    }
    CheckSpelling(entry, key, canonical);
  }

  void CheckSpelling(const DocumentEntry& entry, const std::string& key,
                     const std::string& canonical) {
    const std::vector<std::string>& known = KnownEnviKeys();
    // Exact keys leave first, or a valid key could be reported as a misspelling of a similar one.
    if (std::find(known.begin(), known.end(), canonical) != known.end()) return;
    for (const std::string& candidate : known) {
      // Short keys lie within an edit or two of unrelated words, so the allowance follows the
      // candidate's length: none up to 4 characters, one from 5 to 7, two from 8. `sampels` is one
      // swap from the 7 characters of `samples` and is within its limit. The first candidate that
      // fits is suggested, not the nearest.
      const std::size_t limit = candidate.size() >= 8 ? 2 : candidate.size() >= 5 ? 1 : 0;
      if (limit > 0 && EditDistance(canonical, candidate, limit) <= limit) {
        Warning(entry.line, "misspelt-key",
                Quoted(key) + " is no ENVI key; did you mean " + Quoted(candidate) + "?");
        return;
      }
    }
  }

  // The last entry the library stores into the row of `test_text`.
  const DocumentEntry* Managed(std::string_view test_text) const {
    for (auto entry = doc_.entries.rbegin(); entry != doc_.entries.rend(); ++entry) {
      if (entry->row != nullptr && entry->row->test_text == test_text) return &*entry;
    }
    return nullptr;
  }

  // Keeps a key from being reported as missing when CheckKeys has already reported it as unread.
  // It takes the written form with blanks, such as `data type`, while Managed takes the test text,
  // `data_type`.
  bool HasUnreadSpelling(std::string_view written_key) const {
    return std::any_of(doc_.entries.begin(), doc_.entries.end(), [&](const DocumentEntry& e) {
      return e.row == nullptr && CanonicalKey(e.key) == written_key;
    });
  }

  // A count or code that must be a whole number from 0 up.
  std::optional<std::int64_t> Whole(const DocumentEntry* entry, std::string_view written_key,
                                    bool required) {
    // An absent entry gives an empty result either way; `required` decides only whether that is a
    // finding.
    if (entry == nullptr) {
      if (required && !HasUnreadSpelling(written_key)) {
        Error(0, "missing-key", Quoted(written_key) + " is missing");
      }
      return std::nullopt;
    }
    // ParseWholeInteger decides whether the text is a whole number at all, while ParseInteger,
    // used in the message and below, gives what the library makes of it.
    const std::optional<std::int64_t> value = ParseWholeInteger(TrimSpacesView(entry->value));
    if (!value) {
      Error(entry->line, "not-a-number",
            Quoted(written_key) + " is " + Quoted(Text(entry->value)) +
                ", not a whole number; the library reads " +
                std::to_string(ParseInteger(entry->value)));
      return std::nullopt;
    }
    if (*value < 0) {
      Error(entry->line, "negative", Quoted(written_key) + " is negative: " + Text(entry->value));
      return std::nullopt;
    }
    // The library's reading of the number is the one that counts.
    const std::int32_t read = ParseInteger(entry->value);
    // An int32_t cannot hold 3000000000, so `read` differs from the value and is returned in its
    // place. The size check then reckons with the same number as the library.
    if (read != *value) {
      Warning(entry->line, "saturated",
              Quoted(written_key) + " is " + Text(entry->value) + ", beyond " +
                  std::to_string(read) + "; the library reads " + std::to_string(read));
      return read;
    }
    return value;
  }

  void CheckDimensions() {
    samples_ = Whole(Managed("samples"), "samples", true);
    lines_ = Whole(Managed("lines"), "lines", true);
    bands_ = Whole(Managed("bands"), "bands", true);
    const DocumentEntry* type = Managed("data_type");
    data_type_ = Whole(type, "data type", true);
    if (data_type_) {
      const DataType* known = FindDataType(*data_type_);
      if (known == nullptr) {
        Error(type->line, "unknown-data-type",
              "data type " + std::to_string(*data_type_) + " is no ENVI data type code");
        // Clearing the unknown code is what allows CheckDataFile to use FindDataType's result
        // without a null test.
        data_type_.reset();
      } else if (!known->converted) {
        Warning(type->line, "complex-data-type",
                "data type " + DataTypeText(known->code) +
                    ": the library does not convert complex samples to spectra");
      }
    }
    // Needs bands_, set above; an unknown count is taken as one band, so an empty interleave is
    // not held against a header whose bands are already in doubt.
    if (const DocumentEntry* interleave = Managed("interleave")) {
      // The readers' own verdict; an empty value does for one band.
      if (!InterleaveOf(interleave->value, bands_.value_or(1))) {
        Error(interleave->line, "bad-interleave",
              "interleave is " + Quoted(Text(interleave->value)) + "; it must be " +
                  InterleaveChoices());
      }
    }
    if (const DocumentEntry* order = Managed("byte_order")) {
      const std::string value(TrimSpacesView(order->value));
      // Compared as text, so `01` is reported just as `2` is; the message adds the library's own
      // reading.
      if (value != "0" && value != "1") {
        Warning(order->line, "bad-byte-order",
                "byte order is " + Quoted(Text(order->value)) + "; it must be " +
                    ByteOrderChoices() + ", and the library reads " +
                    ByteOrderText(ParseByte(order->value)));
      }
    } else if (!HasUnreadSpelling("byte order")) {
      Warning(0, "missing-key",
              "'byte order' is missing; samples are read as little endian, and common readers "
              "refuse the file");
    }
    const DocumentEntry* offset = doc_.Find("header_offset");
    if (offset == nullptr) {
      if (!HasUnreadSpelling("header offset")) {
        Warning(0, "missing-key", "'header offset' is missing; it is taken as 0");
      }
      // An absent offset counts as 0, so the size of the data file is still checked. An offset
      // that is present but bad stays empty, and the size is then not compared.
      offset_ = 0;
    } else {
      offset_ = Whole(offset, "header offset", false);
    }
    if (const DocumentEntry* factor = Managed("reflectance_scale_factor")) {
      const double value = ParseReal(factor->value);
      if (value != 1.0) {
        Warning(factor->line, "scale-factor",
                "reflectance scale factor is " + Text(factor->value) +
                    "; a rewrite of the header by the library declares 1");
      }
    }
  }

  bool IsSpectralLibrary() const {
    const DocumentEntry* type = Managed("file_type");
    return type != nullptr && IsSpectralLibraryType(type->value);
  }

  // Items in every entry the library joins into the list of `test_text`, or
  // of an unmanaged key by its normalised name.
  struct ListFacts {
    std::size_t count = 0;
    // 0 while no entry was found, which CheckCount takes as nothing to report.
    std::size_t line = 0;
    std::vector<std::string> items;
  };
  // Items are copied only on request, since most count checks need no texts; CheckDuplicates and
  // the band name rule in CheckLists read `items` and depend on it.
  ListFacts ManagedList(std::string_view test_text, bool keep_items) const {
    ListFacts facts;
    for (const DocumentEntry& entry : doc_.entries) {
      if (entry.row == nullptr || entry.row->test_text != test_text) continue;
      // With several entries the last line wins, and the findings about the joined list point
      // there.
      facts.line = entry.line;
      // Added up over the entries because the library joins them: wavelength lists of 3 and 4
      // items count as 7.
      facts.count += CountListItems(entry.value);
      if (keep_items) {
        for (std::string& item : ListItems(entry.value)) facts.items.push_back(std::move(item));
      }
    }
    return facts;
  }
  // Unlike ManagedList, this counts the one entry that Find returns and joins nothing.
  ListFacts OtherList(std::string_view normalised_key) const {
    ListFacts facts;
    if (const DocumentEntry* entry = doc_.Find(normalised_key)) {
      facts.line = entry->line;
      facts.count = CountListItems(entry->value);
    }
    return facts;
  }

  void CheckCount(const ListFacts& list, std::string_view key, std::optional<std::int64_t> wanted,
                  std::string_view of) {
    // Silent when the list is absent or the count to compare with could not be read, which has its
    // own finding.
    if (list.line == 0 || !wanted || static_cast<std::int64_t>(list.count) == *wanted) return;
    Warning(list.line, "count-mismatch",
            Quoted(key) + " has " + std::to_string(list.count) + " items for " +
                std::to_string(*wanted) + " " + std::string(of));
  }

  void CheckDuplicates(const ListFacts& list, std::string_view key) {
    // The views point into list.items, which does not change while the set exists.
    std::set<std::string_view> seen;
    std::size_t repeated = 0;
    std::string first;
    for (const std::string& item : list.items) {
      // For a, b, a, b, a the third, fourth and fifth inserts fail: `repeated` ends at 3 and
      // `first` is a. Names are compared as raw bytes and decoded only for the message.
      if (!seen.insert(item).second && repeated++ == 0) first = item;
    }
    if (repeated > 0) {
      Warning(list.line, "duplicate-name",
              Quoted(key) + " names " + Quoted(Text(first)) + " more than once" +
                  (repeated > 1 ? " (" + std::to_string(repeated) + " repeats in all)" : "") +
                  "; a name then picks only the first");
    }
  }

  void CheckLists() {
    const bool library = IsSpectralLibrary();
    if (library && bands_ && *bands_ != 1) {
      // Managed cannot return null here, because bands_ has a value only when that entry was found
      // and read.
      Warning(Managed("bands")->line, "library-bands",
              "'bands' is " + std::to_string(*bands_) +
                  " in a spectral library, which has one band: every reader takes it as one, "
                  "and so is its data file judged");
    }
    // In a library the values of one spectrum run along the samples, in an image along the bands,
    // so wavelengths and the like are counted against a different number.
    const std::optional<std::int64_t> per_spectrum = library ? samples_ : bands_;
    const std::string_view of = library ? "samples" : "bands";
    const ListFacts band_names = ManagedList("band_names", true);
    const ListFacts spectra_names = ManagedList("spectra_names", true);
    CheckCount(ManagedList("wavelength", false), "wavelength", per_spectrum, of);
    // A library's one band has one name, whatever its samples; a library
    // resampled to response functions names each sample's band instead.
    const bool per_sample = library && samples_ &&
                            band_names.items.size() == static_cast<std::size_t>(*samples_);
    // In a library of 200 samples and one band, 200 band names are matched with the samples and a
    // single name with the band. 50 names fit neither and are reported as 50 items for 1 band.
    CheckCount(band_names, "band names", per_sample ? samples_ : bands_,
               per_sample ? "samples" : "bands");
    CheckCount(OtherList("fwhm"), "fwhm", per_spectrum, of);
    CheckCount(OtherList("bbl"), "bbl", per_spectrum, of);
    CheckCount(spectra_names, "spectra names", lines_, "lines");
    CheckDuplicates(band_names, "band names");
    CheckDuplicates(spectra_names, "spectra names");
  }

  void CheckDataFile(const std::vector<std::string>* directory_names) {
    std::optional<std::uint64_t> expected;
    std::string formula;
    // A library is one band whatever its header declares, as every reader
    // of it takes it: its size has no factor of bands.
    const bool library = IsSpectralLibrary();
    const std::optional<std::int64_t> bands = library ? std::optional<std::int64_t>(1) : bands_;
    if (samples_ && lines_ && bands && data_type_ && offset_) {
      const auto width = static_cast<std::uint64_t>(FindDataType(*data_type_)->width);
      std::uint64_t bytes = 0;
      // Whole lets no negative number through, so the casts keep the values. On overflow
      // `expected` stays empty and the size is not compared, rather than compared with a wrapped
      // number.
      const bool fits =
          !__builtin_mul_overflow(static_cast<std::uint64_t>(*samples_),
                                  static_cast<std::uint64_t>(*lines_), &bytes) &&
          !__builtin_mul_overflow(bytes, static_cast<std::uint64_t>(*bands), &bytes) &&
          !__builtin_mul_overflow(bytes, width, &bytes) &&
          !__builtin_add_overflow(bytes, static_cast<std::uint64_t>(*offset_), &bytes);
      if (fits) {
        expected = bytes;
        // With offset 0, 100 samples, 50 lines, 3 bands and 4-byte samples this reads "0 + 100 x
        // 50 x 3 x 4 = 60000 bytes".
        formula = std::to_string(*offset_) + " + " + std::to_string(*samples_) + " x " +
                  std::to_string(*lines_) + " x " + std::to_string(*bands) + " x " +
                  std::to_string(width) + " = " + std::to_string(*expected) + " bytes";
      }
    }
    // Runs even when `expected` is empty, so a missing data file is found whatever the header's
    // numbers are like.
    const std::optional<DataFile> data = LocateDataFile(path_, expected, directory_names);
    const std::string name = FileName(path_);
    if (!data) {
      const std::string stem = name.substr(0, name.size() - 4);
      Error(0, "no-data-file",
            "no data file beside the header (looked for " + stem + " and " + stem + ".*)");
      return;
    }
    // A shorter file is refused by every reader; a longer one is read as
    // other ENVI readers read it, the bytes after the last sample unread.
    if (expected && data->size < *expected) {
      Error(0, "data-size",
            "the data file " + FileName(data->path) + " holds " + std::to_string(data->size) +
                " bytes; the header describes " + formula);
    } else if (expected && data->size > *expected) {
      Warning(0, "data-size",
              "the data file " + FileName(data->path) + " holds " + std::to_string(data->size) +
                  " bytes; the header describes " + formula +
                  ", and the bytes after them are "
                  "not read");
    }
    // NAME.ext.hdr beside NAME.ext: the library's classes look for NAME.hdr.
    const std::string data_name = FileName(data->path);
    // The 4 is the length of `.hdr`. `cube.img` beside `cube.img.hdr` gives 8 + 4 = 12 and is
    // reported, with `cube.hdr` as the name looked for. `cube.img` beside `cube.hdr` differs in
    // length, and `cube` beside `cube.hdr` has no dot, so both pass.
    if (data_name.find('.') != std::string::npos && data_name.size() + 4 == name.size()) {
      Warning(0, "whole-name-header",
              "the header is named after the whole data file name; the library's classes look "
              "for " +
                  data_name.substr(0, data_name.rfind('.')) +
                  ".hdr (the varnholt command "
                  "finds both)");
    }
  }

  const std::string& path_;
  const HeaderDocument& doc_;
  std::vector<Finding> findings_;
  // Set by CheckDimensions, which must therefore run before CheckLists and CheckDataFile. Empty
  // means missing, not a whole number, negative or, for the data type, unknown; a value that is
  // present is never below 0.
  std::optional<std::int64_t> samples_, lines_, bands_, data_type_, offset_;
};

// The reason a header could not be read, as a sentence about it.
std::string UnreadableText(const std::string& path, const Status& status) {
  // CheckHeader does not come here with kNotText, as it passes such a document on to the checks.
  switch (status.reason) {
    case Reason::kNoDataFile:
      return "no such file: " + path;
    case Reason::kIsDirectory:
      return path + " is a directory";
    case Reason::kNotRegularFile:
      return path + " is not a regular file";
    case Reason::kTooLarge:
      return path + " is too large to be an ENVI header";
    default:
      return "cannot read " + path + ": " + StatusText(status);
  }
}

}  // namespace

// Finds the managed key whose words an entry has although no row took it. An entry with a row is
// being read, so the answer is null, as it is for words that match no written key.
const ManagedKey* UnreadManagedKey(const DocumentEntry& entry) {
  if (entry.row != nullptr) return nullptr;
  const std::string canonical = CanonicalKey(entry.key);
  for (const ManagedKey& row : ManagedKeys()) {
    if (canonical == row.written_key) return &row;
  }
  return nullptr;
}

std::vector<Finding> CheckDocument(const std::string& header_path, const HeaderDocument& document,
                                   const std::vector<std::string>* directory_names) {
  return Checker(header_path, document).Run(directory_names);
}

std::vector<Finding> CheckHeader(const std::string& header_path,
                                 const std::vector<std::string>* directory_names) {
  HeaderDocument document;
  const Status read = ReadHeaderDocument(header_path, document);
  // A NUL byte is a finding of its own, at its line.
  if (!read && read.reason != Reason::kNotText) {
    return {{header_path, 0, Severity::kError, "unreadable", UnreadableText(header_path, read)}};
  }
  return CheckDocument(header_path, document, directory_names);
}

std::vector<Finding> CheckHeaderText(const std::string& header_path, std::string bytes,
                                     const std::vector<std::string>* directory_names) {
  // The parsed document is a temporary that lives until CheckDocument returns, as long as the
  // Checker refers to it. The text comes from `bytes`; the path still labels the findings and
  // guides the search for the data file.
  return CheckDocument(header_path, ParseHeaderDocument(std::move(bytes)), directory_names);
}

}  // namespace varnholt
