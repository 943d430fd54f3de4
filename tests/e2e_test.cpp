// Whole runs of the real binary in a temporary folder: exact standard output,
// standard error, exit code and user station file.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "tuvolo_version.hpp"
#include "support/files.hpp"
#include "support/fixtures.hpp"
#include "support/run.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using testing_support::data_path;
using testing_support::read_file;
using testing_support::run_tuvolo;
using testing_support::RunResult;
using testing_support::TempDir;
using testing_support::utf8_path;
using testing_support::utf8_text;
using testing_support::write_file;

using testing_support::earlier_user_file;
using testing_support::output_to_the_writer;
using testing_support::user_file;
using testing_support::user_file_backup;
using testing_support::written_and_done;
constexpr std::string_view default_rsd = testing_support::default_radiosure_list;
constexpr std::string_view default_list = testing_support::default_station_list;

fs::path examples_path(std::string_view name) { return data_path("../../examples") / name; }

// copy_file throws if the target exists or its folder does not, so folders have to be created
// first and each name can be copied in once. The name is taken as UTF-8 on every platform and may
// contain a subfolder.
void copy_in(const fs::path& from, const fs::path& dir, std::string_view name) {
  fs::copy_file(from, dir / utf8_path(name));
}

void copy_in(const fs::path& from, const TempDir& dir, std::string_view name) { copy_in(from, dir.path(), name); }

// Replaces each identifier of a user station file by "user:UUID" after
// checking its form (version 4, RFC 4122 variant, lowercase) and that no two
// are the same. Any fault is recorded as a test failure.
std::string with_ids_by_form(std::string text) {
  constexpr std::string_view id_lead = "\"id\": \"user:";
  constexpr std::size_t uuid_length = 36;
  std::set<std::string> seen;
  // Searching on from at + 1 stays correct although the text shrinks by 32 characters at each
  // replacement, because the change lies behind the current match.
  for (std::size_t at = text.find(id_lead); at != std::string::npos; at = text.find(id_lead, at + 1)) {
    const std::size_t start = at + id_lead.size();
    const std::string uuid = text.substr(start, uuid_length);
    // A text that ends early gives a shorter substring, which fails the length test. The closing
    // quote is checked as well, so an identifier that is too long is caught too.
    bool good = uuid.size() == uuid_length && start + uuid_length < text.size() && text[start + uuid_length] == '"';
    for (std::size_t i = 0; good && i < uuid.size(); ++i) {
      const bool hyphen_place = i == 8 || i == 13 || i == 18 || i == 23;
      const char c = uuid[i];
      good = hyphen_place ? c == '-' : ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'));
    }
    // The fixed indexes are read only while good still holds, that is, when all 36 characters are
    // there.
    good = good && uuid[14] == '4' && std::string_view("89ab").find(uuid[19]) != std::string_view::npos;
    // Prints one character more than the UUID, so that the message shows what stands where the
    // closing quote belongs.
    EXPECT_TRUE(good) << "identifier " << text.substr(start, uuid_length + 1);
    EXPECT_TRUE(seen.insert(uuid).second) << "identifier used twice: " << uuid;
    // A faulty identifier stays in the text, so a later comparison with the expected file differs
    // at that place too.
    if (good) text.replace(start, uuid_length, "UUID");
  }
  return text;
}

// The fixture pair, under the default names.
void add_fixture_pair(const TempDir& dir) {
  copy_in(data_path("e2e/stations-2022-03-07.rsd"), dir, default_rsd);
  copy_in(data_path("e2e/stations.json"), dir, default_list);
}

// GoogleTest makes a new object of this class for every test, so no test sees the files of
// another.
class EndToEndTest : public testing::Test {
 protected:
  TempDir dir_;
};

// The fixture pair's counts: ten stations read, six new, one already known.
const std::string fixture_summary = output_to_the_writer(10, 6, 1);

// The literal is split after \x91 because a hex escape takes in as many hex digits as follow, and
// the "a" of "and" would be read as one of them.
constexpr std::string_view fixture_line_messages =
    "illigal tsv data? : line no.4\n"
    "(conv tsv to rsdata) station name is none / line.5\n"
    "(conv tsv to rsdata) no stream resource / line.6\n"
    "Radio \xc3\x91" "and\xc3\xba\n"
    "  invalid url => www.nandu.example/live\n";

TEST_F(EndToEndTest, FullRunOverAFixturePair) {
  add_fixture_pair(dir_);
  write_file(dir_ / user_file, earlier_user_file);

  const RunResult run = run_tuvolo(dir_.path(), {});
  EXPECT_EQ(run.out, fixture_summary + std::string(written_and_done));
  EXPECT_EQ(run.err, fixture_line_messages);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(read_file(dir_ / user_file_backup(1)), earlier_user_file);
  EXPECT_EQ(with_ids_by_form(read_file(dir_ / user_file)), read_file(data_path("e2e/expected-ScreamerStations.json")));
}

// Every line fills all six stream columns: the most streams a batch can
// hold, so that a reader that placed a line's streams one slot off would
// write past its room (which the sanitizer build catches) and every stream
// must come out in its column's order.
TEST_F(EndToEndTest, EveryLineWithAllSixStreams) {
  copy_in(data_path("e2e/six_streams.rsd"), dir_, default_rsd);
  const RunResult run = run_tuvolo(dir_.path(), {"-df=-"});
  EXPECT_EQ(run.out, output_to_the_writer(4, 4, 0) + std::string(written_and_done));
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(with_ids_by_form(read_file(dir_ / user_file)),
            read_file(data_path("e2e/six_streams-ScreamerStations.json")));
}

// Names beyond ASCII for the current folder and in every path option, given
// relative and absolute: on Windows they travel as UTF-16 through the
// command line and the wide file functions.
TEST_F(EndToEndTest, NonAsciiFolderAndFileNames) {
  const std::string expected_out = fixture_summary + std::string(written_and_done);
  const std::string expected_file = read_file(data_path("e2e/expected-ScreamerStations.json"));

  // The default names in a current folder named beyond ASCII.
  const fs::path here = dir_.path() / utf8_path("作業 フォルダ-é");
  fs::create_directory(here);
  copy_in(data_path("e2e/stations-2022-03-07.rsd"), here, default_rsd);
  copy_in(data_path("e2e/stations.json"), here, default_list);
  write_file(here / user_file, earlier_user_file);
  RunResult run = run_tuvolo(here, {});
  EXPECT_EQ(run.out, expected_out);
  EXPECT_EQ(run.err, fixture_line_messages);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(read_file(here / user_file_backup(1)), earlier_user_file);
  EXPECT_EQ(with_ids_by_form(read_file(here / user_file)), expected_file);

  // Each file of its own name in a folder of its own name.
  fs::create_directory(here / utf8_path("ラジオ"));
  fs::create_directory(here / utf8_path("出力 ü"));
  copy_in(data_path("e2e/stations-2022-03-07.rsd"), here, "ラジオ/局リスト 2022.rsd");
  copy_in(data_path("e2e/stations.json"), here, "ラジオ/既知の局.json");
  const fs::path user_path = here / utf8_path("出力 ü") / utf8_path("ユーザー局.json");
  write_file(user_path, earlier_user_file);
  run = run_tuvolo(here, {"-rs=ラジオ/局リスト 2022.rsd", "-df=ラジオ/既知の局.json", "-ss=" + utf8_text(user_path)});
  EXPECT_EQ(run.out, expected_out);
  EXPECT_EQ(run.err, fixture_line_messages);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(read_file(here / utf8_path("出力 ü") / utf8_path("ユーザー局.json.1")), earlier_user_file);
  EXPECT_EQ(with_ids_by_form(read_file(user_path)), expected_file);
}

TEST_F(EndToEndTest, SelectionThatKeepsNothingWritesNothing) {
  add_fixture_pair(dir_);
  const RunResult run = run_tuvolo(dir_.path(), {"-gi=No Such Genre"});
  EXPECT_EQ(run.out, output_to_the_writer(10, 0, 0));
  EXPECT_EQ(run.err,
            "illigal tsv data? : line no.4\n"
            "(conv tsv to rsdata) station name is none / line.5\n"
            "cannot convert : Datas is empty. Do nothing !\n");
  EXPECT_EQ(run.exit_code, 4);
  EXPECT_FALSE(fs::exists(dir_ / user_file));
}

// The sample pair in examples/ converts with the default names, as a user
// would first run the program.
TEST_F(EndToEndTest, ExamplesConvertWithTheDefaultNames) {
  copy_in(examples_path(default_rsd), dir_, default_rsd);
  copy_in(examples_path(default_list), dir_, default_list);

  const RunResult run = run_tuvolo(dir_.path(), {});
  EXPECT_EQ(run.out, output_to_the_writer(53, 47, 3) + std::string(written_and_done));
  EXPECT_EQ(run.err,
            "illigal tsv data? : line no.21\n"
            "Radio Debate\n"
            "  invalid url => www.radiodebate.example.ie/live\n"
            "(conv tsv to rsdata) no stream resource / line.32\n"
            "(conv tsv to rsdata) station name is none / line.50\n");
  EXPECT_EQ(run.exit_code, 0);

  const std::string written = with_ids_by_form(read_file(dir_ / user_file));
  std::size_t stations = 0;
  for (std::size_t at = written.find("\"id\": \"user:UUID\""); at != std::string::npos;
       at = written.find("\"id\": \"user:UUID\"", at + 1))
    ++stations;
  EXPECT_EQ(stations, 47u);
  EXPECT_TRUE(written.starts_with("[\n  {\n") && written.ends_with("\n  }\n]"));
}

// A default list of more than 4 GiB, beyond what a 32-bit file offset or
// size holds, opens and is read like any other, on 32-bit systems too. The
// file is sparse, all zero bytes, so it costs no disk space and the reader
// stops at its first byte, which begins no JSON value.
TEST_F(EndToEndTest, DefaultListOfMoreThanFourGibibytesIsRead) {
  copy_in(data_path("e2e/stations-2022-03-07.rsd"), dir_, default_rsd);
  const fs::path list = dir_ / default_list;
  constexpr std::uintmax_t size = (std::uintmax_t{4} << 30) + 1;
  write_file(list, "");
  fs::resize_file(list, size);

  const RunResult run = run_tuvolo(dir_.path(), {});
  EXPECT_EQ(run.out, TUVOLO_VERSION_LINE);
  EXPECT_EQ(run.err, "cannot get station names : expected value at line 1 column 1\n");
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_EQ(fs::file_size(list), size);
  EXPECT_FALSE(fs::exists(dir_ / user_file));
}

}  // namespace
