#include "run_ending.hpp"

#include "console.hpp"

namespace run_ending {

console_note::Ending unread_list(console_note::Ending::Kind kind, const failure::Error& error, std::string_view file) {
  if (error.code == failure::Code::out_of_memory) return {};
  return {kind, file};
}

Ending after_pass(const std::expected<void, pipeline::StageFailure>& passed, const config::Config& config) {
  if (passed) {
    console::out("done.\n");
    return {.exit_code = success, .note = {}, .at_once = false, .lists_left = true};
  }
  const pipeline::StageFailure& failed = passed.error();
  // The conversion and the writer end the run the same way: their message,
  // the exit code for a file not written, and the lists left to the system.
  const auto cannot_convert = [&](console_note::Ending note) {
    console::err("cannot convert : ");
    console::err(failed.error.text);
    console::err("\n");
    return Ending{.exit_code = write_failed, .note = note, .at_once = false, .lists_left = true};
  };
  switch (failed.stage) {
    case pipeline::Stage::radiosure:
      console::out("something bad...");
      console::out(failed.error.text);
      console::out("\n");
      return {.exit_code = radiosure_failed,
              .note = unread_list(console_note::Ending::Kind::no_radiosure_list, failed.error, config.radiosure_path),
              .at_once = false,
              .lists_left = false};
    case pipeline::Stage::conversion:
      if (failed.error.code == failure::Code::no_random_bytes) {
        console::err(failed.error.text);
        console::err("\n");
        return {.exit_code = random_source_failed, .note = {}, .at_once = true, .lists_left = false};
      }
      return cannot_convert({});
    case pipeline::Stage::writer:
      // The writer refuses an empty list: no station passed.
      return cannot_convert(
          {failed.nothing_kept ? console_note::Ending::Kind::nothing_kept : console_note::Ending::Kind::other, {}});
  }
  return cannot_convert({});
}

}  // namespace run_ending
