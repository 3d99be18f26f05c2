/*
 * Reads an image one line at a time from its data file and hands it over as doubles, the bands of
 * a pixel together. Open comes first, since it sets the layout, the missing-sample test and the
 * scale that Read applies. Read moves the file position and reuses the member buffers, so two
 * threads cannot share one object.
 */
#include "identify/image_lines.h"

#include <cmath>
#include <limits>

#include "spectral/sample_conversion.h"

namespace varnholt {

Status ImageLines::Open(const std::string& path, const BandHeader& header,
                        const CubeLayout& layout) {
  layout_ = layout;
  missing_ = MissingSamples(header.data_ignore_value, layout.data_type);
  const double scale = header.info.reflectance_scale_factor;
  // A factor of 0, NaN or infinity would ruin the division in Read; 1 leaves the values as stored.
  scale_ = std::isfinite(scale) && scale != 0 ? scale : 1;
  if (const Status opened = file_.Open(path.c_str()); !opened) return opened;
  const std::optional<std::uint64_t> end = CubeEnd(layout_);
  const std::optional<std::int64_t> size = file_.Size();
  // A file longer than the layout needs is accepted.
  if (!end || !size || static_cast<std::uint64_t>(*size) < *end) {
    return Status::Fail(Reason::kShortData);
  }
  return Status::Ok();
}

// `first` and `count` are in samples, not bytes; a partial read counts as failure.
bool ImageLines::ReadAt(std::uint64_t first, std::uint64_t count, unsigned char* out) {
  const std::optional<ByteSpan> span = SampleSpan(layout_, first, count);
  if (!span || !file_.Seek(static_cast<std::int64_t>(span->offset))) return false;
  return file_.Read(out, span->bytes) == span->bytes;
}

Status ImageLines::Read(std::int64_t line, std::vector<double>& pixels) {
  const auto samples = static_cast<std::size_t>(layout_.samples);
  const auto bands = static_cast<std::size_t>(layout_.bands);
  const auto width = static_cast<std::size_t>(layout_.width);
  raw_.resize(samples * bands * width);
  converted_.resize(samples * bands);
  pixels.resize(samples * bands);
  if (layout_.interleave == Interleave::kBsq) {
    for (std::size_t b = 0; b < bands; ++b) {
      const std::uint64_t first =
          (static_cast<std::uint64_t>(b) * static_cast<std::uint64_t>(layout_.lines) +
           static_cast<std::uint64_t>(line)) *
          samples;
      if (!ReadAt(first, samples, raw_.data() + b * samples * width)) {
        return Status::Fail(Reason::kShortData);
      }
    }
  } else if (!ReadAt(static_cast<std::uint64_t>(line) * samples * bands, samples * bands,
                     raw_.data())) {
    return Status::Fail(Reason::kShortData);
  }
  // BIP is already in the order of `pixels`. BSQ, as gathered above, and BIL both arrive band
  // after band, so one transposition serves both.
  const bool bip = layout_.interleave == Interleave::kBip;
  ConvertSamples(raw_.data(), layout_.data_type, layout_.byte_order, samples * bands,
                 bip ? pixels.data() : converted_.data());
  if (!bip) {
    for (std::size_t b = 0; b < bands; ++b) {
      for (std::size_t x = 0; x < samples; ++x) pixels[x * bands + b] = converted_[b * samples + x];
    }
  }
  for (double& v : pixels) {
    // The ignore value is in stored units, so it is tested before dividing: -9999 under a scale of
    // 10000 would become -0.9999 and no longer match.
    v = missing_(v) || !std::isfinite(v) ? std::numeric_limits<double>::quiet_NaN() : v / scale_;
  }
  return Status::Ok();
}

}  // namespace varnholt
