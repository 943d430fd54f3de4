// Runs of tuvolo_failing_random (failing_random.cpp): the real program whose
// random source fails after its first request. The run stops with exit code
// 101 and the system's code, after the output so far and before anything is
// written to disk.
#include <gtest/gtest.h>

#include <string>

#include "failing_random.hpp"
#include "support/fixtures.hpp"
#include "support/run_case.hpp"
#include "tuvolo_version.hpp"

namespace {

using testing_support::RunCase;
using testing_support::station_list;
using testing_support::user_file_of;

constexpr std::string_view rsd = "stations-2022-03-07.rsd";
constexpr std::string_view user_file = "ScreamerStations.json";
constexpr std::string_view earlier_file = "[\n  the user's earlier file\n]";

std::string summary(std::size_t stations) {
  return TUVOLO_VERSION_LINE "read Radio Sure! data...\nconvert tsv to struct...\n"
         "all stations's data ...... " + std::to_string(stations) + "\n"
         "    found new stations ... " + std::to_string(stations) + "\n"
         "    already exists ....... 0\n"
         "convert struct to struct...\n";
}

// With as many stations as the first request serves, the run is as usual:
// the program under test is tuvolo itself. With more, the run stops before
// anything is written, the earlier file untouched and no other file left.
TEST(FailingRandomSource, RunsEndWithTheirExitCodes) {
  const std::size_t few = failing_random::stations_served;
  const std::size_t many = 3 * failing_random::stations_served;
  const RunCase cases[] = {
      {.what = "as many stations as the first request serves",
       .before = {{std::string(rsd), station_list(few)}, {std::string(user_file), std::string(earlier_file)}},
       .args = {"-df=-"},
       .out = summary(few) + "write Screamer Radio data...\ndone.\n",
       .err = "",
       .exit_code = 0,
       .after = {{std::string(rsd), station_list(few)},
                 {std::string(user_file), user_file_of(few)},
                 {std::string(user_file) + ".1", std::string(earlier_file)}}},
      {.what = "more stations than that",
       .before = {{std::string(rsd), station_list(many)}, {std::string(user_file), std::string(earlier_file)}},
       .args = {"-df=-"},
       .out = summary(many),
       .err = "could not retrieve random bytes for uuid: OS Error: " +
              std::to_string(failing_random::failure_code) + "\n",
       .exit_code = 101,
       .after = {{std::string(rsd), station_list(many)}, {std::string(user_file), std::string(earlier_file)}}},
  };
  for (const RunCase& c : cases) testing_support::expect_run(c);
}

}  // namespace
