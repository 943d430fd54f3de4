// The streaming JSON reader on its own: how it uses its buffer, the values
// it accepts when skipping, decoding, and how found values are described.
#include "json.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Serves a text in pieces of at most chunk bytes and records every request.
class MemorySource {
 public:
  MemorySource(std::string_view text, std::size_t chunk) : text_(text), chunk_(chunk) {}

  std::expected<std::size_t, platform::SystemError> operator()(std::span<char> buffer) {
    requests.push_back(buffer.size());
    const std::size_t count = std::min({chunk_, buffer.size(), text_.size()});
    std::memcpy(buffer.data(), text_.data(), count);
    text_.remove_prefix(count);
    given.push_back(count);
    return count;
  }

  std::vector<std::size_t> requests;  // buffer sizes asked for
  std::vector<std::size_t> given;     // bytes handed out

 private:
  std::string_view text_;
  std::size_t chunk_;
};

// The document read as one string value: its decoded text, or the fault.
std::string read_top_string(std::string_view document, std::size_t chunk = 8192) {
  MemorySource source(document, chunk);
  json::Reader reader(std::ref(source));
  std::string text;
  if (auto read = json::read_document(reader, [&] { return reader.read_string(&text); }); !read) {
    return "fault: " + read.error().text;
  }
  return text;
}

// The document read as one skipped value: "ok" or the fault.
std::string skip_top_value(std::string_view document, std::size_t chunk = 8192) {
  MemorySource source(document, chunk);
  json::Reader reader(std::ref(source));
  if (auto read = json::read_document(reader, [&] { return reader.skip_value(); }); !read) {
    return read.error().text;
  }
  return "ok";
}

TEST(JsonError, TextEndsWithThePositionWhereTheFaultWasSeen) {
  EXPECT_EQ(skip_top_value("[1,\n\n]"), "trailing comma at line 3 column 1");
  EXPECT_EQ(skip_top_value("\n\n  nul"), "EOF while parsing a value at line 3 column 5");
}

TEST(JsonReader, FillsAn8192ByteBufferAndLooksOneByteAhead) {
  // A document of exactly one buffer: the second request only comes when the
  // end of the document has to be confirmed, and there is no third.
  std::string document = "\"" + std::string(json::Reader::buffer_size - 2, 'a') + "\"";
  MemorySource source(document, 1 << 20);
  json::Reader reader(std::ref(source));
  std::string text;
  ASSERT_TRUE(reader.begin_document());
  ASSERT_TRUE(reader.read_string(&text));
  EXPECT_EQ(source.requests, (std::vector<std::size_t>{8192}));
  ASSERT_TRUE(reader.end_document());
  EXPECT_EQ(source.requests, (std::vector<std::size_t>{8192, 8192}));
  EXPECT_EQ(source.given, (std::vector<std::size_t>{8192, 0}));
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

TEST(JsonReader, ChecksUtf8OfCharactersSplitByTheBuffer) {
  const std::string_view valid = "\"\xe2\x82\xac\xf0\x9f\x98\x80\"";
  const std::string_view broken = "\"\xe2\x82\xf0\x9f\x98\x80\"";
  for (const std::size_t chunk : {1, 2, 3, 8192}) {
    EXPECT_EQ(read_top_string(valid, chunk), valid.substr(1, valid.size() - 2)) << chunk;
    EXPECT_EQ(read_top_string(broken, chunk),
              "fault: invalid unicode code point at line 1 column 8")
        << chunk;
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
  MemorySource source(document, 8192);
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
