#include "radiosure.hpp"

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

struct Counters {
  std::uint64_t records_read = 0;
  std::uint64_t new_stations = 0;
  std::uint64_t already_existing = 0;
};

// A column that is exactly "-" has no value.
bool is_no_value(std::string_view field) { return field == "-"; }

std::string_view value_of(std::string_view field) { return is_no_value(field) ? std::string_view() : field; }

// The column's value as an owned text, copied out of the reader's buffer.
std::string take_value(std::string_view field) {
  if (is_no_value(field)) return {};
  return std::string(field);
}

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

// Every check runs on the record's views; only an accepted line copies its
// texts out.
std::optional<RadioSureStation> conv_tsv_to_rsdata(tsv::Record& record, std::uint64_t record_number,
                                                   const Config& config) {
  const std::vector<std::string_view>& fields = record.fields;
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

  std::array<bool, stream_column_count> usable{};
  std::size_t usable_count = 0;
  for (std::size_t i = 0; i < stream_column_count; ++i) {
    const std::string_view text = value_of(fields[first_stream_column - 1 + i]);
    if (text.empty()) continue;
    if (url::parses(text)) {
      usable[i] = true;
      ++usable_count;
    } else {
      report_invalid_url(name, text);
    }
  }
  if (usable_count == 0) {
    report("(conv tsv to rsdata) no stream resource / line.", record_number);
    return std::nullopt;
  }

  RadioSureStation station{
      .name = take_value(fields[0]),
      .website = take_value(fields[1]),
      .genre = take_value(fields[2]),
      .nation = take_value(fields[3]),
      .extra = take_value(fields[4]),
      .streams = {},
  };
  station.streams.reserve(usable_count);
  for (std::size_t i = 0; i < stream_column_count; ++i) {
    if (usable[i]) station.streams.emplace_back(fields[first_stream_column - 1 + i]);
  }
  return station;
}

std::expected<std::vector<RadioSureStation>, std::string> read_rsdata(const Config& config,
                                                                      StationNameSet names) {
  console::out("read Radio Sure! data...\n");
  auto file = platform::InputFile::open(config.radiosure_path);
  if (!file) return std::unexpected("file open/" + file.error());
  tsv::Reader reader = tsv::Reader::over(*file);
  console::out("convert tsv to struct...\n");

  Counters counters;
  std::vector<RadioSureStation> kept;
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
    std::optional<RadioSureStation> station = conv_tsv_to_rsdata(record, record_number, config);
    if (!station) continue;
    if (!names.empty() && names.contains(station->name)) {
      ++counters.already_existing;
      continue;
    }
    kept.push_back(std::move(*station));
    ++counters.new_stations;
  }
  print_summary(counters);
  if (read_failure) return std::unexpected("file read/" + *read_failure);
  return kept;
}
