// The reader of USGS splib07 ASCII files on any text (see import_fuzz_check.h).

#include "import_fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  varnholt::fuzz::CheckReader(data, size, varnholt::SpectrumFormat::kUsgs);
  return 0;
}
