#include "csv_spectra.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string_view>
#include <system_error>

#include "platform/read_only_file.h"
#include "tool_error.h"

namespace varnholt::tool {
namespace {

struct Row {
  std::size_t line = 0;  // 1-based line on which the row starts
  std::vector<std::string> fields;
};

// Splits RFC 4180 text into rows of fields. Lines end in LF, CRLF or CR
// alone (older spreadsheets on the Mac). A quoted field may hold commas,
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
        if (c == '\n' || (c == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'))) ++line;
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
  for (std::size_t r = 1; r < rows.size(); ++r) {
    const Row& row = rows[r];
    CheckLength(path, row, width, heading.size());
    const double wavelength = Wavelength(path, row, row.fields[0]);
    for (std::size_t s = 0; s < spectra.size(); ++s) {
      spectra[s].wavelengths.push_back(wavelength);
      spectra[s].values.push_back(Value(path, row, FieldAt(row, s + 1)));
    }
  }
  if (rows.size() == 1) spectra.clear();
  return spectra;
}

std::vector<CsvSpectrum> LongForm(const std::string& path, const std::vector<Row>& rows) {
  std::vector<CsvSpectrum> spectra;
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
      spectra.push_back(CsvSpectrum{row.fields[0], {}, {}});
    }
    spectra.back().wavelengths.push_back(Wavelength(path, row, row.fields[1]));
    spectra.back().values.push_back(Value(path, row, row.fields[2]));
  }
  return spectra;
}

// The whole of a regular file: a FIFO or device is refused at once, not
// waited on.
std::string ReadWhole(const std::string& path) {
  ReadOnlyFile file;
  if (const Status opened = file.Open(path.c_str()); !opened) {
    throw Failure(
        "cannot read " + path + ": " +
        (opened.reason == Reason::kNoDataFile ? std::strerror(ENOENT) : StatusText(opened)));
  }
  std::string text(static_cast<std::size_t>(file.Size().value_or(0)), '\0');
  errno = 0;
  if (file.Read(text.data(), text.size()) != text.size()) {
    throw Failure("cannot read " + path + ": " + std::strerror(errno != 0 ? errno : EIO));
  }
  return text;
}

}  // namespace

std::vector<CsvSpectrum> ReadCsvSpectra(const std::string& path) {
  return ParseCsvSpectra(ReadWhole(path), path);
}

std::vector<CsvSpectrum> ParseCsvSpectra(std::string_view text, const std::string& path) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  const std::vector<Row> rows = SplitRecords(text, path);
  if (rows.empty()) throw Failure(path + ": the table is empty");

  std::vector<std::string> heading = rows.front().fields;
  heading.resize(NamedWidth(heading));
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
