// What a power cut could leave of the user station file, for every
// operation of real writer runs on the in-memory folder: alone, over backups,
// without the no-replace rename, with a failing write, and with a second run
// started at each of the first run's operations.
#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "console.hpp"
#include "support/crash_states.hpp"
#include "support/fake_disk.hpp"
#include "support/fixtures.hpp"
#include "support/writer_runs.hpp"

namespace {

using namespace testing_support;
using platform::SystemError;

const std::string name(testing_support::user_file);
const std::string earlier(testing_support::earlier_user_file);

// Every regular file in the folder before the runs.
std::vector<std::string> files_before(const FakeDisk& disk) {
  std::vector<std::string> files;
  for (const auto& [entry, bytes] : disk.listing()) files.push_back(bytes);
  return files;
}

// The figures are exact, so that a change to the writer's steps shows in
// them; violations are 0 except where a row says why.
struct Figures {
  std::size_t states;
  std::size_t earlier_lost = 0;
  std::size_t success_lost = 0;
  std::size_t partial_at_name = 0;
  std::size_t name_missing = 0;
};

void expect_figures(const CrashReport& report, const Figures& figures, const std::string& record) {
  EXPECT_TRUE(report.complete);
  EXPECT_EQ(report.states, figures.states);
  EXPECT_EQ(report.earlier_lost, figures.earlier_lost);
  EXPECT_EQ(report.success_lost, figures.success_lost);
  EXPECT_EQ(report.partial_at_name, figures.partial_at_name);
  EXPECT_EQ(report.name_missing, figures.name_missing);
  if (report.violations() != figures.earlier_lost + figures.success_lost + figures.partial_at_name + figures.name_missing) {
    ADD_FAILURE() << summary(report) << "\n" << (report.first.empty() ? "" : report.first[0]) << "\n" << record;
  }
}

struct Scenario {
  std::string_view description;
  std::function<void(FakeDisk&)> set_up;
  bool succeeds;
  Figures figures;
};

TEST(WriterCrashStates, OneRunLeavesTheEarlierOrTheWholeNewFileInEveryState) {
  const auto unsupported = [](FakeDisk& disk, DiskOp op) {
    disk.fail(op, 0, disk_error(SystemError::Kind::unsupported, disk_text::invalid));
  };
  const Scenario scenarios[] = {
      {"no earlier file", [](FakeDisk&) {}, true, {40}},
      {"an earlier file", [](FakeDisk& disk) { disk.plant_file(name, earlier); }, true, {46}},
      {"an earlier file and the backups 1 and 3",
       [](FakeDisk& disk) {
         disk.plant_file(name, earlier);
         disk.plant_file(name + ".1", "backup 1");
         disk.plant_file(name + ".3", "backup 3");
       },
       true, {48}},
      // Without the swap, the name is empty between the two moves.
      {"no swap",
       [&](FakeDisk& disk) {
         disk.plant_file(name, earlier);
         unsupported(disk, DiskOp::exchange);
       },
       true, {56, 0, 0, 0, 4}},
      // Nor here: between moving what is there onto the run's own name and
      // linking the new file.
      {"no rename without replacing",
       [&](FakeDisk& disk) {
         disk.plant_file(name, earlier);
         unsupported(disk, DiskOp::rename_no_replace);
         unsupported(disk, DiskOp::exchange);
       },
       true, {112, 0, 0, 0, 16}},
      {"the second write fails after 10 bytes",
       [](FakeDisk& disk) {
         disk.plant_file(name, earlier);
         disk.fail(DiskOp::write, 2, disk_error(SystemError::Kind::failed, disk_text::no_space), 10);
       },
       false, {25}},
      {"the folder flush before the swap fails",
       [](FakeDisk& disk) {
         disk.plant_file(name, earlier);
         disk.fail(DiskOp::folder_flush, 1, disk_error(SystemError::Kind::failed, disk_text::io));
       },
       false, {69}},
      {"no rename without replacing, the folder flush after the link fails",
       [&](FakeDisk& disk) {
         disk.plant_file(name, earlier);
         unsupported(disk, DiskOp::rename_no_replace);
         unsupported(disk, DiskOp::exchange);
         disk.fail(DiskOp::folder_flush, 1, disk_error(SystemError::Kind::failed, disk_text::io));
       },
       false, {57}},
      // Where the folder cannot hold a file of the run's own (here: every
      // new name refused), the earlier file moves to its backup name and
      // the text is written at the name; a crash during that write leaves a
      // part of it there.
      {"no temporary file: written at the name",
       [](FakeDisk& disk) {
         disk.plant_file(name, earlier);
         disk.fail(DiskOp::create_new, 1, disk_error(SystemError::Kind::failed, disk_text::no_space));
         disk.fail(DiskOp::create_new, 2, disk_error(SystemError::Kind::failed, disk_text::no_space));
       },
       true, {23, 0, 0, 2, 6}},
      // The earlier file goes back: the run ends as it began.
      {"no temporary file, and the create at the name fails",
       [](FakeDisk& disk) {
         disk.plant_file(name, earlier);
         disk.fail(DiskOp::create_new, 0, disk_error(SystemError::Kind::failed, disk_text::no_space));
       },
       false, {16, 0, 0, 0, 4}},
  };
  const auto stations = sample_stations(3);
  const std::string text = text_of(stations);
  for (const Scenario& scenario : scenarios) {
    SCOPED_TRACE(scenario.description);
    FakeDisk disk;
    scenario.set_up(disk);
    const std::vector<std::string> before = files_before(disk);
    {
      console::Capture capture;
      const auto written = write_on(disk, stations, name);
      EXPECT_EQ(written.has_value(), scenario.succeeds);
      if (written) disk.mark_done();
    }
    const CrashReport report = check_crash_states(disk.records(), {name, before, {text}});
    std::cout << scenario.description << ": " << summary(report) << "\n";
    expect_figures(report, scenario.figures, record_text(disk.records()));
  }
}

// Where a run can be: before the call-th call of an operation.
struct Point {
  DiskOp op;
  int call;
};

// Each operation of a run alone on a folder set up by set_up.
std::vector<Point> points_of(const std::function<void(FakeDisk&)>& set_up) {
  FakeDisk disk;
  set_up(disk);
  console::Capture capture;
  (void)write_on(disk, sample_stations(3), name);
  std::vector<Point> points;
  std::map<DiskOp, int> calls;
  for (const DiskRecord& record : disk.records()) {
    if (record.run == 1) points.push_back({record.op, ++calls[record.op]});
  }
  return points;
}

// A second run, with a list of its own, done from start to end just before
// each operation of the first. Whatever the moment, both succeed and the
// three files end at the name and the backup names 1 and 2, the earlier
// file at a backup name and one of the two new files at the name.
TEST(WriterCrashStates, TwoOverlappingRunsLoseNoFileInAnyState) {
  struct Path {
    std::string_view description;
    std::function<void(FakeDisk&)> set_up;
    std::size_t moments;
    Figures figures;
  };
  const Path paths[] = {
      {"the new file swapped with the earlier one", [](FakeDisk& disk) { disk.plant_file(name, earlier); }, 17,
       {2202}},
      // The name is empty between the two moves of either run.
      {"no swap: moves without replacing",
       [](FakeDisk& disk) {
         disk.plant_file(name, earlier);
         disk.fail(DiskOp::exchange, 0, disk_error(SystemError::Kind::unsupported, disk_text::invalid));
       },
       22, {3317, 0, 0, 0, 325}},
      // The name is empty between the move of what is there onto a run's
      // own name and the link of the new file. And where the second run's
      // file arrives between the first run's backup link and that move, the
      // move takes it onto the first run's name, where it stays until the
      // run has linked it to a backup name: a power cut in between leaves it
      // only there.
      {"no rename without replacing: links",
       [](FakeDisk& disk) {
         disk.plant_file(name, earlier);
         disk.fail(DiskOp::rename_no_replace, 0, disk_error(SystemError::Kind::unsupported, disk_text::invalid));
         disk.fail(DiskOp::exchange, 0, disk_error(SystemError::Kind::unsupported, disk_text::invalid));
       },
       24, {8825, 0, 96, 0, 1495}},
  };
  const std::string first_text = text_of(sample_stations(3));
  const std::string second_text = text_of(sample_stations(2));
  for (const Path& path : paths) {
    SCOPED_TRACE(path.description);
    const std::vector<Point> points = points_of(path.set_up);
    CrashReport total;
    std::size_t second_at_name = 0;
    std::string first_violation;
    for (const Point& point : points) {
      SCOPED_TRACE(std::string("second run before ") + std::string(op_name(point.op)) + " #" +
                   std::to_string(point.call));
      FakeDisk disk;
      path.set_up(disk);
      bool second_done = false;
      disk.before(point.op, point.call, [&](const std::string&) {
        disk.set_run(2);
        second_done = write_on(disk, sample_stations(2), name).has_value();
        if (second_done) disk.mark_done();
      });
      console::Capture capture;
      ASSERT_TRUE(write_on(disk, sample_stations(3), name));
      disk.mark_done();
      EXPECT_TRUE(second_done);
      const Listing files = disk.listing();
      // Each file once, and nothing else left.
      std::set<std::string> kept;
      for (const auto& [entry, bytes] : files) {
        EXPECT_TRUE(entry == name || entry.starts_with(name + ".")) << entry;
        EXPECT_FALSE(entry.contains("tuvolo")) << entry;
        kept.insert(bytes);
      }
      EXPECT_EQ(kept, (std::set<std::string>{earlier, first_text, second_text})) << record_text(disk.records());
      EXPECT_EQ(files.size(), 3u) << record_text(disk.records());
      EXPECT_TRUE(files.contains(name)) << record_text(disk.records());
      EXPECT_NE(files.at(name), earlier) << record_text(disk.records());
      second_at_name += files.at(name) == second_text;
      const CrashReport report = check_crash_states(disk.records(), {name, {earlier}, {first_text, second_text}});
      // The first violation of each kind, with the record of its run.
      for (const std::string& violation : report.first) {
        const std::string kind = violation.substr(0, violation.find(" after "));
        if (first_violation.find(kind + " after ") != std::string::npos) continue;
        first_violation += violation + "\n" + record_text(disk.records()) + "\n";
      }
      total.states += report.states;
      total.earlier_lost += report.earlier_lost;
      total.success_lost += report.success_lost;
      total.partial_at_name += report.partial_at_name;
      total.name_missing += report.name_missing;
      total.complete = total.complete && report.complete;
    }
    std::cout << "two runs, " << path.description << ", " << points.size() << " moments (the second run's file at the name after "
              << second_at_name << "): " << summary(total) << "\n";
    EXPECT_EQ(points.size(), path.moments);
    expect_figures(total, path.figures, first_violation);
  }
}

// An interrupt just before each operation of a run, on each way: what the
// run's handler leaves once it has removed the names it was given. Where
// the run holds interrupts back, the interrupt waits for the step to end
// and acts just before the next operation. Every state: the earlier file
// at the name (or, once the run has put its file there, the new file at
// the name and the earlier one at backup 1), and no name of the run's own.
TEST(WriterCrashStates, AnInterruptAtAnyOperationLeavesNoFileOfTheRunsOwn) {
  struct Path {
    std::string_view description;
    std::function<void(FakeDisk&)> set_up;
  };
  const auto unsupported = [](FakeDisk& disk, DiskOp op) {
    disk.fail(op, 0, disk_error(SystemError::Kind::unsupported, disk_text::invalid));
  };
  const Path paths[] = {
      {"the swap", [](FakeDisk& disk) { disk.plant_file(name, earlier); }},
      {"no swap",
       [&](FakeDisk& disk) {
         disk.plant_file(name, earlier);
         unsupported(disk, DiskOp::exchange);
       }},
      {"no rename without replacing",
       [&](FakeDisk& disk) {
         disk.plant_file(name, earlier);
         unsupported(disk, DiskOp::exchange);
         unsupported(disk, DiskOp::rename_no_replace);
       }},
      {"no temporary file",
       [](FakeDisk& disk) {
         disk.plant_file(name, earlier);
         disk.fail(DiskOp::create_new, 1, disk_error(SystemError::Kind::failed, disk_text::no_space));
         disk.fail(DiskOp::create_new, 2, disk_error(SystemError::Kind::failed, disk_text::no_space));
       }},
  };
  const std::string text = text_of(sample_stations(3));
  for (const Path& path : paths) {
    SCOPED_TRACE(path.description);
    const std::vector<Point> points = points_of(path.set_up);
    std::size_t interrupts = 0;
    for (const Point& point : points) {
      SCOPED_TRACE(std::string("before ") + std::string(op_name(point.op)) + " #" + std::to_string(point.call));
      FakeDisk disk;
      path.set_up(disk);
      std::optional<Listing> left;
      // Before the point's operation, or the first one after it that is
      // not inside a held step.
      bool due = false;
      const auto interrupt = [&](const std::string&) {
        if (left || !due || disk.interrupts_held()) return;
        Listing files = disk.listing();
        for (const std::string& own : disk.interrupt_removes()) files.erase(own);
        left = std::move(files);
      };
      for (const DiskOp op : {DiskOp::kind_of, DiskOp::create_new, DiskOp::write, DiskOp::start_writeback,
                              DiskOp::file_flush, DiskOp::close, DiskOp::rename_no_replace, DiskOp::rename_private,
                              DiskOp::exchange, DiskOp::link, DiskOp::remove, DiskOp::folder_flush}) {
        disk.before(op, 0, interrupt);
      }
      disk.before(point.op, point.call, [&](const std::string& at) {
        due = true;
        interrupt(at);
      });
      console::Capture capture;
      ASSERT_TRUE(write_on(disk, sample_stations(3), name));
      if (!left) continue;  // held until the run's end: it ends by itself
      ++interrupts;
      const Listing before = {{name, earlier}};
      const Listing placed = {{name, text}, {name + ".1", earlier}};
      EXPECT_TRUE(*left == before || *left == placed) << testing::PrintToString(*left) << "\n"
                                                      << record_text(disk.records());
    }
    EXPECT_GT(interrupts, 0u);
  }
}

}  // namespace
