#ifndef VARNHOLT_SRC_PLATFORM_QUIET_GDAL_H
#define VARNHOLT_SRC_PLATFORM_QUIET_GDAL_H

#include <cpl_error.h>

#include <string>

namespace varnholt {

// The library prints nothing and leaves no trace in GDAL's per-thread error
// state: for the duration of each call into GDAL its error reporting is
// silenced, and on every way out, an exception included, the previous
// handler and the last error (type, number and message) the host had are
// put back. A host that checks CPLGetLastErrorType after its own GDAL calls
// is not misled by ours.
class QuietGdalErrors {
 public:
  QuietGdalErrors()
      : type_(CPLGetLastErrorType()), number_(CPLGetLastErrorNo()), message_(CPLGetLastErrorMsg()) {
    CPLPushErrorHandler(CPLQuietErrorHandler);
  }
  ~QuietGdalErrors() {
    CPLPopErrorHandler();
    CPLErrorSetState(type_, number_, message_.c_str());
  }
  QuietGdalErrors(const QuietGdalErrors&) = delete;
  QuietGdalErrors& operator=(const QuietGdalErrors&) = delete;

 private:
  CPLErr type_;
  CPLErrorNum number_;
  std::string message_;
};

}  // namespace varnholt

#endif  // VARNHOLT_SRC_PLATFORM_QUIET_GDAL_H
