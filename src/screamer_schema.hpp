// The schema of Screamer Radio's default station list: its four records,
// each with its keys in the order the files write them, and the fields the
// reader looks into. screamer_read checks every document against it; the
// JSON fuzzer reads the same schema a second way and must agree.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "json.hpp"

namespace screamer::schema {

inline constexpr std::array<std::string_view, 4> default_stations_keys = {
    "version", "lastUpdate", "lastFullUpdate", "stations"};
inline constexpr std::array<std::string_view, 6> station_keys = {
    "href", "id", "title", "links", "tags", "endpoints"};
inline constexpr std::array<std::string_view, 3> station_link_keys = {"application", "page", "website"};
inline constexpr std::array<std::string_view, 1> station_endlink_keys = {"href"};

inline constexpr json::Record default_stations{"DefaultStations", default_stations_keys};
inline constexpr json::Record station{"Station", station_keys};
inline constexpr json::Record station_link{"StationLink", station_link_keys};
inline constexpr json::Record station_endlink{"StationEndlink", station_endlink_keys};

// The places of the fields in the key lists above.
enum DefaultStationsField : std::size_t { stations_field = 3 };
enum StationField : std::size_t { title_field = 2, links_field, tags_field, endpoints_field };

}  // namespace screamer::schema
