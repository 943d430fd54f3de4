# Cross-compiling for 64-bit little-endian MIPS Linux
# (Debian's mips64el) with Debian's cross compiler
# (g++-mips64el-linux-gnuabi64); ICU built from Debian's source
# package by scripts/icu-cross mips64el, GoogleTest from /usr/src/googletest.
#
#   cmake -S . -B build-mips64el -DCMAKE_TOOLCHAIN_FILE=cmake/mips64el-linux-gnuabi64.cmake
#
# The tests run through qemu-mips64el (package qemu-user); scripts/test-cross mips64el
# builds and runs them. What is shared: cmake/debian-cross.cmake.
set(CMAKE_SYSTEM_PROCESSOR mips64)
set(TUVOLO_CROSS_TRIPLE mips64el-linux-gnuabi64)
set(TUVOLO_CROSS_QEMU qemu-mips64el)
set(TUVOLO_CROSS_ICU mips64el)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
