#ifndef VARNHOLT_TOOLS_SPECTRUM_CHOICE_OPTIONS_H
#define VARNHOLT_TOOLS_SPECTRUM_CHOICE_OPTIONS_H

#include <CLI/CLI.hpp>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "header/header_text.h"
#include "output/number_text.h"

namespace varnholt::tool {

// A spectrum index as typed: a whole number from 0 up.
inline CLI::Validator SpectrumIndexValidator() {
  return CLI::Validator(
      [](std::string& input) -> std::string {
        const std::optional<std::int64_t> value = ParseWholeInteger(input);
        if (value && *value >= 0 && *value <= std::numeric_limits<std::int32_t>::max()) return {};
        return "expected a spectrum index from 0 up, saw '" + input + "'";
      },
      "INDEX");
}

// Adds --index N (0-based, not negative) bound to `index`; its help text is
// shared by the subcommands that pick spectra.
template <typename Target>
CLI::Option* AddIndexOption(CLI::App& command, Target& index) {
  return command
      .add_option("--index", index, "0-based index of the spectrum (see 'varnholt list')")
      ->check(SpectrumIndexValidator());
}

// Adds --scaled: values divided by the header's reflectance scale factor.
inline CLI::Option* AddScaledFlag(CLI::App& command, bool& scaled) {
  return command.add_flag("--scaled", scaled,
                          "Divide the values by the header's reflectance scale factor");
}

// Adds --raw: the values as stored, none taken as missing.
inline CLI::Option* AddRawFlag(CLI::App& command, bool& raw) {
  return command.add_flag("--raw", raw,
                          "Write the stored values, missing ones too (data ignore value, bad "
                          "bands, NaN)");
}

template <typename Target>
CLI::Option* AddNameOption(CLI::App& command, Target& name) {
  return command.add_option("--name", name,
                            "Exact name of the spectrum, as 'spectra names' gives it");
}

}  // namespace varnholt::tool

#endif  // VARNHOLT_TOOLS_SPECTRUM_CHOICE_OPTIONS_H
