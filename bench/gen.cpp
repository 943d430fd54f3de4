// Writes the benchmark inputs: a Radio Sure! station list and a Screamer
// Radio default station list, the same bytes for the same seed.
//
//   tuvolo_gen [--stations N] [--defaults M] [--seed S] [--rsd FILE] [--json FILE]
//
// Defaults: 1000000 stations, 50000 default stations, seed 1,
// stations.rsd and stations.json in the current folder.
#include <charconv>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>

#include "generator.hpp"

namespace {

struct Options {
  std::uint64_t stations = 1'000'000;
  std::uint64_t defaults = 50'000;
  std::uint64_t seed = 1;
  std::string rsd_path = "stations.rsd";
  std::string json_path = "stations.json";
};

bool parse_number(std::string_view text, std::uint64_t& value) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

bool parse_options(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view key = argv[i];
    if (i + 1 >= argc) return false;
    const std::string_view value = argv[++i];
    if (key == "--stations") {
      if (!parse_number(value, options.stations)) return false;
    } else if (key == "--defaults") {
      if (!parse_number(value, options.defaults)) return false;
    } else if (key == "--seed") {
      if (!parse_number(value, options.seed)) return false;
    } else if (key == "--rsd") {
      options.rsd_path = value;
    } else if (key == "--json") {
      options.json_path = value;
    } else {
      return false;
    }
  }
  return true;
}

bool write_file(const std::string& path, auto write) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  if (!file) return false;
  write(file);
  file.close();
  return static_cast<bool>(file);
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!parse_options(argc, argv, options)) {
    std::cerr << "usage: tuvolo_gen [--stations N] [--defaults M] [--seed S] [--rsd FILE] "
                 "[--json FILE]\n";
    return 2;
  }
  if (!write_file(options.rsd_path, [&](std::ostream& out) {
        gen::write_radiosure(out, options.stations, options.seed);
      })) {
    std::cerr << "cannot write " << options.rsd_path << "\n";
    return 1;
  }
  if (!write_file(options.json_path, [&](std::ostream& out) {
        gen::write_default_list(out, options.defaults, options.stations, options.seed);
      })) {
    std::cerr << "cannot write " << options.json_path << "\n";
    return 1;
  }
  return 0;
}
