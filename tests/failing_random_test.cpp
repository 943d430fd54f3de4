// Runs of tuvolo_failing_random (failing_random.cpp): the real program whose
// random source fails after its first request. The run stops with exit code
// 101 and the system's code, after the output so far and before anything is
// written to disk.
#include <gtest/gtest.h>

#include <string>

#include "failing_random.hpp"
#include "support/fixtures.hpp"
#include "support/run_case.hpp"

namespace {

using testing_support::earlier_user_file;
using testing_support::RunCase;
using testing_support::station_list;
using testing_support::user_file;
using testing_support::user_file_backup;
using testing_support::user_file_of;

constexpr std::string_view rsd = testing_support::default_radiosure_list;

// Every station new: the option "-df=-" reads no default list.
std::string summary(std::size_t stations) { return testing_support::output_to_the_writer(stations, stations, 0); }

// With as many stations as the first request serves, the run is as usual:
// the program under test is tuvolo itself. With more, the run stops before
// anything is written, the earlier file untouched and no other file left.
TEST(FailingRandomSource, RunsEndWithTheirExitCodes) {
  const std::size_t few = failing_random::stations_served;
  const std::size_t many = 3 * failing_random::stations_served;
  const RunCase cases[] = {
      {.what = "as many stations as the first request serves",
       .before = {{std::string(rsd), station_list(few)}, {std::string(user_file), std::string(earlier_user_file)}},
       .args = {"-df=-"},
       .out = summary(few) + std::string(testing_support::written_and_done),
       .err = "",
       .exit_code = 0,
       .after = {{std::string(rsd), station_list(few)},
                 {std::string(user_file), user_file_of(few)},
                 {user_file_backup(1), std::string(earlier_user_file)}}},
      {.what = "more stations than that",
       .before = {{std::string(rsd), station_list(many)}, {std::string(user_file), std::string(earlier_user_file)}},
       .args = {"-df=-"},
       .out = summary(many),
       .err = "could not retrieve random bytes for uuid: OS Error: " +
              std::to_string(failing_random::failure_code) + "\n",
       .exit_code = 101,
       .after = {{std::string(rsd), station_list(many)}, {std::string(user_file), std::string(earlier_user_file)}}},
  };
  for (const RunCase& c : cases) testing_support::expect_run(c);
}

}  // namespace
