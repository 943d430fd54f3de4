// A bcrypt.dll of the test's own, planted where a DLL must never be taken
// from (planted_dll_test.sh). Once loaded it says so on standard error, and
// its BCryptGenRandom gives 0x42 bytes, so that identifiers made from it are
// all the same: either shows that the planted DLL ran inside tuvolo.exe.
#include <windows.h>

namespace {

constexpr char marker[] = "planted bcrypt.dll loaded\n";

void announce() {
  DWORD written = 0;
  ::WriteFile(::GetStdHandle(STD_ERROR_HANDLE), marker, sizeof marker - 1, &written, nullptr);
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) announce();
  return TRUE;
}

extern "C" __declspec(dllexport) LONG WINAPI BCryptGenRandom(void*, unsigned char* buffer, ULONG count, ULONG) {
  for (ULONG i = 0; i < count; ++i) buffer[i] = 0x42;
  return 0;
}
