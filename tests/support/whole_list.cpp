/*
 * Takes a station list through reading, conversion and writing, finishing each stage for the whole
 * list before the next can start. Stations refer to texts held in the batches, and user stations
 * to identifiers and tags held beside them, so each returned list has to outlive the use of its
 * stations.
 */
#include "support/whole_list.hpp"

#include <algorithm>
#include <optional>
#include <utility>

#include "allocation.hpp"
#include "screamer_write.hpp"

namespace testing_support {

failure::Result<ReadList> read_whole_list(const config::Config& config, const screamer::StationNameSet& names,
                                          std::size_t lines_per_batch) {
  auto source = radiosure::ListSource::open(config);
  if (!source) return std::unexpected(std::move(source.error()));
  ReadList list;
  radiosure::ListCounts counts;
  std::optional<platform::SystemError> read_failure;
  for (bool more = true; more;) {
    // A deque leaves its earlier elements in place as it grows and when it is moved out, so the
    // texts of stations already collected stay valid.
    radiosure::LineBatch& batch = list.batches.emplace_back();
    more = source->fill(batch, lines_per_batch);
    radiosure::read_rsdata(batch, config, names);
    counts.take(batch);
    list.stations.insert(list.stations.end(), batch.stations.begin(), batch.stations.end());
    // The failure is only noted here, so that complaints and the summary for the lines before it
    // are still printed.
    if (batch.read_failure) read_failure = batch.read_failure;
  }
  counts.print_summary();
  if (read_failure) return failure::fail("file read/", *read_failure);
  return list;
}

failure::Result<ConvertedList> convert_whole_list(std::span<const radiosure::RadioSureStation> stations,
                                                  const converter::RandomSource& source) {
  converter::print_start();
  ConvertedList list;
  converter::convert_stations(stations, list.tags, list.stations);
  // The UUID fills the end of the placeholder; the characters in front of it are kept as the
  // prefix.
  constexpr std::size_t uuid_at = converter::id_placeholder.size() - converter::uuid_text_length;
  converter::IdDrawer ids(source);
  for (std::size_t i = 0; i < list.stations.size(); ++i) {
    if (auto drawn = ids.draw(list.ids.emplace_back(converter::id_placeholder).data() + uuid_at); !drawn) {
      return std::unexpected(std::move(drawn.error()));
    }
  }
  for (std::size_t i = 0; i < list.stations.size(); ++i) list.stations[i].id = list.ids[i];
  return list;
}

failure::Result<void> write_whole_list(std::span<const screamer::UserStation> stations, std::string_view file_name,
                                       platform::Disk& disk, std::size_t stations_per_write) {
  return allocation::guard([&]() -> failure::Result<void> {
    screamer::UserFile file = screamer::UserFile::start(file_name, disk);
    screamer::StationText text;
    std::string chunk;
    // A step of 0 would never advance the loop.
    const std::size_t step = std::max<std::size_t>(stations_per_write, 1);
    for (std::size_t first = 0; first < stations.size(); first += step) {
      // Five stations with a step of 2 are written as 2, 2 and 1.
      const std::size_t count = std::min(step, stations.size() - first);
      screamer::write_user_stations(stations.subspan(first, count), text);
      // Each station's text starts with ",\n"; the document's first one
      // with "[\n".
      const std::string_view formatted = text.text.text();
      // Dropping the first character turns ",\n" into "[\n". An empty list skips the loop, so
      // neither bracket is written here.
      chunk = first == 0 ? "[" + std::string(formatted.substr(1)) : std::string(formatted);
      if (first + count == stations.size()) chunk += "\n]";
      file.write(chunk);
    }
    return file.finish(stations.size());
  });
}

}  // namespace testing_support
