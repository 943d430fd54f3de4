// Delimited-text reader for tab-separated lists: no header, CR, LF or CRLF
// line ends, quoted fields that may span lines, a fixed field count taken
// from the first record, and every field checked for UTF-8. It reads
// through one large buffer, so a record may be of any length; it knows no
// escape and no comment character, and it never trims.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform.hpp"

namespace tsv {

// One delivered record: its fields, quotes already removed. The reader
// reuses the strings between records, so a caller that keeps a field moves
// it out.
struct Record {
  std::vector<std::string> fields;
};

enum class Fault {
  field_count,   // a different number of fields than the first record had
  invalid_utf8,  // a field that is not valid UTF-8
  read_failed,   // the source failed; the reader delivers nothing after this
};

// A rejected item. For read_failed, text is the system error text.
struct Error {
  Fault fault;
  std::string text;
};

// Where the bytes come from: fills the span and returns how many bytes it
// put there, 0 at the end. Failure: the system error text.
using Source = std::function<std::expected<std::size_t, std::string>(std::span<char>)>;

inline constexpr std::size_t default_buffer_size = std::size_t{1} << 20;

class Reader {
 public:
  explicit Reader(Source source, std::size_t buffer_size = default_buffer_size);

  // A reader over an open file; the file must outlive the reader.
  static Reader over(platform::InputFile& file, std::size_t buffer_size = default_buffer_size);

  // Reads the next item. true: record holds a good record. false: there are
  // no more items. An error is one rejected item (the record's content is
  // then unspecified); reading may go on after it, except after read_failed.
  std::expected<bool, Error> next(Record& record);

 private:
  enum class State { record_start, field_start, unquoted, quoted, quote_in_quoted };

  // Makes bytes available at pos_. False at the end of the source or after
  // a read failure (failure_ is then set).
  bool fill();
  // Appends what the source gives behind end_.
  void read_more();
  void skip_byte_order_mark();
  std::string& begin_field(Record& record) {
    if (used_fields_ < record.fields.size() && used_fields_ < field_limit_) {
      std::string& field = record.fields[used_fields_++];
      field.clear();
      return field;
    }
    return begin_extra_field(record);
  }
  std::string& begin_extra_field(Record& record);
  // Checks the UTF-8 of a field whose bytes were not all ASCII.
  void end_field(const std::string& field);
  std::expected<bool, Error> finish_record(Record& record, const std::string& last_field);

  Source source_;
  std::vector<char> buffer_;
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  bool at_file_start_ = true;
  bool exhausted_ = false;  // no more bytes will come (end or failure)
  std::optional<std::string> failure_;
  std::size_t used_fields_ = 0;  // fields begun in the current record
  std::optional<std::size_t> expected_fields_;
  // Fields past the expected count go to one scratch string: the record is
  // rejected anyway, and no record grows the field list beyond the count.
  std::size_t field_limit_ = SIZE_MAX;
  std::string surplus_field_;
  // The bytes of the current field ORed together: without a high bit the
  // field is ASCII and needs no UTF-8 check.
  std::uint64_t field_bits_ = 0;
  bool invalid_text_ = false;  // some field of the current record is not UTF-8
};

}  // namespace tsv
