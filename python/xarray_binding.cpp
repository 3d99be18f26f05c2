// What xarray arrays of images and libraries carry besides the samples: the
// header's values as attributes and a north-up map's pixel centres, decided
// by the core.

#include <pybind11/stl.h>

#include <optional>
#include <string>
#include <vector>

#include "binding.h"
#include "header/header_entries.h"
#include "image/map_grid.h"
#include "references/header_attributes.h"

namespace varnholt::python {
namespace {

// (attributes as JSON text, (x0, dx, y0, dy) or None) of the header at
// `header_path`.
py::tuple HeaderMetadata(const py::handle& header_path) {
  const std::string path = PathArgument(header_path);
  std::vector<HeaderEntryText> entries;
  std::string first_line;
  std::string attributes;
  std::optional<MapGrid> grid;
  Status status;
  {
    py::gil_scoped_release unlocked;
    status = ReadHeaderEntries(path, entries, first_line);
    if (status) {
      attributes = HeaderAttributes(entries).dump();
      if (const HeaderEntryText* map_info = LastEntry(entries, "map_info")) {
        grid = NorthUpGrid(map_info->value);
      }
    }
  }
  if (!status) RaiseStatus(status, "cannot read the header", path);
  py::object map = py::none();
  if (grid) map = py::make_tuple(grid->x0, grid->dx, grid->y0, grid->dy);
  return py::make_tuple(py::str(attributes), map);
}

}  // namespace

void BindXarray(py::module_& module) {
  module.def("_header_metadata", &HeaderMetadata, py::arg("header_path"));
}

}  // namespace varnholt::python
