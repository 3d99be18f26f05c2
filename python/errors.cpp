#include <cerrno>
#include <string>

#include "binding.h"

namespace varnholt::python {
namespace {

// The builtin exception class that stands for `reason`.
const char* ExceptionFor(Reason reason) {
  switch (reason) {
    case Reason::kNoDataFile:
    case Reason::kNoHeader:
      return "FileNotFoundError";
    case Reason::kPermission:
    case Reason::kUntrustedLink:
      return "PermissionError";
    case Reason::kIsDirectory:
      return "IsADirectoryError";
    case Reason::kBadRequest:
    case Reason::kNotText:
    case Reason::kNotEnvi:
    case Reason::kUnknownFormat:
    case Reason::kMalformedSpectrum:
    case Reason::kNoAxis:
    case Reason::kTooLarge:
      return "ValueError";
    case Reason::kNoSuchSpectrum:
      return "KeyError";
    case Reason::kNetwork:
      return "ConnectionError";
    default:
      return "OSError";
  }
}

[[noreturn]] void Throw(const py::object& exception) {
  PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(exception.ptr())), exception.ptr());
  throw py::error_already_set();
}

}  // namespace

void Raise(const char* type, const std::string& message) {
  Throw(py::module_::import("builtins").attr(type)(message));
}

void RaiseStatus(const Status& status, const std::string& what, const std::string& path) {
  const py::module_ builtins = py::module_::import("builtins");
  const py::object type = builtins.attr(ExceptionFor(status.reason));
  int error = status.system_error;
  if (error == 0 && (status.reason == Reason::kNoDataFile || status.reason == Reason::kNoHeader))
    error = ENOENT;
  const bool os_error = PyObject_IsSubclass(type.ptr(), builtins.attr("OSError").ptr()) == 1;
  if (os_error && error != 0) {
    // OSError(errno, text, filename) keeps all three as attributes and reads
    // "[Errno 2] cannot read the header: no header found: 'scene.img'".
    Throw(type(error, what + ": " + ReasonText(status.reason), PathResult(path)));
  }
  // The same order without an errno: "cannot read the spectra: the data
  // file is too short: 'lib.sli'".
  const std::string shown = py::repr(PathResult(path));
  Throw(type(what + ": " + ReasonText(status.reason) + ": " + shown));
}

}  // namespace varnholt::python
