// Prints, as one JSON object, what the core says of a path opened as a
// spectral library: the verdict (the reason of a refusal, with the words the
// faces print), the record, the counts, every value as the hex of its double
// and the missing flags. The consistency test compares it with the command
// and the Python module.

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/status.h"
#include "spectral/library_file.h"

namespace {

// Bytes from 0x80 up are copied as they are, so the text should already be UTF-8 for the JSON to
// be valid.
std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    // Where char is signed, a byte from 0x80 up is negative and would pass the test for control
    // characters below.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// Printing the bits makes the comparison exact: 1.0 gives "3ff0000000000000", and -0.0 and NaN
// stay distinct. The result is a quoted string, since JSON has no number for NaN.
std::string Hex(double value) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  char text[24];
  std::snprintf(text, sizeof text, "\"%016" PRIx64 "\"", bits);
  return text;
}

// `show` must return a std::string, as the separator is joined to it with +. An empty vector gives
// "[]".
template <typename T, typename Show>
std::string List(const std::vector<T>& items, Show show) {
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) out += (i ? "," : "") + show(items[i]);
  return out + "]";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s PATH\n", argv[0]);
    return 2;
  }
  using namespace varnholt;
  SpectralLibraryFile library;
  const Status opened = library.Open(argv[1]);
  // The object is left open here and closed by the final printf, so a refused path still yields
  // complete JSON with its reason and refusal.
  std::string json = "{\"reason\":" + Quoted(opened.ok() ? "" : ReasonText(opened.reason)) +
                     ",\"refusal\":" + Quoted(LibraryRefusalText(library, opened, argv[1]));
  if (opened.ok()) {
    const ST_ImageHeaderInfo& info = library.info();
    // Both factors are widened before the multiplication so that the product is not formed in a
    // narrower type.
    std::vector<double> values(static_cast<std::size_t>(library.count()) *
                               static_cast<std::size_t>(library.layout().samples));
    // A failed read doesn't end the program: its reason goes under "read", and the values are
    // printed with whatever the buffer holds, which starts as zeros.
    const Status read = library.ReadAllValues(values.data());
    std::vector<bool> missing;
    library.MarkMissing(values.data(), values.size(), missing);
    std::vector<std::string> names;
    // The record keeps names as the header has them, so they pass through Decoded before they are
    // quoted.
    for (const std::string& name : info.spectra_names) names.push_back(library.Decoded(name));
    const auto text = [](const std::string& s) { return Quoted(s); };
    const auto number = [](double v) { return Hex(v); };
    json += ",\"read\":" + Quoted(read.ok() ? "" : ReasonText(read.reason)) +
            ",\"count\":" + std::to_string(library.count()) +
            ",\"record\":{\"samples\":" + std::to_string(info.samples) +
            ",\"lines\":" + std::to_string(info.lines) +
            ",\"bands\":" + std::to_string(info.bands) +
            ",\"data_type\":" + std::to_string(info.data_type) +
            ",\"byte_order\":" + std::to_string(info.byte_order) +
            ",\"file_type\":" + Quoted(library.Decoded(info.file_type)) +
            ",\"interleave\":" + Quoted(library.Decoded(info.interleave)) +
            ",\"wavelength_units\":" + Quoted(library.Decoded(info.wavelength_units)) +
            ",\"spectra_names\":" + List(names, text) +
            ",\"wavelength\":" + List(info.wavelength, number) + "}" +
            ",\"fwhm\":" + List(library.fwhm(), number) +
            ",\"bbl\":" + List(library.bbl(), number) + ",\"data_ignore_value\":" +
            (library.data_ignore_value() ? Hex(*library.data_ignore_value()) : "null") +
            ",\"header_offset\":" + std::to_string(library.header_offset()) +
            ",\"values\":" + List(values, number) +
            ",\"missing\":" + List(missing, [](bool m) { return std::string(m ? "1" : "0"); });
  }
  std::printf("%s}\n", json.c_str());
  // A refused library also exits with 0, because the verdict is in the JSON; 2 is kept for wrong
  // usage.
  return 0;
}
