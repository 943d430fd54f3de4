# Cross-compiling for 64-bit ARM Linux with Debian's cross compiler
# (g++-aarch64-linux-gnu) and the arm64 libraries of Debian's multiarch
# (libicu-dev:arm64, libgtest-dev:arm64 after `dpkg --add-architecture arm64`).
#
#   cmake -S . -B build-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake
#
# The test programs and the end-to-end tests run through qemu-aarch64 (package
# qemu-user). They run on the multiarch C library (libc6:arm64, which
# libicu-dev:arm64 brings) with its own dynamic loader, /lib/ld-linux-aarch64.so.1,
# and deliberately without `-L /usr/aarch64-linux-gnu`: that tree holds the
# loader of the cross compiler's C library, an older build of glibc than
# libc6:arm64, and the two do not agree on the loader's private data. A
# process that starts a thread under that mix spins for ever in
# pthread_create (docs/targets.md).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(TUVOLO_CROSS_TRIPLE aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${TUVOLO_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${TUVOLO_CROSS_TRIPLE}-g++)

# Multiarch keeps the arm64 libraries in /usr/lib/aarch64-linux-gnu and their
# headers in /usr/include (shared) and /usr/include/aarch64-linux-gnu.
set(CMAKE_LIBRARY_ARCHITECTURE ${TUVOLO_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH /usr/${TUVOLO_CROSS_TRIPLE} /)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(PKG_CONFIG_EXECUTABLE ${TUVOLO_CROSS_TRIPLE}-pkg-config CACHE FILEPATH "")

find_program(TUVOLO_QEMU NAMES qemu-aarch64 qemu-aarch64-static)
if(TUVOLO_QEMU)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TUVOLO_QEMU})
endif()
