#include "text_codec.h"

namespace varnholt::python {
namespace {

bool IsUtf8(const std::string& text) {
  PyObject* decoded =
      PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "strict");
  if (decoded == nullptr) {
    PyErr_Clear();
    return false;
  }
  Py_DECREF(decoded);
  return true;
}

}  // namespace

TextEncoding EncodingOf(const ST_ImageHeaderInfo& info) {
  for (const std::string* text :
       {&info.description, &info.file_type, &info.interleave, &info.wavelength_units}) {
    if (!IsUtf8(*text)) return TextEncoding::kLatin1;
  }
  for (const auto* list : {&info.band_names, &info.spectra_names, &info.class_names}) {
    for (const std::string& text : *list) {
      if (!IsUtf8(text)) return TextEncoding::kLatin1;
    }
  }
  return TextEncoding::kUtf8;
}

py::str DecodeText(const std::string& text, TextEncoding encoding) {
  PyObject* decoded =
      encoding == TextEncoding::kUtf8
          ? PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "strict")
          : PyUnicode_DecodeLatin1(text.data(), static_cast<Py_ssize_t>(text.size()), "strict");
  if (decoded == nullptr) throw py::error_already_set();
  return py::reinterpret_steal<py::str>(decoded);
}

std::string EncodeText(const py::str& text, TextEncoding encoding) {
  if (encoding == TextEncoding::kLatin1) {
    PyObject* encoded = PyUnicode_AsLatin1String(text.ptr());
    if (encoded != nullptr) return std::string(py::reinterpret_steal<py::bytes>(encoded));
    PyErr_Clear();
  }
  return std::string(py::bytes(text.attr("encode")("utf-8")));
}

}  // namespace varnholt::python
