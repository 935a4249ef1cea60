# The Debian package: `cmake --build build --target package` makes chronotab_VERSION_ARCH.deb
# in the build tree from the install rules (install.cmake) under /usr.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME chronotab)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "personal time-keeping suite for the terminal")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "\
Nine stop-watches with notes and codes, an alarm, and a log database of filed
timings, on full-screen text panels: a clock panel that also stays resident
behind a shell and pops up on a shift-key hotkey, a log manager that selects,
edits, totals, prints and exports the timings, a help viewer and a help menu.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Chronotab developers <chronotab@localhost>")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The libraries the programs link (found by dpkg-shlibdeps where dpkg-dev is installed), and
# the CUPS client that printing runs; libX11 is opened at run time for the X11 hotkey.
find_program(CHRONOTAB_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(CHRONOTAB_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "cups-client")
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libgcc-s1, libstdc++6, libvterm0, cups-client")
endif()
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libx11-6")
include(CPack)
