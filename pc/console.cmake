# The console services of the help viewer and the printer device, part of the pc library.
# Included by pc/CMakeLists.txt (and by helpview/ should that not have happened yet).
get_property(chronotab_console_added GLOBAL PROPERTY CHRONOTAB_CONSOLE_ADDED)
if(NOT chronotab_console_added)
  set_property(GLOBAL PROPERTY CHRONOTAB_CONSOLE_ADDED TRUE)
  target_sources(pc PRIVATE ${CMAKE_CURRENT_LIST_DIR}/dos_console.cpp
                            ${CMAKE_CURRENT_LIST_DIR}/printer.cpp)
endif()
