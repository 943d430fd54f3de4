// The user's files when runs overlap, when the power may fail, when odd
// entries stand at the file's names, and the console when a person watches
// it: every earlier file stays under its name or a backup name, every run
// that succeeds has its whole output under one of them, nothing is written
// through a link or into a pipe, and a terminal shows each line at once and
// no control character from a list.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/files.hpp"
#include "support/fixtures.hpp"
#include "support/run.hpp"
#include "support/system.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using testing_support::BackgroundRun;
using testing_support::earlier_user_file;
using testing_support::Failure;
using testing_support::failure_text;
using testing_support::read_file;
using testing_support::run_tuvolo;
using testing_support::RunOptions;
using testing_support::RunResult;
using testing_support::station_line;
using testing_support::TempDir;
using testing_support::without_ids;
using testing_support::write_file;

using testing_support::user_file;
using testing_support::user_file_backup;
constexpr std::string_view rsd = testing_support::default_radiosure_list;

// Run number's own list: stations whose names carry the number, so that an
// output shows which run made it.
std::string marked_list(int number) {
  std::string text;
  for (int i = 0; i < 5; ++i) text += station_line("run" + std::to_string(number) + "-" + std::to_string(i));
  return text;
}

std::string list_name(int number) { return "list" + std::to_string(number) + ".rsd"; }

std::vector<std::string> args_for(int number) { return {"-df=-", "-rs=" + list_name(number)}; }

// The contents of the user station file and of every backup name of it.
std::vector<std::string> user_file_contents(const TempDir& dir) {
  std::vector<std::string> contents;
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    if (entry.path().filename().string().starts_with(user_file)) contents.push_back(read_file(entry.path()));
  }
  return contents;
}

// The environment that makes a run's file system refuse the no-replace
// rename (the preloaded fault library), as network and FUSE file systems do.
std::vector<std::string> without_no_replace_rename() {
  return {testing_support::preload_entry(testing_support::fault_library()), "TUVOLO_FAULTS_NO_RENAME_FLAG=1",
          "ASAN_OPTIONS=verify_asan_link_order=0"};
}

// Runs started at the same moment in one folder that holds a user file and
// two backups, each converting its own list, round after round; also where
// the file system cannot move without replacing, so that the moves go by
// private names and links.
TEST(ConcurrentRuns, EveryEarlierFileAndEveryWholeOutputSurvive) {
  struct Case {
    int runs;
    int rounds;
    bool without_rename_flag;
  };
  for (const Case c : {Case{3, 30, false}, Case{8, 12, false}, Case{16, 8, true}}) {
    SCOPED_TRACE(std::to_string(c.runs) + " runs at once" +
                 (c.without_rename_flag ? ", without the no-replace rename" : ""));
    if (c.without_rename_flag && testing_support::lacks(testing_support::Feature::fault_injection)) continue;
    RunOptions options;
    if (c.without_rename_flag) options.environment = without_no_replace_rename();
    // Each run's output alone, identifiers blanked.
    std::map<std::string, int> output_of_run;
    for (int number = 0; number < c.runs; ++number) {
      TempDir alone;
      write_file(alone / list_name(number), marked_list(number));
      ASSERT_EQ(run_tuvolo(alone.path(), args_for(number)).exit_code, 0);
      output_of_run[without_ids(read_file(alone / user_file))] = number;
    }
    const std::vector<std::string> earlier = {std::string(earlier_user_file), "backup one", "backup two"};

    for (int round = 0; round < c.rounds; ++round) {
      SCOPED_TRACE("round " + std::to_string(round));
      TempDir dir;
      write_file(dir / user_file, earlier[0]);
      write_file(dir / user_file_backup(1), earlier[1]);
      write_file(dir / user_file_backup(2), earlier[2]);
      for (int number = 0; number < c.runs; ++number) write_file(dir / list_name(number), marked_list(number));

      std::vector<std::unique_ptr<BackgroundRun>> runs;
      for (int number = 0; number < c.runs; ++number) {
        runs.push_back(std::make_unique<BackgroundRun>(dir.path(), args_for(number), options));
      }
      for (auto& run : runs) EXPECT_EQ(run->wait(), 0);

      for (const auto& entry : fs::directory_iterator(dir.path())) {
        EXPECT_EQ(entry.path().filename().string().find(".tuvolo-"), std::string::npos) << entry.path();
      }
      std::map<std::string, int> found;
      for (const std::string& content : user_file_contents(dir)) ++found[content];
      for (const std::string& content : earlier) EXPECT_EQ(found[content], 1) << content;
      std::vector<int> outputs_per_run(static_cast<std::size_t>(c.runs), 0);
      for (const auto& [content, count] : found) {
        if (std::ranges::find(earlier, content) != earlier.end()) continue;
        const auto run = output_of_run.find(without_ids(content));
        ASSERT_NE(run, output_of_run.end()) << "neither an earlier file nor one run's whole output:\n" << content;
        outputs_per_run[static_cast<std::size_t>(run->second)] += count;
      }
      for (int number = 0; number < c.runs; ++number) {
        EXPECT_EQ(outputs_per_run[static_cast<std::size_t>(number)], 1) << "run " << number;
      }
    }
  }
}

// What a run does when, at one exact moment, another program takes a name,
// a disk fails or a link is planted (the preloaded fault library).
class PlantedFaults : public ::testing::Test {
 protected:
  void SetUp() override {
    SKIP_WITHOUT(fault_injection);
    write_file(dir_ / rsd, station_line("alpha") + station_line("beta"));
  }

  RunResult run(std::vector<std::string> settings) const {
    RunOptions options;
    options.environment = std::move(settings);
    options.environment.push_back(testing_support::preload_entry(testing_support::fault_library()));
    options.environment.push_back("TUVOLO_FAULTS_LOG=" + (dir_ / "calls.log").string());
    // The sanitizers' runtime would rather come first; the library only
    // passes calls on.
    options.environment.push_back("ASAN_OPTIONS=verify_asan_link_order=0");
    // A run that loops on a failing call fails the test soon.
    options.time_limit = std::chrono::seconds(60);
    return run_tuvolo(dir_.path(), {"-df=-"}, options);
  }

  bool user_file_is_new() const {
    return read_file(dir_ / user_file).starts_with("[\n  {\n    \"id\": \"user:");
  }

  std::string calls() const { return read_file(dir_ / "calls.log"); }

  TempDir dir_;
};

TEST_F(PlantedFaults, BackupNameTakenJustBeforeTheMoveIsPassedOver) {
  SKIP_WITHOUT(linux_file_calls);
  for (const bool without_rename_flag : {false, true}) {
    SCOPED_TRACE(without_rename_flag ? "a file system without the no-replace flag" : "the no-replace flag");
    fs::remove(dir_ / user_file_backup(1));
    fs::remove(dir_ / user_file_backup(2));
    fs::remove(dir_ / "calls.log");
    write_file(dir_ / user_file, earlier_user_file);
    std::vector<std::string> settings = {"TUVOLO_FAULTS_TAKE_RENAME_TARGET=1"};
    if (without_rename_flag) settings.push_back("TUVOLO_FAULTS_NO_RENAME_FLAG=1");

    const RunResult result = run(settings);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(read_file(dir_ / user_file_backup(1)), "taken meanwhile");
    EXPECT_EQ(read_file(dir_ / user_file_backup(2)), earlier_user_file);
    EXPECT_TRUE(user_file_is_new());
    EXPECT_EQ(calls().find("link ") != std::string::npos, without_rename_flag);
  }
}

// The name was empty at the run's first look and holds another run's file
// at its second: a regular file like any other, so the run still writes
// under its own name first, rather than at the name itself, where a
// concurrent run's file could be removed between its checks.
TEST_F(PlantedFaults, FileThatArrivesWhileTheNameIsLookedAtIsBackedUp) {
  SKIP_WITHOUT(linux_file_calls);
  const RunResult result = run({"TUVOLO_FAULTS_FILLED_AFTER_LOOK=1"});
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(read_file(dir_ / user_file_backup(1)), "another run's file");
  EXPECT_TRUE(user_file_is_new());
  EXPECT_NE(calls().find("create " + std::string(user_file) + ".tuvolo-new-"), std::string::npos) << calls();
}

TEST_F(PlantedFaults, AnotherRunsNewFileBeforeTheCreateGoesToABackupName) {
  for (const bool earlier_file : {false, true}) {
    SCOPED_TRACE(earlier_file ? "with an earlier file" : "without an earlier file");
    for (const auto& entry : fs::directory_iterator(dir_.path())) {
      if (entry.path().filename().string().starts_with(user_file)) fs::remove(entry.path());
    }
    if (earlier_file) write_file(dir_ / user_file, earlier_user_file);

    // With an earlier file, the name is empty only between the two moves of
    // a file system without the swap.
    const RunResult result = run({"TUVOLO_FAULTS_BEFORE_CREATE=file", "TUVOLO_FAULTS_NO_EXCHANGE=1"});
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.exit_code, 0);
    if (earlier_file) {
      EXPECT_EQ(read_file(dir_ / user_file_backup(1)), earlier_user_file);
      EXPECT_EQ(read_file(dir_ / user_file_backup(2)), "another run's file");
    } else {
      EXPECT_EQ(read_file(dir_ / user_file_backup(1)), "another run's file");
    }
    EXPECT_TRUE(user_file_is_new());
  }
}

// The file to back up is moved away by another run just before this run
// moves it, and that run's new file is at the name right after: nothing to
// complain about. The new file that arrived is backed up in turn. With the
// swap, the other run's swap comes just before this run's, which puts the
// other run's file at this run's backup name.
TEST_F(PlantedFaults, FileMovedAwayBeforeTheBackupMoveIsNoComplaint) {
  SKIP_WITHOUT(linux_file_calls);
  struct Case {
    std::string_view what;
    std::vector<std::string> settings;
  };
  const Case cases[] = {
      {"the swap", {"TUVOLO_FAULTS_BEFORE_EXCHANGE=1"}},
      {"without the swap", {"TUVOLO_FAULTS_SOURCE_MOVED_AWAY=1", "TUVOLO_FAULTS_NO_EXCHANGE=1"}},
      {"without the no-replace flag", {"TUVOLO_FAULTS_SOURCE_MOVED_AWAY=1", "TUVOLO_FAULTS_NO_RENAME_FLAG=1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& entry : fs::directory_iterator(dir_.path())) {
      if (entry.path().filename().string().starts_with(user_file)) fs::remove(entry.path());
    }
    write_file(dir_ / user_file, earlier_user_file);
    const RunResult result = run(c.settings);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(read_file(dir_ / "ScreamerStations.json.moved-on"), earlier_user_file);
    EXPECT_EQ(read_file(dir_ / user_file_backup(1)), "another run's file");
    EXPECT_FALSE(fs::exists(dir_ / user_file_backup(2)));
    EXPECT_TRUE(user_file_is_new());
  }
}

// The entry that refused the create has gone again when the run looks at it
// (the other run has already moved it on): the run tries again.
TEST_F(PlantedFaults, EntryThatIsGoneAgainAfterARefusedCreateLetsTheRunTryAgain) {
  write_file(dir_ / user_file, earlier_user_file);
  const RunResult result = run({"TUVOLO_FAULTS_BEFORE_CREATE=file-gone", "TUVOLO_FAULTS_NO_EXCHANGE=1"});
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(read_file(dir_ / user_file_backup(1)), earlier_user_file);
  EXPECT_EQ(read_file(dir_ / "ScreamerStations.json.moved-on"), "another run's file");
  EXPECT_FALSE(fs::exists(dir_ / user_file_backup(2)));
  EXPECT_TRUE(user_file_is_new());
}

// A link planted at the name after the backup step: to a file, it is moved
// to a backup name like a file; to nowhere, the run ends. Never written
// through.
TEST_F(PlantedFaults, LinkPlantedBeforeTheCreateIsNeverWrittenThrough) {
  SKIP_WITHOUT(special_files);
  TempDir elsewhere;
  write_file(elsewhere / "unrelated", "someone else's file");

  write_file(dir_ / user_file, earlier_user_file);
  const RunResult to_file = run(
      {"TUVOLO_FAULTS_BEFORE_CREATE=link:" + (elsewhere / "unrelated").string(), "TUVOLO_FAULTS_NO_EXCHANGE=1"});
  EXPECT_EQ(to_file.err, "");
  EXPECT_EQ(to_file.exit_code, 0);
  EXPECT_EQ(read_file(elsewhere / "unrelated"), "someone else's file");
  EXPECT_EQ(read_file(dir_ / user_file_backup(1)), earlier_user_file);
  EXPECT_TRUE(fs::is_symlink(dir_ / user_file_backup(2)));
  EXPECT_TRUE(user_file_is_new());

  fs::rename(dir_ / user_file, dir_ / "first-run.json");
  const RunResult to_nowhere = run({"TUVOLO_FAULTS_BEFORE_CREATE=link:" + (elsewhere / "new").string()});
  EXPECT_EQ(to_nowhere.err, "cannot convert : file create err : " + failure_text(Failure::name_taken) + "\n");
  EXPECT_EQ(to_nowhere.exit_code, 4);
  EXPECT_FALSE(fs::exists(elsewhere / "new"));
  EXPECT_TRUE(fs::is_symlink(dir_ / user_file));
}

// The calls of a run's log without its console output, one per line.
std::string file_calls(const std::string& log) {
  std::string calls;
  std::size_t start = 0;
  while (start < log.size()) {
    const std::size_t end = log.find('\n', start);
    const std::string line = log.substr(start, end - start);
    start = end == std::string::npos ? log.size() : end + 1;
    // Console lines may span several lines of the log; only call lines
    // start with a lowercase name and a blank.
    if (line.starts_with("create ") || line.starts_with("rename") || line.starts_with("exchange ") ||
        line.starts_with("link ") ||
        line.starts_with("remove ") || line.starts_with("fsync ") || line == "fdatasync" || line == "close file") {
      calls += line + "\n";
    }
  }
  return calls;
}

// A run's own names carry its process number and a random part; shown
// here as <tag>.
std::string without_process_numbers(std::string text) {
  for (const std::string_view own : {".tuvolo-new-", ".tuvolo-old-"}) {
    for (std::size_t at = text.find(own); at != std::string::npos; at = text.find(own, at + 1)) {
      const std::size_t tag = at + own.size();
      std::size_t end = tag;
      while (end < text.size() && std::string_view("0123456789abcdef-").find(text[end]) != std::string_view::npos) ++end;
      text.replace(tag, end - tag, "<tag>");
    }
  }
  return text;
}

// The text reaches the device in a temporary file first, then moves to the
// first free backup name; once that is on the disk (the folder flushed) it
// swaps places with the earlier file, and the swap reaches the disk before
// "done.". Without the swap, the earlier file moves to its backup name and
// the new file to the name, each move flushed. Without the no-replace
// rename, the backup is a second link of the earlier file, and the new
// file's link takes the name once the earlier file has been moved onto a
// name the run made for it; the only names removed are the run's own.
TEST_F(PlantedFaults, EverythingIsOnTheDiskBeforeDoneInThisOrder) {
  SKIP_WITHOUT(linux_file_calls);
  struct Case {
    std::string_view what;
    std::vector<std::string> settings;
    std::string calls;
  };
  const std::string written = "create ScreamerStations.json.tuvolo-new-<tag>\nfdatasync\nclose file\n";
  const Case cases[] = {
      {"the swap",
       {},
       written + "rename ScreamerStations.json.tuvolo-new-<tag> ScreamerStations.json.1\nfsync folder\n"
                 "exchange ScreamerStations.json.1 ScreamerStations.json\nfsync folder\n"},
      {"a file system without the swap",
       {"TUVOLO_FAULTS_NO_EXCHANGE=1"},
       written + "rename ScreamerStations.json.tuvolo-new-<tag> ScreamerStations.json.1\nfsync folder\n"
                 "exchange ScreamerStations.json.1 ScreamerStations.json\n"
                 "rename ScreamerStations.json.1 ScreamerStations.json.tuvolo-new-<tag>\n"
                 "rename ScreamerStations.json ScreamerStations.json.1\nfsync folder\n"
                 "rename ScreamerStations.json.tuvolo-new-<tag> ScreamerStations.json\nfsync folder\n"},
      {"a file system without the no-replace rename",
       {"TUVOLO_FAULTS_NO_RENAME_FLAG=1"},
       written + "rename ScreamerStations.json.tuvolo-new-<tag> ScreamerStations.json.1\n"
                 "link ScreamerStations.json ScreamerStations.json.1\nfsync folder\n"
                 "create ScreamerStations.json.tuvolo-old-<tag>\nclose file\n"
                 "rename-replacing ScreamerStations.json ScreamerStations.json.tuvolo-old-<tag>\n"
                 "link ScreamerStations.json.tuvolo-new-<tag> ScreamerStations.json\n"
                 "remove ScreamerStations.json.tuvolo-new-<tag>\n"
                 "remove ScreamerStations.json.tuvolo-old-<tag>\nfsync folder\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(dir_ / "calls.log");
    fs::remove(dir_ / user_file_backup(1));
    write_file(dir_ / user_file, earlier_user_file);
    const RunResult result = run(c.settings);
    ASSERT_EQ(result.exit_code, 0);
    const std::string log = calls();
    EXPECT_EQ(without_process_numbers(file_calls(log)), c.calls);
    const std::size_t done = log.find("done.\n");
    ASSERT_NE(done, std::string::npos) << log;
    EXPECT_GT(done, log.rfind("fsync folder")) << log;
    EXPECT_EQ(read_file(dir_ / user_file_backup(1)), earlier_user_file);
    EXPECT_TRUE(user_file_is_new());
  }
}

// An interrupt (Ctrl+C, SIGTERM, the terminal closing) at a step of the
// writer: the run removes the files of its own, leaves the earlier file at
// its name and ends by the signal, as the shell shows it (128 + its
// number). One that comes during the swap waits for it: the swap is whole,
// and the new file stays in place.
TEST_F(PlantedFaults, InterruptedRunRemovesItsOwnFilesAndEndsByTheSignal) {
  SKIP_WITHOUT(linux_file_calls);
  struct Case {
    std::string_view what;
    std::string at;
    int signal;
    bool placed;
  };
  const Case cases[] = {
      {"SIGINT before the temporary file is created", "create ScreamerStations.json.tuvolo-new-", 2, false},
      {"SIGTERM before the temporary file's flush", "fdatasync", 15, false},
      {"SIGHUP before the move to the backup name", "rename ScreamerStations.json.tuvolo-new-", 1, false},
      {"SIGINT before the swap", "exchange ", 2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& entry : fs::directory_iterator(dir_.path())) {
      if (entry.path().filename() != rsd) fs::remove(entry.path());
    }
    write_file(dir_ / user_file, earlier_user_file);
    // A signal that the test itself was started with ignored (SIGHUP under
    // nohup, say) is ignored by the run as well, as it should be: the run
    // inherits the default here.
    const auto inherited = std::signal(c.signal, SIG_DFL);
    const RunResult result = run({"TUVOLO_FAULTS_SIGNAL=" + c.at + ":" + std::to_string(c.signal)});
    std::signal(c.signal, inherited);
    EXPECT_EQ(result.exit_code, 128 + c.signal);
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(dir_.path())) {
      const std::string name = entry.path().filename().string();
      if (name != rsd && name != "calls.log") left.push_back(name);
    }
    std::ranges::sort(left);
    if (c.placed) {
      EXPECT_EQ(left, (std::vector<std::string>{std::string(user_file), user_file_backup(1)}));
      EXPECT_TRUE(user_file_is_new());
      EXPECT_EQ(read_file(dir_ / user_file_backup(1)), earlier_user_file);
    } else {
      EXPECT_EQ(left, std::vector<std::string>{std::string(user_file)});
      EXPECT_EQ(read_file(dir_ / user_file), earlier_user_file);
    }
  }
}

// Each failure of a step, at the system's call (the fault library), as one
// table: the run's message and exit code, and every file it leaves. A write
// that fails (the data's flush, the close) leaves every file as it was.
TEST_F(PlantedFaults, FailuresOfEachStep) {
  SKIP_WITHOUT(linux_file_calls);
  const std::string eio = "Input/output error (os error 5)";
  const std::string write_failed = "cannot convert : file write err : " + eio + "\n";
  std::string every_link_refused;
  for (int number = 1; number <= 99; ++number) every_link_refused += "rename fail(" + std::to_string(number) + ") : " + eio + "\n";
  const std::string planted = "another run's file";
  const std::string new_file = "<new>";
  using Entries = std::map<std::string, std::string>;
  Entries planted_every_round = {{std::string(user_file), planted}, {user_file_backup(1), std::string(earlier_user_file)}};
  for (int number = 2; number <= 99; ++number) planted_every_round[user_file_backup(number)] = planted;
  struct Case {
    std::string what;
    std::vector<std::string> settings;
    std::string err;
    int exit_code;
    Entries after;
  };
  const Case cases[] = {
      {"the data's flush fails", {"TUVOLO_FAULTS_FDATASYNC_ERRNO=5"}, write_failed, 4,
       {{std::string(user_file), std::string(earlier_user_file)}}},
      {"the close fails", {"TUVOLO_FAULTS_CLOSE_ERRNO=5"}, write_failed, 4,
       {{std::string(user_file), std::string(earlier_user_file)}}},
      {"the folder's flush fails: the earlier file goes back, the new file is not placed",
       {"TUVOLO_FAULTS_FOLDER_FSYNC_ERRNO=5"}, write_failed, 4,
       {{std::string(user_file), std::string(earlier_user_file)}}},
      {"a file system that cannot flush folders", {"TUVOLO_FAULTS_FOLDER_FSYNC_ERRNO=22"}, "", 0,
       {{std::string(user_file), new_file}, {user_file_backup(1), std::string(earlier_user_file)}}},
      {"without the no-replace rename, every link fails: the earlier file goes back",
       {"TUVOLO_FAULTS_NO_RENAME_FLAG=1", "TUVOLO_FAULTS_LINK_ERRNO=5"},
       every_link_refused + "rename failure....\ncannot convert : cannot rename file\n", 4,
       {{std::string(user_file), std::string(earlier_user_file)}}},
      {"without the no-replace rename, removing fails: the files are placed, the run's own names stay",
       {"TUVOLO_FAULTS_NO_RENAME_FLAG=1", "TUVOLO_FAULTS_UNLINK_ERRNO=5"}, write_failed, 4,
       {{std::string(user_file), new_file},
        {user_file_backup(1), std::string(earlier_user_file)},
        {"ScreamerStations.json.tuvolo-old-<tag>", std::string(earlier_user_file)},
        {"ScreamerStations.json.tuvolo-new-<tag>", new_file}}},
      {"without the swap, a file planted before every arrival: the run gives up after its rounds",
       {"TUVOLO_FAULTS_BEFORE_CREATE=file-every", "TUVOLO_FAULTS_NO_EXCHANGE=1"},
       "cannot convert : file create err : " + failure_text(Failure::name_taken) + "\n", 4, planted_every_round},
      {"the same without the no-replace rename",
       {"TUVOLO_FAULTS_BEFORE_CREATE=file-every", "TUVOLO_FAULTS_NO_RENAME_FLAG=1"},
       "cannot convert : file create err : " + failure_text(Failure::name_taken) + "\n", 4, planted_every_round},
  };
  const std::string list = read_file(dir_ / rsd);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& entry : fs::directory_iterator(dir_.path())) fs::remove(entry.path());
    write_file(dir_ / rsd, list);
    write_file(dir_ / user_file, earlier_user_file);
    const RunResult result = run(c.settings);
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(result.exit_code, c.exit_code);
    EXPECT_EQ(result.out.ends_with("done.\n"), c.exit_code == 0);
    Entries after;
    for (const auto& entry : fs::directory_iterator(dir_.path())) {
      const std::string name = entry.path().filename().string();
      if (name == rsd || name == "calls.log") continue;
      const std::string content = read_file(entry.path());
      after[without_process_numbers(name)] = content.starts_with("[\n  {\n    \"id\": \"user:") ? new_file : content;
    }
    EXPECT_EQ(after, c.after);
    // Never a name that another run may hold removed: only the run's own.
    const std::string log = calls();
    for (std::size_t at = log.find("remove "); at != std::string::npos; at = log.find("remove ", at + 1)) {
      EXPECT_NE(log.substr(at, log.find('\n', at) - at).find(".tuvolo-"), std::string::npos) << log;
    }
  }
}

// Entries at the user file's name or a backup name that are neither regular
// files nor folders: never opened, never replaced.
TEST(OddEntries, LinksAndPipesAtTheNames) {
  SKIP_WITHOUT(special_files);
  const std::string create_refused =
      "cannot convert : file create err : " + failure_text(Failure::name_taken) + "\n";
  struct Case {
    std::string_view what;
    void (*arrange)(const TempDir& dir);
    std::string err;
    int exit_code;
    void (*check)(const TempDir& dir);
  };
  const Case cases[] = {
      {"a pipe at the name",
       [](const TempDir& dir) { testing_support::make_fifo(dir / user_file); }, create_refused, 4,
       [](const TempDir& dir) {
         EXPECT_TRUE(fs::is_fifo(dir / user_file));
         EXPECT_FALSE(fs::exists(dir / user_file_backup(1)));
       }},
      {"a link to nowhere at the name",
       [](const TempDir& dir) { fs::create_symlink(dir / "nowhere", dir / user_file); }, create_refused, 4,
       [](const TempDir& dir) {
         EXPECT_FALSE(fs::exists(dir / "nowhere"));
         EXPECT_TRUE(fs::is_symlink(dir / user_file));
       }},
      {"a link to a regular file at the name: the link is backed up",
       [](const TempDir& dir) {
         write_file(dir / "target", earlier_user_file);
         fs::create_symlink(dir / "target", dir / user_file);
       },
       "", 0,
       [](const TempDir& dir) {
         EXPECT_TRUE(fs::is_symlink(dir / user_file_backup(1)));
         EXPECT_EQ(read_file(dir / "target"), earlier_user_file);
         EXPECT_FALSE(fs::is_symlink(dir / user_file));
         EXPECT_TRUE(read_file(dir / user_file).starts_with("[\n"));
       }},
      {"a pipe at the first backup name is passed over",
       [](const TempDir& dir) {
         write_file(dir / user_file, earlier_user_file);
         testing_support::make_fifo(dir / user_file_backup(1));
       },
       "rename fail(1) : " + failure_text(Failure::move_target_taken) + "\n", 0,
       [](const TempDir& dir) {
         EXPECT_TRUE(fs::is_fifo(dir / user_file_backup(1)));
         EXPECT_EQ(read_file(dir / user_file_backup(2)), earlier_user_file);
         EXPECT_TRUE(read_file(dir / user_file).starts_with("[\n"));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    write_file(dir / rsd, station_line("alpha"));
    c.arrange(dir);
    const RunResult run = run_tuvolo(dir.path(), {"-df=-"});
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.exit_code, c.exit_code);
    EXPECT_EQ(run.out.find("done.") != std::string::npos, c.exit_code == 0);
    c.check(dir);
  }
}

// A person at a terminal sees the first lines while tuvolo still waits for
// its list (here a pipe that nobody writes yet).
TEST(Terminal, ProgressLinesShowWhileTheListIsAwaited) {
  SKIP_WITHOUT(pseudo_terminal);
  TempDir dir;
  testing_support::make_fifo(dir / "list.rsd");
  testing_support::TerminalRun run(dir.path(), {"-df=-", "-rs=list.rsd"});
  ASSERT_TRUE(run.wait_for("read Radio Sure! data...\n", 30));

  // The run waits in its open of the pipe until a writer comes.
  write_file(dir / "list.rsd", station_line("alpha"));
  const RunResult result = run.finish();
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_TRUE(result.out.ends_with(testing_support::written_and_done)) << result.out;
}

// Control characters in a list's texts reach a terminal in visible form;
// redirected, the bytes stay exactly as they are.
TEST(Terminal, ControlCharactersFromTheListAreShownVisibly) {
  SKIP_WITHOUT(pseudo_terminal);
  const std::string name = "bad\x1b]0;title\x07name";
  const std::string stream = "\x1b[2Jht\x7ftp://\xc2\x9b" "x\xc3\xa9";
  TempDir dir;
  write_file(dir / rsd,
             station_line("alpha") + name + "\t-\tJazz\tJapan\t-\t" + stream + "\thttp://ok.example/\t-\t-\t-\t-\n");

  const RunResult redirected = run_tuvolo(dir.path(), {"-df=-"});
  EXPECT_EQ(redirected.err, name + "\n  invalid url => " + stream + "\n");
  EXPECT_EQ(redirected.exit_code, 0);

  testing_support::TerminalRun on_terminal(dir.path(), {"-df=-"});
  const RunResult shown = on_terminal.finish();
  EXPECT_EQ(shown.exit_code, 0);
  const std::string visible_complaint =
      "bad\\u001b]0;title\\u0007name\n  invalid url => \\u001b[2Jht\\u007ftp://\\u009bx\xc3\xa9\n";
  EXPECT_NE(shown.out.find(visible_complaint), std::string::npos) << shown.out;
  EXPECT_EQ(shown.out.find('\x1b'), std::string::npos);
  // The rest is what a redirected run prints, in the same order.
  std::string rest = shown.out;
  rest.erase(rest.find(visible_complaint), visible_complaint.size());
  EXPECT_EQ(rest, redirected.out);
}

}  // namespace
