#ifndef VARNHOLT_SRC_PLATFORM_PROGRESS_H
#define VARNHOLT_SRC_PLATFORM_PROGRESS_H

#include <cstdint>
#include <functional>

namespace varnholt {

// How long work takes is the caller's to show: long operations report
// `done` of `total` units (lines, spectra, bytes) through this callback as
// they go, from one thread at a time, `done` never decreasing and reaching
// `total` when the work completes. The core never prints.
using ProgressCallback = std::function<void(std::uint64_t done, std::uint64_t total)>;

}  // namespace varnholt

#endif  // VARNHOLT_SRC_PLATFORM_PROGRESS_H
