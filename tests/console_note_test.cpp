#include "console_note.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform.hpp"
#include "support/files.hpp"
#include "support/system.hpp"
#include "support/temp_dir.hpp"

namespace {

using testing_support::TempDir;
using testing_support::write_file;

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

// The run in folder by program, README.txt beside it or not, with the
// files in the folder, in the note's language.
console_note::Place at(bool readme, std::span<const std::string> files = {},
                       console_note::Language language = console_note::Language::english) {
  return {folder, program, readme, files, language};
}

struct EndingCase {
  const char* what;
  console_note::Ending ending;
  std::string answer;  // between the folder and how to run tuvolo
};

using Kind = console_note::Ending::Kind;

// Each first failure of a double-click is answered where the user sees it:
// the list that could not be used and the option that names another, or
// why no station was left. Here the folder holds no list of either kind.
TEST(ConsoleNote, AnswersHowTheRunEnded) {
  const EndingCase cases[] = {
      {"done, or a failure the message explains", {}, ""},
      {"Screamer Radio's station list",
       {Kind::no_station_names, "stations.json", false, 0},
       "It could not use Screamer Radio's station list (the line above says why),\n"
       "  stations.json\n"
       "There is no stations*.json in the folder. Copy Screamer Radio's own\n"
       "stations.json from its folder into this one, name another list with\n"
       "-df=, as in\n"
       "  -df=\"my stations.json\"\n"
       "or do without it (and without the check for stations that Screamer\n"
       "Radio has already) with -df=-\n"},
      {"the Radio Sure! list",
       {Kind::no_radiosure_list, "D:\\lists\\radio sure.rsd", false, 0},
       "It could not use Radio Sure!'s station list (the line above says why),\n"
       "  D:\\lists\\radio sure.rsd\n"
       "There is no .rsd file in the folder. Radio Sure! keeps its station list\n"
       "(a file with a date in its name, such as stations-2022-03-07.rsd) in the\n"
       "folder of its data: copy the newest from there into this folder.\n"},
      {"no station kept",
       {Kind::nothing_kept, "", false, 0},
       "No station was left to write, so nothing was written: the counts above\n"
       "show how many stations were read and how many are new. The filters\n"
       "(-gi=, -ge=, -ni=, -ne=) are case-sensitive: -gi=rock does not keep\n"
       "the genre \"Rock\".\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(console_note::text(at(true), c.ending), note_start + c.answer + note_end) << c.what;
  }
}

// The lines the note adds for lists saved in another encoding than UTF-8.
const std::string save_as_utf8 =
    " The list is probably saved in\n"
    "another encoding: as \"ANSI\", which is CP932 (Shift_JIS) on a Japanese\n"
    "Windows and another code page elsewhere. Open it in Notepad on the\n"
    "Windows that saved it, choose \"Save as\", pick \"UTF-8\" as the encoding\n"
    "at the bottom of the dialog, save it and run tuvolo again.\n";

// The note names the user's own files: the lists in the folder that could
// be the one meant, newest first by the date in the name, the one that
// could not be used left out, and the line to type for the first; the lines
// refused as not UTF-8 with what to do about them.
TEST(ConsoleNote, NamesTheUsersFiles) {
  const std::vector<std::string> files = {
      "stations-2024-06-01.rsd", "notes.txt",     "stations-2025-11-30.rsd", "Radio Sure.RSD",
      "stations-2022-03-07.rsd", "stations.json", "Stations (2).json",       "ScreamerStations.json",
      "stations-2023-01-15.json", "my.rsd.txt",
  };
  const EndingCase cases[] = {
      {"a list of another date than the default",
       {Kind::no_radiosure_list, "stations-2022-03-07.rsd", false, 0},
       "It could not use Radio Sure!'s station list (the line above says why),\n"
       "  stations-2022-03-07.rsd\n"
       "The folder holds these Radio Sure! lists, newest first:\n"
       "  stations-2025-11-30.rsd\n"
       "  stations-2024-06-01.rsd\n"
       "  Radio Sure.RSD\n"
       "To convert the newest, type this in a command prompt there (see below):\n"
       "  \"C:\\tools\\tuvolo-0.3.0-windows-x86_64\\tuvolo.exe\" -rs=stations-2025-11-30.rsd\n"},
      {"Screamer Radio's list under another name",
       {Kind::no_station_names, "stations.json", false, 0},
       "It could not use Screamer Radio's station list (the line above says why),\n"
       "  stations.json\n"
       "The folder holds these lists that may be Screamer Radio's, newest first:\n"
       "  stations-2023-01-15.json\n"
       "  Stations (2).json\n"
       "To use the first one, type this in a command prompt there (see below):\n"
       "  \"C:\\tools\\tuvolo-0.3.0-windows-x86_64\\tuvolo.exe\" -df=stations-2023-01-15.json\n"
       "or do without it (and without the check for stations that Screamer\n"
       "Radio has already) with -df=-\n"},
      {"Screamer Radio's list saved in another encoding",
       {Kind::no_station_names, "stations.json", true, 0},
       "It could not use Screamer Radio's station list (the line above says why),\n"
       "  stations.json\n"
       "The list is probably not saved as UTF-8, as tuvolo reads it, but as\n"
       "\"UTF-8 with BOM\", as \"Unicode\" (UTF-16) or as \"ANSI\" (on a Japanese\n"
       "Windows CP932, also called Shift_JIS). Open it in Notepad, choose \"Save\n"
       "as\", pick \"UTF-8\" as the encoding at the bottom of the dialog, save it\n"
       "under its name and run tuvolo again.\n"},
      {"done, with one line not UTF-8",
       {Kind::other, "", false, 1},
       "1 line of the Radio Sure! list is not UTF-8 and was left out (it is one\n"
       "of the \"illigal tsv data?\" lines above)." + save_as_utf8},
      {"nothing kept, every line not UTF-8",
       {Kind::nothing_kept, "", false, 1234},
       "No station was left to write, so nothing was written: the counts above\n"
       "show how many stations were read and how many are new. The filters\n"
       "(-gi=, -ge=, -ni=, -ne=) are case-sensitive: -gi=rock does not keep\n"
       "the genre \"Rock\".\n"
       "1234 lines of the Radio Sure! list are not UTF-8 and were left out\n"
       "(among the \"illigal tsv data?\" lines above)." + save_as_utf8},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(console_note::text(at(true, files), c.ending), note_start + c.answer + note_end) << c.what;
  }
}

// A name that the command prompt would split or take apart is quoted; more
// than five lists are cut to the newest five; a name without a date comes
// after those with one.
TEST(ConsoleNote, QuotesNamesAndListsAtMostFive) {
  const std::vector<std::string> files = {
      "a.rsd", "stations-2020-01-01.rsd", "stations-2021-01-01.rsd", "stations-2019-01-01.rsd",
      "Radio Sure & more 2026-01-02.rsd", "stations-2018-01-01.rsd", "stations-2017-01-01.rsd",
  };
  const std::string note = console_note::text(at(true, files), {Kind::no_radiosure_list, "x.rsd", false, 0});
  EXPECT_NE(note.find("newest first:\n"
                      "  Radio Sure & more 2026-01-02.rsd\n"
                      "  stations-2021-01-01.rsd\n"
                      "  stations-2020-01-01.rsd\n"
                      "  stations-2019-01-01.rsd\n"
                      "  stations-2018-01-01.rsd\n"
                      "  ... and 2 more\n"
                      "To convert the newest, type this in a command prompt there (see below):\n"
                      "  \"C:\\tools\\tuvolo-0.3.0-windows-x86_64\\tuvolo.exe\" -rs=\"Radio Sure & more 2026-01-02.rsd\"\n"),
            std::string::npos)
      << note;
  for (const std::string_view name : {"stations 2.json", "stations(1).json", "stations=1.json", "stations;1.json", "stations&co.json"}) {
    const std::vector<std::string> one = {std::string(name)};
    const std::string with = console_note::text(at(false, one), {Kind::no_station_names, "x.json", false, 0});
    EXPECT_NE(with.find("-df=\"" + std::string(name) + "\"\n"), std::string::npos) << with;
  }
}

// The note on a Japanese Windows, every part of it, in Japanese.
TEST(ConsoleNote, InJapaneseForAJapaneseUser) {
  const std::vector<std::string> files = {"stations-2024-06-01.rsd", "stations-2025-11-30.rsd"};
  const console_note::Place place = at(true, files, console_note::Language::japanese);
  const std::string start =
      "\n"
      "tuvolo はコンソール プログラムです。コマンド プロンプトから実行します。\n"
      "ファイルは現在のフォルダーで探しました:\n"
      "  C:\\Users\\Aiko\\Downloads\\lists\n";
  const std::string end =
      "自分で実行するには、局リストのあるフォルダーでコマンド プロンプトを開き\n"
      "(エクスプローラーのアドレス バーに cmd と入力して Enter キーを押します)、\n"
      "プログラムをフォルダー付きで入力します。例:\n"
      "  \"C:\\tools\\tuvolo-0.3.0-windows-x86_64\\tuvolo.exe\" -hj\n"
      "でオプションの説明を表示し、-hj を付けなければそのフォルダーのリストを\n"
      "変換します。\n"
      "詳しくは tuvolo.exe と同じフォルダーの README-ja.txt をご覧ください。\n"
      "\n"
      "Enter キーを押すとこのウィンドウを閉じます。\n";
  const std::string save_as =
      "リストはおそらく別の文字コード、\"ANSI\" (日本語の Windows では CP932、\n"
      "Shift_JIS ともいいます) などで保存されています。保存した Windows の\n"
      "メモ帳で開き、[名前を付けて保存] でダイアログ下部の [文字コード] を\n"
      "\"UTF-8\" にして保存し、もう一度実行してください。\n";
  const EndingCase cases[] = {
      {"done", {}, ""},
      {"done, lines not UTF-8",
       {Kind::other, "", false, 3},
       "Radio Sure! のリストのうち 3 行は UTF-8 ではないため、読み飛ばしました\n"
       "(上の \"illigal tsv data?\" の行に含まれます)。\n" + save_as},
      {"Screamer Radio's list missing",
       {Kind::no_station_names, "stations.json", false, 0},
       "Screamer Radio の局リストを使えませんでした (理由は上の行のとおり):\n"
       "  stations.json\n"
       "このフォルダーには stations*.json がありません。Screamer Radio のフォルダー\n"
       "から stations.json をこのフォルダーにコピーするか、別のリストを -df= で\n"
       "指定します。例:\n"
       "  -df=\"my stations.json\"\n"
       "Screamer Radio のリストなしで (Screamer Radio にすでにある局を除かずに)\n"
       "変換するには -df=- を付けます。\n"},
      {"Screamer Radio's list not UTF-8",
       {Kind::no_station_names, "stations.json", true, 0},
       "Screamer Radio の局リストを使えませんでした (理由は上の行のとおり):\n"
       "  stations.json\n"
       "このリストはおそらく tuvolo が読む UTF-8 ではなく、\"UTF-8 (BOM 付き)\"、\n"
       "\"UTF-16\"、または \"ANSI\" (日本語の Windows では CP932、Shift_JIS とも\n"
       "いいます) で保存されています。メモ帳で開き、[名前を付けて保存] でダイアログ\n"
       "下部の [文字コード] を \"UTF-8\" にして同じ名前で保存し、もう一度実行して\n"
       "ください。\n"},
      {"the Radio Sure! list",
       {Kind::no_radiosure_list, "stations-2022-03-07.rsd", false, 0},
       "Radio Sure! の局リストを使えませんでした (理由は上の行のとおり):\n"
       "  stations-2022-03-07.rsd\n"
       "このフォルダーにある Radio Sure! のリスト (新しい順):\n"
       "  stations-2025-11-30.rsd\n"
       "  stations-2024-06-01.rsd\n"
       "いちばん新しいリストを変換するには、コマンド プロンプト (下記) で次のように\n"
       "入力します:\n"
       "  \"C:\\tools\\tuvolo-0.3.0-windows-x86_64\\tuvolo.exe\" -rs=stations-2025-11-30.rsd\n"},
      {"no station kept",
       {Kind::nothing_kept, "", false, 0},
       "書き出す局が 1 つも残らなかったため、何も書き出していません。上の数は\n"
       "読み込んだ局と新しい局の数です。フィルター (-gi=, -ge=, -ni=, -ne=) は\n"
       "大文字と小文字を区別します。-gi=rock ではジャンル \"Rock\" は残りません。\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(console_note::text(place, c.ending), start + c.answer + end) << c.what;
  EXPECT_EQ(console_note::readme_name(console_note::Language::japanese), "README-ja.txt");
  EXPECT_EQ(console_note::readme_name(console_note::Language::english), "README.txt");
}

// The columns a line takes on a console: two for each character of the
// wide East Asian ranges the note uses, one for any other.
std::size_t console_columns(std::string_view line) {
  std::size_t columns = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const auto byte = static_cast<unsigned char>(line[i]);
    if ((byte & 0xC0) == 0x80) continue;
    columns += byte >= 0xE3 && byte <= 0xEF ? 2 : 1;  // U+3000 and up: kana, kanji, full-width forms
  }
  return columns;
}

// No line of the note's own text is wider than an 80-column console, in
// either language and for every ending; only the lines that name the user's
// folders and files may be.
TEST(ConsoleNote, FitsAnEightyColumnConsole) {
  const std::vector<std::string> files = {"stations-2024-06-01.rsd", "stations-2023-01-15.json"};
  const console_note::Ending endings[] = {
      {},
      {Kind::no_station_names, "s.json", false, 0},
      {Kind::no_station_names, "s.json", true, 0},
      {Kind::no_radiosure_list, "s.rsd", false, 0},
      {Kind::nothing_kept, "", false, 1},
      {Kind::other, "", false, 1234567},
  };
  for (const auto language : {console_note::Language::english, console_note::Language::japanese}) {
    for (const std::span<const std::string> listed : {std::span<const std::string>(), std::span<const std::string>(files)}) {
      for (const auto& ending : endings) {
        const std::string note = console_note::text({"C:\\x", "C:\\t.exe", true, listed, language}, ending);
        std::size_t at = 0;
        for (std::size_t end; (end = note.find('\n', at)) != std::string::npos; at = end + 1) {
          const std::string_view line = std::string_view(note).substr(at, end - at);
          if (line.starts_with("  ")) continue;
          EXPECT_LE(console_columns(line), 79u) << line;
        }
      }
    }
  }
}

// Where only tuvolo.exe was copied, the note sends nobody to a README.txt.
TEST(ConsoleNote, NamesReadmeOnlyWhenItIsBesideTheProgram) {
  const std::string note = console_note::text(at(false), {});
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
