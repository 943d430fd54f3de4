// The web address search on arbitrary bytes. The result is the fallback
// address or a run of the text that starts with "http://" or "https://" and
// that the URL check accepts; it matches a plain left-to-right model of the
// search; the address alone finds itself; blanks around the text change
// nothing.
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "url.hpp"
#include "website.hpp"

namespace {

void fail(const char* what) {
  std::fprintf(stderr, "invariant broken: %s\n", what);
  std::abort();
}

std::string find_in_copy(std::string_view text) {
  // An exact-size copy, so that any read past the end is caught.
  auto copy = std::make_unique<char[]>(text.size());
  std::copy(text.begin(), text.end(), copy.get());
  return std::string(website::find_address(std::string_view(copy.get(), text.size())));
}

bool is_word_char(UChar32 c) {
  if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC) || u_hasBinaryProperty(c, UCHAR_JOIN_CONTROL)) return true;
  return (U_GET_GC_MASK(c) & (U_GC_M_MASK | U_GC_ND_MASK | U_GC_PC_MASK)) != 0;
}

constexpr std::string_view address_punctuation = "/:;%#$&?()~.=+-_";

// Bytes of address characters from start on, decoded one character at a
// time with ICU's own UTF-8 macro; an ill-formed sequence ends the run.
std::size_t run_end(std::string_view text, std::size_t start) {
  std::size_t pos = start;
  while (pos < text.size()) {
    std::int32_t next = static_cast<std::int32_t>(pos);
    UChar32 c;
    U8_NEXT(reinterpret_cast<const std::uint8_t*>(text.data()), next, static_cast<std::int32_t>(text.size()), c);
    if (c < 0) break;
    const bool punctuation = c < 0x80 && address_punctuation.find(static_cast<char>(c)) != std::string_view::npos;
    if (!punctuation && !is_word_char(c)) break;
    pos = static_cast<std::size_t>(next);
  }
  return pos;
}

// The search as plainly as it can be written: left to right, a refused run
// is stepped over as a whole.
std::string model(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::string_view rest = text.substr(pos);
    const std::size_t scheme = rest.starts_with("http://") ? 7 : rest.starts_with("https://") ? 8 : 0;
    const std::size_t end = scheme == 0 ? pos : run_end(text, pos + scheme);
    if (scheme == 0 || end == pos + scheme) {
      ++pos;
      continue;
    }
    const std::string_view run = text.substr(pos, end - pos);
    if (url::parses(run)) return std::string(run);
    pos = end;
  }
  return std::string(website::fallback_address);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string found = find_in_copy(text);
  if (found != model(text)) fail("the search differs from the model");
  if (find_in_copy(" " + std::string(text) + " ") != found) fail("blanks around the text changed the result");
  if (found == website::fallback_address) return 0;
  if (!found.starts_with("http://") && !found.starts_with("https://")) fail("the result does not start with http");
  if (text.find(found) == std::string_view::npos) fail("the result is not a run of the text");
  if (!url::parses(found)) fail("the result does not parse");
  if (find_in_copy(found) != found) fail("the address alone does not find itself");
  return 0;
}
