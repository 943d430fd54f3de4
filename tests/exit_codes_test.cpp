// Every way a run of the real binary ends, one row each: the exit code with
// the exact standard output, standard error and folder it leaves. The random
// source's failure (exit code 101) needs a binary of its own and has its
// table in failing_random_test.cpp.
#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <vector>

#include "support/files.hpp"
#include "support/fixtures.hpp"
#include "support/run_case.hpp"
#include "support/system.hpp"
#include "tuvolo_version.hpp"

namespace {

using testing_support::data_path;
using testing_support::expect_run;
using testing_support::Failure;
using testing_support::failure_text;
using testing_support::read_file;
using testing_support::RunCase;
using testing_support::station_line;
using testing_support::station_list;
using testing_support::output_to_the_writer;
using testing_support::user_file;
using testing_support::user_file_backup;
using testing_support::user_file_of;
using testing_support::writer_progress;
using testing_support::written_and_done;

// Rows without an -rs or -df option rely on these two default names. A string_view does not turn
// into a std::string by itself, hence the explicit std::string around them in the rows' folder
// entries.
constexpr std::string_view rsd = testing_support::default_radiosure_list;
constexpr std::string_view list = testing_support::default_station_list;

// A station of the list two_stations.json knows, and one it does not.
std::string known_and_new_stations() {
  // Eleven columns split by tabs: five of details, then six for streams, of which just the first
  // is filled here. This station has to match one in two_stations.json, and the line after it must
  // not: the row that uses this text expects two read, one new and one known, and a user file
  // holding just the new one.
  return "ラジオ 東京\thttp://tokyo.example/\tJazz\tJapan\t-\thttp://tokyo.example:8000/live\t-\t-\t-\t-\t-\n" +
         station_line("station0");
}

// Builds the table at run time, since its texts come from a data file and helper functions and two
// rows depend on the system. An entry of before or after pairs a name with its content; a name
// ending in a slash stands for a folder. The standard output shows how far a run got: a bad
// default list ends it after the version line with code 2, a bad Radio Sure! list later with code
// 3, and a failed conversion with code 4.
std::vector<RunCase> cases() {
  const std::string two_stations = read_file(data_path("json/two_stations.json"));
  // With -df=- no station is known, so both lines count as new (2, 2, 0). The genre that matches
  // nothing leaves 2, 0, 0.
  const std::string two_new = station_list(2);
  // Planted in the row with a dash for the list, where it must turn up unchanged under the first
  // backup name.
  const std::string earlier(testing_support::earlier_user_file);
  std::vector<RunCase> rows = {
      {.what = "a version request",
       .before = {},
       .args = {"-v"},
       .out = TUVOLO_VERSION_LINE,
       .err = "",
       .exit_code = 0,
       .after = {}},
      // The list is read: one station is known, the other one new.
      {.what = "a good default list",
       .before = {{std::string(list), two_stations}, {std::string(rsd), known_and_new_stations()}},
       .args = {},
       .out = output_to_the_writer(2, 1, 1) + std::string(written_and_done),
       .err = "",
       .exit_code = 0,
       .after = {{std::string(list), two_stations},
                 {std::string(rsd), known_and_new_stations()},
                 {std::string(user_file), user_file_of(1)}}},
      // No list is looked for, so none is missing.
      {.what = "a dash for the list",
       .before = {{std::string(rsd), two_new}, {std::string(user_file), earlier}},
       .args = {"-df=-"},
       .out = output_to_the_writer(2, 2, 0) + std::string(written_and_done),
       .err = "",
       .exit_code = 0,
       .after = {{std::string(rsd), two_new},
                 {std::string(user_file), user_file_of(2)},
                 {user_file_backup(1), earlier}}},
      {.what = "a missing list",
       .before = {{std::string(rsd), two_new}},
       .args = {"-df=absent.json"},
       .out = TUVOLO_VERSION_LINE,
       .err = "cannot get station names : " + failure_text(Failure::missing_file) + "\n",
       .exit_code = 2,
       .after = {{std::string(rsd), two_new}}},
      {.what = "a malformed default list",
       .before = {{std::string(list), "{\"version\":\"1\",\n\"version\":\"2\"}\n"}},
       .args = {},
       .out = TUVOLO_VERSION_LINE,
       .err = "cannot get station names : duplicate field `version` at line 2 column 10\n",
       .exit_code = 2,
       .after = {{std::string(list), "{\"version\":\"1\",\n\"version\":\"2\"}\n"}}},
      {.what = "a folder for the list",
       .before = {},
       .args = {"-df=."},
       .out = TUVOLO_VERSION_LINE,
       .err = "cannot get station names : " + failure_text(Failure::folder_read) + "\n",
       .exit_code = 2,
       .after = {}},
      {.what = "a missing Radio Sure! list",
       .before = {},
       .args = {"-df=-", "-rs=missing.rsd"},
       .out = TUVOLO_VERSION_LINE "read Radio Sure! data...\nsomething bad...file open/" +
              failure_text(Failure::missing_file) + "\n",
       .err = "",
       .exit_code = 3,
       .after = {}},
      {.what = "a selection that keeps nothing",
       .before = {{std::string(rsd), two_new}},
       .args = {"-df=-", "-gi=No Such Genre"},
       .out = output_to_the_writer(2, 0, 0),
       .err = "cannot convert : Datas is empty. Do nothing !\n",
       .exit_code = 4,
       .after = {{std::string(rsd), two_new}}},
      {.what = "a folder at the user file's name",
       .before = {{std::string(rsd), two_new}, {std::string(user_file) + "/", ""}},
       .args = {"-df=-"},
       .out = output_to_the_writer(2, 2, 0) + std::string(writer_progress),
       .err = "cannot convert : file create err : " + failure_text(Failure::folder_in_the_way) + "\n",
       .exit_code = 4,
       .after = {{std::string(rsd), two_new}, {std::string(user_file) + "/", ""}}},
  };
  // A folder opens on POSIX and fails at the first read, after the summary;
  // on Windows it cannot be opened at all.
  RunCase folder{.what = "a folder for the Radio Sure! list",
                 .before = {{"somefolder/", ""}},
                 .args = {"-df=-", "-rs=somefolder"},
                 .out = "",
                 .err = "",
                 .exit_code = 3,
                 .after = {{"somefolder/", ""}}};
  // The system is asked at run time which way it behaves. The exit code is 3 either way; the
  // branches fill in the output texts left empty above.
  if (testing_support::folder_opens_for_reading()) {
    folder.out = TUVOLO_VERSION_LINE + std::string(testing_support::radiosure_progress) +
                 testing_support::station_counts(1, 0, 0) + "something bad...file read/" + failure_text(Failure::folder_read) + "\n";
    folder.err = "illigal tsv data? : line no.1\n";
  } else {
    folder.out = TUVOLO_VERSION_LINE "read Radio Sure! data...\nsomething bad...file open/" +
                 failure_text(Failure::folder_read) + "\n";
  }
  rows.push_back(folder);
  // When the feature is lacking, the result holds the reason, which is printed so that the log
  // shows the table is one row short.
  if (const auto why = testing_support::lacks(testing_support::Feature::full_device)) {
    std::cout << "the case of a device at the user file's name is left out: " << *why << "\n";
  } else {
    // The device lies outside the run's folder, so before and after are the same: the run must
    // leave neither a user file nor a backup there.
    rows.push_back({.what = "a device at the user file's name",
                    .before = {{std::string(rsd), two_new}},
                    .args = {"-df=-", "-ss=" + testing_support::full_device_path()},
                    .out = output_to_the_writer(2, 2, 0) + std::string(writer_progress),
                    .err = "cannot convert : file create err : " + failure_text(Failure::name_taken) + "\n",
                    .exit_code = 4,
                    .after = {{std::string(rsd), two_new}}});
  }
  return rows;
}

TEST(ExitCodes, EveryWayARunEnds) {
  // The table returned by cases() lives until the loop ends, so the references into it stay valid.
  // Each row lists in before the files it needs and counts on nothing from an earlier row.
  for (const RunCase& c : cases()) expect_run(c);
}

}  // namespace
