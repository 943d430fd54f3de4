#include "radiosure.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console.hpp"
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
void complain_invalid_url(std::string& complaints, console::InputText form, std::string_view name,
                          std::string_view text) {
  console::append_input_text(complaints, name, form);
  complaints += "\n  invalid url => ";
  console::append_input_text(complaints, text, form);
  complaints += '\n';
}

using StreamRoom = std::span<std::string_view, stream_column_count>;

// The checks and the selection of one line, on views of its fields: the
// station returned shows the fields themselves, and its streams lie in
// room. Complaints are added to complaints, list texts in them in form.
std::optional<RadioSureStation> conv_tsv_to_rsdata(std::span<const std::string_view> fields,
                                                   std::uint64_t record_number, const Config& config, StreamRoom room,
                                                   std::string& complaints, console::InputText form) {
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
      complain_invalid_url(complaints, form, name, text);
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

constexpr std::size_t kept_room_bytes = 4 * batch_text_limit;

template <class Container>
void reset(Container& items) {
  if (items.capacity() * sizeof(items[0]) > kept_room_bytes) {
    Container().swap(items);
  } else {
    items.clear();
  }
}

// Fills batches from the reader, one after another.
class BatchFiller {
 public:
  BatchFiller(tsv::Reader& reader, console::InputText input_text) : reader_(reader), input_text_(input_text) {}

  // False when the list has ended (at its end or at a read failure).
  bool operator()(LineBatch& batch, std::size_t lines_per_batch) {
    lines_per_batch = std::max<std::size_t>(lines_per_batch, 1);
    batch.clear();
    batch.first_number = items_read_ + 1;
    batch.input_text = input_text_;
    while (batch.items.size() < lines_per_batch && batch.text.size() < batch_text_limit) {
      auto found = reader_.next(record_);
      if (found && *found == tsv::Found::end) return false;
      ++items_read_;
      if (!found) {
        // The line that the failure cut short counts as a rejected one.
        batch.items.push_back({.rejected = true});
        batch.read_failure = std::move(found.error());
        return false;
      }
      if (*found != tsv::Found::record) {
        batch.items.push_back({.rejected = true});
        if (*found == tsv::Found::invalid_utf8) ++not_utf8_lines_;
        continue;
      }
      add_record(batch);
    }
    return true;
  }

  std::uint64_t not_utf8_lines() const { return not_utf8_lines_; }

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
  console::InputText input_text_;
  tsv::Record record_;
  std::uint64_t items_read_ = 0;
  std::uint64_t not_utf8_lines_ = 0;  // refused lines that are not UTF-8
};

// Adds the line to the batch's new stations if it is one, its texts still
// in the batch's text.
void check(LineBatch& batch, std::size_t index, std::size_t& streams_used, const Config& config,
           const StationNameSet& names) {
  const LineBatch::Item& item = batch.items[index];
  const std::uint64_t record_number = batch.first_number + index;
  if (item.rejected) {
    complain(batch.complaints, "illigal tsv data? : line no.", record_number);
    return;
  }
  const auto fields = std::span(batch.fields).subspan(item.first_field, item.field_count);
  // The lookup of the name comes after the line's checks, which hide the
  // wait for the table.
  if (!names.empty() && !fields.empty()) names.prefetch(fields.front());
  const StreamRoom room(batch.streams.data() + streams_used, stream_column_count);
  const std::optional<RadioSureStation> station =
      conv_tsv_to_rsdata(fields, record_number, config, room, batch.complaints, batch.input_text);
  if (!station) return;
  if (!names.empty() && names.contains(station->name)) {
    ++batch.already_existing;
    return;
  }
  batch.stations.push_back(*station);
  streams_used += station->streams.size();
}

}  // namespace

void LineBatch::clear() {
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

struct ListSource::State {
  // The form of the complaints' list texts is the console's when the list
  // is opened: the batches are checked on other threads.
  explicit State(platform::InputFile opened)
      : file(std::move(opened)), reader(tsv::Reader::over(file)), filler(reader, console::input_text_form()) {}
  platform::InputFile file;
  tsv::Reader reader;
  BatchFiller filler;
};

ListSource::ListSource(std::unique_ptr<State> state) : state_(std::move(state)) {}
ListSource::ListSource(ListSource&&) noexcept = default;
ListSource& ListSource::operator=(ListSource&&) noexcept = default;
ListSource::~ListSource() = default;

failure::Result<ListSource> ListSource::open(const Config& config) {
  console::out("read Radio Sure! data...\n");
  auto file = platform::InputFile::open(config.radiosure_path);
  if (!file) return failure::fail("file open/", file.error());
  ListSource source(std::make_unique<State>(std::move(*file)));
  console::out("convert tsv to struct...\n");
  return source;
}

bool ListSource::fill(LineBatch& batch, std::size_t lines_per_batch) { return state_->filler(batch, lines_per_batch); }

std::uint64_t ListSource::not_utf8_lines() const { return state_->filler.not_utf8_lines(); }

void read_rsdata(LineBatch& batch, const Config& config, const StationNameSet& names) {
  batch.fields.reserve(batch.field_spans.size());
  for (const LineBatch::Span span : batch.field_spans)
    batch.fields.push_back(std::string_view(batch.text).substr(span.at, span.size));
  // Room for every line's streams: the stations' stream lists point into it.
  batch.streams.resize(batch.items.size() * stream_column_count);
  std::size_t streams_used = 0;
  for (std::size_t i = 0; i < batch.items.size(); ++i) check(batch, i, streams_used, config, names);
}

void ListCounts::take(const LineBatch& batch) {
  if (!batch.complaints.empty()) console::err(batch.complaints);
  records_read_ += batch.items.size();
  already_existing_ += batch.already_existing;
  new_stations_ += batch.stations.size();
}

void ListCounts::print_summary() const {
  std::string lines = "all stations's data ...... ";
  lines += std::to_string(records_read_);
  lines += "\n    found new stations ... ";
  lines += std::to_string(new_stations_);
  lines += "\n    already exists ....... ";
  lines += std::to_string(already_existing_);
  lines += '\n';
  console::out(lines);
}

std::optional<RadioSureStation> conv_tsv_to_rsdata(const tsv::Record& record, std::uint64_t record_number,
                                                   const Config& config, TextArena& texts) {
  std::array<std::string_view, stream_column_count> streams;
  std::string complaints;
  const std::optional<RadioSureStation> station =
      conv_tsv_to_rsdata(record.fields, record_number, config, streams, complaints, console::input_text_form());
  if (!complaints.empty()) console::err(complaints);
  if (!station) return std::nullopt;
  return keep_station(*station, texts);
}

}  // namespace radiosure
