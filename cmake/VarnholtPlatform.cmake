# The library is written for Linux with the GNU C library: its text streams
# over GDAL's virtual files are fopencookie streams, and its file layer uses
# Linux calls. Anything else stops here rather than half-way through the build.
if(NOT CMAKE_SYSTEM_NAME STREQUAL "Linux")
  message(FATAL_ERROR "Varnholt builds on Linux only, not on ${CMAKE_SYSTEM_NAME}")
endif()
include(CheckCXXSymbolExists)
check_cxx_symbol_exists(__GLIBC__ "cstdio" VARNHOLT_HAVE_GLIBC)
check_cxx_symbol_exists(fopencookie "cstdio" VARNHOLT_HAVE_FOPENCOOKIE)
if(NOT VARNHOLT_HAVE_GLIBC OR NOT VARNHOLT_HAVE_FOPENCOOKIE)
  message(FATAL_ERROR "Varnholt needs the GNU C library (it uses fopencookie)")
endif()

# 64-bit file offsets in every translation unit of the tree, so that no
# source sees a 32-bit off_t on a 32-bit system.
add_compile_definitions(_FILE_OFFSET_BITS=64)
