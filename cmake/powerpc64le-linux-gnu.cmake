# Cross-compiling for 64-bit little-endian POWER Linux
# (Debian's ppc64el) with Debian's cross compiler
# (g++-powerpc64le-linux-gnu) and the ppc64el
# libraries of Debian's multiarch (libicu-dev:ppc64el, libgtest-dev:ppc64el).
#
#   cmake -S . -B build-ppc64el -DCMAKE_TOOLCHAIN_FILE=cmake/powerpc64le-linux-gnu.cmake
#
# The tests run through qemu-ppc64le (package qemu-user); scripts/test-cross ppc64el
# builds and runs them. What is shared: cmake/debian-cross.cmake.
set(CMAKE_SYSTEM_PROCESSOR ppc64le)
set(TUVOLO_CROSS_TRIPLE powerpc64le-linux-gnu)
set(TUVOLO_CROSS_QEMU qemu-ppc64le)
set(TUVOLO_CROSS_ICU "")
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
