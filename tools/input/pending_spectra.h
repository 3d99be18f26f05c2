#ifndef VARNHOLT_TOOLS_PENDING_SPECTRA_H
#define VARNHOLT_TOOLS_PENDING_SPECTRA_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace varnholt::tool {

// One spectrum on its way into a new library, from a CSV table or a library.
struct PendingSpectrum {
  std::string name;
  std::string origin;          // the file it comes from
  std::size_t source = 0;      // position among the sources
  std::int32_t index = 0;      // in its library, for library sources
  std::vector<double> values;  // for CSV sources
  std::size_t samples = 0;
  std::vector<double> wavelengths;  // none when the library gives none
  // Its row of the new library's metadata table: the keys and values of
  // an imported file, or of the source library's table.
  std::vector<std::pair<std::string, std::string>> metadata;
};

// "spectrum 'NAME' of FILE", for messages.
std::string Describe(const PendingSpectrum& spectrum);
std::string Quoted(const std::string& text);
// One warning line on stderr.
void Warn(const std::string& text);

// New names by old ones, from --rename OLD=NEW; throws UsageError for a
// pair without "=" or an old name given twice, before any file is read.
using Renames = std::map<std::string, std::string>;
Renames ParseRenames(const std::vector<std::string>& renames);
// Renames every spectrum of each old name; every rename looks at the names
// the sources gave, so a=b and b=a swap. Throws Failure for an old name no
// spectrum has.
void ApplyRenames(const Renames& renames, std::vector<PendingSpectrum>& spectra);

// Warns of each name that more than one spectrum has.
void WarnDuplicateNames(const std::vector<PendingSpectrum>& spectra);

// Every spectrum must have the first one's samples and wavelengths; throws
// Failure naming the first that differs.
void CheckOneAxis(const std::vector<PendingSpectrum>& spectra);

}  // namespace varnholt::tool

#endif  // VARNHOLT_TOOLS_PENDING_SPECTRA_H
