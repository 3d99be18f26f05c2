/*
 * Opens an ENVI spectral library by its data file's path or, if the options allow, its header's,
 * and reads spectra as stored bytes, floats or doubles. Open settles the state the other methods
 * use: the record, the entries, the layout, the missing-value rules and the open data file. Read
 * is where sample bytes come off the disk: ReadStored calls it for each distinct index and ReadAll
 * for each piece, while ReadValues and ReadAllValues build on those two. Reads need a successful
 * Open, whereas the lookups work on whatever Open has kept.
 */
#include "spectral/library_file.h"

#include "header/header_document.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <new>
#include <numeric>

#include "header/data_file_locator.h"
#include "header/envi_codes.h"
#include "header/header_document.h"
#include "header/header_text.h"
#include "header/reader.h"
#include "platform/quiet_gdal.h"
#include "spectral/data_layout.h"
#include "spectral/sample_conversion.h"
#include "spectral/sample_types.h"

namespace varnholt {
namespace {

// Whole spectra are read and converted in pieces of about this many bytes,
// which stay in the cache between the read and the conversion.
constexpr std::size_t kPieceBytes = 256 * 1024;

// The words of `text` in ASCII lower case, one space between them: blanks,
// tabs and "_" separate words, as in keys.
std::string FoldedWords(std::string_view text) {
  // A separator is only remembered, and written as one blank before the next word, so those at
  // either end vanish: "_ENVI  Spectral_Library " becomes "envi spectral library".
  std::string folded;
  bool gap = false;
  for (const char c : text) {
    if (c == ' ' || c == '\t' || c == '_') {
      gap = !folded.empty();
      continue;
    }
    if (gap) folded += ' ';
    gap = false;
    folded += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return folded;
}

// A value that is one finite number and nothing else ("-1.23e34", "+5");
// nothing for text, several numbers or none.
std::optional<double> WholeNumber(std::string_view text) {
  return ParseWholeReal(TrimSpacesView(text));
}

std::vector<double> NumberList(const HeaderEntryText* entry) {
  std::vector<double> numbers;
  // A missing entry gives an empty list, so the result of Find can be passed in untested.
  if (entry == nullptr) return numbers;
  ForEachListItem(CleanHeaderValueView(entry->value),
                  [&](std::string_view item) { numbers.push_back(ParseReal(item)); });
  return numbers;
}

}  // namespace

bool IsSpectralLibraryType(std::string_view file_type) {
  return FoldedWords(file_type) == "envi spectral library";
}

bool IsSpectralLibraryHeader(const ST_ImageHeaderInfo& info) {
  return IsSpectralLibraryType(info.file_type);
}

Status SpectralLibraryFile::Open(const char* path, const LibraryOpenOptions& options) {
  // Everything from an earlier Open is dropped before the first check, so a refusal cannot leave
  // the previous library's record or sizes to be shown as this one's.
  data_.Close();
  data_path_.clear();
  header_path_.clear();
  located_ = LocatedHeader();
  info_ = CImageHeaderInfo().info;  // a scale factor of 1 without the key
  layout_ = LibraryLayout();
  entries_.clear();
  encoding_ = TextEncoding::kUtf8;
  data_ignore_value_.reset();
  fwhm_.clear();
  bbl_.clear();
  data_size_.reset();
  if (path == nullptr) return Status::Fail(Reason::kBadRequest);
  QuietGdalErrors quiet;
  LocateOptions locate;
  locate.also_whole_name = true;
  located_ = LocateHeader(path, locate);
  if (!located_.status.ok()) return located_.status;
  header_path_ = located_.path;
  // The locator finds a header's own path (lib.hdr, lib.sli.hdr) as its
  // header; read as a library, its text would be taken for samples.
  const bool header_given = located_.path == path;
  if (header_given && !options.header_finds_data) return Status::Fail(Reason::kIsHeader);
  data_path_ = path;

  // One read: the record, the entries and the extras all come from the same
  // bytes, so a header replaced meanwhile cannot give entries of another.
  HeaderDocument document;
  if (const Status read = ReadHeaderDocument(header_path_, document); !read) return read;
  // The record is moved out of the document, so from here on info_ is the one to read.
  info_ = std::move(document.info);
  // Names the path that was given until the data file is settled further down, so that a refusal
  // in between still has a file to name.
  info_.image_file = path;
  if (!IsEnviHeaderFirstLine(document.first_line)) return Status::Fail(Reason::kNotEnvi);
  if (!IsSpectralLibraryHeader(info_)) return Status::Fail(Reason::kNotLibrary);
  entries_.reserve(document.entries.size());
  for (DocumentEntry& entry : document.entries) {
    entries_.push_back({std::move(entry.normalised_key), std::move(entry.joined_value)});
  }
  encoding_ = document.encoding;
  // Find searches entries_, so these three lookups have to come after the loop that fills it. An
  // ignore value that is not one finite number leaves the optional empty, and no sample is then
  // matched against it.
  if (const HeaderEntryText* ignore = Find("data_ignore_value")) {
    data_ignore_value_ = WholeNumber(CleanHeaderValueView(ignore->value));
  }
  fwhm_ = NumberList(Find("fwhm"));
  bbl_ = NumberList(Find("bbl"));

  layout_ = LayoutOf(info_, document.header_offset.value_or(0));
  // An interleave the header does not name leaves where the samples lie
  // unknown, for a library's one band too: every face refuses it alike.
  if (layout_.sample_bytes == 0 || layout_.samples < 0 || layout_.spectra < 0 ||
      layout_.header_offset < 0 || !InterleaveOf(info_.interleave, 1)) {
    return Status::Fail(Reason::kUnsupportedData);
  }
  if (header_given) {
    // The layout has to be known by now, because the search is given the byte position at which
    // the last spectrum ends.
    const std::optional<DataFile> data = LocateDataFile(header_path_, LibraryEnd(AsCube(layout_)));
    if (!data) return Status::Fail(Reason::kNoDataFile);
    data_path_ = data->path;
  }
  info_.image_file = data_path_;
  if (const Status opened = data_.Open(data_path_.c_str()); !opened) return opened;
  data_size_ = static_cast<std::uint64_t>(data_.Size().value_or(0));
  // A file shorter than its header says is not read at all: the spectra it
  // holds may belong to another header (a library caught between its two
  // renames).
  if (const Status held = CheckLibrarySize(AsCube(layout_), *data_size_); !held) {
    // Read and ReadAll test whether the file is open, so closing it makes them refuse after this
    // failure. The size stays in data_size_ for the message.
    data_.Close();
    return held;
  }
  return Status::Ok();
}

// Walks backwards so that the last of several entries with one key wins. The pointer leads into
// entries_ and is good until the next Open clears them.
const HeaderEntryText* SpectralLibraryFile::Find(std::string_view key) const {
  for (auto entry = entries_.rbegin(); entry != entries_.rend(); ++entry) {
    if (entry->key == key) return &*entry;
  }
  return nullptr;
}

std::string SpectralLibraryFile::NameOf(std::int64_t index) const {
  const std::vector<std::string>& names = info_.spectra_names;
  // The sign is tested before the cast, which would turn -1 into a huge index. A header may name
  // fewer spectra than it declares; those past the end of the list get an empty name.
  if (index < 0 || static_cast<std::uint64_t>(index) >= names.size()) return {};
  return Decoded(names[static_cast<std::size_t>(index)]);
}

std::optional<std::int32_t> SpectralLibraryFile::IndexOfName(std::string_view name) const {
  // Names beyond the last spectrum are left out, so the index returned can be read: with 5 names
  // and 3 spectra, 3 are compared. The clamp covers a negative count left by a refused header.
  const std::size_t named =
      std::min(info_.spectra_names.size(), static_cast<std::size_t>(std::max(count(), 0)));
  for (std::size_t i = 0; i < named; ++i) {
    if (Decoded(info_.spectra_names[i]) == name) return static_cast<std::int32_t>(i);
  }
  return std::nullopt;
}

bool SpectralLibraryFile::EndsWithLastSpectrum() const {
  if (!data_size_ || layout_.sample_bytes <= 0) return false;
  const std::optional<std::uint64_t> end = LibraryEnd(AsCube(layout_));
  return end && *end == *data_size_;
}

void SpectralLibraryFile::MarkMissing(const double* values, std::size_t count,
                                      std::vector<bool>& missing) const {
  const auto samples = static_cast<std::size_t>(std::max(layout_.samples, 0));
  const MissingValues is_missing(data_ignore_value_, info_.data_type, bbl_, samples);
  missing.assign(count, false);
  // Without samples there is no position within a spectrum, and the remainder below would divide
  // by zero. Otherwise the remainder picks the band: with 4 samples, value 9 is sample 1 of
  // spectrum 2.
  if (samples == 0) return;
  for (std::size_t i = 0; i < count; ++i) missing[i] = is_missing(values[i], i % samples);
}

Status SpectralLibraryFile::Read(std::int32_t first, std::int32_t count, void* buffer,
                                 std::size_t buffer_size) {
  if (!data_.IsOpen() || buffer == nullptr) return Status::Fail(Reason::kBadRequest);
  // The range is tested by subtraction because first + count could overflow. With 10 spectra,
  // first 8 and count 3, 3 exceeds the 2 that are left and is refused; first 10 with count 0 is
  // accepted as an empty read.
  if (first < 0 || count < 0 || count > layout_.spectra - first) {
    return Status::Fail(Reason::kNoSuchSpectrum);
  }
  const std::optional<Extent> start =
      SpectrumExtent(layout_.sample_bytes, layout_.samples, first, layout_.header_offset);
  if (!start) return Status::Fail(Reason::kUnsupportedData);
  // The product is taken in 64 bits, as two 32-bit factors may exceed 32 bits.
  if (std::uint64_t{start->bytes} * static_cast<std::uint32_t>(count) != buffer_size) {
    return Status::Fail(Reason::kSizeMismatch);
  }
  QuietGdalErrors quiet;
  if (!data_.Seek(start->offset)) return Status::Fail(Reason::kShortData);
  if (data_.Read(buffer, buffer_size) != buffer_size) {
    // The read came up short, so an ok status must not be passed on as success; it is replaced by
    // kShortData.
    return data_.ShortReadStatus().ok() ? Status::Fail(Reason::kShortData)
                                        : data_.ShortReadStatus();
  }
  return Status::Ok();
}

Status SpectralLibraryFile::ReadStored(const std::vector<std::int32_t>& indexes,
                                       std::vector<unsigned char>& stored) {
  // All indexes are checked before anything is allocated or read, so a bad one leaves the caller's
  // vector as it was.
  for (const std::int32_t index : indexes) {
    if (index < 0 || index >= layout_.spectra) return Status::Fail(Reason::kNoSuchSpectrum);
  }
  const std::size_t bytes =
      static_cast<std::size_t>(layout_.samples) * static_cast<std::size_t>(layout_.sample_bytes);
  try {
    stored.assign(indexes.size() * bytes, 0);
  } catch (const std::bad_alloc&) {
    return Status::Fail(Reason::kSystem, ENOMEM);
  }
  // In file order, each spectrum once: a repeat is copied from the first.
  std::vector<std::size_t> order(indexes.size());
  // Holds positions in `indexes`, sorted by the index found there. For indexes {5, 2, 5} it
  // becomes {1, 0, 2}: spectrum 2 is read into slot 1, spectrum 5 into slot 0, and slot 2 is
  // copied from slot 0.
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return indexes[a] < indexes[b]; });
  for (std::size_t k = 0; k < order.size(); ++k) {
    unsigned char* into = stored.data() + order[k] * bytes;
    // Sorting puts equal indexes side by side, so a look at the position before finds each repeat,
    // and that slot has already been filled.
    if (k > 0 && indexes[order[k]] == indexes[order[k - 1]]) {
      std::copy_n(stored.data() + order[k - 1] * bytes, bytes, into);
      continue;
    }
    if (const Status read = Read(indexes[order[k]], 1, into, bytes); !read) return read;
  }
  return Status::Ok();
}

Status SpectralLibraryFile::ReadValues(const std::vector<std::int32_t>& indexes,
                                       std::vector<double>& values) {
  std::vector<unsigned char> stored;
  if (const Status read = ReadStored(indexes, stored); !read) return read;
  const std::size_t count = indexes.size() * static_cast<std::size_t>(layout_.samples);
  try {
    values.assign(count, 0.0);
  } catch (const std::bad_alloc&) {
    return Status::Fail(Reason::kSystem, ENOMEM);
  }
  // The bytes are still in the header's order, so the conversion is told that order as well as the
  // data type.
  ConvertSamples(stored.data(), info_.data_type, info_.byte_order, count, values.data());
  return Status::Ok();
}

Status SpectralLibraryFile::ReadAllValues(double* out) {
  // A refused header can leave negative sizes in the layout, which the casts would make huge; they
  // count as 0.
  const std::size_t values = static_cast<std::size_t>(std::max(layout_.spectra, 0)) *
                             static_cast<std::size_t>(std::max(layout_.samples, 0));
  // The size is computed here from the layout and not given by the caller, so it cannot reveal a
  // short buffer: `out` must have room for count x samples doubles.
  return ReadAll(Samples::kFloat64, out, values * sizeof(double));
}

// For each piece of whole spectra, Read fetches the bytes, they are converted if doubles are
// needed, the missing flags are set, and last comes the narrowing to float or the byte reversal.
// If a later piece fails, `out` and `missing` keep what the earlier ones wrote.
Status SpectralLibraryFile::ReadAll(Samples as, void* out, std::size_t out_size, bool* missing) {
  if (!data_.IsOpen() || (out == nullptr && layout_.spectra > 0)) {
    return Status::Fail(Reason::kBadRequest);
  }
  const auto samples = static_cast<std::size_t>(std::max(layout_.samples, 0));
  const auto sample_bytes = static_cast<std::size_t>(std::max(layout_.sample_bytes, 0));
  const std::size_t total = static_cast<std::size_t>(std::max(layout_.spectra, 0)) * samples;
  const std::size_t width = as == Samples::kStored    ? sample_bytes
                            : as == Samples::kFloat32 ? sizeof(float)
                                                      : sizeof(double);
  if (total * width != out_size) return Status::Fail(Reason::kSizeMismatch);
  // Besides saving work for an empty library, this keeps spectrum_bytes from being 0 through a
  // sample count of 0 in the division below.
  if (total == 0) return Status::Ok();
  const bool reverse = sample_bytes > 1 && IsBigEndian(info_.byte_order) != kHostIsBigEndian;
  const MissingValues is_missing(data_ignore_value_, info_.data_type, bbl_, samples);
  try {
    const std::size_t spectrum_bytes = samples * sample_bytes;
    // As many whole spectra as fit in a piece, but at least one and no more than there are. A
    // spectrum of 1000 samples of 4 bytes takes 4000 bytes, so 262144 / 4000 gives 65; one larger
    // than a piece gives 0, which is raised to 1.
    const auto piece = static_cast<std::int32_t>(std::clamp<std::size_t>(
        kPieceBytes / spectrum_bytes, 1, static_cast<std::size_t>(layout_.spectra)));
    // The stored samples go straight into `out` when it takes them; the
    // doubles are needed for any other output and for the missing flags.
    const bool into_out = as == Samples::kStored;
    // Doubles for float64 output are written directly into `out`. Stored output needs a separate
    // buffer for them just when flags are wanted, float32 output in either case.
    const bool doubles_apart = as != Samples::kFloat64 && missing != nullptr;
    const bool need_doubles = as == Samples::kFloat32 || doubles_apart;
    std::vector<unsigned char> stored(into_out ? 0
                                               : static_cast<std::size_t>(piece) * spectrum_bytes);
    std::vector<double> converted(need_doubles ? static_cast<std::size_t>(piece) * samples : 0);
    auto* bytes_out = static_cast<unsigned char*>(out);
    // Counted in values and not bytes, so each output scales it by its own sample width.
    std::size_t done = 0;  // values
    for (std::int32_t first = 0; first < layout_.spectra; first += piece) {
      const std::int32_t count = std::min(piece, layout_.spectra - first);
      const std::size_t values = static_cast<std::size_t>(count) * samples;
      unsigned char* raw = into_out ? bytes_out + done * sample_bytes : stored.data();
      if (const Status read = Read(first, count, raw, values * sample_bytes); !read) return read;
      double* as_doubles =
          as == Samples::kFloat64 ? reinterpret_cast<double*>(bytes_out) + done : converted.data();
      if (as == Samples::kFloat64 || need_doubles) {
        ConvertSamples(raw, info_.data_type, info_.byte_order, values, as_doubles);
      }
      if (missing != nullptr) {
        for (std::size_t i = 0; i < values; ++i) {
          missing[done + i] = is_missing(as_doubles[i], i % samples);
        }
      }
      if (as == Samples::kFloat32) {
        float* floats = reinterpret_cast<float*>(bytes_out) + done;
        for (std::size_t i = 0; i < values; ++i) floats[i] = static_cast<float>(as_doubles[i]);
      }
      // This has to come after the conversion, which reads `raw` in the header's byte order;
      // reversing sooner would have the missing flags judged on scrambled values.
      if (into_out && reverse) {
        for (std::size_t i = 0; i < values; ++i) {
          ReverseBytes(raw + i * sample_bytes, static_cast<std::int32_t>(sample_bytes));
        }
      }
      done += values;
    }
    return Status::Ok();
  } catch (const std::bad_alloc&) {
    return Status::Fail(Reason::kSystem, ENOMEM);
  }
}

}  // namespace varnholt
