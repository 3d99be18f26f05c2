// Identification over numpy arrays and files: the core's measures, matching
// and classification; varnholt/__init__.py gives them their Python shape.

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "binding.h"
#include "identify/class_map_header.h"
#include "identify/classify_image.h"
#include "identify/match.h"
#include "identify/measures.h"
#include "identify/pixel_classifier.h"

namespace varnholt::python {
namespace {

using Array = py::array_t<double, py::array::c_style | py::array::forcecast>;

// Accepts whatever numpy can turn into doubles, a nested list or an integer array too, and gives
// it in C order, so callers may walk data() as one flat run. An array that is already in that form
// is used without a copy.
Array Doubles(const py::handle& values, const char* what) {
  const Array array = Array::ensure(values);
  // ensure() gives an empty handle when the conversion fails and clears numpy's error, so one is
  // raised here that names the argument.
  if (!array) Raise("TypeError", std::string(what) + ": expected an array of numbers");
  // Callers take the band count from the last axis, which a single number does not have.
  if (array.ndim() == 0) Raise("ValueError", std::string(what) + ": expected at least one axis");
  return array;
}

std::vector<double> Vector(const py::handle& values, const char* what) {
  const Array array = Doubles(values, what);
  if (array.ndim() != 1) Raise("ValueError", std::string(what) + ": expected one axis");
  // Copied out, so the result no longer depends on the Python object and can be used while the GIL
  // is released.
  return std::vector<double>(array.data(), array.data() + array.size());
}

// The match is exact, so "Angle" is refused.
Method MethodOf(const std::string& method) {
  if (method == "angle") return Method::kAngle;
  if (method == "divergence") return Method::kDivergence;
  Raise("ValueError", "method must be 'angle' or 'divergence', not '" + method + "'");
}

CompareOptions CompareOf(const std::string& method, bool continuum_removed,
                         const std::optional<std::string>& range) {
  CompareOptions options;
  options.method = MethodOf(method);
  options.continuum_removed = continuum_removed;
  // Without a range, options.range keeps its default. The parser's own text explains a range it
  // cannot read.
  if (range) {
    WavelengthRange parsed;
    std::string problem;
    if (!ParseWavelengthRange(*range, parsed, problem)) Raise("ValueError", problem);
    options.range = parsed;
  }
  return options;
}

LibrarySpectra ReadLibrary(const py::handle& path, std::optional<double> ignore_value) {
  const std::string file = PathArgument(path);
  LibrarySpectra library;
  std::string problem;
  Status status;
  {
    // The path became a C++ string above, because no Python object may be used in this block.
    py::gil_scoped_release release;
    status = ReadLibrarySpectra(file, ignore_value, library, problem);
  }
  // Failure comes in two forms: a status when the read itself fails, and a problem text for a
  // library that was read but cannot be used. The status is tested first and raised by its reason;
  // the text becomes a ValueError.
  if (!status) RaiseStatus(status, "cannot read the library", file);
  if (!problem.empty()) Raise("ValueError", file + ": " + problem);
  return library;
}

// Every spectrum of `data` (last axis the bands) scored against every row
// of `references`: shape data.shape[:-1] + (rows,), NaN without a score.
py::array Scores(const py::handle& data, const py::handle& references, const std::string& method) {
  const Array queries = Doubles(data, "data");
  const Array rows = Doubles(references, "library");
  const Method how = MethodOf(method);
  const py::ssize_t bands = queries.shape(queries.ndim() - 1);
  // A reference with one axis counts as a single spectrum, and the result still has a last axis,
  // of length 1.
  if (rows.ndim() != 2 && rows.ndim() != 1)
    Raise("ValueError", "library: expected (spectra, bands)");
  const py::ssize_t count = rows.ndim() == 2 ? rows.shape(0) : 1;
  // Nothing is resampled here: band k of the data is compared with band k of the library, so the
  // counts must agree.
  if (rows.shape(rows.ndim() - 1) != bands) {
    Raise("ValueError", "the library's spectra have " +
                            std::to_string(rows.shape(rows.ndim() - 1)) + " bands, the data " +
                            std::to_string(bands));
  }
  // The band axis gives way to one score for each reference: data of shape (10, 20, 5) against
  // references of shape (3, 5) gives (10, 20, 3), and a single spectrum of shape (5,) gives (3,).
  std::vector<py::ssize_t> shape(queries.shape(), queries.shape() + queries.ndim() - 1);
  shape.push_back(count);
  py::array_t<double> out(shape);
  const std::size_t n = static_cast<std::size_t>(bands);
  const std::size_t spectra = bands == 0 ? 0 : static_cast<std::size_t>(queries.size()) / n;
  const std::size_t k_count = static_cast<std::size_t>(count);
  // Plain pointers for the loop without the GIL. The arrays they point into are held by queries,
  // rows and out until the function returns.
  const double* q = queries.data();
  const double* r = rows.data();
  double* o = out.mutable_data();
  bool negative = false;
  {
    py::gil_scoped_release release;
    // A negative value is only noted here, since raising needs the GIL. The flag ends the loop at
    // the next spectrum, and the half-filled result is dropped.
    for (std::size_t i = 0; i < spectra && !negative; ++i) {
      for (std::size_t k = 0; k < k_count; ++k) {
        const Score score = Compare(how, q + i * n, r + k * n, n);
        negative = negative || score.problem == ScoreProblem::kNegative;
        // The scores of one spectrum lie side by side, matching the C order of out: with 3
        // references, spectrum 2 against reference 1 goes to index 2 * 3 + 1 = 7.
        o[i * k_count + k] = score.ok() ? score.value : std::numeric_limits<double>::quiet_NaN();
      }
    }
  }
  if (negative) Raise("ValueError", "the divergence takes no spectra with negative values");
  return out;
}

py::array ContinuumRemoved(const py::handle& spectra, const py::handle& wavelengths) {
  const Array values = Doubles(spectra, "spectra");
  const std::vector<double> axis = Vector(wavelengths, "wavelengths");
  // The last axis holds the bands; the axes before it only count spectra, so a single spectrum and
  // a whole cube take the same path.
  const auto bands = static_cast<std::size_t>(values.shape(values.ndim() - 1));
  if (axis.size() != bands) {
    Raise("ValueError", std::to_string(axis.size()) + " wavelengths for spectra of " +
                            std::to_string(bands) + " bands");
  }
  py::array_t<double> out(std::vector<py::ssize_t>(values.shape(), values.shape() + values.ndim()));
  // With no bands there is nothing to divide and the output is empty too; the test avoids a
  // division by zero.
  const std::size_t count = bands == 0 ? 0 : static_cast<std::size_t>(values.size()) / bands;
  {
    py::gil_scoped_release release;
    for (std::size_t i = 0; i < count; ++i) {
      // Each spectrum is written to its own stretch of a new array at the same offset it was read
      // from, so the input stays as it was.
      RemoveContinuum(values.data() + i * bands, axis.data(), bands,
                      out.mutable_data() + i * bands);
    }
  }
  return out;
}

py::array LibraryValues(const py::handle& path, std::optional<double> ignore_value) {
  const LibrarySpectra library = ReadLibrary(path, ignore_value);
  py::array_t<double> out(
      {static_cast<py::ssize_t>(library.count), static_cast<py::ssize_t>(library.samples)});
  // The values must be stored spectrum after spectrum and number count * samples, because they are
  // copied flat into an array of exactly that size.
  std::copy(library.values.begin(), library.values.end(), out.mutable_data());
  return out;
}

// Query bands given from Python, or the library's own when `wavelengths`
// is None.
QueryBands BandsOf(const LibrarySpectra& library, const py::handle& wavelengths,
                   const py::handle& fwhm, const std::string& units, const py::handle& bbl) {
  QueryBands bands;
  // The library's band widths are taken over only when there is one for each band. When the caller
  // gives wavelengths, the library's widths are left out, since they belong to its own centres;
  // its units still serve when none are named.
  if (wavelengths.is_none()) {
    bands.bands.centres = library.bands.wavelengths;
    bands.bands.units = library.bands.units;
    if (library.bands.fwhm.size() == library.samples) bands.bands.fwhm = library.bands.fwhm;
  } else {
    bands.bands.centres = Vector(wavelengths, "wavelengths");
    bands.bands.units = units.empty() ? library.bands.units : units;
  }
  // Widths given by the caller win in both cases, replacing the library's own.
  if (!fwhm.is_none()) bands.bands.fwhm = Vector(fwhm, "fwhm");
  if (!bbl.is_none()) {
    // A flag of 0 marks a bad band and any other number a good one: a bbl of 1, 0, 1 gives false,
    // true, false.
    for (double flag : Vector(bbl, "bbl")) bands.bad.push_back(flag == 0);
  }
  return bands;
}

py::list Match(const py::handle& library_path, const py::handle& spectrum,
               const py::handle& wavelengths, const py::handle& fwhm, const std::string& units,
               const std::string& method, std::size_t top, bool continuum_removed,
               const std::optional<std::string>& range, std::optional<double> ignore_value) {
  // The method and range are judged before the library is read, so a wrong option fails without
  // any file work.
  const CompareOptions options = CompareOf(method, continuum_removed, range);
  const LibrarySpectra library = ReadLibrary(library_path, ignore_value);
  QuerySpectrum query;
  // A match takes no bad band list, hence the None.
  query.bands = BandsOf(library, wavelengths, fwhm, units, py::none());
  query.values = Vector(spectrum, "spectrum");
  MatchResult result;
  {
    py::gil_scoped_release release;
    result = MatchSpectrum(library, query, options, top);
  }
  if (!result.ok()) Raise("ValueError", result.problem);
  py::list ranked;
  for (const RankedSpectrum& entry : result.ranking.best) {
    // A ranked entry carries the position of its spectrum, which leads to the name. The pairs keep
    // the order of the ranking.
    ranked.append(py::make_tuple(library.names[entry.index], entry.score));
  }
  return ranked;
}

py::tuple ClassifyArray(const py::handle& cube, const py::handle& library_path,
                        const py::handle& wavelengths, const py::handle& fwhm,
                        const std::string& units, const py::handle& bbl, const std::string& method,
                        std::optional<double> max_score, bool continuum_removed,
                        const std::optional<std::string>& range, std::optional<double> ignore_value,
                        unsigned threads) {
  const CompareOptions options = CompareOf(method, continuum_removed, range);
  const LibrarySpectra library = ReadLibrary(library_path, ignore_value);
  const QueryBands bands = BandsOf(library, wavelengths, fwhm, units, bbl);
  const Array pixels = Doubles(cube, "cube");
  const auto n = static_cast<std::size_t>(pixels.shape(pixels.ndim() - 1));
  // Pixel values are paired with wavelengths by position, so the counts must agree before the
  // references are prepared for these bands.
  if (n != bands.bands.centres.size()) {
    Raise("ValueError", "the cube's last axis has " + std::to_string(n) + " bands for " +
                            std::to_string(bands.bands.centres.size()) + " wavelengths");
  }
  References references;
  std::string problem;
  // The library is prepared once for the query's bands, and the classifier then uses the result
  // for all pixels. Bands and options that do not fit the library are reported here, before any
  // pixel is looked at.
  if (!References::Prepare(library, bands, options, references, problem)) {
    Raise("ValueError", problem);
  }
  const std::size_t count = n == 0 ? 0 : static_cast<std::size_t>(pixels.size()) / n;
  // Sized in full beforehand, because the parallel run writes its results through a plain pointer.
  std::vector<BestMatch> best(count);
  std::optional<std::size_t> refused;
  {
    py::gil_scoped_release release;
    const PixelClassifier classifier(references);
    // 0 threads means one for each processor. hardware_concurrency() may itself return 0 when it
    // cannot tell, so at least 1 is used.
    refused = ClassifyInParallel(
        classifier, pixels.data(), count, n, best.data(),
        threads > 0 ? threads : std::max(1u, std::thread::hardware_concurrency()));
  }
  if (refused) {
    // The position counts spectra over the leading axes in C order: in a cube of 10 by 20 pixels,
    // spectrum 45 is row 2, column 5, both counted from 0.
    Raise("ValueError", "spectrum " + std::to_string(*refused) +
                            " of the cube has negative values, which the divergence does not "
                            "take");
  }
  const std::vector<py::ssize_t> shape(pixels.shape(), pixels.shape() + pixels.ndim() - 1);
  py::array_t<double> scores(shape);
  // Class 0 is kept for unclassified pixels, so the codes number one more than the library's
  // spectra. ENVI's data type 1 is the byte; for other answers the classes are 16-bit.
  const bool bytes = ClassMapDataType(library.count + 1) == 1;
  py::array classes = bytes ? py::array(py::array_t<std::uint8_t>(shape))
                            : py::array(py::array_t<std::uint16_t>(shape));
  double* score_out = scores.mutable_data();
  for (std::size_t i = 0; i < count; ++i) {
    const BestMatch& match = best[i];
    const bool scored = match.index >= 0;
    // A pixel gets a class only with a match, a finite score and, when a limit is set, a score not
    // above it. With a limit of 0.1, a score of 0.1 is still classified and 0.2 is not.
    const bool within =
        scored && std::isfinite(match.score) && (!max_score || match.score <= *max_score);
    // Library positions start at 0 and classes at 1, so the first spectrum is class 1.
    const auto value = static_cast<std::uint16_t>(within ? match.index + 1 : 0);
    if (bytes) {
      // The untyped pointer must be cast to the element type chosen above; the other width would
      // write to the wrong places.
      static_cast<std::uint8_t*>(classes.mutable_data())[i] = static_cast<std::uint8_t>(value);
    } else {
      static_cast<std::uint16_t*>(classes.mutable_data())[i] = value;
    }
    // The score is reported even where the limit turned the match down, so class 0 with a number
    // means "too far" and class 0 with NaN means no match at all.
    score_out[i] = scored ? match.score : std::numeric_limits<double>::quiet_NaN();
  }
  return py::make_tuple(classes, scores);
}

py::dict ClassifyFile(const py::handle& image, const py::handle& library, const py::handle& output,
                      const std::string& method, std::optional<double> max_score,
                      std::optional<double> ignore_value, std::vector<std::string> names,
                      bool continuum_removed, const std::optional<std::string>& range,
                      const py::handle& scores, unsigned threads, bool force) {
  ClassifyOptions options;
  options.compare = CompareOf(method, continuum_removed, range);
  options.max_score = max_score;
  options.library_ignore_value = ignore_value;
  options.class_names = std::move(names);
  // None leaves the scores path at its default in the options.
  if (!scores.is_none()) options.scores_path = PathArgument(scores);
  options.threads = threads > 0 ? threads : std::max(1u, std::thread::hardware_concurrency());
  options.force = force;
  // All paths are converted before the GIL is released, since PathArgument works on Python
  // objects.
  const std::string image_path = PathArgument(image);
  const std::string library_path = PathArgument(library);
  const std::string output_path = PathArgument(output);
  ClassifyResult result;
  {
    py::gil_scoped_release release;
    result = ClassifyImage(image_path, library_path, output_path, options);
  }
  if (!result.ok()) {
    // Two reasons get their own exception: a bad request carries a text that explains it, and an
    // existing file can be replaced with force=True. Other failures go through RaiseStatus by
    // their reason. The path in the result is the one the message names.
    if (result.status.reason == Reason::kBadRequest) {
      Raise("ValueError", result.path + ": " + result.problem);
    }
    if (result.status.reason == Reason::kAlreadyExists) {
      Raise("FileExistsError", result.path + " exists; pass force=True to replace it");
    }
    RaiseStatus(result.status, "cannot classify", result.path);
  }
  py::dict summary;
  // The number of classes is the length of the pixel counts, which the next line passes on as a
  // Python list; pybind11/stl.h provides that conversion.
  summary["classes"] = result.pixels.size();
  summary["pixels"] = result.pixels;
  summary["resampled"] = result.notes.resampled;
  summary["radiance_against_reflectance"] = result.notes.radiance_against_reflectance;
  return summary;
}

}  // namespace

void BindIdentify(py::module_& module) {
  // No argument here has a default, so the Python caller must pass each one.
  module.def("_scores", &Scores, py::arg("data"), py::arg("references"), py::arg("method"));
  module.def("continuum_removed", &ContinuumRemoved, py::arg("spectra"), py::arg("wavelengths"),
             "Each spectrum (last axis the bands) divided by its continuum, the upper convex "
             "hull over wavelength; NaN stays NaN.");
  module.def("_library_values", &LibraryValues, py::arg("path"), py::arg("ignore_value"));
  module.def("_match", &Match, py::arg("library"), py::arg("spectrum"), py::arg("wavelengths"),
             py::arg("fwhm"), py::arg("units"), py::arg("method"), py::arg("top"),
             py::arg("continuum_removed"), py::arg("range"), py::arg("ignore_value"));
  module.def("_classify_array", &ClassifyArray, py::arg("cube"), py::arg("library"),
             py::arg("wavelengths"), py::arg("fwhm"), py::arg("units"), py::arg("bbl"),
             py::arg("method"), py::arg("max_score"), py::arg("continuum_removed"),
             py::arg("range"), py::arg("ignore_value"), py::arg("threads"));
  // pybind11 pairs these names with the C++ parameters by position. Two names swapped would still
  // compile and hand each value to the wrong parameter, so both lists must change together.
  module.def("_classify", &ClassifyFile, py::arg("image"), py::arg("library"), py::arg("output"),
             py::arg("method"), py::arg("max_score"), py::arg("ignore_value"), py::arg("names"),
             py::arg("continuum_removed"), py::arg("range"), py::arg("scores"), py::arg("threads"),
             py::arg("force"));
}

}  // namespace varnholt::python
