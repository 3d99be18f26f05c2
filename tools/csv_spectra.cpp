#include "csv_spectra.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <optional>
#include <sstream>
#include <string_view>
#include <system_error>

#include "tool_error.h"

namespace varnholt::tool {
namespace {

struct Row {
  std::size_t line = 0;  // 1-based line on which the row starts
  std::vector<std::string> fields;
};

// Splits RFC 4180 text into rows of fields. A quoted field may hold commas,
// doubled quotes and line breaks; a blank line is no row.
std::vector<Row> SplitRecords(std::string_view text, const std::string& path) {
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
        if (c == '\n') ++line;
        field += c;
      }
      continue;
    }
    if (c == '"' && field.empty()) {
      in_quotes = true;
      row_has_text = true;
      quote_line = line;
    } else if (c == ',') {
      row.fields.push_back(std::move(field));
      field.clear();
      row_has_text = true;
    } else if (c == '\n' || (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) {
      if (c == '\r') ++i;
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

void CheckLength(const std::string& path, const Row& row, std::size_t expected) {
  if (row.fields.size() == expected) return;
  throw Failure(At(path, row) + ": " + std::to_string(row.fields.size()) +
                " fields where the heading has " + std::to_string(expected));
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
  std::vector<CsvSpectrum> spectra(heading.size() - 1);
  for (std::size_t s = 0; s < spectra.size(); ++s) spectra[s].name = heading[s + 1];
  for (std::size_t r = 1; r < rows.size(); ++r) {
    const Row& row = rows[r];
    CheckLength(path, row, heading.size());
    const double wavelength = Wavelength(path, row, row.fields[0]);
    for (std::size_t s = 0; s < spectra.size(); ++s) {
      spectra[s].wavelengths.push_back(wavelength);
      spectra[s].values.push_back(Value(path, row, row.fields[s + 1]));
    }
  }
  if (rows.size() == 1) spectra.clear();
  return spectra;
}

std::vector<CsvSpectrum> LongForm(const std::string& path, const std::vector<Row>& rows) {
  std::vector<CsvSpectrum> spectra;
  for (std::size_t r = 1; r < rows.size(); ++r) {
    const Row& row = rows[r];
    CheckLength(path, row, 3);
    if (spectra.empty() || spectra.back().name != row.fields[0]) {
      spectra.push_back(CsvSpectrum{row.fields[0], {}, {}});
    }
    spectra.back().wavelengths.push_back(Wavelength(path, row, row.fields[1]));
    spectra.back().values.push_back(Value(path, row, row.fields[2]));
  }
  return spectra;
}

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Failure("cannot read " + path + ": " + std::strerror(errno));
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) throw Failure("cannot read " + path + ": " + std::strerror(errno));
  return text.str();
}

}  // namespace

std::vector<CsvSpectrum> ReadCsvSpectra(const std::string& path) {
  std::string text = ReadWhole(path);
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
  const std::vector<Row> rows = SplitRecords(text, path);
  if (rows.empty()) throw Failure(path + ": the table is empty");

  const std::vector<std::string>& heading = rows.front().fields;
  std::vector<CsvSpectrum> spectra;
  if (heading == std::vector<std::string>{"name", "wavelength", "value"}) {
    spectra = LongForm(path, rows);
  } else if (WithoutBlanks(heading.front()) == "wavelength") {
    spectra = WideForm(path, rows);
  } else {
    throw Failure(path + ":1: expected the heading 'wavelength,<name>,...' or " +
                  "'name,wavelength,value', saw '" + heading.front() + "' first");
  }
  if (spectra.empty()) throw Failure(path + ": the table holds no spectra");
  return spectra;
}

}  // namespace varnholt::tool
