/*
 * Composes the lines of each optional managed key that a key list lacks, in table order and with
 * values from the record.
 */
#include <algorithm>
#include <optional>

#include "header/header_text.h"
#include "header/line_composer.h"
#include "varnholt/image_header_info.h"

namespace varnholt {

bool KeyListLacks(std::string_view key, const std::vector<std::string>& keys) {
  // Compares exactly: a list holding "band names" still lacks "band_names".
  return std::find(keys.begin(), keys.end(), key) == keys.end();
}

void ComposeSupplementaryLines(const ST_ImageHeaderInfo& record,
                               const std::vector<std::string>& keys,
                               std::vector<std::string>& lines) {
  for (const ManagedKey& row : ManagedKeys()) {
    if (row.optional && KeyListLacks(row.test_text, keys)) {
      ComposeManagedLines(row, record, std::nullopt, lines);
    }
  }
}

}  // namespace varnholt
