/*
 * Binds write_library, which turns Python arguments into a LibraryContents, writes it and opens
 * the result as a SpectralLibrary. Types and shapes are checked while the arguments are copied,
 * before WriteLibrary sees them; its own refusals come back in a LibraryWriteResult, which
 * ProblemText puts into words. The copy is what lets the write run without the GIL. A refusal
 * becomes a ValueError or a FileExistsError, and a failed write goes to RaiseStatus with the path
 * concerned.
 */
#include <pybind11/numpy.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "binding.h"
#include "header/envi_codes.h"
#include "spectral/library_writer.h"

namespace varnholt::python {
namespace {

// `what` names the argument in the message: an int among the names gives "names must be str, not
// int". The encoding is strict, so a lone surrogate raises in Python's own encode and never
// becomes a name.
std::string Utf8(const py::handle& text, const char* what) {
  if (!py::isinstance<py::str>(text)) {
    Raise("TypeError", std::string(what) + " must be str, not " +
                           std::string(py::str(py::type::handle_of(text).attr("__name__"))));
  }
  return std::string(py::bytes(text.attr("encode")("utf-8")));
}

}  // namespace

std::string ProblemText(const LibraryWriteResult& result, const LibraryContents& contents) {
  // The name is added only when the index lies inside names, so a result that points past them
  // still gives a text. Spectrum 2 named oak reads "spectrum 2 (oak)".
  const auto spectrum = [&] {
    return "spectrum " + std::to_string(result.spectrum) +
           (result.spectrum < contents.names.size() ? " (" + contents.names[result.spectrum] + ")"
                                                    : std::string());
  };
  // Without a default case the compiler can warn when a new LibraryProblem has no text here.
  switch (result.problem) {
    case LibraryProblem::kEmpty:
      return "a library needs at least one spectrum of at least one sample";
    case LibraryProblem::kTooLarge:
      return "more spectra or samples than a header can count";
    case LibraryProblem::kUnsupportedDataType:
      return "data type " + std::to_string(contents.data_type) +
             " is not one the library converts (" + DataTypeCodes(true) + ")";
    case LibraryProblem::kBadByteOrder:
      return "byte order must be " + ByteOrderChoices();
    case LibraryProblem::kSampleCount:
      return "spectra must have one row per name";
    case LibraryProblem::kWavelengthCount:
      return std::string(result.list) + " must have one value per sample (" +
             std::to_string(contents.samples) + ")";
    // The scale factor is a single number, so its message has no index; a list also names the
    // value at fault.
    case LibraryProblem::kNotFinite:
      return std::string(result.list) +
             (std::string_view(result.list) == "reflectance scale factor"
                  ? std::string()
                  : " value " + std::to_string(result.sample)) +
             " is not a finite number; a header holds finite numbers only";
    case LibraryProblem::kValueDoesNotFit:
      return "sample " + std::to_string(result.sample) + " of " + spectrum() +
             " does not fit data type " + std::to_string(contents.data_type);
    case LibraryProblem::kIgnoreValueDoesNotFit:
      return "the data ignore value does not fit the data type";
    case LibraryProblem::kBadName:
      return "the name of " + spectrum() +
             " holds a comma, a brace or a line break, which no reader could get back";
    case LibraryProblem::kBadBandName:
      return "band name " + std::to_string(result.sample) +
             " holds a comma, a brace or a line break, which no reader could get back";
    case LibraryProblem::kBadUnits:
      return "the wavelength units hold a brace or a line break";
    case LibraryProblem::kBadDescription:
      return "the description holds a closing brace or a line break";
    case LibraryProblem::kPathIsHeader:
      return "the data file would be its own header";
    case LibraryProblem::kExists:
      return "the library exists; pass force=True to replace it";
    case LibraryProblem::kMetadataRows:
      return "the metadata table needs one row per spectrum, one value per key";
    case LibraryProblem::kNone:
      break;
  }
  // With no problem set, the failure lies in the status, and its reason gives the text.
  return ReasonText(result.status.reason);
}

namespace {

void WriteLibraryFile(const py::object& path_argument, const py::object& spectra,
                      const py::object& names, const py::object& wavelengths,
                      const py::object& units, std::int32_t data_type, std::int64_t byte_order,
                      const py::object& description, bool force) {
  const std::string path = PathArgument(path_argument);
  LibraryContents contents;
  const py::module_ numpy = py::module_::import("numpy");
  // Converts lists and other dtypes to float64 and lays the values out row after row, which the
  // copy by plain pointer range below needs. A transposed or sliced array would otherwise be read
  // in the wrong order.
  const py::array values = numpy.attr("ascontiguousarray")(spectra, py::arg("dtype") = "float64");
  if (values.ndim() != 2)
    Raise("ValueError", "spectra must be two-dimensional: (spectra, samples)");
  // Must come before the cast to int32_t, which could not hold a larger count.
  if (values.shape(1) > INT32_MAX) Raise("ValueError", "more samples than a header can count");
  contents.samples = static_cast<std::int32_t>(values.shape(1));
  const auto* first = static_cast<const double*>(values.data());
  contents.values.assign(first, first + values.size());
  // A str is iterable too: "oak" would pass the loop below as the three names o, a and k.
  if (py::isinstance<py::str>(names)) Raise("TypeError", "names must be a list of str");
  for (const py::handle name : names) contents.names.push_back(Utf8(name, "names"));
  // Compared here, where both counts are known, so the message can give them: 3 rows with 2 names
  // is refused before anything is written.
  if (static_cast<py::ssize_t>(contents.names.size()) != values.shape(0)) {
    Raise("ValueError", "spectra has " + std::to_string(values.shape(0)) + " rows but there are " +
                            std::to_string(contents.names.size()) + " names");
  }
  if (!wavelengths.is_none()) {
    const py::array axis =
        numpy.attr("ascontiguousarray")(wavelengths, py::arg("dtype") = "float64");
    // ascontiguousarray makes a scalar one-dimensional, so a single number passes as one
    // wavelength. The count is not compared with the samples here; kWavelengthCount is the
    // writer's refusal for that.
    if (axis.ndim() != 1) Raise("ValueError", "wavelengths must be one-dimensional");
    const auto* w = static_cast<const double*>(axis.data());
    contents.wavelengths.assign(w, w + axis.size());
  }
  if (!units.is_none()) contents.wavelength_units = Utf8(units, "units");
  if (!description.is_none()) contents.description = Utf8(description, "description");
  contents.data_type = data_type;
  // Checked before the narrowing, since 256 cast to uint8_t would turn into 0. Values from 2 to
  // 255 pass here and are left to the writer's kBadByteOrder.
  if (byte_order < 0 || byte_order > 255)
    Raise("ValueError", "byte order must be " + ByteOrderChoices());
  contents.byte_order = static_cast<std::uint8_t>(byte_order);

  LibraryWriteOptions options;
  options.force = force;
  LibraryWriteResult result;
  {
    // Other Python threads may run during the write, so nothing in this block may touch a Python
    // object: `path`, `contents` and `options` are plain C++ values. The block ends before the
    // messages below, which need the GIL again for repr.
    py::gil_scoped_release release;
    result = WriteLibrary(path, contents, options);
  }
  if (result.ok()) return;
  const std::string shown = py::repr(PathResult(path));
  // kExists is sorted out first because it has an exception type of its own; every other problem
  // is a ValueError. What gets past both is a write that failed.
  if (result.problem == LibraryProblem::kExists) {
    Raise("FileExistsError",
          "cannot write the library " + shown + ": " + ProblemText(result, contents));
  }
  if (result.problem != LibraryProblem::kNone)
    Raise("ValueError", "cannot write the library " + shown + ": " + ProblemText(result, contents));
  std::string what = "cannot write the library";
  if (result.interrupted)
    what += " (interrupted after its first file: the next write_library of this path completes it)";
  // The result may name the very file that failed; when it names none, the requested path stands
  // in.
  RaiseStatus(result.status, what, result.path.empty() ? path : result.path);
}

}  // namespace

void BindWriter(py::module_& module) {
  module.def(
      "write_library",
      [module](const py::object& path, const py::object& spectra, const py::object& names,
               const py::object& wavelengths, const py::object& units, std::int32_t data_type,
               std::int64_t byte_order, const py::object& description, bool force) {
        WriteLibraryFile(path, spectra, names, wavelengths, units, data_type, byte_order,
                         description, force);
        // The class is looked up at call time, so it need not exist yet when BindWriter runs. It
        // is given the caller's own path object and reads the files just written.
        return module.attr("SpectralLibrary")(path);
      },
      py::arg("path"), py::arg("spectra"), py::arg("names"), py::arg("wavelengths"),
      py::arg("units") = py::none(), py::arg("data_type") = 4, py::arg("byte_order") = 0,
      py::arg("description") = py::none(), py::kw_only(), py::arg("force") = false,
      R"(Writes a new ENVI spectral library and returns it as a SpectralLibrary.

spectra is a 2-D array-like of shape (spectra, samples), converted to
data_type (4 float32 by default; 5 float64, or an integer code when every
value fits exactly) in byte_order; names gives one name per spectrum (no
commas, braces or line breaks: readers split names at commas); wavelengths
one value per sample, or None. The header beside the data file (NAME.sli ->
NAME.hdr) holds the usual library entries. An existing library is refused
(FileExistsError) unless force is true; with force it is replaced old or
new, never a mix: both new files are written and synced beside it before
either is renamed into place, so a full disk or a failed write leaves the
old library as it was (as the varnholt command's make-library does, links
followed alike and a write interrupted between the renames completed by the
next write). ValueError for a request the writer refuses, OSError when
writing fails.)");
}

}  // namespace varnholt::python
