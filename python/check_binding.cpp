// varnholt._check: the core's check of headers, data files and directories,
// the findings as plain tuples for the package's Finding and CheckResult.

#include <string>
#include <vector>

#include "binding.h"
#include "check/path_check.h"

namespace varnholt::python {

void BindCheck(py::module_& module) {
  module.def(
      "_check",
      [](const py::list& paths) {
        std::vector<std::string> arguments;
        for (const py::handle path : paths) arguments.push_back(PathArgument(path));
        CheckRun run;
        {
          py::gil_scoped_release release;
          run = CheckPaths(arguments);
        }
        py::list findings;
        for (const Finding& finding : run.findings) {
          findings.append(
              py::make_tuple(PathResult(finding.file),
                             finding.line > 0 ? py::object(py::int_(finding.line)) : py::none(),
                             SeverityText(finding.severity), finding.code,
                             // Messages are UTF-8 but quote header texts and names as they
                             // are; "replace" keeps one that is not valid a str.
                             py::reinterpret_steal<py::str>(PyUnicode_DecodeUTF8(
                                 finding.message.data(),
                                 static_cast<Py_ssize_t>(finding.message.size()), "replace"))));
        }
        py::list empty;
        for (const std::string& directory : run.empty_directories)
          empty.append(PathResult(directory));
        return py::make_tuple(findings, run.checked, empty);
      },
      py::arg("paths"));
}

}  // namespace varnholt::python
