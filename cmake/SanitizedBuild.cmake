# Drives a second native build of this source tree with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer, in <build>/sanitize, as an external project (like the Windows build).
# It builds the native tests and the libFuzzer targets (tests/fuzz); the native `ctest` runs its
# tests too: the native tests again under the sanitizers (named asan.*) and every fuzz target for a
# bounded time (fuzz.*).
find_program(GLIMMERFALL_CLANG clang)
find_program(GLIMMERFALL_CLANGXX clang++)
if(NOT GLIMMERFALL_CLANG OR NOT GLIMMERFALL_CLANGXX)
  message(WARNING "clang not found: the sanitizer build and the fuzz targets are skipped")
  return()
endif()

include(ExternalProject)
set(GLIMMERFALL_SANITIZE_BINARY_DIR ${CMAKE_BINARY_DIR}/sanitize)
ExternalProject_Add(glimmerfall_sanitize
  SOURCE_DIR ${CMAKE_SOURCE_DIR}
  BINARY_DIR ${GLIMMERFALL_SANITIZE_BINARY_DIR}
  CMAKE_ARGS
    -DCMAKE_C_COMPILER=${GLIMMERFALL_CLANG}
    -DCMAKE_CXX_COMPILER=${GLIMMERFALL_CLANGXX}
    -DCMAKE_BUILD_TYPE=RelWithDebInfo
    -DGLIMMERFALL_SANITIZE=ON
    -DGLIMMERFALL_WINDOWS=OFF
    -DGLIMMERFALL_BENCHMARKS=OFF
    -DGLIMMERFALL_SANITIZED_BUILD=OFF
    -DGLIMMERFALL_FUZZ_SECONDS=${GLIMMERFALL_FUZZ_SECONDS}
  BUILD_ALWAYS ON
  INSTALL_COMMAND ""
  USES_TERMINAL_BUILD ON)

file(WRITE ${CMAKE_BINARY_DIR}/sanitize-tests.cmake
  "if(EXISTS \"${GLIMMERFALL_SANITIZE_BINARY_DIR}/CTestTestfile.cmake\")\n"
  "  subdirs(\"${GLIMMERFALL_SANITIZE_BINARY_DIR}\")\n"
  "endif()\n")
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${CMAKE_BINARY_DIR}/sanitize-tests.cmake)
