#ifndef VARNHOLT_TOOLS_SPECTRUM_CHOICE_OPTIONS_H
#define VARNHOLT_TOOLS_SPECTRUM_CHOICE_OPTIONS_H

#include <CLI/CLI.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace varnholt::tool {

// Adds --index N (0-based, not negative) bound to `index`; its help text is
// shared by the subcommands that pick spectra.
template <typename Target>
CLI::Option* AddIndexOption(CLI::App& command, Target& index) {
  return command
      .add_option("--index", index, "0-based index of the spectrum (see 'varnholt list')")
      ->check(CLI::NonNegativeNumber);
}

template <typename Target>
CLI::Option* AddNameOption(CLI::App& command, Target& name) {
  return command.add_option("--name", name,
                            "Exact name of the spectrum, as 'spectra names' gives it");
}

}  // namespace varnholt::tool

#endif  // VARNHOLT_TOOLS_SPECTRUM_CHOICE_OPTIONS_H
