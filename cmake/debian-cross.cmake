# The part that the toolchain files of the Debian release architectures
# tested under qemu share (cmake/arm-linux-gnueabihf.cmake and its
# neighbours). Each of them sets, before it includes this file:
#
#   CMAKE_SYSTEM_PROCESSOR   the processor, as CMake names it
#   TUVOLO_CROSS_TRIPLE      the triple of Debian's cross compiler
#   TUVOLO_CROSS_QEMU        the qemu-user program that runs the target's code
#   TUVOLO_CROSS_ICU         empty: ICU and GoogleTest come from Debian's
#                            multiarch (libicu-dev:ARCH, libgtest-dev:ARCH);
#                            otherwise the scripts/icu-cross target whose ICU
#                            is built from Debian's source package and linked
#                            statically, GoogleTest then from /usr/src/googletest
#
# With multiarch the programs run on the multiarch C library with its own
# dynamic loader (as for arm64, cmake/aarch64-linux-gnu.cmake: the cross
# tree's loader is of an older glibc build). Without it every library comes
# from the cross tree /usr/TRIPLE, which qemu is pointed at with -L (as for
# s390x, cmake/s390x-linux-gnu.cmake).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${TUVOLO_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${TUVOLO_CROSS_TRIPLE}-g++)

set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(TUVOLO_QEMU NAMES ${TUVOLO_CROSS_QEMU} ${TUVOLO_CROSS_QEMU}-static)
if(TUVOLO_CROSS_ICU)
  set(CMAKE_FIND_ROOT_PATH /usr/${TUVOLO_CROSS_TRIPLE})
  if(TUVOLO_QEMU)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${TUVOLO_QEMU} -L /usr/${TUVOLO_CROSS_TRIPLE})
  endif()
else()
  # Multiarch keeps the target's libraries in /usr/lib/TRIPLE and their
  # headers in /usr/include and /usr/include/TRIPLE.
  set(CMAKE_LIBRARY_ARCHITECTURE ${TUVOLO_CROSS_TRIPLE})
  set(CMAKE_FIND_ROOT_PATH /usr/${TUVOLO_CROSS_TRIPLE} /)
  set(PKG_CONFIG_EXECUTABLE ${TUVOLO_CROSS_TRIPLE}-pkg-config CACHE FILEPATH "")
  if(TUVOLO_QEMU)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${TUVOLO_QEMU})
  endif()
endif()
