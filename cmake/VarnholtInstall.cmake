# Install rules: the library, its public headers under include/varnholt/, a
# CMake package (find_package(Varnholt CONFIG)) and a pkg-config file.
include(CMakePackageConfigHelpers)

set(VARNHOLT_CMAKE_DIR "${CMAKE_INSTALL_LIBDIR}/cmake/Varnholt")

install(TARGETS varnholt EXPORT VarnholtTargets
  LIBRARY DESTINATION "${CMAKE_INSTALL_LIBDIR}"
  ARCHIVE DESTINATION "${CMAKE_INSTALL_LIBDIR}"
  RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
install(DIRECTORY "${PROJECT_SOURCE_DIR}/include/varnholt"
  DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}")
install(FILES "${PROJECT_BINARY_DIR}/include/varnholt/version.h"
  DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}/varnholt")

install(EXPORT VarnholtTargets NAMESPACE Varnholt:: DESTINATION "${VARNHOLT_CMAKE_DIR}")
configure_package_config_file("${PROJECT_SOURCE_DIR}/cmake/VarnholtConfig.cmake.in"
  "${PROJECT_BINARY_DIR}/VarnholtConfig.cmake"
  INSTALL_DESTINATION "${VARNHOLT_CMAKE_DIR}")
write_basic_package_version_file("${PROJECT_BINARY_DIR}/VarnholtConfigVersion.cmake"
  COMPATIBILITY SameMajorVersion)
install(FILES "${PROJECT_BINARY_DIR}/VarnholtConfig.cmake"
              "${PROJECT_BINARY_DIR}/VarnholtConfigVersion.cmake"
  DESTINATION "${VARNHOLT_CMAKE_DIR}")

configure_file("${PROJECT_SOURCE_DIR}/cmake/varnholt.pc.in"
               "${PROJECT_BINARY_DIR}/varnholt.pc" @ONLY)
install(FILES "${PROJECT_BINARY_DIR}/varnholt.pc"
  DESTINATION "${CMAKE_INSTALL_LIBDIR}/pkgconfig")
