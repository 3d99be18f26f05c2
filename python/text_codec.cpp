#include "text_codec.h"

#include <string_view>
#include <vector>

namespace varnholt::python {
namespace {

PyObject* NewText(const std::string& text, TextEncoding encoding) {
  if (encoding == TextEncoding::kUtf8) {
    // Valid UTF-8 by the header's own detection; "replace" only guards a
    // text that reached here otherwise.
    return PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "replace");
  }
  const std::string utf8 = DecodeHeaderText(text, encoding);
  return PyUnicode_DecodeUTF8(utf8.data(), static_cast<Py_ssize_t>(utf8.size()), "replace");
}

}  // namespace

py::str DecodeText(const std::string& text, TextEncoding encoding) {
  PyObject* decoded = NewText(text, encoding);
  if (decoded == nullptr) throw py::error_already_set();
  return py::reinterpret_steal<py::str>(decoded);
}

py::list DecodeTexts(const std::vector<std::string>& texts, TextEncoding encoding) {
  // Filled in place: a header of 10 000 band names makes 10 000 of them.
  py::list list(static_cast<py::ssize_t>(texts.size()));
  for (std::size_t i = 0; i < texts.size(); ++i) {
    PyObject* decoded = NewText(texts[i], encoding);
    if (decoded == nullptr) throw py::error_already_set();
    PyList_SET_ITEM(list.ptr(), static_cast<Py_ssize_t>(i), decoded);
  }
  return list;
}

std::string EncodeText(const py::str& text, TextEncoding encoding) {
  Py_ssize_t size = 0;
  const char* utf8 = PyUnicode_AsUTF8AndSize(text.ptr(), &size);
  if (utf8 == nullptr) throw py::error_already_set();  // a lone surrogate, say
  return EncodeHeaderText(std::string_view(utf8, static_cast<std::size_t>(size)), encoding);
}

}  // namespace varnholt::python
