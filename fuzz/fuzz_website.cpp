// The web address search on arbitrary bytes: the result is either the
// fallback address or a run of the text that starts with "http" and that the
// URL check accepts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "url.hpp"
#include "website.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto copy = std::make_unique<char[]>(size);
  std::copy(data, data + size, copy.get());
  const std::string_view text(copy.get(), size);
  const std::string found = website::find_address(text);
  if (found == website::fallback_address) return 0;
  if (!found.starts_with("http://") && !found.starts_with("https://")) std::abort();
  if (text.find(found) == std::string_view::npos) std::abort();
  if (!url::parses(found)) std::abort();
  return 0;
}
