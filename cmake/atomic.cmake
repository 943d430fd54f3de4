# 64-bit atomics on targets whose processor has no 64-bit atomic
# instructions (Debian's armel and mipsel): GCC turns them into calls of
# libatomic (__atomic_load_8, __atomic_fetch_add_8), which g++ does not link
# by itself. The check links a program that loads and increments a 64-bit
# atomic, first as it is, then with libatomic; where only the second links,
# every target of the project links libatomic (through tuvolo_options). On
# every other target it is left out.
include(CheckCXXSourceCompiles)
set(tuvolo_atomic_program [[
#include <atomic>
#include <cstdint>
std::atomic<std::uint64_t> counter{0};
int main() {
  ++counter;
  return static_cast<int>(counter.load() & 1u) - 1;
}
]])
check_cxx_source_compiles("${tuvolo_atomic_program}" TUVOLO_ATOMIC64_LINKS)
if(NOT TUVOLO_ATOMIC64_LINKS)
  set(CMAKE_REQUIRED_LIBRARIES atomic)
  check_cxx_source_compiles("${tuvolo_atomic_program}" TUVOLO_ATOMIC64_LINKS_WITH_LIBATOMIC)
  unset(CMAKE_REQUIRED_LIBRARIES)
  if(NOT TUVOLO_ATOMIC64_LINKS_WITH_LIBATOMIC)
    message(FATAL_ERROR "64-bit atomics link neither alone nor with libatomic")
  endif()
  target_link_libraries(tuvolo_options INTERFACE atomic)
endif()
