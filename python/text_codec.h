#ifndef VARNHOLT_PYTHON_TEXT_CODEC_H
#define VARNHOLT_PYTHON_TEXT_CODEC_H

// Header texts as Python str, by the core's decoding rule (a header is UTF-8
// when all of it is valid UTF-8, else Latin-1), and str back into a header's
// own encoding.

#include <pybind11/pybind11.h>

#include <string>
#include <vector>

#include "header/text_encoding.h"
#include "platform/status.h"
#include "varnholt/image_header_info.h"

namespace varnholt::python {

namespace py = pybind11;

py::str DecodeText(const std::string& text, TextEncoding encoding);
// Each text decoded, as a new list.
py::list DecodeTexts(const std::vector<std::string>& texts, TextEncoding encoding);
std::string EncodeText(const py::str& text, TextEncoding encoding);

// True when every text of the record is ASCII: then the record decodes alike
// in either encoding, and only the rest of the header decides how new texts
// are written.
bool HasOnlyAsciiTexts(const ST_ImageHeaderInfo& info);

// The encoding of the header file at `header_path`, from all of its bytes;
// with the reason of a failure to read them.
Status DetectFileEncoding(const std::string& header_path, TextEncoding& encoding);

}  // namespace varnholt::python

#endif  // VARNHOLT_PYTHON_TEXT_CODEC_H
