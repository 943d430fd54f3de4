// The note for a user who started tuvolo without a command prompt, by a
// double-click in Explorer: the console window that Windows made for the run
// would close as soon as the run ends, before anything could be read. Only
// then the run ends with a short note on how to run tuvolo and waits for
// Enter; in every other case (a shared console, redirected streams) this does
// nothing, and it never changes the exit code.
#pragma once

#include <string>
#include <string_view>

namespace console_note {

// The note for a run in folder by the program file program (either may be
// empty when the system could not tell).
std::string text(std::string_view folder, std::string_view program);

// On a console of the process's own: everything printed so far, the note,
// and a wait for Enter. Elsewhere nothing.
void hold_if_own_console() noexcept;

}  // namespace console_note
