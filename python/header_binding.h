#ifndef VARNHOLT_PYTHON_HEADER_BINDING_H
#define VARNHOLT_PYTHON_HEADER_BINDING_H

#include <pybind11/pybind11.h>

#include <optional>
#include <string>

#include "text_codec.h"
#include "varnholt/image_header_info.h"

namespace varnholt::python {

namespace py = pybind11;

// One header as read: the record, where it came from and how its texts are
// encoded.
struct HeaderFile {
  ST_ImageHeaderInfo info;
  std::string source_path;  // the path the caller gave (data file or header)
  std::string header_path;
  std::optional<std::string> data_path;
  std::int32_t header_offset = 0;  // "header offset", 0 without one
  // Decided from the whole header when a text of the record is not ASCII;
  // otherwise only when a new text is to be written (WriteEncoding), since
  // ASCII reads alike in either encoding.
  std::optional<TextEncoding> encoding;

  TextEncoding ReadEncoding() const { return encoding.value_or(TextEncoding::kUtf8); }
};

// Finds and reads the header of the data file (or header) `path` as the
// command does (NAME.hdr, else NAME.ext.hdr), with the GIL released while
// files are read; raises the library's reason.
HeaderFile ReadHeaderFile(const std::string& path);

// The encoding new texts are written in: the header's own.
TextEncoding WriteEncoding(HeaderFile& file);

// varnholt.Header: the values of a HeaderFile as Python attributes.
class Header {
 public:
  explicit Header(HeaderFile file);

  py::object Get(const std::string& name) const { return values_[py::str(name)]; }
  void Set(const std::string& name, const py::handle& value);
  const HeaderFile& file() const { return file_; }
  py::dict ToDict() const;
  // Merges the values into the header file, then reads it again into this
  // object.
  void Save(bool reset_scale_factor);

 private:
  HeaderFile file_;
  py::dict values_;
};

}  // namespace varnholt::python

#endif  // VARNHOLT_PYTHON_HEADER_BINDING_H
