#ifndef VARNHOLT_SRC_SPECTRAL_DATA_LAYOUT_H
#define VARNHOLT_SRC_SPECTRAL_DATA_LAYOUT_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "header/envi_codes.h"
#include "platform/status.h"

namespace varnholt {

// The order a header's "interleave" value gives: bsq, bil or bip in any
// letter case, blanks around it ignored; none at all is bsq for a file of
// one band at most, whose samples lie alike in every order. Nothing for any
// other value: where the samples lie is then unknown, and none is read.
std::optional<Interleave> InterleaveOf(std::string_view interleave, std::int64_t bands);

// Where the samples of an ENVI data file lie: after `offset` bytes, `bands`
// planes of `lines` x `samples` samples (bsq), or lines of bands (bil), or
// pixels of bands (bip), each sample `width` bytes wide. A spectral library
// is such a file with one band: spectrum k is line k.
struct CubeLayout {
  std::int64_t samples = 0;
  std::int64_t lines = 0;
  std::int64_t bands = 0;
  Interleave interleave = Interleave::kBsq;
  std::int32_t data_type = 0;
  std::int32_t width = 0;  // bytes per sample
  std::uint8_t byte_order = 0;
  std::uint64_t offset = 0;  // the header offset
};

// Every computation below is checked: a header may give sizes whose
// products pass 64 bits, and a wrapped product would name a wrong sample.

// The bytes from the start of the file to the end of the last sample
// (offset + samples x lines x bands x width), or to the end of the last
// line of band 0 for a library (offset + samples x lines x width). Nothing
// when the sizes are negative or the sum passes 64 bits, which no file
// holds.
std::optional<std::uint64_t> CubeEnd(const CubeLayout& layout);
std::optional<std::uint64_t> LibraryEnd(const CubeLayout& layout);

// The number of the sample of pixel (x, y) in `band`, counted from the
// header offset, for the layout's interleave. Nothing for a position
// outside the cube or a number that passes 64 bits.
std::optional<std::uint64_t> SampleNumber(const CubeLayout& layout, std::int64_t x, std::int64_t y,
                                          std::int64_t band);

// The number of the first sample of spectrum `line` of a library: line x
// samples, whatever the bands and interleave say (a library has one band,
// and a header may not give it). Nothing for a line outside the layout.
std::optional<std::uint64_t> SpectrumStart(const CubeLayout& layout, std::int64_t line);

// The bytes of `count` samples lying one after another from sample number
// `first`: their position in the file and their size. Nothing when either
// passes 64 bits.
struct ByteSpan {
  std::uint64_t offset = 0;
  std::uint64_t bytes = 0;
};
std::optional<ByteSpan> SampleSpan(const CubeLayout& layout, std::uint64_t first,
                                   std::uint64_t count);

// What a header describes, for messages about a data file that does not
// hold it: "8589934588 (1 sample x 1 line x 2147483647 bands x 4 bytes)", or
// for a library (`library`) "... (3 samples x 2 spectra x 4 bytes)", "after
// a header offset of N" added where there is one, "more than 2^64" for the
// end of a cube past 64 bits.
std::string DescribedSize(const CubeLayout& layout, bool library);

// Whether a data file of `file_size` bytes holds the whole library
// `layout`: kShortData when it is shorter than LibraryEnd says (or that
// passes 64 bits), since the spectra it does hold may belong to another
// header. A longer file is taken, as other ENVI readers take it; the bytes
// after the last spectrum are not read.
Status CheckLibrarySize(const CubeLayout& layout, std::uint64_t file_size);

}  // namespace varnholt

#endif  // VARNHOLT_SRC_SPECTRAL_DATA_LAYOUT_H
