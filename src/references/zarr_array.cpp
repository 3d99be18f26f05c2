/*
 * Works out where each Zarr chunk lies in a raw data file from the layout alone, reading no data.
 * DefaultChunkLines suggests a block size, and ZarrArrayOf turns a block size into shape, chunk
 * shape and a list of keys with byte ranges. Both take the size of a line from LineBytes. Byte
 * products go through Multiply, so that an overflow ends in no result or a fallback, not in a
 * wrapped number.
 */
#include "references/zarr_array.h"

#include <algorithm>

namespace varnholt {
namespace {

constexpr std::uint64_t kTargetChunkBytes = std::uint64_t{8} << 20;

std::optional<std::uint64_t> Multiply(std::uint64_t a, std::uint64_t b) {
  std::uint64_t product = 0;
  if (__builtin_mul_overflow(a, b, &product)) return std::nullopt;
  return product;
}

// Bytes of one line of the line dimension: of one band for bsq, of all
// bands for bil and bip, one spectrum for a library.
std::optional<std::uint64_t> LineBytes(const CubeLayout& layout, bool library) {
  const auto samples = static_cast<std::uint64_t>(layout.samples);
  const auto width = static_cast<std::uint64_t>(layout.width);
  const std::optional<std::uint64_t> one = Multiply(samples, width);
  if (!one || library || layout.interleave == Interleave::kBsq) return one;
  return Multiply(*one, static_cast<std::uint64_t>(layout.bands));
}

}  // namespace

std::optional<std::string> ZarrDtypeOf(std::int32_t data_type, std::uint8_t byte_order) {
  const char* kind = nullptr;
  switch (data_type) {
    case 1:
      // Single bytes have no order, which Zarr writes as "|", so byte_order is not looked at.
      return std::string("|u1");
    case 2:
      kind = "i2";
      break;
    case 3:
      kind = "i4";
      break;
    case 4:
      kind = "f4";
      break;
    case 5:
      kind = "f8";
      break;
    case 12:
      kind = "u2";
      break;
    case 13:
      kind = "u4";
      break;
    case 14:
      kind = "i8";
      break;
    case 15:
      kind = "u8";
      break;
    default:
      return std::nullopt;
  }
  return std::string(byte_order == 1 ? ">" : "<") + kind;
}

std::int64_t DefaultChunkLines(const CubeLayout& layout, bool library) {
  const std::int64_t lines = std::max<std::int64_t>(layout.lines, 1);
  if (!library && layout.interleave == Interleave::kBsq) return lines;
  const std::optional<std::uint64_t> line_bytes = LineBytes(layout, library);
  // Keeps a zero out of the division below; a line size that overflows also falls back to all
  // lines.
  if (!line_bytes || *line_bytes == 0) return lines;
  // At least one line, even when a line alone exceeds the target, and at most all of them. With
  // 20480 bytes a line and 1000 lines, 8388608 / 20480 gives 409.
  const auto fitting = static_cast<std::int64_t>(
      std::min<std::uint64_t>(std::max<std::uint64_t>(kTargetChunkBytes / *line_bytes, 1),
                              static_cast<std::uint64_t>(lines)));
  // Looks down to half of `fitting` for a divisor of the lines: from 409 the search ends at 250,
  // since 1000 = 4 * 250. With 1009 lines, a prime, nothing divides and 409 stands.
  for (std::int64_t n = fitting; n > 0 && 2 * n >= fitting; --n) {
    if (lines % n == 0) return n;
  }
  return fitting;
}

std::optional<ZarrArray> ZarrArrayOf(const CubeLayout& layout, bool library,
                                     std::int64_t chunk_lines) {
  ZarrArray array;
  const std::optional<std::string> dtype = ZarrDtypeOf(layout.data_type, layout.byte_order);
  if (!dtype || chunk_lines < 1) return std::nullopt;
  array.dtype = *dtype;
  const std::int64_t lines = layout.lines;
  const std::int64_t samples = layout.samples;
  // A library has only two dimensions, so the layout's band count plays no part in it.
  const std::int64_t bands = library ? 1 : layout.bands;
  const std::int64_t block = std::min<std::int64_t>(chunk_lines, std::max<std::int64_t>(lines, 1));
  array.chunk_lines = block;
  // Zarr wants chunks of at least one element along every dimension, also
  // where the array has none.
  const std::int64_t whole_samples = std::max<std::int64_t>(samples, 1);
  const std::int64_t whole_bands = std::max<std::int64_t>(bands, 1);
  if (library) {
    array.dimensions = {"spectrum", "wavelength"};
    array.shape = {lines, samples};
    array.chunks = {block, whole_samples};
  } else if (layout.interleave == Interleave::kBsq) {
    array.dimensions = {"band", "y", "x"};
    array.shape = {bands, lines, samples};
    array.chunks = {1, block, whole_samples};
  } else if (layout.interleave == Interleave::kBil) {
    array.dimensions = {"y", "band", "x"};
    array.shape = {lines, bands, samples};
    array.chunks = {block, whole_bands, whole_samples};
  } else {
    array.dimensions = {"y", "x", "band"};
    array.shape = {lines, samples, bands};
    array.chunks = {block, whole_samples, whole_bands};
  }
  // An empty array keeps its shape and chunk shape but lists no chunks.
  if (lines == 0 || samples == 0 || bands == 0) return array;

  const std::optional<std::uint64_t> line_bytes = LineBytes(layout, library);
  if (!line_bytes) return std::nullopt;
  const std::optional<std::uint64_t> chunk_bytes =
      Multiply(*line_bytes, static_cast<std::uint64_t>(block));
  // One band for bsq. For the other layouts it spans all lines, and the loop below runs only for
  // band 0, which adds nothing to the offset.
  const std::optional<std::uint64_t> plane_bytes =
      Multiply(*line_bytes, static_cast<std::uint64_t>(lines));
  if (!chunk_bytes || !plane_bytes) return std::nullopt;
  // Rounds up: 10 lines in blocks of 4 make 3 chunks, the last one half filled.
  const std::int64_t blocks = (lines + block - 1) / block;
  const bool per_band = !library && layout.interleave == Interleave::kBsq;
  const std::string tail = library ? ".0" : ".0.0";
  for (std::int64_t band = 0; band < (per_band ? bands : 1); ++band) {
    const std::optional<std::uint64_t> band_start =
        Multiply(*plane_bytes, static_cast<std::uint64_t>(band));
    if (!band_start) return std::nullopt;
    for (std::int64_t j = 0; j < blocks; ++j) {
      const std::optional<std::uint64_t> within =
          Multiply(*chunk_bytes, static_cast<std::uint64_t>(j));
      if (!within) return std::nullopt;
      std::uint64_t offset = 0;
      // For bsq with 200-byte lines, 10 lines a band, blocks of 4 and a layout offset of 512,
      // chunk "1.2.0" starts at 512 + 1 * 2000 + 2 * 800 = 4112.
      if (__builtin_add_overflow(layout.offset, *band_start, &offset) ||
          __builtin_add_overflow(offset, *within, &offset)) {
        return std::nullopt;
      }
      std::string key = per_band ? std::to_string(band) + "." + std::to_string(j) + ".0"
                                 : std::to_string(j) + tail;
      array.chunk_list.push_back({std::move(key), offset, *chunk_bytes});
    }
  }
  return array;
}

}  // namespace varnholt
