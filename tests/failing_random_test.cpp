// Runs of tuvolo_failing_random (failing_random.cpp): the real program whose
// random source fails after its first request. The run stops with exit code
// 101 and the system's code, after the output so far and before anything is
// written to disk.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tuvolo_version.hpp"
#include "failing_random.hpp"
#include "support/run.hpp"

namespace {

namespace fs = std::filesystem;
using testing_support::read_file;
using testing_support::run_tuvolo;
using testing_support::station_list;
using testing_support::RunResult;
using testing_support::TempDir;
using testing_support::write_file;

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
// the program under test is tuvolo itself.
TEST(FailingRandomSource, ShortListConvertsAsUsual) {
  TempDir dir;
  write_file(dir / "stations-2022-03-07.rsd", station_list(failing_random::stations_served));
  const RunResult run = run_tuvolo(dir.path(), {"-df=-"});
  EXPECT_EQ(run.out, summary(failing_random::stations_served) + "write Screamer Radio data...\ndone.\n");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_TRUE(read_file(dir / user_file).starts_with("[\n  {\n    \"id\": \"user:"));
}

TEST(FailingRandomSource, LongerListEndsWithExitCode101AndWritesNothing) {
  TempDir dir;
  const std::size_t stations = 3 * failing_random::stations_served;
  write_file(dir / "stations-2022-03-07.rsd", station_list(stations));
  write_file(dir / user_file, earlier_file);
  const RunResult run = run_tuvolo(dir.path(), {"-df=-"});
  EXPECT_EQ(run.out, summary(stations));
  EXPECT_EQ(run.err, "could not retrieve random bytes for uuid: OS Error: " +
                         std::to_string(failing_random::failure_code) + "\n");
  EXPECT_EQ(run.exit_code, 101);
  EXPECT_EQ(read_file(dir / user_file), earlier_file);
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir.path())) ++entries;
  EXPECT_EQ(entries, 2u) << "only the list and the earlier file";
}

}  // namespace
