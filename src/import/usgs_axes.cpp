/*
 * Finds the wavelengths and bandpass for a USGS spectrum and copies them into it. Match first
 * loads the files set through Give, then collects the axes of the spectrum's folder and of the
 * folders beside it, and lets Best choose by kind, channel count and spectrometer code. Folder
 * contents and folder lists are cached in maps for the life of the object, so many spectra from
 * one folder cost one scan. Files added to a folder after its scan are not seen.
 */
#include "import/usgs_axes.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "import/text_scan.h"
#include "platform/path.h"
#include "platform/read_only_file.h"

namespace varnholt {
namespace {

namespace fs = std::filesystem;

std::string DirectoryOf(const std::string& path) {
  return OpenableDirectory(SplitPath(path).directory);
}

// The regular files of `directory` whose names say they hold wavelengths or
// a bandpass (their content decides what they are), sorted.
std::vector<std::string> AxisCandidates(const std::string& directory) {
  std::vector<std::string> names;
  std::error_code error;
  // The error_code forms don't throw: a folder that can't be opened gives an empty list, and an
  // error midway ends the walk with the names found so far.
  for (fs::directory_iterator it(directory, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (!ContainsIgnoringCase(name, "wavelength") && !ContainsIgnoringCase(name, "bandpass")) {
      continue;
    }
    // A separate error code, so that one entry whose type can't be read doesn't end the walk.
    std::error_code kind;
    if (it->is_regular_file(kind)) names.push_back(it->path().string());
  }
  // Directory order is unspecified; sorting makes the choice among equally good axes the same on
  // every run.
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> Subdirectories(const std::string& directory) {
  std::vector<std::string> names;
  std::error_code error;
  for (fs::directory_iterator it(directory, error), end; !error && it != end; it.increment(error)) {
    std::error_code kind;
    // is_directory follows links, so linked folders have to be ruled out separately.
    if (it->is_directory(kind) && !it->is_symlink(kind)) names.push_back(it->path().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

bool NoAxis(ImportFailure& failure, const std::string& path, std::string problem) {
  failure.status = Status::Fail(Reason::kNoAxis);
  failure.path = path;
  failure.line = 0;
  failure.problem = std::move(problem);
  return false;
}

const char* KindName(UsgsKind kind) {
  return kind == UsgsKind::kBandpass ? "bandpass" : "wavelength";
}

// The one axis of `kind` serving `code` with `count` channels among
// `axes`; the longest code wins (a bandpass of ASDFR over one of ASD).
// Several with different values leave it undecided.
const UsgsAxes::Axis* Best(const std::vector<const UsgsAxes::Axis*>& axes, UsgsKind kind,
                           const std::string& code, std::size_t count, bool& ambiguous) {
  const UsgsAxes::Axis* best = nullptr;
  ambiguous = false;
  for (const UsgsAxes::Axis* axis : axes) {
    // The count and the code must both fit: for an "ASDFR" spectrum of 2151 channels, an "ASDNG"
    // axis of 2151 is passed over, and so is an "ASD" axis of another length.
    if (axis->kind != kind || axis->values.size() != count || !CodeServes(axis->code, code)) {
      continue;
    }
    // Only a strictly longer code replaces the choice, so "ASDFR" displaces "ASD" whichever comes
    // first in the list.
    if (best == nullptr || axis->code.size() > best->code.size()) {
      best = axis;
      ambiguous = false;
    } else if (axis->code.size() == best->code.size() && axis->values != best->values) {
      ambiguous = true;
    }
  }
  return best;
}

}  // namespace

// Only stores the paths; the files are read at the next Match, which is also where a bad path
// shows up. The folder caches are kept.
void UsgsAxes::Give(const std::string& wavelengths_path, const std::string& fwhm_path) {
  wavelengths_path_ = wavelengths_path;
  fwhm_path_ = fwhm_path;
  given_loaded_ = false;
}

// Fills the axis only after reading and parsing have both succeeded, so its path stays empty on
// failure, and Match takes an empty path to mean that none was given.
bool UsgsAxes::Load(const std::string& path, UsgsKind kind, Axis& axis, ImportFailure& failure) {
  std::string text;
  if (const Status status = ReadWholeFile(path, text, kMaxSpectrumFileBytes); !status) {
    failure.status = status;
    failure.path = path;
    failure.problem =
        "cannot read the " + std::string(KindName(kind)) + " file: " + StatusText(status);
    return false;
  }
  UsgsRecord record;
  if (!ParseUsgsRecord(text, path, record, failure)) return false;
  axis.path = path;
  axis.kind = kind;
  axis.code = record.code;
  axis.values = std::move(record.values);
  return true;
}

// The reference stays valid while other folders are added, because std::map doesn't move its
// elements. Match depends on this: it holds pointers into one folder's axes while loading the
// next.
const std::vector<UsgsAxes::Axis>& UsgsAxes::AxesIn(const std::string& directory) {
  const auto found = by_directory_.find(directory);
  if (found != by_directory_.end()) return found->second;
  // The entry is made before the scan, so a folder without axes is remembered as empty and not
  // scanned again.
  std::vector<Axis>& axes = by_directory_[directory];
  for (const std::string& path : AxisCandidates(directory)) {
    std::string text;
    // An unreadable or malformed candidate is passed over; files found by searching don't fail the
    // spectrum, unlike those loaded for Give.
    if (!ReadWholeFile(path, text, kMaxSpectrumFileBytes)) continue;
    UsgsRecord record;
    ImportFailure ignored;
    if (!ParseUsgsRecord(text, path, record, ignored)) continue;
    if (record.kind != UsgsKind::kWavelengths && record.kind != UsgsKind::kBandpass) continue;
    axes.push_back({path, record.kind, record.code, std::move(record.values)});
  }
  return axes;
}

bool UsgsAxes::Match(const std::string& path, const std::string& code, SpectrumFile& spectrum,
                     ImportFailure& failure) {
  const std::size_t count = spectrum.values.size();
  // Runs once after each Give. The flag is set only when the loads have succeeded, so after a
  // failure the next spectrum tries again and reports it too.
  if (!given_loaded_) {
    given_wavelengths_ = {};
    given_fwhm_ = {};
    if (!wavelengths_path_.empty() &&
        !Load(wavelengths_path_, UsgsKind::kWavelengths, given_wavelengths_, failure)) {
      return false;
    }
    if (!fwhm_path_.empty() && !Load(fwhm_path_, UsgsKind::kBandpass, given_fwhm_, failure)) {
      return false;
    }
    given_loaded_ = true;
  }
  for (const Axis* given : {&given_wavelengths_, &given_fwhm_}) {
    // A given file of the wrong length is an error, not a reason to search: 2151 values against a
    // file of 2150 fail here.
    if (!given->path.empty() && given->values.size() != count) {
      return NoAxis(failure, path,
                    "the spectrum has " + std::to_string(count) + " channels, but " + given->path +
                        " gives " + std::to_string(given->values.size()));
    }
  }

  // The spectrum's folder first, then the folders beside it.
  const std::string directory = DirectoryOf(path);
  // Pointers into the cached vectors, kept in two lists so that the nearer folder can be asked
  // first.
  std::vector<const Axis*> near, beside;
  for (const Axis& axis : AxesIn(directory)) near.push_back(&axis);
  auto siblings = siblings_.find(directory);
  if (siblings == siblings_.end()) {
    std::vector<std::string> others;
    for (const std::string& sibling : Subdirectories(directory + "/..")) {
      std::error_code same;
      // Compares the folders themselves, since the one reached through "/.." is spelled
      // differently from the spectrum's own. Without this its axes would be listed a second time
      // as a neighbour's.
      if (!fs::equivalent(sibling, directory, same)) others.push_back(sibling);
    }
    siblings = siblings_.emplace(directory, std::move(others)).first;
  }
  for (const std::string& sibling : siblings->second) {
    for (const Axis& axis : AxesIn(sibling)) beside.push_back(&axis);
  }

  // A fitting axis in the spectrum's own folder ends the search, even if a folder beside it has
  // one with a longer code.
  const auto find = [&](UsgsKind kind, bool& ambiguous) -> const Axis* {
    for (const std::vector<const Axis*>* axes : {&near, &beside}) {
      if (const Axis* axis = Best(*axes, kind, code, count, ambiguous)) return axis;
      if (ambiguous) return nullptr;
    }
    return nullptr;
  };
  bool ambiguous = false;
  const Axis* wavelengths = given_wavelengths_.path.empty()
                                ? find(UsgsKind::kWavelengths, ambiguous)
                                : &given_wavelengths_;
  // Leaves before anything is written to the spectrum, so its wavelengths and metadata are
  // unchanged on failure.
  if (wavelengths == nullptr) {
    return NoAxis(failure, path,
                  ambiguous
                      ? "several wavelength files with different values serve " + code +
                            " spectra of " + std::to_string(count) +
                            " channels; choose one with --wavelengths FILE"
                      : "no wavelength file for " + code + " spectra of " + std::to_string(count) +
                            " channels beside it (give one with "
                            "--wavelengths FILE)");
  }
  const Axis* fwhm = given_fwhm_.path.empty() ? find(UsgsKind::kBandpass, ambiguous) : &given_fwhm_;
  // Copied, not moved: the axis stays in the cache or among the given files for the next spectrum.
  spectrum.wavelengths = wavelengths->values;
  spectrum.metadata.emplace_back("wavelengths file",
                                 std::string(SplitPath(wavelengths->path).name));
  // The bandpass is optional; without one the spectrum still succeeds, with its fwhm left as it
  // came.
  if (fwhm != nullptr) {
    spectrum.fwhm = fwhm->values;
    spectrum.metadata.emplace_back("bandpass file", std::string(SplitPath(fwhm->path).name));
  }
  return true;
}

}  // namespace varnholt
