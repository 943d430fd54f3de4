// Byte scans of the JSON reader, kept apart so that the reader's hot paths
// can be built into their callers: blanks and plain string bytes are found
// 16 bytes at a time with SSE2 (every x86-64), 8 at a time in a word elsewhere.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

// SSE2 is part of every x86-64; other targets scan a 64-bit word at a time
// (as x86-64 does too when built with TUVOLO_PORTABLE_SCAN, for testing).
#if (defined(__SSE2__) || defined(_M_X64)) && !defined(TUVOLO_PORTABLE_SCAN)
#define TUVOLO_SCAN_SSE2 1
#include <emmintrin.h>
#endif

// The scans that every value passes through are built into their callers;
// the rare continuations are kept out of them.
#if defined(__GNUC__)
#define TUVOLO_HOT_INLINE [[gnu::always_inline]] inline
#define TUVOLO_COLD [[gnu::noinline]]
#elif defined(_MSC_VER)
#define TUVOLO_HOT_INLINE __forceinline
#define TUVOLO_COLD __declspec(noinline)
#else
#define TUVOLO_HOT_INLINE inline
#define TUVOLO_COLD
#endif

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

inline constexpr std::uint64_t byte_ones = 0x0101010101010101;
inline constexpr std::uint64_t byte_highs = 0x8080808080808080;

// Eight bytes of data, the first in the lowest byte of the word.
inline std::uint64_t load_word(const char* data) {
  std::uint64_t word;
  std::memcpy(&word, data, sizeof word);
  if constexpr (std::endian::native == std::endian::big) word = std::byteswap(word);
  return word;
}

// The high bit of each byte of word that is below n (n <= 0x80). Bytes above
// the lowest marked one may be marked falsely; the lowest one is right.
constexpr std::uint64_t bytes_below(std::uint64_t word, std::uint64_t n) {
  return (word - byte_ones * n) & ~word & byte_highs;
}

// Index (0 to 7) of the byte whose high bit is the lowest one set in marks.
inline std::size_t first_marked_byte(std::uint64_t marks) {
  return static_cast<std::size_t>(std::countr_zero(marks)) / 8;
}

// The end of the run of plain string bytes in data[from, end), looked for
// many bytes at a time.
template <bool checked>
TUVOLO_HOT_INLINE std::size_t plain_run_end(const char* data, std::size_t from, std::size_t end) {
#if defined(TUVOLO_SCAN_SSE2)
  // Sixteen bytes at a time where SSE2 is part of the target (every x86-64).
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  while (end - from >= 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + from));
    __m128i special = _mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, backslash));
    if (checked) {
      // Signed: below 0x20 also catches 0x80 and above.
      special = _mm_or_si128(special, _mm_cmplt_epi8(bytes, _mm_set1_epi8(0x20)));
    } else {
      const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(bytes, _mm_set1_epi8(0x1F)), bytes);
      special = _mm_or_si128(special, control);
    }
    const auto marks = static_cast<unsigned>(_mm_movemask_epi8(special));
    if (marks != 0) return from + static_cast<std::size_t>(std::countr_zero(marks));
    from += 16;
  }
#endif
  while (end - from >= 8) {
    const std::uint64_t word = load_word(data + from);
    std::uint64_t special = bytes_below(word, 0x20) | bytes_below(word ^ (byte_ones * '"'), 1) |
                            bytes_below(word ^ (byte_ones * '\\'), 1);
    if (checked) special |= word & byte_highs;
    if (special != 0) return from + first_marked_byte(special);
    from += 8;
  }
  const std::array<bool, 256>& plain = checked ? plain_in_checked_string : plain_in_skipped_string;
  while (from < end && plain[static_cast<unsigned char>(data[from])]) ++from;
  return from;
}

// The high bit of each byte of word that equals byte, and of no other.
constexpr std::uint64_t bytes_equal(std::uint64_t word, char byte) {
  const std::uint64_t others = word ^ (byte_ones * static_cast<unsigned char>(byte));
  return ~(((others & ~byte_highs) + ~byte_highs) | others) & byte_highs;
}

#if defined(TUVOLO_SCAN_SSE2)
inline constexpr std::size_t blank_block_size = 16;

// One bit per byte of the sixteen at data that is not a blank, and bit 16
// set as well, so that the lowest bit set is always within 0 to 16.
TUVOLO_HOT_INLINE unsigned nonblank_marks(const char* data) {
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data));
  const __m128i blanks =
      _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(' ')),
                                _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n'))),
                   _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\t')),
                                _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\r'))));
  return (static_cast<unsigned>(_mm_movemask_epi8(blanks)) ^ 0xFFFFu) | 0x10000u;
}
#else
inline constexpr std::size_t blank_block_size = 8;

// One bit per byte of the eight at data that is not a blank, and bit 8 set
// as well, so that the lowest bit set is always within 0 to 8.
TUVOLO_HOT_INLINE unsigned nonblank_marks(const char* data) {
  const std::uint64_t word = load_word(data);
  const std::uint64_t blanks = bytes_equal(word, ' ') | bytes_equal(word, '\n') |
                               bytes_equal(word, '\t') | bytes_equal(word, '\r');
  const std::uint64_t others = (~blanks & byte_highs) >> 7;  // 0 or 1 in each byte
  // The multiplication gathers the eight bits into the top byte, the first lowest.
  return static_cast<unsigned>((others * 0x0102040810204080) >> 56) | 0x100u;
}
#endif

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
