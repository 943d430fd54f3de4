#include "radiosure.hpp"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

#include "console.hpp"
#include "platform.hpp"
#include "url.hpp"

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

void report(std::string_view lead, std::uint64_t record_number) {
  std::string line(lead);
  line += std::to_string(record_number);
  line += '\n';
  console::err(line);
}

void report_field_count(std::size_t field_count, std::uint64_t record_number) {
  std::string line = "(conv tsv to rsdata) prm count : ";
  line += std::to_string(field_count);
  line += " / line.";
  line += std::to_string(record_number);
  line += '\n';
  console::err(line);
}

void report_invalid_url(std::string_view name, std::string_view text) {
  std::string lines(name);
  lines += "\n  invalid url => ";
  lines += text;
  lines += '\n';
  console::err(lines);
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

}  // namespace

// Every check runs on views of the record; only an accepted line copies its
// texts, so rejected lines cost no memory.
std::optional<RadioSureStation> conv_tsv_to_rsdata(const tsv::Record& record, std::uint64_t record_number,
                                                   const Config& config, TextArena& texts) {
  const auto& fields = record.fields;
  if (fields.size() != column_count) {
    report_field_count(fields.size(), record_number);
    return std::nullopt;
  }
  const std::string_view name = value_of(fields[0]);
  if (name.empty()) {
    report("(conv tsv to rsdata) station name is none / line.", record_number);
    return std::nullopt;
  }
  if (!config.genre_patterns.admits(value_of(fields[2]))) return std::nullopt;
  if (!config.nation_patterns.admits(value_of(fields[3]))) return std::nullopt;

  std::array<std::string_view, stream_column_count> usable;
  std::size_t usable_count = 0;
  for (std::size_t i = 0; i < stream_column_count; ++i) {
    const std::string_view text = value_of(fields[first_stream_column - 1 + i]);
    if (text.empty()) continue;
    if (url::parses(text)) {
      usable[usable_count++] = texts.keep(text);
    } else {
      report_invalid_url(name, text);
    }
  }
  if (usable_count == 0) {
    report("(conv tsv to rsdata) no stream resource / line.", record_number);
    return std::nullopt;
  }
  return RadioSureStation{
      .name = texts.keep(name),
      .website = texts.keep(value_of(fields[1])),
      .genre = texts.keep(value_of(fields[2])),
      .nation = texts.keep(value_of(fields[3])),
      .extra = texts.keep(value_of(fields[4])),
      .streams = texts.keep(std::span(usable.data(), usable_count)),
  };
}

std::expected<RadioSureList, std::string> read_rsdata(const Config& config, StationNameSet names) {
  console::out("read Radio Sure! data...\n");
  auto file = platform::InputFile::open(config.radiosure_path);
  if (!file) return std::unexpected("file open/" + file.error());
  tsv::Reader reader = tsv::Reader::over(*file);
  console::out("convert tsv to struct...\n");

  Counters counters;
  RadioSureList kept;
  kept.stations.reserve(
      static_cast<std::size_t>(std::min(file->size_hint() / bytes_per_station_estimate, reserved_stations_cap)));
  tsv::Record record;
  std::optional<std::string> read_failure;
  for (;;) {
    auto item = reader.next(record);
    if (item && !*item) break;
    const std::uint64_t record_number = ++counters.records_read;
    if (!item) {
      report("illigal tsv data? : line no.", record_number);
      // A list that could not be read to its end is not converted half-way.
      if (item.error().fault == tsv::Fault::read_failed) {
        read_failure = std::move(item.error().text);
        break;
      }
      continue;
    }
    // The lookup of the name comes after the line's checks, which hide the
    // wait for the table.
    if (!names.empty() && !record.fields.empty()) names.prefetch(record.fields.front());
    const TextArena::Mark before = kept.texts.mark();
    const std::optional<RadioSureStation> station = conv_tsv_to_rsdata(record, record_number, config, kept.texts);
    if (!station) continue;
    if (!names.empty() && names.contains(station->name)) {
      kept.texts.rewind(before);  // a known station's texts are not needed
      ++counters.already_existing;
      continue;
    }
    kept.stations.push_back(*station);
    ++counters.new_stations;
  }
  print_summary(counters);
  if (read_failure) return std::unexpected("file read/" + *read_failure);
  return kept;
}
