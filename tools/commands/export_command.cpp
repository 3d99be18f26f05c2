// varnholt export LIBRARY [-o FILE.csv] [--long] [--scaled]: every spectrum of
// a library as one CSV table.

#include <CLI/CLI.hpp>

#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "commands/commands.h"
#include "commands/spectrum_choice_options.h"
#include "output/number_text.h"
#include "output/output_file.h"
#include "output/spectrum_output.h"
#include "spectral_library.h"

namespace varnholt::tool {
namespace {

struct ExportOptions {
  std::string library;
  std::string output;
  bool long_form = false;
  bool scaled = false;
  bool raw = false;
};

// Where the table goes: the file given, written whole and renamed into
// place, or standard output.
class TableSink {
 public:
  TableSink(const std::string& path, const SpectralLibrary& library) {
    if (!path.empty()) {
      file_.emplace(path, std::vector<std::string>{library.path(), library.file().header_path()});
    }
  }
  void Write(const std::string& text) {
    if (file_) {
      file_->Write(text);
    } else {
      std::cout << text;
    }
  }
  void Finish() {
    if (file_) file_->Commit();
  }
  bool ToFile() const { return file_ && file_->IsFile(); }

 private:
  std::optional<OutputFile> file_;
};

std::string ColumnName(const Spectrum& spectrum) {
  return spectrum.name.empty() ? UnnamedSpectrumName(spectrum.index) : spectrum.name;
}

// One column a spectrum: all of them are read first, in one pass over the
// data file, since a row holds one value of each.
// Both forms count the values they leave empty.
void WriteWide(SpectralLibrary& library, TableSink& sink, std::size_t& missing) {
  const std::vector<Spectrum> spectra = library.ReadAll();
  std::string row = "wavelength";
  for (const Spectrum& spectrum : spectra) {
    missing += spectrum.MissingCount();
    row += "," + CsvField(ColumnName(spectrum));
  }
  sink.Write(row + "\n");
  // Rows hold values; a library without spectra has none to hold.
  if (spectra.empty()) return;
  const std::vector<double>& axis = spectra.front().wavelengths;
  for (std::size_t sample = 0; sample < axis.size(); ++sample) {
    row = FormatNumber(axis[sample]);
    for (const Spectrum& spectrum : spectra) row += "," + CsvValueText(spectrum, sample);
    sink.Write(row + "\n");
  }
}

// Rows of name, wavelength and value, spectrum after spectrum: one spectrum
// in memory at a time.
void WriteLong(SpectralLibrary& library, TableSink& sink, std::size_t& missing) {
  sink.Write("name,wavelength,value\n");
  for (std::int64_t i = 0; i < library.Count(); ++i) {
    const Spectrum spectrum = library.ReadIndex(i);
    missing += spectrum.MissingCount();
    const std::string name = CsvField(ColumnName(spectrum));
    std::string rows;
    for (std::size_t sample = 0; sample < spectrum.values.size(); ++sample) {
      rows += name + "," + FormatNumber(spectrum.wavelengths[sample]) + "," +
              CsvValueText(spectrum, sample) + "\n";
    }
    sink.Write(rows);
  }
}

void RunExport(const ExportOptions& options) {
  SpectralLibrary library(options.library, options.scaled, options.raw);
  if (const std::string note = library.WavelengthNote(); !note.empty()) {
    std::cerr << "varnholt: note: " << note << "\n";
  }
  TableSink sink(options.output, library);
  std::size_t missing = 0;
  if (options.long_form) {
    WriteLong(library, sink, missing);
  } else {
    WriteWide(library, sink, missing);
  }
  sink.Finish();
  NoteLeftOut(missing, static_cast<std::size_t>(library.Count()) *
                           static_cast<std::size_t>(library.info().samples));
  if (sink.ToFile()) {
    std::cout << "wrote " << options.output << ": " << library.Count()
              << (library.Count() == 1 ? " spectrum" : " spectra") << " of "
              << library.info().samples << " samples from " << library.path() << "\n";
  }
}

}  // namespace

void AddExportCommand(CLI::App& app) {
  auto options = std::make_shared<ExportOptions>();
  CLI::App* command =
      app.add_subcommand("export", "Writes every spectrum of a spectral library as one CSV table.");
  command
      ->add_option("LIBRARY", options->library, "Spectral library data file (its header beside it)")
      ->required();
  command->add_option("-o,--output", options->output,
                      "CSV file to write (default, or '-': standard output)");
  command->add_flag("--long", options->long_form,
                    "One row per value: name,wavelength,value, spectrum after spectrum");
  CLI::Option* scaled = AddScaledFlag(*command, options->scaled);
  AddRawFlag(*command, options->raw)->excludes(scaled);
  command->footer(
      "The table: a wavelength column (sample numbers without usable wavelengths), then one "
      "column per\nspectrum headed by its name. Missing values (data ignore value, bad bands, "
      "NaN) are empty fields,\ncounted on standard error. Each value is the shortest text that "
      "reads back as the stored value.");
  command->callback([options] { RunExport(*options); });
}

}  // namespace varnholt::tool
