// POSIX random bytes for the platform layer. In a file of its own so that a
// test program can link a random source of its own in its place (tests/).
#include "platform.hpp"

#include <cerrno>
#include <sys/random.h>

namespace platform {

std::expected<void, SystemError> random_bytes(std::span<std::uint8_t> out) {
  while (!out.empty()) {
    const ssize_t got = ::getrandom(out.data(), out.size(), 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(system_error(errno));
    }
    out = out.subspan(static_cast<std::size_t>(got));
  }
  return {};
}

}  // namespace platform
