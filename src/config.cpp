/*
 * Turns the command line into a Config, or prints the help or version and returns TextShown
 * instead. The arguments are walked once, paths and raw pattern texts gathering in a Choices,
 * while unknown or too short ones are warned about and skipped. Pattern texts become PatternLists
 * only after the last argument, since a later option can still replace an earlier one. A built
 * list then tells through admits whether a text passes its patterns.
 */
#include "config.hpp"

#include <array>
#include <utility>

#include "allocation.hpp"
#include "console.hpp"
#include "utf8.hpp"

namespace config {

const std::string_view english_help = R"HELP(
command line options:
-h  ... this help
-hj ... japanese help
-v  ... version
-df=filename ... filename is Screamer Radio's stations data file.
                 default name is "stations.json".
                 This file is used to detect duplicate station names.
                 If you use filename "-", no check dups.
-rs=filename ... filename is Radio Sure!'s stations data file.
                 default name is "stations-2022-03-07.rsd".
-ss=filename ... filename is Screamer Radio's user stations data file.
                 default name is "ScreamerStations.json".
-gi=pattern1[,pattern2,...] ... pickup pattern genre stations.
-ge=pattern1[,pattern2,...] ... pickup without pattern genre stations.
                                *IF YOU USE -gi option, IGNORE -ge option*
-ni=pattern1[,pattern2,...] ... pickup pattern nation stations.
-ne=pattern1[,pattern2,...] ... pickup without pattern nation stations.
                                *IF YOU USE -ni option, IGNORE -ne option*

If filename or pattern include space, you use "".
ex. -ds="something space file.json"
    -gi="Jazz,Adult Contemporary")HELP";

const std::string_view japanese_help = R"HELP(
コマンドライン オプション：
-h  ... 英語版ヘルプ
-hj ... このヘルプ
-v  ... バージョン表記
-df=filename ... filenameはScreamer Radioのstations data fileです。
                 defaultは "stations.json" です。
                 このファイルはRadio Sure!とScreamer Radioの間で重複する名前を
                 チェックするのに使用します。
                 filenameに - を使用した場合、この重複チェックは行われません。
-rs=filename ... filenameはRadio Sure!のstations data fileです。
                 defaultは "stations-2022-03-07.rsd" です。
-ss=filename ... filenameはScreamer Radioのuser stations data fileです。
                 defaultは "ScreamerStations.json" です。
-gi=pattern1[,pattern2,...] ... 指定したパターンのジャンルを選択します。
-ge=pattern1[,pattern2,...] ... 指定したパターン"以外"のジャンルを選択します。
                                なお -gi オプションを使用した場合、 -ge オプシ
                                ョンは無視されます。
-ni=pattern1[,pattern2,...] ... 指定したパターンの国を選択します。
-ne=pattern1[,pattern2,...] ... 指定したパターン"以外"の国を選択します。
                                なお -ni オプションを使用した場合、 -ne オプシ
                                ョンは「無視」されます。

もしジャンルや国にスペースが含まれる場合は ""でくくってください。
例. -ds="something space file.json"
    -gi="Jazz,Adult Contemporary")HELP";

// Splits text at its commas. "Jazz,,Pop" gives the items Jazz and Pop and sets has_empty_item_.
// Kind none returns before text is looked at, so an option that was not given may leave it empty.
failure::Result<PatternList> PatternList::build(PatternKind kind, std::string_view text) {
  PatternList list;
  list.kind_ = kind;
  if (kind == PatternKind::none) return list;
  if (text.empty()) return failure::fail("empty string not allowed");
  for (;;) {
    const std::size_t comma = text.find(',');
    // Without a further comma the count is npos, and substr takes all that is left.
    const std::string_view item = text.substr(0, comma);
    if (item.empty()) {
      list.has_empty_item_ = true;
    } else {
      list.items_.emplace_back(item);
    }
    if (comma == std::string_view::npos) break;
    // After a trailing comma text is now empty, and the next round records an empty item before it
    // stops: "Jazz," counts as Jazz and an empty pattern.
    text.remove_prefix(comma + 1);
  }
  return list;
}

// A byte search finds exactly the code-point runs: in valid UTF-8 no
// character's bytes occur inside another character's.
bool PatternList::matches(std::string_view text) const noexcept {
  // An empty pattern occurs in every text, so one stray comma makes an include list admit
  // everything and an exclude list nothing.
  if (has_empty_item_) return true;
  for (const std::string& item : items_) {
    if (text.find(item) != std::string_view::npos) return true;
  }
  return false;
}

bool PatternList::admits(std::string_view text) const noexcept {
  switch (kind_) {
    case PatternKind::none:
      return true;
    case PatternKind::include:
      return matches(text);
    case PatternKind::exclude:
      return !matches(text);
  }
  return true;
}

namespace {

// The pattern family (genre or nation) while the arguments are read.
struct PatternChoice {
  PatternKind kind = PatternKind::none;
  std::string text;

  // The last include option replaces the earlier ones and is not joined to them: -gi=Jazz followed
  // by -gi=Pop leaves only Pop.
  void include(std::string_view value) {
    kind = PatternKind::include;
    text = value;
  }
  // An include option of the same family always wins, in either order.
  void exclude(std::string_view value) {
    if (kind == PatternKind::include) return;
    kind = PatternKind::exclude;
    text = value;
  }
};

struct Choices {
  Config config;
  PatternChoice genre;
  PatternChoice nation;
};

constexpr std::size_t key_length = 4;
constexpr std::size_t min_argument_characters = 5;

// Applies a keyed option; false when the argument begins with no key.
bool apply_key(Choices& choices, std::string_view argument) {
  const std::string_view key = argument.substr(0, key_length);
  // The argument must have at least key_length bytes, or substr throws std::out_of_range; the
  // length check in read_arguments comes first for that reason.
  const std::string_view value = argument.substr(key_length);
  if (key == "-df=") {
    choices.config.default_list_path = value;
  } else if (key == "-rs=") {
    choices.config.radiosure_path = value;
  } else if (key == "-ss=") {
    choices.config.user_file_path = value;
  } else if (key == "-gi=") {
    choices.genre.include(value);
  } else if (key == "-ge=") {
    choices.genre.exclude(value);
  } else if (key == "-ni=") {
    choices.nation.include(value);
  } else if (key == "-ne=") {
    choices.nation.exclude(value);
  } else {
    return false;
  }
  return true;
}

// The help texts begin with a line break and end without one, so version_line is printed without
// its last character and a line break is added at the end.
void print_help(std::string_view help) {
  console::out(version_line.substr(0, version_line.size() - 1));
  console::out(help);
  console::out("\n");
}

// The arguments read one after another; the warnings are printed as they
// come.
failure::Result<Request> read_arguments(const std::vector<std::string>& args) {
  Choices choices;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string_view argument = args[i];
    // The three short options are compared before the length check, which would refuse them at two
    // or three characters. Each ends the reading at once, and later arguments are not looked at.
    if (argument == "-v") {
      console::out(version_line);
      return TextShown{};
    }
    if (argument == "-h") {
      print_help(english_help);
      return TextShown{};
    }
    if (argument == "-hj") {
      print_help(japanese_help);
      return TextShown{};
    }
    // Four characters of key and at least one of value: "-gi=" alone is refused here, "-gi=J"
    // passes. Reading goes on after the warning.
    if (utf8::count_characters(argument) < min_argument_characters) {
      console::err("invalid length prm : ");
      console::err(argument);
      console::err("\n");
      continue;
    }
    if (!apply_key(choices, argument)) {
      console::err("invalid prm : ");
      console::err(argument);
      console::err("\n");
    }
  }

  Config config = std::move(choices.config);
  // Done after the loop, so that only the last -df= counts; the empty path stands for no duplicate
  // check.
  if (config.default_list_path == "-") config.default_list_path.clear();

  // The genre list is built first, so its error is the one returned when both texts are bad.
  auto genre = PatternList::build(choices.genre.kind, choices.genre.text);
  if (!genre) return std::unexpected(std::move(genre.error()));
  auto nation = PatternList::build(choices.nation.kind, choices.nation.text);
  if (!nation) return std::unexpected(std::move(nation.error()));
  config.genre_patterns = std::move(*genre);
  config.nation_patterns = std::move(*nation);

  // Printed only once both lists are built; a failed build returns without it.
  console::out(version_line);
  return config;
}

}  // namespace

failure::Result<Request> Config::from_args(std::vector<std::string> args) {
  // The lambda may hold args by reference because guard runs it before this call returns.
  return allocation::guard([&] { return read_arguments(args); });
}

}  // namespace config
