// Windows random bytes for the platform layer. In a file of its own so that
// a test program can link a random source of its own in its place (tests/).
#include "platform.hpp"

#include <algorithm>

#include "platform_windows_bcrypt.hpp"

namespace platform {
namespace {

// The largest count that one call of BCryptGenRandom is given; longer
// buffers are handled in several calls.
constexpr std::size_t max_chunk = 1u << 30;

}  // namespace

// The failure's number: the NTSTATUS of BCryptGenRandom with its top bit
// cleared, or the Win32 error code when bcrypt.dll or its BCryptGenRandom
// cannot be had (platform_windows_bcrypt.hpp); both are plain positive
// numbers, like an errno.
std::expected<void, SystemError> random_bytes(std::span<std::uint8_t> out) {
  // Loaded once, by the first caller; the conversion's threads share it.
  static const auto gen_random = windows::load_gen_random();
  if (out.empty()) return {};
  if (!gen_random) return std::unexpected(gen_random.error());
  while (!out.empty()) {
    const std::size_t count = std::min(out.size(), max_chunk);
    const NTSTATUS status =
        (*gen_random)(nullptr, out.data(), static_cast<ULONG>(count), BCRYPT_USE_SYSTEM_PREFERRED_RNG);
    if (!BCRYPT_SUCCESS(status)) return std::unexpected(system_error(static_cast<int>(status & 0x7FFFFFFF)));
    out = out.subspan(count);
  }
  return {};
}

}  // namespace platform
