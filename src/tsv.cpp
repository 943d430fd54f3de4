#include "tsv.hpp"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <utility>

#include "utf8.hpp"

namespace tsv {
namespace {

constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

bool is_line_end(char byte) { return byte == '\r' || byte == '\n'; }
bool ends_unquoted_run(char byte) { return byte == '\t' || is_line_end(byte); }

// Index of the first tab, CR or LF in [text, text + size), or size. Eight
// bytes at a time: a word with no byte below 14 holds none of the three.
std::size_t find_run_end(const char* text, std::size_t size) {
  constexpr std::uint64_t ones = 0x0101010101010101ULL;
  constexpr std::uint64_t high_bits = 0x8080808080808080ULL;
  std::size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, text + i, sizeof word);
    // Non-zero exactly when some byte of the word is below 14.
    if (((word - ones * 14) & ~word & high_bits) == 0) continue;
    for (std::size_t k = i; k < i + 8; ++k) {
      if (ends_unquoted_run(text[k])) return k;
    }
  }
  for (; i < size; ++i) {
    if (ends_unquoted_run(text[i])) return i;
  }
  return size;
}

}  // namespace

Reader::Reader(Source source, std::size_t buffer_size)
    : source_(std::move(source)), buffer_(std::max(buffer_size, byte_order_mark.size())) {}

Reader Reader::over(platform::InputFile& file, std::size_t buffer_size) {
  return Reader([&file](std::span<char> buffer) { return file.read(buffer); }, buffer_size);
}

void Reader::read_more() {
  auto got = source_(std::span<char>(buffer_.data() + end_, buffer_.size() - end_));
  if (!got) {
    failure_ = std::move(got.error());
    exhausted_ = true;
  } else if (*got == 0) {
    exhausted_ = true;
  } else {
    end_ += std::min(*got, buffer_.size() - end_);
  }
}

bool Reader::fill() {
  if (exhausted_) return false;
  pos_ = 0;
  end_ = 0;
  read_more();
  return end_ > 0;
}

// The mark counts only as the very first bytes of the file; a source may
// hand them over in pieces.
void Reader::skip_byte_order_mark() {
  at_file_start_ = false;
  while (end_ < byte_order_mark.size() && !exhausted_) read_more();
  if (std::string_view(buffer_.data(), end_).starts_with(byte_order_mark)) {
    pos_ = byte_order_mark.size();
  }
}

std::string& Reader::begin_field(Record& record) {
  const std::size_t index = used_fields_++;
  // A record with too many fields is rejected anyway; its surplus fields
  // share one scratch string, so that no record can grow the field list
  // beyond the expected count.
  if (expected_fields_ && index >= *expected_fields_) {
    surplus_field_.clear();
    return surplus_field_;
  }
  if (index == record.fields.size()) return record.fields.emplace_back();
  record.fields[index].clear();
  return record.fields[index];
}

std::expected<bool, Error> Reader::finish_record(Record& record) {
  if (!expected_fields_) expected_fields_ = used_fields_;
  if (used_fields_ < record.fields.size()) record.fields.resize(used_fields_);
  if (used_fields_ != *expected_fields_) return std::unexpected(Error{Fault::field_count, {}});
  for (const std::string& field : record.fields) {
    if (!utf8::is_valid(field)) return std::unexpected(Error{Fault::invalid_utf8, {}});
  }
  return true;
}

std::expected<bool, Error> Reader::next(Record& record) {
  if (at_file_start_) skip_byte_order_mark();
  used_fields_ = 0;
  State state = State::record_start;
  std::string* field = nullptr;
  for (;;) {
    if (pos_ == end_ && !fill()) {
      // A record cut short by a read failure is lost; the failure is the item.
      if (failure_) return std::unexpected(Error{Fault::read_failed, *std::exchange(failure_, {})});
      if (state == State::record_start) return false;
      // The last record needs no line end; an open quote runs to here.
      return finish_record(record);
    }
    const char* const data = buffer_.data();
    switch (state) {
      case State::record_start:  // empty lines give no record
        while (pos_ < end_ && is_line_end(data[pos_])) ++pos_;
        if (pos_ < end_) {
          field = &begin_field(record);
          state = State::field_start;
        }
        break;

      case State::field_start:  // only a quote as the first byte opens a quoted field
        if (data[pos_] == '"') {
          ++pos_;
          state = State::quoted;
        } else {
          state = State::unquoted;
        }
        break;

      case State::unquoted: {  // quotes here are ordinary bytes
        const std::size_t run = find_run_end(data + pos_, end_ - pos_);
        field->append(data + pos_, run);
        pos_ += run;
        if (pos_ == end_) break;  // the field goes on in the next buffer
        if (data[pos_++] != '\t') return finish_record(record);
        field = &begin_field(record);
        state = State::field_start;
        break;
      }

      case State::quoted: {  // tabs and line ends belong to the field
        const auto* quote = static_cast<const char*>(std::memchr(data + pos_, '"', end_ - pos_));
        const std::size_t run = quote != nullptr ? static_cast<std::size_t>(quote - (data + pos_)) : end_ - pos_;
        field->append(data + pos_, run);
        pos_ += run;
        if (quote != nullptr) {
          ++pos_;
          state = State::quote_in_quoted;
        }
        break;
      }

      case State::quote_in_quoted: {  // a doubled quote, or the closing one
        const char byte = data[pos_];
        if (byte == '"') {
          field->push_back('"');
          ++pos_;
          state = State::quoted;
        } else if (byte == '\t') {
          ++pos_;
          field = &begin_field(record);
          state = State::field_start;
        } else if (is_line_end(byte)) {
          ++pos_;
          return finish_record(record);
        } else {
          state = State::unquoted;  // text after the closing quote is kept as it stands
        }
        break;
      }
    }
  }
}

}  // namespace tsv
