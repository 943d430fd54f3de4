// Test support: the user station file's writer run in-process on a FakeDisk,
// with what the run driver would make of its outcome.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "failure.hpp"
#include "support/fake_disk.hpp"
#include "user_station.hpp"

namespace testing_support {

using screamer::UserStation;

// A few stations, each with other texts: count from 1 to 3.
std::span<const UserStation> sample_stations(std::size_t count);

// The writer on disk, so that each station's text is one write. Prints to the console as it is.
failure::Result<void> write_on(FakeDisk& disk, std::span<const UserStation> stations, std::string_view file_name);

// What a whole run would show after the writer: standard output, standard
// error and the exit code, as the driver maps the writer's outcome.
struct DriverOutcome {
  int exit_code = 0;
  std::string out;
  std::string err;
  bool operator==(const DriverOutcome&) const = default;
};
DriverOutcome drive_on(FakeDisk& disk, std::span<const UserStation> stations, std::string_view file_name);

// The text the writer makes of the stations, from a run on an empty folder.
std::string text_of(std::span<const UserStation> stations);

}  // namespace testing_support
