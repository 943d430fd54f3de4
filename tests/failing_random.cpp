// The random source of tuvolo_failing_random: tuvolo as it is, but with this
// file linked in place of the system's random source. The static core
// library then never brings in its own platform::random_bytes, which sits in
// a file of its own for this reason.
//
// The first request for identifiers gets its bytes, so that a short list
// converts as usual; every later one fails, as a broken random source would
// part-way through a long list. The few bytes of the random part of the
// writer's own file names are always given, so that the failure comes
// where the identifiers are made.
#include <atomic>
#include <random>

#include "failing_random.hpp"
#include "platform.hpp"

namespace platform {

std::expected<void, platform::SystemError> random_bytes(std::span<std::uint8_t> out) {
  static std::atomic<int> requests = 0;
  constexpr std::size_t name_part = 4;
  if (out.size() > name_part && requests.fetch_add(1) > 0) {
    return std::unexpected(system_error(failing_random::failure_code));
  }
  // Identifiers that differ are all that is needed of these bytes.
  std::minstd_rand bytes;
  for (std::uint8_t& byte : out) byte = static_cast<std::uint8_t>(bytes() >> 8);
  return {};
}

}  // namespace platform
