// POSIX random bytes for the platform layer. In a file of its own so that a
// test program can link a random source of its own in its place (tests/).
#include "platform.hpp"

#include <cerrno>

// getrandom where the system has it (Linux, the BSDs); otherwise, and with
// TUVOLO_POSIX_FALLBACKS, the portable way: reading /dev/urandom.
#if __has_include(<sys/random.h>) && !defined(TUVOLO_POSIX_FALLBACKS)
#define TUVOLO_GETRANDOM 1
#include <sys/random.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace platform {

#ifdef TUVOLO_GETRANDOM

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

#else

std::expected<void, SystemError> random_bytes(std::span<std::uint8_t> out) {
  int fd;
  do {
    fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return std::unexpected(system_error(errno));
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } const closer{fd};
  while (!out.empty()) {
    const ssize_t got = ::read(fd, out.data(), out.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(system_error(errno));
    }
    if (got == 0) return std::unexpected(system_error(EIO));  // never at the end, but not forever
    out = out.subspan(static_cast<std::size_t>(got));
  }
  return {};
}

#endif

}  // namespace platform
