#include "json.hpp"

#include <algorithm>
#include <bit>
#include <cassert>
#include <charconv>
#include <cstring>
#include <limits>
#include <system_error>
#include <utility>

#include "ascii.hpp"
#include "compiler.hpp"
#include "json_inl.hpp"
#include "json_scan.hpp"
#include "utf8.hpp"

namespace json {
using namespace scan;
namespace {

constexpr std::string_view eof_in_value = "EOF while parsing a value";
constexpr std::string_view eof_in_list = "EOF while parsing a list";
constexpr std::string_view eof_in_object = "EOF while parsing an object";
constexpr std::string_view eof_in_string = "EOF while parsing a string";
constexpr std::string_view expected_colon = "expected `:`";
constexpr std::string_view expected_comma_or_bracket = "expected `,` or `]`";
constexpr std::string_view expected_comma_or_brace = "expected `,` or `}`";
constexpr std::string_view expected_ident = "expected ident";
constexpr std::string_view expected_value = "expected value";
constexpr std::string_view invalid_escape = "invalid escape";
constexpr std::string_view invalid_number = "invalid number";
constexpr std::string_view number_out_of_range = "number out of range";
constexpr std::string_view invalid_code_point = "invalid unicode code point";
constexpr std::string_view control_character =
    "control character (\\u0000-\\u001F) found while parsing a string";
constexpr std::string_view key_must_be_string = "key must be a string";
constexpr std::string_view lone_surrogate = "lone leading surrogate in hex escape";
constexpr std::string_view unexpected_end_of_hex = "unexpected end of hex escape";
constexpr std::string_view trailing_comma = "trailing comma";
constexpr std::string_view trailing_characters = "trailing characters";

// Out of the scans' way: most strings are only checked, not kept.
TUVOLO_COLD void append_text(std::string& out, const char* data, std::size_t size) {
  out.append(data, size);
}

bool is_high_surrogate(std::uint32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_surrogate(std::uint32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// UTF-8 checked a byte at a time, so that a character may straddle two
// buffer fills. A fault is only remembered: the string's syntax is still
// checked to its end, and the fault is reported at the closing quote.
class Utf8Check {
 public:
  bool pending() const noexcept { return needed_ > 0; }
  bool valid() const noexcept { return !broken_ && needed_ == 0; }

  // A byte of 0x80 or above where a character begins.
  void start(unsigned char byte) noexcept {
    if (broken_) return;
    low_ = 0x80;
    high_ = 0xBF;
    if (byte >= 0xC2 && byte <= 0xDF) {
      needed_ = 1;
    } else if (byte >= 0xE0 && byte <= 0xEF) {
      needed_ = 2;
      if (byte == 0xE0) low_ = 0xA0;   // overlong
      if (byte == 0xED) high_ = 0x9F;  // surrogates
    } else if (byte >= 0xF0 && byte <= 0xF4) {
      needed_ = 3;
      if (byte == 0xF0) low_ = 0x90;   // overlong
      if (byte == 0xF4) high_ = 0x8F;  // above U+10FFFF
    } else {
      broken_ = true;
    }
  }

  // The next byte while a character is pending. False when it does not
  // continue the character; the byte then still has to be read as itself.
  bool accept(unsigned char byte) noexcept {
    if (byte < low_ || byte > high_) {
      broken_ = true;
      needed_ = 0;
      return false;
    }
    --needed_;
    low_ = 0x80;
    high_ = 0xBF;
    return true;
  }

 private:
  int needed_ = 0;
  unsigned char low_ = 0x80;
  unsigned char high_ = 0xBF;
  bool broken_ = false;
};

void append_hex(std::string& out, unsigned value) {
  char digits[8];
  const auto result = std::to_chars(digits, digits + sizeof digits, value, 16);
  out.append(digits, result.ptr);
}

// The string as a found value is shown: quoted, with quote and backslash
// escaped and control characters made visible. text is valid UTF-8.
std::string describe_string(std::string_view text) {
  std::string shown = "string \"";
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    switch (byte) {
      case '"': shown += "\\\""; continue;
      case '\\': shown += "\\\\"; continue;
      case '\t': shown += "\\t"; continue;
      case '\r': shown += "\\r"; continue;
      case '\n': shown += "\\n"; continue;
      case '\0': shown += "\\0"; continue;
      default: break;
    }
    if (byte < 0x20 || byte == 0x7F) {
      shown += "\\u{";
      append_hex(shown, byte);
      shown += '}';
    } else if (byte == 0xC2 && i + 1 < text.size() &&
               static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
      // U+0080 to U+009F, the C1 controls (the second byte is 0x80 to 0x9F).
      shown += "\\u{";
      append_hex(shown, static_cast<unsigned char>(text[i + 1]));
      shown += '}';
      ++i;
    } else {
      shown += static_cast<char>(byte);
    }
  }
  shown += '"';
  return shown;
}

// The value of a number text that has passed the JSON grammar, correctly
// rounded; nullopt beyond the double range. Values too small for a double
// become zero. Texts of any length are brought to a bounded form first:
// 0.DIGITS times ten to the power exponent, the digits cut after enough of
// them to decide the rounding (a trailing 1 stands for any cut-off rest).
std::optional<double> number_value(std::string_view text) {
  constexpr std::size_t kept_digits = 800;
  constexpr std::int64_t exponent_limit = std::int64_t{1} << 40;
  const bool negative = text.front() == '-';
  std::size_t i = negative ? 1 : 0;
  std::string digits;
  bool cut_nonzero = false;
  std::int64_t exponent = 0;
  auto keep = [&](char digit) {
    if (digits.size() < kept_digits) {
      digits += digit;
    } else if (digit != '0') {
      cut_nonzero = true;
    }
  };
  for (; i < text.size() && ascii::is_digit(text[i]); ++i) {
    if (digits.empty() && text[i] == '0') continue;
    keep(text[i]);
    ++exponent;
  }
  if (i < text.size() && text[i] == '.') {
    for (++i; i < text.size() && ascii::is_digit(text[i]); ++i) {
      if (digits.empty() && text[i] == '0') {
        --exponent;
        exponent = std::max(exponent, -exponent_limit);
        continue;
      }
      keep(text[i]);
    }
  }
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool exponent_negative = false;
    if (text[i] == '+' || text[i] == '-') exponent_negative = text[i++] == '-';
    std::int64_t written = 0;
    for (; i < text.size(); ++i) written = std::min(written * 10 + (text[i] - '0'), exponent_limit);
    exponent += exponent_negative ? -written : written;
  }
  const double zero = negative ? -0.0 : 0.0;
  if (digits.empty()) return zero;
  if (exponent > 310) return std::nullopt;  // at least 10 to the power 309
  if (exponent < -330) return zero;         // below half the smallest double
  if (cut_nonzero) digits += '1';
  std::string bounded = "0." + digits + "e" + std::to_string(exponent);
  double value = 0;
  const auto result = std::from_chars(bounded.data(), bounded.data() + bounded.size(), value);
  if (result.ec == std::errc::result_out_of_range) {
    if (exponent > 0) return std::nullopt;
    return zero;
  }
  return negative ? -value : value;
}

// The shortest digits that read back as value, written without an exponent:
// 1.5, 0.001, 12345678901234568000000, -0.
std::string plain_digits(double value) {
  char scientific[32];
  const auto result = std::to_chars(scientific, scientific + sizeof scientific, value,
                                    std::chars_format::scientific);
  const std::string_view text(scientific, static_cast<std::size_t>(result.ptr - scientific));
  const std::size_t mark = text.find('e');
  std::string_view mantissa = text.substr(0, mark);
  int exponent = 0;
  const char* exponent_text = text.data() + mark + 1;
  if (*exponent_text == '+') ++exponent_text;
  std::from_chars(exponent_text, text.data() + text.size(), exponent);
  std::string plain;
  if (mantissa.front() == '-') {
    plain += '-';
    mantissa.remove_prefix(1);
  }
  std::string digits(mantissa.substr(0, 1));
  if (mantissa.size() > 2) digits += mantissa.substr(2);  // after "d."
  const auto length = static_cast<int>(digits.size());
  if (exponent < 0) {
    plain += "0.";
    plain.append(static_cast<std::size_t>(-exponent - 1), '0');
    plain += digits;
  } else if (exponent + 1 >= length) {
    plain += digits;
    plain.append(static_cast<std::size_t>(exponent + 1 - length), '0');
  } else {
    plain += digits.substr(0, static_cast<std::size_t>(exponent + 1));
    plain += '.';
    plain += digits.substr(static_cast<std::size_t>(exponent + 1));
  }
  return plain;
}

// The number as a found value: "integer `N`" for whole numbers in the range
// of 64-bit integers (minus zero aside), else "floating point `X`" with the
// shortest plain digits that read back as the same double; nullopt beyond
// the double range.
std::optional<std::string> describe_number(std::string_view text) {
  const bool negative = text.front() == '-';
  const std::string_view magnitude_text = text.substr(negative ? 1 : 0);
  if (magnitude_text.find_first_of(".eE") == std::string_view::npos) {
    std::uint64_t magnitude = 0;
    const auto result = std::from_chars(magnitude_text.data(),
                                        magnitude_text.data() + magnitude_text.size(), magnitude);
    const bool fits = result.ec == std::errc{} &&
                      (!negative || (magnitude != 0 && magnitude <= (std::uint64_t{1} << 63)));
    if (fits) return "integer `" + std::string(text) + "`";
  }
  const std::optional<double> value = number_value(text);
  if (!value) return std::nullopt;
  return "floating point `" + plain_digits(*value) + "`";
}

}  // namespace

Reader::Reader(byte_source::Source source) : source_(std::move(source)) {}

// ---- Bytes and positions ----

bool Reader::refill() {
  looked_ = false;
  if (at_end_) return false;
  count_lines();
  base_ += end_;
  pos_ = end_ = counted_ = 0;
  auto got = source_(buffer_);
  if (!got) {
    at_end_ = true;
    if (!failed_) {
      failed_ = true;
      error_.text = std::move(got.error().text);
      if (inside_value_) add_position();
    }
    return false;
  }
  if (*got == 0) {
    at_end_ = true;
    return false;
  }
  end_ = std::min(*got, buffer_.size());
  return true;
}

int Reader::peek() {
  if (pos_ == end_ && !refill()) return end_of_input;
  looked_ = true;
  return static_cast<unsigned char>(buffer_[pos_]);
}

// Most blank runs are a line feed and the next line's indentation: one
// block holds them and the byte after them.
int Reader::skip_blanks() {
  if (end_ - pos_ >= blank_block_size) {
    const std::size_t blanks = leading_blanks(buffer_.data() + pos_);
    if (blanks < blank_block_size) {
      pos_ += blanks;
      looked_ = true;
      return static_cast<unsigned char>(buffer_[pos_]);
    }
  }
  return skip_long_blanks();
}

int Reader::skip_long_blanks() {
  for (;;) {
    std::size_t pos = pos_;
    // Whole blocks while the buffer holds one, byte by byte in its last bytes.
    while (end_ - pos >= blank_block_size) {
      const std::size_t blanks = leading_blanks(buffer_.data() + pos);
      pos += blanks;
      if (blanks < blank_block_size) {
        pos_ = pos;
        looked_ = true;
        return static_cast<unsigned char>(buffer_[pos]);
      }
    }
    for (; pos < end_; ++pos) {
      const auto byte = static_cast<unsigned char>(buffer_[pos]);
      if (byte != ' ' && byte != '\n' && byte != '\t' && byte != '\r') {
        pos_ = pos;
        looked_ = true;
        return byte;
      }
    }
    pos_ = pos;
    if (!refill()) return end_of_input;
  }
}

// A line feed can only be consumed as a blank (in a string it is a fault,
// and it ends a number or a word), so the lines are the line feeds before
// pos_: they are counted only when a buffer is given up or a position is
// asked for, not while blanks are passed.
void Reader::count_lines() noexcept {
  const LineFeeds feeds = count_line_feeds(buffer_.data(), counted_, pos_);
  if (feeds.count != 0) {
    line_ += feeds.count;
    line_start_ = base_ + feeds.after_last;
  }
  counted_ = pos_;
}

// A line feed that is only looked at (a fault found at it) begins the line
// that the position shows.
Position Reader::position() noexcept {
  count_lines();
  if (looked_ && buffer_[pos_] == '\n') return {line_ + 1, 0};
  const std::uint64_t taken = base_ + pos_ + (looked_ ? 1 : 0);
  return {line_, taken - line_start_};
}

bool Reader::fail(std::string_view message, failure::Code code) {
  if (!failed_) {
    failed_ = true;
    error_.code = marked_start_ ? failure::Code::not_utf8 : code;
    error_.text = message;
    add_position();
  }
  return false;
}

void Reader::add_position() {
  const Position at = position();
  error_.text += " at line ";
  error_.text += std::to_string(at.line);
  error_.text += " column ";
  error_.text += std::to_string(at.column);
}

// ---- Scalars ----

template <bool validate>
TUVOLO_HOT_INLINE bool Reader::scan_string(std::string* out) {
  // Most strings lie whole in the buffer and hold only plain bytes.
  const std::size_t pos = plain_run_end<validate>(buffer_.data(), pos_, end_);
  if (pos < end_ && buffer_[pos] == '"') {
    if (out != nullptr) append_text(*out, buffer_.data() + pos_, pos - pos_);
    pos_ = pos + 1;
    looked_ = false;
    return true;
  }
  return scan_string_rest<validate>(out, pos);
}

// The string from pos_ on, whose plain bytes before pos are passed.
template <bool validate>
TUVOLO_COLD bool Reader::scan_string_rest(std::string* out, std::size_t pos) {
  Utf8Check utf8;
  std::size_t run = pos_;  // start of the bytes not yet copied to out
  auto flush_run = [&] {
    if (out != nullptr) out->append(buffer_.data() + run, pos - run);
  };
  for (;;) {
    if constexpr (validate) {
      while (utf8.pending() && pos < end_ &&
             utf8.accept(static_cast<unsigned char>(buffer_[pos]))) {
        ++pos;
      }
    }
    pos = plain_run_end<validate>(buffer_.data(), pos, end_);
    if (pos == end_) {
      flush_run();
      pos_ = pos;
      if (!refill()) return fail(eof_in_string);
      run = pos = pos_;
      continue;
    }
    const auto byte = static_cast<unsigned char>(buffer_[pos]);
    if (byte == '"') {
      flush_run();
      pos_ = pos + 1;
      looked_ = false;
      if (validate && !utf8.valid()) return fail(invalid_code_point, failure::Code::not_utf8);
      return true;
    }
    if (byte == '\\') {
      flush_run();
      pos_ = pos + 1;
      looked_ = false;
      if (!scan_escape<validate>(out)) return false;
      run = pos = pos_;
      continue;
    }
    if (byte < 0x20) {
      pos_ = pos;
      looked_ = true;
      return fail(control_character);
    }
    utf8.start(byte);  // only a checked string stops at these bytes
    ++pos;
  }
}

template <bool validate>
bool Reader::scan_escape(std::string* out) {
  const int byte = peek();
  char decoded = 0;
  switch (byte) {
    case end_of_input: return fail(eof_in_string);
    case '"': decoded = '"'; break;
    case '\\': decoded = '\\'; break;
    case '/': decoded = '/'; break;
    case 'b': decoded = '\b'; break;
    case 'f': decoded = '\f'; break;
    case 'n': decoded = '\n'; break;
    case 'r': decoded = '\r'; break;
    case 't': decoded = '\t'; break;
    case 'u': {
      take();
      std::uint32_t code = 0;
      if (!scan_hex_escape(code)) return false;
      if (!validate) return true;  // a skipped string's surrogates are not examined
      if (is_low_surrogate(code)) return fail(lone_surrogate);
      if (is_high_surrogate(code)) {
        for (const int expected : {'\\', 'u'}) {
          const int next = peek();
          if (next == end_of_input) return fail(eof_in_string);
          if (next != expected) return fail(unexpected_end_of_hex);
          take();
        }
        std::uint32_t low = 0;
        if (!scan_hex_escape(low)) return false;
        if (!is_low_surrogate(low)) return fail(lone_surrogate);
        code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
      }
      if (out != nullptr) utf8::append(*out, code);
      return true;
    }
    default: return fail(invalid_escape);
  }
  take();
  if (out != nullptr) *out += decoded;
  return true;
}

// The four hexadecimal digits after \u.
bool Reader::scan_hex_escape(std::uint32_t& unit) {
  unit = 0;
  for (int i = 0; i < 4; ++i) {
    const int byte = peek();
    if (byte == end_of_input) return fail(eof_in_string);
    const int digit = ascii::hex_value(byte);
    if (digit < 0) return fail(invalid_escape);
    take();
    unit = unit * 16 + static_cast<std::uint32_t>(digit);
  }
  return true;
}

// A number by the JSON grammar, its first byte looked at. It ends with the
// byte after it looked at. The text is kept in *text when text is given.
bool Reader::scan_number(std::string* text) {
  int byte = peek();
  auto take_byte = [&] {
    if (text != nullptr) *text += static_cast<char>(byte);
    take();
    byte = peek();
  };
  // After a sign, a point or an exponent mark a digit must follow.
  auto need_digit = [&] {
    if (ascii::is_digit(byte)) return true;
    return fail(byte == end_of_input ? eof_in_value : invalid_number);
  };
  if (byte == '-') {
    take_byte();
    if (!need_digit()) return false;
  }
  if (byte == '0') {
    take_byte();
    if (ascii::is_digit(byte)) return fail(invalid_number);
  } else {
    while (ascii::is_digit(byte)) take_byte();
  }
  if (byte == '.') {
    take_byte();
    if (!need_digit()) return false;
    while (ascii::is_digit(byte)) take_byte();
  }
  if (byte == 'e' || byte == 'E') {
    take_byte();
    if (byte == '+' || byte == '-') take_byte();
    if (!need_digit()) return false;
    while (ascii::is_digit(byte)) take_byte();
  }
  return true;
}

// true, false or null, its first letter looked at.
bool Reader::scan_word(std::string_view word) {
  take();
  for (const char letter : word.substr(1)) {
    const int byte = peek();
    if (byte == end_of_input) return fail(eof_in_value);
    if (byte != static_cast<unsigned char>(letter)) return fail(expected_ident);
    take();
  }
  return true;
}

// Reads the value that begins with the byte found (looked at) and says what
// it is; false when the value itself is faulty.
bool Reader::describe_found(int found, std::string& description) {
  switch (found) {
    case 'n':
      description = "null";
      return scan_word("null");
    case 't':
      description = "boolean `true`";
      return scan_word("true");
    case 'f':
      description = "boolean `false`";
      return scan_word("false");
    case '[': description = "sequence"; return true;
    case '{': description = "map"; return true;
    case '"': {
      take();
      std::string text;
      if (!scan_string<true>(&text)) return false;
      description = describe_string(text);
      return true;
    }
    default: break;
  }
  if (found != '-' && !ascii::is_digit(found)) return fail(expected_value);
  std::string text;
  if (!scan_number(&text)) return false;
  std::optional<std::string> number = describe_number(text);
  if (!number) return fail(number_out_of_range);
  description = std::move(*number);
  return true;
}

// A value of the wrong kind where `expected` was wanted, its first byte
// looked at (or the end of the input).
bool Reader::fail_wrong_type(int found, std::string_view expected,
                             std::string_view expected_name) {
  if (found == end_of_input) return fail(eof_in_value);
  std::string description;
  if (!describe_found(found, description)) return false;
  return fail("invalid type: " + description + ", expected " + std::string(expected) +
              std::string(expected_name));
}

// ---- Document, strings, sequences ----

bool Reader::begin_document() {
  const int first = peek_nonblank();
  if (failed_) return false;
  // UTF-8's mark begins with 0xEF, UTF-16's are 0xFF 0xFE and 0xFE 0xFF.
  marked_start_ = base_ + pos_ == 0 && (first == 0xEF || first == 0xFE || first == 0xFF);
  inside_value_ = true;
  return true;
}

bool Reader::end_document() {
  inside_value_ = false;
  const int byte = peek_nonblank();
  if (failed_) return false;
  if (byte != end_of_input) return fail(trailing_characters);
  return true;
}


bool Reader::read_string(std::string_view& text) {
  if (take_plain_string(text)) return true;
  decoded_.clear();
  if (!read_any_string(&decoded_)) return false;
  text = decoded_;
  return true;
}

TUVOLO_COLD bool Reader::read_any_string(std::string* out) {
  const int byte = peek_nonblank();
  if (byte != '"') return fail_wrong_type(byte, "a string");
  take();
  return scan_string<true>(out);
}

bool Reader::begin_any_sequence() {
  const int byte = peek_nonblank();
  if (byte != '[') return fail_wrong_type(byte, "a sequence");
  take();
  return true;
}

// Inside an array or an object: Step::value when an element or member
// begins at the next byte that is not a blank (*byte, looked at), after the
// comma unless it is the first; Step::end with the closing bracket or brace
// looked at.
Reader::Step Reader::item_follows(bool first, bool object, int* byte) {
  const int closer = object ? '}' : ']';
  *byte = peek_nonblank();
  if (*byte == closer) return Step::end;
  if (*byte == end_of_input) {
    fail(object ? eof_in_object : eof_in_list);
    return Step::failed;
  }
  if (!first) {
    if (*byte != ',') {
      fail(object ? expected_comma_or_brace : expected_comma_or_bracket);
      return Step::failed;
    }
    take();
    *byte = peek_nonblank();
    if (*byte == closer || *byte == end_of_input) {
      fail(*byte == closer ? trailing_comma : eof_in_value);
      return Step::failed;
    }
  }
  return Step::value;
}

// Inside an array: item_follows without the byte.
Reader::Step Reader::element_follows(bool first) {
  int byte = 0;
  return item_follows(first, false, &byte);
}


TUVOLO_COLD Reader::Step Reader::next_element_in_general(bool first) {
  const Step step = element_follows(first);
  if (step == Step::end) take();
  return step;
}

// ---- Records ----

bool Reader::begin_any_record(const Record& record, RecordState& state) {
  const int byte = peek_nonblank();
  if (byte != '{' && byte != '[') return fail_wrong_type(byte, "struct ", record.name);
  state.array_form = byte == '[';
  take();
  return true;
}


TUVOLO_COLD Reader::Step Reader::next_array_field(RecordState& state, std::size_t* field) {
  const Record& record = *state.record;
  if (state.place == record.keys.size()) return end_array_record() ? Step::end : Step::failed;
  const Step step = element_follows(state.place == 0);
  if (step == Step::end) {
    fail_invalid_length(record, state.place);
    return Step::failed;
  }
  if (step == Step::value) *field = state.place++;
  return step;
}

// The next member of a record in object form, in general.
TUVOLO_COLD Reader::Step Reader::next_member(RecordState& state, std::size_t* field) {
  const Record& record = *state.record;
  for (;;) {
    const Step step = read_key(state.place == 0);
    state.place = 1;  // object form: a member has begun, so a comma must come next
    if (step == Step::failed) return step;
    if (step == Step::end) {
      for (std::size_t i = 0; i < record.keys.size(); ++i) {
        if ((state.seen & (std::uint64_t{1} << i)) == 0) {
          fail_with_key("missing field `", record.keys[i]);
          return Step::failed;
        }
      }
      take();
      return Step::end;
    }
    const std::size_t index = index_of_key(record.keys, key_, state.next_key);
    if (index == record.keys.size()) {
      if (!read_colon() || !skip_value()) return Step::failed;
      continue;
    }
    const std::uint64_t bit = std::uint64_t{1} << index;
    if ((state.seen & bit) != 0) {
      peek_nonblank();  // the fault is shown at the first byte after the key
      fail_with_key("duplicate field `", record.keys[index]);
      return Step::failed;
    }
    state.seen |= bit;
    state.next_key = index + 1;
    if (!read_colon()) return Step::failed;
    *field = index;
    return Step::value;
  }
}

// The record in array form has ended after `count` values.
bool Reader::fail_invalid_length(const Record& record, std::size_t count) {
  const std::size_t expected = record.keys.size();
  return fail("invalid length " + std::to_string(count) + ", expected struct " +
              std::string(record.name) + " with " + std::to_string(expected) +
              (expected == 1 ? " element" : " elements"));
}

bool Reader::fail_with_key(std::string_view lead, std::string_view key) {
  return fail(std::string(lead) + std::string(key) + "`");
}

// All values of a record in array form are read: only the closing bracket
// may follow.
bool Reader::end_array_record() {
  const int byte = peek_nonblank();
  if (byte == ']') {
    take();
    return true;
  }
  if (byte == end_of_input) return fail(eof_in_list);
  if (byte != ',') return fail(trailing_characters);
  take();
  return fail(peek_nonblank() == ']' ? trailing_comma : trailing_characters);
}

// Inside an object: Step::value with the next key decoded into key_, or
// Step::end with the closing brace looked at.
Reader::Step Reader::read_key(bool first) {
  int byte = 0;
  const Step step = item_follows(first, true, &byte);
  if (step != Step::value) return step;
  if (byte != '"') {
    fail(key_must_be_string);
    return Step::failed;
  }
  take();
  // Most keys lie whole in the buffer, without escapes: they are used where
  // they stand. Any other key is decoded into a string of its own.
  const std::size_t start = pos_;
  const std::size_t stop = plain_run_end<true>(buffer_.data(), start, end_);
  if (stop < end_ && buffer_[stop] == '"') {
    key_ = std::string_view(buffer_.data() + start, stop - start);
    pos_ = stop + 1;
    return Step::value;
  }
  decoded_.assign(buffer_.data() + start, stop - start);
  pos_ = stop;
  if (!scan_string<true>(&decoded_)) return Step::failed;
  key_ = decoded_;
  return Step::value;
}

bool Reader::read_spaced_colon() {
  const int byte = peek_nonblank();
  if (byte == ':') {
    take();
    return true;
  }
  return fail(byte == end_of_input ? eof_in_object : expected_colon);
}

// ---- Skipped values ----

bool Reader::skip_value() {
  std::size_t depth = 0;  // open arrays and objects
  for (;;) {
    const int byte = peek_nonblank();
    switch (byte) {
      case '[':
      case '{': {
        const bool object = byte == '{';
        take();
        const int next = peek_nonblank();
        if (next == (object ? '}' : ']')) {
          take();
          break;  // empty, complete
        }
        if (next == end_of_input) return fail(object ? eof_in_object : eof_in_list);
        push_nesting(depth++, object);
        if (object && !skip_member_key()) return false;
        continue;  // the first element or member value begins
      }
      case '"':
        take();
        if (!scan_string<false>(nullptr)) return false;
        break;
      case 't':
        if (!scan_word("true")) return false;
        break;
      case 'f':
        if (!scan_word("false")) return false;
        break;
      case 'n':
        if (!scan_word("null")) return false;
        break;
      case end_of_input: return fail(eof_in_value);
      default:
        if (byte != '-' && !ascii::is_digit(byte)) return fail(expected_value);
        if (!scan_number(nullptr)) return false;
        break;
    }
    const Step step = after_skipped_value(depth);
    if (step != Step::value) return step == Step::end;
  }
}

// After a complete value inside a skipped one: closes what ends here.
// Step::value when another value begins, Step::end when the outermost
// value is complete.
Reader::Step Reader::after_skipped_value(std::size_t& depth) {
  while (depth > 0) {
    const bool object = nesting_is_object(depth - 1);
    const int closer = object ? '}' : ']';
    const int byte = peek_nonblank();
    if (byte == closer) {
      take();
      --depth;
      continue;
    }
    if (byte == ',') {
      take();
      const int next = peek_nonblank();
      if (next == closer) {
        fail(trailing_comma);
        return Step::failed;
      }
      if (next == end_of_input) {
        fail(eof_in_value);
        return Step::failed;
      }
      if (object && !skip_member_key()) return Step::failed;
      return Step::value;
    }
    if (byte == end_of_input) {
      fail(object ? eof_in_object : eof_in_list);
    } else {
      fail(object ? expected_comma_or_brace : expected_comma_or_bracket);
    }
    return Step::failed;
  }
  return Step::end;
}

// A member's key and colon inside a skipped object; its value follows.
bool Reader::skip_member_key() {
  const int byte = peek_nonblank();
  if (byte == end_of_input) return fail(eof_in_object);
  if (byte != '"') return fail(key_must_be_string);
  take();
  return scan_string<false>(nullptr) && read_colon();
}

void Reader::push_nesting(std::size_t level, bool object) {
  const std::size_t word = level / 64;
  const std::uint64_t bit = std::uint64_t{1} << (level % 64);
  if (word == nesting_.size()) nesting_.push_back(0);
  if (object) {
    nesting_[word] |= bit;
  } else {
    nesting_[word] &= ~bit;
  }
}

bool Reader::nesting_is_object(std::size_t level) const noexcept {
  return (nesting_[level / 64] >> (level % 64) & 1) != 0;
}

}  // namespace json
