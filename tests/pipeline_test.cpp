#include "pipeline.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config.hpp"
#include "console.hpp"
#include "converter.hpp"
#include "station_name_set.hpp"
#include "support/fake_disk.hpp"
#include "support/files.hpp"
#include "support/fixtures.hpp"
#include "support/temp_dir.hpp"
#include "support/whole_list.hpp"

namespace {

namespace fs = std::filesystem;
using config::Config;
using converter::RandomSource;
using pipeline::Plan;
using pipeline::Stage;
using screamer::StationNameSet;
using testing_support::FakeDisk;
using testing_support::Listing;
using testing_support::TempDir;

using testing_support::earlier_user_file;
using testing_support::user_file;

// A random source whose bytes count up, so that two runs that ask the same
// requests get the same identifiers; it records the requests, and fails
// from the fail_from-th one on.
class CountingRandom {
 public:
  explicit CountingRandom(std::size_t fail_from = SIZE_MAX) : fail_from_(fail_from) {}

  RandomSource source() {
    return [this](std::span<std::uint8_t> out) -> std::expected<void, platform::SystemError> {
      requests.push_back(out.size());
      if (requests.size() >= fail_from_) return std::unexpected(platform::system_error(5));
      for (std::uint8_t& byte : out) byte = next_++;
      return {};
    };
  }

  std::vector<std::size_t> requests;

 private:
  std::size_t fail_from_;
  std::uint8_t next_ = 0;
};

// What a run left: its console, its ending, the folder and the random
// source's requests.
struct Outcome {
  std::string out;
  std::string err;
  std::optional<Stage> failed_stage;
  std::string failure;
  bool nothing_kept = false;
  Listing folder;
  std::vector<std::size_t> requests;
  // The disk operations in order, the writes into a file between two other
  // operations as one: the crash states they can leave follow from them.
  std::vector<std::string> operations;

  bool operator==(const Outcome&) const = default;
};

// A name of the run's own ends in the process number and a random part,
// which differ from one name to the next.
std::string own_names_masked(std::string name) {
  constexpr std::string_view lead = ".tuvolo-";
  const std::size_t at = name.rfind(lead);
  if (at == std::string::npos) return name;
  const std::size_t tag_at = at + lead.size() + 4;  // after "new-" or "old-"
  const std::string_view kind = std::string_view(name).substr(at + lead.size(), 4);
  if ((kind != "new-" && kind != "old-") || tag_at >= name.size()) return name;
  if (name.find_first_not_of("0123456789abcdef-", tag_at) != std::string::npos) return name;
  return name.replace(tag_at, std::string::npos, "<tag>");
}

std::vector<std::string> operations_of(const std::vector<testing_support::DiskRecord>& records) {
  using testing_support::DiskOp;
  std::vector<std::string> operations;
  std::string written;
  for (const testing_support::DiskRecord& record : records) {
    if (record.op == DiskOp::write || record.op == DiskOp::start_writeback) {
      if (record.op == DiskOp::write) written += record.bytes;
      if (record.error) written += " <" + record.error->text + ">";
      continue;
    }
    if (!written.empty()) operations.push_back("write " + written);
    written.clear();
    std::string line(testing_support::op_name(record.op));
    line += " " + own_names_masked(record.name) + " " + own_names_masked(record.target) + " " +
            std::to_string(record.file);
    if (record.error) line += " <" + record.error->text + ">";
    operations.push_back(line);
  }
  if (!written.empty()) operations.push_back("write " + written);
  return operations;
}

std::string describe(const Outcome& outcome) {
  std::string text = "out:\n" + outcome.out + "err:\n" + outcome.err.substr(0, 2000) + "failure: " + outcome.failure;
  for (const auto& [name, bytes] : outcome.folder) text += "\n" + name + ": " + bytes.substr(0, 300);
  text += "\noperations:";
  for (const std::string& operation : outcome.operations) text += "\n  " + operation.substr(0, 120);
  return text;
}

// The fault of a disk, planted before the run.
using Planting = std::function<void(FakeDisk&)>;

// A run against an in-memory folder that holds the earlier user file, with
// the fault planted first: its console, its ending, the folder afterwards,
// the random requests and the disk's operations.
template <typename Run>
Outcome on_fake_disk(CountingRandom& random, const Planting& plant, Run run) {
  FakeDisk disk;
  disk.plant_file(std::string(user_file), earlier_user_file);
  if (plant) plant(disk);
  Outcome outcome;
  {
    console::Capture capture;
    if (const std::optional<pipeline::StageFailure> ending = run(disk)) {
      outcome.failed_stage = ending->stage;
      outcome.failure = ending->error.text;
      outcome.nothing_kept = ending->nothing_kept;
    }
    outcome.out = capture.out();
    outcome.err = capture.err();
  }
  outcome.folder = disk.listing();
  outcome.requests = random.requests;
  outcome.operations = operations_of(disk.records());
  return outcome;
}

// The stages one after another, each on the whole list, on the calling
// thread: the output the pass must give.
Outcome stage_by_stage(const Config& config, const StationNameSet& names, CountingRandom random,
                       const Planting& plant) {
  return on_fake_disk(random, plant, [&](FakeDisk& disk) -> std::optional<pipeline::StageFailure> {
    auto stations = testing_support::read_whole_list(config, names);
    if (!stations) return pipeline::StageFailure{Stage::radiosure, stations.error()};
    auto converted = testing_support::convert_whole_list(stations->stations, random.source());
    if (!converted) return pipeline::StageFailure{Stage::conversion, converted.error()};
    auto written = testing_support::write_whole_list(converted->stations, user_file, disk);
    if (!written) return pipeline::StageFailure{Stage::writer, written.error(), converted->stations.empty()};
    return std::nullopt;
  });
}

Outcome one_pass(const Config& config, const StationNameSet& names, CountingRandom random, const Planting& plant,
                 Plan plan) {
  return on_fake_disk(random, plant, [&](FakeDisk& disk) -> std::optional<pipeline::StageFailure> {
    const RandomSource source = random.source();
    auto converted = pipeline::convert_list(config, names, source, disk, plan);
    if (!converted) return std::move(converted.error());
    return std::nullopt;
  });
}

constexpr Plan plans[] = {
    {.workers = 0, .lines_per_batch = 1},    {.workers = 0, .lines_per_batch = 1024},
    {.workers = 1, .lines_per_batch = 7},    {.workers = 3, .lines_per_batch = 100},
    {.workers = 4, .lines_per_batch = 1024}, {.workers = 8, .lines_per_batch = 3},
};

std::string describe(const Plan& plan) {
  return std::to_string(plan.workers) + " workers, " + std::to_string(plan.lines_per_batch) + " lines per batch";
}

std::string row(std::initializer_list<std::string_view> columns, std::string_view line_end = "\n") {
  return testing_support::list_row(columns, line_end);
}

std::string good(const std::string& name, std::string_view genre = "Jazz") {
  return row({name, "see www.example.com/" + name.substr(name.size() - 1), genre, "Japan", "-", "http://a.example/live",
              "-", "http://b.example/\"q\"", "-", "-", "-"});
}

// good lines, with every kind of faulty line and known name between them.
std::string dirty_list(int good_lines, std::vector<std::string>& known) {
  std::string list;
  for (int i = 0; i < good_lines; ++i) {
    const std::string name = "Station\t" + std::to_string(i);
    list += good("Station " + std::to_string(i), i % 5 == 0 ? "-" : "Jazz");
    switch (i % 9) {
      case 1:
        list += good(name + "\tbroken");
        break;
      case 2:
        list += row({"Bad " + std::to_string(i), "w", "g", "n", "e", "radio.example.com/", "-", "-", "-", "-",
                     "http://b.example/"});
        break;
      case 3:
        list += good("-");
        break;
      case 4: {
        const std::string known_name = "Known " + std::to_string(i);
        known.push_back(known_name);
        list += good(known_name);
        break;
      }
      case 5:
        list += good("\"Quoted " + std::to_string(i) + "\nsecond line\"");
        break;
      case 6:
        list += good("Rock " + std::to_string(i), "Rock");
        break;
      default:
        break;
    }
  }
  return list;
}

StationNameSet name_set(const std::vector<std::string>& titles) {
  StationNameSet names;
  for (const std::string& title : titles) names.add(title);
  return names;
}

Config config_for(const fs::path& list, config::PatternKind genre_kind = config::PatternKind::none,
                  std::string_view genres = {}) {
  Config config;
  config.radiosure_path = list.string();
  config.user_file_path = std::string(user_file);
  config.genre_patterns = config::PatternList::build(genre_kind, genres).value();
  return config;
}

// The pass against the stages one after another, for every plan.
// Where the stages one after another touch no file, the pass has made its
// temporary file and removed it again, and done nothing else.
bool only_own_file_made_and_removed(const std::vector<std::string>& operations) {
  constexpr std::string_view own = "ScreamerStations.json.tuvolo-new-<tag>  2";
  std::vector<std::string> expected = {"plant ScreamerStations.json  1", "open_folder   0",
                                       "kind_of ScreamerStations.json  0", "create_new " + std::string(own)};
  if (operations.size() == 7) expected.push_back(operations[4]);  // what was written before the failure
  expected.push_back("close " + std::string(own));
  expected.push_back("remove " + std::string(own));
  return operations == expected && (operations.size() == 6 || operations[4].starts_with("write "));
}

// The pass against the stages one after another, for every plan; the disk
// operations too, unless the run ends before the stages would write
// (with_own_file_removed).
void expect_same_as_stages(const Config& config, const StationNameSet& names, std::size_t fail_from = SIZE_MAX,
                           const Planting& plant = {}, bool with_own_file_removed = false) {
  const Outcome expected = stage_by_stage(config, names, CountingRandom(fail_from), plant);
  // The identifiers are asked for in whole blocks of 256.
  for (const std::size_t request : expected.requests) ASSERT_EQ(request, 4096u);
  for (const Plan& plan : plans) {
    SCOPED_TRACE(describe(plan));
    Outcome got = one_pass(config, names, CountingRandom(fail_from), plant, plan);
    if (with_own_file_removed) {
      EXPECT_TRUE(only_own_file_made_and_removed(got.operations)) << describe(got);
      got.operations = expected.operations;
    }
    EXPECT_TRUE(got == expected) << "got:\n" << describe(got) << "\nexpected:\n" << describe(expected);
  }
}

// Kept stations around the edges of the random source's blocks of 256
// identifiers, in batches that cut them anywhere: the same console, the
// same file to the byte (identifiers included), the same requests, and the
// same disk operations in the same order, so that a killed run or a power
// cut leaves what the writer of a whole list would leave.
TEST(Pipeline, EveryPlanWritesWhatTheStagesWriteOneAfterAnother) {
  TempDir dir;
  for (const int good_lines : {1, 255, 256, 257, 1200}) {
    SCOPED_TRACE(std::to_string(good_lines) + " good lines");
    std::vector<std::string> known;
    const std::string list = dirty_list(good_lines, known);
    testing_support::write_file(dir / "list.rsd", list);
    expect_same_as_stages(config_for(dir / "list.rsd"), name_set(known));
    expect_same_as_stages(config_for(dir / "list.rsd", config::PatternKind::exclude, "Rock"), name_set(known));
  }
}

// A line far larger than a batch, between ordinary ones: its text goes to
// the file whole, in its place.
TEST(Pipeline, HugeLineBetweenOrdinaryOnes) {
  TempDir dir;
  std::vector<std::string> known;
  std::string list = dirty_list(300, known);
  list += good(std::string(3 << 20, 'h') + " \x01\"" + " 1");
  list += dirty_list(300, known);
  testing_support::write_file(dir / "list.rsd", list);
  expect_same_as_stages(config_for(dir / "list.rsd"), name_set(known));
}

// The lines refused because they are not UTF-8 (CP932 text, here "日本"
// in it, plain and in a quoted field) are counted among the refused lines,
// for the note on a console of its own: on every plan, when the pass ends
// with its file written and when it keeps nothing. The console is the
// stages' as ever.
TEST(Pipeline, CountsTheLinesRefusedAsNotUtf8) {
  TempDir dir;
  std::string list;
  for (int i = 0; i < 40; ++i) {
    list += good("Station " + std::to_string(i));
    if (i % 10 == 3) list += good("Radio \x93\xfa\x96\x7b " + std::to_string(i));
    if (i % 10 == 7) list += row({"too", "few", "fields"});
  }
  list += good("\"Quoted \x93\xfa\x96\x7b\"");
  testing_support::write_file(dir / "list.rsd", list);
  for (const Plan& plan : plans) {
    SCOPED_TRACE(describe(plan));
    {
      FakeDisk disk;
      console::Capture capture;
      CountingRandom random;
      const RandomSource source = random.source();
      const auto passed = pipeline::convert_list(config_for(dir / "list.rsd"), StationNameSet{}, source, disk, plan);
      ASSERT_TRUE(passed);
      EXPECT_EQ(passed->not_utf8_lines, 5u);
    }
    {
      FakeDisk disk;
      console::Capture capture;
      CountingRandom random;
      const RandomSource source = random.source();
      const auto kept_none = pipeline::convert_list(config_for(dir / "list.rsd", config::PatternKind::include, "None"),
                                                    StationNameSet{}, source, disk, plan);
      ASSERT_FALSE(kept_none);
      EXPECT_TRUE(kept_none.error().nothing_kept);
      EXPECT_EQ(kept_none.error().not_utf8_lines, 5u);
    }
  }
  expect_same_as_stages(config_for(dir / "list.rsd"), StationNameSet{});
}

// The endings: a list that cannot be opened touches no file; a selection
// that keeps nothing, a random source that fails part-way and a write that
// fails each leave the folder as it was, after the same console.
TEST(Pipeline, EndingsAreThoseOfTheStagesOneAfterAnother) {
  TempDir dir;
  std::vector<std::string> known;
  testing_support::write_file(dir / "list.rsd", dirty_list(700, known));
  const StationNameSet names = name_set(known);

  {
    SCOPED_TRACE("no list");
    FakeDisk disk;
    console::Capture capture;
    CountingRandom random;
    const RandomSource source = random.source();
    const auto converted = pipeline::convert_list(config_for(dir / "missing.rsd"), names, source, disk,
                                                  {.workers = 2, .lines_per_batch = 5});
    ASSERT_FALSE(converted);
    EXPECT_EQ(converted.error().stage, Stage::radiosure);
    EXPECT_TRUE(converted.error().error.text.starts_with("file open/")) << converted.error().error.text;
    EXPECT_TRUE(disk.records().empty()) << testing_support::record_text(disk.records());
    expect_same_as_stages(config_for(dir / "missing.rsd"), names);
  }
  {
    SCOPED_TRACE("nothing kept");
    const Outcome got = one_pass(config_for(dir / "list.rsd", config::PatternKind::include, "Nothing"), names,
                                 CountingRandom(), {}, {.workers = 3, .lines_per_batch = 10});
    EXPECT_TRUE(got.nothing_kept);
    EXPECT_EQ(got.failure, "Datas is empty. Do nothing !");
    EXPECT_EQ(got.out.find("write Screamer Radio data..."), std::string::npos);
    EXPECT_EQ(got.folder, (Listing{{std::string(user_file), std::string(earlier_user_file)}}));
    expect_same_as_stages(config_for(dir / "list.rsd", config::PatternKind::include, "Nothing"), names, SIZE_MAX, {},
                          true);
  }
  for (const std::size_t fail_from : {1u, 2u, 3u}) {
    SCOPED_TRACE("the random source fails at request " + std::to_string(fail_from));
    const Outcome got = one_pass(config_for(dir / "list.rsd"), names, CountingRandom(fail_from), {},
                                 {.workers = 3, .lines_per_batch = 10});
    EXPECT_EQ(got.failed_stage, Stage::conversion);
    EXPECT_EQ(got.folder, (Listing{{std::string(user_file), std::string(earlier_user_file)}}));
    expect_same_as_stages(config_for(dir / "list.rsd"), names, fail_from, {}, true);
  }
  {
    SCOPED_TRACE("a write fails");
    const Planting no_space = [](FakeDisk& disk) {
      disk.fail(testing_support::DiskOp::write, 1,
                testing_support::disk_error(platform::SystemError::Kind::failed, testing_support::disk_text::no_space),
                10);
    };
    const Outcome got = one_pass(config_for(dir / "list.rsd"), names, CountingRandom(), no_space,
                                 {.workers = 3, .lines_per_batch = 10});
    EXPECT_EQ(got.failed_stage, Stage::writer);
    EXPECT_EQ(got.failure, "file write err : No space left on device (os error 28)");
    EXPECT_EQ(got.folder, (Listing{{std::string(user_file), std::string(earlier_user_file)}}));
    EXPECT_NE(got.out.find("write Screamer Radio data..."), std::string::npos);
    // The stages print one after another: a random source that fails
    // after the write has failed ends the conversion, before the writer.
    expect_same_as_stages(config_for(dir / "list.rsd"), names, 2, no_space, true);
  }
}

// Where no file of the run's own can be made next to the name, the text is
// gathered in memory and written the way the writer writes a whole list
// there; a folder that cannot be opened fails as it fails for a whole list.
TEST(Pipeline, FolderWithoutRoomForATemporaryFileGetsTheWholeText) {
  TempDir dir;
  std::vector<std::string> known;
  testing_support::write_file(dir / "list.rsd", dirty_list(300, known));
  const StationNameSet names = name_set(known);
  const Planting folder_at_name = [](FakeDisk& disk) {
    disk.drop(std::string(user_file));
    disk.plant_folder(std::string(user_file));
  };
  expect_same_as_stages(config_for(dir / "list.rsd"), names, SIZE_MAX, folder_at_name);
  const Planting no_folder = [](FakeDisk& disk) {
    disk.fail(testing_support::DiskOp::open_folder, 1,
              testing_support::disk_error(platform::SystemError::Kind::failed, testing_support::disk_text::no_entry));
  };
  expect_same_as_stages(config_for(dir / "list.rsd"), names, SIZE_MAX, no_folder);
  const Planting own_names_refused = [](FakeDisk& disk) {
    disk.fail(testing_support::DiskOp::create_new, 1,
              testing_support::disk_error(platform::SystemError::Kind::failed, testing_support::disk_text::denied));
  };
  const Outcome expected = stage_by_stage(config_for(dir / "list.rsd"), names, CountingRandom(), own_names_refused);
  ASSERT_FALSE(expected.failed_stage) << expected.failure;
  const Outcome got = one_pass(config_for(dir / "list.rsd"), names, CountingRandom(), own_names_refused,
                               {.workers = 2, .lines_per_batch = 9});
  EXPECT_TRUE(got == expected) << "got:\n" << describe(got) << "\nexpected:\n" << describe(expected);
}

}  // namespace
