// Reading Screamer Radio's default station list: the whole document is
// checked against its four records while it passes, and only the station
// titles are kept.
#include "screamer_read.hpp"

#include <array>
#include <string>
#include <utility>

#include "allocation.hpp"
#include "bytes.hpp"
#include "json.hpp"
#include "platform.hpp"

namespace screamer {
namespace {

constexpr std::array<std::string_view, 4> default_stations_keys = {
    "version", "lastUpdate", "lastFullUpdate", "stations"};
constexpr std::array<std::string_view, 6> station_keys = {
    "href", "id", "title", "links", "tags", "endpoints"};
constexpr std::array<std::string_view, 3> station_link_keys = {"application", "page", "website"};
constexpr std::array<std::string_view, 1> station_endlink_keys = {"href"};

constexpr json::Record default_stations{"DefaultStations", default_stations_keys};
constexpr json::Record station{"Station", station_keys};
constexpr json::Record station_link{"StationLink", station_link_keys};
constexpr json::Record station_endlink{"StationEndlink", station_endlink_keys};

enum DefaultStationsField : std::size_t { stations_field = 3 };
enum StationField : std::size_t { title_field = 2, links_field, tags_field, endpoints_field };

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
