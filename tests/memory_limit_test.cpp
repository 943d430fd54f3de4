// Runs of the real binary with its address space held to a series of
// limits, from one at which it barely starts to one at which it has all it
// needs. At each, the run either succeeds or ends through the failing
// stage's own path with "out of memory": no abort, nothing printed twice,
// and the user's earlier station file kept.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tuvolo_version.hpp"
#include "generator.hpp"
#include "support/files.hpp"
#include "support/fixtures.hpp"
#include "support/run.hpp"
#include "support/system.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using testing_support::read_file;
using testing_support::run_tuvolo;
using testing_support::RunOptions;
using testing_support::RunResult;
using testing_support::TempDir;
using testing_support::write_file;

#if defined(TUVOLO_SANITIZED)
constexpr bool sanitized_build = true;
#else
constexpr bool sanitized_build = false;
#endif

constexpr std::uint64_t mib = std::uint64_t{1} << 20;
constexpr std::uint64_t station_count = 200'000;
constexpr std::uint64_t default_station_count = 50'000;
constexpr std::uint64_t seed = 16;
using testing_support::earlier_user_file;
using testing_support::user_file;
const std::string backup_file = testing_support::user_file_backup(1);
constexpr std::string_view default_list = testing_support::default_station_list;
const std::vector<std::string> run_args = {"-df=" + std::string(default_list), "-rs=list.rsd"};

// The generated lists, and at the end of the Radio Sure! list one station
// whose title is 4 MiB of control characters. Each of them becomes a
// six-byte escape in the user station file, so the writer needs much more
// memory for that station's chunk than the stages before it need: some
// limits then stop the writer itself, after its backup step.
void write_inputs(const TempDir& dir) {
  std::ofstream list(dir / "list.rsd", std::ios::binary);
  gen::write_radiosure(list, station_count, seed);
  list << std::string(4 * mib, '\x01') << "\t-\tJazz\t-\t-\thttp://escapes.example/live\t-\t-\t-\t-\t-\r\n";
  std::ofstream defaults(dir / default_list, std::ios::binary);
  gen::write_default_list(defaults, default_station_count, station_count, seed);
  ASSERT_TRUE(list.flush() && defaults.flush());
}

RunResult run_with_limit(const TempDir& dir, const std::vector<std::string>& args, std::uint64_t limit_mib) {
  RunOptions options;
  options.address_space_limit = limit_mib * mib;
  return run_tuvolo(dir.path(), args, options);
}

// The least limit, in MiB, at which the binary starts and prints its
// version. Below it the system's loader cannot map the libraries: the
// program never runs there. Nothing when not even the highest limit will
// do.
std::optional<std::uint64_t> least_start_limit(const TempDir& dir) {
  const auto starts = [&](std::uint64_t limit_mib) {
    const RunResult run = run_with_limit(dir, {"-v"}, limit_mib);
    return run.exit_code == 0 && run.out == TUVOLO_VERSION_LINE;
  };
  std::uint64_t fails = 1;
  std::uint64_t works = 1024;
  if (!starts(works)) return std::nullopt;
  while (works - fails > 1) {
    const std::uint64_t middle = fails + (works - fails) / 2;
    (starts(middle) ? works : fails) = middle;
  }
  return works;
}

// How a run ended, read from its exit code and output.
enum class Ending { finished, command_line, station_names, radiosure, conversion, writer, other };

std::string_view name_of(Ending ending) {
  switch (ending) {
    case Ending::finished: return "finished";
    case Ending::command_line: return "command line";
    case Ending::station_names: return "station names";
    case Ending::radiosure: return "Radio Sure! list";
    case Ending::conversion: return "conversion";
    case Ending::writer: return "writer";
    case Ending::other: return "other";
  }
  return "other";
}

Ending ending_of(const RunResult& run) {
  switch (run.exit_code) {
    case 0: return Ending::finished;
    case 1: return Ending::command_line;
    case 2: return Ending::station_names;
    case 3: return Ending::radiosure;
    case 4:
      return run.out.find(testing_support::writer_progress) == std::string::npos ? Ending::conversion
                                                                                 : Ending::writer;
    default: return Ending::other;
  }
}

// text without its last line when that line is last_line; nothing when the
// text does not end with it.
std::optional<std::string_view> before_last_line(std::string_view text, std::string_view last_line) {
  const std::string line = std::string(last_line) + "\n";
  if (!text.ends_with(line)) return std::nullopt;
  text.remove_suffix(line.size());
  if (!text.empty() && !text.ends_with('\n')) return std::nullopt;
  return text;
}

// The stream that carries the stage's message ends with it; what came
// before it, on both streams, is the start of what a run with all the
// memory it needs prints: nothing twice, nothing out of order.
void expect_stage_failure(const RunResult& run, const RunResult& full, std::string_view message, bool on_stdout) {
  const std::string_view messages = on_stdout ? run.out : run.err;
  const std::optional<std::string_view> before = before_last_line(messages, message);
  ASSERT_TRUE(before) << "last message: " << messages.substr(messages.rfind('\n', messages.size() - 2) + 1);
  const std::string_view out = on_stdout ? *before : std::string_view(run.out);
  const std::string_view err = on_stdout ? std::string_view(run.err) : *before;
  EXPECT_TRUE(std::string_view(full.out).starts_with(out)) << out;
  EXPECT_TRUE(std::string_view(full.err).starts_with(err)) << "standard error of " << err.size() << " bytes";
}

void expect_earlier_file_untouched(const TempDir& dir) {
  EXPECT_EQ(read_file(dir / user_file), earlier_user_file);
  EXPECT_FALSE(fs::exists(dir / backup_file));
}

void check_run(const TempDir& dir, const RunResult& run, const RunResult& full, std::uintmax_t full_size) {
  for (const std::string_view fault : {"terminate", "Sanitizer", "runtime error"}) {
    EXPECT_EQ(run.err.find(fault), std::string::npos) << fault;
  }
  switch (ending_of(run)) {
    case Ending::finished:
      EXPECT_EQ(run.out, full.out);
      EXPECT_TRUE(run.err == full.err) << "standard error differs from the full run's";
      EXPECT_EQ(fs::file_size(dir / user_file), full_size);
      EXPECT_EQ(read_file(dir / backup_file), earlier_user_file);
      return;
    case Ending::command_line:
      expect_stage_failure(run, full, "out of memory", false);
      return expect_earlier_file_untouched(dir);
    case Ending::station_names:
      expect_stage_failure(run, full, "cannot get station names : out of memory", false);
      return expect_earlier_file_untouched(dir);
    case Ending::radiosure:
      expect_stage_failure(run, full, "something bad...out of memory", true);
      return expect_earlier_file_untouched(dir);
    case Ending::conversion:
      expect_stage_failure(run, full, "cannot convert : out of memory", false);
      return expect_earlier_file_untouched(dir);
    case Ending::writer:
      expect_stage_failure(run, full, "cannot convert : out of memory", false);
      // Before the backup step the file is where it was; after it, the
      // earlier file is under its backup name, as after any failed write.
      if (fs::exists(dir / backup_file)) {
        EXPECT_EQ(read_file(dir / backup_file), earlier_user_file);
      } else {
        EXPECT_EQ(read_file(dir / user_file), earlier_user_file);
      }
      return;
    case Ending::other:
      ADD_FAILURE() << "exit code " << run.exit_code << ", standard error ends: "
                    << run.err.substr(run.err.size() - std::min<std::size_t>(run.err.size(), 300));
      return;
  }
}

void put_earlier_file(const TempDir& dir) {
  fs::remove(dir / backup_file);
  write_file(dir / user_file, earlier_user_file);
}

// The limits above the least one at which the binary starts, in MiB. Close
// together at first, where the default station list needs a few MiB; wider
// apart through the Radio Sure! list, which needs most; close again where
// the conversion and the writer need a little more than it (on a machine
// with four workers: some 120 and 130 to 150 MiB above the start); then far
// beyond what the run needs, since thread stacks and the allocator's
// per-thread reserves count too, and depending on how the threads meet, a
// run may take more of them.
std::vector<std::uint64_t> limit_offsets() {
  std::vector<std::uint64_t> offsets = {0, 1, 2, 3, 4, 6, 8, 12, 16, 24, 32, 48, 64, 80, 96};
  for (std::uint64_t offset = 112; offset <= 200; offset += 4) offsets.push_back(offset);
  for (const std::uint64_t offset : {240, 320, 480, 4096}) offsets.push_back(offset);
  return offsets;
}

// What every limit is compared with, made once per test process (ctest
// starts one per limit, side by side): the inputs with the user's earlier
// file, the run with all the memory it needs, and the least limit at which
// the binary starts.
struct Baseline {
  TempDir dir;
  RunResult full;
  std::uintmax_t full_size = 0;
  std::optional<std::uint64_t> start;
  std::string problem;  // empty when the baseline is usable
};

void set_up(Baseline& base) {
  write_inputs(base.dir);
  if (testing::Test::HasFatalFailure()) {
    base.problem = "the inputs could not be written";
    return;
  }
  put_earlier_file(base.dir);
  base.full = run_tuvolo(base.dir.path(), run_args);
  if (base.full.exit_code != 0) {
    base.problem = "the run without a limit fails: " + base.full.err.substr(0, 500);
    return;
  }
  base.full_size = fs::file_size(base.dir / user_file);
  base.start = least_start_limit(base.dir);
  if (!base.start) base.problem = "tuvolo -v does not start within 1 GiB";
}

const Baseline& baseline() {
  static Baseline base;
  static const bool made = (set_up(base), true);
  static_cast<void>(made);
  return base;
}

// The limits in four bands of about equal running time, one test each, so
// that ctest runs the bands side by side. One test per limit would repeat
// the baseline (some 0.7 s) forty times over, more than the runs it
// spreads out.
struct Band {
  std::uint64_t from;  // offsets above the start, in MiB, both included
  std::uint64_t to;
};

void PrintTo(const Band& band, std::ostream* os) { *os << band.from << " to " << band.to << " MiB above the start"; }

class MemoryLimits : public testing::TestWithParam<Band> {};

TEST_P(MemoryLimits, EachLimitEndsInSuccessOrTheStagesOwnFailure) {
  SKIP_WITHOUT(address_space_limit);
  if (sanitized_build) {
    GTEST_SKIP() << "the sanitizers reserve address space of their own, so a limit on it measures them, "
                    "not tuvolo";
  }
  const Baseline& base = baseline();
  ASSERT_EQ(base.problem, "");
  const std::vector<std::uint64_t> offsets = limit_offsets();
  std::string report;
  for (const std::uint64_t offset : offsets) {
    if (offset < GetParam().from || offset > GetParam().to) continue;
    const std::uint64_t limit_mib = *base.start + offset;
    SCOPED_TRACE(testing::Message() << "address space limit " << limit_mib << " MiB");
    put_earlier_file(base.dir);
    const RunResult run = run_with_limit(base.dir, run_args, limit_mib);
    check_run(base.dir, run, base.full, base.full_size);
    const Ending ending = ending_of(run);
    if (offset == offsets.front()) {
      EXPECT_NE(ending, Ending::finished) << "the least limit at which tuvolo starts fails no stage";
    }
    if (offset == offsets.back()) {
      EXPECT_EQ(ending, Ending::finished) << "the highest limit is enough";
    }
    // Appended piece by piece: GCC 12 warns wrongly (-Wrestrict) about
    // " " + std::string when optimising.
    report += ' ';
    report += std::to_string(limit_mib);
    report += ':';
    report += name_of(ending);
    report += ';';
  }
  std::cout << "starts at " << *base.start << " MiB; limit in MiB: ending;" << report << "\n";
}

INSTANTIATE_TEST_SUITE_P(AddressSpace, MemoryLimits,
                         testing::Values(Band{0, 132}, Band{136, 168}, Band{172, 196}, Band{200, 4096}),
                         [](const testing::TestParamInfo<Band>& info) {
                           return "StartPlus" + std::to_string(info.param.from) + "To" +
                                  std::to_string(info.param.to) + "MiB";
                         });

}  // namespace
