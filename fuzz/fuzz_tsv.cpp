// The tab-separated reader and the per-line checks on arbitrary bytes. The
// reader's items must match a plain byte-by-byte model of the format, both
// when the whole input is handed over at once and when a small buffer is
// filled in pieces (optionally ending in a read failure). Every delivered
// record has the first record's field count and valid UTF-8 fields, the
// reader ends, and the per-line checks name the right record number and keep
// only usable stations.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "config.hpp"
#include "console.hpp"
#include "radiosure.hpp"
#include "tsv.hpp"
#include "url.hpp"
#include "support/chunked_source.hpp"
#include "utf8_model.hpp"

namespace {

using namespace arena;
using namespace config;
using namespace radiosure;

void fail(const char* what) {
  std::fprintf(stderr, "invariant broken: %s\n", what);
  std::abort();
}

using fuzz_model::valid_utf8;

using Fields = std::vector<std::string>;

// Why an item is no record: the reader's two rejections, or a read failure.
enum class Fault { field_count, invalid_utf8, read_failed };

// One item of the reader: a good record's fields, or the kind of fault (a
// rejected record's content is unspecified and not compared).
struct Item {
  std::optional<Fault> fault;
  Fields fields;
  bool operator==(const Item&) const = default;
};

bool is_line_end(char byte) { return byte == '\r' || byte == '\n'; }

// The format as plainly as it can be written: the reference for the reader.
std::vector<Item> model(std::string_view text) {
  std::vector<Item> items;
  std::size_t pos = text.starts_with("\xEF\xBB\xBF") ? 3 : 0;
  std::optional<std::size_t> expected;
  for (;;) {
    while (pos < text.size() && is_line_end(text[pos])) ++pos;
    if (pos == text.size()) break;
    std::vector<std::string> fields;
    for (;;) {
      std::string field;
      if (pos < text.size() && text[pos] == '"') {
        ++pos;
        while (pos < text.size()) {
          if (text[pos] != '"') {
            field += text[pos++];
          } else if (pos + 1 < text.size() && text[pos + 1] == '"') {
            field += '"';
            pos += 2;
          } else {
            ++pos;
            break;
          }
        }
      }
      while (pos < text.size() && text[pos] != '\t' && !is_line_end(text[pos])) field += text[pos++];
      fields.push_back(std::move(field));
      if (pos == text.size() || text[pos++] != '\t') break;
    }
    if (!expected) expected = fields.size();
    if (fields.size() != *expected) {
      items.push_back({Fault::field_count, {}});
    } else if (!std::all_of(fields.begin(), fields.end(), valid_utf8)) {
      items.push_back({Fault::invalid_utf8, {}});
    } else {
      items.push_back({std::nullopt, std::move(fields)});
    }
  }
  return items;
}

using testing_support::ChunkedSource;

// Reads every item, checking what must hold item by item: the record
// number (counted as read_rsdata counts it) rises by one per item, a good
// record has the first good record's field count and UTF-8 fields, and the
// number of items stays below the input's length (each takes a byte).
std::vector<Item> read_all(tsv::Reader& reader, std::size_t input_size, std::vector<Fields>* good,
                           std::vector<std::uint64_t>* numbers) {
  std::vector<Item> items;
  tsv::Record record;
  std::optional<std::size_t> field_count;
  std::uint64_t record_number = 0;
  for (;;) {
    auto next = reader.next(record);
    if (next && *next == tsv::Found::end) break;
    const std::uint64_t previous = record_number++;
    if (record_number <= previous) fail("record number went down");
    if (items.size() > input_size + 1) fail("more items than input bytes");
    if (!next) {
      items.push_back({Fault::read_failed, {}});
      if (next.error().text != "device gone (os error 5)") fail("read failure text changed");
      tsv::Record after;
      auto more = reader.next(after);
      if (!more || *more != tsv::Found::end) fail("an item after a read failure");
      break;
    }
    if (*next != tsv::Found::record) {
      items.push_back({*next == tsv::Found::field_count ? Fault::field_count : Fault::invalid_utf8, {}});
      continue;
    }
    if (record.fields.empty()) fail("a record without fields");
    if (!field_count) field_count = record.fields.size();
    if (record.fields.size() != *field_count) fail("field count differs from the first record");
    for (const std::string_view field : record.fields) {
      if (!valid_utf8(field)) fail("a delivered field is not UTF-8");
    }
    items.push_back({std::nullopt, {record.fields.begin(), record.fields.end()}});
    if (good != nullptr) {
      good->push_back(items.back().fields);
      numbers->push_back(record_number);
    }
  }
  return items;
}

bool ends_with_line_number(std::string_view text, std::uint64_t record_number) {
  return text.ends_with(" / line." + std::to_string(record_number) + "\n");
}

// The per-line checks on one delivered record (its fields kept as copies),
// with the console captured.
void check_line(const Fields& original, std::uint64_t record_number, const Config& config) {
  tsv::Record record{{original.begin(), original.end()}};
  console::Capture capture;
  TextArena texts;
  const std::optional<RadioSureStation> station = conv_tsv_to_rsdata(record, record_number, config, texts);
  if (!capture.out().empty()) fail("the per-line checks printed on standard output");
  if (!station) {
    // A rejected line says why, with its record number; the default
    // configuration selects every line, so silence is not possible.
    if (!ends_with_line_number(capture.err(), record_number)) fail("rejection without its line number");
    return;
  }
  if (original.size() != 11) fail("a station from a line without 11 fields");
  if (station->name.empty() || station->name != original[0]) fail("station name");
  if (station->streams.empty() || station->streams.size() > 6) fail("stream count");
  std::size_t column = 5;
  for (const std::string_view stream : station->streams) {
    while (column < 11 && original[column] != stream) ++column;
    if (column == 11) fail("a stream not taken from the stream columns in order");
    if (stream == "-" || !url::parses(stream)) fail("an unusable stream kept");
    ++column;
  }
  const auto value = [&](std::size_t i) { return original[i] == "-" ? std::string() : original[i]; };
  if (station->website != value(1) || station->genre != value(2) || station->nation != value(3) ||
      station->extra != value(4)) {
    fail("station texts differ from their columns");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::vector<Item> expected = model(text);

  // All at once, through a buffer that holds the whole input.
  std::vector<Fields> good;
  std::vector<std::uint64_t> numbers;
  ChunkedSource whole(text, size + 1);
  tsv::Reader whole_reader(std::ref(whole), size + 1);
  if (read_all(whole_reader, size, &good, &numbers) != expected) fail("reader differs from the model");

  // In small pieces through a small buffer, the sizes taken from the input
  // so that the fuzzer explores them.
  std::uint32_t hash = 2166136261U;
  for (const std::uint8_t byte : std::span(data, size)) hash = (hash ^ byte) * 16777619U;
  const bool fail_at_end = (hash >> 4) % 2 == 1;
  ChunkedSource pieces(text, 1 + hash % 13,
                       fail_at_end ? std::optional<std::string>("device gone (os error 5)") : std::nullopt);
  tsv::Reader piece_reader(std::ref(pieces), 3 + (hash >> 5) % 61);
  const std::vector<Item> piecewise = read_all(piece_reader, size, nullptr, nullptr);
  if (pieces.failures_given() > 1) fail("source called again after it failed");
  if (!fail_at_end) {
    if (piecewise != expected) fail("reading in pieces differs from the model");
  } else {
    // A failure loses the record it cuts short (if any) and ends the items.
    if (piecewise.empty() || piecewise.back().fault != Fault::read_failed) fail("read failure not delivered");
    const std::size_t kept = piecewise.size() - 1;
    if (kept > expected.size() || kept + 1 < expected.size() ||
        !std::equal(piecewise.begin(), piecewise.begin() + static_cast<std::ptrdiff_t>(kept), expected.begin())) {
      fail("items before a read failure differ from the model");
    }
  }

  const Config config;
  for (std::size_t i = 0; i < good.size(); ++i) check_line(good[i], numbers[i], config);
  return 0;
}
