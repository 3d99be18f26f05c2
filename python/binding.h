#ifndef VARNHOLT_PYTHON_BINDING_H
#define VARNHOLT_PYTHON_BINDING_H

// What the parts of the extension share: path arguments, the conversion of
// the library's failures into Python exceptions, and the registration of each
// part with the module.

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstdint>

#include <string>

#include "platform/status.h"
#include "spectral/library_writer.h"

namespace varnholt::python {

namespace py = pybind11;

// A path argument (str, bytes or os.PathLike) as the bytes the system takes,
// by os.fsencode. Raises TypeError for anything else, ValueError for a path
// that holds a NUL byte.
std::string PathArgument(const py::handle& path);
// A path for Python, decoded by os.fsdecode.
py::str PathResult(const std::string& path);

// Sets the Python exception that tells `status` for the file `path` and
// throws py::error_already_set. `what` says what was being done ("cannot
// read the header"). No header or data file: FileNotFoundError; no
// permission: PermissionError; not an ENVI header or not text: ValueError;
// any other failure: OSError, with the system's errno where there is one.
[[noreturn]] void RaiseStatus(const Status& status, const std::string& what,
                              const std::string& path);

// Raises `type` (a builtin exception class such as "KeyError") with `message`.
[[noreturn]] void Raise(const char* type, const std::string& message);

// The message for a library the writer refused before touching a file.
std::string ProblemText(const LibraryWriteResult& result, const LibraryContents& contents);

// The numpy type of samples of ENVI `data_type` as stored in `byte_order`
// (1 big endian, anything else little endian, as the conversion reads them).
py::dtype StoredDtype(std::int32_t data_type, std::uint8_t byte_order);

void BindCheck(py::module_& module);
void BindConversion(py::module_& module);
void BindImage(py::module_& module);
void BindHeader(py::module_& module);
void BindLibrary(py::module_& module);
void BindWriter(py::module_& module);
void BindResample(py::module_& module);
void BindImport(py::module_& module);
void BindReferences(py::module_& module);
void BindXarray(py::module_& module);
void BindIdentify(py::module_& module);

}  // namespace varnholt::python

#endif  // VARNHOLT_PYTHON_BINDING_H
