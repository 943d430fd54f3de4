# std::expected with clang and libstdc++ 12: the library offers it only when
# the compiler announces C++20 concepts in full, and clang 16 implements what
# <expected> needs but still announces the older value. When <expected> does
# not compile as it is, and raising the announcement makes it compile, every
# target is built with the raised announcement.
include(CheckCXXSourceCompiles)
include(CMakePushCheckState)

set(tuvolo_expected_probe [=[
#include <expected>
int main() { std::expected<int, int> value = 1; return *value - 1; }
]=])
# The probes compile at the project's language level.
set(CMAKE_CXX_STANDARD 23)
cmake_push_check_state(RESET)
check_cxx_source_compiles("${tuvolo_expected_probe}" TUVOLO_HAS_EXPECTED)
if(NOT TUVOLO_HAS_EXPECTED AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  set(tuvolo_concepts_flags -Wno-builtin-macro-redefined -U__cpp_concepts -D__cpp_concepts=202002L)
  string(JOIN " " CMAKE_REQUIRED_FLAGS ${tuvolo_concepts_flags})
  check_cxx_source_compiles("${tuvolo_expected_probe}" TUVOLO_HAS_EXPECTED_WITH_CONCEPTS)
  if(TUVOLO_HAS_EXPECTED_WITH_CONCEPTS)
    target_compile_options(tuvolo_options INTERFACE ${tuvolo_concepts_flags})
  endif()
endif()
cmake_pop_check_state()
unset(CMAKE_CXX_STANDARD)
