/*
 * Checks when the program counts as the owner of its console window and what note it then shows.
 * The decision is a function of plain facts, so a table covers it without a real console; the
 * facts of the running process are read once and must say no. The note is built from two strings,
 * so its wording is checked apart from the system calls that supply them.
 */
#include "console_note.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "platform.hpp"

namespace {

// A path made from char8_t text is read as UTF-8 on all systems, while plain char text would go
// through the code page on Windows.
std::filesystem::path from_utf8(std::string_view text) { return std::u8string(text.begin(), text.end()); }

struct OwnershipCase {
  platform::ConsoleFacts facts;
  bool own;
};

// Alone on the console, with none of the three streams redirected, is the
// double-click; a console shared with a prompt or a starting program, or any
// redirected stream, is not.
TEST(ConsoleNote, OwnsTheConsoleOnlyAloneAndWithNothingRedirected) {
  // Zero processes is refused like two or three, so the count must be exactly one, not at most
  // one.
  constexpr OwnershipCase cases[] = {
      {{1, true}, true},  {{1, false}, false}, {{0, false}, false},
      {{0, true}, false}, {{2, true}, false},  {{3, true}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::owns_console(c.facts), c.own)
        << c.facts.attached_processes << " process(es), streams console: " << c.facts.streams_are_console;
  }
}

// Test programs run with their streams captured (and POSIX never owns a
// console): no note, and nothing to wait for.
TEST(ConsoleNote, ATestRunWithCapturedStreamsDoesNotOwnItsConsole) {
  const platform::ConsoleFacts facts = platform::console_facts();
  EXPECT_FALSE(facts.streams_are_console);
  EXPECT_FALSE(platform::owns_console(facts));
  // Nothing is asserted: the call has to return without waiting for Enter, or the test run would
  // hang.
  console_note::hold_if_own_console();
}

// The program's path is quoted so that it can be typed as shown even when a folder name holds
// blanks.
TEST(ConsoleNote, NamesTheFolderAndTheProgram) {
  EXPECT_EQ(console_note::text("C:\\Users\\Aiko\\Downloads\\tuvolo", "C:\\Users\\Aiko\\Downloads\\tuvolo\\tuvolo.exe"),
            "\n"
            "tuvolo is a console program, made to be run from a command prompt.\n"
            "It looked for its files in the current folder,\n"
            "  C:\\Users\\Aiko\\Downloads\\tuvolo\n"
            "To run it yourself, open a command prompt in the folder that holds your\n"
            "station lists (type cmd into Explorer's address bar and press Enter),\n"
            "then type the program with its folder, for example\n"
            "  \"C:\\Users\\Aiko\\Downloads\\tuvolo\\tuvolo.exe\" -h\n"
            "for its options, or without -h to convert the lists in that folder.\n"
            "README.txt beside tuvolo.exe tells more.\n"
            "\n"
            "Press Enter to close this window.\n");
}

// Without a folder the sentence closes with a full stop, and the example falls back to the bare
// program name.
TEST(ConsoleNote, WithoutNamesTheSystemCouldNotTell) {
  const std::string note = console_note::text("", "");
  EXPECT_NE(note.find("It looked for its files in the current folder.\nTo run it"), std::string::npos) << note;
  EXPECT_NE(note.find("\n  \"tuvolo.exe\" -h\n"), std::string::npos) << note;
}

TEST(ConsoleNote, CurrentFolderAndProgramFileAreTheSystemsNames) {
  EXPECT_EQ(from_utf8(platform::current_folder()), std::filesystem::current_path());
  const std::filesystem::path program = from_utf8(platform::program_file());
  EXPECT_TRUE(program.is_absolute()) << program;
  // The stem leaves out an extension such as .exe, so one name serves all systems.
  EXPECT_EQ(program.stem(), "tuvolo_tests");
}

}  // namespace
