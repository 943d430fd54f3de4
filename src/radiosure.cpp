#include "radiosure.hpp"

#include "console.hpp"

std::expected<std::vector<RadioSureStation>, std::string> read_rsdata(const Config& config,
                                                                      StationNameSet names) {
  (void)config;
  (void)names;
  console::out("read Radio Sure! data...\n");
  return std::unexpected(std::string("file open/not built yet"));
}

std::optional<RadioSureStation> conv_tsv_to_rsdata(tsv::Record&, std::uint64_t, const Config&) {
  return std::nullopt;
}
