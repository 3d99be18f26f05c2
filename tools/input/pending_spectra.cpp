/*
 * Checks and renames the spectra gathered for a new library, and holds the small message helpers
 * that go with it. ParseRenames needs only the option texts and can run before any source is read;
 * ApplyRenames then changes the entries in place. WarnDuplicateNames and CheckOneAxis only read
 * the entries, so duplicates made by renaming show up only if the warning runs after it.
 */
#include "input/pending_spectra.h"

#include <algorithm>
#include <cmath>
#include <iostream>

#include "commands/tool_error.h"
#include "output/number_text.h"
#include "spectral/library_merge.h"

namespace varnholt::tool {

std::string Quoted(const std::string& text) {
  return "'" + text + "'";
}

void Warn(const std::string& text) {
  std::cerr << "varnholt: warning: " << text << "\n";
}

Renames ParseRenames(const std::vector<std::string>& renames) {
  Renames new_names;
  for (const std::string& rename : renames) {
    // The first equals sign splits the pair: "a=b=c" renames a to "b=c", and "a=" gives an empty
    // name.
    const std::size_t equals = rename.find('=');
    if (equals == std::string::npos) {
      throw UsageError("--rename takes OLD=NEW, saw " + Quoted(rename));
    }
    const std::string old_name = rename.substr(0, equals);
    // emplace doesn't overwrite an existing key, so a false second means the old name was given
    // before.
    if (!new_names.emplace(old_name, rename.substr(equals + 1)).second) {
      throw UsageError("--rename names " + Quoted(old_name) + " twice");
    }
  }
  return new_names;
}

void ApplyRenames(const Renames& new_names, std::vector<PendingSpectrum>& entries) {
  // All old names are looked up before any entry changes, so a failure leaves the entries as they
  // were.
  for (const auto& [old_name, new_name] : new_names) {
    if (std::none_of(entries.begin(), entries.end(),
                     [&](const PendingSpectrum& e) { return e.name == old_name; })) {
      throw Failure("--rename " + Quoted(old_name) + ": no spectrum of that name");
    }
  }
  // Each entry is looked up once, so with a=b and b=c a spectrum named a ends as b, not c.
  for (PendingSpectrum& entry : entries) {
    const auto found = new_names.find(entry.name);
    if (found != new_names.end()) entry.name = found->second;
  }
}

void WarnDuplicateNames(const std::vector<PendingSpectrum>& entries) {
  std::map<std::string, std::size_t> counts;
  std::vector<std::string> order;
  for (const PendingSpectrum& entry : entries) {
    // The count before the increment is 1 only at a name's second appearance, so each repeated
    // name is listed once. For x, y, y, x, x the order is y (2), then x (3).
    if (counts[entry.name]++ == 1) order.push_back(entry.name);
  }
  for (const std::string& name : order) {
    Warn(std::to_string(counts[name]) + " spectra are named " + Quoted(name) +
         "; a choice by name takes the first");
  }
}

std::string Describe(const PendingSpectrum& entry) {
  return "spectrum " + Quoted(entry.name) + " of " + entry.origin;
}

void CheckOneAxis(const std::vector<PendingSpectrum>& entries) {
  // Needs at least one entry, as front() of an empty vector is undefined.
  const PendingSpectrum& first = entries.front();
  for (const PendingSpectrum& entry : entries) {
    if (entry.samples != first.samples) {
      throw Failure(Describe(entry) + " has " + std::to_string(entry.samples) + " samples; " +
                    Describe(first) + " has " + std::to_string(first.samples));
    }
    if (entry.wavelengths.empty() != first.wavelengths.empty()) {
      throw Failure(Describe(entry) +
                    (entry.wavelengths.empty() ? " has no wavelengths; " : " has wavelengths; ") +
                    Describe(first) + (first.wavelengths.empty() ? " has none" : " has"));
    }
    // Indexing the first spectrum's list with i relies on each list that isn't empty holding one
    // wavelength per sample; the checks above have matched the sample counts and whether
    // wavelengths exist.
    for (std::size_t i = 0; i < entry.wavelengths.size(); ++i) {
      if (!SameWavelength(entry.wavelengths[i], first.wavelengths[i])) {
        throw Failure(Describe(entry) + " has wavelength " + FormatNumber(entry.wavelengths[i]) +
                      " at sample " + std::to_string(i + 1) + " where " + Describe(first) +
                      " has " + FormatNumber(first.wavelengths[i]) +
                      "; all spectra of a library share one wavelength axis");
      }
    }
  }
}

}  // namespace varnholt::tool
