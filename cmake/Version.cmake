# Version.cmake - the release's one version number is project(... VERSION) in the top-level
# CMakeLists.txt. This makes it available to the resource script (glimmerfall_version.h for the
# version block) and to the packaging (GLIMMERFALL_VERSION: the package names and the installer).
set(GLIMMERFALL_VERSION ${PROJECT_VERSION})
set(GLIMMERFALL_GENERATED_DIR ${PROJECT_BINARY_DIR}/generated)
configure_file(${PROJECT_SOURCE_DIR}/resources/version.h.in
  ${GLIMMERFALL_GENERATED_DIR}/glimmerfall_version.h @ONLY)
string(APPEND CMAKE_RC_FLAGS " -I${GLIMMERFALL_GENERATED_DIR}")
