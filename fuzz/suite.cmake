# The suite's build builds the fuzz targets (fuzz/CMakeLists.txt) with clang++ into
# build/fuzz, and the test suite runs each for a few seconds from its seed corpus (new
# inputs go to build/fuzz/corpus/NAME). Without clang++ there are no fuzz tests.
find_program(CHRONOTAB_CLANGXX NAMES clang++ clang++-16 clang++-15 clang++-14)
if(CHRONOTAB_CLANGXX)
  include(ExternalProject)
  ExternalProject_Add(chronotab_fuzz
    SOURCE_DIR ${CMAKE_SOURCE_DIR}/fuzz
    BINARY_DIR ${CMAKE_BINARY_DIR}/fuzz
    CMAKE_ARGS -DCMAKE_CXX_COMPILER=${CHRONOTAB_CLANGXX} -DCMAKE_BUILD_TYPE=RelWithDebInfo
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON
    USES_TERMINAL_BUILD OFF)
  include(${CMAKE_SOURCE_DIR}/fuzz/targets.cmake)
  set(CHRONOTAB_FUZZ_SECONDS 5 CACHE STRING "How long the test suite runs each fuzz target")
  foreach(target ${CHRONOTAB_FUZZ_TARGETS})
    file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz/corpus/${target})
    add_test(NAME Fuzz.${target}
      COMMAND ${CMAKE_BINARY_DIR}/fuzz/${target}_fuzz -max_total_time=${CHRONOTAB_FUZZ_SECONDS}
              -seed=1 -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
              ${CMAKE_BINARY_DIR}/fuzz/corpus/${target} ${CMAKE_SOURCE_DIR}/fuzz/corpus/${target})
    set_tests_properties(Fuzz.${target} PROPERTIES LABELS fuzz)
  endforeach()
endif()
