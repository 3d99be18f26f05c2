/*
 * Turns the raw samples of one spectrum into an array of doubles that the object owns, together
 * with its extremes and wavelengths. CreateSpectral does the conversion and replaces the previous
 * array, which the destructor otherwise frees. GetMinMaxData recomputes the extremes from the
 * stored values and sample_count. The ReadSpecData overloads work apart from that state: they fill
 * the caller's buffer from a library file and leave the object's fields alone.
 */
#include "varnholt/sli_spectral.h"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <memory>
#include <new>
#include <utility>

#include "spectral/extremes.h"
#include "spectral/library_reader.h"
#include "spectral/sample_conversion.h"

namespace varnholt {
namespace {

// Spectra are converted in pieces this long (16 KB of doubles), so that the
// extremes are found while a piece is still in the first-level cache.
constexpr std::size_t kPieceSamples = 2048;

// 1, 2, ..., count. The inner loop has a fixed trip count, which lets the
// compiler vectorise it at -O2.
void FillPositions(double* out, std::int32_t count) {
  constexpr std::int32_t kBlock = 64;
  std::int32_t i = 0;
  // For a count of 130, blocks start at 0 and 64, and the tail loop writes 129 and 130. Below 64
  // the signed bound is negative, so only the tail runs.
  for (; i <= count - kBlock; i += kBlock) {
    for (std::int32_t k = 0; k < kBlock; ++k) out[i + k] = static_cast<double>(i + k + 1);
  }
  for (; i < count; ++i) out[i] = static_cast<double>(i + 1);
}

}  // namespace
}  // namespace varnholt

CSLISpectral::CSLISpectral() = default;

CSLISpectral::~CSLISpectral() {
  delete[] values;
  values = nullptr;
}

std::int32_t CSLISpectral::CreateSpectral(const void* data, std::int32_t data_type,
                                          std::int32_t sample_count, std::string text3,
                                          std::uint32_t number3, std::vector<double> wavelengths,
                                          std::uint8_t byte_order, std::string text2,
                                          std::int32_t number1, double number2, std::string text1) {
  using varnholt::ConvertSamples;
  using varnholt::Extremes;
  using varnholt::ExtremesFinder;
  using varnholt::FindSampleFormat;
  using varnholt::kPieceSamples;
  using varnholt::SampleFormat;
  // These four fields change even when the call goes on to return 0; the wavelengths and the
  // fields assigned at the end change only after a conversion.
  this->sample_count = sample_count;
  this->text3 = std::move(text3);
  this->data_type = data_type;
  this->number3 = number3;

  // Cleared before anything below can throw or return, so that the destructor never frees the old
  // array twice.
  delete[] values;
  values = nullptr;
  // A negative count names no array. new[] reports it as
  // std::bad_array_new_length, a std::bad_alloc; so does this, before asking.
  if (sample_count < 0) throw std::bad_array_new_length();
  const std::size_t count = static_cast<std::size_t>(sample_count);
  // The unique_ptr frees the array on the early returns and on exceptions; values receives it only
  // once every sample is converted.
  std::unique_ptr<double[]> converted(new double[count]);

  const SampleFormat* format = FindSampleFormat(data_type);
  if (format == nullptr) return 0;
  // Null data is accepted for a count of 0, which succeeds with an empty array.
  if (data == nullptr && count > 0) return 0;

  const auto* samples = static_cast<const unsigned char*>(data);
  const auto width = static_cast<std::size_t>(format->width);
  ExtremesFinder extremes;
  for (std::size_t start = 0; start < count; start += kPieceSamples) {
    // The last piece may be shorter: 5000 samples give pieces of 2048, 2048 and 904.
    const std::size_t piece = std::min(kPieceSamples, count - start);
    double* piece_values = converted.get() + start;
    ConvertSamples(samples + start * width, data_type, byte_order, piece, piece_values);
    extremes.Add(piece_values, piece);
  }
  values = converted.release();
  // What GetMinMaxData would compute, found during the conversion.
  if (count > 0) {
    const Extremes e = extremes.Result(values, count);
    min_value = e.min;
    max_value = e.max;
  } else {
    // With no samples this sets both extremes to NaN.
    GetMinMaxData();
  }

  if (!wavelengths.empty()) {
    this->wavelengths = std::move(wavelengths);
  } else {
    // Without wavelengths, the samples are numbered from 1.
    this->wavelengths.resize(count);
    varnholt::FillPositions(this->wavelengths.data(), sample_count);
  }

  this->text2 = std::move(text2);
  this->number1 = number1;
  this->number2 = number2;
  this->text1 = std::move(text1);
  return 1;
}

void CSLISpectral::GetMinMaxData() {
  if (values == nullptr || sample_count < 1) {
    min_value = max_value = std::numeric_limits<double>::quiet_NaN();
    return;
  }
  const varnholt::Extremes e =
      varnholt::FindExtremes(values, static_cast<std::size_t>(sample_count));
  min_value = e.min;
  max_value = e.max;
}

void CSLISpectral::GetID(std::uint32_t& out_id) {
  out_id = id;
}

void CSLISpectral::SetID(std::uint32_t new_id) {
  id = new_id;
}

std::int32_t CSLISpectral::ReadSpecData(const char* path, void* buffer, std::int32_t sample_bytes,
                                        std::int32_t index, const char* name) {
  // The nullopt means that no buffer size is known here; the overload below passes one on.
  return varnholt::ReadSpectrum(path, buffer, std::nullopt, sample_bytes, index, name).ok() ? 1 : 0;
}

std::int32_t CSLISpectral::ReadSpecData(const char* path, void* buffer, std::size_t buffer_size,
                                        std::int32_t sample_bytes, std::int32_t index,
                                        const char* name) {
  return varnholt::ReadSpectrum(path, buffer, buffer_size, sample_bytes, index, name).ok() ? 1 : 0;
}
