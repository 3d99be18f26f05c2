/*
 * Works out where samples lie in an ENVI data file from the sizes its header gives. A pixel
 * position or a library line first becomes a sample number, counted from the header offset;
 * SampleSpan then turns that number into a byte position by applying the sample width and the
 * offset. Sizes and positions go through overflow-checked arithmetic, and an empty result stands
 * for one that cannot be represented. The end computed for a library serves both the size check
 * and the message about it.
 */
#include "spectral/data_layout.h"

#include <initializer_list>
#include <limits>
#include <string>

namespace varnholt {
namespace {

// The product of `factors` and `plus` added, or nothing when a factor is
// negative or the result passes 64 bits.
std::optional<std::uint64_t> Checked(std::initializer_list<std::int64_t> factors,
                                     std::uint64_t plus = 0) {
  std::uint64_t product = 1;
  for (const std::int64_t factor : factors) {
    // The sign is tested before the cast, which would turn a negative factor into a huge positive
    // one.
    if (factor < 0 ||
        __builtin_mul_overflow(product, static_cast<std::uint64_t>(factor), &product)) {
      return std::nullopt;
    }
  }
  if (__builtin_add_overflow(product, plus, &product)) return std::nullopt;
  return product;
}

}  // namespace

std::optional<Interleave> InterleaveOf(std::string_view interleave, std::int64_t bands) {
  const std::size_t first = interleave.find_first_not_of(' ');
  if (first == std::string_view::npos) {
    if (bands <= 1) return Interleave::kBsq;
    return std::nullopt;
  }
  // Only spaces are trimmed: for " bil " the first kept index is 1 and the last is 3, giving a
  // length of 3.
  interleave = interleave.substr(first, interleave.find_last_not_of(' ') + 1 - first);
  return FindInterleave(interleave);
}

std::optional<std::uint64_t> CubeEnd(const CubeLayout& layout) {
  return Checked({layout.samples, layout.lines, layout.bands, layout.width}, layout.offset);
}

std::optional<std::uint64_t> LibraryEnd(const CubeLayout& layout) {
  // The band count is left out, so a library header that gives none, or zero, still has a proper
  // end.
  return Checked({layout.samples, layout.lines, layout.width}, layout.offset);
}

std::optional<std::uint64_t> SampleNumber(const CubeLayout& layout, std::int64_t x, std::int64_t y,
                                          std::int64_t band) {
  if (x < 0 || y < 0 || band < 0 || x >= layout.samples || y >= layout.lines ||
      band >= layout.bands) {
    return std::nullopt;
  }
  // (major x count + minor) x count + innermost, each step checked.
  std::optional<std::uint64_t> number;
  // With 100 samples, 50 lines and 3 bands, take x = 10, y = 2, band = 1. Bsq gives 1 x 50 + 2 =
  // 52, then 52 x 100 + 10 = 5210; bil gives 2 x 3 + 1 = 7, then 710; bip gives 2 x 100 + 10 =
  // 210, then 210 x 3 + 1 = 631.
  switch (layout.interleave) {
    case Interleave::kBsq:
      number = Checked({band, layout.lines}, static_cast<std::uint64_t>(y));
      break;
    case Interleave::kBil:
      number = Checked({y, layout.bands}, static_cast<std::uint64_t>(band));
      break;
    case Interleave::kBip:
      number = Checked({y, layout.samples}, static_cast<std::uint64_t>(x));
      break;
  }
  // The number goes back in as a signed factor, so one above the signed maximum must stop before
  // the cast.
  if (!number || *number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
    return std::nullopt;
  const auto major = static_cast<std::int64_t>(*number);
  return layout.interleave == Interleave::kBip
             ? Checked({major, layout.bands}, static_cast<std::uint64_t>(band))
             : Checked({major, layout.samples}, static_cast<std::uint64_t>(x));
}

std::optional<std::uint64_t> SpectrumStart(const CubeLayout& layout, std::int64_t line) {
  if (line < 0 || line >= layout.lines) return std::nullopt;
  return Checked({line, layout.samples});
}

std::optional<ByteSpan> SampleSpan(const CubeLayout& layout, std::uint64_t first,
                                   std::uint64_t count) {
  // A negative width counts as 0, since the cast alone would make it enormous.
  const auto width = static_cast<std::uint64_t>(layout.width < 0 ? 0 : layout.width);
  ByteSpan span;
  // Computed only for its overflow check: a span may start within 64 bits and still end past them.
  std::uint64_t end = 0;
  if (__builtin_mul_overflow(first, width, &span.offset) ||
      __builtin_add_overflow(span.offset, layout.offset, &span.offset) ||
      __builtin_mul_overflow(count, width, &span.bytes) ||
      __builtin_add_overflow(span.offset, span.bytes, &end)) {
    return std::nullopt;
  }
  return span;
}

std::string DescribedSize(const CubeLayout& layout, bool library) {
  const std::optional<std::uint64_t> end = library ? LibraryEnd(layout) : CubeEnd(layout);
  const auto count = [](std::int64_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
  };
  std::string sizes = count(layout.samples, "sample", "samples") + " x " +
                      (library ? count(layout.lines, "spectrum", "spectra")
                               : count(layout.lines, "line", "lines") + " x " +
                                     count(layout.bands, "band", "bands")) +
                      " x " + count(layout.width, "byte", "bytes");
  if (layout.offset > 0) sizes += " after a header offset of " + std::to_string(layout.offset);
  return (end ? std::to_string(*end) : std::string("more than 2^64")) + " (" + sizes + ")";
}

Status CheckLibrarySize(const CubeLayout& layout, std::uint64_t file_size) {
  const std::optional<std::uint64_t> end = LibraryEnd(layout);
  // A layout of 3 samples x 2 spectra x 4 bytes without an offset needs 24 bytes, so a file of 24
  // passes and one of 23 is short.
  return end && *end <= file_size ? Status::Ok() : Status::Fail(Reason::kShortData);
}

}  // namespace varnholt
