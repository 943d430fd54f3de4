#include "radiosure.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "allocation.hpp"
#include "console.hpp"
#include "ordered_work.hpp"
#include "platform.hpp"
#include "url.hpp"

namespace radiosure {

using arena::TextArena;
using config::Config;
using screamer::StationNameSet;

namespace {

constexpr std::size_t column_count = 11;
constexpr std::size_t first_stream_column = 6;  // columns 6 to 11 hold streams
constexpr std::size_t stream_column_count = column_count - first_stream_column + 1;
// Room for the kept stations is set aside for one station per this many
// bytes of the file (real lines are longer): the list then seldom has to
// move, and room that is never used costs no memory in use.
// Beyond the cap the list grows as it goes, so that a huge file cannot make
// it ask for more than the system gives.
constexpr std::uint64_t bytes_per_station_estimate = 100;
constexpr std::uint64_t reserved_stations_cap = std::uint64_t{1} << 22;

struct Counters {
  std::uint64_t records_read = 0;
  std::uint64_t new_stations = 0;
  std::uint64_t already_existing = 0;
};

// A column that is exactly "-" has no value.
std::string_view value_of(std::string_view field) { return field == "-" ? std::string_view() : field; }

// The per-line complaints are gathered as text, in file order, and printed
// by the thread that prints the list's other output.
void complain(std::string& complaints, std::string_view lead, std::uint64_t record_number) {
  complaints += lead;
  complaints += std::to_string(record_number);
  complaints += '\n';
}

void complain_field_count(std::string& complaints, std::size_t field_count, std::uint64_t record_number) {
  complaints += "(conv tsv to rsdata) prm count : ";
  complaints += std::to_string(field_count);
  complaints += " / line.";
  complaints += std::to_string(record_number);
  complaints += '\n';
}

// The name and the address come from the list, so they may hold control
// characters: shown visibly on a terminal.
void complain_invalid_url(std::string& complaints, std::string_view name, std::string_view text) {
  console::append_input_text(complaints, name);
  complaints += "\n  invalid url => ";
  console::append_input_text(complaints, text);
  complaints += '\n';
}

void print_summary(const Counters& counters) {
  std::string lines = "all stations's data ...... ";
  lines += std::to_string(counters.records_read);
  lines += "\n    found new stations ... ";
  lines += std::to_string(counters.new_stations);
  lines += "\n    already exists ....... ";
  lines += std::to_string(counters.already_existing);
  lines += '\n';
  console::out(lines);
}

using StreamRoom = std::span<std::string_view, stream_column_count>;

// Enough lines that handing a batch between threads costs little beside
// its checks, and few enough bytes that the batches in flight stay in the
// caches.
constexpr std::size_t batch_text_limit = std::size_t{1} << 18;

// The checks and the selection of one line, on views of its fields: the
// station returned shows the fields themselves, and its streams lie in
// room. Complaints are added to complaints.
std::optional<RadioSureStation> check_line(std::span<const std::string_view> fields, std::uint64_t record_number,
                                           const Config& config, StreamRoom room, std::string& complaints) {
  if (fields.size() != column_count) {
    complain_field_count(complaints, fields.size(), record_number);
    return std::nullopt;
  }
  const std::string_view name = value_of(fields[0]);
  if (name.empty()) {
    complain(complaints, "(conv tsv to rsdata) station name is none / line.", record_number);
    return std::nullopt;
  }
  if (!config.genre_patterns.admits(value_of(fields[2]))) return std::nullopt;
  if (!config.nation_patterns.admits(value_of(fields[3]))) return std::nullopt;

  std::size_t usable_count = 0;
  for (std::size_t i = 0; i < stream_column_count; ++i) {
    const std::string_view text = value_of(fields[first_stream_column - 1 + i]);
    if (text.empty()) continue;
    if (url::parses(text)) {
      room[usable_count++] = text;
    } else {
      complain_invalid_url(complaints, name, text);
    }
  }
  if (usable_count == 0) {
    complain(complaints, "(conv tsv to rsdata) no stream resource / line.", record_number);
    return std::nullopt;
  }
  return RadioSureStation{
      .name = name,
      .website = value_of(fields[1]),
      .genre = value_of(fields[2]),
      .nation = value_of(fields[3]),
      .extra = value_of(fields[4]),
      .streams = room.first(usable_count),
  };
}

// The same station with lasting copies of its texts.
RadioSureStation keep_station(const RadioSureStation& station, TextArena& texts) {
  std::array<std::string_view, stream_column_count> streams;
  for (std::size_t i = 0; i < station.streams.size(); ++i) streams[i] = texts.keep(station.streams[i]);
  return RadioSureStation{
      .name = texts.keep(station.name),
      .website = texts.keep(station.website),
      .genre = texts.keep(station.genre),
      .nation = texts.keep(station.nation),
      .extra = texts.keep(station.extra),
      .streams = texts.keep(std::span(streams.data(), station.streams.size())),
  };
}

// Consecutive items of the list: first what the reader delivered (the
// fields copied out of its buffer, which the next read reuses), then what
// the checks made of it.
struct LineBatch {
  struct Item {
    std::size_t first_field = 0;
    std::size_t field_count = 0;
    bool rejected = false;  // the reader refused it
  };
  struct Span {
    std::size_t at = 0;
    std::size_t size = 0;
  };

  // Delivered.
  std::uint64_t first_number = 0;  // the record number of the first item
  std::vector<Item> items;
  std::string text;  // the fields of every item, one after another
  std::vector<Span> field_spans;
  std::optional<std::string> read_failure;  // the list ends with the last item

  // Checked: the new stations, with copies of their texts in texts (which
  // the list that keeps them takes over whole).
  std::vector<std::string_view> fields;   // views of field_spans
  std::vector<std::string_view> streams;  // the stations' streams while checked
  std::vector<RadioSureStation> stations;
  TextArena texts;
  std::uint64_t already_existing = 0;
  std::string complaints;

  // Empties the batch for the next lines. The room of an ordinary batch is
  // kept for them; room that a huge line made is given back, so that a
  // list of many huge lines needs no more than one batch of them.
  void clear() {
    items.clear();
    reset(text);
    reset(field_spans);
    read_failure.reset();
    reset(fields);
    reset(streams);
    stations.clear();
    already_existing = 0;
    reset(complaints);
  }

 private:
  static constexpr std::size_t kept_room_bytes = 4 * batch_text_limit;

  template <class Container>
  static void reset(Container& items) {
    if (items.capacity() * sizeof(items[0]) > kept_room_bytes) {
      Container().swap(items);
    } else {
      items.clear();
    }
  }
};

// Fills batches from the reader, one after another.
class BatchFiller {
 public:
  BatchFiller(tsv::Reader& reader, std::size_t lines_per_batch)
      : reader_(reader), lines_per_batch_(std::max<std::size_t>(lines_per_batch, 1)) {}

  // False when the list has ended (at its end or at a read failure).
  bool operator()(LineBatch& batch) {
    batch.clear();
    batch.first_number = items_read_ + 1;
    while (batch.items.size() < lines_per_batch_ && batch.text.size() < batch_text_limit) {
      auto item = reader_.next(record_);
      if (item && !*item) return false;
      ++items_read_;
      if (!item) {
        batch.items.push_back({.rejected = true});
        if (item.error().code == failure::Code::read_failed) {
          batch.read_failure = std::move(item.error().text);
          return false;
        }
        continue;
      }
      add_record(batch);
    }
    return true;
  }

 private:
  // The fields lie one after another in the reader's buffer: one copy of
  // the stretch they cover moves all of them, tabs and removed quotes
  // included.
  void add_record(LineBatch& batch) const {
    const std::vector<std::string_view>& fields = record_.fields;
    const std::size_t first = batch.field_spans.size();
    batch.items.push_back({.first_field = first, .field_count = fields.size()});
    if (fields.empty()) return;
    batch.field_spans.resize(first + fields.size());
    const char* const begin = fields.front().data();
    const std::size_t base = batch.text.size();
    for (std::size_t i = 0; i < fields.size(); ++i) {
      const auto offset = static_cast<std::size_t>(fields[i].data() - begin);
      batch.field_spans[first + i] = {.at = base + offset, .size = fields[i].size()};
    }
    batch.text.append(begin, fields.back().data() + fields.back().size());
  }

  tsv::Reader& reader_;
  const std::size_t lines_per_batch_;
  tsv::Record record_;
  std::uint64_t items_read_ = 0;
};

// Checks the lines of a batch, selects them and looks their names up.
// Reads only shared state, so any number of threads may check at once.
class LineChecker {
 public:
  LineChecker(const Config& config, const StationNameSet& names) : config_(config), names_(names) {}

  void operator()(LineBatch& batch) const {
    batch.fields.reserve(batch.field_spans.size());
    for (const LineBatch::Span span : batch.field_spans)
      batch.fields.push_back(std::string_view(batch.text).substr(span.at, span.size));
    // Room for every line's streams: the stations' stream lists point into
    // it until their texts are kept.
    batch.streams.resize(batch.items.size() * stream_column_count);
    Room needed;
    for (std::size_t i = 0; i < batch.items.size(); ++i) check(batch, i, needed);
    // The texts of the new stations go into blocks of just their size.
    batch.texts.reserve(needed.text_bytes, needed.list_items);
    for (RadioSureStation& station : batch.stations) station = keep_station(station, batch.texts);
  }

 private:
  struct Room {
    std::size_t text_bytes = 0;
    std::size_t list_items = 0;
  };

  // Adds the line to the batch's new stations if it is one, its texts still
  // in the batch's text.
  void check(LineBatch& batch, std::size_t index, Room& needed) const {
    const LineBatch::Item& item = batch.items[index];
    const std::uint64_t record_number = batch.first_number + index;
    if (item.rejected) {
      complain(batch.complaints, "illigal tsv data? : line no.", record_number);
      return;
    }
    const auto fields = std::span(batch.fields).subspan(item.first_field, item.field_count);
    // The lookup of the name comes after the line's checks, which hide the
    // wait for the table.
    if (!names_.empty() && !fields.empty()) names_.prefetch(fields.front());
    const StreamRoom room(batch.streams.data() + needed.list_items, stream_column_count);
    const std::optional<RadioSureStation> station =
        check_line(fields, record_number, config_, room, batch.complaints);
    if (!station) return;
    if (!names_.empty() && names_.contains(station->name)) {
      ++batch.already_existing;
      return;
    }
    batch.stations.push_back(*station);
    needed.list_items += station->streams.size();
    needed.text_bytes += text_size(*station);
  }

  static std::size_t text_size(const RadioSureStation& station) {
    std::size_t size = station.name.size() + station.website.size() + station.genre.size() +
                       station.nation.size() + station.extra.size();
    for (const std::string_view stream : station.streams) size += stream.size();
    return size;
  }

  const Config& config_;
  const StationNameSet& names_;
};

// Takes the checked batches in file order: prints their complaints, counts
// them and keeps copies of the new stations.
class BatchCollector {
 public:
  explicit BatchCollector(RadioSureList& kept) : kept_(kept) {}

  void operator()(LineBatch& batch) {
    if (!batch.complaints.empty()) console::err(batch.complaints);
    counters_.records_read += batch.items.size();
    counters_.already_existing += batch.already_existing;
    counters_.new_stations += batch.stations.size();
    kept_.stations.insert(kept_.stations.end(), batch.stations.begin(), batch.stations.end());
    kept_.texts.adopt(std::move(batch.texts));
    if (batch.read_failure) read_failure_ = std::move(batch.read_failure);
  }

  const Counters& counters() const { return counters_; }
  std::optional<std::string>& read_failure() { return read_failure_; }

 private:
  RadioSureList& kept_;
  Counters counters_;
  std::optional<std::string> read_failure_;
};

constexpr std::size_t lines_per_batch = 1024;

failure::Result<RadioSureList> read_list(const Config& config, const StationNameSet& names, ReadingPlan plan) {
  console::out("read Radio Sure! data...\n");
  auto file = platform::InputFile::open(config.radiosure_path);
  if (!file) return failure::fail("file open/" + file.error());
  tsv::Reader reader = tsv::Reader::over(*file);
  console::out("convert tsv to struct...\n");

  RadioSureList kept;
  kept.stations.reserve(
      static_cast<std::size_t>(std::min(file->size_hint() / bytes_per_station_estimate, reserved_stations_cap)));
  BatchCollector collector(kept);
  const ordered_work::Outcome outcome = ordered_work::run<LineBatch>(
      plan.workers, BatchFiller(reader, plan.lines_per_batch), LineChecker(config, names), collector);
  // Counts of a part of the list would mislead: no summary then.
  if (outcome == ordered_work::Outcome::out_of_memory) return allocation::out_of_memory();
  print_summary(collector.counters());
  // A list that could not be read to its end is not converted half-way.
  if (collector.read_failure()) return failure::fail("file read/" + *collector.read_failure());
  return kept;
}

}  // namespace

std::optional<RadioSureStation> conv_tsv_to_rsdata(const tsv::Record& record, std::uint64_t record_number,
                                                   const Config& config, TextArena& texts) {
  std::array<std::string_view, stream_column_count> streams;
  std::string complaints;
  const std::optional<RadioSureStation> station = check_line(record.fields, record_number, config, streams, complaints);
  if (!complaints.empty()) console::err(complaints);
  if (!station) return std::nullopt;
  return keep_station(*station, texts);
}

failure::Result<RadioSureList> read_rsdata(const Config& config, const StationNameSet& names, ReadingPlan plan) {
  return allocation::guard([&] { return read_list(config, names, plan); });
}

failure::Result<RadioSureList> read_rsdata(const Config& config, StationNameSet names) {
  const ReadingPlan plan{.workers = ordered_work::workers_for(platform::usable_cores()),
                         .lines_per_batch = lines_per_batch};
  return read_rsdata(config, names, plan);
}

}  // namespace radiosure
