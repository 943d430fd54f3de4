# GoogleTest for the test programs: the installed package on the build
# machine's own system; for a cross build, where none is installed for the
# target, built from Debian's sources (libgtest-dev) with the same toolchain.
find_package(GTest QUIET)
if(NOT TARGET GTest::gtest)
  set(TUVOLO_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources")
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(${TUVOLO_GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
endif()
if(NOT TARGET GTest::gtest)
  message(FATAL_ERROR "GoogleTest not found (Debian package libgtest-dev)")
endif()
include(GoogleTest)
