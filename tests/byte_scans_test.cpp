// The byte scans' twins against each other and against a byte-by-byte
// reading of what they find: every byte value at every position of a block
// and of the blocks around it, so that the word-at-a-time twins, which only
// other processors run, are checked on every build.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "json_escape.hpp"
#include "json_scan.hpp"
#include "tsv_scan.hpp"
#include "url_scan.hpp"

namespace {

// One twin of a scan under test, named for the failure messages.
template <typename Function>
struct Twin {
  const char* name;
  Function scan;
};

// Each list begins with the portable plain twin, and the SSE2 one joins it where the build defines
// TUVOLO_HAVE_SSE2. A test loops over the list, so it needs no condition of its own.
template <typename Function>
using Twins = std::vector<Twin<Function>>;

// A text of size bytes of filler with value at position, followed by
// padding that no scan may count (scans may read, not use, a block past the
// end).
std::string text_with(std::size_t size, char filler, std::size_t position, char value) {
  std::string text(size, filler);
  // A position at or past the end places nothing and leaves pure filler. The tests use this for
  // the empty text and for the position just behind a block.
  if (position < size) text[position] = value;
  return text;
}

std::string padded(std::string text, char pad = '\x80') {
  // With 80 more bytes, a 64-byte block loaded from any byte of the text still lies inside the
  // string.
  text.append(80, pad);
  return text;
}

// Bit i for each byte i of the 64 from data for which test holds.
std::uint64_t reference_bits(const char* data, const std::function<bool(unsigned char)>& test) {
  std::uint64_t bits = 0;
  for (int i = 0; i < 64; ++i) {
    // The cast keeps bytes from 0x80 on from turning negative where char is signed. The one must
    // be 64 bits wide, since an int cannot be shifted by 32 or more: a tab at byte 40 has to set
    // bit 40.
    if (test(static_cast<unsigned char>(data[i]))) bits |= std::uint64_t{1} << i;
  }
  return bits;
}

// ---------------------------------------------------------------------------
// TSV: tabs, line ends and non-ASCII bytes of a 64-byte block.

struct TsvTwin {
  std::uint64_t (*stops)(const char*);
  std::uint64_t (*candidates)(const char*);
  std::uint64_t (*highs)(const char*);
  // Zero or nonzero is all the test asks of this one; which bits are set is left to the twin.
  std::uint64_t (*any_high)(const char*);
};

// The four functions share one signature, so two of them listed in the wrong order would still
// compile. Keep the order of the fields in TsvTwin.
Twins<TsvTwin> tsv_twins() {
  namespace scan = tsv::scan;
  Twins<TsvTwin> twins{{"plain", {scan::plain::stop_bytes, scan::plain::stop_candidates, scan::plain::high_bytes,
                                  scan::plain::any_high_byte}}};
#if defined(TUVOLO_HAVE_SSE2)
  twins.push_back({"sse2", {scan::sse2::stop_bytes, scan::sse2::stop_candidates, scan::sse2::high_bytes,
                            scan::sse2::any_high_byte}});
#endif
  return twins;
}

TEST(ByteScans, TsvBlockMarksEveryByteValueAtEveryPosition) {
  const auto is_stop = [](unsigned char c) { return c == '\t' || c == '\n' || c == '\r'; };
  const auto is_high = [](unsigned char c) { return c >= 0x80; };
  // With 'a' the tested byte can be the one mark in an empty mask. With 0xC3 or a tab it can be
  // the one gap in a full mask, which shows a neighbour's result spilling over.
  for (const char filler : {'a', '\xC3', '\t'}) {
    // Position 64 lies in the next block: nothing of it may show.
    for (std::size_t position = 0; position <= 64; ++position) {
      for (int value = 0; value < 256; ++value) {
        // Line feeds are stops themselves, so a twin that looked beyond byte 63 would pick up
        // marks that the reference lacks.
        const std::string text = padded(text_with(64, filler, position, static_cast<char>(value)), '\n');
        const std::uint64_t stops = reference_bits(text.data(), is_stop);
        const std::uint64_t highs = reference_bits(text.data(), is_high);
        for (const auto& [name, scan] : tsv_twins()) {
          SCOPED_TRACE(testing::Message() << name << " filler " << int(filler) << " byte " << value << " at "
                                          << position);
          ASSERT_EQ(scan.stops(text.data()), stops);
          ASSERT_EQ(scan.highs(text.data()), highs);
          ASSERT_EQ(scan.any_high(text.data()) != 0, highs != 0);
          // A wider net: every stop, and no byte outside 8 to 15.
          const std::uint64_t candidates = scan.candidates(text.data());
          // The first check asks that no stop is missing, the second limits the extras. Byte 0x0B
          // may be a candidate without being a stop; a blank, 0x20, may not.
          ASSERT_EQ(candidates & stops, stops);
          ASSERT_EQ(candidates & ~reference_bits(text.data(), [](unsigned char c) { return c >= 8 && c <= 15; }),
                    0u);
        }
      }
    }
  }
}

// ---------------------------------------------------------------------------
// JSON reader: plain string bytes, blanks and line feeds.

using RunEnd = std::size_t (*)(const char*, std::size_t, std::size_t);

// The run ends are indexes into the text, not lengths, and so is the after_last of the line feeds.
struct JsonTwin {
  RunEnd checked_run_end;
  RunEnd skipped_run_end;
  unsigned (*nonblank_marks)(const char*);
  // The number of bytes one call of nonblank_marks judges. It may differ between the twins, so the
  // expected result is worked out for each of them.
  std::size_t blank_block_size;
  json::scan::LineFeeds (*line_feeds)(const char*, std::size_t, std::size_t);
};

// The template argument picks the rule: true for strings whose bytes are checked, false for
// skipped ones. It has to agree with the table that reference_run_end chooses.
Twins<JsonTwin> json_twins() {
  namespace scan = json::scan;
  Twins<JsonTwin> twins{{"plain", {scan::plain::plain_run_end<true>, scan::plain::plain_run_end<false>,
                                   scan::plain::nonblank_marks, scan::plain::blank_block_size,
                                   scan::plain::count_line_feeds}}};
#if defined(TUVOLO_HAVE_SSE2)
  twins.push_back({"sse2", {scan::sse2::plain_run_end<true>, scan::sse2::plain_run_end<false>,
                            scan::sse2::nonblank_marks, scan::sse2::blank_block_size,
                            scan::sse2::count_line_feeds}});
#endif
  return twins;
}

// Returns from itself when the first byte already ends the run, and the text's size when nothing
// ends it. The tables come from json::scan, so this checks that the twins follow them, not that
// the tables are right.
std::size_t reference_run_end(std::string_view text, std::size_t from, bool checked) {
  const auto& plain = checked ? json::scan::plain_in_checked_string : json::scan::plain_in_skipped_string;
  while (from < text.size() && plain[static_cast<unsigned char>(text[from])]) ++from;
  return from;
}

TEST(ByteScans, JsonStringRunEndsAtEveryByteValueAtEveryPosition) {
  // Sizes across one, two and three blocks of either twin, from two starts.
  for (const std::size_t size : {7u, 8u, 9u, 15u, 16u, 17u, 31u, 33u, 40u}) {
    for (std::size_t position = 0; position < size; ++position) {
      for (int value = 0; value < 256; ++value) {
        const std::string text = text_with(size, 'a', position, static_cast<char>(value));
        // The twins get the padded buffer with the unpadded size, so an end inside the padding is
        // a mismatch.
        const std::string buffer = padded(text);
        // Starting at 1 with the odd byte at 0 shows that a byte before the start has no
        // influence.
        for (const std::size_t from : {std::size_t{0}, std::size_t{1}}) {
          for (const auto& [name, scan] : json_twins()) {
            SCOPED_TRACE(testing::Message() << name << " size " << size << " byte " << value << " at " << position
                                            << " from " << from);
            ASSERT_EQ(scan.checked_run_end(buffer.data(), from, size), reference_run_end(text, from, true));
            ASSERT_EQ(scan.skipped_run_end(buffer.data(), from, size), reference_run_end(text, from, false));
          }
        }
      }
    }
  }
}

TEST(ByteScans, JsonLeadingBlanksAtEveryByteValueAtEveryPosition) {
  for (const char blank : {' ', '\n', '\t', '\r'}) {
    for (std::size_t position = 0; position <= 16; ++position) {
      for (int value = 0; value < 256; ++value) {
        const std::string text = padded(text_with(16, blank, position, static_cast<char>(value)), ' ');
        const bool is_blank = value == ' ' || value == '\n' || value == '\t' || value == '\r';
        for (const auto& [name, scan] : json_twins()) {
          SCOPED_TRACE(testing::Message() << name << " byte " << value << " at " << position);
          // The lowest set bit is the first byte that is not blank. With a block of 8 bytes, an
          // 'x' at 5 gives 5, while an 'x' at 12 lies outside and gives 8. A block of blanks must
          // also give its full size, so the marks cannot simply be zero unless that size is the
          // width of unsigned.
          const std::size_t expected = is_blank ? scan.blank_block_size : std::min(position, scan.blank_block_size);
          ASSERT_EQ(static_cast<std::size_t>(std::countr_zero(scan.nonblank_marks(text.data()))), expected);
        }
      }
    }
  }
}

TEST(ByteScans, JsonLineFeedsCountedAcrossBlocks) {
  // Feeds at every position of 600 bytes (past the 255-block groups of
  // the SSE2 twin only for the long text), alone and in pairs.
  for (const std::size_t size : {5u, 16u, 63u, 600u, 5000u}) {
    // The first feed stays within the first 80 bytes, which bounds the run time; the second one
    // reaches the far end of the long texts.
    for (std::size_t first = 0; first < std::min<std::size_t>(size, 80); ++first) {
      // An equal second position means a single feed, and one past the end is left out below. For
      // size 5 and first 4, first + 17 is 21 and one feed remains.
      for (const std::size_t second : {first, first + 1, first + 17, size - 1}) {
        std::string text(size, 'x');
        text[first] = '\n';
        if (second < size) text[second] = '\n';
        // The search always succeeds, because first is below size. Feeds at 2 and 3 give 4, the
        // start of the line after the last feed.
        const std::size_t after_last = text.rfind('\n') + 1;
        // Both starts lie at or before the first feed, so no feed is lost, and a start of up to 3
        // shifts where the blocks fall.
        for (const std::size_t from : {std::size_t{0}, std::min(first, std::size_t{3})}) {
          if (from > first) continue;
          const auto feeds_from = static_cast<std::uint64_t>(std::count(text.begin() + from, text.end(), '\n'));
          for (const auto& [name, scan] : json_twins()) {
            SCOPED_TRACE(testing::Message() << name << " size " << size << " feeds at " << first << " and "
                                            << second << " from " << from);
            const json::scan::LineFeeds feeds = scan.line_feeds(text.data(), from, size);
            ASSERT_EQ(feeds.count, feeds_from);
            if (feeds_from > 0) {
              // Counted from the beginning of the text, whatever from is.
              ASSERT_EQ(feeds.after_last, after_last);
            }
          }
        }
      }
    }
  }
}

// ---------------------------------------------------------------------------
// URL checks: the host of the common form and its dotted IPv4 test.

using HostScan = url::scan::CommonHost (*)(std::string_view, std::size_t);
using Ipv4Test = bool (*)(std::string_view, std::size_t, std::size_t);

struct UrlTwin {
  HostScan host;
  Ipv4Test ipv4;
};

// The two functions belong together: host finds where the host ends, and ipv4 takes a start and
// such an end.
Twins<UrlTwin> url_twins() {
  namespace scan = url::scan;
  Twins<UrlTwin> twins{{"plain", {scan::plain::scan_common_host, scan::plain::common_ipv4_accepts}}};
#if defined(TUVOLO_HAVE_SSE2)
  twins.push_back({"sse2", {scan::sse2::scan_common_host, scan::sse2::common_ipv4_accepts}});
#endif
  return twins;
}

// Capitals are not host bytes here, so 'A' ends the host just as ':' or '/' does.
constexpr bool is_host_byte(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

TEST(ByteScans, UrlHostEndsAtEveryByteValueAtEveryPosition) {
  constexpr std::size_t start = 7;  // after "http://"
  // The sizes lie at and just past 8 and 16 bytes, where a scan by words or by vectors goes on to
  // its next block.
  for (const std::size_t host_size : {1u, 8u, 9u, 16u, 17u, 30u}) {
    for (const char filler : {'a', '.', '-'}) {
      for (std::size_t position = 0; position < host_size; ++position) {
        for (int value = 0; value < 256; ++value) {
          const std::string text =
              "http://" + text_with(host_size, filler, position, static_cast<char>(value)) + "/x";
          std::size_t end = start;
          while (end < text.size() && is_host_byte(static_cast<unsigned char>(text[end]))) ++end;
          // The index after the last dot before end, or start when there is no dot. For eight
          // bytes "aa.aaaaa" the dot is at 9, so last_label is 10 and end is 15. A dot as the last
          // host byte makes the two equal.
          std::size_t last_label = start;
          for (std::size_t i = start; i < end; ++i) {
            if (text[i] == '.') last_label = i + 1;
          }
          const bool hyphens = std::string_view(text).substr(start, end - start).find('-') != std::string_view::npos;
          for (const auto& [name, scan] : url_twins()) {
            SCOPED_TRACE(testing::Message() << name << " " << host_size << " of " << filler << ", byte " << value
                                            << " at " << position);
            const url::scan::CommonHost host = scan.host(text, start);
            ASSERT_EQ(host.end, end);
            ASSERT_EQ(host.last_label, last_label);
            // A twin may report hyphens where there are none, but must not miss one.
            ASSERT_TRUE(host.hyphens || !hyphens);  // "maybe": more is allowed
          }
        }
      }
    }
  }
}

TEST(ByteScans, UrlDottedQuadsWithEveryByteValueAtEveryPosition) {
  const std::vector<std::string> quads = {"1.2.3.4",     "10.0.0.1",        "192.168.100.200",
                                          "255.255.255.255", "249.250.199.9", "01.2.3.4"};
  for (const std::string& quad : quads) {
    for (std::size_t position = 0; position < quad.size(); ++position) {
      for (int value = 0; value < 256; ++value) {
        std::string host = quad;
        host[position] = static_cast<char>(value);
        // The host is tried at the very end of the text and with more behind it, as the bytes
        // after end must not change the answer.
        for (const std::string& after : {std::string(), std::string(":8000/stream/live")}) {
          const std::string text = "http://" + host + after;
          const std::size_t end = 7 + host.size();
          // The expectation comes from the plain check, whose own rules the next test holds to
          // fixed answers.
          const bool expected = url::scan::plain::is_dotted_decimal_quad(host);
          for (const auto& [name, scan] : url_twins()) {
            SCOPED_TRACE(testing::Message() << name << " " << text);
            ASSERT_EQ(scan.ipv4(text, 7, end), expected);
          }
        }
      }
    }
  }
}

TEST(ByteScans, UrlPlainDottedQuadFollowsTheNumberRules) {
  struct Case {
    std::string_view host;
    bool accepted;
  };
  for (const Case& c : {Case{"0.0.0.0", true}, {"255.255.255.255", true}, {"256.1.1.1", false},
                        {"1.2.3", false}, {"1.2.3.4.5", false}, {"1..2.3", false}, {"01.2.3.4", false},
                        {"1.2.3.4.", false}, {"1000.2.3.4", false}, {"199.249.250.255", true}}) {
    EXPECT_EQ(url::scan::plain::is_dotted_decimal_quad(c.host), c.accepted) << c.host;
  }
}

// ---------------------------------------------------------------------------
// The writer's escaping: the plain start of a text, found and copied.

using CopyPrefix = std::size_t (*)(char*, std::string_view);

Twins<CopyPrefix> escape_twins() {
  Twins<CopyPrefix> twins{{"plain", json_escape::plain::copy_plain_prefix}};
#if defined(TUVOLO_HAVE_SSE2)
  twins.push_back({"sse2", json_escape::sse2::copy_plain_prefix});
#endif
  return twins;
}

TEST(ByteScans, EscapePrefixAtEveryByteValueAtEveryPosition) {
  for (const std::size_t size : {0u, 1u, 7u, 8u, 9u, 15u, 16u, 17u, 24u, 31u, 33u}) {
    // The maximum lets size 0 run once per value instead of not at all.
    for (std::size_t position = 0; position < std::max<std::size_t>(size, 1); ++position) {
      for (int value = 0; value < 256; ++value) {
        const std::string text = text_with(size, 'a', position, static_cast<char>(value));
        std::size_t expected = 0;
        while (expected < size && !json_escape::needs_escape[static_cast<unsigned char>(text[expected])]) ++expected;
        SCOPED_TRACE(testing::Message() << "size " << size << " byte " << value << " at " << position);
        // The length alone and the copying twins must agree on the same prefix, so both are held
        // to one expectation.
        ASSERT_EQ(json_escape::plain_prefix_length(text), expected);
        for (const auto& [name, copy] : escape_twins()) {
          SCOPED_TRACE(name);
          // The 16 spare bytes leave a twin room to store beyond the prefix. What it leaves there
          // is not compared, so callers cannot rely on it.
          std::string room(size + 16, '#');
          ASSERT_EQ(copy(room.data(), text), expected);
          ASSERT_EQ(room.substr(0, expected), text.substr(0, expected));
        }
      }
    }
  }
}

}  // namespace
