#ifndef VARNHOLT_PYTHON_TEXT_CODEC_H
#define VARNHOLT_PYTHON_TEXT_CODEC_H

// Header texts as Python str, by the core's decoding rule (a header is UTF-8
// when all of it is valid UTF-8, else Latin-1), and str back into a header's
// own encoding.

#include <pybind11/pybind11.h>

#include <string>
#include <vector>

#include "header/text_encoding.h"

namespace varnholt::python {

namespace py = pybind11;

py::str DecodeText(const std::string& text, TextEncoding encoding);
// Each text decoded, as a new list.
py::list DecodeTexts(const std::vector<std::string>& texts, TextEncoding encoding);
std::string EncodeText(const py::str& text, TextEncoding encoding);

}  // namespace varnholt::python

#endif  // VARNHOLT_PYTHON_TEXT_CODEC_H
