// Test support: the fixtures under tests/data and the station lines that
// tests make up.
#pragma once

#include <cstddef>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>

namespace testing_support {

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

// A user station file's text with its identifiers blanked, for comparing
// runs.
std::string without_ids(std::string text);

}  // namespace testing_support
