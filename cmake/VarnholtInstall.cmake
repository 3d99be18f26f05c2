# Install rules: the library, its public headers under include/varnholt/, a
# CMake package (find_package(Varnholt CONFIG)) and a pkg-config file. Every
# rule names its component, which becomes a Debian package (see
# VarnholtPackaging.cmake): `runtime` the shared library, `development` what a
# consumer builds against, `command` the varnholt program.
include(CMakePackageConfigHelpers)

set(VARNHOLT_CMAKE_DIR "${CMAKE_INSTALL_LIBDIR}/cmake/Varnholt")
get_target_property(varnholt_type varnholt TYPE)
if(varnholt_type STREQUAL "STATIC_LIBRARY")
  set(VARNHOLT_STATIC ON)
else()
  set(VARNHOLT_STATIC OFF)
endif()

install(TARGETS varnholt EXPORT VarnholtTargets
  LIBRARY DESTINATION "${CMAKE_INSTALL_LIBDIR}" COMPONENT runtime NAMELINK_COMPONENT development
  ARCHIVE DESTINATION "${CMAKE_INSTALL_LIBDIR}" COMPONENT development)
install(DIRECTORY "${PROJECT_SOURCE_DIR}/include/varnholt"
  DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}" COMPONENT development)
install(FILES "${PROJECT_BINARY_DIR}/include/varnholt/version.h"
  DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}/varnholt" COMPONENT development)

install(EXPORT VarnholtTargets NAMESPACE Varnholt:: DESTINATION "${VARNHOLT_CMAKE_DIR}"
  COMPONENT development)
configure_package_config_file("${PROJECT_SOURCE_DIR}/cmake/VarnholtConfig.cmake.in"
  "${PROJECT_BINARY_DIR}/VarnholtConfig.cmake"
  INSTALL_DESTINATION "${VARNHOLT_CMAKE_DIR}")
# Below 1.0 a minor release may change the interface.
write_basic_package_version_file("${PROJECT_BINARY_DIR}/VarnholtConfigVersion.cmake"
  COMPATIBILITY SameMinorVersion)
install(FILES "${PROJECT_BINARY_DIR}/VarnholtConfig.cmake"
              "${PROJECT_BINARY_DIR}/VarnholtConfigVersion.cmake"
  DESTINATION "${VARNHOLT_CMAKE_DIR}" COMPONENT development)

# The pkg-config file names absolute directories under the prefix given at
# install time (cmake --install --prefix), so it is written then; a DESTDIR
# stage gets the file of the final location. Only the static library needs
# GDAL from the consumer.
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
  set(VARNHOLT_PC_LIBDIR "${CMAKE_INSTALL_LIBDIR}")
else()
  set(VARNHOLT_PC_LIBDIR "\${prefix}/${CMAKE_INSTALL_LIBDIR}")
endif()
if(IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
  set(VARNHOLT_PC_INCLUDEDIR "${CMAKE_INSTALL_INCLUDEDIR}")
else()
  set(VARNHOLT_PC_INCLUDEDIR "\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}")
endif()
if(VARNHOLT_STATIC)
  set(VARNHOLT_PC_REQUIRES_PRIVATE "Requires.private: gdal")
else()
  set(VARNHOLT_PC_REQUIRES_PRIVATE "")
endif()
set(VARNHOLT_PC_PREFIX "@VARNHOLT_INSTALL_PREFIX@")  # filled in at install time
configure_file("${PROJECT_SOURCE_DIR}/cmake/varnholt.pc.in"
               "${PROJECT_BINARY_DIR}/varnholt.pc.in" @ONLY)
install(CODE "
  set(VARNHOLT_INSTALL_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
  configure_file(\"${PROJECT_BINARY_DIR}/varnholt.pc.in\"
                 \"${PROJECT_BINARY_DIR}/install/varnholt.pc\" @ONLY)"
  COMPONENT development)
install(FILES "${PROJECT_BINARY_DIR}/install/varnholt.pc"
  DESTINATION "${CMAKE_INSTALL_LIBDIR}/pkgconfig" COMPONENT development)
