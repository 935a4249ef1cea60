# Running programs (EXEC through COMSPEC, keep resident): the DOS side here, the pty child,
# the composition and the resident loop in pc_host (pc/host/exec.cmake).
target_sources(pc PRIVATE ${CMAKE_CURRENT_LIST_DIR}/dos_exec.cpp)
target_link_libraries(pc PUBLIC pc_host)
