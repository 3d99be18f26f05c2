#include <optional>

#include "header/header_text.h"
#include "header/line_composer.h"
#include "varnholt/image_header_info.h"

bool CImageHeaderInfo::ImageInfoFindMore(std::string key, std::vector<std::string>& keys) {
  for (const std::string& present : keys) {
    if (present == key) return false;
  }
  return true;
}

void CImageHeaderInfo::AddMoreInfo(ST_ImageHeaderInfo record, std::vector<std::string>& lines,
                                   std::vector<std::string> keys) {
  using namespace varnholt;
  const auto& rows = ManagedKeys();
  for (std::size_t i = kFirstOptionalKey; i < rows.size(); ++i) {
    if (!ImageInfoFindMore(std::string(rows[i].test_text), keys)) continue;
    ComposeManagedLines(rows[i], record, std::nullopt, lines);
  }
}
