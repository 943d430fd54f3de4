// The JSON reader's hot paths, defined inline so that they are built into
// their callers: the common cases of a sequence's element, a record's
// field and a string within one buffer, told by the block scans; and the
// templates that read a document, a sequence and a record with them.
// Whoever reads a document includes this header; json.hpp alone declares.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "compiler.hpp"
#include "json.hpp"
#include "json_scan.hpp"

namespace json {

inline bool Reader::begin_sequence() { return take_opener('[') || begin_any_sequence(); }

inline bool Reader::begin_record(const Record& record, RecordState& state) {
  state = RecordState{};
  state.record = &record;
  return take_opener('{') || begin_any_record(record, state);
}

// The common case of a string: plain, whole in the buffer, right after the
// colon and its blank. Taken, with text the bytes between its quotes, or
// left for the general way.
TUVOLO_HOT_INLINE bool Reader::take_plain_string(std::string_view& text) {
  std::size_t pos = pos_;
  if (end_ - pos < 2) return false;
  if (buffer_[pos] == ' ') ++pos;
  if (buffer_[pos] != '"') return false;
  const std::size_t stop = scan::plain_run_end<true>(buffer_.data(), pos + 1, end_);
  if (stop >= end_ || buffer_[stop] != '"') return false;
  text = std::string_view(buffer_.data() + pos + 1, stop - pos - 1);
  pos_ = stop + 1;
  looked_ = false;
  return true;
}

TUVOLO_HOT_INLINE bool Reader::read_string(std::string* out) {
  // A string only checked takes the common case without a call on the way.
  std::string_view text;
  if (out == nullptr && take_plain_string(text)) return true;
  return read_any_string(out);
}

TUVOLO_HOT_INLINE Reader::Step Reader::next_element(bool first) {
  // The common cases within one buffer: (a comma and) blanks, then the
  // element, or blanks and the closing bracket. The rest, faults among
  // them, take the general way.
  if (end_ - pos_ >= scan::blank_block_size) {
    unsigned marks = scan::nonblank_marks(buffer_.data() + pos_);
    std::size_t pos = pos_ + static_cast<std::size_t>(std::countr_zero(marks));
    if (pos < pos_ + scan::blank_block_size) {
      if (buffer_[pos] == ']') {
        pos_ = pos + 1;
        looked_ = false;
        return Step::end;
      }
      bool begins = first;
      if (!first && buffer_[pos] == ',') {
        marks &= marks - 1;
        pos = pos_ + static_cast<std::size_t>(std::countr_zero(marks));
        begins = pos < pos_ + scan::blank_block_size && buffer_[pos] != ']';
      }
      if (begins) {
        pos_ = pos;
        looked_ = true;
        return Step::value;
      }
    }
  }
  return next_element_in_general(first);
}

TUVOLO_HOT_INLINE Reader::Step Reader::next_field(RecordState& state, std::size_t* field) {
  if (state.array_form) return next_array_field(state, field);
  // The common cases within one buffer: (a comma and) blanks, then a key
  // without escapes with a colon right after it that is one of the table's
  // not seen yet; or blanks and the closing brace with every key seen.
  // Anything else, faults among it, takes the general way.
  if (end_ - pos_ < scan::blank_block_size) return next_member(state, field);
  // The bytes that are not blanks in the block at pos_: the first is the
  // comma or brace, the next the quote of the key after a comma.
  unsigned marks = scan::nonblank_marks(buffer_.data() + pos_);
  std::size_t pos = pos_ + static_cast<std::size_t>(std::countr_zero(marks));
  if (pos == pos_ + scan::blank_block_size) return next_member(state, field);
  const char byte = buffer_[pos];
  if (byte == '}') return close_record_at(pos, state, field);
  if (byte == ',') {
    marks &= marks - 1;
    pos = pos_ + static_cast<std::size_t>(std::countr_zero(marks));
    if (state.place == 0 || pos == pos_ + scan::blank_block_size) return next_member(state, field);
  } else if (state.place != 0) {
    return next_member(state, field);
  }
  return plain_key_at(pos, state, field);
}

// The closing brace at pos, taken when every key was seen.
TUVOLO_HOT_INLINE Reader::Step Reader::close_record_at(std::size_t pos, RecordState& state, std::size_t* field) {
  const std::size_t count = state.record->keys.size();
  const std::uint64_t all = count == Record::most_keys ? ~std::uint64_t{0} : (std::uint64_t{1} << count) - 1;
  if (state.seen != all) return next_member(state, field);
  state.place = 1;
  pos_ = pos + 1;
  looked_ = false;
  return Step::end;
}

// The key whose quote is at pos and its colon, taken when the key is plain,
// in the table and not seen yet.
TUVOLO_HOT_INLINE Reader::Step Reader::plain_key_at(std::size_t pos, RecordState& state, std::size_t* field) {
  if (buffer_[pos] != '"') return next_member(state, field);
  const std::size_t start = pos + 1;
  const std::size_t stop = scan::plain_run_end<true>(buffer_.data(), start, end_);
  if (end_ - stop < 2 || buffer_[stop] != '"' || buffer_[stop + 1] != ':') return next_member(state, field);
  const std::span<const std::string_view> keys = state.record->keys;
  const std::string_view key(buffer_.data() + start, stop - start);
  const std::size_t index = scan::index_of_key(keys, key, state.next_key);
  const std::uint64_t bit = std::uint64_t{1} << (index % 64);
  if (index == keys.size() || (state.seen & bit) != 0) return next_member(state, field);
  state.seen |= bit;
  state.next_key = index + 1;
  state.place = 1;
  pos_ = stop + 2;
  looked_ = false;
  *field = index;
  return Step::value;
}

// Reads one document whose value read_value reads (bool(), false once the
// reader has kept a fault): the reader's member functions say "go on" or
// "stop" with a bool in the hot loops, and this is where the fault comes out.
template <typename ReadValue>
failure::Result<void> read_document(Reader& reader, ReadValue&& read_value) {
  if (reader.begin_document() && read_value() && reader.end_document()) return {};
  return std::unexpected(reader.error());
}

// Reads a sequence, each element by read_element (bool()).
template <typename ReadElement>
bool read_sequence(Reader& reader, ReadElement&& read_element) {
  if (!reader.begin_sequence()) return false;
  for (bool first = true;; first = false) {
    switch (reader.next_element(first)) {
      case Reader::Step::end: return true;
      case Reader::Step::failed: return false;
      case Reader::Step::value:
        if (!read_element()) return false;
        break;
    }
  }
}

// Reads a record, each field's value by read_field (bool(std::size_t index)).
template <typename ReadField>
bool read_record(Reader& reader, const Record& record, ReadField&& read_field) {
  Reader::RecordState state;
  if (!reader.begin_record(record, state)) return false;
  for (;;) {
    std::size_t field = 0;
    switch (reader.next_field(state, &field)) {
      case Reader::Step::end: return true;
      case Reader::Step::failed: return false;
      case Reader::Step::value:
        if (!read_field(field)) return false;
        break;
    }
  }
}

}  // namespace json
