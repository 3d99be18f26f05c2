#include <string>

#include "binding.h"

namespace varnholt::python {

std::string PathArgument(const py::handle& path) {
  // os.fsencode takes str, bytes and os.PathLike and raises TypeError for
  // anything else, as open() does.
  const py::bytes encoded = py::module_::import("os").attr("fsencode")(path);
  std::string bytes(encoded);
  // The system would take the path to end at a NUL byte, naming another
  // file; open() refuses such a path the same way.
  if (bytes.find('\0') != std::string::npos) Raise("ValueError", "embedded null byte in path");
  return bytes;
}

py::str PathResult(const std::string& path) {
  return py::module_::import("os").attr("fsdecode")(py::bytes(path));
}

}  // namespace varnholt::python
