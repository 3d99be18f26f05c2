/*
 * Exposes ENVI images to Python, turning Python arguments into core requests and core results into
 * numpy arrays. Constructing a PyImage opens the core Image it owns, and its const methods then
 * work on that open image. The sample accessors each build an ImageWindow and an array shape, then
 * meet in PyImage::Read, which settles the dtype and the missing rule, checks the window,
 * allocates the arrays and has the core fill them. File work runs with the GIL released, and its
 * Status becomes a Python exception once the GIL is held again.
 */
#include <pybind11/numpy.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "binding.h"
#include "header/envi_codes.h"
#include "header_binding.h"
#include "image/image_file.h"
#include "spectral/sample_types.h"

namespace varnholt::python {
namespace {

// Goes from the most specific explanation to the most general. Every branch taken raises, so the
// order of the tests decides which message the caller sees. An empty refusal text means there is
// no special explanation, and the general message at the end is used.
[[noreturn]] void RaiseOpenFailure(const Image& image, const Status& status,
                                   const std::string& path) {
  // repr quotes and escapes the path, so blanks and odd bytes in it stay visible in the message.
  const std::string shown = py::repr(PathResult(path));
  const std::string refusal = ImageRefusalText(image, status, shown);
  if (status.reason == Reason::kIsLibrary) {
    Raise("ValueError", refusal + "; read it with varnholt.SpectralLibrary");
  }
  if (status.reason == Reason::kUnsupportedData) Raise("ValueError", refusal);
  // The exception names the file itself.
  if (!refusal.empty() && status.reason == Reason::kNoDataFile) {
    // A header was found and only its data is missing, so the header is the file to name here.
    RaiseStatus(status, "no data file beside the header", image.header_path());
  }
  if (!refusal.empty()) {
    // The text is built again with "the data file" in place of the quoted path, because the path
    // goes to RaiseStatus separately and would otherwise be named twice.
    RaiseStatus(status, ImageRefusalText(image, status, "the data file"), image.data_path());
  }
  // Name the file the failure is about: the header looked for, the header
  // found, or the path given.
  const LocatedHeader& located = image.located();
  // With kNoHeader the path looked for wins, if there is one. Otherwise a located header is named,
  // except for kNoDataFile, where the header is not the file at fault. The caller's own path is
  // the last resort.
  const std::string& about =
      status.reason == Reason::kNoHeader && !located.looked_for.empty() ? located.looked_for
      : !located.path.empty() && status.reason != Reason::kNoDataFile   ? located.path
                                                                        : path;
  RaiseStatus(status, "cannot open the image", about);
}

// The numpy type of the stored samples as this machine reads them.
py::dtype NativeDtype(std::int32_t data_type) {
  // The host's order is passed, not the layout's byte_order, because this dtype describes samples
  // in memory after reading, not the bytes in the file.
  return StoredDtype(data_type, kHostIsBigEndian ? kBigEndian : kLittleEndian);
}

// varnholt.Image.
class PyImage {
 public:
  // Opens the image or throws, so the other methods can rely on image_ being open and do not test
  // for it.
  explicit PyImage(const std::string& path) {
    ImageOpenOptions options;
    // Lets the caller pass the header in place of the data file, as the class docstring promises.
    options.header_finds_data = true;
    Status status;
    {
      // Other Python threads may run during the file access. Nothing in this block may touch a
      // Python object; path is already a plain std::string.
      py::gil_scoped_release release;
      status = image_.Open(path.c_str(), options);
    }
    // Has to stay outside the block above: building the message and the exception calls into
    // Python, which needs the GIL.
    if (!status) RaiseOpenFailure(image_, status, path);
  }

  const Image& image() const { return image_; }

  // Assembles the Header from what the open image already holds instead of parsing the header
  // again. Each access to the Python property makes a new Header.
  Header MakeHeader() const {
    HeaderFile file;
    file.info = image_.info();
    // Must follow the assignment of the whole info, which would otherwise overwrite this path.
    file.info.image_file = image_.header_path();
    file.source_path = image_.data_path();
    file.header_path = image_.header_path();
    file.data_path = image_.data_path();
    file.header_offset = static_cast<std::int32_t>(image_.header_offset());
    file.encoding = image_.encoding();
    file.data_ignore_value = image_.data_ignore_value();
    file.fwhm = image_.fwhm();
    file.bbl = image_.bbl();
    return Header(std::move(file));
  }

  // The order is fixed whatever the interleave: 4 bands of 100 lines and 200 samples give (4, 100,
  // 200) for bsq, bil and bip alike.
  py::tuple Shape() const {
    const CubeLayout& layout = image_.layout();
    return py::make_tuple(layout.bands, layout.lines, layout.samples);
  }

  // Whether `dtype` asks for the stored samples (true) or float64 (false).
  bool Stored(const py::object& dtype) const {
    // Tested before numpy sees the argument, since "stored" is not a numpy type name and from_args
    // would throw on it.
    if (py::isinstance<py::str>(dtype) && std::string(py::str(dtype)) == "stored") return true;
    const py::dtype wanted = py::dtype::from_args(dtype);
    // Comes before the stored type on purpose. For an image that itself stores doubles, "float64"
    // answers false here, so missing="nan" still works; only the word "stored" selects the stored
    // form there.
    if (wanted.equal(py::dtype::of<double>())) return false;
    if (wanted.equal(NativeDtype(image_.layout().data_type))) return true;
    Raise("ValueError", "dtype must be float64 or the stored type " +
                            std::string(py::str(NativeDtype(image_.layout().data_type))) +
                            " (or \"stored\"), not " + std::string(py::str(dtype)));
  }

  // The window's samples shaped `shape` (a view of bands x lines x samples).
  py::object Read(const ImageWindow& window, std::vector<py::ssize_t> shape,
                  const py::object& dtype, const py::object& missing,
                  const std::string& what) const {
    // The order below is argument checks, window check, allocation, then the read, so a bad
    // argument costs neither memory nor file access.
    ImageRequest request;
    request.window = window;
    request.form = Stored(dtype) ? SampleForm::kStored : SampleForm::kDouble;
    bool nan = false;
    bool mask = false;
    if (!missing.is_none()) {
      // Any object is turned into text first, so a wrong type ends in the same ValueError as a
      // wrong word: missing=0 becomes "0" and is refused.
      const std::string rule = py::str(missing);
      nan = rule == "nan";
      mask = rule == "mask";
      if (!nan && !mask) {
        Raise("ValueError",
              "missing must be None, \"nan\" or \"mask\", not " + std::string(py::repr(missing)));
      }
    }
    // Integer types have no NaN to write. The rule goes by the requested form, so it also refuses
    // an image whose stored type is a float.
    if (nan && request.form == SampleForm::kStored) {
      Raise("ValueError",
            "missing=\"nan\" needs float64 values; for the stored type use missing=\"mask\"");
    }
    // Only the NaN rule travels in the request. A mask is asked for by passing a flags pointer to
    // Image::Read below.
    request.missing_as_nan = nan;
    const CubeLayout& layout = image_.layout();
    // Before any array is made: a window far outside would ask for one of
    // its size.
    if (!image_.Contains(window)) OutOfRange(what);
    // The core writes straight into this buffer, so item type and shape must agree with the
    // request's form and window. A window of 10 x 5 in 3 bands with shape {3, 5, 10} holds 150
    // items, which is 1200 bytes as float64.
    py::array values(request.form == SampleForm::kStored ? NativeDtype(layout.data_type)
                                                         : py::dtype::of<double>(),
                     shape);
    // Without a mask this is an empty placeholder, and the read gets a null pointer instead of its
    // data.
    py::array_t<bool> flags(mask ? shape : std::vector<py::ssize_t>{0});
    Status status;
    {
      // Both arrays are made before this point because creating them needs the GIL; the block
      // takes just their pointers and byte size.
      py::gil_scoped_release release;
      status =
          image_.Read(request, values.mutable_data(), static_cast<std::size_t>(values.nbytes()),
                      mask ? flags.mutable_data() : nullptr);
    }
    // Gives the same IndexError as the check before allocation, so the caller sees one kind of
    // error whichever test finds the window outside.
    if (status.reason == Reason::kOutsideImage) OutOfRange(what);
    if (!status) RaiseStatus(status, "cannot read the image", image_.data_path());
    if (!mask) return std::move(values);
    // The arguments are data and mask. numpy.ma also uses True for a hidden value, so the flags
    // need no inversion, and the values under the mask stay in the data.
    return py::module_::import("numpy").attr("ma").attr("MaskedArray")(values, flags);
  }

  // `what` begins the sentence, as in "band 7 is outside the image of 200 samples, 100 lines and 4
  // bands".
  [[noreturn]] void OutOfRange(const std::string& what) const {
    const CubeLayout& layout = image_.layout();
    Raise("IndexError", what + " is outside the image of " + std::to_string(layout.samples) +
                            " samples, " + std::to_string(layout.lines) + " lines and " +
                            std::to_string(layout.bands) + " bands");
  }

 private:
  // Filled by the constructor and used through const methods afterwards.
  Image image_;
};

// A band range: None for all, an int for one band, a slice with step 1, or
// a (first, count) pair.
std::pair<std::int64_t, std::int64_t> BandRange(const py::object& bands, std::int64_t total) {
  // The result is (first, count). Integers and pairs are not compared with total here;
  // PyImage::Read refuses a range outside the image.
  if (bands.is_none()) return {0, total};
  if (py::isinstance<py::slice>(bands)) {
    py::ssize_t start = 0, stop = 0, step = 0, length = 0;
    // Clips and counts from the end as Python slices do. With total 10, 2:5 gives (2, 3), -3:
    // gives (7, 3) and 8:20 gives (8, 2).
    if (!py::reinterpret_borrow<py::slice>(bands).compute(static_cast<py::ssize_t>(total), &start,
                                                          &stop, &step, &length) ||
        step != 1) {
      Raise("ValueError", "a band slice must have step 1");
    }
    return {start, length};
  }
  // The second number is a count, not a last band: (2, 5) means bands 2 to 6. A tuple of another
  // length falls through to the integer cast and fails there.
  if (py::isinstance<py::tuple>(bands) && py::len(bands) == 2) {
    const py::tuple pair = py::reinterpret_borrow<py::tuple>(bands);
    return {pair[0].cast<std::int64_t>(), pair[1].cast<std::int64_t>()};
  }
  // Unlike in a slice, a negative integer is not counted from the end: -1 gives the range (-1, 1).
  return {bands.cast<std::int64_t>(), 1};
}

}  // namespace

// Properties answer from the open image, while the sample methods hand over to PyImage::Read.
// dtype and missing are keyword-only, so pixel(3, 4, "mask") is rejected instead of being taken as
// a dtype.
void BindImage(py::module_& module) {
  py::class_<PyImage>(module, "Image", R"(An ENVI image, opened by its data file (or its header).

The header is read and the data file's size checked against it once, when
the object is made; every read then reads only the bytes it needs. Arrays
are shaped as GDAL's ReadAsArray shapes them: read() and window() give
(bands, lines, samples), band() (lines, samples), pixel() (bands,), line()
(bands, samples).

dtype="float64" (the default) converts samples as the rest of the module
does (SpectralLibrary gives float64 too), so that values of any data type
compare and compute alike and missing="nan" works; dtype="stored" (or the
stored numpy type, see .dtype) gives the samples as stored, in this
machine's byte order, without the copy at 8 bytes a sample.
missing=None gives every value as stored; missing="nan" (float64) makes
missing values NaN; missing="mask" gives a numpy.ma.MaskedArray whose mask
is True where a value is missing. A value is missing when it equals the
header's data ignore value as the stored type holds it, when it is NaN, and
in every band that bbl marks 0.

Reads release the GIL and may run on several threads at once.)")
      .def(py::init([](const py::object& path) {
             // If the constructor throws, the exception reaches Python and no Image object
             // results.
             return std::make_unique<PyImage>(PathArgument(path));
           }),
           py::arg("path"))
      .def_property_readonly(
          "path", [](const PyImage& self) { return PathResult(self.image().data_path()); },
          "The data file's path.")
      .def_property_readonly(
          "header_path", [](const PyImage& self) { return PathResult(self.image().header_path()); },
          "The header's path.")
      .def_property_readonly("header", &PyImage::MakeHeader,
                             "The image's header, as read_header() gives it.")
      .def_property_readonly("shape", &PyImage::Shape, "(bands, lines, samples).")
      .def_property_readonly(
          "samples", [](const PyImage& self) { return self.image().layout().samples; },
          "Samples per line (the width).")
      .def_property_readonly(
          "lines", [](const PyImage& self) { return self.image().layout().lines; },
          "Lines (the height).")
      .def_property_readonly(
          "bands", [](const PyImage& self) { return self.image().layout().bands; }, "Bands.")
      .def_property_readonly(
          "dtype", [](const PyImage& self) { return NativeDtype(self.image().layout().data_type); },
          "The numpy type of the stored samples, in this machine's byte order.")
      .def_property_readonly(
          "data_type", [](const PyImage& self) { return self.image().layout().data_type; },
          "ENVI data type code of the stored samples.")
      .def_property_readonly(
          "byte_order",
          [](const PyImage& self) { return static_cast<int>(self.image().layout().byte_order); },
          "ENVI byte order of the data file: 1 big endian, anything else little endian.")
      .def_property_readonly(
          "interleave",
          [](const PyImage& self) { return InterleaveName(self.image().layout().interleave); },
          "'bsq', 'bil' or 'bip'.")
      .def_property_readonly(
          "header_offset", [](const PyImage& self) { return self.image().header_offset(); },
          "Bytes before the first sample.")
      .def_property_readonly(
          "data_ignore_value",
          [](const PyImage& self) -> py::object {
            // Tests the optional, not the number, so an ignore value of 0 is returned as 0.0 and
            // not as None.
            const std::optional<double> value = self.image().data_ignore_value();
            return value ? py::object(py::float_(*value)) : py::none();
          },
          "The header's data ignore value, or None.")
      .def_property_readonly(
          "wavelengths",
          [](const PyImage& self) {
            const std::vector<double>& values = self.image().info().wavelength;
            // Without a base object pybind11 copies the values, so the array may outlive the image
            // and writing to it leaves the header's list alone. The same holds for fwhm and bbl.
            return py::array_t<double>(static_cast<py::ssize_t>(values.size()), values.data());
          },
          "The header's wavelengths, a float64 array (empty without).")
      .def_property_readonly(
          "fwhm",
          [](const PyImage& self) {
            const std::vector<double>& values = self.image().fwhm();
            return py::array_t<double>(static_cast<py::ssize_t>(values.size()), values.data());
          },
          "The header's fwhm, a float64 array (empty without).")
      .def_property_readonly(
          "bbl",
          [](const PyImage& self) {
            const std::vector<double>& values = self.image().bbl();
            return py::array_t<double>(static_cast<py::ssize_t>(values.size()), values.data());
          },
          "The header's bad band list (1 good, 0 bad), a float64 array (empty without).")
      .def(
          "pixel",
          [](const PyImage& self, std::int64_t x, std::int64_t y, const py::object& dtype,
             const py::object& missing) {
            const Image& image = self.image();
            // The one-element shape drops the line and sample axes, both of length 1, without
            // changing the number of items.
            return self.Read(image.Pixel(x, y), {image.layout().bands}, dtype, missing,
                             "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ")");
          },
          py::arg("x"), py::arg("y"), py::kw_only(), py::arg("dtype") = "float64",
          py::arg("missing") = py::none(),
          "The spectrum of pixel (x, y) (sample x of line y, from 0): shape (bands,).")
      .def(
          "band",
          [](const PyImage& self, std::int64_t band, const py::object& dtype,
             const py::object& missing) {
            const Image& image = self.image();
            // The band number is not checked here; the window check in PyImage::Read turns a bad
            // one into an IndexError with this text.
            return self.Read(image.Band(band), {image.layout().lines, image.layout().samples},
                             dtype, missing, "band " + std::to_string(band));
          },
          py::arg("band"), py::kw_only(), py::arg("dtype") = "float64",
          py::arg("missing") = py::none(), "Band `band` (from 0): shape (lines, samples).")
      .def(
          "line",
          [](const PyImage& self, std::int64_t y, const py::object& dtype,
             const py::object& missing) {
            const Image& image = self.image();
            return self.Read(image.Line(y), {image.layout().bands, image.layout().samples}, dtype,
                             missing, "line " + std::to_string(y));
          },
          py::arg("y"), py::kw_only(), py::arg("dtype") = "float64",
          py::arg("missing") = py::none(), "Line y (from 0) of every band: shape (bands, samples).")
      .def(
          "window",
          [](const PyImage& self, std::int64_t x0, std::int64_t y0, std::int64_t width,
             std::int64_t height, const py::object& bands, const py::object& dtype,
             const py::object& missing) {
            // The band total serves to resolve None and slices.
            const auto [band0, count] = BandRange(bands, self.image().layout().bands);
            const ImageWindow window{x0, y0, width, height, band0, count};
            return self.Read(window, {count, height, width}, dtype, missing,
                             "the window of " + std::to_string(width) + " x " +
                                 std::to_string(height) + " from (" + std::to_string(x0) + ", " +
                                 std::to_string(y0) + ") in bands " + std::to_string(band0) +
                                 " to " + std::to_string(band0 + count - 1));
          },
          py::arg("x0"), py::arg("y0"), py::arg("width"), py::arg("height"),
          py::arg("bands") = py::none(), py::kw_only(), py::arg("dtype") = "float64",
          py::arg("missing") = py::none(),
          "`width` samples from x0 of `height` lines from y0, in `bands` (None: all; an int; a "
          "slice of step 1; or a (first, count) pair): shape (bands, height, width).")
      .def(
          "read",
          [](const PyImage& self, const py::object& dtype, const py::object& missing) {
            const Image& image = self.image();
            const CubeLayout& layout = image.layout();
            return self.Read(image.Whole(), {layout.bands, layout.lines, layout.samples}, dtype,
                             missing, "the image");
          },
          py::kw_only(), py::arg("dtype") = "float64", py::arg("missing") = py::none(),
          "Every sample: shape (bands, lines, samples).")
      .def("__repr__", [](const PyImage& self) {
        // Uses the layout already held, so printing an image does not read its file.
        const CubeLayout& layout = self.image().layout();
        return "<varnholt.Image " + std::string(py::repr(PathResult(self.image().data_path()))) +
               ": " + std::to_string(layout.samples) + " samples x " +
               std::to_string(layout.lines) + " lines x " + std::to_string(layout.bands) +
               " bands, " + std::string(InterleaveName(layout.interleave)) + ", data type " +
               std::to_string(layout.data_type) + ">";
      });
}

}  // namespace varnholt::python
