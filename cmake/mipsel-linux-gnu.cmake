# Cross-compiling for 32-bit little-endian MIPS Linux
# (Debian's mipsel) with Debian's cross compiler
# (g++-mipsel-linux-gnu); ICU built from Debian's source package
# by scripts/icu-cross mipsel, GoogleTest from /usr/src/googletest.
#
#   cmake -S . -B build-mipsel -DCMAKE_TOOLCHAIN_FILE=cmake/mipsel-linux-gnu.cmake
#
# The tests run through qemu-mipsel (package qemu-user); scripts/test-cross mipsel
# builds and runs them. What is shared: cmake/debian-cross.cmake.
set(CMAKE_SYSTEM_PROCESSOR mipsel)
set(TUVOLO_CROSS_TRIPLE mipsel-linux-gnu)
set(TUVOLO_CROSS_QEMU qemu-mipsel)
set(TUVOLO_CROSS_ICU mipsel)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
