// Realistic, deterministic benchmark inputs: a Radio Sure! station list, a
// Screamer Radio default station list whose titles partly repeat its names,
// and samples of stream addresses and web texts for the micro-benchmarks.
// The same seed always gives the same bytes, on every platform.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace gen {

// A small, fast pseudo-random generator (splitmix64) whose sequence is fixed
// by its seed; std::random's distributions are not portable enough for this.
class Rng {
 public:
  explicit Rng(std::uint64_t seed) noexcept : state_(seed) {}

  std::uint64_t next() noexcept;
  // A number in [0, bound); bound must not be 0.
  std::uint64_t below(std::uint64_t bound) noexcept { return next() % bound; }
  // True in about per_mille out of 1000 calls.
  bool chance(unsigned per_mille) noexcept { return below(1000) < per_mille; }

 private:
  std::uint64_t state_;
};

// The seed of the generator for line `index` of a list made with `seed`, so
// that any line can be made again on its own.
std::uint64_t line_seed(std::uint64_t seed, std::uint64_t index) noexcept;

// Line `index` of the Radio Sure! list, with its line end (CR LF). Line 0 is
// always a good station with 11 fields, since the first record fixes the
// field count for the whole file.
void append_radiosure_line(std::string& out, std::uint64_t seed, std::uint64_t index);

// The station name of line `index` as the reader yields it (quotes removed),
// whatever the line's faults; the default list takes its shared titles here.
std::string radiosure_name(std::uint64_t seed, std::uint64_t index);

// The whole list of `stations` lines, written in large blocks.
void write_radiosure(std::ostream& out, std::uint64_t stations, std::uint64_t seed);
std::string radiosure_text(std::uint64_t stations, std::uint64_t seed);

// A DefaultStations document (two-space indented) with `stations` entries;
// about one title in five is the name of a random line of the Radio Sure!
// list made with the same seed and `radiosure_stations` lines.
void write_default_list(std::ostream& out, std::uint64_t stations,
                        std::uint64_t radiosure_stations, std::uint64_t seed);
std::string default_list_text(std::uint64_t stations, std::uint64_t radiosure_stations,
                              std::uint64_t seed);

// Samples for the micro-benchmarks. `typical` stream addresses are all good
// ones; otherwise about one in thirty is a bad one, as in the list.
std::vector<std::string> stream_addresses(std::size_t count, std::uint64_t seed, bool typical);
// Column 2 texts: with and without addresses, as in the list.
std::vector<std::string> web_texts(std::size_t count, std::uint64_t seed);
// Station names as the reader yields them.
std::vector<std::string> station_names(std::size_t count, std::uint64_t seed);
// Genres and nations as in the list ("" for "-").
std::vector<std::string> genres(std::size_t count, std::uint64_t seed);
std::vector<std::string> nations(std::size_t count, std::uint64_t seed);

}  // namespace gen
