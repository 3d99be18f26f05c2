// Arbitrary bytes as the header beside a data file, read through the public
// reader. The read must succeed unless the bytes hold a NUL, the
// record must satisfy the reader's invariants, and reading the same header
// again into the same object must give the same record. The same bytes also
// go through the list split on their own.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "header/header_text.h"
#include "varnholt/image_header_info.h"

namespace {

// The list split the plain way: every comma ends an item, each item trimmed.
std::vector<std::string_view> SplitPlainly(std::string_view text) {
  std::vector<std::string_view> items;
  std::size_t begin = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == ',') {
      items.push_back(varnholt::TrimSpacesView(text.substr(begin, i - begin)));
      begin = i + 1;
    }
  }
  return items;
}

// The bytes as a cleaned list value: the library's split (which takes the
// text sixteen bytes at a time) must agree with the plain one, item by item.
void CheckListSplit(std::string_view text) {
  std::vector<std::string_view> items;
  varnholt::ForEachListItem(text, [&](std::string_view item) { items.push_back(item); });
  FUZZ_CHECK(items == SplitPlainly(text));
  FUZZ_CHECK(varnholt::CountListItems(text) == items.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace varnholt::fuzz;
  static const ScratchDir dir;
  static const std::string data_path = dir.Path("scene.img");
  static const bool created = (WriteFileBytes(data_path, ""), true);
  (void)created;
  const std::string_view header = AsText(data, size);
  CheckListSplit(header);
  WriteFileBytes(dir.Path("scene.hdr"), header);

  // A header holding a NUL byte is no text: it is refused, and the record
  // stays as it was.
  const bool text = header.find('\0') == std::string_view::npos;
  CImageHeaderInfo first;
  FUZZ_CHECK(first.ReadImageHeaderInfo(data_path.c_str()) == text);
  if (!text) {
    FUZZ_CHECK(SameRecord(first.info, CImageHeaderInfo().info));
    return 0;
  }
  FUZZ_CHECK(first.info.image_file == data_path);
  CheckReadRecord(first.info, header);

  CImageHeaderInfo again(first);
  FUZZ_CHECK(again.ReadImageHeaderInfo(data_path.c_str()));
  FUZZ_CHECK(SameRecord(first.info, again.info));
  return 0;
}
