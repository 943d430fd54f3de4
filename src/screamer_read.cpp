// Reading Screamer Radio's default station list: the whole document is
// checked against its four records while it passes, and only the station
// titles are kept.
#include <array>
#include <string>
#include <utility>

#include "json.hpp"
#include "platform.hpp"
#include "screamer.hpp"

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

bool read_checked_string(json::Reader& reader) { return reader.read_string(nullptr); }

bool read_string_record(json::Reader& reader, const json::Record& record) {
  return json::read_record(reader, record, [&](std::size_t) { return read_checked_string(reader); });
}

bool read_station(json::Reader& reader, StationNameSet& names) {
  return json::read_record(reader, station, [&](std::size_t field) {
    switch (field) {
      case title_field: {
        std::string title;
        if (!reader.read_string(&title)) return false;
        names.add(std::move(title));
        return true;
      }
      case links_field: return read_string_record(reader, station_link);
      case tags_field: return json::read_sequence(reader, [&] { return read_checked_string(reader); });
      case endpoints_field:
        return json::read_sequence(reader, [&] { return read_string_record(reader, station_endlink); });
      default: return read_checked_string(reader);
    }
  });
}

bool read_default_stations(json::Reader& reader, StationNameSet& names) {
  return json::read_record(reader, default_stations, [&](std::size_t field) {
    if (field != stations_field) return read_checked_string(reader);
    return json::read_sequence(reader, [&] { return read_station(reader, names); });
  });
}

}  // namespace

std::expected<StationNameSet, std::string> read_station_names(json::Source& source) {
  json::Reader reader(source);
  // Titles go into the set as they pass; after a fault the set is dropped.
  StationNameSet names;
  if (!json::read_document(reader, [&] { return read_default_stations(reader, names); })) {
    return std::unexpected(reader.error().text());
  }
  return names;
}

std::expected<StationNameSet, std::string> read_station_names(std::string_view path) {
  if (path.empty()) return StationNameSet{};
  auto file = platform::InputFile::open(path);
  if (!file) return std::unexpected(std::move(file.error()));
  json::FileSource source(*file);
  return read_station_names(source);
}
