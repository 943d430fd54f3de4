// One pass over the Radio Sure! list: batches of lines are read, checked,
// selected, converted and given their JSON text on worker threads, and the
// text is written in file order into the user station file's temporary
// file as the batches come back. No whole list is kept, so memory is set by
// the batch, not by the list. The console shows the stages one after
// another, exactly as if each finished before the next began.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>

#include "config.hpp"
#include "converter.hpp"
#include "disk.hpp"
#include "failure.hpp"
#include "station_name_set.hpp"

namespace pipeline {

// The stage whose failure ended the pass.
enum class Stage {
  radiosure,   // printed after "something bad..."
  conversion,  // after "cannot convert : ", or the unrecoverable stop
  writer,      // after "cannot convert : "
};

struct StageFailure {
  Stage stage = Stage::radiosure;
  failure::Error error;
  bool nothing_kept = false;  // the writer refused a file without stations
  std::uint64_t not_utf8_lines = 0;  // as in Passed, for a pass read to its end
};

// What a finished pass tells besides its output: how many lines of the list
// the reader refused because they are not UTF-8.
struct Passed {
  std::uint64_t not_utf8_lines = 0;
};

// The Radio Sure! list at config.radiosure_path into the user station file
// at config.user_file_path, with the progress lines, complaints and summary
// of read_rsdata, convert_stations and write_user_stations in their order.
// Prints no failure: the stage's error says what went wrong, with the
// texts those steps fail with.
std::expected<Passed, StageFailure> convert_list(const config::Config& config, const screamer::StationNameSet& names);

// How the pass is spread: over `workers` worker threads (0: all on the
// calling thread), lines_per_batch lines at a time. The output is the same for
// every plan; tests pick their own, and their random source and disk.
struct Plan {
  unsigned workers = 0;
  std::size_t lines_per_batch = 1;
};
std::expected<Passed, StageFailure> convert_list(const config::Config& config, const screamer::StationNameSet& names,
                                               const converter::RandomSource& random_source, platform::Disk& disk,
                                               Plan plan);

}  // namespace pipeline
