// The streaming JSON reader on its own: how it uses its buffer, the values
// it accepts when skipping, decoding, and how found values are described.
#include "json_inl.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "support/chunked_source.hpp"

namespace {

using testing_support::ChunkedSource;

// The document read as one string value: its decoded text, or the fault.
std::string read_top_string(std::string_view document, std::size_t chunk = 8192) {
  ChunkedSource source(document, chunk);
  json::Reader reader(std::ref(source));
  std::string text;
  if (auto read = json::read_document(reader, [&] { return reader.read_string(&text); }); !read) {
    return "fault: " + read.error().text;
  }
  return text;
}

// The document read as one skipped value: "ok" or the fault.
std::string skip_top_value(std::string_view document, std::size_t chunk = 8192) {
  ChunkedSource source(document, chunk);
  json::Reader reader(std::ref(source));
  if (auto read = json::read_document(reader, [&] { return reader.skip_value(); }); !read) {
    return read.error().text;
  }
  return "ok";
}

// A record's keys are one bit each of a 64-bit set: a table of more keys
// makes no record, at compile time.
static_assert(std::is_constructible_v<json::Record, std::string_view, const std::array<std::string_view, 64>&>);
static_assert(!std::is_constructible_v<json::Record, std::string_view, const std::array<std::string_view, 65>&>);

TEST(JsonError, TextEndsWithThePositionWhereTheFaultWasSeen) {
  EXPECT_EQ(skip_top_value("[1,\n\n]"), "trailing comma at line 3 column 1");
  EXPECT_EQ(skip_top_value("\n\n  nul"), "EOF while parsing a value at line 3 column 5");
}

TEST(JsonReader, FillsAn8192ByteBufferAndLooksOneByteAhead) {
  // A document of exactly one buffer: the second request only comes when the
  // end of the document has to be confirmed, and there is no third.
  std::string document = "\"" + std::string(json::Reader::buffer_size - 2, 'a') + "\"";
  ChunkedSource source(document, 1 << 20);
  source.keep_records();
  json::Reader reader(std::ref(source));
  std::string text;
  ASSERT_TRUE(reader.begin_document());
  ASSERT_TRUE(reader.read_string(&text));
  EXPECT_EQ(source.requests(), (std::vector<std::size_t>{8192}));
  ASSERT_TRUE(reader.end_document());
  EXPECT_EQ(source.requests(), (std::vector<std::size_t>{8192, 8192}));
  EXPECT_EQ(source.given(), (std::vector<std::size_t>{8192, 0}));
  EXPECT_EQ(text, document.substr(1, document.size() - 2));
}

TEST(JsonReader, DecodesEveryEscapeWhereverTheBufferEnds) {
  const std::string_view document =
      R"("a\"b\\c\/d\be\ff\ng\rh\ti\u0041\u00e9\u20ac\ud83d\ude00\u0000z")";
  const std::string expected(
      "a\"b\\c/d\be\ff\ng\rh\tiA\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\0z", 29);
  for (const std::size_t chunk : {1, 2, 5, 8192}) {
    EXPECT_EQ(read_top_string(document, chunk), expected) << chunk;
  }
}

// The reader's own UTF-8 check at every edge of the ranges a lead byte
// allows, each character whole in the buffer and split across refills
// (reads of 1, 2 and 3 bytes). A fault is reported at the closing quote.
TEST(JsonReader, ChecksUtf8AtEveryBoundaryWhereverTheBufferEnds) {
  struct Utf8Case {
    std::string_view what;
    std::string_view text;  // between the quotes
    bool valid;
  };
  const Utf8Case cases[] = {
      {"the first two-byte character", "\xc2\x80", true},
      {"the last two-byte character", "\xdf\xbf", true},
      {"the first three-byte character", "\xe0\xa0\x80", true},
      {"the last before the surrogates", "\xed\x9f\xbf", true},
      {"the first after the surrogates", "\xee\x80\x80", true},
      {"the first four-byte character", "\xf0\x90\x80\x80", true},
      {"the last character, U+10FFFF", "\xf4\x8f\xbf\xbf", true},
      {"a euro sign and an emoji", "\xe2\x82\xac\xf0\x9f\x98\x80", true},
      {"lead C0, overlong", "\xc0\x80", false},
      {"lead C1, overlong", "\xc1\xbf", false},
      {"E0 80, overlong", "\xe0\x80\x80", false},
      {"E0 9F, overlong", "\xe0\x9f\xbf", false},
      {"ED A0, a surrogate", "\xed\xa0\x80", false},
      {"ED BF, a surrogate", "\xed\xbf\xbf", false},
      {"F0 80, overlong", "\xf0\x80\x80\x80", false},
      {"F0 8F, overlong", "\xf0\x8f\xbf\xbf", false},
      {"F4 90, above U+10FFFF", "\xf4\x90\x80\x80", false},
      {"lead F5", "\xf5\x80\x80\x80", false},
      {"lead FF", "\xff", false},
      {"a continuation byte alone", "\x80", false},
      {"two-byte character cut short by the quote", "\xc2", false},
      {"three-byte character cut short by the quote", "\xe2\x82", false},
      {"four-byte character cut short by the quote", "\xf0\x9f\x98", false},
      {"three-byte character cut short by a letter", "\xe2\x82z", false},
      {"cut short by the next character", "\xe2\x82\xf0\x9f\x98\x80", false},
  };
  for (const Utf8Case& c : cases) {
    const std::string document = "\"" + std::string(c.text) + "\"";
    const std::string expected =
        c.valid ? std::string(c.text)
                : "fault: invalid unicode code point at line 1 column " + std::to_string(document.size());
    for (const std::size_t chunk : {1, 2, 3, 8192}) {
      EXPECT_EQ(read_top_string(document, chunk), expected) << c.what << ", reads of " << chunk;
    }
  }
}

// Well-formed values of every kind pass when skipped; nothing of them is
// examined beyond the syntax.
TEST(JsonReader, SkipsEveryWellFormedValue) {
  const std::string_view values[] = {
      "0", "-0", "12", "-3.25", "0.5e10", "1E+2", "1e-2", "-0.0e-0", "1e400", "true", "false",
      "null",
      R"("")", R"("\u00e9\ud800\udc00 \"\\\/\b\f\n\r\t")", "\"\xff\xfe\"", "[]", "{}", "[ ]",
      "{ }", R"([1,"a",[],{},[[null]],{"k":{"k":[true,false]}}])",
      R"({"a":1,"a":2,"":{"b":[{"c":"d"}]}})", " \r\n\t[ 1 , { \"x\" : 2 } ] \r\n\t",
  };
  for (const std::string_view value : values) {
    for (const std::size_t chunk : {1, 8192}) {
      EXPECT_EQ(skip_top_value(value, chunk), "ok") << value;
    }
  }
}

// Lines are counted from the line feeds passed, many at a time: runs of
// blanks longer than a buffer, buffers of nothing but line feeds, and a
// line feed that a fault is found at.
TEST(JsonReader, CountsTheLinesOfLongBlankRuns) {
  std::string crlf_lines;
  for (int i = 0; i < 3000; ++i) crlf_lines += " \r\n\t";
  const std::string feeds(20000, '\n');
  for (const std::size_t chunk : {1, 8192}) {
    EXPECT_EQ(skip_top_value(feeds + "x", chunk), "expected value at line 20001 column 1");
    EXPECT_EQ(skip_top_value(feeds.substr(0, 9000) + "[1,\n\n2 x]", chunk),
              "expected `,` or `]` at line 9003 column 3");
    EXPECT_EQ(skip_top_value(crlf_lines + "  ]", chunk), "expected value at line 3001 column 4");
    EXPECT_EQ(skip_top_value(feeds + "[]" + feeds + "x", chunk),
              "trailing characters at line 40001 column 1");
    EXPECT_EQ(read_top_string(feeds.substr(0, 300) + "\"ab\ncd\"", chunk),
              "fault: control character (\\u0000-\\u001F) found while parsing a string at line "
              "302 column 0");
  }
}

// The description of a number found where a string was expected, for texts
// too long for a plain conversion.
TEST(JsonReader, DescribesNumbersOfAnyLength) {
  const std::string tie = "1.00000000000000011102230246251565404236316680908203125";
  const std::string just_above_tie = tie + std::string(900, '0') + "1";
  // Built by appending: g++ 12 warns wrongly about a literal put in front
  // of a temporary string when optimising.
  const std::string many_zeros_then_one = std::string("0.").append(1000, '0').append("1e1001");
  const std::string huge = std::string("1").append(400, '0');
  const std::string tiny = std::string("0.").append(400, '0').append("1");
  struct Case {
    std::string number;
    std::string description;  // empty: out of range
  };
  const Case cases[] = {
      {tie, "floating point `1`"},
      {just_above_tie, "floating point `1.0000000000000002`"},
      {many_zeros_then_one, "floating point `1`"},
      {"-" + tiny, "floating point `-0`"},
      {"0e99999999999999999999", "floating point `0`"},
      {"123e-2", "floating point `1.23`"},
      {"1.7976931348623157e308", "floating point `17976931348623157" + std::string(292, '0') + "`"},
      {"5e-324", "floating point `0." + std::string(323, '0') + "5`"},
      {huge, ""},
      {"-" + huge + ".5", ""},
      {"1.7976931348623159e308", ""},
  };
  for (const Case& c : cases) {
    const std::string position = " at line 1 column " + std::to_string(c.number.size());
    const std::string expected =
        c.description.empty()
            ? "fault: number out of range" + position
            : "fault: invalid type: " + c.description + ", expected a string" + position;
    EXPECT_EQ(read_top_string(c.number), expected) << c.number.substr(0, 40);
  }
}

TEST(JsonReader, ShowsAFoundStringWithItsSpecialCharactersEscaped) {
  // U+0001, U+001F, U+007F, U+0080 and U+009F are shown as \u{..}; U+00A0
  // and everything after it as they are.
  const std::string_view document =
      "[\"\\u0001\\u001f\\u007f\\u0080\\u009f\xc2\xa0\xe2\x82\xac'\\\"\\\\\"]";
  ChunkedSource source(document, 8192);
  json::Reader reader(std::ref(source));
  ASSERT_TRUE(reader.begin_document());
  ASSERT_TRUE(reader.begin_sequence());
  ASSERT_EQ(reader.next_element(true), json::Reader::Step::value);
  EXPECT_FALSE(reader.begin_sequence());
  EXPECT_EQ(reader.error().text,
            "invalid type: string "
            "\"\\u{1}\\u{1f}\\u{7f}\\u{80}\\u{9f}\xc2\xa0\xe2\x82\xac'\\\"\\\\\", "
            "expected a sequence at line 1 column 43");
}

}  // namespace
