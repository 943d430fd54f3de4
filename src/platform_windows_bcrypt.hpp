// BCryptGenRandom for the Windows platform files, taken at run time from
// System32's bcrypt.dll. bcrypt.dll is not one of Windows' KnownDLLs, so an
// import of it would be looked for beside the executable first, and a
// bcrypt.dll put there would run inside the process; loaded this way, with
// LOAD_LIBRARY_SEARCH_SYSTEM32, neither it nor the DLLs it needs come from
// anywhere but System32. The library stays loaded until the process ends.
#pragma once

#include <windows.h>
// Needs the definitions of <windows.h> first.
#include <bcrypt.h>

#include <expected>

#include "platform.hpp"

namespace platform::windows {

using GenRandom = NTSTATUS(WINAPI*)(BCRYPT_ALG_HANDLE, PUCHAR, ULONG, ULONG);

// BCryptGenRandom, or the failure to get it.
inline std::expected<GenRandom, SystemError> load_gen_random() {
  const HMODULE library = ::LoadLibraryExW(L"bcrypt.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (library == nullptr) return std::unexpected(system_error(static_cast<int>(::GetLastError())));
  const FARPROC found = ::GetProcAddress(library, "BCryptGenRandom");
  if (found == nullptr) return std::unexpected(system_error(static_cast<int>(::GetLastError())));
  // GetProcAddress gives every export one pointer type; this one has the
  // signature that <bcrypt.h> declares.
  return reinterpret_cast<GenRandom>(reinterpret_cast<void*>(found));
}

}  // namespace platform::windows
