// Byte scans of the JSON reader, kept apart so that the reader's hot paths
// can be built into their callers: blanks, plain string bytes and line
// feeds are found 16 bytes at a time with SSE2 (every x86-64), 8 at a time
// in a word elsewhere (bytes.hpp says which twin is active).
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "bytes.hpp"
#include "compiler.hpp"

namespace json::scan {

// Bytes that a string scan passes over without a second look: everything but
// the quote, the backslash and the control bytes; in a checked string also
// not the bytes of characters beyond ASCII, whose UTF-8 is checked.
constexpr std::array<bool, 256> plain_string_bytes(bool checked) {
  std::array<bool, 256> plain{};
  for (int byte = 0; byte < 256; ++byte) {
    plain[byte] = byte >= 0x20 && byte != '"' && byte != '\\' && (!checked || byte < 0x80);
  }
  return plain;
}
inline constexpr std::array<bool, 256> plain_in_checked_string = plain_string_bytes(true);
inline constexpr std::array<bool, 256> plain_in_skipped_string = plain_string_bytes(false);

// The line feeds in data[from, to): how many, and the index after the last.
struct LineFeeds {
  std::uint64_t count = 0;
  std::size_t after_last = 0;  // when count > 0
};

namespace plain {

// The end of the run of plain string bytes in data[from, end) (checked:
// ASCII only), eight bytes at a time.
template <bool checked>
TUVOLO_HOT_INLINE std::size_t plain_run_end(const char* data, std::size_t from, std::size_t end) {
  while (end - from >= 8) {
    const std::uint64_t word = bytes::load_word(data + from);
    std::uint64_t special = bytes::below(word, 0x20) | bytes::below(word ^ bytes::repeated('"'), 1) |
                            bytes::below(word ^ bytes::repeated('\\'), 1);
    if (checked) special |= word & bytes::high_bits;
    if (special != 0) return from + bytes::first_marked_byte(special);
    from += 8;
  }
  const std::array<bool, 256>& plain = checked ? plain_in_checked_string : plain_in_skipped_string;
  while (from < end && plain[static_cast<unsigned char>(data[from])]) ++from;
  return from;
}

inline constexpr std::size_t blank_block_size = 8;

// One bit per byte of the eight at data that is not a blank, and bit 8 set
// as well, so that the lowest bit set is always within 0 to 8.
TUVOLO_HOT_INLINE unsigned nonblank_marks(const char* data) {
  const std::uint64_t word = bytes::load_word(data);
  const std::uint64_t blanks = bytes::equal(word, ' ') | bytes::equal(word, '\n') |
                               bytes::equal(word, '\t') | bytes::equal(word, '\r');
  return static_cast<unsigned>(bytes::gather_high_bits(~blanks)) | 0x100u;
}

// Where the line feeds of data[from, to) are, counted eight bytes at a time.
inline LineFeeds count_line_feeds(const char* data, std::size_t from, std::size_t to) {
  LineFeeds feeds;
  std::size_t pos = from;
  for (; to - pos >= 8; pos += 8) {
    const std::uint64_t marks = bytes::equal(bytes::load_word(data + pos), '\n') >> 7;
    feeds.count += (marks * bytes::repeated(1)) >> 56;  // the sum of the eight 0-or-1 bytes
  }
  for (; pos < to; ++pos) feeds.count += data[pos] == '\n' ? 1 : 0;
  if (feeds.count == 0) return feeds;
  std::size_t after = to;
  while (data[after - 1] != '\n') --after;
  feeds.after_last = after;
  return feeds;
}

}  // namespace plain

#if defined(TUVOLO_HAVE_SSE2)
namespace sse2 {

// The same as plain::plain_run_end, sixteen bytes at a time.
template <bool checked>
TUVOLO_HOT_INLINE std::size_t plain_run_end(const char* data, std::size_t from, std::size_t end) {
  const __m128i quote = bytes::sse2::repeated('"');
  const __m128i backslash = bytes::sse2::repeated('\\');
  while (end - from >= 16) {
    const __m128i block = bytes::sse2::load(data + from);
    __m128i special = _mm_or_si128(_mm_cmpeq_epi8(block, quote), _mm_cmpeq_epi8(block, backslash));
    if (checked) {
      // Signed: below 0x20 also catches 0x80 and above.
      special = _mm_or_si128(special, _mm_cmplt_epi8(block, bytes::sse2::repeated(0x20)));
    } else {
      special = _mm_or_si128(special, bytes::sse2::control(block));
    }
    const unsigned marks = bytes::sse2::marks(special);
    if (marks != 0) return from + static_cast<std::size_t>(std::countr_zero(marks));
    from += 16;
  }
  return plain::plain_run_end<checked>(data, from, end);
}

inline constexpr std::size_t blank_block_size = 16;

// One bit per byte of the sixteen at data that is not a blank, and bit 16
// set as well, so that the lowest bit set is always within 0 to 16.
TUVOLO_HOT_INLINE unsigned nonblank_marks(const char* data) {
  using namespace bytes::sse2;
  const __m128i block = load(data);
  const __m128i blanks = _mm_or_si128(_mm_or_si128(equal(block, ' '), equal(block, '\n')),
                                      _mm_or_si128(equal(block, '\t'), equal(block, '\r')));
  return (marks(blanks) ^ 0xFFFFu) | 0x10000u;
}

// The same as plain::count_line_feeds, sixteen bytes at a time.
inline LineFeeds count_line_feeds(const char* data, std::size_t from, std::size_t to) {
  LineFeeds feeds;
  std::size_t pos = from;
  const __m128i feed = bytes::sse2::repeated('\n');
  while (to - pos >= 16) {
    // Each byte of sums counts the feeds of its lane, for at most 255 blocks.
    __m128i sums = _mm_setzero_si128();
    const std::size_t blocks = std::min<std::size_t>((to - pos) / 16, 255);
    auto feeds_at = [&](std::size_t at) { return _mm_cmpeq_epi8(bytes::sse2::load(data + at), feed); };
    std::size_t i = 0;
    for (; i + 4 <= blocks; i += 4, pos += 64) {
      const __m128i pair = _mm_add_epi8(feeds_at(pos), feeds_at(pos + 16));
      const __m128i other_pair = _mm_add_epi8(feeds_at(pos + 32), feeds_at(pos + 48));
      sums = _mm_sub_epi8(sums, _mm_add_epi8(pair, other_pair));
    }
    for (; i < blocks; ++i, pos += 16) sums = _mm_sub_epi8(sums, feeds_at(pos));
    const __m128i totals = _mm_sad_epu8(sums, _mm_setzero_si128());
    feeds.count += static_cast<std::uint64_t>(_mm_cvtsi128_si32(totals)) +
                   static_cast<std::uint64_t>(_mm_extract_epi16(totals, 4));
  }
  for (; pos < to; ++pos) feeds.count += data[pos] == '\n' ? 1 : 0;
  if (feeds.count == 0) return feeds;
  std::size_t after = to;
  for (; after - from >= 16; after -= 16) {
    const unsigned marks = bytes::sse2::marks(_mm_cmpeq_epi8(bytes::sse2::load(data + after - 16), feed));
    if (marks != 0) {
      feeds.after_last = after - 16 + static_cast<std::size_t>(std::bit_width(marks));
      return feeds;
    }
  }
  while (data[after - 1] != '\n') --after;
  feeds.after_last = after;
  return feeds;
}

}  // namespace sse2
#endif

namespace active = TUVOLO_ACTIVE_TWIN;
using active::blank_block_size;
using active::count_line_feeds;
using active::nonblank_marks;
using active::plain_run_end;

// The number of blanks at the start of the block at data (blank_block_size: all).
inline std::size_t leading_blanks(const char* data) {
  return static_cast<std::size_t>(std::countr_zero(nonblank_marks(data)));
}

template <typename Word>
inline Word load(const char* data) {
  Word word;
  std::memcpy(&word, data, sizeof word);
  return word;
}

// Keys are short: compared a word at a time in place (two overlapping words
// cover 4 to 16 bytes) rather than through a library call.
TUVOLO_HOT_INLINE bool same_text(std::string_view a, std::string_view b) {
  const std::size_t size = a.size();
  if (size != b.size()) return false;
  const char* x = a.data();
  const char* y = b.data();
  if (size >= 8) {
    for (std::size_t i = 0; i + 8 < size; i += 8) {
      if (load<std::uint64_t>(x + i) != load<std::uint64_t>(y + i)) return false;
    }
    return load<std::uint64_t>(x + size - 8) == load<std::uint64_t>(y + size - 8);
  }
  if (size >= 4) {
    return load<std::uint32_t>(x) == load<std::uint32_t>(y) &&
           load<std::uint32_t>(x + size - 4) == load<std::uint32_t>(y + size - 4);
  }
  for (std::size_t i = 0; i < size; ++i) {
    if (x[i] != y[i]) return false;
  }
  return true;
}

// The index of key among keys, or keys.size(). Keys mostly come in the
// table's order, so the one at guess is tried first; the rest are told
// apart by length and first byte before their bytes are compared.
TUVOLO_HOT_INLINE std::size_t index_of_key(std::span<const std::string_view> keys,
                                           std::string_view key, std::size_t guess) {
  if (guess < keys.size() && same_text(keys[guess], key)) return guess;
  for (std::size_t index = 0; index < keys.size(); ++index) {
    const std::string_view candidate = keys[index];
    if (candidate.size() != key.size() || (!key.empty() && candidate[0] != key[0])) continue;
    if (same_text(candidate, key)) return index;
  }
  return keys.size();
}

}  // namespace json::scan
