/*
 * Reads runs of samples from an image or library data file as doubles, and turns layouts, sizes
 * and read errors that cannot be handled into Failure messages. LayoutOf derives a CubeLayout from
 * a header, and a DataCube opens the data file with such a layout. RequireWhole compares the full
 * described size with the file, while ReadRun checks just the bytes it is about to read, so a
 * caller can do either.
 */
#include "data_cube.h"

#include "commands/tool_error.h"
#include "header/envi_codes.h"
#include "spectral/image_layout.h"
#include "spectral/sample_conversion.h"

namespace varnholt::tool {

// Throws on every path: the cases that break out of the switch reach the throw at the end. Callers
// rely on this and have no code for a return.
void RefuseLayout(const std::string& path, const ST_ImageHeaderInfo& info, LayoutProblem problem) {
  switch (problem) {
    case LayoutProblem::kDataType:
      throw Failure(path + " holds samples of data type " + DataTypeText(info.data_type) +
                    ", which the library does not convert");
    case LayoutProblem::kNegativeSize:
      throw Failure("the header of " + path + " gives negative sizes (samples " +
                    std::to_string(info.samples) + ", lines " + std::to_string(info.lines) +
                    ", bands " + std::to_string(info.bands) + ")");
    case LayoutProblem::kInterleave:
      throw Failure("the header of " + path + " gives interleave '" + info.interleave +
                    "'; it must be bsq, bil or bip");
    case LayoutProblem::kNegativeOffset:
    case LayoutProblem::kNone:
      break;
  }
  throw Failure("the header of " + path + " gives a negative header offset");
}

// `size` is what the file really holds; `library` selects how the described size is worded.
void RefuseShortData(const std::string& path, const CubeLayout& layout, std::uint64_t size,
                     bool library) {
  throw Failure(path + " holds " + std::to_string(size) + " bytes; its header describes " +
                DescribedSize(layout, library));
}

// A failure to locate the file or its header is reported first; the switch then explains `status`
// for an image that was located.
void RefuseImage(const std::string& path, const Image& image, const Status& status) {
  if (!image.located().status) RefuseLocated(path, image.located());
  const std::string& header = image.header_path();
  switch (status.reason) {
    case Reason::kIsHeader:
      throw Failure(path + " is a header; pass the data file whose header it is");
    case Reason::kNotEnvi:
      throw Failure(header + " is not an ENVI header: its first line is not 'ENVI'");
    case Reason::kNotText:
      throw Failure(header + " is not an ENVI header: it holds NUL bytes");
    case Reason::kUnsupportedData:
      // No break is needed here or after RefuseShortData, since both throw.
      RefuseLayout(path, image.info(), image.problem());
    case Reason::kShortData:
      RefuseShortData(path, image.layout(), image.file_size(), false);
    case Reason::kNoDataFile:
      throw Failure("no such file: " + path);
    default:
      throw Failure("cannot read " + path + ": " + StatusText(status));
  }
}

// A header without a header offset counts as 0, so its data starts at the first byte.
CubeLayout LayoutOf(const HeaderFile& header) {
  CubeLayout layout;
  // "header offset" is not a key the library manages, but one it reads for
  // its spectra.
  const LayoutProblem problem =
      ImageLayoutOf(header.info, header.document.header_offset.value_or(0), layout);
  if (problem != LayoutProblem::kNone) RefuseLayout(header.shown_path, header.info, problem);
  return layout;
}

DataCube::DataCube(const std::string& path, const CubeLayout& layout)
    : path_(path), layout_(layout) {
  // Through the file layer, which reads GDAL's virtual paths too.
  if (const Status opened = file_.Open(path.c_str()); !opened)
    throw Failure("cannot read " + path + ": " + StatusText(opened));
  // Taken once, on opening; later checks compare with this value. An unknown size becomes 0, which
  // makes any read of at least one byte fail as too short.
  size_ = static_cast<std::uint64_t>(file_.Size().value_or(0));
}

// A layout whose end cannot be given is refused like a short file. Extra bytes after the end are
// accepted.
void DataCube::RequireWhole(bool library) const {
  const std::optional<std::uint64_t> end = library ? LibraryEnd(layout_) : CubeEnd(layout_);
  if (!end || *end > size_) RefuseShortData(path_, layout_, size_, library);
}

std::vector<double> DataCube::ReadRun(std::uint64_t first, std::uint64_t count) {
  const std::optional<ByteSpan> span = SampleSpan(layout_, first, count);
  // Compared by subtraction because offset + bytes could wrap around; testing bytes first keeps
  // size_ - bytes from going below zero. With a size of 100 and a span of 40 bytes, offset 60
  // passes and 61 is refused.
  if (!span || span->bytes > size_ || span->offset > size_ - span->bytes) {
    throw Failure(path_ + " is too short: it holds " + std::to_string(size_) +
                  " bytes, fewer than the header describes");
  }
  // Allocated only after the check above, so a header with huge sizes cannot ask for a buffer
  // larger than the file.
  std::vector<unsigned char> raw(span->bytes);
  if (!file_.Seek(static_cast<std::int64_t>(span->offset))) {
    throw Failure("cannot read " + path_ + " at byte " + std::to_string(span->offset));
  }
  // Can still fall short after the size check, for instance on a device error or when the file
  // shrank since it was opened.
  if (file_.Read(raw.data(), raw.size()) != raw.size()) {
    throw Failure("cannot read " + path_ + " at byte " + std::to_string(span->offset) + ": " +
                  StatusText(file_.ShortReadStatus()));
  }
  std::vector<double> values(count);
  ConvertSamples(raw.data(), layout_.data_type, layout_.byte_order, count, values.data());
  return values;
}

// Gives `samples` values, starting where SpectrumStart places the line; a line it has no start for
// is refused before anything is read.
std::vector<double> DataCube::ReadLine(std::int64_t line) {
  const std::optional<std::uint64_t> first = SpectrumStart(layout_, line);
  if (!first) throw Failure("line " + std::to_string(line) + " is outside " + path_);
  return ReadRun(*first, static_cast<std::uint64_t>(layout_.samples));
}

}  // namespace varnholt::tool
