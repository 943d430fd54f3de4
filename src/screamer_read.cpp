// Reading Screamer Radio's default station list: the whole document is
// checked against its four records while it passes, and only the station
// titles are kept.
#include "screamer_read.hpp"

#include <string>
#include <utility>

#include "allocation.hpp"
#include "compiler.hpp"
#include "json_inl.hpp"
#include "platform.hpp"
#include "screamer_schema.hpp"

namespace screamer {
namespace {

using namespace schema;

TUVOLO_HOT_INLINE bool read_checked_string(json::Reader& reader) {
  return reader.read_string(nullptr);
}

bool read_string_record(json::Reader& reader, const json::Record& record) {
  return json::read_record(reader, record,
                           [&](std::size_t) { return read_checked_string(reader); });
}

// Each title is added once its station is complete, its place in the set
// fetched meanwhile. title: the copy of it, kept from station to station so
// that it is allocated once.
bool read_station(json::Reader& reader, StationNameSet& names, std::string& title) {
  const bool read = json::read_record(reader, station, [&](std::size_t field) {
    switch (field) {
      case title_field: {
        std::string_view text;
        if (!reader.read_string(text)) return false;
        title.assign(text);
        names.prefetch(title);
        return true;
      }
      case links_field: return read_string_record(reader, station_link);
      case tags_field:
        return json::read_sequence(reader, [&] { return read_checked_string(reader); });
      case endpoints_field:
        return json::read_sequence(reader,
                                   [&] { return read_string_record(reader, station_endlink); });
      default: return read_checked_string(reader);
    }
  });
  if (read) names.add(title);  // a complete station has its title
  return read;
}

bool read_default_stations(json::Reader& reader, StationNameSet& names) {
  std::string title;
  return json::read_record(reader, default_stations, [&](std::size_t field) {
    if (field != stations_field) return read_checked_string(reader);
    return json::read_sequence(reader, [&] { return read_station(reader, names, title); });
  });
}

failure::Result<StationNameSet> read_names(byte_source::Source source) {
  json::Reader reader(std::move(source));
  // Titles go into the set as they pass; after a fault the set is dropped.
  StationNameSet names;
  auto read = json::read_document(reader, [&] { return read_default_stations(reader, names); });
  if (!read) return std::unexpected(std::move(read.error()));
  return names;
}

}  // namespace

failure::Result<StationNameSet> read_station_names(byte_source::Source source) {
  return allocation::guard([&] { return read_names(std::move(source)); });
}

failure::Result<StationNameSet> read_station_names(std::string_view path) {
  return allocation::guard([&]() -> failure::Result<StationNameSet> {
    if (path.empty()) return StationNameSet{};
    auto file = platform::InputFile::open(path);
    if (!file) return failure::fail("", file.error());
    return read_names(byte_source::of_file(*file));
  });
}

}  // namespace screamer
