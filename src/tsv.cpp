#include "tsv.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string_view>
#include <utility>

#include "utf8.hpp"

namespace tsv {
namespace {

constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

constexpr std::uint64_t ones = 0x0101010101010101ULL;
constexpr std::uint64_t high_bits = 0x8080808080808080ULL;

bool is_line_end(char byte) { return byte == '\r' || byte == '\n'; }
bool ends_unquoted_run(char byte) { return byte == '\t' || is_line_end(byte); }

// The high bit of every byte of word below 14: tab (9), LF (10) and CR (13)
// and a few rarer control characters, which the caller tells apart. The
// lowest bit set is exact; a borrow may set bits above it.
std::uint64_t bytes_below_14(std::uint64_t word) { return (word - ones * 14) & ~word & high_bits; }

// Index of the first tab, CR or LF in [text, text + size), or size, eight
// bytes at a time. ORs the bytes before that index into seen (once, at the
// end: an update in memory per word would chain the loop's iterations).
std::size_t find_run_end(const char* text, std::size_t size, std::uint64_t& seen) {
  std::uint64_t bits = 0;
  std::size_t i = 0;
  while (i + 8 <= size) {
    std::uint64_t word;
    std::memcpy(&word, text + i, sizeof word);
    const std::uint64_t low = bytes_below_14(word);
    if (low == 0) {
      bits |= word;
      i += 8;
      continue;
    }
    if constexpr (std::endian::native == std::endian::little) {
      const auto before = static_cast<unsigned>(std::countr_zero(low)) / 8;
      bits |= word & ((std::uint64_t{1} << (8 * before)) - 1);
      i += before;
      if (ends_unquoted_run(text[i])) break;
      ++i;  // another control character: part of the run
    } else {
      break;  // the byte loop below finds the exact place
    }
  }
  for (; i < size; ++i) {
    if (ends_unquoted_run(text[i])) break;
    bits |= static_cast<unsigned char>(text[i]);
  }
  seen |= bits;
  return i;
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

std::string& Reader::begin_extra_field(Record& record) {
  ++used_fields_;
  if (used_fields_ > field_limit_) {
    surplus_field_.clear();
    return surplus_field_;
  }
  return record.fields.emplace_back();
}

void Reader::end_field(const std::string& field) {
  if ((field_bits_ & high_bits) != 0 && !utf8::is_valid(field)) invalid_text_ = true;
  field_bits_ = 0;
}

std::expected<bool, Error> Reader::finish_record(Record& record, const std::string& last_field) {
  end_field(last_field);
  if (!expected_fields_) {
    expected_fields_ = used_fields_;
    field_limit_ = used_fields_;
  }
  if (used_fields_ < record.fields.size()) record.fields.resize(used_fields_);
  if (used_fields_ != *expected_fields_) return std::unexpected(Error{Fault::field_count, {}});
  if (invalid_text_) return std::unexpected(Error{Fault::invalid_utf8, {}});
  return true;
}

std::expected<bool, Error> Reader::next(Record& record) {
  if (at_file_start_) skip_byte_order_mark();
  used_fields_ = 0;
  field_bits_ = 0;
  invalid_text_ = false;
  State state = State::record_start;
  std::string* field = nullptr;
  for (;;) {
    if (pos_ == end_ && !fill()) {
      // A record cut short by a read failure is lost; the failure is the item.
      if (failure_) return std::unexpected(Error{Fault::read_failed, *std::exchange(failure_, {})});
      if (state == State::record_start) return false;
      // The last record needs no line end; an open quote runs to here.
      return finish_record(record, *field);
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

      case State::unquoted:  // quotes here are ordinary bytes
        // Runs field after field while they are unquoted and in the buffer.
        for (;;) {
          const std::size_t run = find_run_end(data + pos_, end_ - pos_, field_bits_);
          field->append(data + pos_, run);
          pos_ += run;
          if (pos_ == end_) break;  // the field goes on in the next buffer
          if (data[pos_++] != '\t') return finish_record(record, *field);
          end_field(*field);
          field = &begin_field(record);
          if (pos_ == end_ || data[pos_] == '"') {
            state = State::field_start;
            break;
          }
        }
        break;

      case State::quoted: {  // tabs and line ends belong to the field
        const auto* quote = static_cast<const char*>(std::memchr(data + pos_, '"', end_ - pos_));
        const std::size_t run = quote != nullptr ? static_cast<std::size_t>(quote - (data + pos_)) : end_ - pos_;
        field->append(data + pos_, run);
        pos_ += run;
        field_bits_ |= high_bits;  // quoted text is always checked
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
          end_field(*field);
          field = &begin_field(record);
          state = State::field_start;
        } else if (is_line_end(byte)) {
          ++pos_;
          return finish_record(record, *field);
        } else {
          state = State::unquoted;  // text after the closing quote is kept as it stands
        }
        break;
      }
    }
  }
}

}  // namespace tsv
