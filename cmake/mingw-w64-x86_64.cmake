# Cross-compiling for 64-bit Windows with Debian's MinGW-w64 (the POSIX
# threading variant, package g++-mingw-w64-x86-64-posix), linked statically so
# that the executables need no MinGW run-time DLLs next to them.
#
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
#
# ICU is not available for this toolchain here, so the project builds only the
# platform module and its test program with it (TUVOLO_PLATFORM_ONLY).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TUVOLO_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TUVOLO_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TUVOLO_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${TUVOLO_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${TUVOLO_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

# Lets CTest run the cross-built test programs on this machine through Wine.
find_program(TUVOLO_WINE NAMES wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
if(NOT TUVOLO_WINE)
  find_program(TUVOLO_WINE NAMES wine64 wine)
endif()
if(TUVOLO_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TUVOLO_WINE})
endif()
