// The URL check on arbitrary bytes: never crashes or reads out of bounds, and
// gives the same answer twice for the same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "url.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // An exact-size copy, so that any read past the end is caught.
  auto copy = std::make_unique<char[]>(size);
  std::copy(data, data + size, copy.get());
  const std::string_view text(copy.get(), size);
  const bool first = url::parses(text);
  if (url::parses(text) != first) std::abort();
  return 0;
}
