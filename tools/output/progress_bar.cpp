/*
 * Draws a one-line progress display on standard error, rewriting it in place with carriage
 * returns. Update decides whether a redraw is due, Draw measures the terminal and writes the text
 * that ProgressLine composes, and Finish blanks it and switches the bar off for good. Update and
 * Finish take the mutex, so reports may come from several threads.
 */
#include "output/progress_bar.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string_view>

#include "header/header_text.h"

namespace varnholt::tool {
namespace {

constexpr auto kRedraw = std::chrono::milliseconds(100);

std::size_t TerminalColumns() {
  winsize size{};
  if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

// The variable counts only if the whole text is a finite number of zero or more; otherwise the
// delay stays at one second.
std::chrono::steady_clock::duration Delay() {
  const char* text = std::getenv("VARNHOLT_PROGRESS_DELAY");
  double seconds = 1.0;
  if (text != nullptr && *text != '\0') {
    const std::string_view given_text(text);
    std::size_t used = 0;
    const double given = ParseRealPrefix(given_text, &used);
    if (used == given_text.size() && std::isfinite(given) && given >= 0) seconds = given;
  }
  return std::chrono::duration_cast<std::chrono::steady_clock::duration>(
      std::chrono::duration<double>(seconds));
}

// Writes all of `text` to standard error; a failing terminal only loses
// the bar.
void Put(std::string_view text) {
  // write may take only part of the text or be interrupted by a signal, so the loop goes on with
  // what remains.
  while (!text.empty()) {
    const ssize_t put = ::write(STDERR_FILENO, text.data(), text.size());
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(put));
  }
}

// Rounded up, so 0.2 seconds shows as "1 s left" rather than 0; 3700 gives "1 h 1 min left".
std::string TimeLeft(double seconds) {
  const auto whole = static_cast<long long>(std::ceil(seconds));
  if (whole < 60) return std::to_string(whole) + " s left";
  if (whole < 3600)
    return std::to_string(whole / 60) + " min " + std::to_string(whole % 60) + " s left";
  return std::to_string(whole / 3600) + " h " + std::to_string(whole % 3600 / 60) + " min left";
}

}  // namespace

std::string ProgressLine(const std::string& label, std::uint64_t done, std::uint64_t total,
                         double elapsed, std::size_t columns) {
  const double fraction =
      total == 0 ? 1.0 : std::min(1.0, static_cast<double>(done) / static_cast<double>(total));
  std::string percent = std::to_string(static_cast<int>(fraction * 100)) + "%";
  percent.insert(0, 4 - std::min<std::size_t>(4, percent.size()), ' ');
  std::string tail = " " + percent;
  // Assumes a steady rate: 25 of 100 after 3 seconds leaves 3 * 0.75 / 0.25 = 9. At 0 this would
  // divide by zero.
  if (fraction > 0 && fraction < 1) tail += "  " + TimeLeft(elapsed * (1 - fraction) / fraction);
  // The line stays one column short of the terminal's width: a line that
  // fills it would wrap on some terminals.
  const std::size_t room = columns > 1 ? columns - 1 : 0;
  // The 3 stands for the blank and the two brackets. With fewer than 10 columns left for the bar,
  // only label and tail are shown, cut to fit.
  const std::size_t fixed = label.size() + 3 + tail.size();
  if (room < fixed + 10) return (label + tail).substr(0, room);
  const std::size_t bar = std::min<std::size_t>(room - fixed, 50);
  const auto filled = static_cast<std::size_t>(fraction * static_cast<double>(bar));
  std::string line = label + " [" + std::string(filled, '=');
  // The arrow head takes one unfilled cell, so the width stays the same: 25% of 50 cells is 12
  // '=', one '>' and 37 blanks.
  if (filled < bar) line += '>' + std::string(bar - filled - 1, ' ');
  return line + "]" + tail;
}

ProgressBar::ProgressBar(std::string label, bool quiet)
    : label_(std::move(label)),
      enabled_(!quiet && ::isatty(STDERR_FILENO) == 1),
      start_(Clock::now()),
      delay_(Delay()) {}

ProgressBar::~ProgressBar() {
  Finish();
}

void ProgressBar::Update(std::uint64_t done, std::uint64_t total) {
  const std::lock_guard<std::mutex> lock(mutex_);
  if (!enabled_) return;
  const Clock::time_point now = Clock::now();
  if (now - start_ < delay_) return;
  // The report that reaches the total skips the redraw limit, so the full bar is not lost.
  if (drawn_ && now - last_draw_ < kRedraw && done < total) return;
  Draw(done, total, now);
}

ProgressCallback ProgressBar::Callback() {
  return [this](std::uint64_t done, std::uint64_t total) { Update(done, total); };
}

void ProgressBar::Finish() {
  const std::lock_guard<std::mutex> lock(mutex_);
  // Once drawn_ is cleared, a second call, such as the destructor's, writes nothing.
  if (drawn_) Put("\r" + std::string(width_, ' ') + "\r");
  drawn_ = false;
  enabled_ = false;
}

// The caller must hold mutex_, since this changes width_, drawn_ and last_draw_.
void ProgressBar::Draw(std::uint64_t done, std::uint64_t total, Clock::time_point now) {
  const double elapsed = std::chrono::duration<double>(now - start_).count();
  std::string line = ProgressLine(label_, done, total, elapsed, TerminalColumns());
  const std::size_t width = line.size();
  // Spaces over what a longer previous line left.
  if (width < width_) line += std::string(width_ - width, ' ');
  Put("\r" + line);
  width_ = std::max(width, width_);
  drawn_ = true;
  last_draw_ = now;
}

}  // namespace varnholt::tool
