/*
 * Checks which texts a genre or nation pattern admits and how a command line turns into settings.
 * The pattern tests build a PatternList from a kind and a comma-separated value, then ask it about
 * sample texts. The other tests make an argument list with args, hand it to Config::from_args,
 * mostly through settings_of, and compare the fields. They hold a console::Capture meanwhile, so
 * that what from_args prints lands there and can be compared.
 */
#include "config.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "console.hpp"
#include "support/files.hpp"
#include "support/fixtures.hpp"

namespace {

using namespace config;

// One row: the list built from kind and value is asked about text. The views point at string
// literals, which live as long as the program; a view of a temporary std::string would dangle
// here.
struct AdmitCase {
  PatternKind kind;
  std::string_view value;
  std::string_view text;
  bool admitted;
};

// An item counts when it occurs anywhere in the text, with case respected: "Jazz" is in "Smooth
// Jazz" but not in "jazz". Include admits when one item occurs, exclude when none does.
// "Jazz,,Pop" has an empty middle item, which is why it admits "Rock".
TEST(PatternList, AdmitsByKindAndLiteralItems) {
  const AdmitCase cases[] = {
      {PatternKind::include, "Jazz,Adult Contemporary", "Smooth Jazz", true},
      {PatternKind::include, "Jazz,Adult Contemporary", "Adult Contemporary Hits", true},
      {PatternKind::include, "Jazz,Adult Contemporary", "jazz", false},
      {PatternKind::include, "Jazz,Adult Contemporary", "Country", false},
      {PatternKind::exclude, "Jazz,Adult Contemporary", "Country", true},
      {PatternKind::exclude, "Jazz,Adult Contemporary", "Smooth Jazz", false},
      // A blank after the comma belongs to the item.
      {PatternKind::include, "Jazz, Rock", "Rock", false},
      {PatternKind::include, "Jazz, Rock", "Classic Rock", true},
      // Characters that a regular expression would read as syntax are literal.
      {PatternKind::include, "R&B", "R&B", true},
      {PatternKind::include, "R&B", "RnB", false},
      {PatternKind::include, ".", "St. Louis", true},
      {PatternKind::include, ".", "Stuttgart", false},
      {PatternKind::include, "a|b", "a", false},
      {PatternKind::include, "a|b", "xa|bx", true},
      {PatternKind::include, "(Rock)*", "Rock", false},
      {PatternKind::include, "(Rock)*", "x(Rock)*", true},
      // An empty item occurs in every text.
      {PatternKind::include, "Jazz,", "Country", true},
      {PatternKind::include, "Jazz,", "", true},
      {PatternKind::exclude, "Jazz,", "Country", false},
      {PatternKind::exclude, "Jazz,", "", false},
      {PatternKind::include, ",Jazz", "Pop", true},
      {PatternKind::include, "Jazz,,Pop", "Rock", true},
      // The empty text.
      {PatternKind::exclude, "Jazz", "", true},
      {PatternKind::include, "Jazz", "", false},
      {PatternKind::none, "", "", true},
      {PatternKind::none, "ignored", "anything", true},
      // Non-ASCII items compare code point by code point, without folding.
      {PatternKind::include, "日本", "日本のポップ", true},
      {PatternKind::include, "Österreich", "österreich", false},
  };
  for (const AdmitCase& c : cases) {
    auto list = PatternList::build(c.kind, c.value);
    // Ends the whole test on a failed build, because the lines below dereference the list.
    ASSERT_TRUE(list.has_value()) << c.value;
    EXPECT_EQ(list->admits(c.text), c.admitted) << "value=" << c.value << " text=" << c.text;
    EXPECT_EQ(list->kind(), c.kind);
  }
}

// Only a wholly empty value is refused. "Jazz," also holds an empty item, yet the table above
// expects it to build.
TEST(PatternList, EmptyTextIsRefusedForIncludeAndExclude) {
  EXPECT_EQ(PatternList::build(PatternKind::include, "").error().text, "empty string not allowed");
  EXPECT_EQ(PatternList::build(PatternKind::exclude, "").error().text, "empty string not allowed");
  EXPECT_TRUE(PatternList::build(PatternKind::none, "").has_value());
}

// matches reports whether an item occurs, whatever the kind; for exclude, admits is its negation.
// "Sports Talk" contains "Talk", so it matches and is not admitted.
TEST(PatternList, MatchesIsTheInverseOfExcludeAdmits) {
  auto list = PatternList::build(PatternKind::exclude, "Talk,News");
  ASSERT_TRUE(list);
  EXPECT_TRUE(list->matches("Sports Talk"));
  EXPECT_FALSE(list->admits("Sports Talk"));
  EXPECT_FALSE(list->matches("Blues"));
}

// Puts a program name in front, as argv has it, so that a test lists only the options.
std::vector<std::string> args(std::initializer_list<std::string> rest) {
  std::vector<std::string> all{"tuvolo"};
  all.insert(all.end(), rest);
  return all;
}

// The settings from_args found, or nothing when it failed or only showed a
// text.
std::optional<Config> settings_of(std::vector<std::string> arguments) {
  auto request = Config::from_args(std::move(arguments));
  // The failure check has to come first: the result may be dereferenced only when it holds a
  // value.
  if (!request || !std::holds_alternative<Config>(*request)) return std::nullopt;
  return std::get<Config>(std::move(*request));
}

// A help or version text is printed and the run is told to stop there; the
// arguments after it are not looked at.
TEST(ConfigFromArgs, HelpAndVersionStopTheRun) {
  using testing_support::data_path;
  using testing_support::read_file;
  const struct {
    std::string_view argument;
    std::string out;
  } cases[] = {
      {"-v", std::string(version_line)},
      {"-h", std::string(version_line) + read_file(data_path("help/english.txt"))},
      {"-hj", std::string(version_line) + read_file(data_path("help/japanese.txt"))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.argument);
    // A fresh capture for each case, since the expected output is that of one run alone.
    console::Capture capture;
    // A valid setting comes first to show that it does not turn the result into a Config. The
    // empty error stream checked below shows that "-x" drew no message.
    const auto request = Config::from_args(args({"-rs=other", std::string(c.argument), "-x"}));
    ASSERT_TRUE(request);
    EXPECT_TRUE(std::holds_alternative<TextShown>(*request));
    EXPECT_EQ(capture.out(), c.out);
    EXPECT_EQ(capture.err(), "");
  }
}

TEST(ConfigFromArgs, DefaultsWithoutArguments) {
  console::Capture capture;
  auto config = settings_of(args({}));
  ASSERT_TRUE(config);
  EXPECT_EQ(config->default_list_path, "stations.json");
  EXPECT_EQ(config->radiosure_path, "stations-2022-03-07.rsd");
  EXPECT_EQ(config->user_file_path, "ScreamerStations.json");
  EXPECT_EQ(config->genre_patterns.kind(), PatternKind::none);
  EXPECT_EQ(config->nation_patterns.kind(), PatternKind::none);
  // A normal run prints the version line as well, and nothing besides it.
  EXPECT_EQ(capture.out(), TUVOLO_VERSION_LINE);
  EXPECT_EQ(capture.err(), "");
}

TEST(ConfigFromArgs, KeyedValuesAreTakenUnchanged) {
  console::Capture capture;
  // The value starts after the first equals sign and runs to the end of the argument, so "-df=x=y"
  // gives "x=y" and blanks at either end stay.
  auto config = settings_of(args({"-df=x=y", "-rs=a", "-ss= out file.json "}));
  ASSERT_TRUE(config);
  EXPECT_EQ(config->default_list_path, "x=y");
  EXPECT_EQ(config->radiosure_path, "a");
  EXPECT_EQ(config->user_file_path, " out file.json ");
}

TEST(ConfigFromArgs, DashSwitchesTheDuplicateCheckOff) {
  console::Capture capture;
  // A value of exactly "-" becomes an empty path; "--" is an ordinary name.
  EXPECT_EQ(settings_of(args({"-df=-"}))->default_list_path, "");
  EXPECT_EQ(settings_of(args({"-df=--"}))->default_list_path, "--");
  // Only the default list path has the rule.
  EXPECT_EQ(settings_of(args({"-rs=-"}))->radiosure_path, "-");
}

struct PrecedenceCase {
  std::vector<std::string> arguments;
  PatternKind genre_kind;
  std::string_view admitted;
  std::string_view refused;
};

TEST(ConfigFromArgs, IncludeBeatsExcludeAndTheLastValueCounts) {
  const PrecedenceCase cases[] = {
      {{"-gi=Jazz", "-ge=Rock"}, PatternKind::include, "Jazz", "Rock"},
      {{"-ge=Rock", "-gi=Jazz"}, PatternKind::include, "Jazz", "Rock"},
      {{"-ge=Rock", "-ge=Pop"}, PatternKind::exclude, "Rock", "Pop"},
      {{"-gi=Rock", "-gi=Pop"}, PatternKind::include, "Pop", "Rock"},
  };
  for (const PrecedenceCase& c : cases) {
    console::Capture capture;
    auto all = args({});
    all.insert(all.end(), c.arguments.begin(), c.arguments.end());
    auto config = settings_of(all);
    ASSERT_TRUE(config);
    // In the first two rows the include and the exclude would both admit "Jazz" and refuse "Rock",
    // so only the kind tells which one was used. In the last two the texts decide: had the first
    // value counted, the answers would be swapped.
    EXPECT_EQ(config->genre_patterns.kind(), c.genre_kind);
    EXPECT_TRUE(config->genre_patterns.admits(c.admitted)) << c.admitted;
    EXPECT_FALSE(config->genre_patterns.admits(c.refused)) << c.refused;
    EXPECT_EQ(config->nation_patterns.kind(), PatternKind::none);
    EXPECT_EQ(capture.err(), "");
  }
}

TEST(ConfigFromArgs, NationFamilyFollowsTheSameRules) {
  console::Capture capture;
  // The exclude after the include does not displace it. "Japan" is then refused because it lacks
  // "France", not because an exclude names it.
  auto config = settings_of(args({"-ne=Japan", "-ni=France", "-ne=Italy"}));
  ASSERT_TRUE(config);
  EXPECT_EQ(config->nation_patterns.kind(), PatternKind::include);
  EXPECT_TRUE(config->nation_patterns.admits("France"));
  EXPECT_FALSE(config->nation_patterns.admits("Japan"));
}

}  // namespace
