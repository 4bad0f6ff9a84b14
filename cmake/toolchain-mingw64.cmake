# Cross-compiling for 64-bit Windows with Debian's mingw-w64 (posix-free win32 thread model).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(GLIMMERFALL_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${GLIMMERFALL_MINGW}-gcc)
set(CMAKE_CXX_COMPILER ${GLIMMERFALL_MINGW}-g++)
set(CMAKE_RC_COMPILER ${GLIMMERFALL_MINGW}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${GLIMMERFALL_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# Statically linked: the executables import only system DLLs and msvcrt.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
