// Streaming JSON reader with line and column positions. It reads a document
// once, front to back, through one fixed buffer, as typed values (strings,
// sequences, records with a key table) and skips the values of unknown keys;
// it builds no document tree. Every fault is reported with where it was seen.
// This header declares; json_inl.hpp defines the hot paths marked inline
// and the templates that read a whole document, sequence or record, so a
// file that reads a document includes json_inl.hpp. The build holds to
// that: without it the templates are not declared, and a call of an inline
// member that is declared but not defined is a warning of both compilers
// (an error with TUVOLO_WERROR).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "byte_source.hpp"
#include "failure.hpp"

namespace json {

// Line from 1; column = bytes of that line taken in so far, the last one
// included (0 right after a line feed). A byte counts as taken in as soon as
// the reader has looked at it, even if only looking ahead.
struct Position {
  std::uint64_t line = 1;
  std::uint64_t column = 0;
  bool operator==(const Position&) const = default;
};

// A record: an object with these keys (each required once, in any order,
// other keys skipped) or an array of its values in the keys' order.
struct Record {
  // One bit of RecordState::seen per key.
  static constexpr std::size_t most_keys = 64;

  // Made only from a key table whose size the compiler knows, so that a
  // table with more keys than that does not compile.
  template <std::size_t N>
    requires(N <= most_keys)
  constexpr Record(std::string_view record_name, const std::array<std::string_view, N>& key_table)
      : name(record_name), keys(key_table) {}

  std::string_view name;                   // faults say "struct <name>"
  std::span<const std::string_view> keys;  // at most most_keys
};

class Reader {
 public:
  static constexpr std::size_t buffer_size = 8192;

  explicit Reader(byte_source::Source source);
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  // After a member function has returned false (or Step::failed), the first
  // fault is here and the reader is of no further use. Its text is the
  // fault's message, then " at line L column C" where it was seen; only a
  // read failure outside the document's value has no position.
  const failure::Error& error() const noexcept { return error_; }

  enum class Step { value, end, failed };

  // The document is blanks, one value, blanks, the end. A read failure
  // between the two calls carries a position; one outside does not.
  bool begin_document();
  bool end_document();

  // A string value, decoded into *out when out is given. Anything else is
  // "invalid type: ..., expected a string".
  inline bool read_string(std::string* out);
  // The same, the text seen where it stands in the buffer when it can be, or
  // else decoded; valid until the next call of the reader.
  bool read_string(std::string_view& text);

  // An array of any length: begin_sequence, then next_element before each
  // element (first tells the first call apart) until it gives Step::end.
  inline bool begin_sequence();
  inline Step next_element(bool first);

  // A record: begin_record, then next_field until it gives Step::end; on
  // Step::value, *field is the key's index and the caller reads its value.
  struct RecordState {
    const Record* record = nullptr;
    bool array_form = false;
    std::size_t place = 0;   // array form: values read; object form: 1 once a key is read
    std::uint64_t seen = 0;  // object form: one bit per key of the table
    std::size_t next_key = 0;  // object form: the key that most likely comes next
  };
  inline bool begin_record(const Record& record, RecordState& state);
  inline Step next_field(RecordState& state, std::size_t* field);

  // Any JSON value, checked for well-formed syntax and dropped. Nesting of
  // any depth costs one bit per level and no recursion.
  bool skip_value();

 private:
  static constexpr int end_of_input = -1;

  int peek();
  // The next byte that is not a blank, looked at; most often the very next.
  int peek_nonblank() {
    if (end_ - pos_ >= 2) {
      auto byte = static_cast<unsigned char>(buffer_[pos_]);
      if (byte == ' ') byte = static_cast<unsigned char>(buffer_[++pos_]);  // as after ": "
      if (byte > ' ') {
        looked_ = true;
        return byte;
      }
    }
    return skip_blanks();
  }
  int skip_blanks();
  int skip_long_blanks();
  void take() noexcept {
    ++pos_;
    looked_ = false;
  }
  bool refill();
  void count_lines() noexcept;
  Position position() noexcept;
  void add_position();  // to the fault's text
  // Each returns false, having kept the fault unless one is kept already.
  // Keeps the first fault, its code not_utf8 in a document that begins with
  // a byte order mark (no value can begin there, so every fault of such a
  // document is the mark's).
  bool fail(std::string_view message, failure::Code code = failure::Code::failed);
  bool fail_wrong_type(int found, std::string_view expected, std::string_view expected_name = {});
  bool fail_invalid_length(const Record& record, std::size_t count);
  bool fail_with_key(std::string_view lead, std::string_view key);
  bool describe_found(int found, std::string& description);

  inline bool take_plain_string(std::string_view& text);
  bool read_any_string(std::string* out);
  template <bool validate>
  bool scan_string(std::string* out);
  template <bool validate>
  bool scan_string_rest(std::string* out, std::size_t pos);
  template <bool validate>
  bool scan_escape(std::string* out);
  bool scan_hex_escape(std::uint32_t& unit);
  bool scan_number(std::string* text);
  bool scan_word(std::string_view word);

  bool begin_any_sequence();
  bool begin_any_record(const Record& record, RecordState& state);
  // The opening byte at pos_, or after one blank (as after ": "), is taken.
  bool take_opener(char opener) noexcept {
    std::size_t pos = pos_;
    if (end_ - pos < 2) return false;
    if (buffer_[pos] == ' ') ++pos;
    if (buffer_[pos] != opener) return false;
    pos_ = pos + 1;
    looked_ = false;
    return true;
  }
  Step next_element_in_general(bool first);
  Step item_follows(bool first, bool object, int* byte);
  Step element_follows(bool first);
  bool end_array_record();
  Step next_array_field(RecordState& state, std::size_t* field);
  Step next_member(RecordState& state, std::size_t* field);
  // next_field's common cases: the closing brace, or a plain key and its
  // colon, at pos.
  inline Step close_record_at(std::size_t pos, RecordState& state, std::size_t* field);
  inline Step plain_key_at(std::size_t pos, RecordState& state, std::size_t* field);
  Step read_key(bool first);
  // Most often the colon follows the key directly.
  bool read_colon() {
    if (pos_ < end_ && buffer_[pos_] == ':') {
      take();
      return true;
    }
    return read_spaced_colon();
  }
  bool read_spaced_colon();
  bool skip_member_key();
  Step after_skipped_value(std::size_t& depth);
  void push_nesting(std::size_t level, bool object);
  bool nesting_is_object(std::size_t level) const noexcept;

  byte_source::Source source_;
  std::array<char, buffer_size> buffer_;
  std::size_t pos_ = 0;  // next byte not yet consumed
  std::size_t end_ = 0;  // bytes in the buffer
  bool looked_ = false;  // the byte at pos_ has been looked at
  bool at_end_ = false;  // the source gave its end (or failed)
  bool inside_value_ = false;
  bool failed_ = false;  // error_ holds the first fault
  bool marked_start_ = false;  // the document begins with a byte order mark
  std::uint64_t base_ = 0;        // input offset of buffer_[0]
  std::size_t counted_ = 0;       // line feeds before buffer_[counted_] are in line_
  std::uint64_t line_ = 1;        // lines begun by the line feeds counted
  std::uint64_t line_start_ = 0;  // input offset where line_ begins
  failure::Error error_;
  std::string_view key_;                // the last key read, decoded
  std::string decoded_;                 // the last key or viewed string, when not in the buffer
  std::vector<std::uint64_t> nesting_;  // skip_value: 1 = object, 0 = array
};

}  // namespace json
