// Byte tricks shared by the scanners: a 64-bit word read as eight bytes, the
// tests that mark bytes in it, and the SSE2 sixteen-byte blocks that x86-64
// always has.
//
// Every scanner has a plain twin in namespace `plain` (word at a time, any
// target) and, where SSE2 is available, a fast one in namespace `sse2`; its
// namespace `active` names the one the program uses, chosen here once:
// `namespace active = TUVOLO_ACTIVE_TWIN;`. TUVOLO_PLAIN_BYTES makes the
// plain twins the active ones on every target; the SSE2 ones are still
// compiled where they can be, so that the tests compare the two.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
#define TUVOLO_HAVE_SSE2 1
#include <emmintrin.h>
#if !defined(TUVOLO_PLAIN_BYTES)
#define TUVOLO_USE_SSE2 1
#endif
#endif

#if defined(TUVOLO_USE_SSE2)
#define TUVOLO_ACTIVE_TWIN sse2
#else
#define TUVOLO_ACTIVE_TWIN plain
#endif

namespace bytes {

// value in each of the eight bytes of a word.
constexpr std::uint64_t repeated(std::uint8_t value) { return 0x0101010101010101ULL * value; }

inline constexpr std::uint64_t high_bits = repeated(0x80);

// Eight bytes from data, the first in the lowest byte of the word.
inline std::uint64_t load_word(const char* data) {
  std::uint64_t word;
  std::memcpy(&word, data, sizeof word);
  if constexpr (std::endian::native == std::endian::big) word = std::byteswap(word);
  return word;
}

// The high bit of each byte of word that is below n (n <= 0x80). A borrow
// may mark bytes above the lowest marked one falsely; the lowest is right.
constexpr std::uint64_t below(std::uint64_t word, std::uint8_t n) {
  return (word - repeated(n)) & ~word & high_bits;
}

// The high bit of every byte of word that is zero, exactly (no borrows).
constexpr std::uint64_t zero_bytes(std::uint64_t word) {
  return ~(((word & ~high_bits) + ~high_bits) | word | ~high_bits);
}

// The high bit of every byte of word that equals byte, exactly.
constexpr std::uint64_t equal(std::uint64_t word, char byte) {
  return zero_bytes(word ^ repeated(static_cast<std::uint8_t>(byte)));
}

// Bit 7 of each byte of low (all bytes below 0x80) set when that byte lies
// in [first, last].
constexpr std::uint64_t in_range(std::uint64_t low, std::uint8_t first, std::uint8_t last) {
  return (low + repeated(static_cast<std::uint8_t>(0x80 - first))) &
         ~(low + repeated(static_cast<std::uint8_t>(0x7F - last))) & high_bits;
}

// The high bits of the eight bytes as eight bits, the first byte lowest. The
// multiplier moves byte j's bit to bit 56 + j; no two products meet.
constexpr std::uint64_t gather_high_bits(std::uint64_t word) {
  return (((word & high_bits) >> 7) * 0x0102040810204080ULL) >> 56;
}

// Index (0 to 7) of the byte whose high bit is the lowest one set in marks.
inline std::size_t first_marked_byte(std::uint64_t marks) {
  return static_cast<std::size_t>(std::countr_zero(marks)) / 8;
}

// Asks the processor to fetch the cache line at address ahead of its use.
inline void prefetch(const void* address) {
#if defined(__GNUC__)
  __builtin_prefetch(address);
#elif defined(TUVOLO_HAVE_SSE2)
  _mm_prefetch(static_cast<const char*>(address), _MM_HINT_T0);
#else
  (void)address;
#endif
}

#if defined(TUVOLO_HAVE_SSE2)
namespace sse2 {

inline __m128i load(const char* data) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(data)); }

inline void store(char* data, __m128i block) { _mm_storeu_si128(reinterpret_cast<__m128i*>(data), block); }

inline __m128i repeated(char value) { return _mm_set1_epi8(value); }

// One bit per byte of the block, bit i for byte i: its high bit.
inline unsigned marks(__m128i block) { return static_cast<unsigned>(_mm_movemask_epi8(block)); }

inline __m128i equal(__m128i block, char byte) { return _mm_cmpeq_epi8(block, _mm_set1_epi8(byte)); }

// The bytes from 0x00 to 0x1F, compared unsigned.
inline __m128i control(__m128i block) {
  return _mm_cmpeq_epi8(_mm_min_epu8(block, _mm_set1_epi8(0x1F)), block);
}

}  // namespace sse2
#endif

}  // namespace bytes
