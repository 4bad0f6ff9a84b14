# The Wine test bench (cross build): its equipment and the CTest fixture `winebench`.
#
# Equipment, built with the cross build:
#   <build>/wine-hlsl/d3dcompiler_47.dll  our test build of the HLSL compiler (hlsl/), because
#                                          Wine 8's own cannot compile the program's shaders
#   <build>/wine-hlsl/hlslc                the same compiler as a Linux command (shader checks)
#   <build>/wine-bench/bench_keeper.exe    keeps the bench's Wine desktop open (bench_keeper.c)
#   <build>/wine-bench/bench_monitors.exe  prints the monitors Wine reports (tests of the bench)
#
#   <build>/wine-dxvk/{d3d11,dxgi,d3d10core}.dll  DXVK, a second Direct3D 11 (dxvk/fetch.sh)
#
# Fixture: `winebench.start` starts Xvfb and a throwaway WINEPREFIX (winebench.sh) before the first
# test that requires `winebench`; `winebench.stop` tears both down after the last one. State lives in
# GLIMMERFALL_BENCH_DIR, which wine-run.sh and tests/e2e/gfbench.py read.

set(GLIMMERFALL_HLSL_KIT ${GLIMMERFALL_WINE_DIR}/hlsl)
set(GLIMMERFALL_HLSL_OUT ${CMAKE_BINARY_DIR}/wine-hlsl)
set(GLIMMERFALL_HLSL_DLL ${GLIMMERFALL_HLSL_OUT}/d3dcompiler_47.dll)
set(GLIMMERFALL_HLSLC ${GLIMMERFALL_HLSL_OUT}/hlslc CACHE INTERNAL "native HLSL compiler of the test bench")

# build.sh skips the work when its outputs are newer than the kit; the first build downloads the
# compiler's sources once into ~/.cache/glimmerfall-wine-hlsl.
file(GLOB_RECURSE GLIMMERFALL_HLSL_KIT_SOURCES CONFIGURE_DEPENDS ${GLIMMERFALL_HLSL_KIT}/src/*)
add_custom_command(
  OUTPUT ${GLIMMERFALL_HLSL_DLL} ${GLIMMERFALL_HLSLC}
  COMMAND ${GLIMMERFALL_HLSL_KIT}/build.sh ${GLIMMERFALL_HLSL_OUT}
  DEPENDS ${GLIMMERFALL_HLSL_KIT}/build.sh ${GLIMMERFALL_HLSL_KIT}/structuredbuffer.patch
          ${GLIMMERFALL_HLSL_KIT_SOURCES}
  COMMENT "Building the test HLSL compiler (tests/wine/hlsl)"
  USES_TERMINAL)
add_custom_target(wine_hlsl ALL DEPENDS ${GLIMMERFALL_HLSL_DLL} ${GLIMMERFALL_HLSLC})

add_executable(bench_keeper WIN32 ${GLIMMERFALL_WINE_DIR}/bench_keeper.c)
set_target_properties(bench_keeper PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/wine-bench)
glimmerfall_warnings(bench_keeper)
add_executable(bench_monitors ${GLIMMERFALL_WINE_DIR}/bench_monitors.c)
set_target_properties(bench_monitors PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/wine-bench)
glimmerfall_warnings(bench_monitors)

add_test(NAME winebench.start
  COMMAND ${GLIMMERFALL_WINE_DIR}/winebench.sh start ${GLIMMERFALL_BENCH_DIR}
          --hlsl ${GLIMMERFALL_HLSL_DLL} --keeper $<TARGET_FILE:bench_keeper>)
set_tests_properties(winebench.start PROPERTIES FIXTURES_SETUP winebench LABELS windows TIMEOUT 600)

add_test(NAME winebench.stop COMMAND ${GLIMMERFALL_WINE_DIR}/winebench.sh stop ${GLIMMERFALL_BENCH_DIR})
set_tests_properties(winebench.stop PROPERTIES FIXTURES_CLEANUP winebench LABELS windows TIMEOUT 120)

# The second bench: the same, with DXVK as its Direct3D 11 (winebench.sh --dxvk). Fixture
# `winebench-dxvk`, state in GLIMMERFALL_DXVK_BENCH_DIR; tests registered for it carry the suffix
# .dxvk. Its DLLs are fetched once (cached in ~/.cache/glimmerfall-dxvk).
set(GLIMMERFALL_DXVK_DIR ${CMAKE_BINARY_DIR}/wine-dxvk)
add_custom_command(
  OUTPUT ${GLIMMERFALL_DXVK_DIR}/d3d11.dll ${GLIMMERFALL_DXVK_DIR}/dxgi.dll ${GLIMMERFALL_DXVK_DIR}/d3d10core.dll
  COMMAND ${GLIMMERFALL_WINE_DIR}/dxvk/fetch.sh ${GLIMMERFALL_DXVK_DIR}
  DEPENDS ${GLIMMERFALL_WINE_DIR}/dxvk/fetch.sh
  COMMENT "Fetching DXVK for the second test bench (tests/wine/dxvk)"
  USES_TERMINAL)
add_custom_target(wine_dxvk ALL DEPENDS ${GLIMMERFALL_DXVK_DIR}/d3d11.dll)

add_test(NAME winebench-dxvk.start
  COMMAND ${GLIMMERFALL_WINE_DIR}/winebench.sh start ${GLIMMERFALL_DXVK_BENCH_DIR}
          --hlsl ${GLIMMERFALL_HLSL_DLL} --keeper $<TARGET_FILE:bench_keeper> --dxvk ${GLIMMERFALL_DXVK_DIR})
set_tests_properties(winebench-dxvk.start PROPERTIES FIXTURES_SETUP winebench-dxvk LABELS dxvk TIMEOUT 600)
add_test(NAME winebench-dxvk.stop COMMAND ${GLIMMERFALL_WINE_DIR}/winebench.sh stop ${GLIMMERFALL_DXVK_BENCH_DIR})
set_tests_properties(winebench-dxvk.stop PROPERTIES FIXTURES_CLEANUP winebench-dxvk LABELS dxvk TIMEOUT 120)
