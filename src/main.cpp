// The run driver: the settings from the command line, then the four stages
// in order, each failure mapped to its message and exit code.
#include <cstdint>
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
#include "screamer_read.hpp"

namespace {

enum ExitCode : int {
  success = 0,
  bad_pattern_list = 1,
  no_station_names = 2,
  radiosure_failed = 3,
  write_failed = 4,
  // The one unrecoverable stop, outside the codes above.
  random_source_failed = 101,
};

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

// The conversion and the writer end the run the same way: their message,
// the exit code for a file not written, and the lists left to the system.
[[noreturn]] void end_cannot_convert(std::string_view detail, const console_note::Ending& ending = {}) {
  console::err("cannot convert : ");
  console::err(detail);
  console::err("\n");
  end_with_lists_alive(write_failed, ending);
}

// The note's answer to a run that read the whole Radio Sure! list.
console_note::Ending after_reading(std::uint64_t not_utf8_lines,
                                   console_note::Ending::Kind kind = console_note::Ending::Kind::other) {
  return {.kind = kind, .file = {}, .list_not_utf8 = false, .not_utf8_lines = not_utf8_lines};
}

// The note's answer to a list that could not be read. Running out of memory
// is no fault of the list, and the run's message says so itself.
console_note::Ending unread_list(console_note::Ending::Kind kind, const failure::Error& error, std::string_view file,
                                 std::uint64_t not_utf8_lines = 0) {
  if (error.code == failure::Code::out_of_memory) return {};
  return {.kind = kind,
          .file = file,
          .list_not_utf8 = error.code == failure::Code::not_utf8,
          .not_utf8_lines = not_utf8_lines};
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

  auto converted = pipeline::convert_list(config, *names);
  if (!converted) {
    const pipeline::StageFailure& failed = converted.error();
    switch (failed.stage) {
      case pipeline::Stage::radiosure:
        console::out("something bad...");
        console::out(failed.error.text);
        console::out("\n");
        return end_run(radiosure_failed,
                       unread_list(console_note::Ending::Kind::no_radiosure_list, failed.error, config.radiosure_path,
                                   failed.not_utf8_lines));
      case pipeline::Stage::conversion:
        if (failed.error.code == failure::Code::no_random_bytes) {
          console::err(failed.error.text);
          console::err("\n");
          // The unrecoverable stop ends at once, without the note for a
          // console of its own.
          console::flush();
          return random_source_failed;
        }
        end_cannot_convert(failed.error.text, after_reading(failed.not_utf8_lines));
      case pipeline::Stage::writer: {
        // The writer refuses an empty list: no station passed.
        const auto kind =
            failed.nothing_kept ? console_note::Ending::Kind::nothing_kept : console_note::Ending::Kind::other;
        end_cannot_convert(failed.error.text, after_reading(failed.not_utf8_lines, kind));
      }
    }
  }

  console::out("done.\n");
  end_with_lists_alive(success, after_reading(converted->not_utf8_lines));
}

}  // namespace

int main(int argc, char** argv) {
  platform::prepare_process();
  return run(argc, argv);
}
