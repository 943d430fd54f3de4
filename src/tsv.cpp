#include "tsv.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

#include "bytes.hpp"
#include "compiler.hpp"
#include "tsv_scan.hpp"
#include "utf8.hpp"

namespace tsv {
namespace {

constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

// The scan looks at the buffer a block at a time; the buffer carries one
// block of padding behind its text so that a block may start anywhere
// before the end of the bytes read.
using scan::block_size;

bool is_line_end(char byte) { return byte == '\r' || byte == '\n'; }
bool ends_unquoted_run(char byte) { return byte == '\t' || is_line_end(byte); }

using scan::active::any_high_byte;
using scan::active::high_bytes;
using scan::active::stop_bytes;
using scan::active::stop_candidates;

// Bits 0 to count - 1 (count at most 64).
std::uint64_t first_bits(std::size_t count) {
  return count < block_size ? (std::uint64_t{1} << count) - 1 : ~std::uint64_t{0};
}

// The block under the scan: the size bytes from at (0: none yet). Bit i
// stands for byte i: stops marks the tabs, CR and LF not yet passed, highs
// the bytes with the high bit set (not ASCII). Both paths of the reader
// take a block through the helpers below, so that what is kept from one
// record to the next, and how a block ends at the text's end, is said once.
struct Window {
  const char* at;
  std::size_t size;
  std::uint64_t stops;
  std::uint64_t highs;
};

// What the reader keeps of the window for the next record.
TUVOLO_HOT_INLINE internal::KeptBlock kept_block(const Window& window, const char* data) {
  return {static_cast<std::size_t>(window.at - data), window.size, window.stops, window.highs};
}

// The one-go reading marks the candidates for stops (bytes 8 to 15) and
// only whether a block may hold non-ASCII bytes; their bits are found when
// it does.
struct CandidateScan {
  static Window read(const char* at) { return {at, block_size, stop_candidates(at), any_high_byte(at)}; }
  static void cut(Window& window, std::size_t size) {
    window.size = size;
    window.stops &= first_bits(size);  // highs is no more than a flag
  }
  // highs, a flag, is left as it is: the UTF-8 check passes over the bytes
  // before the record anyway.
  static void pass(Window& window, std::uint64_t not_passed) { window.stops &= not_passed; }
};

// The general scan marks the stops and the high bytes exactly.
struct ExactScan {
  static Window read(const char* at) { return {at, block_size, stop_bytes(at), high_bytes(at)}; }
  static void cut(Window& window, std::size_t size) {
    window.size = size;
    window.stops &= first_bits(size);
    window.highs &= first_bits(size);
  }
  // A block kept by the one-go reading holds candidates: only the stops
  // among them count.
  static void pass(Window& window, std::uint64_t not_passed) {
    window.stops &= not_passed & stop_bytes(window.at);
    window.highs &= not_passed;
  }
};

// The kept block from `from` on, its bits before it passed; or, when it
// does not hold from, an empty window there.
template <typename Scan>
TUVOLO_HOT_INLINE Window window_from(const internal::KeptBlock& kept, const char* data, const char* from) {
  const std::size_t offset = static_cast<std::size_t>(from - data) - kept.at;  // unsigned: wraps if before
  if (offset >= kept.size) return {from, 0, 0, 0};
  Window window{data + kept.at, kept.size, kept.stops, kept.highs};
  Scan::pass(window, ~std::uint64_t{0} << offset);
  return window;
}

// Moves the window to the block behind it, which ends at text_end at the
// latest; false (and an empty window) when there is none.
template <typename Scan>
TUVOLO_HOT_INLINE bool next_block(Window& window, const char* text_end) {
  const char* const at = window.at + window.size;
  const auto left = static_cast<std::size_t>(text_end - at);
  window = Scan::read(at);  // the padding behind the text is readable
  if (left < block_size) [[unlikely]] {
    if (left == 0) {
      window = {at, 0, 0, 0};
      return false;
    }
    Scan::cut(window, left);
  }
  return true;
}

// The window's first stop not passed yet, passed now (there must be one).
TUVOLO_HOT_INLINE const char* take_stop(Window& window) {
  const char* const stop = window.at + std::countr_zero(window.stops);
  window.stops &= window.stops - 1;
  return stop;
}

// The window's bits from its start to stop, stop included.
TUVOLO_HOT_INLINE std::uint64_t bits_through(const char* block_at, const char* stop) {
  return (std::uint64_t{2} << (stop - block_at)) - 1;  // the last byte: all
}

bool is_high(char byte) { return static_cast<unsigned char>(byte) >= 0x80; }

// Length of the valid UTF-8 sequence at text (0: none), text_end bounding
// it. Two-byte sequences, the most common in station lists, are told here
// without a call; the byte at text_end, 0, is no continuation byte.
std::size_t sequence_at(const char* text, const char* text_end) {
  const auto lead = static_cast<unsigned char>(text[0]);
  if (lead >= 0xC2 && lead <= 0xDF && (static_cast<unsigned char>(text[1]) & 0xC0) == 0x80) return 2;
  return utf8::sequence_length(std::string_view(text, static_cast<std::size_t>(text_end - text)));
}

// Checks the runs of non-ASCII bytes that begin in the 64 bytes from at
// (bit i of highs for byte i). Every byte of a valid UTF-8 sequence but
// the ASCII ones is non-ASCII, so a text is valid exactly when each such
// run is a row of valid sequences. A run may go on behind the block, up to
// text_end; checked is where the runs checked before end, and the bits of
// a block below it are passed over. Returns where the runs checked now end
// (null: a run is not valid).
const char* runs_are_utf8(const char* at, std::uint64_t highs, const char* checked, const char* text_end) {
  if (checked > at) {
    const auto done = static_cast<std::size_t>(checked - at);
    if (done >= block_size) return checked;
    highs &= ~std::uint64_t{0} << done;
  }
  while (highs != 0) {
    const char* byte = at + std::countr_zero(highs);
    do {
      const std::size_t length = sequence_at(byte, text_end);
      if (length == 0) return nullptr;
      byte += length;
    } while (is_high(*byte));  // the byte at text_end is not
    checked = byte;
    const auto done = static_cast<std::size_t>(byte - at);
    if (done >= block_size) break;
    highs &= ~std::uint64_t{0} << done;
  }
  return checked;
}


// What the one-go reading of a record has seen so far.
struct PlainScan {
  Window window;
  const char* begin;    // the current field's start
  const char* checked;  // the UTF-8 of the bytes before is checked
  // The stops but the last, OR-ed and AND-ed together.
  unsigned char stops_or = 0;
  unsigned char stops_and = 0xFF;
};

// Checks the UTF-8 of the runs that begin in the window, which has no
// candidates left, and moves it on to the next block; false when the text
// ends first or a check fails.
TUVOLO_HOT_INLINE bool next_plain_block(PlainScan& scan, const char* text_end) {
  const Window& window = scan.window;
  if (window.highs != 0) {
    scan.checked = runs_are_utf8(window.at, high_bytes(window.at) & first_bits(window.size), scan.checked, text_end);
    if (scan.checked == nullptr) return false;
  }
  return next_block<CandidateScan>(scan.window, text_end);
}

// The stops before the last must be tabs and the last a line end. Of the
// bytes 8 to 15, those without a bit that a tab (9) lacks are 8 and 9, and
// 8 lacks the tab's lowest bit.
TUVOLO_HOT_INLINE bool stops_end_plain_record(const PlainScan& scan, const char* last_stop) {
  return (scan.stops_or & ~'\t') == 0 && (scan.stops_and & 1) != 0 && is_line_end(*last_stop);
}

// Checks the UTF-8 of the record's part of the last block (up to the last
// stop) and leaves the window's high bits behind it, for the next record.
TUVOLO_HOT_INLINE bool tail_is_utf8(PlainScan& scan, const char* last_stop, const char* text_end) {
  Window& window = scan.window;
  if (window.highs == 0) return true;
  const std::uint64_t scanned = bits_through(window.at, last_stop);
  const std::uint64_t highs = high_bytes(window.at) & first_bits(window.size);
  window.highs = highs & ~scanned;
  return (highs & scanned) == 0 || runs_are_utf8(window.at, highs & scanned, scan.checked, text_end) != nullptr;
}

// A field without a slot, the record's count-th: one of the first record's
// (the list grows), or one past the expected count, the limit (only
// counted: the record is rejected anyway).
void add_field(Record& record, std::size_t count, std::size_t limit, std::string_view field) {
  if (count < limit) record.fields.push_back(field);
}

// Where the scan puts the fields: the record's slots, and past them (the
// first record, or too many fields) add_field decides.
struct FieldSlots {
  std::string_view* next;
  std::string_view* end;
  std::size_t surplus;  // fields counted but not kept
};

FieldSlots slots_after(Record& record, std::size_t field_count) {
  const std::size_t surplus = field_count - std::min(field_count, record.fields.size());
  std::string_view* const base = record.fields.data();
  return {base + (field_count - surplus), base + record.fields.size(), surplus};
}

TUVOLO_HOT_INLINE void put_field(FieldSlots& slots, Record& record, std::size_t limit, std::string_view field) {
  if (slots.next != slots.end) [[likely]] {
    *slots.next++ = field;
    return;
  }
  const std::size_t kept = record.fields.size();
  add_field(record, kept + slots.surplus, limit, field);
  if (record.fields.size() == kept) ++slots.surplus;
  slots.next = slots.end = record.fields.data() + record.fields.size();
}

std::size_t slots_count(const FieldSlots& slots, const Record& record) {
  return static_cast<std::size_t>(slots.next - record.fields.data()) + slots.surplus;
}

}  // namespace

Reader::Reader(byte_source::Source source, std::size_t buffer_size)
    : source_(std::move(source)),
      buffer_(std::max(buffer_size, byte_order_mark.size()) + block_size),
      capacity_(buffer_.size() - block_size) {}

Reader Reader::over(platform::InputFile& file, std::size_t buffer_size) {
  return Reader(byte_source::of_file(file), buffer_size);
}

void Reader::read_more() {
  auto got = source_(std::span<char>(buffer_.data() + end_, capacity_ - end_));
  if (!got) {
    failure_ = std::move(got.error());
    exhausted_ = true;
  } else if (*got == 0) {
    exhausted_ = true;
  } else {
    end_ += std::min(*got, capacity_ - end_);
  }
  buffer_[end_] = '\0';  // no line end and no quote: see read_plain_record
}

// The fields of the current record ended so far; the slots behind them are
// stale.
std::span<std::string_view> Reader::live_fields(Record& record) const {
  return std::span(record.fields).first(std::min(field_count_, record.fields.size()));
}

// The views of the record read so far move with its bytes.
void Reader::move_record_to_front(Record& record) {
  const std::size_t shift = record_begin_;
  for (std::string_view& field : live_fields(record)) field = std::string_view(field.data() - shift, field.size());
  std::memmove(buffer_.data(), buffer_.data() + shift, end_ - shift);
  record_begin_ = 0;
  first_high_ -= shift;
  last_high_ -= shift;
  field_begin_ -= shift;
  write_ -= shift;
  pos_ -= shift;
  end_ -= shift;
}

void Reader::grow(Record& record) {
  std::vector<char> larger(2 * capacity_ + block_size);
  std::memcpy(larger.data(), buffer_.data(), end_);
  for (std::string_view& field : live_fields(record)) {
    field = std::string_view(larger.data() + (field.data() - buffer_.data()), field.size());
  }
  buffer_ = std::move(larger);
  capacity_ *= 2;
}

bool Reader::refill(Record& record, State state) {
  if (exhausted_) return false;
  kept_.size = 0;  // the bytes move or change
  if (state == State::record_start) {
    pos_ = 0;
    end_ = 0;
  } else {
    if (record_begin_ > 0) move_record_to_front(record);
    if (end_ == capacity_) grow(record);
  }
  read_more();
  return pos_ < end_;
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

// Ends the current field at end. The record's field list has a slot for
// each expected field; a field past the expected count is only counted, its
// record is rejected anyway.
void Reader::end_field(Record& record, std::size_t end) {
  const std::string_view field(buffer_.data() + field_begin_, end - field_begin_);
  if (field_count_ < record.fields.size()) {
    record.fields[field_count_] = field;
  } else {
    add_field(record, field_count_, field_limit_, field);
  }
  ++field_count_;
}

// Remembers where the record's first and last bytes with the high bit set
// are, given the high bits of a block from at.
void Reader::note_high_bytes(std::size_t at, std::uint64_t highs) {
  if (highs == 0) return;
  if (!record_high_) {
    record_high_ = true;
    first_high_ = at + static_cast<unsigned>(std::countr_zero(highs));
  }
  last_high_ = at + 63 - static_cast<unsigned>(std::countl_zero(highs));
}

// A record without quoted fields is its fields joined by tabs, and a tab
// can neither split nor join UTF-8 sequences: so the record is valid when
// the bytes from its first non-ASCII byte to its last one are. Removed
// quotes could join sequences, so with quoted fields each field is checked
// on its own.
bool Reader::fields_are_utf8(const Record& record) const {
  if (!record_quoted_) {
    return !record_high_ || utf8::is_valid(std::string_view(buffer_.data() + first_high_, last_high_ + 1 - first_high_));
  }
  return std::all_of(record.fields.begin(), record.fields.end(),
                     [](std::string_view field) { return utf8::is_valid(field); });
}

Found Reader::finish_record(Record& record) {
  // The common case first: the expected count, and every byte ASCII.
  if (field_count_ == field_limit_ && !record_high_ && !record_quoted_) return Found::record;
  return check_record(record);
}

Found Reader::check_record(Record& record) {
  if (field_count_ < record.fields.size()) record.fields.resize(field_count_);
  if (!expected_fields_) {
    expected_fields_ = field_count_;
    field_limit_ = field_count_;
  }
  if (field_count_ != *expected_fields_) return Found::field_count;
  if (!fields_are_utf8(record)) return Found::invalid_utf8;
  return Found::record;
}

// Most records lie wholly in the buffer, quote no field and have the
// expected number of fields: such a record is read here with everything in
// locals, and the members change only when it is delivered. Anything else
// (a quote at a field's start, a different field count, the buffer's end,
// invalid UTF-8) gives false with nothing delivered but the slots written,
// and the general way reads the record again from pos_.
TUVOLO_HOT_INLINE bool Reader::read_plain_record(std::span<std::string_view> fields) {
  const char* const data = buffer_.data();
  const char* const text_end = data + end_;
  const char* begin = data + pos_;
  // Empty lines are passed over; the byte at end_ is no line end and no
  // quote, and the reading stops at the first block behind the text.
  while (is_line_end(*begin)) ++begin;
  if (*begin == '"') return false;

  // Each field ends at a candidate for a stop; a record holding a byte 8 to
  // 15 that is not a stop goes to the general way.
  PlainScan scan{window_from<CandidateScan>(kept_, data, begin), begin, begin};
  std::string_view* slot = fields.data();
  std::string_view* const last = slot + fields.size() - 1;
  const char* stop;
  for (;; ++slot) {
    while (scan.window.stops == 0) [[unlikely]] {
      if (!next_plain_block(scan, text_end)) return false;
    }
    stop = take_stop(scan.window);
    *slot = std::string_view(scan.begin, static_cast<std::size_t>(stop - scan.begin));
    scan.begin = stop + 1;
    if (slot == last) break;
    scan.stops_or |= static_cast<unsigned char>(*stop);
    scan.stops_and &= static_cast<unsigned char>(*stop);
    // The byte behind a stop is readable: at worst it is padding, and then
    // the next block ends the record's reading here.
    if (*scan.begin == '"') return false;
  }
  if (!stops_end_plain_record(scan, stop) || !tail_is_utf8(scan, stop, text_end)) return false;
  pos_ = static_cast<std::size_t>(scan.begin - data);
  kept_ = kept_block(scan.window, data);
  return true;
}

// Finds the tabs and line ends a block at a time and ends a field at each,
// until the record ends, the buffer ends, or a field begins with a quote.
// The state lives in locals here: this loop is where the time goes. The
// block where the scan stops is kept for the next record, which most often
// begins in it.
inline Reader::ScanEnd Reader::scan_unquoted(Record& record) {
  const char* const data = buffer_.data();
  const char* const text_end = data + end_;
  const char* begin = data + field_begin_;
  FieldSlots slots = slots_after(record, field_count_);
  Window window = window_from<ExactScan>(kept_, data, data + pos_);

  ScanEnd result;
  for (;;) {
    if (window.stops == 0) [[unlikely]] {
      note_high_bytes(static_cast<std::size_t>(window.at - data), window.highs);
      if (next_block<ExactScan>(window, text_end)) continue;
      // A field that begins here may still turn out to be quoted.
      result = begin == text_end ? ScanEnd::field_start : ScanEnd::buffer_end;
      pos_ = write_ = end_;
      break;
    }
    const char* const stop = take_stop(window);
    put_field(slots, record, field_limit_, std::string_view(begin, static_cast<std::size_t>(stop - begin)));
    begin = stop + 1;
    // The byte behind a stop is readable: at worst it is padding, and a
    // field that begins at the end is dealt with at the block's end.
    if (*stop == '\t' && *begin != '"') [[likely]] continue;
    result = end_run_at(stop, window.at, window.highs);
    break;
  }
  kept_ = kept_block(window, data);
  field_begin_ = static_cast<std::size_t>(begin - data);
  field_count_ = slots_count(slots, record);
  return result;
}

// The scan's run ends at stop, a line end or a tab before a quote; the
// high bits of the block from block_at up to it belong to the record.
Reader::ScanEnd Reader::end_run_at(const char* stop, const char* block_at, std::uint64_t& highs) {
  const char* const data = buffer_.data();
  pos_ = static_cast<std::size_t>(stop + 1 - data);
  const std::uint64_t scanned = bits_through(block_at, stop);
  note_high_bytes(static_cast<std::size_t>(block_at - data), highs & scanned);
  highs &= ~scanned;
  if (*stop != '\t') return ScanEnd::record_end;
  write_ = pos_;
  return ScanEnd::field_start;
}

// After the closing quote the text stands as it is, but the removed quotes
// left a gap: each byte moves down to write_.
Reader::ScanEnd Reader::copy_after_quote(Record& record) {
  char* const data = buffer_.data();
  while (pos_ < end_ && !ends_unquoted_run(data[pos_])) data[write_++] = data[pos_++];
  if (pos_ == end_) return ScanEnd::buffer_end;
  const char byte = data[pos_++];
  end_field(record, write_);
  if (byte != '\t') return ScanEnd::record_end;
  field_begin_ = write_ = pos_;
  return ScanEnd::field_start;
}

bool Reader::copy_quoted() {
  char* const data = buffer_.data();
  const auto* quote = static_cast<const char*>(std::memchr(data + pos_, '"', end_ - pos_));
  const std::size_t run = quote != nullptr ? static_cast<std::size_t>(quote - (data + pos_)) : end_ - pos_;
  if (write_ != pos_) std::memmove(data + write_, data + pos_, run);
  write_ += run;
  pos_ += run;
  if (quote == nullptr) return false;
  ++pos_;
  return true;
}

// The record's fields keep their size from one record to the next, so the
// common record finds its slots ready.
std::expected<Found, platform::SystemError> Reader::next(Record& record) {
  if (record.fields.size() == field_limit_ && read_plain_record(record.fields)) [[likely]] return Found::record;
  return read_record(record);
}

std::expected<Found, platform::SystemError> Reader::read_record(Record& record) {
  if (at_file_start_) skip_byte_order_mark();
  if (record.fields.size() != field_limit_) {
    record.fields.resize(expected_fields_.value_or(0));
    if (record.fields.size() == field_limit_ && read_plain_record(record.fields)) return Found::record;
  }
  field_count_ = 0;
  record_high_ = false;
  record_quoted_ = false;
  State state = State::record_start;
  // Most records lie wholly in the buffer and begin unquoted: they need
  // nothing but the scan.
  const char* const data = buffer_.data();
  while (pos_ < end_ && is_line_end(data[pos_])) ++pos_;
  if (pos_ < end_ && data[pos_] != '"') {
    record_begin_ = field_begin_ = write_ = pos_;
    state = State::unquoted;
  }
  for (;;) {
    if (state == State::unquoted && write_ == pos_) {
      const ScanEnd end = scan_unquoted(record);
      if (end == ScanEnd::record_end) return finish_record(record);
      if (end == ScanEnd::field_start) state = State::field_start;
    }
    if (const std::optional<Found> found = advance(record, state)) {
      if (*found == Found::end && failure_) return std::unexpected(*std::exchange(failure_, {}));
      return *found;
    }
  }
}

// Takes the record on through every state but the scan, refilling the
// buffer as needed, until it is finished (the item) or an unquoted run
// begins (nothing: the scan's turn).
std::optional<Found> Reader::advance(Record& record, State& state) {
  for (;;) {
    if (pos_ == end_ && !refill(record, state)) return end_of_text(record, state);
    switch (state) {
      case State::record_start:
        if (!start_record()) break;
        [[fallthrough]];

      case State::field_start:
        state = start_field();
        if (state == State::quoted) break;
        [[fallthrough]];

      case State::unquoted:  // quotes here are ordinary bytes
        if (write_ == pos_) return std::nullopt;
        if (const std::optional<Found> found = after_closing_quote(record, state)) return found;
        break;

      case State::quoted:  // tabs and line ends belong to the field
        if (copy_quoted()) state = State::quote_in_quoted;
        break;

      case State::quote_in_quoted:
        if (const std::optional<Found> found = after_quote_in_quoted(record, state)) return found;
        break;
    }
  }
}

// No more bytes will come.
std::optional<Found> Reader::end_of_text(Record& record, State state) {
  // A record cut short by a read failure is lost; the failure is the item.
  if (failure_ || state == State::record_start) return Found::end;
  // The last record needs no line end; an open quote runs to here.
  end_field(record, write_);
  return finish_record(record);
}

// Empty lines give no record; false when they run to the buffer's end.
bool Reader::start_record() {
  const char* const data = buffer_.data();
  while (pos_ < end_ && is_line_end(data[pos_])) ++pos_;
  if (pos_ == end_) return false;
  record_begin_ = pos_;
  return true;
}

// Only a quote as the first byte opens a quoted field.
Reader::State Reader::start_field() {
  if (buffer_[pos_] == '"') {
    field_begin_ = write_ = ++pos_;
    record_quoted_ = true;  // quoted text is always checked
    return State::quoted;
  }
  field_begin_ = write_ = pos_;
  return State::unquoted;
}

std::optional<Found> Reader::after_closing_quote(Record& record, State& state) {
  const ScanEnd end = copy_after_quote(record);
  if (end == ScanEnd::record_end) return finish_record(record);
  if (end == ScanEnd::field_start) state = State::field_start;
  return std::nullopt;
}

// A doubled quote, or the closing one.
std::optional<Found> Reader::after_quote_in_quoted(Record& record, State& state) {
  char* const data = buffer_.data();
  const char byte = data[pos_];
  if (byte == '"') {
    data[write_++] = '"';
    ++pos_;
    state = State::quoted;
    return std::nullopt;
  }
  if (!ends_unquoted_run(byte)) {
    state = State::unquoted;  // text after the closing quote is kept as it stands
    return std::nullopt;
  }
  ++pos_;
  end_field(record, write_);
  if (is_line_end(byte)) return finish_record(record);
  field_begin_ = write_ = pos_;
  state = State::field_start;
  return std::nullopt;
}

}  // namespace tsv
