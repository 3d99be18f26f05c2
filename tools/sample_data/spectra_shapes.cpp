#include "spectra_shapes.h"

#include <algorithm>
#include <cmath>

namespace varnholt::sample {
namespace {

double Gauss(double x, double centre, double width) {
  const double z = (x - centre) / width;
  return std::exp(-0.5 * z * z);
}

// Rises from 0 to 1 around `centre`; `width` sets how steeply.
double Rise(double x, double centre, double width) {
  return 1.0 / (1.0 + std::exp(-(x - centre) / width));
}

// A Gaussian absorption band that takes `depth` (0 to 1) off the continuum.
double Band(double x, double centre, double width, double depth) {
  return 1.0 - depth * Gauss(x, centre, width);
}

// Leaf water absorbs at 970, 1200, 1450 and 1940 nm; the last two are deep.
double LeafWater(double x, double strength) {
  return Band(x, 970, 25, 0.05 * strength) * Band(x, 1200, 35, 0.12 * strength) *
         Band(x, 1450, 55, 0.55 * strength) * Band(x, 1940, 65, 0.75 * strength) *
         Band(x, 2600, 160, 0.5 * strength);
}

// Green leaves: dark in the visible with a small green peak, a steep red edge
// near 715 nm and a bright near-infrared plateau that water pulls down.
double Canopy(double x, double green_peak, double plateau, double edge) {
  const double visible = 0.03 + green_peak * Gauss(x, 555, 30);
  const double infrared =
      plateau * (1.0 - 0.30 * Rise(x, 1350, 60)) * (1.0 - 0.30 * Rise(x, 2000, 80));
  return (visible + (infrared - visible) * Rise(x, edge, 15)) * LeafWater(x, 1.0);
}

double GreenGrass(double x) {
  return Canopy(x, 0.07, 0.50, 715);
}
double ConiferCanopy(double x) {
  return Canopy(x, 0.035, 0.30, 722);
}

// Senescent grass: no chlorophyll, so no red edge; cellulose and lignin bands
// at 2100 and 2300 nm.
double DryGrass(double x) {
  const double continuum = 0.07 + 0.33 * Rise(x, 700, 110) - 0.06 * Rise(x, 1900, 150);
  return continuum * LeafWater(x, 0.35) * Band(x, 2100, 40, 0.25) * Band(x, 2300, 35, 0.15);
}

// Kaolinite: bright clay with the hydroxyl doublets at 1395/1415 and
// 2165/2208 nm.
double Kaolinite(double x) {
  const double continuum = 0.55 + 0.30 * Rise(x, 520, 60) - 0.05 * Rise(x, 2000, 200);
  return continuum * Band(x, 1395, 12, 0.22) * Band(x, 1415, 15, 0.18) * Band(x, 1910, 25, 0.08) *
         Band(x, 2165, 18, 0.22) * Band(x, 2208, 20, 0.38) * Band(x, 2380, 40, 0.12);
}

// Calcite: carbonate band at 2340 nm with weaker ones at 1870, 1995, 2160.
double Calcite(double x) {
  const double continuum = 0.80 + 0.08 * Rise(x, 500, 50) - 0.04 * Rise(x, 1800, 300);
  return continuum * Band(x, 1870, 30, 0.05) * Band(x, 1995, 30, 0.08) * Band(x, 2160, 30, 0.07) *
         Band(x, 2340, 35, 0.40) * Band(x, 2540, 40, 0.3);
}

// Hematite: iron oxide, dark in the blue and green, a steep rise into the red
// and a broad ferric band near 870 nm.
double Hematite(double x) {
  const double continuum = 0.05 + 0.42 * Rise(x, 585, 22) + 0.08 * Rise(x, 1500, 400);
  return continuum * Band(x, 870, 75, 0.35);
}

// Gypsum: bright sulphate with the water triplet near 1500 nm and deep 1940.
double Gypsum(double x) {
  const double continuum = 0.90 - 0.06 * Rise(x, 1700, 300);
  return continuum * Band(x, 1000, 30, 0.08) * Band(x, 1200, 35, 0.18) * Band(x, 1445, 30, 0.40) *
         Band(x, 1490, 25, 0.35) * Band(x, 1535, 25, 0.30) * Band(x, 1750, 20, 0.22) *
         Band(x, 1940, 45, 0.55) * Band(x, 2215, 25, 0.18) * Band(x, 2265, 20, 0.14);
}

// Montmorillonite: swelling clay, strong bound-water bands at 1410 and 1910 nm
// and one hydroxyl band at 2205 nm.
double Montmorillonite(double x) {
  const double continuum = 0.45 + 0.18 * Rise(x, 520, 80);
  return continuum * Band(x, 1410, 25, 0.25) * Band(x, 1910, 35, 0.40) * Band(x, 2205, 25, 0.30);
}

// Clear water: a little blue-green light comes back, almost nothing beyond
// 750 nm.
double ClearWater(double x) {
  return 0.004 + 0.05 * (1.0 - Rise(x, 580, 35)) + 0.01 * Gauss(x, 480, 60);
}

// Turbid water: suspended sediment brightens the green and red.
double TurbidWater(double x) {
  return 0.008 + 0.085 * Gauss(x, 600, 85) + 0.025 * Gauss(x, 810, 30) +
         0.01 * (1.0 - Rise(x, 1000, 80));
}

// Dry soil: rises steadily from the blue, with weak water, iron and clay
// features.
double DrySoil(double x) {
  const double continuum = 0.08 + 0.34 * Rise(x, 900, 300);
  return continuum * Band(x, 900, 80, 0.05) * Band(x, 1420, 40, 0.08) * Band(x, 1920, 50, 0.12) *
         Band(x, 2205, 30, 0.08);
}

// Snow: nearly white in the visible; ice absorbs ever more strongly beyond
// 1000 nm, with deep bands at 1500 and 2000 nm.
double Snow(double x) {
  const double continuum = 0.97 - 0.45 * Rise(x, 1050, 90) - 0.25 * Rise(x, 1700, 200);
  return continuum * Band(x, 1030, 50, 0.25) * Band(x, 1260, 60, 0.45) * Band(x, 1500, 110, 0.90) *
         Band(x, 2000, 110, 0.92) * Band(x, 2500, 150, 0.6);
}

}  // namespace

const std::vector<SampleSpectrum>& SampleSpectra() {
  static const std::vector<SampleSpectrum> spectra = {
      {"Green grass", GreenGrass},
      {"Dry grass", DryGrass},
      {"Conifer canopy", ConiferCanopy},
      {"Kaolinite", Kaolinite},
      {"Calcite", Calcite},
      {"Hematite", Hematite},
      {"Gypsum", Gypsum},
      {"Montmorillonite", Montmorillonite},
      {"Clear water", ClearWater},
      {"Turbid water", TurbidWater},
      {"Dry soil", DrySoil},
      {"Snow", Snow},
  };
  return spectra;
}

std::vector<double> SampleWavelengths() {
  std::vector<double> wavelengths;
  for (int nm = 400; nm <= 2500; nm += 7) wavelengths.push_back(nm);
  return wavelengths;
}

}  // namespace varnholt::sample
