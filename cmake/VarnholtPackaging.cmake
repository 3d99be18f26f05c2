# Debian packages, one per install component, built by scripts/package.sh
# (cpack -G DEB in a Release build configured for prefix /usr):
#   runtime      libvarnholt0.1    the shared library
#   development  libvarnholt-dev   headers, CMake package, pkg-config file
#   command      varnholt          the varnholt command
#   python       python3-varnholt  the Python module, from the install rules
#                                  that name COMPONENT python
#   gdal_plugin  gdal-plugin-varnholt  the GDAL driver for spectral libraries,
#                                  in the directory Debian's GDAL searches
# Every component that some install rule names becomes a package, so this
# file is included after all install rules. Dependencies on other Debian
# packages (GDAL's runtime, the C++ runtime) are found by dpkg-shlibdeps;
# those between these packages come from the components' DEPENDS and name
# the exact version. The development package needs no GDAL development
# files: no public header includes GDAL.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME varnholt)
set(CPACK_PACKAGE_VENDOR "Varnholt")
set(CPACK_PACKAGE_CONTACT "Varnholt maintainers <varnholt@example.org>")
# Each package's description below starts with its own summary line; CPack
# puts the package summary before it unless that is CPack's default one.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${CMAKE_PROJECT_NAME} built using CMake")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_PACKAGING_INSTALL_PREFIX "${CMAKE_INSTALL_PREFIX}")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME
    "libvarnholt${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
# The loader's cache is renewed through dpkg's ldconfig trigger.
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA "${PROJECT_SOURCE_DIR}/cmake/debian/triggers")
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libvarnholt-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_COMMAND_PACKAGE_NAME varnholt)
set(CPACK_DEBIAN_COMMAND_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-varnholt)
set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
# Debian names a GDAL plugin gdal-plugin-NAME; it carries the library's
# objects and needs only GDAL's runtime, which dpkg-shlibdeps finds.
set(CPACK_DEBIAN_GDAL_PLUGIN_PACKAGE_NAME gdal-plugin-varnholt)
set(CPACK_DEBIAN_GDAL_PLUGIN_PACKAGE_SECTION science)
# The extension is built for one interpreter version and imports numpy;
# dpkg-shlibdeps adds the libraries it links.
if(TARGET varnholt_python)
  math(EXPR varnholt_python_next "${Python3_VERSION_MINOR} + 1")
  set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS
      "python3 (>= ${Python3_VERSION_MAJOR}.${Python3_VERSION_MINOR}), python3 (<< ${Python3_VERSION_MAJOR}.${varnholt_python_next}), python3-numpy")
  # Large data: references, xarray arrays and Dask clusters; the module
  # imports without them and names the package a call needs.
  set(CPACK_DEBIAN_PYTHON_PACKAGE_RECOMMENDS
      "python3-xarray, python3-zarr, python3-fsspec, python3-aiohttp, python3-dask, python3-distributed")
endif()

get_cmake_property(CPACK_COMPONENTS_ALL COMPONENTS)

# Debian wants the licence and a changelog of every package in
# /usr/share/doc/PACKAGE/; package.sh asks for these files, a plain install
# has no use for them.
option(VARNHOLT_DEBIAN_DOCS "Install the copyright and changelog of each Debian package" OFF)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
if(VARNHOLT_DEBIAN_DOCS)
  set(VARNHOLT_DEBIAN_VERSION "${PROJECT_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE}")
  string(TIMESTAMP VARNHOLT_DEBIAN_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
  configure_file("${PROJECT_SOURCE_DIR}/cmake/debian/changelog.in"
                 "${PROJECT_BINARY_DIR}/debian/changelog.Debian" @ONLY)
  execute_process(COMMAND gzip -9nkf "${PROJECT_BINARY_DIR}/debian/changelog.Debian"
                  COMMAND_ERROR_IS_FATAL ANY)
  foreach(component IN LISTS CPACK_COMPONENTS_ALL)
    string(TOUPPER "${component}" component_upper)
    set(package "${CPACK_DEBIAN_${component_upper}_PACKAGE_NAME}")
    if(package)
      install(FILES "${PROJECT_SOURCE_DIR}/LICENSE" RENAME copyright
        DESTINATION "${CMAKE_INSTALL_DATADIR}/doc/${package}" COMPONENT "${component}")
      install(FILES "${PROJECT_BINARY_DIR}/debian/changelog.Debian.gz"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/doc/${package}" COMPONENT "${component}")
    endif()
  endforeach()
endif()

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# dpkg-shlibdeps looks for libvarnholt itself in the build tree; a package
# whose files link it gets its dependency on the library's package from
# DEPENDS.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS "${PROJECT_BINARY_DIR}/src")
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)

include(CPack)

cpack_add_component(runtime DISPLAY_NAME "Varnholt library"
  DESCRIPTION "ENVI header and spectral library access (shared library)
Finds, reads and rewrites the headers of ENVI files, converts raw spectral
samples of nine ENVI formats and copies spectra out of ENVI spectral libraries.")
cpack_add_component(development DISPLAY_NAME "Varnholt development files" DEPENDS runtime
  DESCRIPTION "ENVI header and spectral library access (development files)
Headers, CMake package (find_package(Varnholt)) and pkg-config file of the
Varnholt library.")
# The command needs the library's package only when it links the shared
# library rather than the library's objects.
set(varnholt_command_depends "")
if(TARGET varnholt_cli)
  get_target_property(varnholt_command_links varnholt_cli LINK_LIBRARIES)
  if("varnholt" IN_LIST varnholt_command_links OR "Varnholt::varnholt" IN_LIST varnholt_command_links)
    set(varnholt_command_depends DEPENDS runtime)
  endif()
endif()
cpack_add_component(command DISPLAY_NAME "varnholt command" ${varnholt_command_depends}
  DESCRIPTION "ENVI headers and spectral libraries from the command line
The varnholt command shows and changes ENVI headers and lists, prints and
plots the spectra of ENVI spectral libraries.")
cpack_add_component(python DISPLAY_NAME "Varnholt for Python"
  DESCRIPTION "ENVI header and spectral library access for Python 3")
cpack_add_component(gdal_plugin DISPLAY_NAME "Varnholt GDAL plugin"
  DESCRIPTION "ENVI spectral libraries in every GDAL application
A GDAL driver (ENVISLI) that opens ENVI spectral libraries (.sli), which
GDAL's own ENVI driver refuses, as read-only rasters of one band: one line
per spectrum, the spectra names as an attribute table.")
