// The stack protector's guard value and its failure for the Windows build,
// which GCC's -fstack-protector-strong code refers to. GCC's own libssp
// would provide them too, but it draws the guard through the old CryptoAPI
// before main, and that loads a crypto provider whose own imports are looked
// for beside the executable first (under Wine it takes a bcrypt.dll from
// there): a DLL planted there would run before the program could prevent it.
// Here the guard comes from System32's BCryptGenRandom alone.
#include <windows.h>

#include <cstdint>

#include "platform_windows_bcrypt.hpp"

extern "C" {

// The value before the constructor below replaces it; it stays the value
// only when the system gives no random bytes, and then the run stops anyway
// with the random source's failure once it makes identifiers.
std::uintptr_t __stack_chk_guard = 0x2b992ddfa23249d6;

// Called by a function whose guard was overwritten: its stack is no longer
// to be trusted, so the process ends at once, with no handler or destructor
// run, with the status that Windows gives a stack buffer overrun.
[[noreturn]] __attribute__((no_stack_protector)) void __stack_chk_fail() {
  static constexpr char message[] = "*** stack smashing detected ***: terminated\n";
  DWORD written = 0;
  ::WriteFile(::GetStdHandle(STD_ERROR_HANDLE), message, sizeof message - 1, &written, nullptr);
  ::TerminateProcess(::GetCurrentProcess(), STATUS_STACK_BUFFER_OVERRUN);
  __builtin_trap();
}

// The checked copy functions of _FORTIFY_SOURCE end here when a copy would
// overrun its destination.
[[noreturn]] __attribute__((no_stack_protector)) void __chk_fail() { __stack_chk_fail(); }

}  // extern "C"

namespace {

// Runs before the program's other constructors. No function that checks
// the guard is active while it changes: this one does not check it, and the
// start-up code that calls it is built without the protector.
__attribute__((constructor(101), no_stack_protector)) void set_stack_guard() {
  const auto gen_random = platform::windows::load_gen_random();
  if (!gen_random) return;
  std::uintptr_t guard = 0;
  if (BCRYPT_SUCCESS((*gen_random)(nullptr, reinterpret_cast<PUCHAR>(&guard), sizeof guard,
                                   BCRYPT_USE_SYSTEM_PREFERRED_RNG)) &&
      guard != 0) {
    __stack_chk_guard = guard;
  }
}

}  // namespace
