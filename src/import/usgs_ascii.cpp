/*
 * Turns a USGS text file into a record, and a record into a spectrum that has no wavelengths yet.
 * SplitTitle finds the parts of the first line; ParseUsgsRecord uses them to decide the kind of
 * file and its spectrometer code, then reads the values. UsgsSpectrum moves those values into a
 * SpectrumFile and marks deleted points. CodeServes later compares the codes taken here, so the
 * rules for cutting a code must suit axis files and spectra alike.
 */
#include "import/usgs_ascii.h"

#include <cmath>
#include <limits>

#include "import/text_scan.h"

namespace varnholt {
namespace {

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}
bool IsLowerLetter(char c) {
  return c >= 'a' && c <= 'z';
}

// "ASDFRa" -> "ASDFR", "NIC4bb" -> "NIC4".
std::string WithoutVariant(std::string_view token) {
  while (!token.empty() && IsLowerLetter(token.back())) token.remove_suffix(1);
  // Only lower-case letters at the end go, so "ASDNG" stays whole and a token of nothing but
  // lower-case letters becomes empty.
  return std::string(token);
}

// Where "Record=" begins and the name after its ": " starts; npos when the
// line is no title.
struct TitleParts {
  // Start of "Record="; npos is the only sign that the line is no title, so it is set after all
  // checks have passed.
  std::size_t record = std::string_view::npos;
  // Index of the ':' that ends the record number.
  std::size_t digits_end = 0;
  // Index just after that ':', so the blank before the name is still included and the caller trims
  // it.
  std::size_t name = 0;
};

// For "s07_ASD Record=19: Wavelengths" the record starts at 8, the digits run from 15 to 17 and
// the name starts at 18. At least one digit and a ':' straight after the digits are required.
TitleParts SplitTitle(std::string_view line) {
  TitleParts parts;
  const std::size_t at = line.find("Record=");
  if (at == std::string_view::npos) return parts;
  std::size_t i = at + 7;
  const std::size_t digits = i;
  while (i < line.size() && IsDigit(line[i])) ++i;
  if (i == digits || i >= line.size() || line[i] != ':') return parts;
  parts.record = at;
  parts.digits_end = i;
  parts.name = i + 1;
  return parts;
}

// The spectrometer token of a spectrum's name: the one before the last
// ("... ASDFRa AREF"), or the only one.
std::string CodeOfName(std::string_view name) {
  std::vector<std::string_view> tokens;
  SplitFields(name, tokens);
  if (tokens.empty()) return {};
  // "Brick GDS355 Paving Dk Gry ASDFRa AREF" has "ASDFRa" before its last token, which gives
  // "ASDFR".
  return WithoutVariant(tokens.size() >= 2 ? tokens[tokens.size() - 2] : tokens.back());
}

// The same of a file name, its parts separated by '_' (error bars).
std::string CodeOfFileName(const std::string& path) {
  std::string name = NameFromPath(path);
  // Blanks in place of '_' let CodeOfName split the file name as it splits a title.
  for (char& c : name) {
    if (c == '_') c = ' ';
  }
  return CodeOfName(name);
}

bool Fail(ImportFailure& failure, const std::string& path, std::size_t line, std::string problem) {
  failure.status = Status::Fail(Reason::kMalformedSpectrum);
  failure.path = path;
  failure.line = line;
  failure.problem = std::move(problem);
  return false;
}

}  // namespace

bool IsUsgsTitle(std::string_view line) {
  return SplitTitle(line).record != std::string_view::npos;
}

bool ParseUsgsRecord(std::string_view text, const std::string& path, UsgsRecord& record,
                     ImportFailure& failure) {
  LineCursor lines(text);
  const std::optional<std::string_view> first = lines.Next();
  // An empty text has no first line; the default parts then lead to the same failure as a line
  // that is no title, and *first isn't touched.
  const TitleParts parts = first ? SplitTitle(*first) : TitleParts{};
  if (parts.record == std::string_view::npos) {
    return Fail(failure, path, 1,
                "expected a title line with 'Record=N:', saw " +
                    Shown(first ? Trimmed(*first) : std::string_view()));
  }
  record = {};
  record.title = std::string(Trimmed(*first));
  record.library = std::string(Trimmed(first->substr(0, parts.record)));
  // The 7 skips "Record=": with the record at 8 and the digits ending at 17, this takes 17 - 8 - 7
  // = 2 characters from index 15, "19".
  record.record = std::string(first->substr(parts.record + 7, parts.digits_end - parts.record - 7));
  record.name = std::string(Trimmed(first->substr(parts.name)));

  std::vector<std::string_view> words;
  SplitFields(record.name, words);
  if (!words.empty() && words[0] == "Wavelengths") {
    record.kind = UsgsKind::kWavelengths;
    // Without a second word the code stays empty, and CodeServes then matches the axis to no
    // spectrum.
    if (words.size() > 1) record.code = WithoutVariant(words[1]);
  } else if (!words.empty() && words[0] == "Bandpass") {
    record.kind = UsgsKind::kBandpass;
    // "(FWHM)" is optional, so the spectrometer is word 2 in "Bandpass (FWHM) ASDNG" and word 1
    // without it.
    const std::size_t at = words.size() > 1 && words[1] == "(FWHM)" ? 2 : 1;
    if (words.size() > at) record.code = WithoutVariant(words[at]);
  } else if (ContainsIgnoringCase(record.name, "error bars")) {
    record.kind = UsgsKind::kErrorBars;
    record.code = CodeOfFileName(path);
  } else {
    record.kind = UsgsKind::kSpectrum;
    // rfind at position 0 tests for a prefix: library "s07_AV14" gives "AV14", while "splib07a"
    // takes the code from the spectrum's name.
    record.code = record.library.rfind("s07_", 0) == 0 ? WithoutVariant(record.library.substr(4))
                                                       : CodeOfName(record.name);
  }

  // One value per line: the line trimmed is the number.
  record.values.reserve(text.size() / 16);
  while (const std::optional<std::string_view> line = lines.Next()) {
    const std::string_view field = Trimmed(*line);
    if (field.empty()) continue;
    const std::optional<double> value = ParseNumber(field);
    if (!value) {
      // The field is already trimmed, so a blank inside it means several items on one line, which
      // gets a message of its own.
      if (field.find_first_of(" \t") != std::string_view::npos) {
        return Fail(failure, path, lines.line(),
                    "expected one value per line, saw " + Shown(field));
      }
      return Fail(failure, path, lines.line(), "not a number: " + Shown(field));
    }
    record.values.push_back(*value);
  }
  if (record.values.empty()) return Fail(failure, path, lines.line(), "no values after the title");
  return true;
}

bool CodeServes(const std::string& axis_code, const std::string& spectrum_code) {
  // The axis code must be a prefix of the spectrum's: "ASD" serves "ASDFR", but "ASDFR" doesn't
  // serve "ASD". An empty code is refused because it would be a prefix of every code.
  return !axis_code.empty() && spectrum_code.compare(0, axis_code.size(), axis_code) == 0;
}

bool ParseUsgsSpectrum(std::string_view text, const std::string& path, SpectrumFile& spectrum,
                       ImportFailure& failure) {
  UsgsRecord record;
  if (!ParseUsgsRecord(text, path, record, failure)) return false;
  UsgsSpectrum(std::move(record), path, spectrum);
  return true;
}

// Takes the values out of the record by moving them, so the caller must not use the record's
// values afterwards.
void UsgsSpectrum(UsgsRecord&& record, const std::string& path, SpectrumFile& spectrum) {
  spectrum = {};
  spectrum.format = SpectrumFormat::kUsgs;
  spectrum.name =
      record.kind == UsgsKind::kErrorBars || record.name.empty() ? NameFromPath(path) : record.name;
  spectrum.quantity = record.kind == UsgsKind::kErrorBars ? "error bars" : "reflectance";
  spectrum.units = WavelengthUnit::kMicrometers;
  spectrum.values = std::move(record.values);
  for (double& value : spectrum.values) {
    // Exact comparison works because ParseNumber rounds correctly: "-1.23e34" has power 34 - 2 =
    // 32, beyond the fast path, and from_chars yields the same double as the constant. NaN keeps
    // the point's place, so the channel count still fits the axis.
    if (value == kUsgsDeletedPoint) value = std::numeric_limits<double>::quiet_NaN();
  }
  spectrum.metadata = {{"title", record.title},
                       {"library", record.library},
                       {"record", record.record},
                       {"spectrometer", record.code}};
}

}  // namespace varnholt
