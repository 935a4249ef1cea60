# The host printer: CUPS through lp, a file or a command (included by
# pc/host/CMakeLists.txt).
target_sources(pc_host PRIVATE ${CMAKE_CURRENT_LIST_DIR}/printer_host.cpp)
