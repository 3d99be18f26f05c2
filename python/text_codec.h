#ifndef VARNHOLT_PYTHON_TEXT_CODEC_H
#define VARNHOLT_PYTHON_TEXT_CODEC_H

#include <pybind11/pybind11.h>

#include <string>

#include "varnholt/image_header_info.h"

namespace varnholt::python {

namespace py = pybind11;

// How a header's texts are encoded: UTF-8 when every text of the record is
// valid UTF-8, else Latin-1 (which decodes any bytes).
enum class TextEncoding { kUtf8, kLatin1 };

TextEncoding EncodingOf(const ST_ImageHeaderInfo& info);
py::str DecodeText(const std::string& text, TextEncoding encoding);
// A text to be written into a header of `encoding`: in that encoding when it
// fits (a Latin-1 header stays Latin-1), else UTF-8.
std::string EncodeText(const py::str& text, TextEncoding encoding);

}  // namespace varnholt::python

#endif  // VARNHOLT_PYTHON_TEXT_CODEC_H
