// Test support: the fixtures under tests/data and the station lines that
// tests make up.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>

namespace testing_support {

// The files a run reads and writes when no option names others
// (config_test pins the program's own defaults to the same names).
inline constexpr std::string_view default_radiosure_list = "stations-2022-03-07.rsd";
inline constexpr std::string_view default_station_list = "stations.json";
inline constexpr std::string_view user_file = "ScreamerStations.json";

// The user station file a test puts in place before a run, to see what the
// run does with it.
inline constexpr std::string_view earlier_user_file = "[\n  the user's earlier file\n]";

// The path of a fixture under tests/data.
std::filesystem::path data_path(std::string_view relative);

// A good Radio Sure! line for a station called name (genre Jazz, nation
// Japan, one stream), and a list of count such lines for the stations
// "station0", "station1", ...
std::string station_line(std::string_view name);
std::string station_list(std::size_t count);

// A Radio Sure! line of the columns given, joined by tabs, with its line end.
std::string list_row(std::initializer_list<std::string_view> columns, std::string_view line_end = "\n");

// The user station file that station_list(count) converts to, its
// identifiers blanked as without_ids blanks them.
std::string user_file_of(std::size_t count);

// The user file's backup name of the number given: user_file ".1" and on.
std::string user_file_backup(int number);

// The lines that a run prints, in their order: the Radio Sure! list's
// reader starts; its three counts (stations read, new ones, and those the
// default list already has); the conversion starts; the writer starts, and
// with "done." the run ends well.
inline constexpr std::string_view radiosure_progress = "read Radio Sure! data...\nconvert tsv to struct...\n";
std::string station_counts(std::uint64_t read, std::uint64_t fresh, std::uint64_t existing);
inline constexpr std::string_view conversion_progress = "convert struct to struct...\n";
inline constexpr std::string_view writer_progress = "write Screamer Radio data...\n";
inline constexpr std::string_view written_and_done = "write Screamer Radio data...\ndone.\n";

// A whole run's standard output from the version line through the
// conversion's line, where the writer starts.
std::string output_to_the_writer(std::uint64_t read, std::uint64_t fresh, std::uint64_t existing);

// A user station file's text with its identifiers blanked, for comparing
// runs.
std::string without_ids(std::string text);

}  // namespace testing_support
