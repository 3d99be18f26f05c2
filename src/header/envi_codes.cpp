/*
 * Turns the stored codes for sample type, byte order and band layout into display text, numpy
 * dtypes and lists of valid choices, and matches layout names back to enumerators. The data type
 * functions all draw on kDataTypes, so a changed row shows in each of them.
 */
#include "header/envi_codes.h"

#include "platform/ascii_case.h"

namespace varnholt {
namespace {

// In the order of the enumerators.
constexpr std::array<std::string_view, 3> kInterleaveNames = {"bsq", "bil", "bip"};

}  // namespace

std::string DataTypeText(std::int64_t code) {
  const DataType* type = FindDataType(code);
  return std::to_string(code) + " (" + std::string(type == nullptr ? "unknown" : type->name) + ")";
}

std::string DataTypeCodes(bool converted_only) {
  std::string text;
  const DataType* run_start = nullptr;
  const DataType* previous = nullptr;
  // Writes the run from run_start to previous, as a single number when both are the same row, as
  // for 9.
  const auto close_run = [&] {
    if (run_start == nullptr) return;
    if (!text.empty()) text += ", ";
    text += std::to_string(run_start->code);
    if (previous != run_start) text += "-" + std::to_string(previous->code);
  };
  for (const DataType& type : kDataTypes) {
    if (converted_only && !type.converted) continue;
    // A skipped row leaves previous alone: without the complex types, 12 is compared with 5, so
    // "1-5" is closed and a new run starts.
    if (previous == nullptr || type.code != previous->code + 1) {
      close_run();
      run_start = &type;
    }
    previous = &type;
  }
  // A run is written only when the next one starts, so the last, 12-15, is still open here.
  close_run();
  return text;
}

std::string_view ByteOrderName(std::uint8_t byte_order) {
  return IsBigEndian(byte_order) ? "big endian" : "little endian";
}

std::string ByteOrderText(std::uint8_t byte_order) {
  // ByteOrderName calls anything but 1 little endian, so other values must be caught first.
  const std::string_view name = IsByteOrder(byte_order) ? ByteOrderName(byte_order) : "unknown";
  return std::to_string(byte_order) + " (" + std::string(name) + ")";
}

std::string ByteOrderChoices() {
  return ByteOrderText(kLittleEndian) + " or " + ByteOrderText(kBigEndian);
}

std::string NumpyType(std::int64_t code, std::uint8_t byte_order) {
  const DataType* type = FindDataType(code);
  if (type == nullptr) return {};
  // One-byte samples get the prefix too: code 1 in order 0 gives "<u1".
  return (IsBigEndian(byte_order) ? ">" : "<") + std::string(type->numpy);
}

std::string_view InterleaveName(Interleave interleave) {
  return kInterleaveNames[static_cast<std::size_t>(interleave)];
}

std::optional<Interleave> FindInterleave(std::string_view name) {
  for (std::size_t i = 0; i < kInterleaveNames.size(); ++i) {
    if (SameIgnoringAsciiCase(name, kInterleaveNames[i])) return static_cast<Interleave>(i);
  }
  return std::nullopt;
}

std::string InterleaveChoices() {
  return std::string(InterleaveName(Interleave::kBsq)) + ", " +
         std::string(InterleaveName(Interleave::kBil)) + " or " +
         std::string(InterleaveName(Interleave::kBip));
}

}  // namespace varnholt
