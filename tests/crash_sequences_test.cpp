// The crash-state checker on operation sequences written out by hand: the
// orders the writer used to follow (also without the no-replace rename, and
// with a write that fails), the all-at-once order with the two moves, that
// order with one folder flush left out, and the order with the swap that
// the writer follows now, each through the in-memory folder.
#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "support/crash_states.hpp"
#include "support/fake_disk.hpp"
#include "support/fixtures.hpp"

namespace {

using namespace testing_support;

const std::string name(testing_support::user_file);
const std::string earlier(testing_support::earlier_user_file);
const std::vector<std::string> pieces = {"[\n  {\"new\": 1}", ",\n  {\"new\": 2}", "\n]"};
const std::string temp = name + ".tuvolo-temp";
const std::string aside = name + ".tuvolo-aside";

std::string new_text() {
  std::string text;
  for (const std::string& piece : pieces) text += piece;
  return text;
}

// A run's operations, one call each, on a folder that holds the earlier file.
struct Steps {
  FakeDisk disk;
  std::unique_ptr<platform::DiskFolder> folder;
  std::unique_ptr<platform::DiskFile> file;

  Steps() {
    disk.plant_file(name, earlier);
    folder = std::move(*disk.open_folder(""));
  }
  void create(const std::string& at) { file = std::move(*folder->create_new(at)); }
  void write_text() {
    for (const std::string& piece : pieces) ASSERT_TRUE(file->write_all(piece));
  }
  void flush_and_close() {
    ASSERT_TRUE(file->flush());
    ASSERT_TRUE(file->close());
  }
  void backup_by_rename() {
    folder->kind_of(name);
    folder->kind_of(name + ".1");
    ASSERT_TRUE(folder->rename_no_replace(name, name + ".1"));
  }
  // The backup move where the file system cannot rename without replacing.
  void backup_by_links(bool flush_before_remove) {
    folder->kind_of(name);
    ASSERT_TRUE(folder->rename_private(name, aside));
    ASSERT_TRUE(folder->link(aside, name + ".1"));
    if (flush_before_remove) {
      ASSERT_TRUE(folder->flush());
    }
    ASSERT_TRUE(folder->remove(aside));
  }
  // The backup move of a file system without the no-replace rename as the
  // writer used to make it: a second name, then the user's name removed.
  void backup_by_link_and_unlink() {
    folder->kind_of(name);
    folder->kind_of(name + ".1");
    ASSERT_TRUE(folder->link(name, name + ".1"));
    ASSERT_TRUE(folder->remove(name));
  }
  // The first piece, then a second that the disk takes only 10 bytes of.
  void write_failing() {
    disk.fail(DiskOp::write, 2, disk_error(platform::SystemError::Kind::failed, disk_text::no_space), 10);
    ASSERT_TRUE(file->write_all(pieces[0]));
    ASSERT_FALSE(file->write_all(pieces[1]));
    static_cast<void>(file->close());
  }
  void flush_folder() { ASSERT_TRUE(folder->flush()); }
  void move_temp() { ASSERT_TRUE(folder->rename_no_replace(temp, name)); }
  // The new file to the first free backup name, then swapped with the
  // earlier file at the name.
  void temp_to_backup() {
    folder->kind_of(name);
    folder->kind_of(name + ".1");
    ASSERT_TRUE(folder->rename_no_replace(temp, name + ".1"));
  }
  void exchange_with_name() { ASSERT_TRUE(folder->exchange(name + ".1", name)); }
};

struct Case {
  std::string_view sequence;
  std::function<void(Steps&)> steps;
  std::size_t states, earlier_lost, partial_at_name, name_missing;
  std::string_view first_violation;
  bool done = true;  // the run reports success at the end
};

// The figures are exact: a change in the enumeration or in the checks shows
// here first.
TEST(CrashSequences, ViolationsOfEachOrderUnderTheWeakModel) {
  const Case cases[] = {
      {"backup move, create at the name, folder flush, write, flush, close",
       [](Steps& run) {
         run.backup_by_rename();
         run.create(name);
         run.flush_folder();
         run.write_text();
         run.flush_and_close();
       },
       23, 1, 11, 2,
       "nothing at the name after 5 operations (last: run 1 rename_no_replace ScreamerStations.json -> "
       "ScreamerStations.json.1): ScreamerStations.json.1=earlier#1"},
      {"the same without the no-replace rename: link, remove the name, create, folder flush, write, flush, close",
       [](Steps& run) {
         run.backup_by_link_and_unlink();
         run.create(name);
         run.flush_folder();
         run.write_text();
         run.flush_and_close();
       },
       31, 4, 13, 4, "an earlier file lost after 6 operations (last: run 1 remove ScreamerStations.json):"},
      {"backup move, create at the name, folder flush, a write that fails: the run reports no success",
       [](Steps& run) {
         run.backup_by_rename();
         run.create(name);
         run.flush_folder();
         run.write_failing();
       },
       19, 1, 11, 2,
       "nothing at the name after 5 operations (last: run 1 rename_no_replace ScreamerStations.json -> "
       "ScreamerStations.json.1): ScreamerStations.json.1=earlier#1",
       false},
      {"temporary file written and flushed, backup move, folder flush, final move, folder flush",
       [](Steps& run) {
         run.create(temp);
         run.write_text();
         run.flush_and_close();
         run.backup_by_rename();
         run.flush_folder();
         run.move_temp();
         run.flush_folder();
       },
       33, 0, 0, 4,
       "nothing at the name after 11 operations (last: run 1 rename_no_replace ScreamerStations.json -> "
       "ScreamerStations.json.1): ScreamerStations.json.1=earlier#1"},
      {"the same without the folder flush after the backup move",
       [](Steps& run) {
         run.create(temp);
         run.write_text();
         run.flush_and_close();
         run.backup_by_rename();
         run.move_temp();
         run.flush_folder();
       },
       38, 2, 0, 4,
       "nothing at the name after 11 operations (last: run 1 rename_no_replace ScreamerStations.json -> "
       "ScreamerStations.json.1): ScreamerStations.json.1=earlier#1"},
      {"the same with the backup moved by links, a flush before the remove",
       [](Steps& run) {
         run.create(temp);
         run.write_text();
         run.flush_and_close();
         run.backup_by_links(true);
         run.flush_folder();
         run.move_temp();
         run.flush_folder();
       },
       42, 4, 0, 11,
       "an earlier file lost after 10 operations (last: run 1 rename_private ScreamerStations.json -> "
       "ScreamerStations.json.tuvolo-aside): ScreamerStations.json.tuvolo-aside=earlier#1"},
      {"the same with the backup moved by links, no flush before the remove",
       [](Steps& run) {
         run.create(temp);
         run.write_text();
         run.flush_and_close();
         run.backup_by_links(false);
         run.flush_folder();
         run.move_temp();
         run.flush_folder();
       },
       55, 8, 0, 16,
       "an earlier file lost after 10 operations (last: run 1 rename_private ScreamerStations.json -> "
       "ScreamerStations.json.tuvolo-aside): ScreamerStations.json.tuvolo-aside=earlier#1"},
      {"temporary file written and flushed, moved to the first free backup name, folder flush, swapped with the "
       "name, folder flush",
       [](Steps& run) {
         run.create(temp);
         run.write_text();
         run.flush_and_close();
         run.temp_to_backup();
         run.flush_folder();
         run.exchange_with_name();
         run.flush_folder();
       },
       33, 0, 0, 0, ""},
      // Alone, the flush before the swap buys nothing; the writer makes it
      // for another run's swap that is not on the disk yet (the two-run
      // states of the writer's own test show why).
      {"the same without the folder flush before the swap",
       [](Steps& run) {
         run.create(temp);
         run.write_text();
         run.flush_and_close();
         run.temp_to_backup();
         run.exchange_with_name();
         run.flush_folder();
       },
       38, 0, 0, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sequence);
    Steps run;
    c.steps(run);
    if (c.done) run.disk.mark_done();
    const CrashReport report = check_crash_states(run.disk.records(), {name, {earlier}, {new_text()}});
    std::cout << c.sequence << ": " << summary(report) << "\n";
    EXPECT_TRUE(report.complete);
    EXPECT_EQ(report.states, c.states);
    EXPECT_EQ(report.earlier_lost, c.earlier_lost);
    EXPECT_EQ(report.success_lost, 0u);
    EXPECT_EQ(report.partial_at_name, c.partial_at_name);
    EXPECT_EQ(report.name_missing, c.name_missing);
    EXPECT_EQ(report.first.empty() ? "" : report.first.front(), c.first_violation);
  }
}

}  // namespace
