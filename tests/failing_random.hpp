// What tuvolo_failing_random's random source does (failing_random.cpp).
#pragma once

#include <cstddef>

namespace failing_random {

// ENOSYS on Linux: the system offers no random source. Windows gives no
// meaning to the number; it is passed on as it is.
inline constexpr int failure_code = 38;

// The stations whose identifiers the first request, which succeeds, gets
// bytes for: the converter asks for 4,096 bytes, 16 per identifier, at a
// time.
inline constexpr std::size_t stations_served = 256;

}  // namespace failing_random
