// The writer's test for text that goes into a JSON string unchanged: station
// texts rarely hold a byte to escape, so they are tested many bytes at a
// time and copied while they are tested. The SSE2 twin takes sixteen bytes
// at once, the plain one a 64-bit word (bytes.hpp says which is active).
// Also the escape itself, which the console shows control characters with.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "bytes.hpp"
#include "compiler.hpp"

namespace json_escape {

// The bytes that a JSON string cannot hold as they stand: control characters,
// the double quote and the backslash.
inline constexpr std::array<bool, 256> needs_escape = [] {
  std::array<bool, 256> table{};
  for (std::size_t c = 0; c < 0x20; ++c) table[c] = true;
  table['"'] = true;
  table['\\'] = true;
  return table;
}();

// The escape \u00XX of a byte, in lowercase hex digits: how a JSON string
// holds a control character, and how the console shows one.
constexpr std::array<char, 6> unicode_escape(unsigned char byte) {
  constexpr std::string_view hex_digits = "0123456789abcdef";
  return {'\\', 'u', '0', '0', hex_digits[byte >> 4], hex_digits[byte & 0x0F]};
}

// True when one of the eight bytes of word needs an escape. (A borrow can
// mark a byte above a true hit, which does not change the answer.)
constexpr bool has_special_byte(std::uint64_t word) {
  return (bytes::below(word, 0x20) | bytes::below(word ^ bytes::repeated('"'), 1) |
          bytes::below(word ^ bytes::repeated('\\'), 1)) != 0;
}

inline constexpr std::size_t word_size = sizeof(std::uint64_t);

// Length of the leading part of text that goes out unchanged, tested eight
// bytes at a time. The last word overlaps the one before it rather than
// leaving a tail of single bytes.
TUVOLO_HOT_INLINE std::size_t plain_prefix_length(std::string_view text) {
  std::size_t i = 0;
  if (text.size() >= word_size) {
    for (; i + word_size <= text.size(); i += word_size)
      if (has_special_byte(bytes::load_word(text.data() + i))) break;
    if (i + word_size > text.size() && !has_special_byte(bytes::load_word(text.data() + text.size() - word_size)))
      return text.size();
  }
  while (i < text.size() && !needs_escape[static_cast<unsigned char>(text[i])]) ++i;
  return i;
}

namespace plain {

// Copies the plain start of text into room (which has 16 bytes to spare
// past text's size) while testing it, a word at a time; returns its length.
// Bytes past the plain part may be stored too: they are not counted, and
// later writes replace them.
TUVOLO_HOT_INLINE std::size_t copy_plain_prefix(char* room, std::string_view text) {
  std::size_t i = 0;
  for (; i + word_size <= text.size(); i += word_size) {
    const std::uint64_t word = bytes::load_word(text.data() + i);
    if (has_special_byte(word)) break;
    std::memcpy(room + i, text.data() + i, word_size);
  }
  // The last word overlaps the one before it rather than leaving single
  // bytes.
  const bool at_tail = i + word_size > text.size();
  if (at_tail && i < text.size() && text.size() >= word_size) {
    const std::size_t last = text.size() - word_size;
    if (!has_special_byte(bytes::load_word(text.data() + last))) {
      std::memcpy(room + last, text.data() + last, word_size);
      return text.size();
    }
  }
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (needs_escape[static_cast<unsigned char>(c)]) break;
    room[i] = c;
  }
  return i;
}

}  // namespace plain

#if defined(TUVOLO_HAVE_SSE2)
namespace sse2 {

inline constexpr std::size_t block_size = 16;

// Bit i is set when byte i of the block needs an escape.
TUVOLO_HOT_INLINE unsigned special_bytes(__m128i block) {
  using namespace bytes::sse2;
  return marks(_mm_or_si128(control(block), _mm_or_si128(equal(block, '"'), equal(block, '\\'))));
}

// The same as plain::copy_plain_prefix, 16 bytes at a time for a text of
// at least 16 bytes. The last block overlaps the one before it rather than
// leaving a tail.
TUVOLO_HOT_INLINE std::size_t copy_plain_prefix(char* room, std::string_view text) {
  if (text.size() < block_size) return plain::copy_plain_prefix(room, text);
  std::size_t at = 0;
  for (; at + block_size <= text.size(); at += block_size) {
    const __m128i block = bytes::sse2::load(text.data() + at);
    bytes::sse2::store(room + at, block);
    if (const unsigned special = special_bytes(block)) return at + static_cast<std::size_t>(std::countr_zero(special));
  }
  if (at == text.size()) return at;
  // The bytes before at are known to be plain, so the first special byte
  // of the last block lies at or behind at.
  const std::size_t last = text.size() - block_size;
  const __m128i block = bytes::sse2::load(text.data() + last);
  bytes::sse2::store(room + last, block);
  const unsigned special = special_bytes(block);
  return special == 0 ? text.size() : last + static_cast<std::size_t>(std::countr_zero(special));
}

}  // namespace sse2
#endif

namespace active = TUVOLO_ACTIVE_TWIN;

}  // namespace json_escape
