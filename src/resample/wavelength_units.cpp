/*
 * Reads unit names and decides whether two wavelength axes can be compared. A name is first folded
 * to a bare lower-case form and then looked up among the known spellings. Matching refuses
 * unusable units on either side, and only when a side has no unit does it compare the value ranges
 * to borrow the other side's. It changes no values: scaling is left to the caller, with the
 * nanometres per unit given here.
 */
#include "resample/wavelength_units.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <utility>

#include "platform/ascii_case.h"

namespace varnholt {
namespace {

// Separators and brackets go as well as case, so "Nano_Meters" and "[nm]" both reach the lookup in
// a listed form.
std::string Folded(std::string_view text) {
  std::string folded;
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == '_' || c == '(' || c == ')' || c == '[' || c == ']') continue;
    folded.push_back(AsciiLower(c));
  }
  return folded;
}

bool OneOf(const std::string& text, std::initializer_list<const char*> names) {
  return std::any_of(names.begin(), names.end(), [&](const char* name) { return text == name; });
}

struct Span {
  double low = 0;
  double high = 0;
  // False until a finite value is seen; `low` and `high` mean nothing before that.
  bool any = false;
};

Span SpanOf(const std::vector<double>& values) {
  Span span;
  for (double v : values) {
    // A NaN or an infinity would spoil the range, so it is left out.
    if (!std::isfinite(v)) continue;
    if (!span.any) {
      span = {v, v, true};
    } else {
      span.low = std::min(span.low, v);
      span.high = std::max(span.high, v);
    }
  }
  return span;
}

// The ends count as inside: 400 to 700 and 700 to 900 overlap. A side without finite values
// overlaps nothing.
bool Overlap(const Span& a, double a_scale, const Span& b, double b_scale) {
  return a.any && b.any && a.low * a_scale <= b.high * b_scale &&
         b.low * b_scale <= a.high * a_scale;
}

std::string RangeText(const Span& span) {
  char text[96];
  std::snprintf(text, sizeof text, "%g to %g", span.low, span.high);
  return text;
}

}  // namespace

WavelengthUnit ParseWavelengthUnit(std::string_view text) {
  const std::string folded = Folded(text);
  if (folded.empty() || folded == "unknown") return WavelengthUnit::kNone;
  if (OneOf(folded, {"nm", "nanometer", "nanometers", "nanometre", "nanometres"})) {
    return WavelengthUnit::kNanometers;
  }
  // The two escaped spellings are the micro sign and the Greek letter mu in UTF-8, which look
  // alike but differ in their bytes.
  if (OneOf(folded, {"um", "\xc2\xb5m", "\xce\xbcm", "micrometer", "micrometers", "micrometre",
                     "micrometres", "micron", "microns"})) {
    return WavelengthUnit::kMicrometers;
  }
  if (OneOf(folded,
            {"wavenumber", "wavenumbers", "cm-1", "cm^-1", "1/cm", "cm\xe2\x81\xbb\xc2\xb9"})) {
    return WavelengthUnit::kWavenumber;
  }
  return WavelengthUnit::kOther;
}

double NanometersPer(WavelengthUnit unit) {
  switch (unit) {
    case WavelengthUnit::kMicrometers:
      return 1000.0;
    default:
      return 1.0;
  }
}

const char* UnitName(WavelengthUnit unit) {
  switch (unit) {
    case WavelengthUnit::kNanometers:
      return "Nanometers";
    case WavelengthUnit::kMicrometers:
      return "Micrometers";
    default:
      return "";
  }
}

bool MatchUnits(WavelengthUnit& source, const std::vector<double>& source_values,
                WavelengthUnit& target, const std::vector<double>& target_values,
                std::string& problem) {
  // Both sides are checked before either unit is changed, the source first, so its message wins
  // when both are refused.
  for (const auto& [unit, side] : {std::pair{source, "source"}, std::pair{target, "target"}}) {
    if (unit == WavelengthUnit::kWavenumber) {
      problem = std::string("the ") + side +
                " axis is in wavenumbers; only wavelengths (nanometers, micrometers) are resampled";
      return false;
    }
    if (unit == WavelengthUnit::kOther) {
      problem =
          std::string("the ") + side + " wavelength units are neither nanometers nor micrometers";
      return false;
    }
  }
  const Span source_span = SpanOf(source_values);
  const Span target_span = SpanOf(target_values);
  // Two known units pass unchanged even when they differ, and their ranges are not compared.
  if (source == WavelengthUnit::kNone || target == WavelengthUnit::kNone) {
    const bool source_known = source != WavelengthUnit::kNone;
    const WavelengthUnit known = source_known ? source : target;
    // Values are compared unscaled, as the missing unit is assumed to be the known one. A bare 0.4
    // to 2.5 fits an axis of 0.35 to 1 micrometers and takes its unit, but is refused against 400
    // to 2500 nanometers.
    if (!Overlap(source_span, 1.0, target_span, 1.0)) {
      problem =
          "wavelengths without units (" + RangeText(source_known ? target_span : source_span) +
          ") do not lie in the range of " +
          (known == WavelengthUnit::kNone ? std::string("the other side's")
                                          : std::string("the other side's ") + UnitName(known)) +
          " (" + RangeText(source_known ? source_span : target_span) + "); give their units";
      return false;
    }
    // Two sides without units stay without: one scale serves both.
    source = target = known;
  }
  return true;
}

}  // namespace varnholt
