// The run driver: the settings from the command line, then the four stages
// in order, each failure mapped to its message and exit code.
#include <cstdlib>
#include <expected>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "allocation.hpp"
#include "config.hpp"
#include "console.hpp"
#include "console_note.hpp"
#include "converter.hpp"
#include "failure.hpp"
#include "platform.hpp"
#include "radiosure.hpp"
#include "screamer_read.hpp"
#include "screamer_write.hpp"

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

// Ends the process once the user station file is done, with the station
// lists still in memory: every file is closed by then, and the system takes
// the memory back at once, faster than the process can give it back (on a
// million stations the lists' release and the allocator's clean-up cost
// over a billion instructions). std::_Exit runs no destructors and flushes
// no C streams, so the console buffer is handed over first.
[[noreturn]] void end_with_lists_alive(int exit_code) {
  console::flush();
  console_note::hold_if_own_console();
  std::_Exit(exit_code);
}

// The settings of the run. Taking the arguments from the system needs
// memory as well, so running out of it there fails the command line too.
failure::Result<config::Request> read_command_line(int argc, char** argv) {
  return allocation::guard([&] { return config::Config::from_args(platform::arguments(argc, argv)); });
}

// The conversion and the writer end the run the same way.
void print_cannot_convert(std::string_view detail) {
  console::err("cannot convert : ");
  console::err(detail);
  console::err("\n");
}

int run(int argc, char** argv) {
  const auto request = read_command_line(argc, argv);
  if (!request) {
    console::err(request.error().text);
    console::err("\n");
    return bad_pattern_list;
  }
  if (std::holds_alternative<config::TextShown>(*request)) return success;
  const config::Config& config = std::get<config::Config>(*request);

  auto names = screamer::read_station_names(config.default_list_path);
  if (!names) {
    console::err("cannot get station names : ");
    console::err(names.error().text);
    console::err("\n");
    return no_station_names;
  }

  auto stations = radiosure::read_rsdata(config, std::move(*names));
  if (!stations) {
    console::out("something bad...");
    console::out(stations.error().text);
    console::out("\n");
    return radiosure_failed;
  }

  const auto user_stations = converter::convert_stations(std::move(*stations));
  if (!user_stations) {
    if (user_stations.error().code == failure::Code::no_random_bytes) {
      console::err(user_stations.error().text);
      console::err("\n");
      return random_source_failed;
    }
    print_cannot_convert(user_stations.error().text);
    return write_failed;
  }
  if (auto written = screamer::write_user_stations(user_stations->stations, config.user_file_path); !written) {
    print_cannot_convert(written.error().text);
    end_with_lists_alive(write_failed);
  }

  console::out("done.\n");
  end_with_lists_alive(success);
}

}  // namespace

int main(int argc, char** argv) {
  platform::prepare_process();
  const int exit_code = run(argc, argv);
  console::flush();
  // The unrecoverable stop ends at once, without the note for a console of
  // its own.
  if (exit_code != random_source_failed) console_note::hold_if_own_console();
  return exit_code;
}
