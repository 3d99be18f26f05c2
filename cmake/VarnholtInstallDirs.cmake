# Installed programs find the installed library relative to their own place
# ($ORIGIN/../lib for the usual layout), so the tree may be installed under
# any prefix (--prefix at install time, DESTDIR staging).
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}" OR IS_ABSOLUTE "${CMAKE_INSTALL_BINDIR}")
  set(VARNHOLT_INSTALL_RPATH "${CMAKE_INSTALL_FULL_LIBDIR}")
else()
  file(RELATIVE_PATH varnholt_bin_to_lib "/${CMAKE_INSTALL_BINDIR}" "/${CMAKE_INSTALL_LIBDIR}")
  set(VARNHOLT_INSTALL_RPATH "$ORIGIN/${varnholt_bin_to_lib}")
endif()
