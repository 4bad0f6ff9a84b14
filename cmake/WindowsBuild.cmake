# Drives the mingw-w64 cross build of this same source tree as an external project, in
# <build>/windows, and makes the native `ctest` run its tests too (through Wine).
find_program(GLIMMERFALL_MINGW_CXX x86_64-w64-mingw32-g++)
if(NOT GLIMMERFALL_MINGW_CXX)
  message(WARNING "x86_64-w64-mingw32-g++ not found: the Windows build and its tests are skipped")
  return()
endif()

include(ExternalProject)
set(GLIMMERFALL_WINDOWS_BINARY_DIR ${CMAKE_BINARY_DIR}/windows)
ExternalProject_Add(glimmerfall_windows
  SOURCE_DIR ${CMAKE_SOURCE_DIR}
  BINARY_DIR ${GLIMMERFALL_WINDOWS_BINARY_DIR}
  CMAKE_ARGS
    -DCMAKE_TOOLCHAIN_FILE=${CMAKE_SOURCE_DIR}/cmake/toolchain-mingw64.cmake
    -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}
  BUILD_ALWAYS ON
  INSTALL_COMMAND ""
  USES_TERMINAL_BUILD ON)

# ctest reads this file after the native tests' file: it descends into the cross build.
file(WRITE ${CMAKE_BINARY_DIR}/windows-tests.cmake
  "if(EXISTS \"${GLIMMERFALL_WINDOWS_BINARY_DIR}/CTestTestfile.cmake\")\n"
  "  subdirs(\"${GLIMMERFALL_WINDOWS_BINARY_DIR}\")\n"
  "endif()\n")
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${CMAKE_BINARY_DIR}/windows-tests.cmake)
