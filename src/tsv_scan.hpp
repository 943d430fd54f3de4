// The block scan of the TSV reader: for 64 bytes at once, bit i for byte i,
// where the tabs and line ends are and which bytes are not ASCII. The SSE2
// twin reads four 16-byte blocks, the plain one eight words (bytes.hpp says
// which is active).
#pragma once

#include <cstddef>
#include <cstdint>

#include "bytes.hpp"

namespace tsv::scan {

inline constexpr std::size_t block_size = 64;

namespace plain {

inline std::uint64_t word_part(const char* text, int part) { return bytes::load_word(text + 8 * part); }

// Tab, CR and LF.
inline std::uint64_t stop_bytes(const char* text) {
  std::uint64_t stops = 0;
  for (int part = 0; part < 8; ++part) {
    const std::uint64_t word = word_part(text, part);
    const std::uint64_t hits = bytes::equal(word, '\t') | bytes::equal(word, '\n') | bytes::equal(word, '\r');
    stops |= bytes::gather_high_bits(hits) << (8 * part);
  }
  return stops;
}

// At least the stop bytes, perhaps more (never bytes outside 8 to 15);
// words gain nothing from a wider net.
inline std::uint64_t stop_candidates(const char* text) { return stop_bytes(text); }

inline std::uint64_t high_bytes(const char* text) {
  std::uint64_t highs = 0;
  for (int part = 0; part < 8; ++part) highs |= bytes::gather_high_bits(word_part(text, part)) << (8 * part);
  return highs;
}

// Nonzero when some byte of the block is not ASCII: cheaper than their bits.
inline std::uint64_t any_high_byte(const char* text) {
  std::uint64_t all = 0;
  for (int part = 0; part < 8; ++part) all |= word_part(text, part);
  return all & bytes::high_bits;
}

}  // namespace plain

#if defined(TUVOLO_HAVE_SSE2)
namespace sse2 {

inline __m128i block_part(const char* text, int part) { return bytes::sse2::load(text + 16 * part); }

// A movemask's bits above the 16th are clear already.
inline std::uint64_t mask_bits(__m128i hits, int part) {
  return std::uint64_t{bytes::sse2::marks(hits)} << (16 * part);
}

// Tab (9) and CR (13) are the only bytes that OR 4 turns into 13.
inline std::uint64_t stop_bytes(const char* text) {
  const __m128i four = bytes::sse2::repeated(4);
  const __m128i carriage_return = bytes::sse2::repeated('\r');
  const __m128i line_feed = bytes::sse2::repeated('\n');
  std::uint64_t stops = 0;
  for (int part = 0; part < 4; ++part) {
    const __m128i block = block_part(text, part);
    stops |= mask_bits(_mm_or_si128(_mm_cmpeq_epi8(_mm_or_si128(block, four), carriage_return),
                                    _mm_cmpeq_epi8(block, line_feed)),
                       part);
  }
  return stops;
}

// Bytes 8 to 15, the only ones that OR 7 turns into 15: tab, CR and LF
// among them, at half the cost of telling those apart.
inline std::uint64_t stop_candidates(const char* text) {
  const __m128i seven = bytes::sse2::repeated(7);
  const __m128i fifteen = bytes::sse2::repeated(15);
  std::uint64_t candidates = 0;
  for (int part = 0; part < 4; ++part) {
    candidates |= mask_bits(_mm_cmpeq_epi8(_mm_or_si128(block_part(text, part), seven), fifteen), part);
  }
  return candidates;
}

inline std::uint64_t high_bytes(const char* text) {
  std::uint64_t highs = 0;
  for (int part = 0; part < 4; ++part) highs |= mask_bits(block_part(text, part), part);
  return highs;
}

inline std::uint64_t any_high_byte(const char* text) {
  const __m128i all = _mm_or_si128(_mm_or_si128(block_part(text, 0), block_part(text, 1)),
                                   _mm_or_si128(block_part(text, 2), block_part(text, 3)));
  return bytes::sse2::marks(all);
}

}  // namespace sse2
#endif

namespace active = TUVOLO_ACTIVE_TWIN;

}  // namespace tsv::scan
