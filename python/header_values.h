#ifndef VARNHOLT_PYTHON_HEADER_VALUES_H
#define VARNHOLT_PYTHON_HEADER_VALUES_H

// The record's sixteen values as Python objects, one per row of the core's
// managed-key table, under the record's member names: texts as str, counts
// and codes as int, the scale factor as float, name lists as list[str],
// `wavelength` as a float64 array and `class_lookup` as a uint8 array.

#include <pybind11/pybind11.h>

#include <string>
#include <vector>

#include "header/managed_keys.h"
#include "text_codec.h"
#include "varnholt/image_header_info.h"

namespace varnholt::python {

namespace py = pybind11;

// The member names, in the table's order.
const std::vector<std::string>& ValueNames();
bool IsValueName(const std::string& name);

// Every value of `info` under its name.
py::dict ValuesOf(const ST_ImageHeaderInfo& info, TextEncoding encoding);

// `value` in the form the attribute `name` keeps: TypeError when it is of
// the wrong kind (a str for a list, a float for a count), ValueError when an
// array has the wrong shape or a colour byte is out of range. Lists and
// arrays are copied, so the caller's object is never shared.
py::object CoerceValue(const std::string& name, const py::handle& value);

// Stores `values` (as CoerceValue keeps them; names that are missing leave
// their fields alone) into `info`. A value that differs from the field must
// pass the core's checks of a value about to be written (value_rules.h, the
// same as the command's set); ValueError naming the value otherwise, with
// `info` unchanged. Returns the rows whose values changed.
std::vector<const ManagedKey*> StoreValues(const py::dict& values, ST_ImageHeaderInfo& info,
                                           TextEncoding encoding);

}  // namespace varnholt::python

#endif  // VARNHOLT_PYTHON_HEADER_VALUES_H
