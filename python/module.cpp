/*
 * Defines the extension module _varnholt: on import it sets the doc text and version, then hands
 * the one module object to the Bind functions in turn.
 */
#include "binding.h"
#include "varnholt/version.h"

PYBIND11_MODULE(_varnholt, module) {
  using namespace varnholt::python;
  module.doc() =
      "ENVI headers, images and spectral libraries, read and rewritten by the Varnholt library.";
  module.attr("__version__") = VARNHOLT_VERSION_STRING;
  BindCheck(module);
  BindConversion(module);
  BindHeader(module);
  BindLibrary(module);
  BindImage(module);
  BindWriter(module);
  BindResample(module);
  BindImport(module);
  BindReferences(module);
  BindXarray(module);
  BindIdentify(module);
}
