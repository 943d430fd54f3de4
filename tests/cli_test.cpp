// The command line through the real binary: help and version texts, warnings
// about unusable arguments, and arguments after a help or version request.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "config.hpp"
#include "support/files.hpp"
#include "support/fixtures.hpp"
#include "support/run.hpp"
#include "support/system.hpp"
#include "support/temp_dir.hpp"
#include "tuvolo_version.hpp"

namespace {

using namespace config;

using testing_support::data_path;
using testing_support::read_file;
using testing_support::run_tuvolo;
using testing_support::TempDir;

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  for (;;) {
    const std::size_t end = text.find('\n');
    lines.push_back(text.substr(0, end));
    if (end == std::string_view::npos) return lines;
    text.remove_prefix(end + 1);
  }
}

// The help texts as the program prints them after its version line, one
// whole file each under tests/data/help.
std::string help_file(std::string_view name) { return read_file(data_path("help/" + std::string(name))); }

TEST(HelpTexts, HaveTheirExactSizesAndShape) {
  EXPECT_EQ(english_help.size(), 1114u);
  EXPECT_EQ(japanese_help.size(), 1649u);
  for (std::string_view help : {english_help, japanese_help}) {
    EXPECT_EQ(help.front(), '\n');
    EXPECT_NE(help.back(), '\n');
    EXPECT_EQ(help.find('\t'), std::string_view::npos);
    EXPECT_EQ(help.find(" \n"), std::string_view::npos) << "trailing blank";
  }
}

// Every line of both help texts against its file, so that a change shows
// the line it broke.
TEST(HelpTexts, MatchTheirFilesLineByLine) {
  const struct {
    std::string_view help;
    std::string_view file;
  } cases[] = {{english_help, "english.txt"}, {japanese_help, "japanese.txt"}};
  for (const auto& c : cases) {
    const std::string expected = help_file(c.file);
    const auto lines = split_lines(c.help.substr(1));
    const auto expected_lines = split_lines(std::string_view(expected).substr(0, expected.size() - 1));
    EXPECT_EQ(lines.size(), expected_lines.size()) << c.file;
    for (std::size_t i = 0; i < std::min(lines.size(), expected_lines.size()); ++i) {
      EXPECT_EQ(lines[i], expected_lines[i]) << c.file << " line " << i + 1;
    }
    EXPECT_EQ(std::string(c.help.substr(1)) + "\n", expected) << c.file;
  }
}

struct CliCase {
  std::vector<std::string> arguments;
  std::string out;
  std::string err;
};

TEST(CommandLine, HelpVersionAndWarnings) {
  const std::string english = TUVOLO_VERSION_LINE + help_file("english.txt");
  const std::string japanese = TUVOLO_VERSION_LINE + help_file("japanese.txt");
  const CliCase cases[] = {
      {{"-v"}, TUVOLO_VERSION_LINE, ""},
      {{"-h"}, english, ""},
      {{"-hj"}, japanese, ""},
      // Arguments before the request are read and warned about; later ones
      // are not looked at, and no version line is printed a second time.
      {{"-x", "-v", "-y"}, TUVOLO_VERSION_LINE, "invalid length prm : -x\n"},
      {{"-gi=Jazz", "-h", "-bogus=1"}, english, ""},
      {{"-dfx=y", "-DF=x", "-hj"}, japanese, "invalid prm : -dfx=y\ninvalid prm : -DF=x\n"},
      // Comparisons are exact and case-sensitive; short arguments are warned.
      {{"-H", "-V", "--h", "-hj ", "", "-rs=", "-v"},
       TUVOLO_VERSION_LINE,
       "invalid length prm : -H\ninvalid length prm : -V\ninvalid length prm : --h\n"
       "invalid length prm : -hj \ninvalid length prm : \ninvalid length prm : -rs=\n"},
      // Characters are counted as code points: four Japanese letters are short,
      // five are long enough to be an unknown option.
      {{"日本語です", "ラジオ局", "-v"},
       TUVOLO_VERSION_LINE,
       "invalid prm : 日本語です\ninvalid length prm : ラジオ局\n"},
      // Quotes, backslashes and blanks arrive as they were given (on
      // Windows through the quoting of the command line).
      {{"say \"hi\"", "ends in\\", "a\\\\\"b\\", "tab\there", "\\\\server\\share dir\\", "-v"},
       TUVOLO_VERSION_LINE,
       "invalid prm : say \"hi\"\ninvalid prm : ends in\\\ninvalid prm : a\\\\\"b\\\n"
       "invalid prm : tab\there\ninvalid prm : \\\\server\\share dir\\\n"},
      // The help text's own example key is not an option.
      {{"-ds=file.json", "-v"}, TUVOLO_VERSION_LINE, "invalid prm : -ds=file.json\n"},
  };
  TempDir dir;
  for (const CliCase& c : cases) {
    const auto result = run_tuvolo(dir.path(), c.arguments);
    EXPECT_EQ(result.out, c.out) << c.arguments.front();
    EXPECT_EQ(result.err, c.err) << c.arguments.front();
    EXPECT_EQ(result.exit_code, 0) << c.arguments.front();
  }
}

TEST(CommandLine, InvalidUtf8ArgumentsCountEachStrayByteAndPassThrough) {
  SKIP_WITHOUT(byte_arguments);
  TempDir dir;
  // Four stray bytes are four characters: short. Five are long enough.
  const auto result = run_tuvolo(dir.path(), {"\xff\xfe\xfd\xfc", "-q\xff\xfe\xfd", "-v"});
  EXPECT_EQ(result.err, "invalid length prm : \xff\xfe\xfd\xfc\ninvalid prm : -q\xff\xfe\xfd\n");
  EXPECT_EQ(result.exit_code, 0);
}

// The Windows counterpart: a wide command line may hold UTF-16 units that
// are no text, unpaired surrogates. Each is one character and prints as
// U+FFFD. The runner takes them written as UTF-8 sequences of their own;
// no high one here is followed by a low one, which would make a pair.
TEST(CommandLine, UnpairedSurrogatesCountOneEachAndPrintAsReplacementCharacters) {
  SKIP_WITHOUT(utf16_command_line);
  const std::string high = "\xED\xA0\xBD";  // U+D83D alone
  const std::string low = "\xED\xB8\x80";   // U+DE00 alone
  TempDir dir;
  const auto result = run_tuvolo(dir.path(), {low + low + high + high, "-q" + low + low + high, "-v"});
  EXPECT_EQ(result.out, TUVOLO_VERSION_LINE);
  EXPECT_EQ(result.err,
            "invalid length prm : \uFFFD\uFFFD\uFFFD\uFFFD\ninvalid prm : -q\uFFFD\uFFFD\uFFFD\n");
  EXPECT_EQ(result.exit_code, 0);
}

TEST(CommandLine, WarningsAndOutputKeepTheirOrderInOneStream) {
  TempDir dir;
  testing_support::RunOptions merged;
  merged.merge_streams = true;
  const auto result = run_tuvolo(dir.path(), {"-a", "-rs=missing.rsd", "-df=-", "-b"}, merged);
  EXPECT_EQ(result.out, "invalid length prm : -a\ninvalid length prm : -b\n" TUVOLO_VERSION_LINE
                        "read Radio Sure! data...\nsomething bad...file open/" +
                            testing_support::failure_text(testing_support::Failure::missing_file) + "\n");
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.exit_code, 3);
}

TEST(CommandLine, ClosedStandardOutputDoesNotChangeTheExitCode) {
  TempDir dir;
  testing_support::RunOptions closed;
  closed.stdout_target = "closed";
  closed.stderr_target = "closed";
  EXPECT_EQ(run_tuvolo(dir.path(), {"-h"}, closed).exit_code, 0);
}

TEST(CommandLine, FullStandardOutputDoesNotChangeTheExitCode) {
  SKIP_WITHOUT(full_device);
  TempDir dir;
  testing_support::RunOptions full;
  full.stdout_target = testing_support::full_device_path();
  EXPECT_EQ(run_tuvolo(dir.path(), {"-hj"}, full).exit_code, 0);
}

}  // namespace
