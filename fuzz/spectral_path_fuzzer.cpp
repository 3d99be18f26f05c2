// Arbitrary header and data bytes for a spectral library, then ReadSpecData
// on every kind of index and sample width, and CreateSpectral on every data
// type code in every byte order. The input is the header, a NUL byte and the
// data file's bytes. Reads must stay within the caller's buffer (the
// sanitizers watch), succeed exactly when the spectrum lies within the file,
// and deliver its bytes; conversions must match a plain reference.

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "header/reader.h"
#include "varnholt/image_header_info.h"
#include "varnholt/sli_spectral.h"

namespace {

// Spectra larger than this are not read: the buffer is the caller's to size.
constexpr std::int64_t kLargestSpectrum = 1 << 20;
// Samples converted per code and byte order; more find nothing new.
constexpr std::size_t kLargestConversion = 2048;

struct Code {
  std::int32_t data_type;
  std::size_t width;
};
constexpr Code kCodes[] = {{1, 1},  {2, 2},  {3, 4},  {4, 4}, {5, 8},
                           {12, 2}, {13, 4}, {14, 8}, {15, 8}};

// The sample at `bytes` the plain way: bytes put in little-endian order,
// then read as the code's type.
double Reference(std::int32_t data_type, const unsigned char* bytes, std::size_t width,
                 bool big_endian) {
  unsigned char raw[8] = {};
  for (std::size_t i = 0; i < width; ++i) raw[i] = bytes[big_endian ? width - 1 - i : i];
  const auto as = [&](auto value) {
    std::memcpy(&value, raw, sizeof value);
    return static_cast<double>(value);
  };
  switch (data_type) {
    case 1:
      return as(std::uint8_t{});
    case 2:
      return as(std::int16_t{});
    case 3:
      return as(std::int32_t{});
    case 4:
      return as(float{});
    case 5:
      return as(double{});
    case 12:
      return as(std::uint16_t{});
    case 13:
      return as(std::uint32_t{});
    case 14:
      return as(std::int64_t{});
    default:
      return as(std::uint64_t{});
  }
}

bool Same(double a, double b) {
  return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0;
}

void CheckRead(const std::string& path, const ST_ImageHeaderInfo& info, std::int32_t header_offset,
               std::string_view file, std::int32_t width, std::int32_t index, const char* name) {
  const std::int64_t bytes = std::int64_t{width} * info.samples;
  if (info.samples > 0 && bytes > kLargestSpectrum) return;
  const auto size = static_cast<std::size_t>(std::max<std::int64_t>(bytes, 1));
  std::vector<unsigned char> buffer(size, 0xA5);
  CSLISpectral spectrum;
  // The sized form refuses every size but the spectrum's own, touching
  // nothing, and otherwise agrees with the unsized one.
  if (bytes >= 0) {
    for (const std::size_t wrong : {static_cast<std::size_t>(bytes) + 1, size - 1}) {
      if (wrong == static_cast<std::size_t>(bytes)) continue;
      FUZZ_CHECK(spectrum.ReadSpecData(path.c_str(), buffer.data(), wrong, width, index, name) ==
                 0);
      FUZZ_CHECK(std::count(buffer.begin(), buffer.end(), 0xA5) ==
                 static_cast<std::ptrdiff_t>(size));
    }
  }
  const std::int32_t sized =
      bytes < 0 ? 0
                : spectrum.ReadSpecData(path.c_str(), buffer.data(),
                                        static_cast<std::size_t>(bytes), width, index, name);
  const std::int32_t result =
      spectrum.ReadSpecData(path.c_str(), buffer.data(), width, index, name);
  FUZZ_CHECK(result == 0 || result == 1);
  FUZZ_CHECK(sized == result);
  // The spectrum the call should read, or -1 for a refusal.
  std::int64_t position = index;
  if (index == -1 && name != nullptr) {
    const auto found = std::find(info.spectra_names.begin(), info.spectra_names.end(), name);
    position = found == info.spectra_names.end() ? -1 : found - info.spectra_names.begin();
  } else if (index < 0) {
    position = -1;
  }
  if (position < 0 || position >= info.lines || info.samples < 0 || header_offset < 0) {
    FUZZ_CHECK(result == 0);
    return;
  }
  // Only a data file that holds every spectrum its header promises is read
  // (the sizes fit 64 bits here: lines and bytes come from int32 values).
  const std::int64_t offset = header_offset + position * bytes;
  const bool within =
      header_offset + std::int64_t{info.lines} * bytes <= static_cast<std::int64_t>(file.size());
  FUZZ_CHECK(result == (within ? 1 : 0));
  if (result == 1 && bytes > 0) {
    FUZZ_CHECK(std::memcmp(buffer.data(), file.data() + offset, static_cast<std::size_t>(bytes)) ==
               0);
  }
}

void CheckConversion(std::string_view samples, const ST_ImageHeaderInfo& info) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(samples.data());
  for (const Code& code : kCodes) {
    const auto count = static_cast<std::int32_t>(
        std::min<std::size_t>(samples.size() / code.width, kLargestConversion));
    for (const std::uint8_t byte_order : {std::uint8_t{0}, std::uint8_t{1}, std::uint8_t{7}}) {
      CSLISpectral spectrum;
      FUZZ_CHECK(spectrum.CreateSpectral(bytes, code.data_type, count, "c", 3, info.wavelength,
                                         byte_order, "b", 1, 2.0, "a") == 1);
      FUZZ_CHECK(spectrum.sample_count == count);
      FUZZ_CHECK(count == 0 || spectrum.values != nullptr);
      bool any_nan = false;
      for (std::int32_t i = 0; i < count; ++i) {
        const double want =
            Reference(code.data_type, bytes + i * code.width, code.width, byte_order == 1);
        FUZZ_CHECK(Same(spectrum.values[i], want));
        any_nan = any_nan || std::isnan(want);
      }
      if (count > 0 && !any_nan) {
        FUZZ_CHECK(spectrum.min_value ==
                   *std::min_element(spectrum.values, spectrum.values + count));
        FUZZ_CHECK(spectrum.max_value ==
                   *std::max_element(spectrum.values, spectrum.values + count));
      }
      if (info.wavelength.empty()) {
        FUZZ_CHECK(spectrum.wavelengths.size() == static_cast<std::size_t>(count));
        for (std::int32_t i = 0; i < count; ++i) FUZZ_CHECK(spectrum.wavelengths[i] == i + 1.0);
      } else {
        FUZZ_CHECK(spectrum.wavelengths.size() == info.wavelength.size());
        for (std::size_t i = 0; i < info.wavelength.size(); ++i) {
          FUZZ_CHECK(Same(spectrum.wavelengths[i], info.wavelength[i]));
        }
      }
    }
  }
  // Codes the library does not convert are refused, and no values remain.
  for (const std::int32_t code : {0, 6, 9, 99, -1}) {
    CSLISpectral spectrum;
    FUZZ_CHECK(spectrum.CreateSpectral(bytes, code, 1, "", 0, {}, 0, "", 0, 0.0, "") == 0);
    FUZZ_CHECK(spectrum.values == nullptr);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace varnholt::fuzz;
  static const ScratchDir dir;
  static const std::string path = dir.Path("library.sli");
  const std::string_view input = AsText(data, size);
  const std::size_t nul = input.find('\0');
  const std::string_view header = input.substr(0, nul);
  const std::string_view file =
      nul == std::string_view::npos ? std::string_view() : input.substr(nul + 1);
  WriteFileBytes(dir.Path("library.hdr"), header);
  WriteFileBytes(path, file);

  ST_ImageHeaderInfo info;
  varnholt::HeaderExtras extras;
  FUZZ_CHECK(varnholt::ReadHeader(path.c_str(), info, &extras).ok());
  const std::int32_t header_offset = extras.header_offset.value_or(0);

  const std::string first_name = info.spectra_names.empty() ? "" : info.spectra_names.front();
  const std::string last_name = info.spectra_names.empty() ? "" : info.spectra_names.back();
  for (const std::int32_t width : {1, 2, 4, 8}) {
    for (const std::int32_t index : {0, info.lines - 1, info.lines}) {
      CheckRead(path, info, header_offset, file, width, index, "ignored");
    }
  }
  for (const std::int32_t index : {1, -2, INT_MIN, INT_MAX}) {
    CheckRead(path, info, header_offset, file, 8, index, "ignored");
  }
  CheckRead(path, info, header_offset, file, 4, -1, first_name.c_str());
  CheckRead(path, info, header_offset, file, 4, -1, last_name.c_str());
  CheckRead(path, info, header_offset, file, 4, -1, "no such spectrum");
  // Refusals before any file is touched.
  CSLISpectral spectrum;
  FUZZ_CHECK(spectrum.ReadSpecData(path.c_str(), nullptr, 4, 0, nullptr) == 0);
  unsigned char small[8];
  FUZZ_CHECK(spectrum.ReadSpecData(path.c_str(), small, 4, -1, nullptr) == 0);
  FUZZ_CHECK(spectrum.ReadSpecData(path.c_str(), small, -4, 0, nullptr) == 0);

  CheckConversion(file, info);
  return 0;
}
