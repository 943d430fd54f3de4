// Test support: the four steps of a run, each on a whole list, one after
// another on the calling thread, made of the per-batch functions that the
// pass calls. What a run of one stage after another would print and write:
// the pass is checked against it, and each stage's own tests use it.
#pragma once

#include <cstddef>
#include <deque>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "config.hpp"
#include "converter.hpp"
#include "disk.hpp"
#include "failure.hpp"
#include "radiosure.hpp"
#include "station_name_set.hpp"
#include "user_station.hpp"

namespace testing_support {

// The kept stations of a list in file order; their texts lie in the
// batches they were read in.
struct ReadList {
  std::deque<radiosure::LineBatch> batches;
  std::vector<radiosure::RadioSureStation> stations;
};

// Opens config.radiosure_path, reads it lines_per_batch lines at a time,
// checks every batch and prints its complaints, then the summary, as the
// pass does. Failure: as the pass fails in its radiosure stage.
failure::Result<ReadList> read_whole_list(const config::Config& config, const screamer::StationNameSet& names,
                                          std::size_t lines_per_batch = 1);

// The user stations of a list, same order, with their identifiers from a
// converter::IdDrawer; the progress line first. The identifiers and tag
// lists lie in here.
struct ConvertedList {
  std::vector<std::string_view> tags;
  std::deque<std::string> ids;
  std::vector<screamer::UserStation> stations;
};
// Failure: the drawer's failure; no identifier after it is drawn.
failure::Result<ConvertedList> convert_whole_list(std::span<const radiosure::RadioSureStation> stations,
                                                  const converter::RandomSource& source);

// The user station file through the writer's steps: stations_per_write
// stations formatted at a time and written as one write (the first with
// the opening bracket, the last with the closing one), then the file
// completed. Failure: as the pass fails in its writer stage.
failure::Result<void> write_whole_list(std::span<const screamer::UserStation> stations, std::string_view file_name,
                                       platform::Disk& disk, std::size_t stations_per_write = 1);

}  // namespace testing_support
