// Shared set-up of the micro-benchmarks: a scratch folder for files that a
// benchmark reads or writes, removed when the program ends; the conversion's
// steps over a list, as the pass takes them on one thread.
#pragma once

#include <cstddef>
#include <filesystem>
#include <span>
#include <string_view>
#include <vector>

#include "radiosure.hpp"
#include "user_station.hpp"

namespace bench {

const std::filesystem::path& scratch_dir();

// Writes bytes to a file of that name in the scratch folder; returns its path.
std::filesystem::path write_scratch_file(std::string_view name, std::string_view bytes);

// The stations converted a batch of the pass at a time, each batch's
// identifiers drawn from the system a block at a time; the number of user
// stations made. False when the random source failed.
bool convert_in_batches(std::span<const radiosure::RadioSureStation> stations, std::size_t& converted);

}  // namespace bench
