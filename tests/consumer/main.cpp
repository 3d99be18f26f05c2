#include <varnholt/varnholt.h>

#include <cstdio>

// Reads the header beside the data file named on the command line and prints
// its sample count.
int main(int argc, char** argv) {
  if (argc != 2) return 2;
  CImageHeaderInfo header;
  if (!header.ReadImageHeaderInfo(argv[1])) return 1;
  std::printf("varnholt %s: samples = %d\n", VARNHOLT_VERSION_STRING, header.info.samples);
  return 0;
}
