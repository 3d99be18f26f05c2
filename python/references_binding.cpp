// varnholt.references: the core's Zarr reference description of a data file.

#include <pybind11/stl.h>

#include <optional>
#include <string>

#include "binding.h"
#include "references/zarr_references.h"

namespace varnholt::python {
namespace {

// The path is turned into a C++ string first, so the core can work without the GIL and without a
// Python object.
py::str References(const py::handle& path, std::optional<std::int64_t> chunk_lines,
                   std::optional<std::string> url) {
  const std::string data = PathArgument(path);
  ReferenceOptions options;
  options.chunk_lines = chunk_lines;
  options.url = url.value_or("");
  ReferenceFailure failure;
  std::optional<ZarrReferences> references;
  {
    py::gil_scoped_release unlocked;
    references = ZarrReferencesOf(data, options, failure);
  }
  if (references) return py::str(references->json);
  // A failure without detail is reported by its status and path alone. With detail, the text says
  // why the file cannot be described, and the reason picks the type: OSError for a data file that
  // is too short, ValueError otherwise.
  if (failure.detail.empty()) RaiseStatus(failure.status, "cannot describe the data file", data);
  const std::string message = "cannot describe " + std::string(py::repr(PathResult(data))) +
                              " as a Zarr array: " + failure.detail;
  Raise(failure.status.reason == Reason::kShortData ? "OSError" : "ValueError", message);
}

}  // namespace

void BindReferences(py::module_& module) {
  module.def("_references", &References, py::arg("path"), py::arg("chunk_lines") = py::none(),
             py::arg("url") = py::none());
}

}  // namespace varnholt::python
