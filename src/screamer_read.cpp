#include "screamer.hpp"

std::expected<StationNameSet, std::string> read_station_names(std::string_view path) {
  if (path.empty()) return StationNameSet{};
  return std::unexpected(std::string("not built yet"));
}
