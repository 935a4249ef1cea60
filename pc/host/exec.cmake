# Child programs in a pty (libvterm keeps their screen), the composed display, the resident
# loop, and the X11 shift-state source (libX11 is opened at run time, never linked).
find_package(PkgConfig REQUIRED)
pkg_check_modules(VTERM REQUIRED IMPORTED_TARGET vterm)
target_sources(pc_host PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/pty_child.cpp
  ${CMAKE_CURRENT_LIST_DIR}/composer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/resident_loop.cpp)
if(EXISTS ${CMAKE_CURRENT_LIST_DIR}/x11_shift.cpp)
  target_sources(pc_host PRIVATE ${CMAKE_CURRENT_LIST_DIR}/x11_shift.cpp)
endif()
target_link_libraries(pc_host PUBLIC PkgConfig::VTERM util ${CMAKE_DL_LIBS})
