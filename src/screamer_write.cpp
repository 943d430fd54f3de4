#include "screamer.hpp"

std::expected<void, std::string> write_user_stations(const std::vector<UserStation>& user_stations,
                                                     std::string_view) {
  if (user_stations.empty()) return std::unexpected(std::string("Datas is empty. Do nothing !"));
  return std::unexpected(std::string("not built yet"));
}
