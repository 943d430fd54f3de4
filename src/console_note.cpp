/*
 * Builds the closing note for a run whose console window would vanish when the process ends,
 * prints it, then waits for Enter. hold_if_own_console gathers the folder, the program path, the
 * file names and the language into a Place, and text joins fixed pieces of one language with those
 * facts and the Ending. text and its helpers only append to one string, so the order of the calls
 * is the order on the screen. The file suggestions are views into the strings of Place and must be
 * used while those live. If memory runs out, a fixed note without names takes the place of the
 * joined one.
 */
#include "console_note.hpp"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "allocation.hpp"
#include "ascii.hpp"
#include "console.hpp"
#include "disk.hpp"
#include "platform.hpp"

namespace console_note {
namespace {

// Every text of the note, in each of its languages: the pieces are joined
// with the folder, the program, the user's files and the counts between them.
struct Texts {
  std::string_view start;          // then the folder, or folder_unknown
  // Ends the sentence that start leaves open, just as folder_lead continues it when the folder is
  // known; exactly one of the two follows start.
  std::string_view folder_unknown;
  std::string_view folder_lead;
  std::string_view station_names;  // then the list as configured
  std::string_view no_station_lists;
  std::string_view station_lists;  // then the candidates, newest first
  std::string_view use_first_station_list;  // then the line to type
  // Follows either the no_station_lists text or the suggested command, so its wording has to read
  // on from both; in English it goes on with "or do without it".
  std::string_view without_station_names;
  std::string_view station_names_not_utf8;
  std::string_view radiosure_list;  // then the list as configured
  std::string_view no_radiosure_lists;
  std::string_view radiosure_lists;  // then the lists, newest first
  std::string_view use_newest_radiosure_list;  // then the line to type
  std::string_view more_files_lead;  // "  ... and " N " more"
  std::string_view more_files_end;
  std::string_view nothing_kept;
  // A separate sentence for a count of 1, because the plural pieces put a number before the word
  // "lines".
  std::string_view one_line_not_utf8;  // the whole sentence for a single line
  // Empty in English, where the sentence begins with the number; Japanese needs words before it.
  // With 3 lines the joined text is this piece, "3", then lines_not_utf8.
  std::string_view lines_not_utf8_lead;  // N, then lines_not_utf8
  std::string_view lines_not_utf8;
  // Comes after either form of the count. Where the line breaks between them belongs to each
  // language: the English count ends without one and this piece starts with a blank, while the
  // Japanese count ends its own line.
  std::string_view save_as_utf8;
  // Ends with an opening double quote that the first character of help_option closes, so the
  // program path between them is always shown quoted. The two pieces must be changed together.
  std::string_view how_to_run;  // then the program
  std::string_view help_option;
  std::string_view readme_beside;
  std::string_view close;
};

// The designators have to keep the order of the fields in Texts. A field left out would compile as
// an empty view and its text would silently be missing from the note. Pieces that are followed by
// a name or a command end in a line feed and two blanks, which indents what is inserted.
constexpr Texts english{
    .start =
        "\n"
        "tuvolo is a console program, made to be run from a command prompt.\n"
        "It looked for its files in the current folder",
    .folder_unknown = ".\n",
    .folder_lead = ",\n  ",
    .station_names = "It could not use Screamer Radio's station list (the line above says why),\n  ",
    .no_station_lists =
        "There is no stations*.json in the folder. Copy Screamer Radio's own\n"
        "stations.json from its folder into this one, name another list with\n"
        "-df=, as in\n"
        "  -df=\"my stations.json\"\n",
    .station_lists = "The folder holds these lists that may be Screamer Radio's, newest first:\n",
    .use_first_station_list = "To use the first one, type this in a command prompt there (see below):\n  ",
    .without_station_names =
        "or do without it (and without the check for stations that Screamer\n"
        "Radio has already) with -df=-\n",
    .station_names_not_utf8 =
        "The list is probably not saved as UTF-8, as tuvolo reads it, but as\n"
        "\"UTF-8 with BOM\", as \"Unicode\" (UTF-16) or as \"ANSI\" (on a Japanese\n"
        "Windows CP932, also called Shift_JIS). Open it in Notepad, choose \"Save\n"
        "as\", pick \"UTF-8\" as the encoding at the bottom of the dialog, save it\n"
        "under its name and run tuvolo again.\n",
    .radiosure_list = "It could not use Radio Sure!'s station list (the line above says why),\n  ",
    .no_radiosure_lists =
        "There is no .rsd file in the folder. Radio Sure! keeps its station list\n"
        "(a file with a date in its name, such as stations-2022-03-07.rsd) in the\n"
        "folder of its data: copy the newest from there into this folder.\n",
    .radiosure_lists = "The folder holds these Radio Sure! lists, newest first:\n",
    .use_newest_radiosure_list = "To convert the newest, type this in a command prompt there (see below):\n  ",
    .more_files_lead = "  ... and ",
    .more_files_end = " more\n",
    .nothing_kept =
        "No station was left to write, so nothing was written: the counts above\n"
        "show how many stations were read and how many are new. The filters\n"
        "(-gi=, -ge=, -ni=, -ne=) are case-sensitive: -gi=rock does not keep\n"
        "the genre \"Rock\".\n",
    .one_line_not_utf8 =
        "1 line of the Radio Sure! list is not UTF-8 and was left out (it is one\n"
        "of the \"illigal tsv data?\" lines above).",
    .lines_not_utf8_lead = "",
    .lines_not_utf8 =
        " lines of the Radio Sure! list are not UTF-8 and were left out\n"
        "(among the \"illigal tsv data?\" lines above).",
    .save_as_utf8 =
        " The list is probably saved in\n"
        "another encoding: as \"ANSI\", which is CP932 (Shift_JIS) on a Japanese\n"
        "Windows and another code page elsewhere. Open it in Notepad on the\n"
        "Windows that saved it, choose \"Save as\", pick \"UTF-8\" as the encoding\n"
        "at the bottom of the dialog, save it and run tuvolo again.\n",
    .how_to_run =
        "To run it yourself, open a command prompt in the folder that holds your\n"
        "station lists (type cmd into Explorer's address bar and press Enter),\n"
        "then type the program with its folder, for example\n"
        "  \"",
    .help_option =
        "\" -h\n"
        "for its options, or without -h to convert the lists in that folder.\n",
    .readme_beside = "README.txt beside tuvolo.exe tells more.\n",
    .close =
        "\n"
        "Press Enter to close this window.\n",
};

// Must fill the same fields as the English table, since the joining code is shared and knows
// nothing of the language; differences in word order and punctuation are settled within the
// pieces.
constexpr Texts japanese{
    .start =
        "\n"
        "tuvolo はコンソール プログラムです。コマンド プロンプトから実行します。\n"
        "ファイルは現在のフォルダーで探しました",
    .folder_unknown = "。\n",
    .folder_lead = ":\n  ",
    .station_names = "Screamer Radio の局リストを使えませんでした (理由は上の行のとおり):\n  ",
    .no_station_lists =
        "このフォルダーには stations*.json がありません。Screamer Radio のフォルダー\n"
        "から stations.json をこのフォルダーにコピーするか、別のリストを -df= で\n"
        "指定します。例:\n"
        "  -df=\"my stations.json\"\n",
    .station_lists = "このフォルダーにある、Screamer Radio のリストかもしれないファイル (新しい順):\n",
    .use_first_station_list = "いちばん上のファイルを使うには、コマンド プロンプト (下記) で次のように\n入力します:\n  ",
    .without_station_names =
        "Screamer Radio のリストなしで (Screamer Radio にすでにある局を除かずに)\n"
        "変換するには -df=- を付けます。\n",
    .station_names_not_utf8 =
        "このリストはおそらく tuvolo が読む UTF-8 ではなく、\"UTF-8 (BOM 付き)\"、\n"
        "\"UTF-16\"、または \"ANSI\" (日本語の Windows では CP932、Shift_JIS とも\n"
        "いいます) で保存されています。メモ帳で開き、[名前を付けて保存] でダイアログ\n"
        "下部の [文字コード] を \"UTF-8\" にして同じ名前で保存し、もう一度実行して\n"
        "ください。\n",
    .radiosure_list = "Radio Sure! の局リストを使えませんでした (理由は上の行のとおり):\n  ",
    .no_radiosure_lists =
        "このフォルダーには .rsd ファイルがありません。Radio Sure! は局リスト\n"
        "(stations-2022-03-07.rsd のように名前に日付が付いたファイル) を自分の\n"
        "データのフォルダーに置いています。いちばん新しいものをそこからこの\n"
        "フォルダーにコピーしてください。\n",
    .radiosure_lists = "このフォルダーにある Radio Sure! のリスト (新しい順):\n",
    .use_newest_radiosure_list = "いちばん新しいリストを変換するには、コマンド プロンプト (下記) で次のように\n入力します:\n  ",
    .more_files_lead = "  ほか ",
    .more_files_end = " 個\n",
    .nothing_kept =
        "書き出す局が 1 つも残らなかったため、何も書き出していません。上の数は\n"
        "読み込んだ局と新しい局の数です。フィルター (-gi=, -ge=, -ni=, -ne=) は\n"
        "大文字と小文字を区別します。-gi=rock ではジャンル \"Rock\" は残りません。\n",
    .one_line_not_utf8 =
        "Radio Sure! のリストのうち 1 行は UTF-8 ではないため、読み飛ばしました\n"
        "(上の \"illigal tsv data?\" の行の 1 つです)。\n",
    .lines_not_utf8_lead = "Radio Sure! のリストのうち ",
    .lines_not_utf8 =
        " 行は UTF-8 ではないため、読み飛ばしました\n"
        "(上の \"illigal tsv data?\" の行に含まれます)。\n",
    .save_as_utf8 =
        "リストはおそらく別の文字コード、\"ANSI\" (日本語の Windows では CP932、\n"
        "Shift_JIS ともいいます) などで保存されています。保存した Windows の\n"
        "メモ帳で開き、[名前を付けて保存] でダイアログ下部の [文字コード] を\n"
        "\"UTF-8\" にして保存し、もう一度実行してください。\n",
    .how_to_run =
        "自分で実行するには、局リストのあるフォルダーでコマンド プロンプトを開き\n"
        "(エクスプローラーのアドレス バーに cmd と入力して Enter キーを押します)、\n"
        "プログラムをフォルダー付きで入力します。例:\n"
        "  \"",
    .help_option =
        "\" -hj\n"
        "でオプションの説明を表示し、-hj を付けなければそのフォルダーのリストを\n"
        "変換します。\n",
    .readme_beside = "詳しくは tuvolo.exe と同じフォルダーの README-ja.txt をご覧ください。\n",
    .close =
        "\n"
        "Enter キーを押すとこのウィンドウを閉じます。\n",
};

// Any value but japanese selects English. The reference is to a constant with static lifetime, so
// callers may keep it.
const Texts& texts_in(Language language) { return language == Language::japanese ? japanese : english; }

// What the note says when there is no memory left to put the names in.
std::string_view note_without_names(Language language) {
  // Both texts are literals, so returning a view needs no memory, which is the point of this
  // function. They repeat the wording of start and close from the tables; a change there has to be
  // made here as well.
  return language == Language::japanese
             ? "\n"
               "tuvolo はコンソール プログラムです。コマンド プロンプトから実行します。\n"
               "ファイルは現在のフォルダーで探しました。\n"
               "\n"
               "Enter キーを押すとこのウィンドウを閉じます。\n"
             : "\n"
               "tuvolo is a console program, made to be run from a command prompt.\n"
               "It looked for its files in the current folder.\n"
               "\n"
               "Press Enter to close this window.\n";
}

// The most files of a kind that the note lists.
constexpr std::size_t listed_files = 5;

// File names as Windows compares them, for the ASCII letters of the names
// the note looks for.
bool equal_ignoring_case(std::string_view a, std::string_view b) {
  // Folds A to Z alone and leaves the bytes of UTF-8 sequences as they are, independent of the
  // locale. The function is applied to both sides, so "Stations.JSON" equals "stations.json".
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return std::ranges::equal(a, b, {}, lower, lower);
}

bool ends_with_ignoring_case(std::string_view name, std::string_view end) {
  // The size test has to come first: for a name shorter than end the subtraction would wrap around
  // and substr would throw.
  return name.size() >= end.size() && equal_ignoring_case(name.substr(name.size() - end.size()), end);
}

// The first date written as YYYY-MM-DD in a name, as those eight digits
// (which sort as the dates do); empty without one.
std::string date_in(std::string_view name) {
  // Each d stands for a digit, any other character for a hyphen. In "stations-2022-03-07.rsd" the
  // shape first fits at index 9, which gives "20220307".
  constexpr std::string_view shape = "dddd-dd-dd";
  // Adding on the left rather than subtracting on the right keeps names shorter than ten
  // characters from wrapping the unsigned size; for them the loop doesn't run.
  for (std::size_t at = 0; at + shape.size() <= name.size(); ++at) {
    bool fits = true;
    for (std::size_t i = 0; i < shape.size() && fits; ++i) {
      const char c = name[at + i];
      fits = shape[i] == 'd' ? ascii::is_digit(c) : c == '-';
    }
    if (!fits) continue;
    std::string date;
    for (const char c : name.substr(at, shape.size()))
      if (c != '-') date += c;
    // Only the shape is tested, not the calendar: "2022-99-99" would yield "20229999". With
    // several dates in a name the first one counts.
    return date;
  }
  return {};
}

// The files that could be the list: by name, the one that could not be
// used left out; newest first by the date in the name (those without one
// last), then by name.
std::vector<std::string_view> candidates(std::span<const std::string> files, std::string_view unusable,
                                         std::string_view start, std::string_view end) {
  // Kept in a named variable so that the name taken from it on the next line stays valid through
  // the loop.
  const platform::PathParts unusable_path = platform::split_path(unusable);
  const std::string_view unusable_name = unusable_path.name;
  std::vector<std::pair<std::string, std::string_view>> found;
  for (const std::string& file : files) {
    const std::string_view name = file;
    // Keeps start and end from overlapping within a short name. For "stations" and ".json" the
    // least length is 8 + 5 = 13, which "stations.json" just meets.
    if (name.size() < start.size() + end.size()) continue;
    if (!equal_ignoring_case(name.substr(0, start.size()), start) || !ends_with_ignoring_case(name, end)) continue;
    // Suggesting the file that has just failed would send the user round in a circle. Case is
    // ignored because the name may have been typed differently from how the folder spells it.
    if (equal_ignoring_case(name, unusable_name)) continue;
    found.emplace_back(date_in(name), name);
  }
  std::ranges::sort(found, [](const auto& a, const auto& b) {
    // The dates are strings of eight digits or empty, so comparing text compares dates: "20220307"
    // comes before "20211231", and the empty string, smaller than both, goes last.
    if (a.first != b.first) return a.first > b.first;
    return a.second < b.second;
  });
  std::vector<std::string_view> names;
  // The views still point into the strings of files, not into found, so they remain valid after
  // this function returns for as long as the caller's files do.
  for (const auto& [date, name] : found) names.push_back(name);
  return names;
}

// The names, at most listed_files of them, one a line.
void add_files(std::string& note, const Texts& texts, const std::vector<std::string_view>& names) {
  for (std::size_t i = 0; i < names.size() && i < listed_files; ++i) {
    note += "  ";
    note += names[i];
    note += '\n';
  }
  // With 7 names, five are listed and the count shown is 7 - 5 = 2; with exactly five this line is
  // left out.
  if (names.size() > listed_files) {
    note += texts.more_files_lead;
    note += std::to_string(names.size() - listed_files);
    note += texts.more_files_end;
  }
}

// The command prompt takes a name with a blank or one of its own special
// characters as one argument only in double quotes.
bool needs_quotes(std::string_view name) {
  // "my stations.json" needs quotes for its blank; "stations-2022-03-07.rsd" has none of these
  // characters and is shown bare.
  return name.find_first_of(" &()[]{}^=;!'+,`~%") != std::string_view::npos;
}

// An empty program means that its path is not known; the plain file name still gives the user a
// line to go by.
std::string_view program_or_default(const Place& place) {
  return place.program.empty() ? std::string_view("tuvolo.exe") : place.program;
}

// The line to type: the program, then the option with the name.
void add_command(std::string& note, const Place& place, std::string_view option, std::string_view name) {
  // The program is quoted without a test, as its path often holds blanks. A finished line looks
  // like "tuvolo.exe" -df="my stations.json", with the program in quotes and the option directly
  // against its value.
  note += '"';
  note += program_or_default(place);
  note += "\" ";
  note += option;
  if (needs_quotes(name)) {
    note += '"';
    note += name;
    note += '"';
  } else {
    note += name;
  }
  note += '\n';
}

void add_station_names(std::string& note, const Texts& texts, const Place& place, const Ending& ending) {
  note += texts.station_names;
  note += ending.file;
  note += "\n";
  // The file was found but its encoding is wrong, so the remedy is to save it again. Returning
  // here leaves out the other candidates and the advice to do without the list.
  if (ending.list_not_utf8) {
    note += texts.station_names_not_utf8;
    return;
  }
  const std::vector<std::string_view> lists = candidates(place.files, ending.file, "stations", ".json");
  if (lists.empty()) {
    note += texts.no_station_lists;
  } else {
    note += texts.station_lists;
    add_files(note, texts, lists);
    note += texts.use_first_station_list;
    // front() relies on the empty case having been handled above. It is the same name that
    // add_files has put at the top, which is what "the first one" in the text refers to.
    add_command(note, place, "-df=", lists.front());
  }
  note += texts.without_station_names;
}

void add_radiosure_list(std::string& note, const Texts& texts, const Place& place, const Ending& ending) {
  note += texts.radiosure_list;
  note += ending.file;
  note += "\n";
  // The empty start admits any name that ends in .rsd, whatever precedes it. Unlike the station
  // names, this list has no text offering to do without it, so an empty result ends with the
  // advice to copy one.
  const std::vector<std::string_view> lists = candidates(place.files, ending.file, "", ".rsd");
  if (lists.empty()) {
    note += texts.no_radiosure_lists;
    return;
  }
  note += texts.radiosure_lists;
  add_files(note, texts, lists);
  note += texts.use_newest_radiosure_list;
  add_command(note, place, "-rs=", lists.front());
}

// What the note adds on how the run ended: the answer to the first failures
// of a double-click, which otherwise end with a system error text alone.
void add_ending(std::string& note, const Texts& texts, const Place& place, const Ending& ending) {
  switch (ending.kind) {
    case Ending::Kind::other: break;
    case Ending::Kind::no_station_names: add_station_names(note, texts, place, ending); break;
    case Ending::Kind::no_radiosure_list: add_radiosure_list(note, texts, place, ending); break;
    case Ending::Kind::nothing_kept: note += texts.nothing_kept; break;
  }
  // Lines that are not UTF-8 are reported apart from the kind of ending, so this part can follow
  // any case of the switch, even other, which adds nothing itself. A count of 0 also skips the
  // advice on encodings.
  if (ending.not_utf8_lines == 0) return;
  if (ending.not_utf8_lines == 1) {
    note += texts.one_line_not_utf8;
  } else {
    note += texts.lines_not_utf8_lead;
    note += std::to_string(ending.not_utf8_lines);
    note += texts.lines_not_utf8;
  }
  note += texts.save_as_utf8;
}

}  // namespace

// Makes the whole note from its arguments alone, without asking the system or printing, so equal
// arguments give equal text. It may throw when memory runs out; hold_if_own_console deals with
// that.
std::string text(const Place& place, const Ending& ending) {
  const Texts& texts = texts_in(place.language);
  std::string note(texts.start);
  if (place.folder.empty()) {
    note += texts.folder_unknown;
  } else {
    note += texts.folder_lead;
    note += place.folder;
    note += "\n";
  }
  // Has to come before how_to_run: the commands suggested here say "see below" and mean the
  // explanation of the command prompt that follows.
  add_ending(note, texts, place, ending);
  note += texts.how_to_run;
  note += program_or_default(place);
  note += texts.help_option;
  if (place.readme_beside) note += texts.readme_beside;
  note += texts.close;
  return note;
}

// These names also stand inside the readme_beside texts of the two tables; the file looked for and
// the file the note mentions must stay the same.
std::string_view readme_name(Language language) {
  return language == Language::japanese ? "README-ja.txt" : "README.txt";
}

bool readme_beside(std::string_view program, std::string_view readme) {
  // A program without a folder in its path gives no place to look in, so the note leaves the
  // readme out instead of searching the current folder.
  if (program.find_last_of("\\/") == std::string_view::npos) return false;
  const platform::PathParts path = platform::split_path(program);
  auto folder = platform::system_disk().open_folder(path.folder);
  // A folder that cannot be opened counts as having no readme, and so does a directory that bears
  // the readme's name.
  return folder && (*folder)->kind_of(readme) == platform::EntryKind::regular_file;
}

void hold_if_own_console(const Ending& ending) noexcept {
  // In a console shared with a command prompt the output stays readable after the run, so there is
  // no note and no waiting.
  if (!platform::owns_console(platform::console_facts())) return;
  // write_console below goes around the buffer of console. Without this flush the run's own
  // messages could appear after the note, which speaks of "the line above".
  console::flush();
  // Settled outside the guarded block because the note without names needs the language too.
  const Language language = platform::user_language_is_japanese() ? Language::japanese : Language::english;
  const bool shown = allocation::completes([&] {
    // These are named locals so that they outlive place and whatever it refers to, until the note
    // has been written.
    const std::string folder = platform::current_folder();
    const std::string program = platform::program_file();
    const std::vector<std::string> files = platform::current_folder_files();
    const Place place{folder, program, readme_beside(program, readme_name(language)), files, language};
    // The text is complete before write_console is called, so running out of memory while joining
    // it leaves no half note on the screen ahead of the fallback.
    platform::write_console(platform::Stream::out, text(place, ending));
  });
  if (!shown) platform::write_console(platform::Stream::out, note_without_names(language));
  // Reached after either note, so the window stays open even when memory has run out.
  platform::wait_for_enter();
}

}  // namespace console_note
