// The URL checks' fast scans of the common form of a stream address: the
// host read a block at a time, each byte's kind a bit of a mask, and a short
// dotted IPv4 address tested as one block. The SSE2 twin reads sixteen
// bytes at once, the plain one a 64-bit word (bytes.hpp says which is
// active).
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "bytes.hpp"
#include "compiler.hpp"

namespace url::scan {

// The eight bytes from offset, the first in the lowest byte; bytes past the
// end read as zero, which is no host byte. Needs offset < text.size() and
// text.size() >= 8.
TUVOLO_HOT_INLINE std::uint64_t word_at(std::string_view text, std::size_t offset) {
  const std::size_t start = std::min(offset, text.size() - 8);
  return bytes::load_word(text.data() + start) >> (8 * (offset - start));
}

// What the scan of a common host found. The zero bytes that word_at reads
// past the end of the text stop the scan there.
struct CommonHost {
  std::size_t end = 0;         // first byte after the host
  std::size_t last_label = 0;  // first byte of its last label
  bool hyphens = false;        // maybe a "-" in it (bytes after the host may add one)
};

// What a block of 8 or 16 bytes holds. Masks mark bit 7 of each byte for
// words and bit i for byte i for 16-byte blocks; take_block's bits is how
// many bits of a mask one byte takes.
struct BlockMarks {
  std::uint64_t stop;  // bytes that are no host bytes
  std::uint64_t dots;
  std::uint64_t hyphens;
};

// Takes one block into the scan. True when the host ends in it, with
// host.end set; host.last_label moves past every dot before the end.
template <unsigned bits>
TUVOLO_HOT_INLINE bool take_block(const BlockMarks& marks, std::size_t offset, CommonHost& host) {
  host.hyphens |= marks.hyphens != 0;
  // Only the bytes before the first that stops count (all of them when none
  // stops: the mask is then all ones).
  const std::uint64_t dots = marks.dots & ((marks.stop & -marks.stop) - 1);
  // Chosen without a branch: whether a block holds a dot is hard to guess.
  const std::size_t after_last_dot =
      offset + static_cast<std::size_t>(63 - std::countl_zero(dots)) / bits + 1;
  host.last_label = dots != 0 ? after_last_dot : host.last_label;
  if (marks.stop == 0) return false;
  host.end = offset + static_cast<std::size_t>(std::countr_zero(marks.stop)) / bits;
  return true;
}

// The marks of eight bytes as word_at reads them.
TUVOLO_HOT_INLINE BlockMarks word_marks(std::uint64_t word) {
  const std::uint64_t low = word & ~bytes::high_bits;
  const std::uint64_t hyphen_or_dot = bytes::in_range(low, '-', '.');
  // "-" is 0x2D and "." 0x2E: bit 0, moved up to bit 7, tells them apart.
  const std::uint64_t hyphens = hyphen_or_dot & (word << 7);
  const std::uint64_t host = bytes::in_range(low, 'a', 'z') | bytes::in_range(low, '0', '9') | hyphen_or_dot;
  // Non-ASCII bytes have bit 7 set, and their low bits may look like host bytes.
  return {(host ^ bytes::high_bits) | (word & bytes::high_bits), hyphen_or_dot & ~hyphens, hyphens};
}

namespace plain {

// Goes on with the scan of host from offset (< text.size(), text at least
// 8 bytes), eight bytes at a time.
TUVOLO_HOT_INLINE CommonHost go_on_with_host(std::string_view text, std::size_t offset, CommonHost host) {
  for (; offset < text.size(); offset += 8) {
    if (take_block<8>(word_marks(word_at(text, offset)), offset, host)) return host;
  }
  return host;
}

// Reads from start up to the first byte that is not a lowercase letter, a
// digit, "-" or ".", remembering where the last label starts.
TUVOLO_HOT_INLINE CommonHost scan_common_host(std::string_view text, std::size_t start) {
  return go_on_with_host(text, start, CommonHost{text.size(), start, false});
}

// Four decimal numbers of at most 255, without leading zeros (which would
// make them octal): the only IPv4 form the common path takes.
inline bool is_dotted_decimal_quad(std::string_view host) {
  std::size_t i = 0;
  for (int number = 1;; ++number) {
    const std::size_t start = i;
    unsigned value = 0;
    for (; i < host.size() && host[i] >= '0' && host[i] <= '9' && i - start < 3; ++i) {
      value = value * 10 + static_cast<unsigned>(host[i] - '0');
    }
    const std::size_t length = i - start;
    if (length == 0 || value > 255 || (length > 1 && host[start] == '0')) return false;
    if (i == host.size()) return number == 4;
    if (host[i] != '.' || number == 4) return false;
    ++i;
  }
}

// Whether text[start, end) is a dotted decimal IPv4 address.
TUVOLO_HOT_INLINE bool common_ipv4_accepts(std::string_view text, std::size_t start, std::size_t end) {
  return is_dotted_decimal_quad(text.substr(start, end - start));
}

}  // namespace plain

#if defined(TUVOLO_HAVE_SSE2)
namespace sse2 {

// The marks of the sixteen bytes from data.
TUVOLO_HOT_INLINE BlockMarks sixteen_byte_marks(const char* data) {
  const __m128i block = bytes::sse2::load(data);
  // Signed comparisons: bytes from 0x80 up are negative, so in no range.
  const auto in_range = [&block](char first, char last) {
    return _mm_and_si128(_mm_cmpgt_epi8(block, _mm_set1_epi8(static_cast<char>(first - 1))),
                         _mm_cmplt_epi8(block, _mm_set1_epi8(static_cast<char>(last + 1))));
  };
  const __m128i dots = bytes::sse2::equal(block, '.');
  const __m128i hyphens = bytes::sse2::equal(block, '-');
  const __m128i letters_or_digits = _mm_or_si128(in_range('a', 'z'), in_range('0', '9'));
  const __m128i host = _mm_or_si128(letters_or_digits, _mm_or_si128(dots, hyphens));
  return {std::uint64_t{bytes::sse2::marks(host) ^ 0xFFFF}, bytes::sse2::marks(dots), bytes::sse2::marks(hyphens)};
}

// The same as plain::scan_common_host, sixteen bytes at a time while they last.
TUVOLO_HOT_INLINE CommonHost scan_common_host(std::string_view text, std::size_t start) {
  CommonHost host{text.size(), start, false};
  std::size_t offset = start;
  for (; text.size() - offset >= 16; offset += 16) {
    if (take_block<1>(sixteen_byte_marks(text.data() + offset), offset, host)) return host;
  }
  return plain::go_on_with_host(text, offset, host);
}

// The same as plain::is_dotted_decimal_quad for the length (at most 15)
// bytes at data, with 16 bytes readable there: every rule becomes a test on
// masks of the bytes, so the varying lengths of the numbers cost no branches.
TUVOLO_HOT_INLINE bool is_dotted_decimal_quad(const char* data, std::size_t length) {
  const __m128i block = bytes::sse2::load(data);
  const unsigned inside = (1U << length) - 1;
  const auto marks = [inside](__m128i marked) { return bytes::sse2::marks(marked) & inside; };
  const auto equal = [&block](char c) { return bytes::sse2::equal(block, c); };
  const auto above = [&block](char c) { return _mm_cmpgt_epi8(block, _mm_set1_epi8(c)); };
  const unsigned dots = marks(equal('.'));
  const unsigned digits = marks(_mm_andnot_si128(above('9'), above('0' - 1)));
  const unsigned zeros = marks(equal('0'));
  const unsigned twos = marks(equal('2'));
  const unsigned fives = marks(equal('5'));
  const unsigned above_two = marks(above('2')) & digits;
  const unsigned above_five = marks(above('5')) & digits;
  // Bit i of (m >> k) tells about byte i + k.
  const unsigned starts = digits & ~(digits << 1);  // the first digit of each number
  const unsigned three_digits = starts & (digits >> 1) & (digits >> 2);
  const unsigned over_255 = above_two | (twos & ((above_five >> 1) | ((fives >> 1) & (above_five >> 2))));
  const bool bad = (dots | digits) != inside || std::popcount(dots) != 3 ||
                   (dots & (1U | (1U << (length - 1)) | (dots >> 1))) != 0 ||  // empty number
                   (digits & (digits >> 1) & (digits >> 2) & (digits >> 3)) != 0 ||
                   (starts & zeros & (digits >> 1)) != 0 || (three_digits & over_255) != 0;
  return !bad;
}

// Whether text[start, end) is a dotted decimal IPv4 address, reading it
// sixteen bytes at once where it can.
TUVOLO_HOT_INLINE bool common_ipv4_accepts(std::string_view text, std::size_t start, std::size_t end) {
  if (end - start <= 15 && text.size() - start >= 16) return is_dotted_decimal_quad(text.data() + start, end - start);
  return plain::common_ipv4_accepts(text, start, end);
}

}  // namespace sse2
#endif

namespace active = TUVOLO_ACTIVE_TWIN;

}  // namespace url::scan
