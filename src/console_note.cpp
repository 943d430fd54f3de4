#include "console_note.hpp"

#include "allocation.hpp"
#include "console.hpp"
#include "disk.hpp"
#include "platform.hpp"

namespace console_note {
namespace {

// What the note says when there is no memory left to put the names in.
constexpr std::string_view note_without_names =
    "\n"
    "tuvolo is a console program, made to be run from a command prompt.\n"
    "It looked for its files in the current folder.\n"
    "\n"
    "Press Enter to close this window.\n";

// What the note adds on how the run ended: the answer to the first failures
// of a double-click, which otherwise end with a system error text alone.
void add_ending(std::string& note, const Ending& ending) {
  switch (ending.kind) {
    case Ending::Kind::other:
      return;
    case Ending::Kind::no_station_names:
      note += "It could not use Screamer Radio's station list (the line above says why),\n  ";
      note += ending.file;
      note +=
          "\n"
          "Copy that file into the folder, name another one with -df=, as in\n"
          "  -df=\"my stations.json\"\n"
          "or do without it (and without the check for stations that Screamer\n"
          "Radio has already) with -df=-\n";
      return;
    case Ending::Kind::no_radiosure_list:
      note += "It could not use Radio Sure!'s station list (the line above says why),\n  ";
      note += ending.file;
      note +=
          "\n"
          "Copy that file into the folder, or name a list with another name (a\n"
          "newer one, say) with -rs=, as in\n"
          "  -rs=stations-2024-06-01.rsd\n";
      return;
    case Ending::Kind::nothing_kept:
      note +=
          "No station was left to write, so nothing was written: the counts above\n"
          "show how many stations were read and how many are new. The filters\n"
          "(-gi=, -ge=, -ni=, -ne=) are case-sensitive: -gi=rock does not keep\n"
          "the genre \"Rock\".\n";
      return;
  }
}

}  // namespace

std::string text(const Place& place, const Ending& ending) {
  std::string note =
      "\n"
      "tuvolo is a console program, made to be run from a command prompt.\n"
      "It looked for its files in the current folder";
  if (place.folder.empty()) {
    note += ".\n";
  } else {
    note += ",\n  ";
    note += place.folder;
    note += "\n";
  }
  add_ending(note, ending);
  note +=
      "To run it yourself, open a command prompt in the folder that holds your\n"
      "station lists (type cmd into Explorer's address bar and press Enter),\n"
      "then type the program with its folder, for example\n"
      "  \"";
  note += place.program.empty() ? std::string_view("tuvolo.exe") : place.program;
  note +=
      "\" -h\n"
      "for its options, or without -h to convert the lists in that folder.\n";
  if (place.readme_beside) note += "README.txt beside tuvolo.exe tells more.\n";
  note +=
      "\n"
      "Press Enter to close this window.\n";
  return note;
}

bool readme_beside(std::string_view program) {
  if (program.find_last_of("\\/") == std::string_view::npos) return false;
  const platform::PathParts path = platform::split_path(program);
  auto folder = platform::system_disk().open_folder(path.folder);
  return folder && (*folder)->kind_of("README.txt") == platform::EntryKind::regular_file;
}

void hold_if_own_console(const Ending& ending) noexcept {
  if (!platform::owns_console(platform::console_facts())) return;
  console::flush();
  const bool shown = allocation::completes([&] {
    const std::string folder = platform::current_folder();
    const std::string program = platform::program_file();
    platform::write_console(platform::Stream::out, text({folder, program, readme_beside(program)}, ending));
  });
  if (!shown) platform::write_console(platform::Stream::out, note_without_names);
  platform::wait_for_enter();
}

}  // namespace console_note
