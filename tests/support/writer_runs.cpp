/*
 * Drives the writer stage against an in-memory disk and turns its result into the exit code and
 * console output of a whole run. drive_on and text_of both go through write_on, each with a
 * console capture set up first, so that what the writer prints is caught.
 */
#include "support/writer_runs.hpp"

#include <array>

#include "config.hpp"
#include "console.hpp"
#include "pipeline.hpp"
#include "run_ending.hpp"
#include "support/whole_list.hpp"

namespace testing_support {

using screamer::UserStation;
namespace {

constexpr std::string_view jazz_tags[] = {"Jazz", "User"};
constexpr std::string_view jazz_sources[] = {"http://stream.example/jazz"};
constexpr std::string_view news_sources[] = {"http://news.example/live", "http://news.example/backup"};

// Between them the entries cover quotes inside a name, an empty homepage, non-ASCII text, and
// missing tags and sources.
const std::array<UserStation, 3> stations = {
    UserStation{"user:0f8c2d4e-1a2b-4c3d-9e4f-5a6b7c8d9e0f", "Jazz FM", "http://jazz.example/", jazz_tags,
                jazz_sources},
    UserStation{"user:00000000-0000-4000-8000-000000000000", "News \"24\"", "", {}, news_sources},
    UserStation{"user:ffffffff-ffff-4fff-bfff-ffffffffffff", "Radio \xe6\x97\xa5\xe6\x9c\xac", "https://example.jp/",
                {}, {}},
};

}  // namespace

// A count above 3 breaks the precondition of first().
std::span<const UserStation> sample_stations(std::size_t count) { return std::span(stations).first(count); }

failure::Result<void> write_on(FakeDisk& disk, std::span<const UserStation> list, std::string_view file_name) {
  return write_whole_list(list, file_name, disk);
}

DriverOutcome drive_on(FakeDisk& disk, std::span<const UserStation> list, std::string_view file_name) {
  console::Capture capture;
  auto written = write_on(disk, list, file_name);
  // Starts out as a success; only a failed write replaces it.
  std::expected<pipeline::Passed, pipeline::StageFailure> passed;
  if (!written) {
    passed = std::unexpected(pipeline::StageFailure{
        .stage = pipeline::Stage::writer, .error = std::move(written.error()), .nothing_kept = list.empty()});
  }
  // The ending is worked out before the capture is read, so anything printed on the way is part of
  // the outcome.
  const run_ending::Ending ending = run_ending::after_pass(passed, config::Config{});
  return DriverOutcome{ending.exit_code, capture.out(), capture.err()};
}

std::string text_of(std::span<const UserStation> list) {
  FakeDisk disk;
  console::Capture capture;
  (void)write_on(disk, list, "list.json");
  return disk.listing()["list.json"];
}

}  // namespace testing_support
