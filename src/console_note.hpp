// The note for a user who started tuvolo without a command prompt, by a
// double-click in Explorer: the console window that Windows made for the run
// would close as soon as the run ends, before anything could be read. Only
// then the run ends with a short note on how to run tuvolo and waits for
// Enter; in every other case (a shared console, redirected streams) this does
// nothing, and it never changes the exit code. The note is in Japanese where
// the user's interface language is Japanese, in English elsewhere, and it
// names the user's own files where they answer how the run ended.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace console_note {

// How the run ended, as far as the note answers it: the first runs of a
// double-click fail for a list that is not there, or keep no station, or
// meet a list saved in another encoding than UTF-8.
struct Ending {
  enum class Kind : std::uint8_t {
    other,             // done, or a failure the run's own message explains
    no_station_names,  // Screamer Radio's station list could not be read
    no_radiosure_list, // the Radio Sure! list could not be read
    nothing_kept,      // no station was left to write
  };
  Kind kind = Kind::other;
  std::string_view file;  // the list that could not be read, as configured
  // Screamer Radio's list was refused for bytes that are not UTF-8 or for a
  // byte order mark (no_station_names only).
  bool list_not_utf8 = false;
  // Lines of the Radio Sure! list refused because they are not UTF-8.
  std::uint64_t not_utf8_lines = 0;
};

enum class Language : std::uint8_t { english, japanese };

// Where the run was: the current folder and the program file (either may be
// empty when the system could not tell), whether the README in the note's
// language lies beside the program, the names of the files in the current
// folder, and the language of the note.
struct Place {
  std::string_view folder;
  std::string_view program;
  bool readme_beside = false;
  std::span<const std::string> files;
  Language language = Language::english;
};

// The note for a run at place that ended so.
std::string text(const Place& place, const Ending& ending);

// The README that the note in language points to: README.txt or
// README-ja.txt.
std::string_view readme_name(Language language);

// True when a file readme lies in the folder of the program file program.
bool readme_beside(std::string_view program, std::string_view readme = "README.txt");

// On a console of the process's own: everything printed so far, the note,
// and a wait for Enter. Elsewhere nothing.
void hold_if_own_console(const Ending& ending = {}) noexcept;

}  // namespace console_note
