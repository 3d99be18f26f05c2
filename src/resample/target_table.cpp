/*
 * Turns CSV text into target bands, or into the FWHM values of a source. Both parsers take the
 * same path: the text is cut into numbered lines that hold something, the first of them gives the
 * header cells, the header decides which shape the table has, and the rows below it must all
 * become numbers before one is stored. The FWHM parser also reads the source's wavelengths and
 * units, so these must be filled in before it is called. File reading is a separate step, and the
 * parsers see text alone.
 */
#include "resample/target_table.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>

#include "header/header_text.h"
#include "platform/ascii_case.h"
#include "platform/read_only_file.h"
#include "resample/wavelength_units.h"

namespace varnholt {
namespace {

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  // Lines cuts at the newline only, so the carriage return of a CRLF file is still at the end here
  // and would spoil the last cell of each row.
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
    text.remove_suffix(1);
  }
  // One pair of quotes comes off after the outer blanks, so blanks inside the quotes stay. A
  // single quote character is kept as it is, since the pair needs two characters.
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
    text = text.substr(1, text.size() - 2);
  }
  return text;
}

std::vector<std::string_view> Cells(std::string_view line) {
  std::vector<std::string_view> cells;
  std::size_t start = 0;
  // The index runs one past the last character so that the cell after the last comma is stored
  // too: "1,2," gives "1", "2" and an empty cell. Even an empty line gives one cell, which is why
  // callers may read the first cell unchecked.
  for (std::size_t i = 0; i <= line.size(); ++i) {
    if (i == line.size() || line[i] == ',') {
      cells.push_back(Trim(line.substr(start, i - start)));
      start = i + 1;
    }
  }
  return cells;
}

// The lines of the text that hold anything, each with its 1-based number.
struct Line {
  std::size_t number;
  std::string_view text;
};
std::vector<Line> Lines(std::string_view text) {
  std::vector<Line> lines;
  std::size_t number = 0;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // Blank lines are counted although they are not stored, so a number in a message is the line's
    // place in the file.
    ++number;
    if (!Trim(line).empty()) lines.push_back({number, line});
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

bool Number(std::string_view cell, double& value) {
  if (cell.empty() || cell.size() > 64) return false;
  std::size_t used = 0;
  // A range error left over from an earlier call would otherwise refuse a good cell. Comparing the
  // length used with the cell's length below refuses a number with text after it, such as "12abc".
  errno = 0;
  value = ParseRealPrefix(cell, &used);
  return used == cell.size() && errno != ERANGE && !std::isnan(value);
}

// A column named `name`, possibly followed by a unit: the unit's text, or
// nothing when the column has another name.
bool NamedColumn(std::string_view cell, const char* name, std::string& unit) {
  const std::string lower = AsciiLowered(cell);
  const std::string prefix(name);
  if (lower.compare(0, prefix.size(), prefix) != 0) return false;
  // The match was made on the lowered copy, but the unit is cut from the cell itself. "Wavelength
  // (um)" leaves " (um)", and dropping the separators and brackets gives "um".
  std::string_view rest = std::string_view(cell).substr(prefix.size());
  while (!rest.empty() && (rest.front() == '_' || rest.front() == ' ' || rest.front() == '(' ||
                           rest.front() == '[')) {
    rest.remove_prefix(1);
  }
  while (!rest.empty() && (rest.back() == ')' || rest.back() == ']')) rest.remove_suffix(1);
  unit = std::string(rest);
  // What follows the name must be a unit, so "wavelengths" is another column: its rest, "s",
  // parses as kOther.
  return rest.empty() || ParseWavelengthUnit(rest) != WavelengthUnit::kOther;
}

std::string Where(const Line& line, std::size_t column) {
  return "line " + std::to_string(line.number) + ", column " + std::to_string(column + 1);
}

// The rows after the header, every one `columns` numbers wide.
bool NumberRows(const std::vector<Line>& lines, std::size_t columns,
                std::vector<std::vector<double>>& rows, std::string& problem) {
  for (std::size_t l = 1; l < lines.size(); ++l) {
    const std::vector<std::string_view> cells = Cells(lines[l].text);
    // Callers index the rows by the header's columns without checking, so a shorter or longer row
    // has to stop here.
    if (cells.size() != columns) {
      problem = "line " + std::to_string(lines[l].number) + " has " + std::to_string(cells.size()) +
                " cells, the header row " + std::to_string(columns);
      return false;
    }
    std::vector<double> row(columns);
    for (std::size_t c = 0; c < columns; ++c) {
      if (!Number(cells[c], row[c])) {
        problem = Where(lines[l], c) + ": " +
                  (cells[c].empty() ? std::string("an empty cell")
                                    : "'" + std::string(cells[c].substr(0, 40)) + "'") +
                  " is not a number";
        return false;
      }
    }
    rows.push_back(std::move(row));
  }
  if (rows.empty()) {
    problem = "the table has no rows after its header row";
    return false;
  }
  return true;
}

}  // namespace

bool ParseTargetTable(std::string_view text, const std::string& units, TargetBands& target,
                      std::string& problem) {
  const std::vector<Line> lines = Lines(text);
  if (lines.empty()) {
    problem = "the table is empty";
    return false;
  }
  const std::vector<std::string_view> header = Cells(lines[0].text);
  std::string unit;
  if (!NamedColumn(header[0], "wavelength", unit)) {
    problem = "the first column of the header row is not 'wavelength'";
    return false;
  }
  std::string ignored;
  // One column, or two with the second named "fwhm", means band centres. Anything else means
  // responses, so "wavelength,red" is a table with one response band.
  const bool centres =
      header.size() == 1 || (header.size() == 2 && NamedColumn(header[1], "fwhm", ignored));
  std::vector<std::vector<double>> rows;
  if (!NumberRows(lines, header.size(), rows, problem)) return false;
  // Filled apart from `target`, which therefore keeps its old contents on failure.
  TargetBands result;
  result.units = units.empty() ? unit : units;
  if (centres) {
    for (const std::vector<double>& row : rows) {
      result.centres.push_back(row[0]);
      if (row.size() == 2) result.fwhm.push_back(row[1]);
    }
  } else {
    result.responses.resize(header.size() - 1);
    for (std::size_t b = 1; b < header.size(); ++b) result.names.emplace_back(header[b]);
    for (const std::vector<double>& row : rows) {
      // The table is turned from rows to columns. Under "wavelength,red,green" the row
      // "500,0.1,0.9" adds 500 to the wavelengths, 0.1 to the first band's response and 0.9 to the
      // second's.
      result.response_wavelengths.push_back(row[0]);
      for (std::size_t b = 1; b < row.size(); ++b) result.responses[b - 1].push_back(row[b]);
    }
  }
  target = std::move(result);
  return true;
}

bool ParseSourceFwhm(std::string_view text, SourceBands& source, std::string& problem) {
  const std::vector<Line> lines = Lines(text);
  if (lines.size() < 2) {
    problem = "the FWHM file holds no values";
    return false;
  }
  const std::vector<std::string_view> header = Cells(lines[0].text);
  std::string unit;
  std::string ignored;
  std::vector<std::vector<double>> rows;
  // A failure after this point leaves both lists empty, with no earlier values in them.
  source.fwhm_wavelengths.clear();
  source.fwhm.clear();
  if (header.size() == 2 && NamedColumn(header[0], "wavelength", unit) &&
      NamedColumn(header[1], "fwhm", ignored)) {
    if (!NumberRows(lines, 2, rows, problem)) return false;
    // A unit in the column name converts the table to the source's unit.
    const WavelengthUnit table_unit = ParseWavelengthUnit(unit);
    const WavelengthUnit source_unit = ParseWavelengthUnit(source.units);
    // The scale stays 1 when either side has no unit. For a table in micrometers and a source in
    // nanometers it is 1000 / 1, so a width of 0.01 becomes 10; the other way round it is 1 /
    // 1000.
    double scale = 1.0;
    if (table_unit != WavelengthUnit::kNone && source_unit != WavelengthUnit::kNone &&
        table_unit != source_unit) {
      scale = NanometersPer(table_unit) / NanometersPer(source_unit);
    }
    for (const std::vector<double>& row : rows) {
      source.fwhm_wavelengths.push_back(row[0] * scale);
      source.fwhm.push_back(row[1] * scale);
    }
    return true;
  }
  // A title line, then one value per band.
  if (!NumberRows(lines, 1, rows, problem)) return false;
  // These values carry no wavelengths and are paired with the bands by position alone, so a
  // missing or extra one would shift widths onto the wrong bands.
  if (rows.size() != source.wavelengths.size()) {
    problem = "the FWHM file gives " + std::to_string(rows.size()) + " values for " +
              std::to_string(source.wavelengths.size()) + " bands";
    return false;
  }
  source.fwhm_wavelengths = source.wavelengths;
  for (const std::vector<double>& row : rows) source.fwhm.push_back(row[0]);
  return true;
}

Status ReadTableFile(const std::string& path, std::string& text) {
  return ReadWholeFile(path, text, std::uint64_t{256} << 20);
}

}  // namespace varnholt
