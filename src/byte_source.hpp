// Where the readers take their bytes from: a function that fills the span
// and returns how many bytes it put there, 0 at the end, or the system's
// error. A reader asks once per buffer refill, never per byte, so the
// call through std::function costs nothing that shows.
#pragma once

#include <cstddef>
#include <expected>
#include <functional>
#include <span>

#include "platform.hpp"

namespace byte_source {

using Source = std::function<std::expected<std::size_t, platform::SystemError>(std::span<char>)>;

// The bytes of an open file; the file must outlive the source.
inline Source of_file(platform::InputFile& file) {
  return [&file](std::span<char> buffer) { return file.read(buffer); };
}

}  // namespace byte_source
