/*
 * Composes the closing note in memory and writes it straight to the platform's console, past the
 * run's output buffer. The folder and program path are looked up only once the console proves to
 * be the process's own, and a fixed text stands in when the note cannot be built.
 */
#include "console_note.hpp"

#include "allocation.hpp"
#include "console.hpp"
#include "platform.hpp"

namespace console_note {
namespace {

// What the note says when there is no memory left to put the folder in.
constexpr std::string_view note_without_names =
    "\n"
    "tuvolo is a console program, made to be run from a command prompt.\n"
    "It looked for its files in the current folder.\n"
    "README.txt beside tuvolo.exe tells how to run it.\n"
    "\n"
    "Press Enter to close this window.\n";

}  // namespace

std::string text(std::string_view folder, std::string_view program) {
  std::string note =
      "\n"
      "tuvolo is a console program, made to be run from a command prompt.\n"
      "It looked for its files in the current folder";
  if (folder.empty()) {
    note += ".\n";
  } else {
    note += ",\n  ";
    note += folder;
    note += "\n";
  }
  note +=
      "To run it yourself, open a command prompt in the folder that holds your\n"
      "station lists (type cmd into Explorer's address bar and press Enter),\n"
      "then type the program with its folder, for example\n"
      "  \"";
  // The quotes around the path come from the literals before and after, so a path with spaces
  // still works as one command: "C:\My Tools\tuvolo.exe" -h.
  note += program.empty() ? std::string_view("tuvolo.exe") : program;
  note +=
      "\" -h\n"
      "for its options, or without -h to convert the lists in that folder.\n"
      "README.txt beside tuvolo.exe tells more.\n"
      "\n"
      "Press Enter to close this window.\n";
  return note;
}

void hold_if_own_console() noexcept {
  if (!platform::owns_console(platform::console_facts())) return;
  // Buffered lines must go out first, or they would appear below the note.
  console::flush();
  // The whole note is built before the write begins, so running out of memory while building it
  // leaves no half-printed note ahead of the fallback.
  const bool shown = allocation::completes(
      [] { platform::write_console(platform::Stream::out, text(platform::current_folder(), platform::program_file())); });
  if (!shown) platform::write_console(platform::Stream::out, note_without_names);
  platform::wait_for_enter();
}

}  // namespace console_note
