#ifndef VARNHOLT_TOOLS_OUTPUT_PROGRESS_BAR_H
#define VARNHOLT_TOOLS_OUTPUT_PROGRESS_BAR_H

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>

#include "platform/progress.h"

namespace varnholt::tool {

// A progress bar on standard error for work that reports through a
// ProgressCallback. It is drawn only when standard error is a terminal,
// `quiet` is off and the work has run longer than a delay (one second, or
// VARNHOLT_PROGRESS_DELAY seconds), so quick runs and redirected output
// stay clean. It redraws at most ten times a second and clears its line
// when it goes (a message printed next starts on a clean line).
class ProgressBar {
 public:
  ProgressBar(std::string label, bool quiet);
  ~ProgressBar();
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;

  void Update(std::uint64_t done, std::uint64_t total);
  // A callback for the core that updates this bar (which must outlive it).
  ProgressCallback Callback();
  // Clears the bar's line if it was drawn; later updates draw nothing.
  void Finish();

 private:
  using Clock = std::chrono::steady_clock;
  void Draw(std::uint64_t done, std::uint64_t total, Clock::time_point now);

  std::string label_;
  bool enabled_ = false;
  bool drawn_ = false;
  Clock::time_point start_;
  Clock::time_point last_draw_;
  Clock::duration delay_;
  std::size_t width_ = 0;  // characters of the last line drawn
  std::mutex mutex_;
};

// The bar's line for `done` of `total` after `elapsed` seconds, fitted to
// `columns`: "LABEL [=====>    ]  42%  3 s left".
std::string ProgressLine(const std::string& label, std::uint64_t done, std::uint64_t total,
                         double elapsed, std::size_t columns);

}  // namespace varnholt::tool

#endif  // VARNHOLT_TOOLS_OUTPUT_PROGRESS_BAR_H
