#include "website.hpp"

#include <unicode/uchar.h>

#include <array>
#include <cstddef>

#include "url.hpp"
#include "utf8.hpp"

namespace website {
namespace {

constexpr std::string_view http = "http";

// Besides word characters, an address run may hold these sixteen.
constexpr std::string_view address_punctuation = "/:;%#$&?()~.=+-_";

// A word character in the Unicode sense: alphabetic, a mark, a decimal
// digit, connector punctuation or one of the two join controls.
bool is_word_char(UChar32 c) {
  if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC) || u_hasBinaryProperty(c, UCHAR_JOIN_CONTROL)) return true;
  return (U_GET_GC_MASK(c) & (U_GC_M_MASK | U_GC_ND_MASK | U_GC_PC_MASK)) != 0;
}

// Address characters among the ASCII bytes, taken from the same rules as for
// every other character, so that the fast path cannot disagree with them.
// The bytes from 0x80 up are false here: they start a sequence that the
// slow path decodes.
const std::array<bool, 256>& ascii_address_chars() {
  static const std::array<bool, 256> table = [] {
    std::array<bool, 256> result{};
    for (std::size_t c = 0; c < 0x80; ++c) {
      result[c] = is_word_char(static_cast<UChar32>(c)) ||
                  address_punctuation.find(static_cast<char>(c)) != std::string_view::npos;
    }
    return result;
  }();
  return table;
}

// Bytes of address characters at the start of text. A byte that starts no
// valid UTF-8 sequence ends the run.
std::size_t address_run_length(std::string_view text) {
  const auto& ascii = ascii_address_chars();
  std::size_t pos = 0;
  for (;;) {
    // Runs of ASCII address characters take one table look-up per byte.
    while (pos < text.size() && ascii[static_cast<unsigned char>(text[pos])]) ++pos;
    if (pos == text.size() || static_cast<unsigned char>(text[pos]) < 0x80) return pos;
    const std::size_t length = utf8::sequence_length(text.substr(pos));
    if (length == 0 || !is_word_char(static_cast<UChar32>(utf8::decode(text.substr(pos, length))))) return pos;
    pos += length;
  }
}

// Bytes of "http://" or "https://" at the start of text, or 0.
std::size_t scheme_length(std::string_view text) {
  if (text.starts_with("http://")) return 7;
  if (text.starts_with("https://")) return 8;
  return 0;
}

// The address run that starts at the front of text, or an empty view when
// none does (the scheme must be followed by at least one address character).
std::string_view run_at(std::string_view text) {
  const std::size_t scheme = scheme_length(text);
  if (scheme == 0) return {};
  const std::size_t rest = address_run_length(text.substr(scheme));
  if (rest == 0) return {};
  return text.substr(0, scheme + rest);
}

}  // namespace

std::string_view find_address(std::string_view text) {
  std::size_t pos = text.find(http);
  while (pos != std::string_view::npos) {
    const std::string_view run = run_at(text.substr(pos));
    if (run.empty()) {
      // No run starts here; one may start at the very next character.
      pos = text.find(http, pos + 1);
      continue;
    }
    if (url::parses(run)) return run;
    // Runs do not overlap: the search goes on behind the refused one.
    pos = text.find(http, pos + run.size());
  }
  return fallback_address;
}

}  // namespace website
