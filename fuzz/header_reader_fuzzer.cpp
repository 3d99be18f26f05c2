// Arbitrary bytes as the header beside a data file, read through the public
// reader. The read must succeed (the header is there and readable), the
// record must satisfy the reader's invariants, and reading the same header
// again into the same object must give the same record.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "varnholt/image_header_info.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace varnholt::fuzz;
  static const ScratchDir dir;
  static const std::string data_path = dir.Path("scene.img");
  static const bool created = (WriteFileBytes(data_path, ""), true);
  (void)created;
  const std::string_view header = AsText(data, size);
  WriteFileBytes(dir.Path("scene.hdr"), header);

  CImageHeaderInfo first;
  FUZZ_CHECK(first.ReadImageHeaderInfo(data_path.c_str()));
  FUZZ_CHECK(first.info.image_file == data_path);
  CheckReadRecord(first.info, header);

  CImageHeaderInfo again(first);
  FUZZ_CHECK(again.ReadImageHeaderInfo(data_path.c_str()));
  FUZZ_CHECK(SameRecord(first.info, again.info));
  return 0;
}
