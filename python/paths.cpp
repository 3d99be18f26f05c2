#include <string>

#include "binding.h"

namespace varnholt::python {

std::string PathArgument(const py::handle& path) {
  // os.fsencode takes str, bytes and os.PathLike and raises TypeError for
  // anything else, as open() does.
  const py::bytes encoded = py::module_::import("os").attr("fsencode")(path);
  return std::string(encoded);
}

py::str PathResult(const std::string& path) {
  return py::module_::import("os").attr("fsdecode")(py::bytes(path));
}

}  // namespace varnholt::python
