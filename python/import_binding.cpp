// Spectrum files of foreign formats (the core's importer) and the metadata
// table of a library, for varnholt.read_spectrum_file, import_library and
// SpectralLibrary.metadata.

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <string>
#include <vector>

#include "binding.h"
#include "import/import_set.h"
#include "import/spectrum_reader.h"
#include "spectral/library_writer.h"
#include "spectral/metadata_table.h"

namespace varnholt::python {
namespace {

// File text is bytes in whatever encoding the instrument wrote: UTF-8 where
// it is, the other bytes kept as surrogates (os.fsdecode's rule).
py::str Text(const std::string& text) {
  // A byte that is not valid UTF-8 becomes a lone surrogate, for example 0xE9 becomes U+DCE9.
  // Encoding with the same handler gives the original bytes back.
  PyObject* decoded =
      PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "surrogateescape");
  // Null means Python has already set an error, which this exception carries on to the caller.
  if (decoded == nullptr) throw py::error_already_set();
  // The decoder returned a new reference, so it is taken over; borrowing it would leak the string.
  return py::reinterpret_steal<py::str>(decoded);
}

// Copies into memory that numpy owns, so the result does not depend on the vector, which may
// belong to a local of the caller. An empty vector gives an array of length 0.
py::array_t<double> Array(const std::vector<double>& values) {
  py::array_t<double> array(static_cast<py::ssize_t>(values.size()));
  std::copy(values.begin(), values.end(), array.mutable_data());
  return array;
}

std::string OptionalPath(const py::object& path) {
  return path.is_none() ? std::string() : PathArgument(path);
}

// Shared by ReadSpectrum and ImportLibrary, so both accept the same names and raise the same
// errors. It handles Python objects and therefore has to run while the GIL is held.
SpectrumReadOptions ReadOptions(const std::string& format, const py::object& column,
                                bool keep_percent, const std::string& overlap,
                                const py::object& wavelengths, const py::object& fwhm) {
  SpectrumReadOptions options;
  const std::optional<SpectrumFormat> parsed = ParseFormatName(format);
  if (!parsed) {
    Raise("ValueError",
          "format must be 'auto', 'usgs', 'ecostress', 'svc' or 'psr', not '" + format + "'");
  }
  const std::optional<Overlap> resolved = ParseOverlapName(overlap);
  if (!resolved) {
    Raise("ValueError", "overlap must be 'keep', 'first', 'last' or 'mean', not '" + overlap + "'");
  }
  options.format = *parsed;
  options.overlap = *resolved;
  // None leaves the option at its default. A number is not converted: column=3 fails in the cast,
  // column="3" passes.
  if (!column.is_none()) options.column = py::cast<std::string>(column);
  options.keep_percent = keep_percent;
  options.wavelengths_path = OptionalPath(wavelengths);
  options.fwhm_path = OptionalPath(fwhm);
  return options;
}

// Bad content and bad requests become a ValueError with the importer's own text. Other reasons go
// through RaiseStatus with the path concerned, and with a general phrase when the importer gave no
// problem text.
[[noreturn]] void RaiseFailure(const ImportFailure& failure) {
  switch (failure.status.reason) {
    case Reason::kUnknownFormat:
    case Reason::kMalformedSpectrum:
    case Reason::kNoAxis:
    case Reason::kBadRequest:
      Raise("ValueError", failure.Text());
    default:
      RaiseStatus(failure.status, failure.problem.empty() ? "cannot import" : failure.problem,
                  failure.path);
  }
}

// Strings taken from the file pass through Text, because their encoding is unknown and a plain
// conversion could throw on them.
py::dict SpectrumDict(const SpectrumFile& spectrum) {
  py::dict metadata;
  for (const auto& [key, value] : spectrum.metadata) {
    const py::str k = Text(key);
    // A file may repeat a key, and a dict would keep just the last value. Repeats are joined in
    // file order instead: "a", "b" and "c" under one key give "a; b; c".
    metadata[k] = metadata.contains(k) ? py::str(py::str(metadata[k]) + py::str("; ") + Text(value))
                                       : Text(value);
  }
  py::dict result;
  result["name"] = Text(spectrum.name);
  result["format"] = FormatName(spectrum.format);
  result["values"] = Array(spectrum.values);
  result["wavelengths"] = Array(spectrum.wavelengths);
  // A spectrum without a unit gets an empty string, not a unit name.
  result["units"] = spectrum.units == WavelengthUnit::kNone ? "" : UnitName(spectrum.units);
  result["fwhm"] = Array(spectrum.fwhm);
  result["quantity"] = Text(spectrum.quantity);
  result["percent"] = spectrum.percent;
  result["metadata"] = metadata;
  return result;
}

py::dict ReadSpectrum(const py::object& path, const std::string& format, const py::object& column,
                      bool keep_percent, const std::string& overlap, const py::object& wavelengths,
                      const py::object& fwhm) {
  const SpectrumReadOptions options =
      ReadOptions(format, column, keep_percent, overlap, wavelengths, fwhm);
  SpectrumFile spectrum;
  ImportFailure failure;
  bool read = false;
  // Converted before the GIL is released, since PathArgument works on a Python object.
  const std::string file = PathArgument(path);
  {
    py::gil_scoped_release release;
    read = ReadSpectrumFile(file, options, spectrum, failure);
  }
  if (!read) RaiseFailure(failure);
  return SpectrumDict(spectrum);
}

// Converts the arguments, then imports and writes in one stretch without the GIL, then raises or
// builds the result. A failed import ends before WriteLibrary, so nothing is written in that case.
py::dict ImportLibrary(const py::object& out, const std::vector<py::object>& paths,
                       const std::string& format, const py::object& column, bool keep_percent,
                       const std::string& overlap, const py::object& wavelengths,
                       const py::object& fwhm, bool recursive, const py::object& resample_like,
                       const py::object& resample_bands, const py::object& resample_srf,
                       std::int32_t data_type, bool force) {
  ImportRequest request;
  request.read = ReadOptions(format, column, keep_percent, overlap, wavelengths, fwhm);
  for (const py::object& path : paths) request.paths.push_back(PathArgument(path));
  request.recursive = recursive;
  const std::pair<TargetKind, const py::object*> targets[] = {{TargetKind::kLike, &resample_like},
                                                              {TargetKind::kBands, &resample_bands},
                                                              {TargetKind::kSrf, &resample_srf}};
  for (const auto& [kind, target] : targets) {
    if (target->is_none()) continue;
    // A value set by an earlier turn means a second target was given. With resample_like and
    // resample_srf both present, the third turn raises.
    if (request.resample)
      Raise("ValueError", "give one of resample_like, resample_bands, resample_srf");
    request.resample = TargetRequest{kind, PathArgument(*target), "", std::nullopt};
  }
  const std::string library = PathArgument(out);
  ImportedSpectra imported;
  ImportFailure failure;
  LibraryWriteResult written;
  // Lives outside the block because ProblemText needs the contents again after a refused write.
  LibraryContents contents;
  bool read = false;
  {
    py::gil_scoped_release release;
    read = ImportSpectra(request, imported, failure);
    if (read) {
      LibraryWriteOptions options;
      options.force = force;
      contents = ContentsOf(imported, data_type);
      written = WriteLibrary(library, contents, options);
    }
  }
  // Must come first: after a failed import `written` was never assigned and says nothing about the
  // cause.
  if (!read) RaiseFailure(failure);
  if (!written.ok()) {
    const std::string shown = py::repr(PathResult(library));
    // An existing library is told apart from the other problems because the caller can solve it
    // with force=True.
    if (written.problem == LibraryProblem::kExists) {
      Raise("FileExistsError",
            "cannot write the library " + shown + ": it exists; pass force=True to replace it");
    }
    if (written.problem != LibraryProblem::kNone) {
      Raise("ValueError",
            "cannot write the library " + shown + ": " + ProblemText(written, contents));
    }
    // Reached with no LibraryProblem set, so the status holds the cause. The library's path stands
    // in when the writer names no file.
    RaiseStatus(written.status, "cannot write the library",
                written.path.empty() ? library : written.path);
  }
  py::list skipped;
  for (const SkippedFile& file : imported.skipped) {
    // Skipped files do not fail the call; each is reported with its reason.
    skipped.append(py::make_tuple(PathResult(file.path), Text(file.why)));
  }
  py::dict result;
  result["spectra"] = imported.names.size();
  result["skipped"] = skipped;
  result["fwhm_differs"] = imported.fwhm_differs;
  return result;
}

// Returns one dict per spectrum, with the name column first and the table's keys after it.
py::list ReadMetadata(const py::object& path) {
  const std::string library = PathArgument(path);
  std::vector<std::string> names;
  MetadataTable table;
  std::string problem;
  const Status status = ReadMetadataTable(library, names, table, problem);
  py::list rows;
  // A missing table counts as no metadata and gives an empty list. This test has to precede the
  // general one, which would raise.
  if (status.reason == Reason::kNoDataFile) return rows;
  if (!status) {
    // A problem text describes what is wrong in the table, hence ValueError; without one the
    // status alone explains the failure.
    if (!problem.empty()) {
      Raise("ValueError", MetadataTablePath(library) + ": " + problem);
    }
    RaiseStatus(status, "cannot read the metadata table", MetadataTablePath(library));
  }
  // Names and rows are matched by index, so the table must hold a row for each name and a cell for
  // each key.
  for (std::size_t r = 0; r < names.size(); ++r) {
    py::dict row;
    row[kMetadataNameColumn] = Text(names[r]);
    for (std::size_t k = 0; k < table.keys.size(); ++k)
      row[Text(table.keys[k])] = Text(table.rows[r][k]);
    rows.append(row);
  }
  return rows;
}

}  // namespace

// No defaults are declared, so the Python caller must supply every argument. pybind11 pairs each
// py::arg with a C++ parameter by position, so both lists must change together.
void BindImport(py::module_& module) {
  module.def("_read_spectrum_file", &ReadSpectrum, py::arg("path"), py::arg("format"),
             py::arg("column"), py::arg("keep_percent"), py::arg("overlap"), py::arg("wavelengths"),
             py::arg("fwhm"));
  module.def("_import_library", &ImportLibrary, py::arg("out"), py::arg("paths"), py::arg("format"),
             py::arg("column"), py::arg("keep_percent"), py::arg("overlap"), py::arg("wavelengths"),
             py::arg("fwhm"), py::arg("recursive"), py::arg("resample_like"),
             py::arg("resample_bands"), py::arg("resample_srf"), py::arg("data_type"),
             py::arg("force"));
  module.def("_read_metadata", &ReadMetadata, py::arg("path"));
}

}  // namespace varnholt::python
