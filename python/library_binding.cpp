/*
 * Gives Python an object for reading one ENVI spectral library. Opening judges header and data
 * through OpenOrRaise, keeps the header's values in file_ and closes the data file. A read then
 * checks its key or options, opens the library afresh through Reopen, refuses it if the layout or
 * the chosen name no longer fits, reads without the GIL and hands the samples to numpy. The
 * object's own state is set in the constructor and left alone by later calls, so the header Python
 * sees stays that of the first opening.
 */
#include <pybind11/numpy.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "binding.h"
#include "header/envi_codes.h"
#include "header_binding.h"
#include "spectral/library_file.h"
#include "spectral/sample_types.h"

namespace varnholt::python {
namespace {

// Clears the flag on the numpy array itself, not on a copy: py::array is a reference, so each
// holder of this array finds it read-only.
py::array ReadOnly(py::array array) {
  array.attr("flags").attr("writeable") = false;
  return array;
}

// With no base object passed, pybind11 copies the values into memory numpy owns, so the array may
// outlive the vector.
py::array ReadOnlyDoubles(const std::vector<double>& values) {
  return ReadOnly(py::array_t<double>(static_cast<py::ssize_t>(values.size()), values.data()));
}

// Opens `path` as a library by the core's verdict, or raises: what is no
// readable library is a ValueError, a data file that does not hold it an
// OSError, each in the core's words.
void OpenOrRaise(const std::string& path, SpectralLibraryFile& file) {
  Status status;
  {
    // Opening uses no Python object, so other Python threads may run meanwhile. The scope must end
    // before py::repr and the raising calls below, which need the GIL again.
    py::gil_scoped_release release;
    LibraryOpenOptions options;
    options.header_finds_data = true;
    status = file.Open(path.c_str(), options);
  }
  if (status) return;
  const std::string shown = py::repr(PathResult(path));
  const std::string refusal = LibraryRefusalText(file, status, shown);
  // These two reasons speak of what the file is, not of a read that failed, so they become a
  // ValueError with the path written into the text. The other reasons go to RaiseStatus, which
  // takes the path as an argument of its own.
  if (status.reason == Reason::kNotLibrary || status.reason == Reason::kUnsupportedData) {
    Raise("ValueError", refusal);
  }
  // The exception names the file itself.
  if (!refusal.empty())
    RaiseStatus(status, LibraryRefusalText(file, status, "the data file"), path);
  const LocatedHeader& located = file.located();
  // Picks the path the error names: for a header not found, the place looked for, if known;
  // otherwise the header that was located; and the caller's path when neither is set.
  const std::string& about = status.reason == Reason::kNoHeader && !located.looked_for.empty()
                                 ? located.looked_for
                             : !located.path.empty() ? located.path
                                                     : path;
  RaiseStatus(status, "cannot read the header", about);
}

// Compares what fixes where a sample lies and how its bytes are decoded. The sample size alone
// would not do, since int32 and float32 both take 4 bytes, so the data type and byte order are
// compared too. Names, wavelengths and other header entries may differ without a refusal here.
bool SameLayout(const SpectralLibraryFile& a, const SpectralLibraryFile& b) {
  const LibraryLayout& x = a.layout();
  const LibraryLayout& y = b.layout();
  return x.sample_bytes == y.sample_bytes && x.samples == y.samples && x.spectra == y.spectra &&
         x.header_offset == y.header_offset && a.info().data_type == b.info().data_type &&
         a.info().byte_order == b.info().byte_order;
}

// What `missing=` asks for: the values as read, NaN where missing, or a
// masked array.
enum class MissingAs { kValues, kNan, kMask };

// Spectrum and ToNumpy call this before they reopen the library, so a bad option raises without
// touching a file.
MissingAs MissingOf(const py::object& missing) {
  if (missing.is_none()) return MissingAs::kValues;
  if (py::isinstance<py::str>(missing)) {
    const std::string how = py::str(missing);
    if (how == "nan") return MissingAs::kNan;
    if (how == "mask") return MissingAs::kMask;
  }
  Raise("ValueError",
        "missing= takes None, 'nan' or 'mask', not " + std::string(py::repr(missing)));
}

// What `dtype=` asks for: "stored" (the stored type in this machine's byte
// order), or what numpy reads as float32 or float64.
SpectralLibraryFile::Samples SamplesOf(const py::object& dtype) {
  // Tested before numpy is asked, because "stored" is no numpy type name and numpy.dtype would
  // raise on it.
  if (py::isinstance<py::str>(dtype) && std::string(py::str(dtype)) == "stored") {
    return SpectralLibraryFile::Samples::kStored;
  }
  const auto refuse = [&dtype] {
    Raise("ValueError", "dtype= takes numpy.float64, numpy.float32 or 'stored', not " +
                            std::string(py::repr(dtype)));
  };
  py::object asked;
  try {
    // Letting numpy read the argument accepts all its spellings, such as "f4", float or
    // numpy.float64. None passes as well, as numpy reads it as float64.
    asked = py::module_::import("numpy").attr("dtype")(dtype);
  } catch (const py::error_already_set&) {
    refuse();
  }
  const auto type = asked.cast<py::dtype>();
  // Only kind and size are looked at, not byte order: ">f8" is accepted and gives the same native
  // float64 result as "f8". Integers, and float16 with its 2 bytes, fall through to the refusal.
  if (type.kind() == 'f' && type.itemsize() == 8) return SpectralLibraryFile::Samples::kFloat64;
  if (type.kind() == 'f' && type.itemsize() == 4) return SpectralLibraryFile::Samples::kFloat32;
  refuse();
  return SpectralLibraryFile::Samples::kFloat64;  // not reached
}

// This machine's byte order as the ENVI code that StoredDtype expects, for samples that ToNumpy
// delivers in native order.
std::uint8_t NativeByteOrder() {
  return kHostIsBigEndian ? kBigEndian : kLittleEndian;
}

// varnholt.SpectralLibrary.
class Library {
 public:
  explicit Library(const std::string& path) : path_(path), file_(new SpectralLibraryFile()) {
    OpenOrRaise(path, *file_);
    // Each read opens the library again (Reopen); no file stays open.
    file_->Close();
    // Decoded once and kept, since names() copies this list and MissingName searches it.
    names_ = py::list();
    for (const std::string& name : file_->info().spectra_names) {
      names_.append(py::str(file_->Decoded(name)));
    }
    wavelengths_ = ReadOnlyDoubles(file_->info().wavelength);
  }

  const SpectralLibraryFile& file() const { return *file_; }
  const std::string& path() const { return file_->data_path(); }
  std::int32_t size() const { return file_->count(); }
  // A copy, so that a caller who sorts or edits the list leaves names_ as it was.
  py::list names() const { return py::list(names_.attr("copy")()); }
  const py::array& wavelengths() const { return wavelengths_; }

  // Builds the form that Header takes from the values held in file_, without reading the header
  // again. source_path is the path the caller gave, while header_path and data_path are those the
  // opening settled on.
  HeaderFile AsHeaderFile() const {
    HeaderFile header;
    header.info = file_->info();
    header.info.image_file = file_->header_path();
    header.source_path = path_;
    header.header_path = file_->header_path();
    header.data_path = file_->data_path();
    header.header_offset = file_->header_offset();
    header.encoding = file_->encoding();
    header.data_ignore_value = file_->data_ignore_value();
    header.fwhm = file_->fwhm();
    header.bbl = file_->bbl();
    return header;
  }

  py::object Entries() const {
    py::dict entries;
    for (const HeaderEntryText& entry : file_->entries()) {
      entries[py::str(file_->Decoded(entry.key))] = py::str(file_->Decoded(entry.value));
    }
    // The dict is built anew on each call and only the proxy to it leaves this method, so nothing
    // can change the entries behind the mapping.
    return py::module_::import("types").attr("MappingProxyType")(entries);
  }

  // The 0-based index `key` (negative counts from the end) or the name of a
  // spectrum; IndexError or KeyError otherwise.
  struct Choice {
    // -1 stands for a choice by name; Reopen takes an index of 0 or more as a choice by number.
    std::int32_t index = -1;
    std::string name;  // UTF-8, when chosen by name
  };
  // A name is checked here but kept as a name, not turned into an index, so that Reopen can look
  // it up in the header as it then stands. If the names were reordered meanwhile, the read follows
  // the name.
  Choice Choose(const py::handle& key) const {
    Choice choice;
    if (py::isinstance<py::str>(key)) {
      choice.name = py::str(key);
      if (!Contains(key)) MissingName(key);
      return choice;
    }
    // PyNumber_Index takes int and whatever defines __index__, such as numpy integers, but refuses
    // floats, so lib[1.0] is a TypeError and is not rounded.
    PyObject* index = PyNumber_Index(key.ptr());
    if (index == nullptr) {
      // The error Python set must be cleared before another is raised in its place.
      PyErr_Clear();
      Raise("TypeError", "spectra are chosen by int index or str name, not " +
                             std::string(py::str(py::type::handle_of(key).attr("__name__"))));
    }
    long long position = PyLong_AsLongLong(py::reinterpret_steal<py::object>(index).ptr());
    if (position == -1 && PyErr_Occurred()) PyErr_Clear();
    // With 5 spectra, -1 becomes 4 and is read; -6 becomes -1 and is refused, and so is 5.
    if (position < 0) position += size();
    if (position < 0 || position >= size()) {
      Raise("IndexError", "spectrum index " + std::string(py::str(key)) + " out of range for " +
                              std::to_string(size()) + " spectra");
    }
    choice.index = static_cast<std::int32_t>(position);
    return choice;
  }

  // A name is in the library when a spectrum can be read by it: it names
  // one of the spectra held.
  bool Contains(const py::handle& name) const {
    // A key that is no str gives False and no error, so `3 in lib` is False even where lib[3] can
    // be read.
    if (!py::isinstance<py::str>(name)) return false;
    return file_->IndexOfName(std::string(py::str(name))).has_value();
  }

  // Ends in a KeyError that offers up to three names difflib finds similar, which helps with a
  // typing slip or a difference in case.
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

  // The caller picks the exception: KeyError where the chosen name is gone, OSError where the
  // layout differs.
  [[noreturn]] void Changed(const char* type) const {
    Raise(type, "cannot read a spectrum of " + std::string(py::repr(PathResult(path()))) +
                    ": its header changed since the library was opened");
  }

  // The library opened again for one read, as ReadSpecData reads: the
  // header again, then the data. A header that no longer names the spectrum
  // chosen, or changed its layout, since the library was opened is refused.
  std::unique_ptr<SpectralLibraryFile> Reopen(const Choice* choice, std::int32_t* index) const {
    auto fresh = std::make_unique<SpectralLibraryFile>();
    // Opens by the data file's path that the first opening settled on, not by the path the caller
    // gave, which may have been the header's.
    OpenOrRaise(path(), *fresh);
    if (choice != nullptr) {
      // Only a name is looked up again. An index is passed on unchecked here and relies on the
      // layout comparison below. `index` must not be null when `choice` is given; ToNumpy passes
      // null for both.
      const std::optional<std::int32_t> found =
          choice->index >= 0 ? choice->index : fresh->IndexOfName(choice->name);
      if (!found) Changed("KeyError");
      *index = *found;
    }
    // An equal number of spectra also keeps an index that Choose accepted within range. For a
    // choice by name this runs second, so a name that is gone is reported before a changed layout.
    if (!SameLayout(*fresh, *file_)) Changed("OSError");
    return fresh;
  }

  // The values of `count` spectra, marked as `missing` asks.
  py::object Finish(py::array_t<double> values, MissingAs missing) const {
    if (missing == MissingAs::kValues) return std::move(values);
    std::vector<bool> flags;
    // Marks the values after their conversion to double, and by file_, the library as first
    // opened. ToNumpy instead has its flags filled by the reopened file during the read.
    file_->MarkMissing(values.data(), static_cast<std::size_t>(values.size()), flags);
    py::array_t<bool> mask(values.request().shape);
    bool* out = mask.mutable_data();
    double* data = values.mutable_data();
    // vector<bool> packs its flags as bits, so they cannot be copied as a block into numpy's one
    // byte per bool. The same pass writes the NaNs when those are wanted.
    for (std::size_t i = 0; i < flags.size(); ++i) {
      out[i] = flags[i];
      if (flags[i] && missing == MissingAs::kNan)
        data[i] = std::numeric_limits<double>::quiet_NaN();
    }
    if (missing == MissingAs::kNan) return std::move(values);
    // The values under the mask stay as read; only the mask tells that they are missing.
    return py::module_::import("numpy").attr("ma").attr("MaskedArray")(values, mask);
  }

  // Both arguments are checked before the library is opened again, so a wrong key or option costs
  // no file access.
  py::object Spectrum(const py::handle& key, const py::object& missing) const {
    const MissingAs how = MissingOf(missing);
    const Choice choice = Choose(key);
    std::int32_t index = 0;
    std::unique_ptr<SpectralLibraryFile> fresh = Reopen(&choice, &index);
    std::vector<double> read;
    Status status;
    {
      py::gil_scoped_release release;
      // ReadValues takes a list of indexes; here it holds the one that Reopen settled.
      status = fresh->ReadValues({index}, read);
    }
    if (!status) RaiseStatus(status, "cannot read a spectrum", path());
    py::array_t<double> values(static_cast<py::ssize_t>(read.size()), read.data());
    return Finish(std::move(values), how);
  }

  // Gives the bytes as they lie in the file, neither converted nor swapped. The dtype carries the
  // byte order instead, so numpy still shows the right numbers for a big endian file on a little
  // endian machine.
  py::array Raw(const py::handle& key) const {
    const Choice choice = Choose(key);
    std::int32_t index = 0;
    std::unique_ptr<SpectralLibraryFile> fresh = Reopen(&choice, &index);
    std::vector<unsigned char> raw;
    Status status;
    {
      py::gil_scoped_release release;
      status = fresh->ReadStored({index}, raw);
    }
    if (!status) RaiseStatus(status, "cannot read a spectrum", path());
    const ST_ImageHeaderInfo& info = file_->info();
    // Type, order and length come from file_, not from the reopened file; Reopen has already
    // refused a file that differs in them.
    py::array samples(StoredDtype(info.data_type, info.byte_order),
                      std::vector<py::ssize_t>{info.samples});
    std::copy(raw.begin(), raw.end(), static_cast<unsigned char*>(samples.mutable_data()));
    return samples;
  }

  // The type of the result is settled first, then array and mask are allocated at full size, and
  // ReadAll fills both in one go. The raw pointers are taken while the GIL is held, so the read
  // itself needs no Python call.
  py::object ToNumpy(const py::object& dtype, const py::object& missing) const {
    const MissingAs how = MissingOf(missing);
    const SpectralLibraryFile::Samples as = SamplesOf(dtype);
    const ST_ImageHeaderInfo& info = file_->info();
    const py::dtype type = as == SpectralLibraryFile::Samples::kStored
                               ? StoredDtype(info.data_type, NativeByteOrder())
                           : as == SpectralLibraryFile::Samples::kFloat32 ? py::dtype("float32")
                                                                          : py::dtype("float64");
    const bool floats = type.kind() == 'f';
    // An integer array has no NaN to hold, so int16 samples asked for as 'stored' with 'nan' are
    // refused before the library is reopened. The same samples asked for as float32 or float64
    // pass.
    if (how == MissingAs::kNan && !floats) {
      Raise("ValueError", "missing='nan' needs a float dtype; the library stores " +
                              py::str(py::object(type)).cast<std::string>() +
                              " samples (missing='mask' marks them in any dtype)");
    }
    // No single spectrum is chosen, so only the layout is compared with the first opening.
    std::unique_ptr<SpectralLibraryFile> fresh = Reopen(nullptr, nullptr);
    const LibraryLayout& layout = fresh->layout();
    // One row per spectrum, so row i of the result is the spectrum that lib[i] reads.
    const std::vector<py::ssize_t> shape{layout.spectra, layout.samples};
    py::array values(type, shape);
    std::optional<py::array_t<bool>> mask;
    if (how != MissingAs::kValues) mask.emplace(shape);
    void* out = values.mutable_data();
    const auto bytes = static_cast<std::size_t>(values.nbytes());
    // A null pointer tells ReadAll that no marks are wanted.
    bool* flags = mask ? mask->mutable_data() : nullptr;
    Status status;
    {
      py::gil_scoped_release release;
      status = fresh->ReadAll(as, out, bytes, flags);
    }
    if (!status) RaiseStatus(status, "cannot read the spectra", path());
    if (how == MissingAs::kValues) return std::move(values);
    if (how == MissingAs::kNan) {
      // Numpy's assignment through a boolean array sets just the marked samples and keeps the
      // array's dtype, float32 included.
      values[py::array(*mask)] = py::float_(std::numeric_limits<double>::quiet_NaN());
      return std::move(values);
    }
    return py::module_::import("numpy").attr("ma").attr("MaskedArray")(values, *mask);
  }

 private:
  std::string path_;  // as given
  // Copies of a Library would share this object; after the constructor it is only read.
  std::shared_ptr<SpectralLibraryFile> file_;
  py::list names_;
  py::array wavelengths_;
};

}  // namespace

// The one place that turns an ENVI type and byte order into a numpy dtype. Raw passes the order of
// the file, ToNumpy that of the machine.
py::dtype StoredDtype(std::int32_t data_type, std::uint8_t byte_order) {
  return py::dtype(NumpyType(data_type, byte_order));
}

void BindLibrary(py::module_& module) {
  py::class_<Library>(module, "SpectralLibrary",
                      R"(An ENVI spectral library, opened by its data file.

Made from the data file's path (or the header's, whose data file is then
looked for beside it). What is a library is the core's one verdict, shared
with the command and the GDAL plugin: a header whose file type is "ENVI
Spectral Library" over a data file that holds every spectrum it declares.
Anything else raises when the object is made: ValueError for an image or a
layout the library does not read, OSError for a data file shorter than its
header says (its spectra may belong to another header); bytes after the last
spectrum are ignored. lib[3] and lib["Kaolinite"] read one spectrum as
float64 values (the library's conversion of the stored samples, no scale
factor applied); lib.spectrum(3, missing="nan") marks missing values;
lib.raw(3) gives the stored samples; lib.to_numpy() reads every spectrum in
one pass. Iteration gives (name, spectrum) pairs, name None where the header
names no spectrum.)")
      .def(py::init([](const py::object& path) { return Library(PathArgument(path)); }),
           py::arg("path"))
      .def_property_readonly(
          "path", [](const Library& self) { return PathResult(self.path()); },
          "The data file's path.")
      .def_property_readonly(
          "header_path", [](const Library& self) { return PathResult(self.file().header_path()); },
          "The header's path.")
      .def_property_readonly(
          "header", [](const Library& self) { return Header(self.AsHeaderFile()); },
          "The library's header, as read_header() gives it.")
      .def_property_readonly("names", &Library::names,
                             "The spectra names of the header, as a new list.")
      .def_property_readonly("wavelengths", &Library::wavelengths,
                             "The header's wavelengths, a read-only float64 array.")
      .def_property_readonly(
          "wavelength_units",
          [](const Library& self) {
            return self.file().Decoded(self.file().info().wavelength_units);
          },
          "The header's wavelength units (may be empty).")
      .def_property_readonly(
          "data_type", [](const Library& self) { return self.file().info().data_type; },
          "ENVI data type code of the stored samples.")
      .def_property_readonly(
          "byte_order", [](const Library& self) { return self.file().info().byte_order; },
          "ENVI byte order of the stored samples: 1 big endian, anything else little endian.")
      .def_property_readonly(
          "samples", [](const Library& self) { return self.file().info().samples; },
          "Values per spectrum.")
      .def_property_readonly(
          "fwhm", [](const Library& self) { return ReadOnlyDoubles(self.file().fwhm()); },
          "The header's fwhm, a read-only float64 array (empty without one).")
      .def_property_readonly(
          "bbl", [](const Library& self) { return ReadOnlyDoubles(self.file().bbl()); },
          "The header's bad band list (0 marks a bad band), a read-only float64 array (empty "
          "without one).")
      .def_property_readonly(
          "data_ignore_value",
          [](const Library& self) -> py::object {
            // Tested for presence, not for truth, so an ignore value of 0 comes back as 0.0 and
            // not as None.
            const std::optional<double> value = self.file().data_ignore_value();
            return value ? py::object(py::float_(*value)) : py::none();
          },
          "The header's data ignore value, or None without one (or one that is not a number).")
      .def_property_readonly(
          "header_offset", [](const Library& self) { return self.file().header_offset(); },
          "Bytes before the first spectrum in the data file (0 without the key).")
      .def_property_readonly("entries", &Library::Entries,
                             "Every entry of the header, a read-only mapping of its key (blanks "
                             "as '_', 'data_ignore_value') to its value as written (continuation "
                             "lines joined); the last entry of a key wins.")
      .def("__len__", &Library::size)
      .def(
          "__getitem__",
          [](const Library& self, const py::handle& key) { return self.Spectrum(key, py::none()); },
          py::arg("key"),
          "The spectrum at an index (negative counts from the end) or the first spectrum of a "
          "name, as float64 values.")
      .def("spectrum", &Library::Spectrum, py::arg("key"), py::arg("missing") = py::none(),
           "One spectrum as float64 values. missing=None gives the values as stored; 'nan' puts "
           "NaN for each missing value, 'mask' gives a numpy.ma.MaskedArray. Missing are the "
           "values equal to the data ignore value (compared in the stored type), NaN, and bands "
           "that bbl marks bad (0), as the command leaves them out.")
      .def("__contains__", &Library::Contains, py::arg("name"))
      .def("raw", &Library::Raw, py::arg("key"),
           "The stored samples of one spectrum, in their own dtype and byte order.")
      .def("to_numpy", &Library::ToNumpy,
           py::arg("dtype") = py::module_::import("numpy").attr("float64"),
           py::arg("missing") = py::none(),
           "Every spectrum, shape (spectra, samples), read in one pass over the data file. "
           "dtype=numpy.float64 (the default) or numpy.float32 converts the stored samples; "
           "'stored' gives them in their stored type, in this machine's byte order. "
           "missing= as for spectrum(), judged on the stored samples; 'nan' needs a float "
           "dtype, 'mask' works with any.")
      .def("__iter__",
           [](const Library& self) {
             // The whole library is read before the first pair is given out. A failing read
             // therefore raises from iter() and not halfway through a loop, and the memory for all
             // spectra is needed at once.
             const py::array all =
                 self.ToNumpy(py::module_::import("numpy").attr("float64"), py::none());
             const py::list names = self.names();
             py::list pairs;
             for (py::ssize_t i = 0; i < self.size(); ++i) {
               const auto at = static_cast<std::size_t>(i);
               // The header may name fewer spectra than the file holds: with 3 spectra and 2
               // names, the third pair has None. Names beyond the last spectrum are left out.
               const py::object name = at < py::len(names) ? py::object(names[at]) : py::none();
               // Indexing with one int gives a view of the row, so keeping a single spectrum keeps
               // the whole array in memory.
               pairs.append(py::make_tuple(name, all[py::int_(i)]));
             }
             return py::iter(pairs);
           })
      .def("__repr__", [](const Library& self) {
        const ST_ImageHeaderInfo& info = self.file().info();
        return "<varnholt.SpectralLibrary " + std::string(py::repr(PathResult(self.path()))) +
               ": " + std::to_string(info.lines) + " spectra of " + std::to_string(info.samples) +
               " samples, data type " + std::to_string(info.data_type) + ">";
      });
}

}  // namespace varnholt::python
