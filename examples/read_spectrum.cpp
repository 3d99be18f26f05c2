// Reads one spectrum of an ENVI spectral library by name and prints each
// wavelength with its value.  Usage: read_spectrum LIBRARY.sli NAME
#include <algorithm>
#include <cstdio>
#include <vector>

#include <varnholt/varnholt.h>

// Bytes per sample of the ENVI data types the library converts; 0 for others.
static int SampleBytes(int data_type) {
  const int widths[] = {0, 1, 2, 4, 4, 8, 0, 0, 0, 0, 0, 0, 2, 4, 8, 8};
  return data_type >= 0 && data_type < 16 ? widths[data_type] : 0;
}

static int Fail(const char* what) {
  std::fprintf(stderr, "read_spectrum: %s\n", what);
  return 1;
}

int main(int argc, char** argv) {
  if (argc != 3) return Fail("usage: read_spectrum LIBRARY.sli NAME");
  const char* library = argv[1];
  const char* name = argv[2];

  // 1. The header beside the data file (LIBRARY.hdr) gives the dimensions.
  CImageHeaderInfo header;
  if (!header.ReadImageHeaderInfo(library)) return Fail("no readable header beside the library");
  const ST_ImageHeaderInfo& info = header.info;
  const int width = SampleBytes(info.data_type);
  if (width == 0 || info.samples < 0) return Fail("unsupported data type or size");

  // 2. The raw samples of the spectrum called `name`. Given the buffer's
  //    size, the call refuses a header that changed since step 1.
  std::vector<unsigned char> raw(static_cast<std::size_t>(info.samples) * width);
  CSLISpectral spectrum;
  if (!spectrum.ReadSpecData(library, raw.data(), raw.size(), width, -1, name))
    return Fail("no such spectrum");

  // 3. Converted to doubles, with the header's wavelengths.
  spectrum.CreateSpectral(raw.data(), info.data_type, info.samples, "", 0, info.wavelength,
                          info.byte_order, "", 0, 1.0, name);
  const int shown = std::min<int>(spectrum.sample_count, spectrum.wavelengths.size());
  for (int i = 0; i < shown; ++i)
    std::printf("%g\t%g\n", spectrum.wavelengths[i], spectrum.values[i]);
  std::printf("min %g, max %g\n", spectrum.min_value, spectrum.max_value);
  return 0;
}
