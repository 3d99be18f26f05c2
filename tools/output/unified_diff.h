#ifndef VARNHOLT_TOOLS_UNIFIED_DIFF_H
#define VARNHOLT_TOOLS_UNIFIED_DIFF_H

#include <string>
#include <string_view>

namespace varnholt::tool {

// The changes from `before` to `after` in the unified format of diff -u,
// with three lines of context and the given file labels; empty when the
// texts are equal. Lines are split at "\n"; a "\r" stays part of its line.
std::string UnifiedDiff(std::string_view before, std::string_view after,
                        const std::string& before_label, const std::string& after_label);

}  // namespace varnholt::tool

#endif  // VARNHOLT_TOOLS_UNIFIED_DIFF_H
