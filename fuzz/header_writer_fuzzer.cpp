// Arbitrary bytes as an old header, plus changes to the record read from it.
// The input is the header, optionally followed by a NUL byte and a list of
// changes (see ApplyChanges). SaveENVIHeader must succeed exactly when the
// header is an ENVI header (and still there), leaving a header that reads
// back with the record's values and that holds every unmanaged entry of the
// old one verbatim, or fail and leave the old bytes untouched; either way no
// temporary file stays behind.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "header/header_text.h"
#include "varnholt/image_header_info.h"

namespace {

using varnholt::fuzz::ScratchDir;

// Reads the change list: each change is an operation byte and its argument.
class Changes {
 public:
  explicit Changes(std::string_view bytes) : bytes_(bytes) {}
  bool empty() const { return bytes_.empty(); }
  std::uint8_t Byte() {
    if (bytes_.empty()) return 0;
    const auto b = static_cast<std::uint8_t>(bytes_[0]);
    bytes_.remove_prefix(1);
    return b;
  }
  template <typename T>
  T Number() {
    T value{};
    const std::size_t n = std::min(sizeof(T), bytes_.size());
    std::memcpy(&value, bytes_.data(), n);
    bytes_.remove_prefix(n);
    return value;
  }
  std::string Text() {
    const std::size_t wanted = Byte() % 48;
    const std::size_t n = std::min(wanted, bytes_.size());
    std::string text(bytes_.substr(0, n));
    bytes_.remove_prefix(n);
    return text;
  }

 private:
  std::string_view bytes_;
};

// Returns false when the record now points at a data file without a header,
// where the save must fail.
bool ApplyChanges(Changes changes, ST_ImageHeaderInfo& record, const ScratchDir& dir) {
  bool header_present = true;
  while (!changes.empty()) {
    switch (changes.Byte() % 17) {
      case 0:
        record.samples = changes.Number<std::int32_t>();
        break;
      case 1:
        record.lines = changes.Number<std::int32_t>();
        break;
      case 2:
        record.bands = changes.Number<std::int32_t>();
        break;
      case 3:
        record.data_type = changes.Number<std::int32_t>();
        break;
      case 4:
        record.byte_order = changes.Byte();
        break;
      case 5:
        record.classes = changes.Number<std::int32_t>();
        break;
      case 6:
        record.file_type = changes.Text();
        break;
      case 7:
        record.interleave = changes.Text();
        break;
      case 8:
        record.wavelength_units = changes.Text();
        break;
      case 9:
        record.description = changes.Text();
        break;
      case 10:
        record.band_names.push_back(changes.Text());
        break;
      case 11:
        record.spectra_names.push_back(changes.Text());
        break;
      case 12:
        record.class_names.push_back(changes.Text());
        break;
      case 13:
        record.wavelength.push_back(changes.Number<double>());
        break;
      case 14:
        record.class_lookup.push_back(changes.Byte());
        break;
      case 15:
        record.band_names.clear();
        record.wavelength.clear();
        record.class_lookup.clear();
        break;
      default:
        record.image_file = dir.Path("elsewhere.img");
        header_present = false;
        break;
    }
  }
  return header_present;
}

// A text the header keeps as it is: no line break, brace, comma or NUL
// (header lines are C strings), no blank at either end, not empty.
bool Plain(const std::string& text) {
  return !text.empty() &&
         text.find_first_of(std::string_view("\r\n{},\0", 7)) == std::string::npos &&
         text.front() != ' ' && text.back() != ' ';
}

bool AllPlain(const std::vector<std::string>& items) {
  for (const std::string& item : items) {
    if (!Plain(item)) return false;
  }
  return true;
}

// The managed keys the old header names, by their test text, as the writer
// finds them.
std::set<std::string_view> KeysNamedBy(const std::string& header_path) {
  std::set<std::string_view> keys;
  FILE* stream = std::fopen(header_path.c_str(), "rb");
  if (stream == nullptr) return keys;
  varnholt::HeaderEntryReader entries(stream);
  std::string first;
  entries.ReadFirstLine(first);
  varnholt::HeaderEntry entry;
  while (entries.Next(entry)) {
    if (entry.managed_key != nullptr) keys.insert(entry.managed_key->test_text);
  }
  std::fclose(stream);
  return keys;
}

// The old header's lines as a plain reader splits them: at LF, CRLF or a
// lone CR.
std::vector<std::string_view> PlainLines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t begin = 0;
  while (begin < text.size()) {
    const std::size_t end = text.find_first_of("\r\n", begin);
    if (end == std::string_view::npos) {
      lines.push_back(text.substr(begin));
      break;
    }
    lines.push_back(text.substr(begin, end - begin));
    begin = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
  }
  return lines;
}

// Whether an opening line's key is managed, decided here from the header
// rules themselves rather than by the library's entry reader: the key before
// the first "=", trailing blanks dropped, blanks made "_", tested for each
// managed key's text as a substring; "default_bands" is never managed.
bool PlainlyManaged(std::string_view opening_line) {
  std::string key(opening_line.substr(0, opening_line.find('=')));
  while (key.size() > 1 && key.back() == ' ') key.pop_back();
  std::replace(key.begin(), key.end(), ' ', '_');
  if (key.find("default_bands") != std::string::npos) return false;
  static const char* const kTexts[] = {"description",
                                       "samples",
                                       "lines",
                                       "bands",
                                       "file_type",
                                       "data_type",
                                       "interleave",
                                       "byte_order",
                                       "wavelength_units",
                                       "reflectance_scale_factor",
                                       "band_names",
                                       "spectra_names",
                                       "wavelength",
                                       "classes",
                                       "class_names",
                                       "class_lookup"};
  for (const char* text : kTexts) {
    if (key.find(text) != std::string::npos) return true;
  }
  return false;
}

// Every line of every unmanaged entry of `old_header` (its opening line and
// its continuation lines) stands in `written`, as a line of its own, in the
// old order. Empty lines are not looked for: GDAL's line reader may see one
// where a CRLF straddles its 128-byte reads.
void CheckUnmanagedEntriesKept(std::string_view old_header, std::string_view written) {
  const std::vector<std::string_view> old_lines = PlainLines(old_header);
  const std::vector<std::string_view> new_lines = PlainLines(written);
  std::size_t next = 0;  // where in new_lines the search goes on
  const auto find = [&](std::string_view line) {
    if (line.empty()) return;
    while (next < new_lines.size() && new_lines[next] != line) ++next;
    FUZZ_CHECK(next < new_lines.size());
    ++next;
  };
  for (std::size_t i = 1; i < old_lines.size(); ++i) {
    const std::string_view opening = old_lines[i];
    if (opening.find('=') == std::string_view::npos) continue;
    const bool managed = PlainlyManaged(opening);
    if (!managed) find(opening);
    const bool continues =
        opening.find('{') != std::string_view::npos && opening.find('}') == std::string_view::npos;
    while (continues && ++i < old_lines.size()) {
      if (!managed) find(old_lines[i]);
      if (old_lines[i].find('}') != std::string_view::npos) break;
    }
  }
}

// Fails, showing both texts, when they differ.
void CheckSameText(const std::string& saved, const std::string& read, const char* field) {
  if (saved == read) return;
  std::fprintf(stderr, "%s saved as \"%s\", read back as \"%s\"\n", field, saved.c_str(),
               read.c_str());
  varnholt::fuzz::Fail(__FILE__, __LINE__, "texts differ");
}

void CheckReadBack(const ST_ImageHeaderInfo& saved, const ST_ImageHeaderInfo& read,
                   const std::set<std::string_view>& named) {
  FUZZ_CHECK(read.reflectance_scale_factor == 1.0);
  // Required keys are rewritten where the old header had them; the optional
  // ones are always written.
  const auto written = [&](std::string_view key) { return named.count(key) != 0; };
  if (written("samples")) FUZZ_CHECK(read.samples == saved.samples);
  if (written("lines")) FUZZ_CHECK(read.lines == saved.lines);
  if (written("bands")) FUZZ_CHECK(read.bands == saved.bands);
  if (written("data_type")) FUZZ_CHECK(read.data_type == saved.data_type);
  if (written("byte_order")) FUZZ_CHECK(read.byte_order == saved.byte_order);
  FUZZ_CHECK(read.classes == saved.classes);
  if (written("file_type") && Plain(saved.file_type)) {
    CheckSameText(saved.file_type, read.file_type, "file type");
  }
  if (written("interleave") && Plain(saved.interleave)) {
    CheckSameText(saved.interleave, read.interleave, "interleave");
  }
  if (written("description") && Plain(saved.description)) {
    CheckSameText(saved.description, read.description, "description");
  }
  if (Plain(saved.wavelength_units)) {
    CheckSameText(saved.wavelength_units, read.wavelength_units, "wavelength units");
  }
  if (AllPlain(saved.band_names)) FUZZ_CHECK(read.band_names == saved.band_names);
  if (AllPlain(saved.spectra_names)) FUZZ_CHECK(read.spectra_names == saved.spectra_names);
  if (AllPlain(saved.class_names)) FUZZ_CHECK(read.class_names == saved.class_names);
  FUZZ_CHECK(read.class_lookup == saved.class_lookup);
  FUZZ_CHECK(read.wavelength.size() == saved.wavelength.size());
  for (std::size_t i = 0; i < saved.wavelength.size(); ++i) {
    const double want = saved.wavelength[i];
    const double got = read.wavelength[i];
    // Written with ten significant digits.
    if (std::isfinite(want) && std::fabs(want) > 1e-300 && std::fabs(want) < 1e300) {
      FUZZ_CHECK(std::fabs(got - want) <= 1e-9 * std::fabs(want));
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace varnholt::fuzz;
  static const ScratchDir dir;
  const std::string_view input = AsText(data, size);
  const std::size_t nul = input.find('\0');
  const std::string_view header = input.substr(0, nul);
  const Changes changes(nul == std::string_view::npos ? std::string_view() : input.substr(nul + 1));

  SetFailureContext("");
  dir.Clear();
  const std::string data_path = dir.Path("scene.img");
  const std::string header_path = dir.Path("scene.hdr");
  WriteFileBytes(data_path, "");
  WriteFileBytes(header_path, header);
  const std::string listing = dir.Listing();

  CImageHeaderInfo object;
  FUZZ_CHECK(object.ReadImageHeaderInfo(data_path.c_str()));
  const bool header_present = ApplyChanges(changes, object.info, dir);
  const std::set<std::string_view> named = KeysNamedBy(header_path);
  const ST_ImageHeaderInfo before_save = object.info;

  const bool saved = object.SaveENVIHeader();
  FUZZ_CHECK(dir.Listing() == listing);
  // Only an ENVI header is rewritten (the input holds no NUL byte).
  const std::string_view first_line = header.substr(0, header.find_first_of("\r\n"));
  FUZZ_CHECK(saved == (header_present && varnholt::IsEnviHeaderFirstLine(first_line)));
  if (!saved) {
    FUZZ_CHECK(ReadFileBytes(header_path) == header);
    return 0;
  }
  const std::string written = ReadFileBytes(header_path);
  SetFailureContext("written header:\n" + written);
  CImageHeaderInfo again;
  FUZZ_CHECK(again.ReadImageHeaderInfo(data_path.c_str()));
  CheckReadRecord(again.info, written);
  CheckReadBack(before_save, again.info, named);
  CheckUnmanagedEntriesKept(header, written);
  return 0;
}
