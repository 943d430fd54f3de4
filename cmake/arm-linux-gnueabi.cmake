# Cross-compiling for 32-bit ARM Linux with software
# floating point (Debian's armel, ARMv5) with Debian's cross compiler
# (g++-arm-linux-gnueabi); ICU built from Debian's
# source package by scripts/icu-cross armel, GoogleTest from /usr/src/googletest.
#
#   cmake -S . -B build-armel -DCMAKE_TOOLCHAIN_FILE=cmake/arm-linux-gnueabi.cmake
#
# The tests run through qemu-arm (package qemu-user); scripts/test-cross armel
# builds and runs them. What is shared: cmake/debian-cross.cmake.
set(CMAKE_SYSTEM_PROCESSOR arm)
set(TUVOLO_CROSS_TRIPLE arm-linux-gnueabi)
set(TUVOLO_CROSS_QEMU qemu-arm)
set(TUVOLO_CROSS_ICU armel)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
