#include "run_ending.hpp"

#include "console.hpp"

namespace run_ending {

console_note::Ending unread_list(console_note::Ending::Kind kind, const failure::Error& error, std::string_view file,
                                 std::uint64_t not_utf8_lines) {
  if (error.code == failure::Code::out_of_memory) return {};
  return {.kind = kind,
          .file = file,
          .list_not_utf8 = error.code == failure::Code::not_utf8,
          .not_utf8_lines = not_utf8_lines};
}

namespace {

// The note's answer to a run that read the whole Radio Sure! list.
console_note::Ending after_reading(std::uint64_t not_utf8_lines,
                                   console_note::Ending::Kind kind = console_note::Ending::Kind::other) {
  return {.kind = kind, .file = {}, .list_not_utf8 = false, .not_utf8_lines = not_utf8_lines};
}

}  // namespace

Ending after_pass(const std::expected<pipeline::Passed, pipeline::StageFailure>& passed, const config::Config& config) {
  if (passed) {
    console::out("done.\n");
    return {.exit_code = success, .note = after_reading(passed->not_utf8_lines), .at_once = false, .lists_left = true};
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
              .note = unread_list(console_note::Ending::Kind::no_radiosure_list, failed.error, config.radiosure_path,
                                  failed.not_utf8_lines),
              .at_once = false,
              .lists_left = false};
    case pipeline::Stage::conversion:
      if (failed.error.code == failure::Code::no_random_bytes) {
        console::err(failed.error.text);
        console::err("\n");
        return {.exit_code = random_source_failed, .note = {}, .at_once = true, .lists_left = false};
      }
      return cannot_convert(after_reading(failed.not_utf8_lines));
    case pipeline::Stage::writer:
      // The writer refuses an empty list: no station passed.
      return cannot_convert(after_reading(
          failed.not_utf8_lines,
          failed.nothing_kept ? console_note::Ending::Kind::nothing_kept : console_note::Ending::Kind::other));
  }
  return cannot_convert(after_reading(failed.not_utf8_lines));
}

}  // namespace run_ending
