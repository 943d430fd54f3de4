/*
 * Checks how a tab-separated station list becomes kept stations, complaints and counts, from one
 * record up to a run of the whole program. Small builders write list lines and the expected text
 * that matches them, and a kept station is flattened to one string, so results compare as plain
 * strings. Table cases go through the list reader at several batch sizes, and another test fills
 * batches from a list source directly. Console output is compared exactly, so a capture has to be
 * in place before the reading starts.
 */
#include "radiosure.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "config.hpp"
#include "console.hpp"
#include "pipeline.hpp"
#include "station_name_set.hpp"
#include "support/files.hpp"
#include "support/fixtures.hpp"
#include "support/run.hpp"
#include "support/failure_cause.hpp"
#include "support/system.hpp"
#include "support/fake_disk.hpp"
#include "support/temp_dir.hpp"
#include "support/whole_list.hpp"

namespace {

using namespace arena;
using namespace config;
using namespace radiosure;
using namespace screamer;

using testing_support::Failure;
using testing_support::failure_text;
using testing_support::read_whole_list;
using testing_support::TempDir;

// One list line from its columns, joined by tabs, with its line end.
std::string row(std::initializer_list<std::string_view> columns, std::string_view line_end = "\n") {
  return testing_support::list_row(columns, line_end);
}

// A complete line: web text, extra "-", one good stream in column 6.
std::string good(std::string_view name, std::string_view genre = "Jazz", std::string_view nation = "Japan",
                 std::string_view line_end = "\n") {
  // Eleven columns: five of text, then six for streams, of which the first alone holds an address.
  // The name goes in unchanged, so "Broken\tline" gives twelve columns and is refused by the
  // reader.
  return row({name, "www.example.com", genre, nation, "-", "http://a.example/live", "-", "-", "-", "-", "-"},
             line_end);
}

// The kept station a good() line gives.
std::string kept(std::string_view name, std::string_view genre = "Jazz", std::string_view nation = "Japan") {
  // The two bars before the address enclose the empty extra column, which good() writes as "-".
  // Genre and nation are given here as they should come out, so a line made with "-" is matched by
  // kept("A", "").
  return std::string(name) + "|www.example.com|" + std::string(genre) + "|" + std::string(nation) +
         "||http://a.example/live";
}

// name|website|genre|nation|extra|stream,stream...
std::string describe(const RadioSureStation& station) {
  std::string text;
  for (const std::string_view column : {station.name, station.website, station.genre, station.nation, station.extra})
    (text += column) += '|';
  for (std::size_t i = 0; i < station.streams.size(); ++i) (text += (i == 0 ? "" : ",")) += station.streams[i];
  return text;
}

using testing_support::output_to_the_writer;
using testing_support::radiosure_progress;
using testing_support::station_counts;

struct Selection {
  PatternKind genre_kind = PatternKind::none;
  std::string_view genre = {};
  PatternKind nation_kind = PatternKind::none;
  std::string_view nation = {};
};

// Sets three fields and leaves the rest of the configuration at its defaults. Both pattern lists
// are built even for kind none.
Config config_for(const std::filesystem::path& list, const Selection& selection) {
  Config config;
  config.radiosure_path = list.string();
  config.genre_patterns = PatternList::build(selection.genre_kind, selection.genre).value();
  config.nation_patterns = PatternList::build(selection.nation_kind, selection.nation).value();
  return config;
}

StationNameSet name_set(const std::vector<std::string>& titles) {
  StationNameSet names;
  for (const std::string& title : titles) names.add(title);
  return names;
}

// The numbers of the summary line, in the order station_counts takes them. They need not add up,
// since refused and filtered records are in read alone: {5, 2, 1} leaves two records over, one
// refused by the reader and one without a stream.
struct Counts {
  // Counts records rather than lines of text: a quoted field with a line break in it belongs to
  // one record, a blank line is none, and a record with the wrong number of fields still counts.
  std::uint64_t read = 0;
  std::uint64_t fresh = 0;
  // A known name is counted here for each usable line that has it. Without a usable stream it
  // gives a complaint instead, which is why three lines of Known FM count as two.
  std::uint64_t existing = 0;
};

// One list with what reading it must leave behind. The last two members may be left out by cases
// with no filter and no known names.
struct Case {
  std::string_view what;
  std::string list;
  // The complete error output in order; an empty text asserts that the list draws no complaint.
  std::string_view err;
  Counts counts;
  std::vector<std::string> kept;
  Selection selection = {};
  std::vector<std::string> known = {};
};

// Defined before the table below because that table joins it into its texts, and objects at
// namespace scope in one file are initialised in the order they are defined.
const std::string dashes_6_to_11 = "-\t-\t-\t-\t-\t-";

const std::vector<Case> cases = {
    {"empty file", "", "", {0, 0, 0}, {}},
    {"a first record of 10 fields fixes the count for the rest",
     row({"Ten FM", "w", "Jazz", "Japan", "-", "http://a.example/", "-", "-", "-", "-"}) + good("A") + good("B"),
     "(conv tsv to rsdata) prm count : 10 / line.1\n"
     "illigal tsv data? : line no.2\n"
     "illigal tsv data? : line no.3\n",
     {3, 0, 0},
     {}},
    {"a later record of 12 fields is a reader error",
     good("A") + row({"Twelve", "w", "g", "n", "e", "http://a.example/", "-", "-", "-", "-", "-", "x"}) + good("B"),
     "illigal tsv data? : line no.2\n",
     {3, 2, 0},
     {kept("A"), kept("B")}},
    {"a quoted field across lines counts as one record",
     good("\"Multi\nLine FM\"") +
         row({"Tab FM", "w", "Jazz", "Japan", "\"a\tb\"", "http://a.example/live", "-", "-", "-", "-", "-"}) +
         good("-"),
     "(conv tsv to rsdata) station name is none / line.3\n",
     {3, 2, 0},
     {kept("Multi\nLine FM"), "Tab FM|w|Jazz|Japan|a\tb|http://a.example/live"}},
    {"text after a closing quote, and a quote inside a name",
     good("\"Radio \"One") + good("Radio \"Two\""),
     "",
     {2, 2, 0},
     {kept("Radio One"), kept("Radio \"Two\"")}},
    {"CR, LF and CRLF line ends and blank lines",
     good("A", "Jazz", "Japan", "\r\n") + "\r\n" + good("B", "Jazz", "Japan", "\r") + good("C") + "\n\n" +
         good("", "Jazz", "Japan", "\r\n"),
     "(conv tsv to rsdata) station name is none / line.4\n",
     {4, 3, 0},
     {kept("A"), kept("B"), kept("C")}},
    {"a byte-order mark is not part of the first name",
     "\xEF\xBB\xBF" + good("Bom FM"),
     "",
     {1, 1, 0},
     {kept("Bom FM")}},
    {"invalid UTF-8 in one line",
     good("A") + good("Caf\xC3") + good("Caf\xC3\xA9"),
     "illigal tsv data? : line no.2\n",
     {3, 2, 0},
     {kept("A"), kept("Caf\xC3\xA9")}},
    {"\"-\" is empty in every column; \"--\", \" -\" and blank names stay as written",
     row({"Dash FM", "-", "-", "-", "-", "-", "http://a.example/live", "-", "-", "-", "-"}) +
         row({"--", "--", "--", " -", "--", "http://a.example/live", "-", "-", "-", "-", "-"}) + good("   "),
     "",
     {3, 3, 0},
     {"Dash FM|||||http://a.example/live", "--|--|--| -|--|http://a.example/live", kept("   ")}},
    {"the name check comes before the genre test",
     good("-", "Rock") + good("", "Rock") + good("Rock FM", "Rock"),
     "(conv tsv to rsdata) station name is none / line.1\n"
     "(conv tsv to rsdata) station name is none / line.2\n",
     {3, 0, 0},
     {},
     {PatternKind::include, "Jazz"}},
    {"bad stream columns are skipped, good ones kept as written and in order",
     row({"Mixed FM", "w", "g", "n", "e", "-", "http://b.example/1", "", "radio.example.com/live",
          "http://c.example/2", "-"}) +
         row({"Space FM", "w", "g", "n", "e", " http://a.example/", "-", "-", "-", "-", "-"}),
     "Mixed FM\n  invalid url => radio.example.com/live\n",
     {2, 2, 0},
     {"Mixed FM|w|g|n|e|http://b.example/1,http://c.example/2", "Space FM|w|g|n|e| http://a.example/"}},
    {"no usable stream",
     "Empty FM\tw\tg\tn\te\t" + dashes_6_to_11 + "\n" +
         row({"Bad FM", "w", "g", "n", "e", "radio.example.com/live", "", "-", "www.example.org", "-", "-"}) +
         "Blank FM\tw\tg\tn\te\t\t\t\t\t\t\n",
     "(conv tsv to rsdata) no stream resource / line.1\n"
     "Bad FM\n  invalid url => radio.example.com/live\n"
     "Bad FM\n  invalid url => www.example.org\n"
     "(conv tsv to rsdata) no stream resource / line.2\n"
     "(conv tsv to rsdata) no stream resource / line.3\n",
     {3, 0, 0},
     {}},
    {"a header line is checked like a station",
     row({"Name", "Website", "Genre", "Country", "Extra", "Stream1", "Stream2", "Stream3", "Stream4", "Stream5",
          "Stream6"}),
     "Name\n  invalid url => Stream1\nName\n  invalid url => Stream2\nName\n  invalid url => Stream3\n"
     "Name\n  invalid url => Stream4\nName\n  invalid url => Stream5\nName\n  invalid url => Stream6\n"
     "(conv tsv to rsdata) no stream resource / line.1\n",
     {1, 0, 0},
     {}},
    {"genre include with nation exclude; dropped lines say nothing",
     good("A", "Smooth Jazz", "Japan") + good("B", "Rock", "Japan") + good("C", "-", "Japan") +
         good("D", "Jazz", "Germany") +
         row({"E", "w", "Rock", "Japan", "e", "radio.example.com/live", "-", "-", "-", "-", "-"}) +
         row({"F", "w", "Jazz", "Germany", "e", "-", "-", "-", "-", "-", "-"}) + good("G", "Jazz", "-"),
     "",
     {7, 2, 0},
     {kept("A", "Smooth Jazz"), kept("G", "Jazz", "")},
     {PatternKind::include, "Jazz", PatternKind::exclude, "Germany"}},
    {"genre exclude keeps empty genres and is case-sensitive",
     good("A", "-") + good("B", "Hard Rock") + good("C", "rock"),
     "",
     {3, 2, 0},
     {kept("A", ""), kept("C", "rock")},
     {PatternKind::exclude, "Rock"}},
    {"an empty include item admits every genre",
     good("A", "-") + good("B", "Rock"),
     "",
     {2, 2, 0},
     {kept("A", ""), kept("B", "Rock")},
     {PatternKind::include, "Jazz,"}},
    {"an empty exclude item drops every nation",
     good("A", "Jazz", "-") + good("B", "Jazz", "Japan"),
     "",
     {2, 0, 0},
     {},
     {PatternKind::none, "", PatternKind::exclude, ",Nowhere"}},
    {"duplicates against the name set: byte for byte, each occurrence counted",
     good("Known FM") + good("known fm") + good("Known FM ") + good("Known FM") +
         "Known FM\tw\tg\tn\te\t" + dashes_6_to_11 + "\n" + good("Twice FM") + good("Twice FM"),
     "(conv tsv to rsdata) no stream resource / line.5\n",
     {7, 4, 2},
     {kept("known fm"), kept("Known FM "), kept("Twice FM"), kept("Twice FM")},
     {},
     {"Known FM", "Other FM"}},
    {"five lines: a reader error, no stream, one known, two new",
     good("New 1") + good("Broken\tline") + "No Stream\tw\tg\tn\te\t" + dashes_6_to_11 + "\n" +
         good("Known FM") + good("New 2"),
     "illigal tsv data? : line no.2\n(conv tsv to rsdata) no stream resource / line.3\n",
     {5, 2, 1},
     {kept("New 1"), kept("New 2")},
     {},
     {"Known FM"}},
};

// Every size of batch gives the same output: batches of one line, of a few
// lines (so that a case's lines fall into several batches) and of many.
constexpr std::size_t batch_sizes[] = {1, 2, 3, 1024};

std::string describe(std::size_t lines_per_batch) { return std::to_string(lines_per_batch) + " lines per batch"; }

TEST(ReadRsdata, MessagesCountsAndKeptStations) {
  TempDir dir;
  for (const std::size_t lines_per_batch : batch_sizes) {
    SCOPED_TRACE(describe(lines_per_batch));
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      const auto list = dir / "list.rsd";
      testing_support::write_file(list, c.list);
      const Config config = config_for(list, c.selection);

      // A new capture for each read, placed before it, so that the comparisons below see the
      // output of this case alone.
      console::Capture capture;
      auto stations = read_whole_list(config, name_set(c.known), lines_per_batch);
      ASSERT_TRUE(stations.has_value()) << stations.error().text;
      EXPECT_EQ(capture.out(),
                std::string(radiosure_progress) + station_counts(c.counts.read, c.counts.fresh, c.counts.existing));
      EXPECT_EQ(capture.err(), c.err);
      std::vector<std::string> described;
      for (const RadioSureStation& station : stations->stations) described.push_back(describe(station));
      EXPECT_EQ(described, c.kept);
    }
  }
}

// A long list with every kind of line again and again: the complaints keep
// their line numbers and file order, and the stations theirs, however the
// lines are spread over batches.
TEST(ReadRsdata, LongListIsTheSameForEveryBatchSize) {
  TempDir dir;
  std::string list;
  std::vector<std::string> titles;
  for (int i = 0; i < 3000; ++i) {
    const std::string name = "Station " + std::to_string(i);
    // Remainders 0 and 5 give plain lines with CRLF ends, 1 a bad address ahead of a good one in
    // the last column, 2 a nameless line, 3 a name that is already known, 4 a quoted name over two
    // lines of text, and 6 a tab in the name that makes twelve columns.
    switch (i % 7) {
      case 6: list += good(name + "\tbroken"); break;
      case 1: list += row({name, "w", "g", "n", "e", "radio.example.com/" + std::to_string(i), "-", "-", "-", "-",
                          "http://b.example/"}); break;
      case 2: list += good("-"); break;
      case 3: list += good(name); titles.push_back(name); break;
      case 4: list += good("\"" + name + "\nsecond line\""); break;
      default: list += good(name, "Jazz", "Japan", "\r\n"); break;
    }
  }
  const auto path = dir / "long.rsd";
  testing_support::write_file(path, list);
  const Config config = config_for(path, {});
  const StationNameSet names = name_set(titles);

  const auto read_with = [&](std::size_t lines_per_batch) {
    console::Capture capture;
    auto stations = read_whole_list(config, names, lines_per_batch);
    std::string described = capture.out() + capture.err();
    if (stations) {
      for (const RadioSureStation& station : stations->stations) described += describe(station) + "\n";
    }
    return described;
  };
  const std::string expected = read_with(1);
  // Checked by itself, because equal results for different batch sizes could still be equally
  // wrong. 3000 is 428 rounds of seven and four lines more, so remainders 0 to 3 come 429 times
  // and 4 to 6 come 428 times. New stations come from remainders 0, 1, 4 and 5: 429 + 429 + 428 +
  // 428 = 1714; known ones from remainder 3: 429.
  EXPECT_NE(expected.find(station_counts(3000, 1714, 429)), std::string::npos)
      << expected.substr(0, 300);
  // Five shares no factor with the cycle of seven, so over the list each kind of line comes at
  // each place in a batch.
  for (const std::size_t lines_per_batch : {std::size_t{5}, std::size_t{1024}, radiosure::lines_per_batch * 4}) {
    SCOPED_TRACE(describe(lines_per_batch));
    EXPECT_EQ(read_with(lines_per_batch), expected);
  }
}

// A batch ends at whichever limit comes first: the number of lines asked
// for, or the bytes of text (lines of 150 KB: two fill the 256 KiB a batch
// holds), so that the batches in flight stay small however long the lines.
TEST(ListSource, FillsABatchUpToTheLineLimitOrTheTextLimit) {
  TempDir dir;
  struct Case {
    const char* what;
    std::size_t lines;
    std::size_t name_bytes;
    std::size_t lines_per_batch;
    std::vector<std::size_t> batch_sizes;
  };
  // Asking for no lines still gives one a batch, so the reading moves on. With names of 150 KiB
  // the limit is looked at between lines: after one line the text is below 256 KiB and a second is
  // taken, after two it is above and the batch ends, hence 2, 2, 1.
  const Case cases[] = {
      {"short lines, three a batch", 10, 10, 3, {3, 3, 3, 1}},
      {"short lines, none asked for", 3, 10, 0, {1, 1, 1}},
      {"long lines", 5, 150 * 1024, radiosure::lines_per_batch, {2, 2, 1}},
      {"long lines, one a batch", 2, 150 * 1024, 1, {1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string list;
    for (std::size_t i = 0; i < c.lines; ++i) list += good(std::string(c.name_bytes, 'a' + static_cast<char>(i)));
    const auto path = dir / "batches.rsd";
    testing_support::write_file(path, list);
    console::Capture capture;
    auto source = ListSource::open(config_for(path, {}));
    ASSERT_TRUE(source.has_value());
    std::vector<std::size_t> sizes;
    LineBatch batch;
    // Ends when fill reports no more, or once there are more batches than lines, so that a source
    // that repeats itself fails the comparison below instead of looping.
    for (bool more = true; more && sizes.size() <= c.lines;) {
      // The same batch is passed each time, so the sizes are right only if fill drops the lines of
      // the call before.
      more = source->fill(batch, c.lines_per_batch);
      if (!batch.items.empty()) sizes.push_back(batch.items.size());
      // A batch just under the limit takes one more whole line, so its text may pass the limit by
      // one name and the short columns beside it, for which 128 bytes are enough.
      EXPECT_LE(batch.text.size(), radiosure::batch_text_limit + c.name_bytes + 128);
    }
    EXPECT_EQ(sizes, c.batch_sizes);
  }
}

// A single line through conv_tsv_to_rsdata: the station's texts are its
// own copies, and a rejected line prints its complaint at once.
TEST(ConvTsvToRsdata, KeepsCopiesAndComplainsAtOnce) {
  std::vector<std::string> columns = {"Copy FM", "w", "g", "n", "e", "http://a.example/", "bad", "-", "-", "-", "-"};
  tsv::Record record;
  for (const std::string& column : columns) record.fields.push_back(column);
  TextArena texts;
  console::Capture capture;
  const auto station = conv_tsv_to_rsdata(record, 7, Config{}, texts);
  // Changes the strings the record was built from before the station is looked at; a station that
  // still referred to them would now read "overwritten".
  columns.assign(columns.size(), "overwritten");
  ASSERT_TRUE(station.has_value());
  EXPECT_EQ(describe(*station), "Copy FM|w|g|n|e|http://a.example/");
  EXPECT_EQ(capture.err(), "Copy FM\n  invalid url => bad\n");

  // With three fields the line is refused for its count. The capture still holds the first
  // complaint, so the comparison below expects both, and the number 8 passed in appears in the new
  // one.
  record.fields.resize(3);
  EXPECT_FALSE(conv_tsv_to_rsdata(record, 8, Config{}, texts).has_value());
  EXPECT_EQ(capture.err(), "Copy FM\n  invalid url => bad\n(conv tsv to rsdata) prm count : 3 / line.8\n");
}

TEST(ReadRsdata, UnopenableFileIsTheOnlyOpenFailure) {
  TempDir dir;
  console::Capture capture;
  auto stations = read_whole_list(config_for(dir / "missing.rsd", {}), StationNameSet{});
  ASSERT_FALSE(stations.has_value());
  EXPECT_EQ(stations.error().text, "file open/" + failure_text(Failure::missing_file));
  EXPECT_EQ(stations.error().cause, testing_support::failure_cause(Failure::missing_file));
  // The progress line is all there is: a list that does not open gives no counts, unlike one that
  // fails while being read.
  EXPECT_EQ(capture.out(), "read Radio Sure! data...\n");
  EXPECT_EQ(capture.err(), "");
}

// Uses a folder as the list, which on some systems opens like a file and then fails at the first
// read. The failed read still counts as one record and draws a reader complaint, and the counts
// are printed before the run gives up.
TEST(ReadRsdata, ReadErrorAfterOpeningFailsAfterTheSummary) {
  if (!testing_support::folder_opens_for_reading()) {
    GTEST_SKIP() << "a folder does not open as a file here, and no other file fails after opening";
  }
  TempDir dir;
  constexpr pipeline::Plan plans[] = {{.workers = 0, .lines_per_batch = 1}, {.workers = 3, .lines_per_batch = 2}};
  for (const pipeline::Plan& plan : plans) {
    SCOPED_TRACE(plan.workers);
    testing_support::FakeDisk disk;
    // Reports success without writing any random bytes, which is enough because the run ends at
    // the reading stage.
    const converter::RandomSource no_random = [](std::span<std::uint8_t>) -> std::expected<void, platform::SystemError> {
      return {};
    };
    console::Capture capture;
    auto passed = pipeline::convert_list(config_for(dir.path(), {}), StationNameSet{}, no_random, disk, plan);
    ASSERT_FALSE(passed.has_value());
    EXPECT_EQ(passed.error().stage, pipeline::Stage::radiosure);
    EXPECT_EQ(passed.error().error.text, "file read/" + failure_text(Failure::folder_read));
    EXPECT_EQ(passed.error().error.cause, testing_support::failure_cause(Failure::folder_read));
    EXPECT_EQ(capture.out(), std::string(radiosure_progress) + station_counts(1, 0, 0));
    EXPECT_EQ(capture.err(), "illigal tsv data? : line no.1\n");
  }
}

// ---- End-to-end: the real binary, the duplicate check switched off. ----

// A dirty list (byte-order mark, CRLF, a quoted line break, a blank line)
// in which no line survives: the run ends at the writer's refusal of an
// empty list, so every line of output is fixed.
TEST(RadiosureRun, DirtyListWithNothingKept) {
  TempDir dir;
  const auto result = testing_support::run_tuvolo(
      dir.path(), {"-df=-", "-rs=" + testing_support::data_path("radiosure/nothing_kept.rsd").string()});
  EXPECT_EQ(result.out, output_to_the_writer(6, 0, 0));
  EXPECT_EQ(result.err,
            "(conv tsv to rsdata) no stream resource / line.1\n"
            "illigal tsv data? : line no.2\n"
            "(conv tsv to rsdata) station name is none / line.3\n"
            "Bad Stream FM\n  invalid url => radio.example.com/live\n"
            "(conv tsv to rsdata) no stream resource / line.4\n"
            "illigal tsv data? : line no.5\n"
            "(conv tsv to rsdata) no stream resource / line.6\n"
            "cannot convert : Datas is empty. Do nothing !\n");
  EXPECT_EQ(result.exit_code, 4);
}

// Stations kept, chosen by the genre and nation options of the command
// line, through the whole run.
TEST(RadiosureRun, SelectionFromTheCommandLine) {
  struct SelectionCase {
    std::vector<std::string> options;
    std::string out;  // the run's output through the conversion
    std::string err;  // this stage's messages
  };
  const std::string bad_url = "Jazz Berlin\n  invalid url => radio.example.com/live\n";
  // Of the four stations three are Jazz, one of these from Germany. Jazz Berlin complains about
  // its bad address in the two runs that let it through, and is silent once -ne=Germany or
  // -ge=Jazz drops it before its streams are looked at.
  const SelectionCase run_cases[] = {
      {{}, output_to_the_writer(4, 4, 0), bad_url},
      {{"-gi=Jazz"}, output_to_the_writer(4, 3, 0), bad_url},
      {{"-gi=Jazz", "-ne=Germany"}, output_to_the_writer(4, 2, 0), ""},
      {{"-ge=Jazz"}, output_to_the_writer(4, 1, 0), ""},
  };
  for (const SelectionCase& c : run_cases) {
    std::vector<std::string> args{"-df=-", "-rs=" + testing_support::data_path("radiosure/mixed.rsd").string()};
    args.insert(args.end(), c.options.begin(), c.options.end());
    SCOPED_TRACE(testing::PrintToString(c.options));
    TempDir dir;
    const auto result = testing_support::run_tuvolo(dir.path(), args);
    EXPECT_EQ(result.out, c.out + std::string(testing_support::written_and_done));
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(result.exit_code, 0);
  }
}

}  // namespace
