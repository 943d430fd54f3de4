// The run driver: the settings from the command line, then the four stages
// in order, each failure mapped to its message and exit code (the pass's by
// run_ending, which the tests that drive a stage share).
#include <cstdlib>
#include <expected>
#include <string>
#include <variant>
#include <vector>

#include "allocation.hpp"
#include "config.hpp"
#include "console.hpp"
#include "console_note.hpp"
#include "failure.hpp"
#include "pipeline.hpp"
#include "platform.hpp"
#include "run_ending.hpp"
#include "screamer_read.hpp"

namespace {

using enum run_ending::ExitCode;
using run_ending::after_pass;
using run_ending::Ending;
using run_ending::unread_list;

// Ends the run with its exit code: the console buffer handed over and, on a
// console of the process's own, the note that answers how the run ended.
int end_run(int exit_code, const console_note::Ending& ending = {}) {
  console::flush();
  console_note::hold_if_own_console(ending);
  return exit_code;
}

// Ends the process once the pass is over, with the station names and the
// pass's buffers still in memory: every file is closed by then, and the
// system takes the memory back at once, faster than the process can give
// it back. std::_Exit runs no destructors and flushes no C streams, so the
// run ends as end_run ends it first.
[[noreturn]] void end_with_lists_alive(int exit_code, const console_note::Ending& ending = {}) {
  std::_Exit(end_run(exit_code, ending));
}

// The settings of the run. Taking the arguments from the system needs
// memory as well, so running out of it there fails the command line too.
failure::Result<config::Request> read_command_line(int argc, char** argv) {
  return allocation::guard([&] { return config::Config::from_args(platform::arguments(argc, argv)); });
}

int run(int argc, char** argv) {
  const auto request = read_command_line(argc, argv);
  if (!request) {
    console::err(request.error().text);
    console::err("\n");
    return end_run(bad_pattern_list);
  }
  if (std::holds_alternative<config::TextShown>(*request)) return end_run(success);
  const config::Config& config = std::get<config::Config>(*request);

  auto names = screamer::read_station_names(config.default_list_path);
  if (!names) {
    console::err("cannot get station names : ");
    console::err(names.error().text);
    console::err("\n");
    return end_run(no_station_names,
                   unread_list(console_note::Ending::Kind::no_station_names, names.error(), config.default_list_path));
  }

  const Ending ending = after_pass(pipeline::convert_list(config, *names), config);
  if (ending.at_once) {
    console::flush();
    return ending.exit_code;
  }
  if (ending.lists_left) end_with_lists_alive(ending.exit_code, ending.note);
  return end_run(ending.exit_code, ending.note);
}

}  // namespace

int main(int argc, char** argv) {
  platform::prepare_process();
  return run(argc, argv);
}
