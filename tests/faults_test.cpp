// What the user's disk and console can do to a run: unwritable and
// unreadable files, folders where files belong, used-up backup names, a
// closed or broken console, a killed process, and huge inputs. Each case
// checks the exit code, the message and what is left on disk.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tuvolo_version.hpp"
#include "support/files.hpp"
#include "support/fixtures.hpp"
#include "support/run.hpp"
#include "support/run_case.hpp"
#include "support/system.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using testing_support::BackgroundRun;
using testing_support::Failure;
using testing_support::FolderEntries;
using testing_support::failure_text;
using testing_support::HeldOpenFile;
using testing_support::read_file;
using testing_support::run_tuvolo;
using testing_support::RunOptions;
using testing_support::RunCase;
using testing_support::RunResult;
using testing_support::running_as_root;
using testing_support::station_line;
using testing_support::station_list;
using testing_support::TempDir;
using testing_support::user_file_of;
using testing_support::without_ids;
using testing_support::write_file;

using testing_support::earlier_user_file;
using testing_support::user_file;
using testing_support::user_file_backup;
constexpr std::string_view rsd = testing_support::default_radiosure_list;
constexpr std::string_view default_list = testing_support::default_station_list;

// The names in a folder, sorted.
std::vector<std::string> entry_names(const TempDir& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir.path())) names.push_back(entry.path().filename().string());
  std::ranges::sort(names);
  return names;
}

// A small good list under the default name, and no default station list.
void add_small_list(const TempDir& dir) {
  write_file(dir / rsd, station_line("alpha") + station_line("beta"));
}

const std::vector<std::string> no_duplicate_check{"-df=-"};

std::vector<std::string> with_args(std::vector<std::string> extra) {
  std::vector<std::string> all = no_duplicate_check;
  all.insert(all.end(), extra.begin(), extra.end());
  return all;
}

// Folders and file modes that stop an unprivileged user; as root the run is
// made as "nobody" (the tests that need it skip where it cannot be made).
RunOptions unprivileged() {
  RunOptions options;
  options.unprivileged = true;
  return options;
}

std::string repeated_rename_failures(std::string_view reason) {
  std::string text;
  for (int number = 1; number <= 99; ++number) {
    text += "rename fail(" + std::to_string(number) + ") : " + std::string(reason) + "\n";
  }
  return text;
}

// A limit on the size of written files (ulimit -f) fails the write instead
// of ending the process: the message, exit code 4, every progress line, and
// every file as it was (the text went to a temporary file, removed again).
TEST(UserFileFaults, FileSizeLimitIsAWriteError) {
  SKIP_WITHOUT(file_size_limit);
  TempDir dir;
  write_file(dir / rsd, station_list(100));
  write_file(dir / user_file, earlier_user_file);
  RunOptions limited;
  // Above what the console gets (its captures are files too), below the
  // user station file.
  limited.file_size_limit = 8192;
  const RunResult run = run_tuvolo(dir.path(), no_duplicate_check, limited);
  TempDir reference;
  write_file(reference / rsd, station_list(100));
  const RunResult whole = run_tuvolo(reference.path(), no_duplicate_check);
  ASSERT_TRUE(whole.out.ends_with(testing_support::written_and_done));
  EXPECT_EQ(run.out, whole.out.substr(0, whole.out.size() - std::string_view("done.\n").size()));
  EXPECT_EQ(run.err, "cannot convert : file write err : " + failure_text(Failure::file_too_large) + "\n");
  EXPECT_EQ(run.exit_code, 4);
  EXPECT_EQ(read_file(dir / user_file), earlier_user_file);
  EXPECT_EQ(entry_names(dir), (std::vector<std::string>{std::string(user_file), std::string(rsd)}));
}

TEST(UserFileFaults, ReadOnlyFolderKeepsTheEarlierFile) {
  SKIP_WITHOUT(linux_file_calls);
  SKIP_WITHOUT(file_modes);
  SKIP_WITHOUT(unprivileged_runs);
  TempDir dir;
  add_small_list(dir);
  fs::create_directory(dir / "locked");
  write_file(dir / "locked" / user_file, earlier_user_file);
  fs::permissions(dir / "locked", fs::perms::owner_all, fs::perm_options::remove);
  fs::permissions(dir / "locked", fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                      fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);

  const RunResult run = run_tuvolo(dir.path(), with_args({"-ss=locked/" + std::string(user_file)}), unprivileged());
  EXPECT_EQ(run.err, repeated_rename_failures(failure_text(Failure::permission_denied)) +
                         "rename failure....\ncannot convert : cannot rename file\n");
  EXPECT_EQ(run.exit_code, 4);
  EXPECT_EQ(read_file(dir / "locked" / user_file), earlier_user_file);
  EXPECT_FALSE(fs::exists(dir / "locked" / user_file_backup(1)));

  // Without an earlier file the creation itself is refused.
  const RunResult fresh = run_tuvolo(dir.path(), with_args({"-ss=locked/new.json"}), unprivileged());
  EXPECT_EQ(fresh.err, "cannot convert : file create err : " + failure_text(Failure::permission_denied) + "\n");
  EXPECT_EQ(fresh.exit_code, 4);
  fs::permissions(dir / "locked", fs::perms::owner_all, fs::perm_options::add);
}

// A folder that may be written but not read (mode 0333) cannot be flushed
// by itself: its file system is flushed instead (syncfs), after each move,
// and the run ends as anywhere else.
TEST(UserFileFaults, WriteOnlyFolderIsFlushedThroughItsFileSystem) {
  SKIP_WITHOUT(linux_file_calls);
  SKIP_WITHOUT(file_modes);
  SKIP_WITHOUT(fault_injection);
  TempDir dir;
  add_small_list(dir);
  fs::permissions(dir.path(), fs::perms::all, fs::perm_options::add);
  fs::create_directory(dir / "drop");
  write_file(dir / "drop" / user_file, earlier_user_file);
  fs::permissions(dir / "drop", fs::perms::all, fs::perm_options::add);
  fs::permissions(dir / "drop", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read,
                  fs::perm_options::remove);
  RunOptions options = unprivileged();
  options.environment = {testing_support::preload_entry(testing_support::fault_library()),
                         "TUVOLO_FAULTS_LOG=" + (dir / "calls.log").string(), "ASAN_OPTIONS=verify_asan_link_order=0"};
  const RunResult run = run_tuvolo(dir.path(), with_args({"-ss=drop/" + std::string(user_file)}), options);
  fs::permissions(dir / "drop", fs::perms::owner_all, fs::perm_options::add);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(read_file(dir / "drop" / user_file_backup(1)), earlier_user_file);
  EXPECT_TRUE(read_file(dir / "drop" / user_file).starts_with("[\n  {\n    \"id\": \"user:"));
  const std::string log = read_file(dir / "calls.log");
  const std::size_t backup = log.find(" ScreamerStations.json.1\n");
  const std::size_t first_flush = log.find("syncfs\n", backup);
  const std::size_t placed = log.find("exchange ScreamerStations.json.1 ScreamerStations.json\n", first_flush);
  const std::size_t second_flush = log.find("syncfs\n", placed);
  ASSERT_NE(backup, std::string::npos) << log;
  EXPECT_NE(first_flush, std::string::npos) << log;
  EXPECT_NE(placed, std::string::npos) << log;
  EXPECT_NE(second_flush, std::string::npos) << log;
  EXPECT_GT(log.find("done.\n"), second_flush) << log;
  EXPECT_EQ(log.find("fsync folder"), std::string::npos) << log;
}

// The Windows counterpart: the earlier file, held open by another program
// that shares nothing, cannot be moved to any backup name.
TEST(UserFileFaults, HeldOpenEarlierFileStaysInPlace) {
  SKIP_WITHOUT(held_open_files);
  TempDir dir;
  add_small_list(dir);
  write_file(dir / user_file, earlier_user_file);
  RunResult run;
  {
    const HeldOpenFile held(dir / user_file);
    run = run_tuvolo(dir.path(), no_duplicate_check);
  }
  EXPECT_EQ(run.err, repeated_rename_failures(failure_text(Failure::held_open)) +
                         "rename failure....\ncannot convert : cannot rename file\n");
  EXPECT_EQ(run.exit_code, 4);
  EXPECT_EQ(read_file(dir / user_file), earlier_user_file);
  EXPECT_FALSE(fs::exists(dir / user_file_backup(1)));
}

// Read-only on POSIX (its mode), the read-only attribute on Windows: the
// earlier file still moves to its backup name, as a rename needs no write
// access to the file, and the new file is written in its place.
TEST(UserFileFaults, ReadOnlyEarlierFileIsBackedUp) {
  SKIP_WITHOUT(linux_file_calls);
  SKIP_WITHOUT(unprivileged_runs);
  TempDir dir;
  add_small_list(dir);
  write_file(dir / user_file, earlier_user_file);
  fs::permissions(dir / user_file, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  // The folder is the unprivileged user's to change, the file is not.
  fs::permissions(dir.path(), fs::perms::all, fs::perm_options::add);
  const RunResult run = run_tuvolo(dir.path(), no_duplicate_check, unprivileged());
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(read_file(dir / user_file_backup(1)), earlier_user_file);
  EXPECT_TRUE(read_file(dir / user_file).starts_with("[\n  {\n    \"id\": \"user:"));
}

// The earlier file moves to the first free backup name, ".1" to ".99";
// with none free the run ends and leaves every file as it was. (A folder
// at the user file's own name is a row of exit_codes_test.cpp.)
TEST(UserFileFaults, BackupNames) {
  const std::string list = station_list(2);
  const std::string counts =
      testing_support::output_to_the_writer(2, 2, 0) + std::string(testing_support::writer_progress);
  // The list, the earlier file, and the backup names from ".1" to
  // ".last" taken by files that hold their number.
  const auto with_backups = [&](int last) {
    FolderEntries entries{{std::string(rsd), list}, {std::string(user_file), std::string(earlier_user_file)}};
    for (int number = 1; number <= last; ++number) {
      entries.emplace(user_file_backup(number), std::to_string(number));
    }
    return entries;
  };
  const auto converted = [&](FolderEntries entries, int backup) {
    entries[user_file_backup(backup)] = earlier_user_file;
    entries[std::string(user_file)] = user_file_of(2);
    return entries;
  };
  FolderEntries folder_first = with_backups(0);
  folder_first.emplace(user_file_backup(1) + "/", "");
  const RunCase cases[] = {
      {.what = "a folder at the first backup name is passed over",
       .before = folder_first,
       .args = no_duplicate_check,
       .out = counts + "done.\n",
       .err = "rename fail(1) : " + failure_text(Failure::folder_in_the_way) + "\n",
       .exit_code = 0,
       .after = converted(folder_first, 2)},
      {.what = "the last backup name is .99",
       .before = with_backups(98),
       .args = no_duplicate_check,
       .out = counts + "done.\n",
       .err = "",
       .exit_code = 0,
       .after = converted(with_backups(98), 99)},
      {.what = "every backup name taken",
       .before = with_backups(99),
       .args = no_duplicate_check,
       .out = counts,
       .err = "rename failure....\ncannot convert : cannot rename file\n",
       .exit_code = 4,
       .after = with_backups(99)},
  };
  for (const RunCase& c : cases) testing_support::expect_run(c);
}

// A first good run with an empty default station list; the runs after it
// fail before the user station file is touched.
std::string first_good_run(const TempDir& dir) {
  add_small_list(dir);
  write_file(dir / default_list, R"({"version":"1","lastUpdate":"","lastFullUpdate":"","stations":[]})");
  EXPECT_EQ(run_tuvolo(dir.path(), {}).exit_code, 0);
  return read_file(dir / user_file);
}

void expect_user_file_untouched(const TempDir& dir, const std::string& first_output) {
  EXPECT_EQ(read_file(dir / user_file), first_output);
  EXPECT_FALSE(fs::exists(dir / user_file_backup(1)));
}

TEST(InputFaults, DefaultStationListUnreadableFolderOrGone) {
  TempDir dir;
  const std::string first_output = first_good_run(dir);

  // Gone between runs.
  fs::remove(dir / default_list);
  RunResult run = run_tuvolo(dir.path(), {});
  EXPECT_EQ(run.out, TUVOLO_VERSION_LINE);
  EXPECT_EQ(run.err, "cannot get station names : " + failure_text(Failure::missing_file) + "\n");
  EXPECT_EQ(run.exit_code, 2);

  fs::create_directory(dir / default_list);
  run = run_tuvolo(dir.path(), {});
  EXPECT_EQ(run.err, "cannot get station names : " + failure_text(Failure::folder_read) + "\n");
  EXPECT_EQ(run.exit_code, 2);
  // None of these runs touched the user station file.
  expect_user_file_untouched(dir, first_output);
}

// A list the run cannot open: by its mode, which lets nobody read it, or (on
// Windows) held open by another program that shares nothing. The run ends
// at that list's stage and leaves the folder as it was.
enum class Blocking { file_mode, held_open };

void PrintTo(Blocking blocking, std::ostream* os) {
  *os << (blocking == Blocking::file_mode ? "by its mode" : "held open");
}

class UnreadableList : public testing::TestWithParam<Blocking> {};

TEST_P(UnreadableList, EndsItsStageAndLeavesTheFolderAsItWas) {
  const bool by_mode = GetParam() == Blocking::file_mode;
  if (by_mode) {
    SKIP_WITHOUT(file_modes);
    SKIP_WITHOUT(unprivileged_runs);
  } else {
    SKIP_WITHOUT(held_open_files);
  }
  const std::string reason = failure_text(by_mode ? Failure::permission_denied : Failure::held_open);
  const FolderEntries folder{
      {std::string(rsd), station_line("alpha") + station_line("beta")},
      {std::string(default_list),
       R"({"version":"1","lastUpdate":"","lastFullUpdate":"","stations":[]})"},
      {std::string(user_file), std::string(earlier_user_file)}};
  const struct {
    RunCase run;
    std::string_view blocked;
  } cases[] = {
      {{.what = "the default station list",
        .before = folder,
        .args = {},
        .out = TUVOLO_VERSION_LINE,
        .err = "cannot get station names : " + reason + "\n",
        .exit_code = 2,
        .after = folder},
       default_list},
      {{.what = "the Radio Sure! list",
        .before = folder,
        .args = no_duplicate_check,
        .out = TUVOLO_VERSION_LINE "read Radio Sure! data...\nsomething bad...file open/" + reason + "\n",
        .err = "",
        .exit_code = 3,
        .after = folder},
       rsd},
  };
  for (const auto& [c, blocked] : cases) {
    TempDir dir;
    testing_support::make_entries(dir.path(), c.before);
    const fs::path path = dir / blocked;
    RunResult run;
    if (by_mode) {
      fs::permissions(path, fs::perms::none);
      run = run_tuvolo(dir.path(), c.args, unprivileged());
      fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
    } else {
      const HeldOpenFile held(path);
      run = run_tuvolo(dir.path(), c.args);
    }
    testing_support::expect_run_result(c, dir.path(), run);
  }
}

INSTANTIATE_TEST_SUITE_P(InputFaults, UnreadableList, testing::Values(Blocking::file_mode, Blocking::held_open),
                         [](const testing::TestParamInfo<Blocking>& info) {
                           return info.param == Blocking::file_mode ? "ByItsMode" : "HeldOpen";
                         });

TEST(ConsoleFaults, ClosedOrBrokenOutputStillWritesTheWholeFile) {
  TempDir reference;
  add_small_list(reference);
  ASSERT_EQ(run_tuvolo(reference.path(), no_duplicate_check).exit_code, 0);
  const std::string expected = without_ids(read_file(reference / user_file));

  RunOptions closed;
  closed.stdout_target = "closed";
  closed.stderr_target = "closed";
  RunOptions broken;
  broken.broken_pipe = true;
  for (const RunOptions& options : {closed, broken}) {
    TempDir dir;
    add_small_list(dir);
    // A bad stream column makes the run print on standard error as well.
    write_file(dir / rsd,
               read_file(dir / rsd) +
                   "gamma\t-\t-\t-\t-\tnot an address\thttp://gamma.example/\t-\t-\t-\t-\n");
    const RunResult run = run_tuvolo(dir.path(), no_duplicate_check, options);
    EXPECT_EQ(run.exit_code, 0);
    const std::string written = without_ids(read_file(dir / user_file));
    EXPECT_TRUE(written.starts_with(expected.substr(0, expected.size() - 2))) << written;
    EXPECT_TRUE(written.ends_with("\n]"));
  }
}

// Killed while the text is written: the earlier file is still at its name,
// untouched, and the run leaves at most its temporary file, which is no
// backup name.
TEST(KilledRun, EarlierFileStaysAtItsNameBesideAtMostOneTemporaryFile) {
  TempDir dir;
  write_file(dir / rsd, station_list(200000));
  write_file(dir / user_file, earlier_user_file);

  BackgroundRun run(dir.path(), no_duplicate_check);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  const auto temporary = [&]() -> std::optional<fs::path> {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(dir.path(), error)) {
      if (entry.path().filename().string().starts_with("ScreamerStations.json.tuvolo-new-")) return entry.path();
    }
    return std::nullopt;
  };
  // Kill as soon as the temporary file has begun to fill.
  std::error_code error;
  for (;;) {
    const std::optional<fs::path> file = temporary();
    if (std::chrono::steady_clock::now() >= deadline || (file && fs::file_size(*file, error) > 0 && !error)) break;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  run.kill_hard();
  run.wait();
  EXPECT_EQ(read_file(dir / user_file), earlier_user_file);
  const std::vector<std::string> names = entry_names(dir);
  ASSERT_TRUE(names.size() == 2 || names.size() == 3) << testing::PrintToString(names);
  if (names.size() == 3) {
    EXPECT_TRUE(names[1].starts_with("ScreamerStations.json.tuvolo-new-")) << names[1];
  }
  EXPECT_FALSE(fs::exists(dir / user_file_backup(1)));
}

TEST(HugeInputs, HundredMegabyteFieldWithoutLineEndAndTenMegabyteTitles) {
  TempDir dir;
  const std::string long_name(10u << 20, 'n');
  const std::string known_name(10u << 20, 'k');
  std::string list = long_name + "\t-\tJazz\t-\t-\thttp://long.example/\t-\t-\t-\t-\t-\n";
  list += known_name + "\t-\tJazz\t-\t-\thttp://known.example/\t-\t-\t-\t-\t-\n";
  // The last line: a web text of 100 MB with an address at its very end,
  // and no line end.
  list += "big\t";
  list.append(100u << 20, 'w');
  list += " http://found.example/\tRock\t-\t-\thttp://big.example/\t-\t-\t-\t-\t-";
  write_file(dir / rsd, list);
  // The default station list carries one of the long titles.
  write_file(dir / default_list,
             R"({"version":"1","lastUpdate":"","lastFullUpdate":"","stations":[{"href":"","id":"","title":")" +
                 known_name + R"(","links":{"application":"","page":"","website":""},"tags":[],"endpoints":[]}]})");

  const RunResult run = run_tuvolo(dir.path(), {});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, testing_support::output_to_the_writer(3, 2, 1) + std::string(testing_support::written_and_done));
  const std::string written = read_file(dir / user_file);
  EXPECT_NE(written.find("\"title\": \"" + long_name + "\""), std::string::npos);
  EXPECT_EQ(written.find(known_name), std::string::npos);
  EXPECT_NE(written.find("\"websiteUrl\": \"http://found.example/\""), std::string::npos);
}

}  // namespace
