// Delimited-text reader for tab-separated lists: no header, CR, LF or CRLF
// line ends, quoted fields that may span lines, a fixed field count taken
// from the first record, and every field checked for UTF-8. Fields are
// handed out as views into the reader's buffer, which grows when a record
// is larger than it, so a record may be of any length; it knows no escape
// and no comment character, and it never trims.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "byte_source.hpp"
#include "platform.hpp"

namespace tsv {

// One delivered record: its fields, quotes already removed. The views point
// into the reader's buffer, each behind the one before it, and stay valid
// until the next call of Reader::next or the reader's end; a caller that
// keeps a field copies it (one copy of the stretch from the first field's
// start to the last one's end holds them all).
struct Record {
  std::vector<std::string_view> fields;
};

// What Reader::next found: a good record, the end of the list, or a record
// that is rejected (the record's content is then unspecified) and why.
enum class Found : std::uint8_t { record, end, field_count, invalid_utf8 };

// Small enough that the buffer stays in a core's cache between the source's
// copy into it and the scan.
inline constexpr std::size_t default_buffer_size = std::size_t{1} << 18;

namespace internal {

// The block the reader's scan looked at last: the size bytes from offset at
// (size 0: none kept; fewer than a block only at the text's end), with the
// tabs and line ends not yet passed (or, after the one-go reading, the
// candidates for them) and their high bits. The next record most often
// begins in it.
struct KeptBlock {
  std::size_t at = 0;
  std::size_t size = 0;
  std::uint64_t stops = 0;
  std::uint64_t highs = 0;
};

}  // namespace internal

class Reader {
 public:
  // buffer_size is where the buffer starts; it doubles for a longer record.
  explicit Reader(byte_source::Source source, std::size_t buffer_size = default_buffer_size);

  // A reader over an open file; the file must outlive the reader.
  static Reader over(platform::InputFile& file, std::size_t buffer_size = default_buffer_size);

  // Reads the next item; reading may go on after a rejected record. A read
  // failure is an item too: the record it cut short is lost, and the end
  // comes next.
  std::expected<Found, platform::SystemError> next(Record& record);

 private:
  enum class State { record_start, field_start, unquoted, quoted, quote_in_quoted };
  enum class ScanEnd { record_end, buffer_end, field_start };

  // Makes more bytes available at pos_ (which is at end_), keeping the bytes
  // of the record being read. False when no more will come.
  bool refill(Record& record, State state);
  // Appends what the source gives behind end_ (there must be room).
  void read_more();
  void move_record_to_front(Record& record);
  void grow(Record& record);
  void skip_byte_order_mark();

  // Any record, in every state the text may take it through.
  std::expected<Found, platform::SystemError> read_record(Record& record);
  // The common record at pos_, read in one go; false when it is not one.
  bool read_plain_record(std::span<std::string_view> fields);
  // Unquoted fields from pos_ on, as long as they lie in the buffer.
  ScanEnd scan_unquoted(Record& record);
  // A field's text after its closing quote, shifted down to write_.
  ScanEnd copy_after_quote(Record& record);
  // A quoted field's text up to its next quote, shifted down to write_.
  // True when it found the quote (and passed it).
  bool copy_quoted();

  void end_field(Record& record, std::size_t end);
  void note_high_bytes(std::size_t at, std::uint64_t highs);
  bool fields_are_utf8(const Record& record) const;
  // Nothing when an unquoted run begins (the scan's turn); Found::end after
  // a read failure too, which is then in failure_.
  std::optional<Found> advance(Record& record, State& state);
  std::optional<Found> end_of_text(Record& record, State state);
  bool start_record();
  State start_field();
  std::optional<Found> after_closing_quote(Record& record, State& state);
  std::optional<Found> after_quote_in_quoted(Record& record, State& state);
  ScanEnd end_run_at(const char* stop, const char* block_at, std::uint64_t& highs);
  Found finish_record(Record& record);
  Found check_record(Record& record);
  std::span<std::string_view> live_fields(Record& record) const;

  byte_source::Source source_;
  // capacity_ bytes of text, then padding so that a block scan may read
  // past end_ without a bounds test. Each read leaves a 0 at end_ (no line
  // end and no quote), which ends some loops without a bounds test.
  std::vector<char> buffer_;
  std::size_t capacity_ = 0;
  std::size_t pos_ = 0;  // next byte to scan
  std::size_t end_ = 0;  // end of the bytes read
  bool at_file_start_ = true;
  bool exhausted_ = false;  // no more bytes will come (end or failure)
  std::optional<platform::SystemError> failure_;

  internal::KeptBlock kept_;

  // The record being read: where it starts, and its current field's start
  // and write position (behind the read position once quotes were removed).
  std::size_t record_begin_ = 0;
  std::size_t field_begin_ = 0;
  std::size_t write_ = 0;
  std::size_t field_count_ = 0;
  bool record_quoted_ = false;  // some field was quoted
  bool record_high_ = false;    // some byte of an unquoted field is not ASCII
  std::size_t first_high_ = 0;  // then the first and the last such byte
  std::size_t last_high_ = 0;
  std::optional<std::size_t> expected_fields_;
  // Fields past the expected count are counted but not kept: the record is
  // rejected anyway.
  std::size_t field_limit_ = SIZE_MAX;
};

}  // namespace tsv
