#include "input/csv_spectra.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <optional>
#include <string_view>
#include <system_error>

#include "commands/tool_error.h"
#include "platform/ascii_case.h"
#include "platform/read_only_file.h"

namespace varnholt::tool {
namespace {

struct Row {
  std::size_t line = 0;  // 1-based line on which the row starts
  std::vector<std::string> fields;
};

// Splits RFC 4180 text into rows of fields. Lines end in LF, CRLF or CR
// alone (older spreadsheets on the Mac). A quoted field may hold delimiters,
// doubled quotes and line breaks; a blank line is no row.
std::vector<Row> SplitRecords(std::string_view text, const std::string& path, char delimiter) {
  std::vector<Row> rows;
  Row row;
  std::string field;
  std::size_t line = 1;
  bool in_quotes = false;
  bool row_has_text = false;
  std::size_t quote_line = 0;
  const auto end_row = [&] {
    if (row_has_text || !row.fields.empty()) {
      row.fields.push_back(std::move(field));
      rows.push_back(std::move(row));
    }
    row = Row{};
    field.clear();
    row_has_text = false;
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (row.fields.empty() && !row_has_text) row.line = line;
    if (in_quotes) {
      if (c == '"') {
        if (i + 1 < text.size() && text[i + 1] == '"') {
          field += '"';
          ++i;
        } else {
          in_quotes = false;
        }
      } else {
        if (c == '\n' || (c == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'))) ++line;
        field += c;
      }
      continue;
    }
    if (c == '"' && field.empty()) {
      in_quotes = true;
      row_has_text = true;
      quote_line = line;
    } else if (c == delimiter) {
      row.fields.push_back(std::move(field));
      field.clear();
      row_has_text = true;
    } else if (c == '\n' || c == '\r') {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      end_row();
      ++line;
    } else {
      field += c;
      row_has_text = true;
    }
  }
  if (in_quotes) {
    throw Failure(path + ":" + std::to_string(quote_line) + ": a quoted field is never closed");
  }
  end_row();
  return rows;
}

// The delimiter the heading line holds most of outside quotes: a comma, a
// semicolon or a tab; a comma when it holds none.
char DetectDelimiter(std::string_view text) {
  std::size_t commas = 0, semicolons = 0, tabs = 0;
  bool in_quotes = false;
  for (const char c : text) {
    if (c == '"') in_quotes = !in_quotes;
    if (in_quotes) continue;
    if (c == '\n' || c == '\r') break;
    commas += c == ',';
    semicolons += c == ';';
    tabs += c == '\t';
  }
  if (tabs > commas && tabs >= semicolons) return '\t';
  if (semicolons > commas) return ';';
  return ',';
}

std::string_view WithoutBlanks(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// A number field; empty gives nullopt.
std::optional<double> ParseField(const std::string& field, const std::string& where,
                                 const char* what) {
  const std::string_view text = WithoutBlanks(field);
  if (text.empty()) return std::nullopt;
  double value = 0;
  const char* const last = text.data() + text.size();
  const std::from_chars_result parsed = std::from_chars(text.data(), last, value);
  if (parsed.ec == std::errc() && parsed.ptr == last) return value;
  if (parsed.ec == std::errc::result_out_of_range && parsed.ptr == last) {
    throw Failure(where + ": " + what + " '" + field + "' is out of the range of a double");
  }
  throw Failure(where + ": " + what + " '" + field + "' is not a number");
}

std::string At(const std::string& path, const Row& row) {
  return path + ":" + std::to_string(row.line);
}

bool IsBlank(const std::string& field) {
  return WithoutBlanks(field).empty();
}

// A row must have a field for each of the heading's first `needed` columns
// and at most one for each column of the heading: the columns after
// `needed` hold nothing (a trailing comma), so a row may leave them out.
void CheckLength(const std::string& path, const Row& row, std::size_t needed, std::size_t heading) {
  if (row.fields.size() >= needed && row.fields.size() <= heading) return;
  throw Failure(At(path, row) + ": " + std::to_string(row.fields.size()) +
                " fields where the heading has " + std::to_string(heading));
}

// The field of `column`, empty where the row leaves it out.
const std::string& FieldAt(const Row& row, std::size_t column) {
  static const std::string kNone;
  return column < row.fields.size() ? row.fields[column] : kNone;
}

// The heading's fields up to its last one that is not blank: the blank
// ones after it come from a trailing comma (spreadsheets end every line
// with one) when no row gives them a value either.
std::size_t NamedWidth(const std::vector<std::string>& heading) {
  std::size_t width = heading.size();
  while (width > 1 && IsBlank(heading[width - 1])) --width;
  return width;
}

// The units a wavelength heading names: "" for "wavelength" alone, the ENVI
// name for "wavelength (nm)", "Wavelength_um" or "wavelength [µm]"; nothing
// when the heading is no wavelength heading. Units it does not know are
// refused.
std::optional<std::string> WavelengthHeading(const std::string& field, const std::string& where) {
  const std::string heading = AsciiLowered(WithoutBlanks(field));
  constexpr std::string_view kWord = "wavelength";
  if (heading.compare(0, kWord.size(), kWord) != 0) return std::nullopt;
  std::string_view rest = std::string_view(heading).substr(kWord.size());
  if (rest.empty()) return std::string();
  if (rest.find_first_of(" _-([") != 0) return std::nullopt;  // "wavelengths": another word
  const std::size_t start = rest.find_first_not_of(" _-([");
  const std::size_t end = rest.find_last_not_of(" )]");
  if (start == std::string_view::npos || end < start) return std::string();
  rest = rest.substr(start, end + 1 - start);
  std::optional<std::string> units = EnviUnits(rest);
  if (!units) {
    throw Failure(where + ": the heading '" + std::string(WithoutBlanks(field)) +
                  "' names units ENVI does not know ('" + std::string(rest) +
                  "'); write nm or um, or head the column 'wavelength' and give --units");
  }
  return units;
}

// Each wavelength once in a spectrum; their order is noted, not changed.
void CheckOrder(const std::string& path, const Row& row, const std::string& field,
                CsvSpectrum& spectrum, std::map<double, std::size_t>& seen) {
  // NaN and infinities have no place in an order; the writer refuses them.
  const double wavelength = spectrum.wavelengths.back();
  if (!std::isfinite(wavelength)) return;
  const auto [first, fresh] = seen.emplace(wavelength, row.line);
  if (!fresh) {
    throw Failure(At(path, row) + ": the wavelength " + std::string(WithoutBlanks(field)) +
                  " is given again (first on line " + std::to_string(first->second) + ")");
  }
  const std::size_t n = spectrum.wavelengths.size();
  if (n >= 2 && spectrum.unordered_line == 0 && wavelength < spectrum.wavelengths[n - 2]) {
    spectrum.unordered_line = row.line;
  }
}

double Wavelength(const std::string& path, const Row& row, const std::string& field) {
  const std::optional<double> value = ParseField(field, At(path, row), "wavelength");
  if (!value) throw Failure(At(path, row) + ": the wavelength is missing");
  return *value;
}

double Value(const std::string& path, const Row& row, const std::string& field) {
  return ParseField(field, At(path, row), "value")
      .value_or(std::numeric_limits<double>::quiet_NaN());
}

std::vector<CsvSpectrum> WideForm(const std::string& path, const std::vector<Row>& rows) {
  const std::vector<std::string>& heading = rows.front().fields;
  // A column without a name is a spectrum only when a row gives it a value.
  std::size_t width = NamedWidth(heading);
  for (std::size_t r = 1; r < rows.size(); ++r) {
    const std::vector<std::string>& fields = rows[r].fields;
    for (std::size_t column = width; column < std::min(fields.size(), heading.size()); ++column) {
      if (!IsBlank(fields[column])) width = column + 1;
    }
  }
  std::vector<CsvSpectrum> spectra(width - 1);
  for (std::size_t s = 0; s < spectra.size(); ++s) spectra[s].name = heading[s + 1];
  std::map<double, std::size_t> seen;
  for (std::size_t r = 1; r < rows.size(); ++r) {
    const Row& row = rows[r];
    CheckLength(path, row, width, heading.size());
    const double wavelength = Wavelength(path, row, row.fields[0]);
    for (std::size_t s = 0; s < spectra.size(); ++s) {
      spectra[s].wavelengths.push_back(wavelength);
      spectra[s].values.push_back(Value(path, row, FieldAt(row, s + 1)));
    }
    // The spectra share the column: the first one stands for all.
    if (!spectra.empty()) CheckOrder(path, row, row.fields[0], spectra.front(), seen);
  }
  for (CsvSpectrum& spectrum : spectra) spectrum.unordered_line = spectra.front().unordered_line;
  if (rows.size() == 1) spectra.clear();
  return spectra;
}

std::vector<CsvSpectrum> LongForm(const std::string& path, const std::vector<Row>& rows) {
  std::vector<CsvSpectrum> spectra;
  std::map<double, std::size_t> seen;
  const std::size_t heading = rows.front().fields.size();
  for (std::size_t r = 1; r < rows.size(); ++r) {
    const Row& row = rows[r];
    CheckLength(path, row, 3, heading);
    if (std::any_of(row.fields.begin() + 3, row.fields.end(),
                    [](const std::string& field) { return !IsBlank(field); })) {
      throw Failure(At(path, row) +
                    ": a value after the third field, which the heading does not "
                    "name");
    }
    if (spectra.empty() || spectra.back().name != row.fields[0]) {
      spectra.push_back(CsvSpectrum{row.fields[0], {}, {}, {}, 0});
      seen.clear();
    }
    spectra.back().wavelengths.push_back(Wavelength(path, row, row.fields[1]));
    spectra.back().values.push_back(Value(path, row, row.fields[2]));
    CheckOrder(path, row, row.fields[1], spectra.back(), seen);
  }
  return spectra;
}

// The whole of a regular file: a FIFO or device is refused at once, not
// waited on.
std::string ReadWhole(const std::string& path) {
  std::string text;
  if (const Status read = ReadWholeFile(path, text); !read) {
    throw Failure("cannot read " + path + ": " +
                  (read.reason == Reason::kNoDataFile ? std::strerror(ENOENT) : StatusText(read)));
  }
  return text;
}

}  // namespace

std::optional<std::string> EnviUnits(std::string_view text) {
  // The names ENVI writes, and the short forms and spellings people use.
  static const std::map<std::string, std::string, std::less<>> kUnits = {
      {"micrometers", "Micrometers"},
      {"micrometer", "Micrometers"},
      {"microns", "Micrometers"},
      {"micron", "Micrometers"},
      {"um", "Micrometers"},
      {"\xC2\xB5m", "Micrometers"},
      {"\xCE\xBCm", "Micrometers"},
      {"nanometers", "Nanometers"},
      {"nanometer", "Nanometers"},
      {"nm", "Nanometers"},
      {"millimeters", "Millimeters"},
      {"mm", "Millimeters"},
      {"centimeters", "Centimeters"},
      {"cm", "Centimeters"},
      {"meters", "Meters"},
      {"m", "Meters"},
      {"wavenumber", "Wavenumber"},
      {"cm-1", "Wavenumber"},
      {"angstroms", "Angstroms"},
      {"ghz", "GHz"},
      {"mhz", "MHz"},
      {"index", "Index"},
      {"unknown", "Unknown"}};
  const auto found = kUnits.find(AsciiLowered(WithoutBlanks(text)));
  if (found == kUnits.end()) return std::nullopt;
  return found->second;
}

std::vector<CsvSpectrum> ReadCsvSpectra(const std::string& path, std::optional<char> delimiter) {
  return ParseCsvSpectra(ReadWhole(path), path, delimiter);
}

std::vector<CsvSpectrum> ParseCsvSpectra(std::string_view text, const std::string& path,
                                         std::optional<char> delimiter) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  const std::vector<Row> rows = SplitRecords(text, path, delimiter.value_or(DetectDelimiter(text)));
  if (rows.empty()) throw Failure(path + ": the table is empty");

  std::vector<std::string> heading = rows.front().fields;
  heading.resize(NamedWidth(heading));
  const std::string where = At(path, rows.front());
  std::vector<CsvSpectrum> spectra;
  std::optional<std::string> units;
  if (heading.size() == 3 && AsciiLowered(WithoutBlanks(heading[0])) == "name" &&
      (units = WavelengthHeading(heading[1], where)) &&
      AsciiLowered(WithoutBlanks(heading[2])) == "value") {
    spectra = LongForm(path, rows);
  } else if ((units = WavelengthHeading(heading.front(), where))) {
    spectra = WideForm(path, rows);
  } else {
    throw Failure(where + ": expected the heading 'wavelength,<name>,...' or " +
                  "'name,wavelength,value', saw '" + heading.front() + "' first");
  }
  if (spectra.empty()) throw Failure(path + ": the table holds no spectra");
  for (CsvSpectrum& spectrum : spectra) spectrum.units = *units;
  return spectra;
}

}  // namespace varnholt::tool
