#ifndef VARNHOLT_TESTS_STATUS_PRINTING_H
#define VARNHOLT_TESTS_STATUS_PRINTING_H

#include <ostream>

#include "platform/status.h"

namespace varnholt {

// Failed expectations on a reason print its text, not its byte.
inline void PrintTo(Reason reason, std::ostream* out) {
  *out << ReasonText(reason);
}

}  // namespace varnholt

#endif  // VARNHOLT_TESTS_STATUS_PRINTING_H
