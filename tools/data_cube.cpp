#include "data_cube.h"

#include "envi_codes.h"
#include "spectral/image_layout.h"
#include "spectral/sample_conversion.h"
#include "commands/tool_error.h"

namespace varnholt::tool {

CubeLayout LayoutOf(const HeaderFile& header) {
  const ST_ImageHeaderInfo& info = header.info;
  const std::string& path = header.shown_path;
  CubeLayout layout;
  // "header offset" is not a key the library manages, but one it reads for
  // its spectra.
  switch (ImageLayoutOf(info, header.extras.header_offset.value_or(0), layout)) {
    case LayoutProblem::kNone:
      return layout;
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
      break;
  }
  throw Failure("the header of " + path + " gives a negative header offset");
}

DataCube::DataCube(const std::string& path, const CubeLayout& layout)
    : path_(path), layout_(layout) {
  // Through the file layer, which reads GDAL's virtual paths too.
  if (const Status opened = file_.Open(path.c_str()); !opened)
    throw Failure("cannot read " + path + ": " + StatusText(opened));
  size_ = static_cast<std::uint64_t>(file_.Size().value_or(0));
}

void DataCube::RequireWhole(bool library) const {
  const std::optional<std::uint64_t> end = library ? LibraryEnd(layout_) : CubeEnd(layout_);
  if (end && *end <= size_) return;
  const auto count = [](std::int64_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
  };
  std::string described = count(layout_.samples, "sample", "samples") + " x " +
                          (library ? count(layout_.lines, "spectrum", "spectra")
                                   : count(layout_.lines, "line", "lines") + " x " +
                                         count(layout_.bands, "band", "bands")) +
                          " x " + count(layout_.width, "byte", "bytes");
  if (layout_.offset > 0)
    described += " after a header offset of " + std::to_string(layout_.offset);
  throw Failure(path_ + " holds " + std::to_string(size_) + " bytes; its header describes " +
                (end ? std::to_string(*end) : std::string("more than 2^64")) + " (" + described +
                ")");
}

std::vector<double> DataCube::ReadRun(std::uint64_t first, std::uint64_t count) {
  const std::optional<ByteSpan> span = SampleSpan(layout_, first, count);
  if (!span || span->bytes > size_ || span->offset > size_ - span->bytes) {
    throw Failure(path_ + " is too short: it holds " + std::to_string(size_) +
                  " bytes, fewer than the header describes");
  }
  std::vector<unsigned char> raw(span->bytes);
  if (!file_.Seek(static_cast<std::int64_t>(span->offset))) {
    throw Failure("cannot read " + path_ + " at byte " + std::to_string(span->offset));
  }
  if (file_.Read(raw.data(), raw.size()) != raw.size()) {
    throw Failure("cannot read " + path_ + " at byte " + std::to_string(span->offset) + ": " +
                  StatusText(file_.ShortReadStatus()));
  }
  std::vector<double> values(count);
  ConvertSamples(raw.data(), layout_.data_type, layout_.byte_order, count, values.data());
  return values;
}

std::vector<double> DataCube::ReadLine(std::int64_t line) {
  const std::optional<std::uint64_t> first = SpectrumStart(layout_, line);
  if (!first) throw Failure("line " + std::to_string(line) + " is outside " + path_);
  return ReadRun(*first, static_cast<std::uint64_t>(layout_.samples));
}

std::vector<double> DataCube::ReadPixel(std::int64_t x, std::int64_t y) {
  RequireWhole(false);
  const auto bands = static_cast<std::uint64_t>(layout_.bands);
  const auto first = [&](std::int64_t band) {
    const std::optional<std::uint64_t> number = SampleNumber(layout_, x, y, band);
    if (!number) {
      throw Failure("pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") is outside " +
                    path_);
    }
    return *number;
  };
  if (layout_.interleave == Interleave::kBip) return ReadRun(first(0), bands);
  std::vector<double> values;
  values.reserve(bands);
  for (std::int64_t band = 0; band < layout_.bands; ++band) {
    values.push_back(ReadRun(first(band), 1).front());
  }
  return values;
}

}  // namespace varnholt::tool
