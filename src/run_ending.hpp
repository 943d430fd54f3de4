// How a run ends once the pass is over: what it prints for the pass's
// failure (or "done."), its exit code, and the note for a console of the
// process's own. The driver ends every run through it, and the tests that
// drive a stage on their own end theirs the same way.
#pragma once

#include <cstdint>
#include <expected>
#include <string_view>

#include "config.hpp"
#include "console_note.hpp"
#include "pipeline.hpp"

namespace run_ending {

enum ExitCode : int {
  success = 0,
  bad_pattern_list = 1,
  no_station_names = 2,
  radiosure_failed = 3,
  write_failed = 4,
  // The one unrecoverable stop, outside the codes above.
  random_source_failed = 101,
};

struct Ending {
  int exit_code = success;
  console_note::Ending note;
  // The unrecoverable stop: the run ends at once, without the note.
  bool at_once = false;
  // The lists may be left to the system: every file is closed by then.
  bool lists_left = false;
};

// Prints the pass's message to the console (its failure's, or "done.") and
// tells how the run ends.
Ending after_pass(const std::expected<pipeline::Passed, pipeline::StageFailure>& passed, const config::Config& config);

// The note's answer to a list that could not be read (file: its name), with
// the lines of the Radio Sure! list refused as not UTF-8 before that.
// Running out of memory is no fault of the list, and the run's message says
// so itself.
console_note::Ending unread_list(console_note::Ending::Kind kind, const failure::Error& error, std::string_view file,
                                 std::uint64_t not_utf8_lines = 0);

}  // namespace run_ending
