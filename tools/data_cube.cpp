#include "data_cube.h"

#include "envi_codes.h"
#include "envi_keys.h"
#include "spectral/sample_conversion.h"
#include "tool_error.h"

namespace varnholt::tool {

CubeLayout LayoutOf(const HeaderFile& header) {
  const ST_ImageHeaderInfo& info = header.info;
  CubeLayout layout;
  layout.samples = info.samples;
  layout.lines = info.lines;
  layout.bands = info.bands;
  layout.data_type = info.data_type;
  layout.byte_order = info.byte_order;
  layout.width = SampleWidth(info.data_type);
  const std::string& path = header.shown_path;
  if (layout.width == 0) {
    throw Failure(path + " holds samples of data type " + DataTypeText(info.data_type) +
                  ", which the library does not convert");
  }
  if (info.samples < 0 || info.lines < 0 || info.bands < 0) {
    throw Failure("the header of " + path + " gives negative sizes (samples " +
                  std::to_string(info.samples) + ", lines " + std::to_string(info.lines) +
                  ", bands " + std::to_string(info.bands) + ")");
  }
  const std::string interleave = CanonicalKey(info.interleave);
  if (interleave == "bil") {
    layout.interleave = Interleave::kBil;
  } else if (interleave == "bip") {
    layout.interleave = Interleave::kBip;
  } else if (interleave == "bsq" || (interleave.empty() && info.bands <= 1)) {
    layout.interleave = Interleave::kBsq;
  } else {
    throw Failure("the header of " + path + " gives interleave '" + info.interleave +
                  "'; it must be bsq, bil or bip");
  }
  // Not a key the library manages, but one it reads for its spectra.
  if (const std::optional<std::int32_t> offset = header.extras.header_offset) {
    if (*offset < 0) throw Failure("the header of " + path + " gives a negative header offset");
    layout.offset = static_cast<std::uint64_t>(*offset);
  }
  return layout;
}

DataCube::DataCube(const std::string& path, const CubeLayout& layout)
    : path_(path), layout_(layout) {
  // Through the file layer, which reads GDAL's virtual paths too.
  if (const Status opened = file_.Open(path.c_str()); !opened)
    throw Failure("cannot read " + path + ": " + StatusText(opened));
  size_ = static_cast<std::uint64_t>(file_.Size().value_or(0));
}

std::int64_t DataCube::LinesHeld() const {
  const std::uint64_t line_bytes =
      static_cast<std::uint64_t>(layout_.samples) * static_cast<std::uint64_t>(layout_.width);
  if (line_bytes == 0 || size_ <= layout_.offset) return line_bytes == 0 ? layout_.lines : 0;
  const std::uint64_t held = (size_ - layout_.offset) / line_bytes;
  return held < static_cast<std::uint64_t>(layout_.lines) ? static_cast<std::int64_t>(held)
                                                          : layout_.lines;
}

std::vector<double> DataCube::ReadRun(std::uint64_t first, std::uint64_t count) {
  const auto width = static_cast<std::uint64_t>(layout_.width);
  std::uint64_t position = 0;
  std::uint64_t bytes = 0;
  std::uint64_t end = 0;
  if (__builtin_mul_overflow(first, width, &position) ||
      __builtin_add_overflow(position, layout_.offset, &position) ||
      __builtin_mul_overflow(count, width, &bytes) ||
      __builtin_add_overflow(position, bytes, &end) || end > size_) {
    throw Failure(path_ + " is too short: it holds " + std::to_string(size_) +
                  " bytes, fewer than the header describes");
  }
  std::vector<unsigned char> raw(bytes);
  if (!file_.Seek(static_cast<std::int64_t>(position)) ||
      file_.Read(raw.data(), raw.size()) != raw.size()) {
    throw Failure("cannot read " + path_ + " at byte " + std::to_string(position));
  }
  std::vector<double> values(count);
  ConvertSamples(raw.data(), layout_.data_type, layout_.byte_order, count, values.data());
  return values;
}

std::vector<double> DataCube::ReadLine(std::int64_t line) {
  const auto samples = static_cast<std::uint64_t>(layout_.samples);
  return ReadRun(static_cast<std::uint64_t>(line) * samples, samples);
}

std::vector<double> DataCube::ReadPixel(std::int64_t x, std::int64_t y) {
  const auto samples = static_cast<std::uint64_t>(layout_.samples);
  const auto lines = static_cast<std::uint64_t>(layout_.lines);
  const auto bands = static_cast<std::uint64_t>(layout_.bands);
  const auto ux = static_cast<std::uint64_t>(x);
  const auto uy = static_cast<std::uint64_t>(y);
  if (layout_.interleave == Interleave::kBip) return ReadRun((uy * samples + ux) * bands, bands);
  std::vector<double> values;
  values.reserve(bands);
  for (std::uint64_t band = 0; band < bands; ++band) {
    const std::uint64_t sample = layout_.interleave == Interleave::kBsq
                                     ? (band * lines + uy) * samples + ux
                                     : (uy * bands + band) * samples + ux;
    values.push_back(ReadRun(sample, 1).front());
  }
  return values;
}

}  // namespace varnholt::tool
