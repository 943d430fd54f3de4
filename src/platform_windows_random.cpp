// Windows random bytes for the platform layer. In a file of its own so that
// a test program can link a random source of its own in its place (tests/).
#include "platform.hpp"

#include <windows.h>
// Needs the definitions of <windows.h> first.
#include <bcrypt.h>

#include <algorithm>

namespace platform {
namespace {

// The largest count that one call of BCryptGenRandom is given; longer
// buffers are handled in several calls.
constexpr std::size_t max_chunk = 1u << 30;

}  // namespace

std::expected<void, std::uint32_t> random_bytes(std::span<std::uint8_t> out) {
  while (!out.empty()) {
    const std::size_t count = std::min(out.size(), max_chunk);
    const NTSTATUS status = ::BCryptGenRandom(nullptr, out.data(), static_cast<ULONG>(count),
                                              BCRYPT_USE_SYSTEM_PREFERRED_RNG);
    // Failure statuses have the top bit set; without it the code is a plain
    // positive number, like an errno.
    if (!BCRYPT_SUCCESS(status)) return std::unexpected(static_cast<std::uint32_t>(status) & 0x7FFFFFFFu);
    out = out.subspan(count);
  }
  return {};
}

}  // namespace platform
