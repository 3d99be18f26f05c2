#include "text_codec.h"

#include <string_view>
#include <vector>

#include "platform/read_only_file.h"

namespace varnholt::python {
namespace {

bool IsAscii(std::string_view text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

}  // namespace

py::str DecodeText(const std::string& text, TextEncoding encoding) {
  if (encoding == TextEncoding::kUtf8 || IsAscii(text)) {
    // Valid UTF-8 by the header's own detection; "replace" only guards a
    // text that reached here otherwise.
    return py::reinterpret_steal<py::str>(
        PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "replace"));
  }
  const std::string utf8 = DecodeHeaderText(text, encoding);
  return py::str(utf8);
}

std::string EncodeText(const py::str& text, TextEncoding encoding) {
  Py_ssize_t size = 0;
  const char* utf8 = PyUnicode_AsUTF8AndSize(text.ptr(), &size);
  if (utf8 == nullptr) throw py::error_already_set();  // a lone surrogate, say
  return EncodeHeaderText(std::string_view(utf8, static_cast<std::size_t>(size)), encoding);
}

bool HasOnlyAsciiTexts(const ST_ImageHeaderInfo& info) {
  for (const std::string* text :
       {&info.description, &info.file_type, &info.interleave, &info.wavelength_units}) {
    if (!IsAscii(*text)) return false;
  }
  for (const auto* list : {&info.band_names, &info.spectra_names, &info.class_names}) {
    for (const std::string& text : *list) {
      if (!IsAscii(text)) return false;
    }
  }
  return true;
}

Status DetectFileEncoding(const std::string& header_path, TextEncoding& encoding) {
  ReadOnlyFile file;
  const Status opened = file.Open(header_path.c_str());
  if (!opened) return opened;
  std::vector<char> bytes(static_cast<std::size_t>(file.Size().value_or(0)));
  if (file.Read(bytes.data(), bytes.size()) != bytes.size()) return Status::Fail(Reason::kSystem);
  encoding = DetectTextEncoding(std::string_view(bytes.data(), bytes.size()));
  return Status::Ok();
}

}  // namespace varnholt::python
