#include "console_note.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "platform.hpp"
#include "support/files.hpp"
#include "support/system.hpp"
#include "support/temp_dir.hpp"

namespace {

using testing_support::TempDir;
using testing_support::write_file;

std::filesystem::path from_utf8(std::string_view text) { return std::u8string(text.begin(), text.end()); }

struct OwnershipCase {
  platform::ConsoleFacts facts;
  bool own;
};

// Alone on the console, with none of the three streams redirected, is the
// double-click; a console shared with a prompt or a starting program, or any
// redirected stream, is not.
TEST(ConsoleNote, OwnsTheConsoleOnlyAloneAndWithNothingRedirected) {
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
  console_note::hold_if_own_console();
}

constexpr std::string_view folder = "C:\\Users\\Aiko\\Downloads\\lists";
constexpr std::string_view program = "C:\\tools\\tuvolo-0.3.0-windows-x86_64\\tuvolo.exe";

// The note's lines up to how the run ended, and from how to run tuvolo on.
const std::string note_start =
    "\n"
    "tuvolo is a console program, made to be run from a command prompt.\n"
    "It looked for its files in the current folder,\n"
    "  C:\\Users\\Aiko\\Downloads\\lists\n";
const std::string note_end =
    "To run it yourself, open a command prompt in the folder that holds your\n"
    "station lists (type cmd into Explorer's address bar and press Enter),\n"
    "then type the program with its folder, for example\n"
    "  \"C:\\tools\\tuvolo-0.3.0-windows-x86_64\\tuvolo.exe\" -h\n"
    "for its options, or without -h to convert the lists in that folder.\n"
    "README.txt beside tuvolo.exe tells more.\n"
    "\n"
    "Press Enter to close this window.\n";

struct EndingCase {
  const char* what;
  console_note::Ending ending;
  std::string answer;  // between the folder and how to run tuvolo
};

// Each first failure of a double-click is answered where the user sees it:
// the list that could not be used and the option that names another, or
// why no station was left.
TEST(ConsoleNote, AnswersHowTheRunEnded) {
  using Kind = console_note::Ending::Kind;
  const EndingCase cases[] = {
      {"done, or a failure the message explains", {}, ""},
      {"Screamer Radio's station list",
       {Kind::no_station_names, "stations.json"},
       "It could not use Screamer Radio's station list (the line above says why),\n"
       "  stations.json\n"
       "Copy that file into the folder, name another one with -df=, as in\n"
       "  -df=\"my stations.json\"\n"
       "or do without it (and without the check for stations that Screamer\n"
       "Radio has already) with -df=-\n"},
      {"the Radio Sure! list",
       {Kind::no_radiosure_list, "D:\\lists\\radio sure.rsd"},
       "It could not use Radio Sure!'s station list (the line above says why),\n"
       "  D:\\lists\\radio sure.rsd\n"
       "Copy that file into the folder, or name a list with another name (a\n"
       "newer one, say) with -rs=, as in\n"
       "  -rs=stations-2024-06-01.rsd\n"},
      {"no station kept",
       {Kind::nothing_kept, ""},
       "No station was left to write, so nothing was written: the counts above\n"
       "show how many stations were read and how many are new. The filters\n"
       "(-gi=, -ge=, -ni=, -ne=) are case-sensitive: -gi=rock does not keep\n"
       "the genre \"Rock\".\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(console_note::text({folder, program, true}, c.ending), note_start + c.answer + note_end) << c.what;
  }
}

// Where only tuvolo.exe was copied, the note sends nobody to a README.txt.
TEST(ConsoleNote, NamesReadmeOnlyWhenItIsBesideTheProgram) {
  const std::string note = console_note::text({folder, program, false}, {});
  EXPECT_EQ(note.find("README"), std::string::npos) << note;
  EXPECT_TRUE(note.ends_with("in that folder.\n\nPress Enter to close this window.\n")) << note;

  TempDir dir;
  const std::string beside = (dir.path() / "tuvolo.exe").string();
  EXPECT_FALSE(console_note::readme_beside(beside));
  write_file(dir.path() / "README.txt", "tuvolo for Windows\n");
  EXPECT_TRUE(console_note::readme_beside(beside));
  EXPECT_FALSE(console_note::readme_beside("tuvolo.exe")) << "no folder to look in";
}

TEST(ConsoleNote, WithoutNamesTheSystemCouldNotTell) {
  const std::string note = console_note::text({}, {});
  EXPECT_NE(note.find("It looked for its files in the current folder.\nTo run it"), std::string::npos) << note;
  EXPECT_NE(note.find("\n  \"tuvolo.exe\" -h\n"), std::string::npos) << note;
}

TEST(ConsoleNote, CurrentFolderAndProgramFileAreTheSystemsNames) {
  EXPECT_EQ(from_utf8(platform::current_folder()), std::filesystem::current_path());
  if (testing_support::lacks(testing_support::Feature::own_program_file)) {
    // The name that started the program tells: one without a slash is the
    // first of that name on PATH, one with a slash is from the current folder.
    char shell[] = "sh";
    char* by_name[] = {shell, nullptr};
    static_cast<void>(platform::arguments(1, by_name));
    const std::filesystem::path found = from_utf8(platform::program_file());
    EXPECT_TRUE(found.is_absolute()) << found;
    EXPECT_EQ(found.filename(), "sh");
    EXPECT_TRUE(std::filesystem::exists(found)) << found;
    char relative[] = "./tuvolo_tests";
    char* by_path[] = {relative, nullptr};
    static_cast<void>(platform::arguments(1, by_path));
    EXPECT_EQ(from_utf8(platform::program_file()), std::filesystem::current_path() / "./tuvolo_tests");
    return;
  }
  const std::filesystem::path program = from_utf8(platform::program_file());
  EXPECT_TRUE(program.is_absolute()) << program;
  EXPECT_EQ(program.stem(), "tuvolo_tests");
}

}  // namespace
