#include "output/unified_diff.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace varnholt::tool {
namespace {

std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    lines.push_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

enum class Op : std::uint8_t { kKeep, kRemove, kAdd };
struct Step {
  Op op;
  std::size_t before;  // line index in before (kKeep, kRemove)
  std::size_t after;   // line index in after (kKeep, kAdd)
};

// The edit script by a longest common subsequence of the lines that differ
// between the common head and tail. A middle too large for the table (far
// beyond any header rewrite) is taken as removed and added whole.
std::vector<Step> Script(const std::vector<std::string_view>& a,
                         const std::vector<std::string_view>& b) {
  std::size_t head = 0;
  while (head < a.size() && head < b.size() && a[head] == b[head]) ++head;
  std::size_t tail = 0;
  while (tail < a.size() - head && tail < b.size() - head &&
         a[a.size() - 1 - tail] == b[b.size() - 1 - tail]) {
    ++tail;
  }
  const std::size_t n = a.size() - head - tail;
  const std::size_t m = b.size() - head - tail;
  std::vector<Step> steps;
  for (std::size_t i = 0; i < head; ++i) steps.push_back({Op::kKeep, i, i});
  constexpr std::size_t kMaxCells = std::size_t{1} << 24;
  if (n * m <= kMaxCells) {
    // lengths[i][j]: LCS of a[head+i..] and b[head+j..].
    std::vector<std::uint32_t> lengths((n + 1) * (m + 1), 0);
    const auto at = [&](std::size_t i, std::size_t j) -> std::uint32_t& {
      return lengths[i * (m + 1) + j];
    };
    for (std::size_t i = n; i-- > 0;) {
      for (std::size_t j = m; j-- > 0;) {
        at(i, j) = a[head + i] == b[head + j] ? at(i + 1, j + 1) + 1
                                              : std::max(at(i + 1, j), at(i, j + 1));
      }
    }
    std::size_t i = 0, j = 0;
    while (i < n || j < m) {
      if (i < n && j < m && a[head + i] == b[head + j]) {
        steps.push_back({Op::kKeep, head + i++, head + j++});
      } else if (i < n && (j == m || at(i + 1, j) >= at(i, j + 1))) {
        steps.push_back({Op::kRemove, head + i++, 0});  // removals first, as diff -u
      } else {
        steps.push_back({Op::kAdd, 0, head + j++});
      }
    }
  } else {
    for (std::size_t i = 0; i < n; ++i) steps.push_back({Op::kRemove, head + i, 0});
    for (std::size_t j = 0; j < m; ++j) steps.push_back({Op::kAdd, 0, head + j});
  }
  for (std::size_t k = 0; k < tail; ++k)
    steps.push_back({Op::kKeep, a.size() - tail + k, b.size() - tail + k});
  return steps;
}

std::string Range(std::size_t start, std::size_t count) {
  // diff numbers lines from 1; an empty range names the line before it.
  const std::size_t first = count == 0 ? start : start + 1;
  return std::to_string(first) + (count == 1 ? "" : "," + std::to_string(count));
}

}  // namespace

std::string UnifiedDiff(std::string_view before, std::string_view after,
                        const std::string& before_label, const std::string& after_label) {
  if (before == after) return {};
  const std::vector<std::string_view> a = SplitLines(before);
  const std::vector<std::string_view> b = SplitLines(after);
  const std::vector<Step> steps = Script(a, b);
  constexpr std::size_t kContext = 3;
  std::string out = "--- " + before_label + "\n+++ " + after_label + "\n";
  std::size_t k = 0;
  while (k < steps.size()) {
    while (k < steps.size() && steps[k].op == Op::kKeep) ++k;
    if (k == steps.size()) break;
    // A hunk: from kContext kept lines before the change to kContext after
    // the last change that is not followed by more than 2 * kContext kept lines.
    const std::size_t begin = k >= kContext ? k - kContext : 0;
    std::size_t end = k;
    for (std::size_t kept = 0; end < steps.size(); ++end) {
      kept = steps[end].op == Op::kKeep ? kept + 1 : 0;
      if (kept > 2 * kContext) break;
    }
    while (end > k && steps[end - 1].op == Op::kKeep) --end;
    end = std::min(steps.size(), end + kContext);
    std::size_t a_start = 0, a_count = 0, b_start = 0, b_count = 0;
    bool a_set = false, b_set = false;
    std::string body;
    for (std::size_t s = begin; s < end; ++s) {
      const Step& step = steps[s];
      if (step.op != Op::kAdd) {
        if (!a_set) a_start = step.before, a_set = true;
        ++a_count;
      }
      if (step.op != Op::kRemove) {
        if (!b_set) b_start = step.after, b_set = true;
        ++b_count;
      }
      const char mark = step.op == Op::kKeep ? ' ' : step.op == Op::kAdd ? '+' : '-';
      body += mark;
      body += step.op == Op::kAdd ? b[step.after] : a[step.before];
      body += '\n';
    }
    if (!a_set) a_start = begin < steps.size() && begin > 0 ? steps[begin - 1].before + 1 : 0;
    if (!b_set) b_start = begin < steps.size() && begin > 0 ? steps[begin - 1].after + 1 : 0;
    out += "@@ -" + Range(a_start, a_count) + " +" + Range(b_start, b_count) + " @@\n" + body;
    k = end;
  }
  return out;
}

}  // namespace varnholt::tool
