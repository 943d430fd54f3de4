# Cross-compiling for 64-bit IBM Z Linux (Debian's s390x, big-endian) with
# Debian's cross compiler (g++-s390x-linux-gnu, which brings the cross tree
# /usr/s390x-linux-gnu with its C and C++ libraries).
#
#   cmake -S . -B build-s390x -DCMAKE_TOOLCHAIN_FILE=cmake/s390x-linux-gnu.cmake
#
# Debian's multiarch libicu-dev:s390x cannot always be installed beside the
# native one: the s390x indices may lag the amd64 security updates, and the
# two C libraries then differ in version. So ICU is built from Debian's
# source package (scripts/icu-cross s390x, cmake/cross-icu.cmake) and linked
# statically, and GoogleTest is built from Debian's sources in
# /usr/src/googletest (cmake/gtest.cmake). Everything the programs load then
# comes from the cross tree, which qemu-s390x (package qemu-user) is pointed
# at with -L: its dynamic loader and its C library are of one build.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR s390x)

set(TUVOLO_CROSS_TRIPLE s390x-linux-gnu)
set(CMAKE_C_COMPILER ${TUVOLO_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${TUVOLO_CROSS_TRIPLE}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${TUVOLO_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(TUVOLO_CROSS_ICU s390x)

find_program(TUVOLO_QEMU NAMES qemu-s390x qemu-s390x-static)
if(TUVOLO_QEMU)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TUVOLO_QEMU} -L /usr/${TUVOLO_CROSS_TRIPLE})
endif()
