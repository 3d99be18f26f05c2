#ifndef VARNHOLT_TOOLS_SPECTRAL_LIBRARY_H
#define VARNHOLT_TOOLS_SPECTRAL_LIBRARY_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "input/header_argument.h"
#include "spectral/library_file.h"
#include "spectral/missing_samples.h"

namespace varnholt::tool {

// A spectrum picked by its 0-based index or by its exact name; the command
// line gives exactly one of them.
// What the command calls a spectrum the header gives no name ("spectrum 3"),
// in every subcommand that shows names, and what --name accepts for it.
std::string UnnamedSpectrumName(std::int64_t index);

struct SpectrumChoice {
  std::optional<std::int64_t> index;
  std::optional<std::string> name;
};

// The values of one spectrum (of a library, or of a pixel across bands)
// with what a reader must know about each.
struct Spectrum {
  std::int64_t index = 0;
  std::string name;                 // UTF-8; empty when the header names none
  std::vector<double> wavelengths;  // one per value: wavelengths or sample numbers
  std::vector<double> values;
  // Missing values: the header's data ignore value, bands that bbl marks
  // bad (0), and NaN. They are left out of extremes and plots and written
  // as empty CSV fields.
  std::vector<bool> missing;
  std::int32_t value_type = 0;  // the data type the values came from; 5 once scaled

  std::size_t MissingCount() const;
};

// What the header says about the values of each sample position: the
// missing-value markers and the scale factor, shared by spectra and pixels.
struct ValueRules {
  MissingValues missing{std::nullopt, 0, {}, 0};  // the core's one rule
  double scale = 1.0;                             // divided by, with --scaled
  bool scaled = false;
  bool raw = false;  // --raw: every value as stored, none missing
};
// The rules of a header for spectra of `positions` values.
ValueRules RulesOf(const HeaderFile& header, std::size_t positions, bool scaled, bool raw = false);
// Marks the missing values of a spectrum and applies the scale.
void ApplyRules(const ValueRules& rules, Spectrum& spectrum);

// Opens `path` as a library by the core's verdict, or throws Failure with
// the core's words for the refusal (an image gets a pointer to `varnholt
// pixel`); notes on stderr when both NAME.hdr and NAME.ext.hdr exist.
void OpenLibraryFile(const std::string& path, SpectralLibraryFile& file);

// A spectral library opened by the core (SpectralLibraryFile), with what the
// command shows of it: names as shown, axis labels, spectra with their
// missing values marked. Every method that cannot do its job throws Failure
// with a message that names the file.
class SpectralLibrary {
 public:
  // Refuses what the core refuses, in its words; an image gets a pointer to
  // `varnholt pixel`.
  SpectralLibrary(std::string path, bool scaled, bool raw = false);

  const std::string& path() const { return path_; }
  const SpectralLibraryFile& file() const { return file_; }
  const ST_ImageHeaderInfo& info() const { return file_.info(); }

  // The header's number of spectra, all of which the data file holds.
  std::int64_t Count() const { return file_.count(); }

  // The spectrum's name (UTF-8), or "" when the list is short.
  std::string NameOf(std::int64_t index) const { return file_.NameOf(index); }
  // The name the command shows: the header's, or UnnamedSpectrumName.
  std::string ShownNameOf(std::int64_t index) const;
  // The index of the spectrum chosen, checked against the library; an
  // unknown name gets up to three close names suggested. A name the header
  // gives wins over the name shown for an unnamed spectrum.
  std::int64_t Resolve(const SpectrumChoice& choice) const;
  Spectrum Read(const SpectrumChoice& choice);
  Spectrum ReadIndex(std::int64_t index);
  // Every spectrum, in one pass over the data file.
  std::vector<Spectrum> ReadAll();

  // True when the header gives exactly one wavelength per sample.
  bool HasWavelengths() const;
  // "wavelength (Nanometers)", or "sample number" without usable wavelengths.
  std::string AxisLabel() const;
  // The value axis: the second of the header's "z plot titles", else "value".
  std::string ValueLabel() const;
  // Why the header's wavelengths are not used, when it has some that do not
  // fit; empty otherwise.
  std::string WavelengthNote() const;

 private:
  Spectrum Made(std::int64_t index, std::vector<double> values) const;

  std::string path_;
  SpectralLibraryFile file_;
  bool scaled_ = false;
  bool raw_ = false;
};

// Wavelengths for `count` values: the header's when it has one per value,
// else the numbers 1 to count.
std::vector<double> AxisValues(const ST_ImageHeaderInfo& info, std::size_t count);
// The value axis label of a header ("z plot titles"), else "value".
std::string ValueLabelOf(const HeaderFile& header);
// The same from the cleaned value of "z plot titles" (or null) and the
// header's text encoding.
std::string ValueLabelFrom(const std::string* z_plot_titles, TextEncoding encoding);
// The header's reflectance scale factor, which --scaled divides by; throws
// Failure naming `shown_path` for one that cannot scale (0, not finite).
double ScaleFactorOf(const ST_ImageHeaderInfo& info, const std::string& shown_path);

}  // namespace varnholt::tool

#endif  // VARNHOLT_TOOLS_SPECTRAL_LIBRARY_H
