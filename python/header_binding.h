#ifndef VARNHOLT_PYTHON_HEADER_BINDING_H
#define VARNHOLT_PYTHON_HEADER_BINDING_H

#include <pybind11/pybind11.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "text_codec.h"
#include "varnholt/image_header_info.h"

namespace varnholt::python {

namespace py = pybind11;

// One header as read: the record, where it came from, how its texts are
// encoded, and the extras, all from one read of the header.
struct HeaderFile {
  ST_ImageHeaderInfo info;
  std::string source_path;  // the path the caller gave (data file or header)
  std::string header_path;
  std::optional<std::string> data_path;
  std::int32_t header_offset = 0;  // "header offset", 0 without one
  TextEncoding encoding = TextEncoding::kUtf8;
  std::optional<double> data_ignore_value;
  std::vector<double> fwhm;  // empty without the key
  std::vector<double> bbl;
  // Each key as written, with its value's text as written (the last entry
  // of a key); filled by read_header.
  std::vector<std::pair<std::string, std::string>> entries;

  TextEncoding ReadEncoding() const { return encoding; }
};

// Finds and reads the header of the data file (or header) `path` as the
// command does (NAME.hdr, else NAME.ext.hdr), once, with the GIL released
// while files are read; raises the library's reason.
HeaderFile ReadHeaderFile(const std::string& path);

// varnholt.Header: the values of a HeaderFile as Python attributes.
class Header {
 public:
  explicit Header(HeaderFile file);

  py::object Get(const std::string& name) const { return values_[py::str(name)]; }
  void Set(const std::string& name, const py::handle& value);
  // The entries' raw texts by key, read-only.
  py::object Entries() const;
  const HeaderFile& file() const { return file_; }
  py::dict ToDict() const;
  // Merges the values into the header file, then reads it again into this
  // object.
  void Save(bool reset_scale_factor);

 private:
  HeaderFile file_;
  py::dict values_;
  // Values assigned since the read: each is written even where it equals
  // what that read gave, since the header may hold another value by now.
  std::vector<std::string> assigned_;
};

}  // namespace varnholt::python

#endif  // VARNHOLT_PYTHON_HEADER_BINDING_H
