#ifndef VARNHOLT_SRC_PLATFORM_QUIET_GDAL_H
#define VARNHOLT_SRC_PLATFORM_QUIET_GDAL_H

#include <cpl_error.h>

namespace varnholt {

// The library prints nothing, so GDAL's error reporting is silenced for the
// duration of each call into it; the previous handler is restored on every
// way out, an exception included.
class QuietGdalErrors {
 public:
  QuietGdalErrors() { CPLPushErrorHandler(CPLQuietErrorHandler); }
  ~QuietGdalErrors() { CPLPopErrorHandler(); }
  QuietGdalErrors(const QuietGdalErrors&) = delete;
  QuietGdalErrors& operator=(const QuietGdalErrors&) = delete;
};

}  // namespace varnholt

#endif  // VARNHOLT_SRC_PLATFORM_QUIET_GDAL_H
