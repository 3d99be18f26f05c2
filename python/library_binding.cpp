#include <pybind11/numpy.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "binding.h"
#include "header/envi_codes.h"
#include "header_binding.h"
#include "spectra_reader.h"
#include "spectral/data_layout.h"
#include "spectral/library_data.h"
#include "spectral/library_reader.h"
#include "spectral/sample_conversion.h"

namespace varnholt::python {
namespace {

py::array ReadOnly(py::array array) {
  array.attr("flags").attr("writeable") = false;
  return array;
}

// varnholt.SpectralLibrary.
class Library {
 public:
  explicit Library(const std::string& path) : file_(ReadHeaderFile(path)) {
    const ST_ImageHeaderInfo& info = file_.info;
    const std::string shown = py::repr(PathResult(path));
    if (!file_.data_path) {
      RaiseStatus(Status::Fail(Reason::kNoDataFile), "no data file beside the header",
                  file_.header_path);
    }
    width_ = SampleWidth(info.data_type);
    if (width_ == 0) {
      Raise("ValueError", shown + ": data type " + std::to_string(info.data_type) +
                              " is not one the library converts (" + DataTypeCodes(true) + ")");
    }
    if (info.samples < 0 || info.lines < 0) {
      Raise("ValueError", shown + ": the header declares " + std::to_string(info.samples) +
                              " samples and " + std::to_string(info.lines) + " spectra");
    }
    if (file_.header_offset < 0) {
      Raise("ValueError", shown + ": the header declares a negative header offset (" +
                              std::to_string(file_.header_offset) + ")");
    }
    if (info.bands > 1) {
      Raise("ValueError", shown + " is an image of " + std::to_string(info.bands) +
                              " bands, not a spectral library");
    }
    // The command's verdict: samples in an order the header does not name
    // are read by no face.
    if (!InterleaveOf(info.interleave, info.bands)) {
      Raise("ValueError",
            shown + ": the header gives interleave " +
                std::string(py::repr(DecodeText(info.interleave, file_.ReadEncoding()))) +
                "; it must be " + InterleaveChoices());
    }
    names_ = DecodeTexts(info.spectra_names, file_.ReadEncoding());
    wavelengths_ = ReadOnly(py::array_t<double>(static_cast<py::ssize_t>(info.wavelength.size()),
                                                info.wavelength.data()));
  }

  const HeaderFile& file() const { return file_; }
  const std::string& path() const { return *file_.data_path; }
  std::int32_t size() const { return file_.info.lines; }
  py::list names() const { return py::list(names_.attr("copy")()); }
  const py::array& wavelengths() const { return wavelengths_; }

  // The 0-based index `key` (negative counts from the end) or the position
  // of the first spectrum called `key`; IndexError or KeyError otherwise.
  struct Choice {
    std::int32_t index = -1;
    std::string name;  // in the header's encoding, when chosen by name
  };
  Choice Choose(const py::handle& key) const {
    Choice choice;
    if (py::isinstance<py::str>(key)) {
      choice.name = EncodeText(py::reinterpret_borrow<py::str>(key), file_.ReadEncoding());
      if (!Contains(key)) MissingName(key);
      return choice;
    }
    PyObject* index = PyNumber_Index(key.ptr());
    if (index == nullptr) {
      PyErr_Clear();
      Raise("TypeError", "spectra are chosen by int index or str name, not " +
                             std::string(py::str(py::type::handle_of(key).attr("__name__"))));
    }
    long long position = PyLong_AsLongLong(py::reinterpret_steal<py::object>(index).ptr());
    if (position == -1 && PyErr_Occurred()) PyErr_Clear();
    if (position < 0) position += size();
    if (position < 0 || position >= size()) {
      Raise("IndexError", "spectrum index " + std::string(py::str(key)) + " out of range for " +
                              std::to_string(size()) + " spectra");
    }
    choice.index = static_cast<std::int32_t>(position);
    return choice;
  }

  // A name is in the library when a spectrum can be read by it: it names
  // one of the first `lines` spectra.
  bool Contains(const py::handle& name) const {
    if (!py::isinstance<py::str>(name)) return false;
    const py::ssize_t named = std::min<py::ssize_t>(py::len(names_), size());
    for (py::ssize_t i = 0; i < named; ++i) {
      if (py::object(names_[static_cast<std::size_t>(i)]).equal(name)) return true;
    }
    return false;
  }

  [[noreturn]] void MissingName(const py::handle& name) const {
    std::string message = "no spectrum named " + std::string(py::repr(name)) + " in " +
                          std::string(py::repr(PathResult(path())));
    const py::list close =
        py::module_::import("difflib").attr("get_close_matches")(name, names_, 3);
    if (py::len(close) > 0) {
      message += "; close names: ";
      for (std::size_t i = 0; i < py::len(close); ++i)
        message += (i ? ", " : "") + std::string(py::repr(close[i]));
    }
    Raise("KeyError", message);
  }

  // The samples of one spectrum as the data file holds them.
  // The samples of one spectrum as the data file holds them, read as
  // ReadSpecData reads them: the header again, then the spectrum. A header
  // that changed its sample count since the library was opened is refused.
  std::vector<unsigned char> RawBytes(const Choice& choice) const {
    const ST_ImageHeaderInfo& info = file_.info;
    // The buffer is made only once the data file is known to hold it.
    RequireData();
    std::vector<unsigned char> raw(static_cast<std::size_t>(info.samples) *
                                   static_cast<std::size_t>(width_));
    Status status;
    {
      py::gil_scoped_release release;
      status = ReadSpectrum(path().c_str(), raw.data(), raw.size(), width_, choice.index,
                            choice.index < 0 ? choice.name.c_str() : nullptr, LocateOptions{true});
    }
    if (status.reason == Reason::kSizeMismatch || status.reason == Reason::kNoSuchSpectrum) {
      Raise(status.reason == Reason::kSizeMismatch ? "OSError"
            : choice.index < 0                     ? "KeyError"
                                                   : "IndexError",
            "cannot read a spectrum of " + std::string(py::repr(PathResult(path()))) +
                ": its header changed since the library was opened");
    }
    if (!status.ok()) RaiseStatus(status, "cannot read a spectrum", path());
    return raw;
  }

  py::array Spectrum(const py::handle& key) const {
    const std::vector<unsigned char> raw = RawBytes(Choose(key));
    const ST_ImageHeaderInfo& info = file_.info;
    py::array_t<double> values(info.samples);
    double* out = values.mutable_data();
    {
      py::gil_scoped_release release;
      ConvertSamples(raw.data(), info.data_type, info.byte_order,
                     static_cast<std::size_t>(info.samples), out);
    }
    return std::move(values);
  }

  py::array Raw(const py::handle& key) const {
    const std::vector<unsigned char> raw = RawBytes(Choose(key));
    const ST_ImageHeaderInfo& info = file_.info;
    py::array samples(StoredDtype(info.data_type, info.byte_order),
                      std::vector<py::ssize_t>{info.samples});
    std::copy(raw.begin(), raw.end(), static_cast<unsigned char*>(samples.mutable_data()));
    return samples;
  }

  // Raises unless the data file holds every spectrum the header promises:
  // a header may promise billions over a file of a few bytes, and no array
  // of their size is made before this.
  void RequireData() const {
    const LibraryLayout layout = LayoutOf(file_.info, file_.header_offset);
    LibraryData data;
    Status status;
    {
      py::gil_scoped_release release;
      status = data.Open(path().c_str(), layout);
    }
    if (status.reason == Reason::kShortData) {
      const std::optional<std::uint64_t> end = LibraryEnd(AsCube(layout));
      RaiseStatus(status,
                  "the data file holds " + std::to_string(data.FileSize()) +
                      " bytes; its header describes " +
                      (end ? std::to_string(*end) : std::string("more than 2^64")) + " (" +
                      std::to_string(layout.samples) + " samples x " +
                      std::to_string(layout.spectra) +
                      (layout.spectra == 1 ? " spectrum x " : " spectra x ") +
                      std::to_string(layout.sample_bytes) + " bytes)",
                  path());
    }
    if (!status) RaiseStatus(status, "cannot read the spectra", path());
  }

  py::array ToNumpy() const {
    const ST_ImageHeaderInfo& info = file_.info;
    const LibraryLayout layout = LayoutOf(info, file_.header_offset);
    RequireData();
    Status status;
    py::array_t<double> values({info.lines, info.samples});
    double* out = values.mutable_data();
    {
      py::gil_scoped_release release;
      status = ReadAllSpectra(path(), layout, info.data_type, info.byte_order, out);
    }
    if (!status) RaiseStatus(status, "cannot read the spectra", path());
    return std::move(values);
  }

 private:
  HeaderFile file_;
  std::int32_t width_ = 0;
  py::list names_;
  py::array wavelengths_;
};

}  // namespace

py::dtype StoredDtype(std::int32_t data_type, std::uint8_t byte_order) {
  return py::dtype(NumpyType(data_type, byte_order));
}

void BindLibrary(py::module_& module) {
  py::class_<Library>(module, "SpectralLibrary",
                      R"(An ENVI spectral library, opened by its data file.

Made from the data file's path (or the header's, whose data file is then
looked for beside it). The header is read once, when the object is made. lib[3] and lib["Kaolinite"]
read one spectrum as float64 values (the library's conversion of the stored
samples, no scale factor applied); lib.raw(3) gives the stored samples;
lib.to_numpy() reads every spectrum in one pass. Iteration gives
(name, spectrum) pairs, name None where the header names no spectrum.
Every read raises OSError, before allocating anything, when the data file
is shorter than the header says (its spectra may belong to another header);
bytes after the last spectrum are ignored.)")
      .def(py::init([](const py::object& path) { return Library(PathArgument(path)); }),
           py::arg("path"))
      .def_property_readonly(
          "path", [](const Library& self) { return PathResult(self.path()); },
          "The data file's path.")
      .def_property_readonly(
          "header_path", [](const Library& self) { return PathResult(self.file().header_path); },
          "The header's path.")
      .def_property_readonly(
          "header", [](const Library& self) { return Header(self.file()); },
          "The library's header, as read_header() gives it.")
      .def_property_readonly("names", &Library::names,
                             "The spectra names of the header, as a new list.")
      .def_property_readonly("wavelengths", &Library::wavelengths,
                             "The header's wavelengths, a read-only float64 array.")
      .def_property_readonly(
          "wavelength_units",
          [](const Library& self) {
            return DecodeText(self.file().info.wavelength_units, self.file().ReadEncoding());
          },
          "The header's wavelength units (may be empty).")
      .def_property_readonly(
          "data_type", [](const Library& self) { return self.file().info.data_type; },
          "ENVI data type code of the stored samples.")
      .def_property_readonly(
          "byte_order", [](const Library& self) { return self.file().info.byte_order; },
          "ENVI byte order of the stored samples: 1 big endian, anything else little endian.")
      .def_property_readonly(
          "samples", [](const Library& self) { return self.file().info.samples; },
          "Values per spectrum.")
      .def("__len__", &Library::size)
      .def("__getitem__", &Library::Spectrum, py::arg("key"),
           "The spectrum at an index (negative counts from the end) or the first spectrum of a "
           "name, as float64 values.")
      .def("__contains__", &Library::Contains, py::arg("name"))
      .def("raw", &Library::Raw, py::arg("key"),
           "The stored samples of one spectrum, in their own dtype and byte order.")
      .def("to_numpy", &Library::ToNumpy,
           "Every spectrum as float64 values, shape (spectra, samples), read in one pass over "
           "the data file.")
      .def("__iter__",
           [](const Library& self) {
             const py::array all = self.ToNumpy();
             const py::list names = self.names();
             py::list pairs;
             for (py::ssize_t i = 0; i < self.size(); ++i) {
               const auto at = static_cast<std::size_t>(i);
               const py::object name = at < py::len(names) ? py::object(names[at]) : py::none();
               pairs.append(py::make_tuple(name, all[py::int_(i)]));
             }
             return py::iter(pairs);
           })
      .def("__repr__", [](const Library& self) {
        const ST_ImageHeaderInfo& info = self.file().info;
        return "<varnholt.SpectralLibrary " + std::string(py::repr(PathResult(self.path()))) +
               ": " + std::to_string(info.lines) + " spectra of " + std::to_string(info.samples) +
               " samples, data type " + std::to_string(info.data_type) + ">";
      });
}

}  // namespace varnholt::python
