// The CSV reader of make-library on any text: it returns spectra or throws
// its own Failure naming the table, nothing else; every spectrum it returns
// has a wavelength for each of its values, at least one. For a table without
// quotes, line ends do not matter: LF, CRLF and CR alone give the same
// spectra or the same message; and a comma added to the end of every line
// (as spreadsheets write them) gives the same spectra: no spectrum without
// a name or values.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "input/csv_spectra.h"
#include "fuzz_support.h"
#include "commands/tool_error.h"

namespace {

using varnholt::tool::CsvSpectrum;

struct Outcome {
  std::optional<std::vector<CsvSpectrum>> spectra;
  std::string message;
};

Outcome Parse(std::string_view text) {
  Outcome outcome;
  try {
    outcome.spectra = varnholt::tool::ParseCsvSpectra(text, "in.csv");
  } catch (const varnholt::tool::Failure& failure) {
    outcome.message = failure.what();
  }
  return outcome;
}

bool SameNumbers(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() &&
         (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

bool SameSpectra(const std::vector<CsvSpectrum>& a, const std::vector<CsvSpectrum>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].name != b[i].name || !SameNumbers(a[i].wavelengths, b[i].wavelengths) ||
        !SameNumbers(a[i].values, b[i].values)) {
      return false;
    }
  }
  return true;
}

// `text` with each LF replaced by `line_end`.
std::string WithLineEnds(std::string_view text, std::string_view line_end) {
  std::string out;
  for (const char c : text) {
    if (c == '\n') {
      out += line_end;
    } else {
      out += c;
    }
  }
  return out;
}

// `text` with a comma at the end of every line that holds anything.
std::string WithTrailingCommas(std::string_view text) {
  std::string out;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    out += text.substr(start, end - start);
    if (end > start) out += ',';
    if (end == text.size()) break;
    out += '\n';
    start = end + 1;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = varnholt::fuzz::AsText(data, size);
  const Outcome outcome = Parse(text);
  if (outcome.spectra) {
    FUZZ_CHECK(!outcome.spectra->empty());
    for (const CsvSpectrum& spectrum : *outcome.spectra) {
      FUZZ_CHECK(!spectrum.values.empty());
      FUZZ_CHECK(spectrum.wavelengths.size() == spectrum.values.size());
    }
  } else {
    FUZZ_CHECK(outcome.message.rfind("in.csv:", 0) == 0);
  }

  if (text.find_first_of("\"\r") != std::string_view::npos) return 0;
  for (const std::string_view line_end : {"\r\n", "\r"}) {
    const Outcome other = Parse(WithLineEnds(text, line_end));
    FUZZ_CHECK(other.spectra.has_value() == outcome.spectra.has_value());
    FUZZ_CHECK(other.message == outcome.message);
    FUZZ_CHECK(!outcome.spectra || SameSpectra(*other.spectra, *outcome.spectra));
  }
  if (outcome.spectra) {
    const Outcome commas = Parse(WithTrailingCommas(text));
    FUZZ_CHECK(commas.spectra && SameSpectra(*commas.spectra, *outcome.spectra));
  }
  return 0;
}
