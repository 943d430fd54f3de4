# Cross-compiling for 32-bit ARM Linux with hardware
# floating point (Debian's armhf, ARMv7) with Debian's cross compiler
# (g++-arm-linux-gnueabihf) and the armhf
# libraries of Debian's multiarch (libicu-dev:armhf, libgtest-dev:armhf).
#
#   cmake -S . -B build-armhf -DCMAKE_TOOLCHAIN_FILE=cmake/arm-linux-gnueabihf.cmake
#
# The tests run through qemu-arm (package qemu-user); scripts/test-cross armhf
# builds and runs them. What is shared: cmake/debian-cross.cmake.
set(CMAKE_SYSTEM_PROCESSOR arm)
set(TUVOLO_CROSS_TRIPLE arm-linux-gnueabihf)
set(TUVOLO_CROSS_QEMU qemu-arm)
set(TUVOLO_CROSS_ICU "")
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
