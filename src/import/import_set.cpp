/*
 * Turns the files and folders of a request into one block of spectra on a common wavelength axis,
 * and that block into the contents of a library. ImportSpectra lists the files, reads them in turn
 * with one SpectrumReader, then either resamples the spectra onto a target's bands or insists that
 * their axes agree. Names and metadata are settled last. Values, names, metadata and sources keep
 * one order, so index s means the same spectrum throughout. When it returns false, `failure` says
 * why and the output may be partly filled. ContentsOf expects a finished import.
 */
#include "import/import_set.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "import/spectrum_reader.h"
#include "resample/resample_matrix.h"
#include "spectral/missing_samples.h"

namespace varnholt {
namespace {

namespace fs = std::filesystem;

struct Candidate {
  std::string path;
  // Passed on to SpectrumReader::Read, where an unrecognised file fails the import if it was named
  // and is merely skipped if a folder held it.
  bool named = false;
};

bool Fail(ImportFailure& failure, Status status, const std::string& path, std::string problem) {
  failure.status = status;
  failure.path = path;
  failure.line = 0;
  failure.problem = std::move(problem);
  return false;
}

// The files to read, in order: each file named, and the regular files of
// each folder named (sorted by name; with `recursive`, its folders' too,
// symbolic links to folders not followed).
bool Collect(const ImportRequest& request, std::vector<Candidate>& files,
             std::vector<SkippedFile>& skipped, ImportFailure& failure) {
  for (const std::string& path : request.paths) {
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    // A path that cannot be examined is not a directory either, so it goes on as a named file and
    // the reader reports what is wrong with it.
    if (!fs::is_directory(status)) {
      files.push_back({path, true});
      continue;
    }
    std::vector<std::string> found;
    // The type checks use their own error code, so an entry that cannot be examined does not end
    // the walk, which stops on `error`.
    const auto add = [&](const fs::directory_entry& entry) {
      std::error_code kind;
      if (entry.is_regular_file(kind)) {
        found.push_back(entry.path().string());
      } else if (entry.is_directory(kind) && !request.recursive) {
        skipped.push_back({entry.path().string(), "a folder (give --recursive to read it too)"});
      }
    };
    if (request.recursive) {
      for (fs::recursive_directory_iterator it(path, error), end; !error && it != end;
           it.increment(error)) {
        add(*it);
      }
    } else {
      for (fs::directory_iterator it(path, error), end; !error && it != end; it.increment(error)) {
        add(*it);
      }
    }
    // An iterator that fails ends its loop just as a finished one does; only this check tells a
    // broken listing from a full one.
    if (error) {
      return Fail(failure, Status::FromErrno(error.value()), path,
                  "cannot list the folder: " + error.message());
    }
    // Directory iteration has no set order, so sorting makes the order of the spectra repeatable.
    // It is done folder by folder, which keeps the order of request.paths.
    std::sort(found.begin(), found.end());
    for (std::string& file : found) files.push_back({std::move(file), false});
  }
  return true;
}

// The tolerance is relative: near 2500 it allows a difference of 2.5e-6. The equality test is
// needed for equal infinities, whose difference is NaN; a NaN matches nothing.
bool SameWavelength(double a, double b) {
  return a == b || std::fabs(a - b) <= 1e-9 * std::max(std::fabs(a), std::fabs(b));
}

// Ten significant digits print 0.35 as "0.35", without the tail of its binary form, and fit the
// buffer even with a sign and an exponent.
std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.10g", value);
  return text;
}

const char* kResampleHint =
    "; resample them onto one with --resample-like, --resample-bands or --resample-srf";

// Why `spectrum` is not on `first`'s axis; empty when it is.
std::string AxisDifference(const SpectrumFile& first, const std::string& first_path,
                           const SpectrumFile& spectrum, const std::string& path) {
  // Counts are compared first so that the loop below can index both axes with the same i.
  if (spectrum.wavelengths.size() != first.wavelengths.size()) {
    return path + " has " + std::to_string(spectrum.wavelengths.size()) + " samples where " +
           first_path + " has " + std::to_string(first.wavelengths.size());
  }
  // Brings a wavelength into first's units: micrometers against nanometers give 1000 / 1, so 0.35
  // is compared as 350. The message shows both values in their files' own units and counts samples
  // from 1.
  const double scale = NanometersPer(spectrum.units) / NanometersPer(first.units);
  for (std::size_t i = 0; i < spectrum.wavelengths.size(); ++i) {
    if (!SameWavelength(spectrum.wavelengths[i] * scale, first.wavelengths[i])) {
      return path + " has wavelength " + Number(spectrum.wavelengths[i]) + " " +
             UnitName(spectrum.units) + " at sample " + std::to_string(i + 1) + " where " +
             first_path + " has " + Number(first.wavelengths[i]) + " " + UnitName(first.units);
    }
  }
  return {};
}

// Every spectrum onto the target's bands, one matrix per source axis.
bool Resample(const TargetRequest& request, std::vector<SpectrumFile>& spectra,
              const std::vector<std::string>& paths, ImportedSpectra& imported,
              ImportFailure& failure) {
  TargetBands target;
  std::string problem;
  if (const Status status = LoadTarget(request, target, problem); !status) {
    return Fail(failure, status, request.path, "cannot read the target: " + StatusText(status));
  }
  // A good status can still come with a problem text, so both are tested before the target is
  // used.
  if (!problem.empty())
    return Fail(failure, Status::Fail(Reason::kBadRequest), request.path, problem);
  ResampleMatrix matrix;
  // The spectrum the current matrix was built for. The pointer stays valid because `spectra` does
  // not grow or shrink in this loop.
  const SpectrumFile* built_for = nullptr;
  const MissingSamples is_missing(std::nullopt, 5);
  for (std::size_t s = 0; s < spectra.size(); ++s) {
    SpectrumFile& spectrum = spectra[s];
    // Only the latest matrix is kept, so axes in the order A, A, B, A build it three times. The
    // comparison is exact: a tiny difference costs a rebuild, not accuracy.
    const bool same = built_for != nullptr && built_for->wavelengths == spectrum.wavelengths &&
                      built_for->units == spectrum.units && built_for->fwhm == spectrum.fwhm;
    if (!same) {
      SourceBands source;
      source.wavelengths = spectrum.wavelengths;
      source.units = UnitName(spectrum.units);
      // FWHM goes along only when there is one for each wavelength; otherwise the source is
      // described by its wavelengths alone.
      if (spectrum.fwhm.size() == spectrum.wavelengths.size()) {
        source.fwhm_wavelengths = spectrum.wavelengths;
        source.fwhm = spectrum.fwhm;
      }
      if (!ResampleMatrix::Build(source, target, {}, matrix, problem)) {
        return Fail(failure, Status::Fail(Reason::kNoAxis), paths[s],
                    "cannot resample it to " + request.path + ": " + problem);
      }
      built_for = &spectrum;
    }
    const std::size_t start = imported.values.size();
    // Rows are laid end to end. The output pointer is taken after this resize because growing can
    // move the buffer.
    imported.values.resize(start + matrix.TargetCount());
    matrix.Apply(spectrum.values.data(), 1, imported.values.data() + start, is_missing);
  }
  // ImportSpectra turns away an empty set beforehand, so a matrix has been built by now.
  imported.samples = matrix.TargetCount();
  imported.wavelengths = matrix.Centres();
  imported.fwhm = matrix.Fwhm();
  imported.units =
      matrix.TargetUnit() == WavelengthUnit::kNone ? std::string() : UnitName(matrix.TargetUnit());
  return true;
}

}  // namespace

std::string ListableName(const std::string& name) {
  std::string listable;
  for (char c : name) {
    // Replacing comes before trimming, so a line break at the end survives as '_': " Oak, dry\n"
    // becomes "Oak_ dry_".
    listable += c == ',' || c == '{' || c == '}' || c == '\n' || c == '\r' || c == '\0' ? '_' : c;
  }
  const std::size_t first = listable.find_first_not_of(" \t");
  // A name of nothing but blanks gives an empty string, which ImportSpectra answers with the name
  // of the file.
  if (first == std::string::npos) return {};
  return listable.substr(first, listable.find_last_not_of(" \t") - first + 1);
}

bool ImportSpectra(const ImportRequest& request, ImportedSpectra& imported,
                   ImportFailure& failure) {
  imported = {};
  failure = {};
  std::vector<Candidate> files;
  if (!Collect(request, files, imported.skipped, failure)) return false;

  SpectrumReader reader(request.read);
  std::vector<SpectrumFile> spectra;
  std::vector<std::string> paths;
  SpectrumFile spectrum;
  std::string why;
  for (std::size_t i = 0; i < files.size(); ++i) {
    switch (reader.Read(files[i].path, files[i].named, spectrum, failure, why)) {
      case ReadOutcome::kRead:
        spectra.push_back(std::move(spectrum));
        paths.push_back(files[i].path);
        break;
      case ReadOutcome::kSkipped:
        imported.skipped.push_back({files[i].path, why});
        break;
      case ReadOutcome::kFailed:
        return false;
    }
    // Reached after a skipped file too, so the count arrives at files.size() unless a file fails.
    if (request.progress) request.progress(i + 1, files.size());
  }
  if (spectra.empty()) {
    std::string problem = "nothing to import";
    if (!imported.skipped.empty()) {
      problem += " (" + std::to_string(imported.skipped.size()) + " skipped; " +
                 imported.skipped.front().path + ": " + imported.skipped.front().why + ")";
    }
    return Fail(failure, Status::Fail(Reason::kUnknownFormat),
                request.paths.empty() ? std::string() : request.paths.front(), problem);
  }

  if (request.resample) {
    if (!Resample(*request.resample, spectra, paths, imported, failure)) return false;
  } else {
    const SpectrumFile& first = spectra.front();
    for (std::size_t s = 1; s < spectra.size(); ++s) {
      const std::string difference = AxisDifference(first, paths.front(), spectra[s], paths[s]);
      if (!difference.empty()) {
        // The path is left empty because the text of `difference` already names both files.
        return Fail(failure, Status::Fail(Reason::kNoAxis), "", difference + kResampleHint);
      }
    }
    // The check above compared wavelengths while this counts values, so the rows line up only if
    // the reader gives one value per wavelength.
    imported.samples = first.values.size();
    imported.wavelengths = first.wavelengths;
    imported.units = first.units == WavelengthUnit::kNone ? std::string() : UnitName(first.units);
    imported.values.reserve(spectra.size() * imported.samples);
    for (const SpectrumFile& each : spectra) {
      imported.values.insert(imported.values.end(), each.values.begin(), each.values.end());
    }
    // Spectra that all lack FWHM count as the same: the lists are equal but empty, so
    // imported.fwhm stays empty and fwhm_differs stays false.
    const bool same_fwhm =
        std::all_of(spectra.begin(), spectra.end(),
                    [&](const SpectrumFile& each) { return each.fwhm == first.fwhm; });
    if (same_fwhm && first.fwhm.size() == imported.samples) {
      imported.fwhm = first.fwhm;
    } else {
      imported.fwhm_differs = !same_fwhm;
    }
  }

  std::vector<Metadata> lists;
  for (std::size_t s = 0; s < spectra.size(); ++s) {
    SpectrumFile& each = spectra[s];
    Metadata list = {{kSourceFileColumn, paths[s]}, {kFormatColumn, FormatName(each.format)}};
    std::string name = ListableName(each.name);
    if (name.empty()) name = ListableName(NameFromPath(paths[s]));
    // Trimming and falling back to the file's name count as renaming too; the name as read is kept
    // in the metadata.
    if (name != each.name) {
      list.emplace_back(kOriginalNameColumn, each.name);
      ++imported.renamed;
    }
    list.insert(list.end(), std::make_move_iterator(each.metadata.begin()),
                std::make_move_iterator(each.metadata.end()));
    imported.names.push_back(std::move(name));
    lists.push_back(std::move(list));
  }
  imported.metadata = TableOfKeyLists(lists);
  // Moved only here because the loop above still reads `paths`.
  imported.sources = std::move(paths);
  return true;
}

LibraryContents ContentsOf(const ImportedSpectra& imported, std::int32_t data_type) {
  LibraryContents contents;
  contents.samples = static_cast<std::int32_t>(imported.samples);
  contents.names = imported.names;
  contents.values = imported.values;
  contents.data_type = data_type;
  contents.wavelengths = imported.wavelengths;
  contents.wavelength_units = imported.units;
  contents.fwhm = imported.fwhm;
  for (double& value : contents.values) {
    // NaN compares unequal even to itself, hence isnan. The ignore value is declared only when at
    // least one value was missing.
    if (std::isnan(value)) {
      value = kImportIgnoreValue;
      contents.data_ignore_value = kImportIgnoreValue;
    }
  }
  contents.metadata = imported.metadata;
  return contents;
}

}  // namespace varnholt
