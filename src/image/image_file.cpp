/*
 * Opens an image from its data file or its header, and describes the parts of it that can be read.
 * Open finds the header, takes the record and the raw entries from it, derives the layout and the
 * rules for missing values, and only then opens the data and checks its length against the layout.
 * The window methods and ValueBytes read that layout, so they mean something only after Open has
 * succeeded.
 */
#include "image/image_file.h"

#include <cmath>

#include "header/data_file_locator.h"
#include "header/header_document.h"
#include "header/header_text.h"
#include "header/reader.h"
#include "platform/quiet_gdal.h"
#include "spectral/library_file.h"
#include "spectral/sample_conversion.h"

namespace varnholt {
namespace {

// A number that is the whole of `text` (blanks around it aside), as a value
// the header states rather than one it garbles: "abc" or "-9999 (none)"
// declare no data ignore value, where atof would make it 0.
std::optional<double> WholeReal(std::string_view text) {
  return ParseWholeReal(TrimSpacesView(text));
}

// A missing entry gives an empty list, the same as an entry without items.
std::vector<double> RealList(const std::string* value) {
  std::vector<double> numbers;
  if (value != nullptr) {
    ForEachListItem(*value, [&](std::string_view item) { numbers.push_back(ParseReal(item)); });
  }
  return numbers;
}

}  // namespace

// Searches from the end, so the last of several entries with one key wins. Keys are compared in
// their normalised form, and the pointer is good only until the next Open clears the entries.
const std::string* Image::Entry(const std::string& key) const {
  for (auto entry = entries_.rbegin(); entry != entries_.rend(); ++entry) {
    if (entry->key == key) return &entry->value;
  }
  return nullptr;
}

Status Image::Open(const char* path, const ImageOpenOptions& options) {
  // Clears the results of an earlier Open before anything can fail, so that its data file, layout
  // and lists are not taken for those of the new path.
  data_.Close();
  located_ = LocatedHeader();
  data_path_.clear();
  header_path_.clear();
  layout_ = CubeLayout();
  problem_ = LayoutProblem::kNone;
  entries_.clear();
  encoding_ = TextEncoding::kUtf8;
  data_ignore_value_.reset();
  fwhm_.clear();
  bbl_.clear();
  missing_ = MissingValues(std::nullopt, 0, {}, 0);
  file_size_ = 0;
  if (path == nullptr) return Status::Fail(Reason::kBadRequest);
  QuietGdalErrors quiet;
  LocateOptions locate;
  locate.also_whole_name = true;
  located_ = LocateHeader(path, locate);
  if (!located_.status) return located_.status;
  header_path_ = located_.path;
  // True when the path names the header itself; the data file then has to be searched for below,
  // instead of being the path.
  const bool header_given = header_path_ == path;
  if (header_given && !options.header_finds_data) return Status::Fail(Reason::kIsHeader);

  // One read: the record and the entries come from the same bytes.
  HeaderDocument document;
  if (const Status read = ReadHeaderDocument(header_path_, document); !read) return read;
  if (!IsEnviHeaderFirstLine(document.first_line)) return Status::Fail(Reason::kNotEnvi);
  info_ = std::move(document.info);
  info_.image_file = path;
  encoding_ = document.encoding;
  entries_.reserve(document.entries.size());
  for (DocumentEntry& entry : document.entries) {
    // Moves the strings out of the document, so from here on entries must be looked up with Entry,
    // which works only once this loop is done.
    entries_.push_back({std::move(entry.normalised_key), std::move(entry.value)});
  }
  if (const std::string* ignore = Entry("data_ignore_value"))
    data_ignore_value_ = WholeReal(*ignore);
  fwhm_ = RealList(Entry("fwhm"));
  bbl_ = RealList(Entry("bbl"));

  const bool library = IsSpectralLibraryHeader(info_);
  if (library && !options.library_as_image) return Status::Fail(Reason::kIsLibrary);
  // Works on a copy, so that the change for libraries affects the layout while info_ keeps the
  // band count the header states.
  ST_ImageHeaderInfo shape = info_;
  // A library's spectra are lines of its one band, whatever "bands" says.
  if (library) shape.bands = 1;
  // A header without an offset counts as 0. The exact problem stays in problem_, since the status
  // returned gives only the general reason.
  problem_ = ImageLayoutOf(shape, document.header_offset.value_or(0), layout_);
  if (problem_ != LayoutProblem::kNone) return Status::Fail(Reason::kUnsupportedData);
  // Has to follow the layout, whose data type and band count it needs.
  missing_ = MissingValues(data_ignore_value_, layout_.data_type, bbl_,
                           static_cast<std::size_t>(layout_.bands));

  const std::optional<std::uint64_t> end = CubeEnd(layout_);
  if (header_given) {
    // The end of the cube is passed along to the search, so it has to be computed before the data
    // file is known.
    const std::optional<DataFile> data = LocateDataFile(header_path_, end);
    if (!data) return Status::Fail(Reason::kNoDataFile);
    data_path_ = data->path;
  } else {
    data_path_ = path;
  }
  info_.image_file = data_path_;
  if (const Status opened = data_.Open(data_path_.c_str()); !opened) return opened;
  // An unknown size is taken as 0, which fails the length check for any cube that ends past 0.
  file_size_ = static_cast<std::uint64_t>(data_.Size().value_or(0));
  // A file shorter than its header describes may hold another header's
  // samples: none of it is read.
  if (!end || *end > file_size_) {
    // The file was opened just above, so it is closed again: a failed Open leaves no data to read.
    data_.Close();
    return Status::Fail(Reason::kShortData);
  }
  return Status::Ok();
}

// The windows list x, y, width, height, first band and number of bands, in that order.
ImageWindow Image::Whole() const {
  return {0, 0, layout_.samples, layout_.lines, 0, layout_.bands};
}

// One sample in every band. The position is not checked against the layout here, and neither are
// those given to Band and Line.
ImageWindow Image::Pixel(std::int64_t x, std::int64_t y) const {
  return {x, y, 1, 1, 0, layout_.bands};
}

ImageWindow Image::Band(std::int64_t band) const {
  return {0, 0, layout_.samples, layout_.lines, band, 1};
}

ImageWindow Image::Line(std::int64_t y) const {
  return {0, y, layout_.samples, 1, 0, layout_.bands};
}

// Size of one value in memory: as double it does not depend on the file, otherwise it is the
// stored width. With a width of 2, 100 values take 800 bytes as doubles and 200 in the other form.
std::size_t Image::ValueBytes(SampleForm form) const {
  return form == SampleForm::kDouble ? sizeof(double) : static_cast<std::size_t>(layout_.width);
}

}  // namespace varnholt
