# Building for 32-bit x86 Linux (Debian's i386) with Debian's cross compiler
# (g++-i686-linux-gnu) and the i386 libraries of Debian's multiarch
# (libicu-dev:i386, libgtest-dev:i386 after `dpkg --add-architecture i386`).
#
#   cmake -S . -B build-i386 -DCMAKE_TOOLCHAIN_FILE=cmake/i386-linux-gnu.cmake
#
# An x86-64 Linux kernel runs i386 programs itself, so the tests need no
# emulator: they run on the multiarch C library (libc6:i386) and its loader,
# /lib/ld-linux.so.2.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(TUVOLO_CROSS_TRIPLE i686-linux-gnu)
set(CMAKE_C_COMPILER ${TUVOLO_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${TUVOLO_CROSS_TRIPLE}-g++)

# Multiarch keeps the i386 libraries in /usr/lib/i386-linux-gnu (named for
# the architecture, not for the compiler's i686 triple) and their headers in
# /usr/include and /usr/include/i386-linux-gnu.
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)
set(CMAKE_FIND_ROOT_PATH /usr/${TUVOLO_CROSS_TRIPLE} /)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
