// The default station list reader on arbitrary bytes, fed from memory. For
// every input: the answer is the same whether the bytes come at once or in
// small pieces; a read failure at the end gives the same fault or the system
// error text; an error text is one of the reader's messages followed by
// " at line L column C" with L and C inside the input; a document that is
// accepted is well-formed JSON; the titles are valid UTF-8, and the set holds
// exactly the distinct titles.
#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <expected>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "json_inl.hpp"
#include "screamer_read.hpp"
#include "screamer_schema.hpp"
#include "support/chunked_source.hpp"
#include "utf8_model.hpp"

namespace {

using namespace screamer;

void fail(const char* what, std::string_view text = {}) {
  std::fprintf(stderr, "invariant broken: %s: %.*s\n", what, static_cast<int>(text.size()), text.data());
  std::abort();
}

constexpr std::string_view read_failure = "device gone (os error 5)";

using testing_support::ChunkedSource;

// The source must not be asked again once it has failed.
void check_asked_once_after_failing(const ChunkedSource& source) {
  if (source.failures_given() > 1) fail("the source was asked again after it failed");
}

using fuzz_model::valid_utf8;

// ---- The schema read a second time, keeping every title ----

using namespace screamer::schema;

bool read_string_record(json::Reader& reader, const json::Record& record) {
  return json::read_record(reader, record, [&](std::size_t) { return reader.read_string(nullptr); });
}

bool read_station(json::Reader& reader, std::vector<std::string>& titles) {
  return json::read_record(reader, station, [&](std::size_t field) {
    switch (field) {
      case title_field: return reader.read_string(&titles.emplace_back());
      case links_field: return read_string_record(reader, station_link);
      case tags_field: return json::read_sequence(reader, [&] { return reader.read_string(nullptr); });
      case endpoints_field:
        return json::read_sequence(reader, [&] { return read_string_record(reader, station_endlink); });
      default: return reader.read_string(nullptr);
    }
  });
}

std::expected<std::vector<std::string>, std::string> read_titles(byte_source::Source source) {
  json::Reader reader(std::move(source));
  std::vector<std::string> titles;
  const auto read = json::read_document(reader, [&] {
    return json::read_record(reader, default_stations, [&](std::size_t field) {
      if (field != stations_field) return reader.read_string(nullptr);
      return json::read_sequence(reader, [&] { return read_station(reader, titles); });
    });
  });
  if (!read) return std::unexpected(read.error().text);
  return titles;
}

// ---- JSON syntax, written out plainly ----

class Syntax {
 public:
  explicit Syntax(std::string_view text) : text_(text) {}

  bool document() {
    blanks();
    if (!value(0)) return false;
    blanks();
    return pos_ == text_.size();
  }

 private:
  static constexpr std::size_t max_depth = 100000;

  int peek() const { return pos_ < text_.size() ? static_cast<unsigned char>(text_[pos_]) : -1; }
  bool eat(char c) {
    if (peek() != static_cast<unsigned char>(c)) return false;
    ++pos_;
    return true;
  }
  void blanks() {
    while (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r') ++pos_;
  }
  bool digits() {
    const std::size_t start = pos_;
    while (peek() >= '0' && peek() <= '9') ++pos_;
    return pos_ > start;
  }
  bool literal(std::string_view word) {
    if (text_.substr(pos_, word.size()) != word) return false;
    pos_ += word.size();
    return true;
  }
  bool number() {
    eat('-');
    if (!eat('0') && !digits()) return false;
    if (eat('.') && !digits()) return false;
    if (eat('e') || eat('E')) {
      if (!eat('+')) eat('-');
      if (!digits()) return false;
    }
    return true;
  }
  bool string() {
    if (!eat('"')) return false;
    for (;;) {
      const int c = peek();
      if (c < 0x20) return false;  // the end, or a raw control byte
      ++pos_;
      if (c == '"') return true;
      if (c != '\\') continue;
      const int escape = peek();
      ++pos_;
      if (escape == 'u') {
        for (int i = 0; i < 4; ++i, ++pos_) {
          if (!std::isxdigit(peek())) return false;
        }
      } else if (escape < 0 || std::string_view("\"\\/bfnrt").find(static_cast<char>(escape)) == std::string_view::npos) {
        return false;
      }
    }
  }
  bool value(std::size_t depth) {
    if (depth > max_depth) return false;
    switch (peek()) {
      case '"': return string();
      case 't': return literal("true");
      case 'f': return literal("false");
      case 'n': return literal("null");
      case '[': return container(depth, ']');
      case '{': return container(depth, '}');
      default: return number();
    }
  }
  bool container(std::size_t depth, char close) {
    ++pos_;
    blanks();
    if (eat(close)) return true;
    for (;;) {
      if (close == '}') {
        if (!string()) return false;
        blanks();
        if (!eat(':')) return false;
        blanks();
      }
      if (!value(depth + 1)) return false;
      blanks();
      if (eat(close)) return true;
      if (!eat(',')) return false;
      blanks();
    }
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

// ---- Error texts ----

constexpr std::array<std::string_view, 19> syntax_messages = {
    "EOF while parsing a value",
    "EOF while parsing a list",
    "EOF while parsing an object",
    "EOF while parsing a string",
    "expected `:`",
    "expected `,` or `]`",
    "expected `,` or `}`",
    "expected ident",
    "expected value",
    "invalid escape",
    "invalid number",
    "number out of range",
    "invalid unicode code point",
    "control character (\\u0000-\\u001F) found while parsing a string",
    "key must be a string",
    "lone leading surrogate in hex escape",
    "unexpected end of hex escape",
    "trailing comma",
    "trailing characters",
};

bool is_key(std::string_view key) {
  for (const json::Record* record : {&default_stations, &station, &station_link, &station_endlink}) {
    if (std::find(record->keys.begin(), record->keys.end(), key) != record->keys.end()) return true;
  }
  return false;
}

bool is_schema_message(std::string_view message) {
  for (std::string_view lead : {"missing field `", "duplicate field `"}) {
    if (message.starts_with(lead) && message.ends_with('`')) {
      return is_key(message.substr(lead.size(), message.size() - lead.size() - 1));
    }
  }
  if (message.starts_with("invalid length ")) {
    for (std::string_view count : {", expected struct DefaultStations with 4 elements",
                                   ", expected struct Station with 6 elements",
                                   ", expected struct StationLink with 3 elements",
                                   ", expected struct StationEndlink with 1 element"}) {
      if (message.ends_with(count)) return true;
    }
    return false;
  }
  if (message.starts_with("invalid type: ")) {
    for (std::string_view expected : {", expected a string", ", expected a sequence",
                                      ", expected struct DefaultStations", ", expected struct Station",
                                      ", expected struct StationLink", ", expected struct StationEndlink"}) {
      if (message.ends_with(expected)) return true;
    }
    return false;
  }
  return false;
}

bool parse_number(std::string_view digits, std::uint64_t& number) {
  if (digits.empty() || (digits.size() > 1 && digits[0] == '0')) return false;
  const auto [end, code] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  return code == std::errc() && end == digits.data() + digits.size();
}

// Checks " at line L column C" at the end of text against the input: L is a
// line of the input, and C at most the bytes of that line with its line feed
// (the reader may look at a line feed before it begins the next line).
// Returns the text before the suffix.
std::string_view check_position(std::string_view text, std::string_view input) {
  const std::size_t at = text.rfind(" at line ");
  if (at == std::string_view::npos) fail("no position", text);
  const std::string_view suffix = text.substr(at + 9);
  const std::size_t column_at = suffix.find(" column ");
  if (column_at == std::string_view::npos) fail("no column", text);
  std::uint64_t line = 0;
  std::uint64_t column = 0;
  if (!parse_number(suffix.substr(0, column_at), line) || !parse_number(suffix.substr(column_at + 8), column)) {
    fail("a malformed position", text);
  }
  if (line == 0) fail("line 0", text);
  std::size_t start = 0;
  for (std::uint64_t i = 1; i < line; ++i) {
    const std::size_t feed = input.find('\n', start);
    if (feed == std::string_view::npos) fail("a line past the input", text);
    start = feed + 1;
  }
  const std::size_t feed = input.find('\n', start);
  const std::size_t length = feed == std::string_view::npos ? input.size() - start : feed - start + 1;
  if (column > length) fail("a column past its line", text);
  return text.substr(0, at);
}

void check_error(std::string_view text, std::string_view input, bool source_failed) {
  if (source_failed && text == read_failure) return;  // outside the document's value
  const std::string_view message = check_position(text, input);
  if (source_failed && message == read_failure) return;
  if (std::find(syntax_messages.begin(), syntax_messages.end(), message) != syntax_messages.end()) return;
  if (!is_schema_message(message)) fail("an unknown message", text);
}

std::uint32_t hash_of(std::span<const std::uint8_t> bytes) {
  std::uint32_t hash = 2166136261U;
  for (const std::uint8_t byte : bytes) hash = (hash ^ byte) * 16777619U;
  return hash;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  ChunkedSource whole(input, json::Reader::buffer_size);
  const failure::Result<StationNameSet> names = read_station_names(std::ref(whole));
  if (!names) check_error(names.error().text, input, false);
  if (names && !Syntax(input).document()) fail("accepted a document that is not well-formed JSON");

  // The same document with every title kept: the same answer, UTF-8 titles,
  // and the set holds exactly the distinct ones.
  ChunkedSource again(input, json::Reader::buffer_size);
  const auto titles = read_titles(std::ref(again));
  if (names.has_value() != titles.has_value()) fail("the title reader disagrees");
  if (!names && names.error().text != titles.error()) fail("the title reader's fault differs", titles.error());
  if (names) {
    const std::unordered_set<std::string> distinct(titles->begin(), titles->end());
    if (names->size() != distinct.size()) fail("the set does not hold the distinct titles");
    for (const std::string& title : *titles) {
      if (!valid_utf8(title)) fail("a title is not UTF-8", title);
      if (!names->contains(title)) fail("a title is missing from the set", title);
    }
  }

  // In small pieces, sizes taken from the input so that the fuzzer explores them.
  const std::uint32_t hash = hash_of(std::span(data, size));
  const bool fail_at_end = (hash >> 4) % 2 == 1;
  ChunkedSource pieces(input, 1 + hash % 13,
                       fail_at_end ? std::optional<std::string>(read_failure) : std::nullopt);
  const failure::Result<StationNameSet> piecewise = read_station_names(std::ref(pieces));
  check_asked_once_after_failing(pieces);
  if (!fail_at_end) {
    if (names.has_value() != piecewise.has_value() || (!names && names.error().text != piecewise.error().text)) {
      fail("reading in pieces gives another answer");
    }
    if (names && names->size() != piecewise->size()) fail("reading in pieces gives another set");
  } else {
    // Either the fault is found before the end, or the failure is the answer.
    if (piecewise) fail("a read failure went unnoticed");
    if (!names && names.error().text == piecewise.error().text) return 0;
    check_error(piecewise.error().text, input, true);
    const std::string& fault = piecewise.error().text;
    if (!fault.starts_with(read_failure)) fail("another fault than the read failure", fault);
  }
  return 0;
}
