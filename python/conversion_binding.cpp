/*
 * Converts a Python object's raw sample bytes to a new one-dimensional float64 array, as the
 * module's convert function. The arguments are checked first, then the bytes are borrowed through
 * the buffer protocol, and ConvertSamples fills the result without the interpreter lock.
 */
#include <pybind11/numpy.h>

#include <cstdint>
#include <string>

#include "binding.h"
#include "header/envi_codes.h"
#include "spectral/sample_conversion.h"

namespace varnholt::python {
namespace {

// A contiguous view of an object's bytes, released on every way out.
class ByteView {
 public:
  explicit ByteView(const py::handle& object) {
    // When the request fails, the constructor throws and the destructor does not run, so a buffer
    // that was never acquired is not released.
    if (PyObject_GetBuffer(object.ptr(), &view_, PyBUF_SIMPLE) != 0) throw py::error_already_set();
  }
  ~ByteView() { PyBuffer_Release(&view_); }
  ByteView(const ByteView&) = delete;
  ByteView& operator=(const ByteView&) = delete;

  const void* data() const { return view_.buf; }
  std::size_t size() const { return static_cast<std::size_t>(view_.len); }

 private:
  Py_buffer view_{};
};

py::array Convert(const py::object& data, std::int32_t data_type, std::int64_t byte_order) {
  const std::int32_t width = SampleWidth(data_type);
  if (width == 0) {
    Raise("ValueError", "data type " + std::to_string(data_type) +
                            " is not one the library converts (" + DataTypeCodes(true) + ")");
  }
  // Must come before the cast to one byte below, which would wrap 257 to 1 and read the samples as
  // big endian.
  if (byte_order < 0 || byte_order > 255)
    Raise("ValueError", "byte order must be " + ByteOrderChoices());
  if (py::isinstance<py::str>(data))
    Raise("TypeError", "convert() takes bytes or an array, not str");
  // A numpy array gives its elements' bytes in memory order; one that is not
  // contiguous is made so first.
  py::object bytes = data;
  if (py::isinstance<py::array>(data))
    bytes = py::module_::import("numpy").attr("ascontiguousarray")(data);
  const ByteView view(bytes);
  // Ten bytes of float32 leave a remainder of 2 and are refused; empty input passes and gives an
  // empty array.
  if (view.size() % static_cast<std::size_t>(width) != 0) {
    Raise("ValueError", std::to_string(view.size()) + " bytes are not a whole number of " +
                            std::to_string(width) + "-byte samples");
  }
  const std::size_t count = view.size() / static_cast<std::size_t>(width);
  py::array_t<double> values(static_cast<py::ssize_t>(count));
  double* out = values.mutable_data();
  {
    // Nothing in this block may touch a Python object, which is why the output pointer is fetched
    // beforehand. The held view keeps the input memory in place meanwhile.
    py::gil_scoped_release release;
    ConvertSamples(view.data(), data_type, static_cast<std::uint8_t>(byte_order), count, out);
  }
  return std::move(values);
}

}  // namespace

void BindConversion(py::module_& module) {
  module.def("convert", &Convert, py::arg("data"), py::arg("data_type"), py::arg("byte_order") = 0,
             R"(Converts raw samples to float64 values, as CSLISpectral::CreateSpectral does.

data is bytes, a bytearray, a memoryview or a numpy array (its bytes in memory
order); data_type an ENVI code the library converts: 1 uint8, 2 int16,
3 int32, 4 float32, 5 float64, 12 uint16, 13 uint32, 14 int64, 15 uint64;
byte_order 1 means big endian, any other value little endian. No scale factor
is applied.)");
}

}  // namespace varnholt::python
