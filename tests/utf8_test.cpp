#include "utf8.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

struct Case {
  std::string_view text;
  bool valid;
  // Bytes outside a valid sequence count as one character each, so "\xc3\xa9\xc3" gives 2: one for
  // the pair, one for the cut-off lead byte.
  std::size_t characters;
};

TEST(Utf8, ValidityAndCharacterCount) {
  const Case cases[] = {
      {"", true, 0},
      {"plain ascii text longer than a word", true, 35},
      {"caf\xc3\xa9", true, 4},
      {"\xe6\x97\xa5\xe6\x9c\xac", true, 2},
      {"\xf0\x9f\x8e\xb5", true, 1},           // U+1F3B5
      {"\xf4\x8f\xbf\xbf", true, 1},           // U+10FFFF
      {"\xef\xbb\xbf", true, 1},               // byte-order mark
      {"\xc0\xaf", false, 2},                  // overlong "/"
      {"\xe0\x80\xaf", false, 3},              // overlong three-byte form
      {"\xf0\x80\x80\xaf", false, 4},          // overlong four-byte form
      {"\xed\xa0\x80", false, 3},              // surrogate U+D800
      {"\xf4\x90\x80\x80", false, 4},          // above U+10FFFF
      {"\xf5\x80\x80\x80", false, 4},
      {"\x80", false, 1},                      // lone continuation byte
      {"a\xc3", false, 2},                     // cut short at the end
      {"\xe6\x97", false, 2},
      {"abcdefgh\xff" "abcdefgh", false, 17},  // fault behind a word of ASCII
      {"\xc3\xa9\xc3", false, 2},
  };
  for (const Case& c : cases) {
    // PrintToString escapes unprintable bytes, which keeps a failing row identifiable.
    EXPECT_EQ(utf8::is_valid(c.text), c.valid) << testing::PrintToString(std::string(c.text));
    EXPECT_EQ(utf8::count_characters(c.text), c.characters) << testing::PrintToString(std::string(c.text));
  }
}

// Only the sequence at the front is measured, so a trailing "x" adds nothing; 0 means that no
// complete sequence starts there, as with empty or cut-short text.
TEST(Utf8, SequenceLength) {
  EXPECT_EQ(utf8::sequence_length(""), 0u);
  EXPECT_EQ(utf8::sequence_length("a"), 1u);
  EXPECT_EQ(utf8::sequence_length("\xc3\xa9x"), 2u);
  EXPECT_EQ(utf8::sequence_length("\xe6\x97\xa5"), 3u);
  EXPECT_EQ(utf8::sequence_length("\xf0\x9f\x8e\xb5"), 4u);
  EXPECT_EQ(utf8::sequence_length("\xc3"), 0u);
}

// Every code point but the surrogates encodes to one valid sequence of the
// length its range gives, which decodes to it again.
TEST(Utf8, EncodesAndDecodesEveryCodePoint) {
  EXPECT_EQ([] { std::string out; utf8::append(out, U'\u00E9'); return out; }(), "\xc3\xa9");
  EXPECT_EQ([] { std::string out; utf8::append(out, U'\U0001F3B5'); return out; }(), "\xf0\x9f\x8e\xb5");
  EXPECT_EQ(utf8::decode("\xe6\x97\xa5"), U'\u65E5');
  std::string out;
  for (char32_t code = 0; code <= 0x10FFFF; ++code) {
    if (code >= 0xD800 && code <= 0xDFFF) continue;
    out.clear();
    utf8::append(out, code);
    const std::size_t length = code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
    ASSERT_EQ(out.size(), length) << static_cast<std::uint32_t>(code);
    ASSERT_EQ(utf8::sequence_length(out), length) << static_cast<std::uint32_t>(code);
    ASSERT_EQ(utf8::decode(out), code) << static_cast<std::uint32_t>(code);
  }
}

}  // namespace
