/*
 * Runs the station list writer on real files and compares the written bytes, the console output
 * and the reported failure with what the tests expect. The expected text is built by separate code
 * in this file, so it does not lean on the writer's own escaping or separators. Runs go through
 * write(), which captures the console around a single call. Writing to a name that already holds a
 * file turns that file into a backup, so loops over several cases remove the earlier file or take
 * a new folder.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "console.hpp"
#include "platform.hpp"
#include "screamer_write.hpp"
#include "support/files.hpp"
#include "support/failure_cause.hpp"
#include "support/system.hpp"
#include "support/temp_dir.hpp"
#include "support/whole_list.hpp"

namespace {

using namespace screamer;

namespace fs = std::filesystem;
using testing_support::Failure;
using testing_support::failure_text;
using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;
using namespace std::string_view_literals;

// At namespace scope because a station only refers to its tags and sources: jazz_station() returns
// one that points at these arrays, and as locals of that function they would be gone before the
// writer reads them.
constexpr std::string_view jazz_tags[] = {"Jazz", "User"};
constexpr std::string_view jazz_sources[] = {"http://stream.example/jazz"};

UserStation jazz_station() {
  return UserStation{"user:0f8c2d4e-1a2b-4c3d-9e4f-5a6b7c8d9e0f", "Jazz FM", "http://jazz.example/", jazz_tags,
                     jazz_sources};
}

// Leaves out the separator ahead of a station, so the text fits at any place in a list. It is 234
// bytes long; with the two bytes of "[\n" or ",\n" each station adds 236, and 20000 of them make a
// file of 20000 * 236 + 2 = 4720002 bytes.
constexpr std::string_view jazz_text =
    "  {\n"
    "    \"id\": \"user:0f8c2d4e-1a2b-4c3d-9e4f-5a6b7c8d9e0f\",\n"
    "    \"title\": \"Jazz FM\",\n"
    "    \"websiteUrl\": \"http://jazz.example/\",\n"
    "    \"tags\": [\n"
    "      \"Jazz\",\n"
    "      \"User\"\n"
    "    ],\n"
    "    \"sources\": [\n"
    "      \"http://stream.example/jazz\"\n"
    "    ]\n"
    "  }";

struct WriteResult {
  failure::Result<void> result;
  std::string out;
  std::string err;
};

// Writes through the writer's steps, stations_per_write stations formatted
// and written at a time (a batch of the pass, by default).
WriteResult write(const std::vector<UserStation>& stations, const fs::path& path,
                  std::size_t stations_per_write = 1024) {
  console::Capture capture;
  auto result = testing_support::write_whole_list(stations, path.string(), platform::system_disk(), stations_per_write);
  return {std::move(result), capture.out(), capture.err()};
}

std::string describe(std::size_t stations_per_write) {
  return "stations per write " + std::to_string(stations_per_write);
}

TEST(ScreamerWriteTest, ExactBytesOfASmallFile) {
  TempDir dir;
  constexpr std::string_view user_only[] = {"User"};
  constexpr std::string_view two_sources[] = {"http://s1.example/", "http://s2.example/;"};
  const std::vector<UserStation> stations = {
      jazz_station(),
      UserStation{"user:00000000-0000-4000-8000-000000000000", "", "http://127.0.0.1/", {}, {}},
      UserStation{"user:ffffffff-ffff-4fff-bfff-ffffffffffff", "Radio \xe6\x97\xa5\xe6\x9c\xac",
                  "https://example.jp/a/b", user_only, two_sources},
  };
  const WriteResult written = write(stations, dir / "out.json");
  ASSERT_TRUE(written.result) << written.result.error().text;
  EXPECT_EQ(written.out, "write Screamer Radio data...\n");
  EXPECT_EQ(written.err, "");

  // An empty list stays on its line as [], a filled one gets a line for each entry. The last
  // station has no comma after it, and the file ends at the closing bracket, without a line break.
  const std::string expected = std::string("[\n") + std::string(jazz_text) +
                               ",\n"
                               "  {\n"
                               "    \"id\": \"user:00000000-0000-4000-8000-000000000000\",\n"
                               "    \"title\": \"\",\n"
                               "    \"websiteUrl\": \"http://127.0.0.1/\",\n"
                               "    \"tags\": [],\n"
                               "    \"sources\": []\n"
                               "  },\n"
                               "  {\n"
                               "    \"id\": \"user:ffffffff-ffff-4fff-bfff-ffffffffffff\",\n"
                               "    \"title\": \"Radio \xe6\x97\xa5\xe6\x9c\xac\",\n"
                               "    \"websiteUrl\": \"https://example.jp/a/b\",\n"
                               "    \"tags\": [\n"
                               "      \"User\"\n"
                               "    ],\n"
                               "    \"sources\": [\n"
                               "      \"http://s1.example/\",\n"
                               "      \"http://s2.example/;\"\n"
                               "    ]\n"
                               "  }\n"
                               "]";
  EXPECT_EQ(read_file(dir / "out.json"), expected);
}

TEST(ScreamerWriteTest, EscapesEverySpecialCharacterClass) {
  struct Case {
    std::string_view text;
    std::string_view written;
  };
  // Quote, backslash and control characters below 0x20 are escaped; 0x7f, the slash, the
  // characters special to HTML and UTF-8 sequences pass through as they are. The text that starts
  // with a zero byte needs its sv suffix: as a plain literal its length would be counted up to
  // that first zero, and the case would test an empty string.
  const Case cases[] = {
      {"say \"hi\"", R"("say \"hi\"")"},
      {"back\\slash", R"("back\\slash")"},
      {"\b\t\n\f\r", R"("\b\t\n\f\r")"},
      {"\x00\x01\x0b\x0e\x1f"sv, R"("\u0000\u0001\u000b\u000e\u001f")"},
      {"a/b \x7f", "\"a/b \x7f\""},
      {"caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x8e\xb5", "\"caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x8e\xb5\""},
      {"'<>&", "\"'<>&\""},
  };
  TempDir dir;
  for (const Case& c : cases) {
    const std::string text(c.text);
    const std::string written(c.written);
    const std::string_view list[] = {text};
    const std::vector<UserStation> stations = {UserStation{text, text, text, list, list}};
    ASSERT_TRUE(write(stations, dir / "out.json").result);
    const std::string expected = "[\n  {\n    \"id\": " + written + ",\n    \"title\": " + written +
                                 ",\n    \"websiteUrl\": " + written + ",\n    \"tags\": [\n      " + written +
                                 "\n    ],\n    \"sources\": [\n      " + written + "\n    ]\n  }\n]";
    EXPECT_EQ(read_file(dir / "out.json"), expected) << "text: " << written;
    // Otherwise the next case would find an earlier file and move it to a backup, a step this test
    // is not about.
    fs::remove(dir / "out.json");
  }
}

// The escape of one byte, written out from the rules, to check every byte
// value at many places inside longer texts.
std::string expected_escape(unsigned char byte) {
  switch (byte) {
    case '"': return "\\\"";
    case '\\': return "\\\\";
    case '\b': return "\\b";
    case '\t': return "\\t";
    case '\n': return "\\n";
    case '\f': return "\\f";
    case '\r': return "\\r";
    default: break;
  }
  // This includes 0x80 and above, so a multi-byte UTF-8 character comes out unchanged although it
  // is handled byte by byte. The parameter has to be unsigned: as a signed char such bytes would
  // be negative and be taken for control characters.
  if (byte >= 0x20) return std::string(1, static_cast<char>(byte));
  constexpr std::string_view hex = "0123456789abcdef";
  return std::string("\\u00") + hex[byte >> 4] + hex[byte & 0x0F];
}

TEST(ScreamerWriteTest, EveryByteValueAtEveryPlaceOfAWord) {
  std::vector<std::string> tags;
  std::string expected_tags;
  for (int value = 0; value < 256; ++value) {
    const auto byte = static_cast<unsigned char>(value);
    // The place moves on with the value, so neighbouring values are tested at different offsets,
    // over a range longer than two 8-byte words. The quote, value 34, comes after 34 % 19 = 15
    // bytes.
    const std::string before(static_cast<std::size_t>(value % 19), 'a');  // 0 to 18 bytes ahead of it
    tags.push_back(before + static_cast<char>(byte) + "bcdefghij");
    expected_tags += (value == 0 ? "\n      \"" : ",\n      \"") + before + expected_escape(byte) + "bcdefghij\"";
  }
  // Made only once the vector is full: a push_back that reallocates moves the strings, and a view
  // of a short one, whose bytes lie inside the string object, would dangle.
  const std::vector<std::string_view> tag_views(tags.begin(), tags.end());
  UserStation station = jazz_station();
  station.tags = tag_views;
  TempDir dir;
  ASSERT_TRUE(write({station}, dir / "out.json").result);
  const std::string text = read_file(dir / "out.json");
  const std::string tags_member = "    \"tags\": [" + expected_tags + "\n    ],\n";
  EXPECT_NE(text.find(tags_member), std::string::npos) << text;
}

// Several times what the write buffer holds, in many pieces and in one
// piece, so that text crosses buffer boundaries both ways and the buffers
// take turns.
TEST(ScreamerWriteTest, LongListsAndLongTextsAreWrittenWhole) {
  TempDir dir;
  // At the default of 1024 stations per write this takes 20 batches, the last with 20000 - 19 *
  // 1024 = 544 stations.
  const std::vector<UserStation> many(20000, jazz_station());
  ASSERT_TRUE(write(many, dir / "many.json").result);
  std::string expected = "[";
  for (std::size_t i = 0; i < many.size(); ++i) {
    expected += i == 0 ? "\n" : ",\n";
    expected += jazz_text;
  }
  expected += "\n]";
  EXPECT_EQ(read_file(dir / "many.json"), expected);

  // A single title of 400000 * 6 = 2400000 bytes. Two in every six bytes need a backslash, so its
  // written form grows to 400000 * 8 = 3200000 bytes.
  std::string long_title;
  std::string long_written;
  for (int i = 0; i < 400000; ++i) {
    long_title += "abcd\"\n";
    long_written += "abcd\\\"\\n";
  }
  UserStation station = jazz_station();
  station.title = long_title;
  ASSERT_TRUE(write({station}, dir / "long.json").result);
  std::string expected_long = "[\n" + std::string(jazz_text) + "\n]";
  const std::string_view short_title = "\"Jazz FM\"";
  expected_long.replace(expected_long.find(short_title), short_title.size(), "\"" + long_written + "\"");
  EXPECT_EQ(read_file(dir / "long.json"), expected_long);
}

// Stations of varied shape for the writer's batch sizes: texts of different
// lengths with a byte to escape at a different place in each, zero to three
// tags and sources. The texts live as long as the list.
class VariedStations {
 public:
  explicit VariedStations(std::size_t count) {
    constexpr std::string_view specials = "\"\\\n\t\x01\x1f\x7f\xc3\xa9";
    for (std::size_t i = 0; i < count; ++i) {
      std::string title = "Station " + std::to_string(i) + std::string(i % 37, 'x');
      // The position is below the length, so the special byte never comes last. For i = 12 the
      // title is "Station 12" and twelve x, 22 bytes in all; special 12 % 9 = 3, the tab, goes in
      // at offset 12, after the second x.
      title.insert(i % title.size(), 1, specials[i % specials.size()]);
      const std::string_view id = keep("user:" + std::to_string(i * 7919));
      const std::string_view website = keep(i % 5 == 0 ? "" : "http://site" + std::to_string(i) + ".example/");
      // This reference is still used when the station is built, after the second emplace_back
      // below. A deque keeps it valid, where a vector of lists could have moved its elements.
      std::vector<std::string_view>& tags = lists_.emplace_back();
      for (std::size_t t = 0; t < i % 4; ++t) tags.push_back(keep("tag\\" + std::to_string(t) + "\""));
      // One step ahead of the tags, so the counts differ: i = 3 gives three tags and no sources, i
      // = 4 no tags and one source.
      std::vector<std::string_view>& sources = lists_.emplace_back();
      for (std::size_t s = 0; s < (i + 1) % 4; ++s)
        sources.push_back(keep("http://stream.example/" + std::to_string(i) + "/" + std::to_string(s)));
      // Both lists must be complete by now: the station refers to their entries in place, and a
      // later push_back could move them.
      stations_.push_back(UserStation{id, keep(std::move(title)), website, tags, sources});
    }
  }

  const std::vector<UserStation>& stations() const { return stations_; }

  // The whole file as the writer should make it, built here byte by byte.
  std::string expected_file() const {
    std::string text = "[";
    for (std::size_t i = 0; i < stations_.size(); ++i) {
      const UserStation& station = stations_[i];
      text += i == 0 ? "\n" : ",\n";
      text += "  {\n    \"id\": " + quoted(station.id) + ",\n    \"title\": " + quoted(station.title) +
              ",\n    \"websiteUrl\": " + quoted(station.websiteUrl) + ",\n    \"tags\": " + list(station.tags) +
              ",\n    \"sources\": " + list(station.sources) + "\n  }";
    }
    return text + "\n]";
  }

 private:
  // Stores the text for the life of the object and returns a view of it. Texts built in the
  // constructor must pass through here, as stations own none.
  std::string_view keep(std::string text) { return texts_.emplace_back(std::move(text)); }

  static std::string quoted(std::string_view text) {
    std::string escaped = "\"";
    for (const char c : text) escaped += expected_escape(static_cast<unsigned char>(c));
    return escaped + "\"";
  }

  static std::string list(std::span<const std::string_view> entries) {
    if (entries.empty()) return "[]";
    std::string text = "[";
    for (std::size_t i = 0; i < entries.size(); ++i)
      text += (i == 0 ? "\n      " : ",\n      ") + quoted(entries[i]);
    return text + "\n    ]";
  }

  std::deque<std::string> texts_;  // a deque: the views into it stay valid as it grows
  std::deque<std::vector<std::string_view>> lists_;
  std::vector<UserStation> stations_;
};

// Where two long texts first differ, with a little of each from there: a
// whole file in a failure message would drown the difference.
std::string first_difference(std::string_view actual, std::string_view expected) {
  // The form with both ends stops at the shorter text. If one text is the beginning of the other,
  // the offset equals the shorter length, and substr() at exactly the end gives an empty string
  // rather than throwing.
  const auto [at, _] = std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end());
  const auto offset = static_cast<std::size_t>(at - actual.begin());
  return "first difference at byte " + std::to_string(offset) + " of " + std::to_string(actual.size()) +
         " (expected " + std::to_string(expected.size()) + "): \"" + std::string(actual.substr(offset, 40)) +
         "\" instead of \"" + std::string(expected.substr(offset, 40)) + "\"";
}

// Every division of the text gives the same bytes: batches of one station
// (the buffers go round many times), of a few, of some hundred, and one
// batch for the whole list.
TEST(ScreamerWriteTest, EveryBatchSizeWritesTheSameBytes) {
  // This makes 3000 writes of one station, 429 of up to 7 (the last with 4), 12 of up to 256 (the
  // last with 184), and one write at 5000, which is more than the list holds.
  const VariedStations varied(3000);
  const std::string expected = varied.expected_file();
  TempDir dir;
  for (const std::size_t stations_per_write : {1, 7, 256, 5000}) {
    SCOPED_TRACE(describe(stations_per_write));
    fs::remove(dir / "out.json");
    const WriteResult written = write(varied.stations(), dir / "out.json", stations_per_write);
    ASSERT_TRUE(written.result) << written.result.error().text;
    const std::string text = read_file(dir / "out.json");
    EXPECT_TRUE(text == expected) << first_difference(text, expected);
  }
}

TEST(ScreamerWriteTest, EmptyListIsRefusedWithoutTouchingAnything) {
  TempDir dir;
  write_file(dir / "out.json", "old");
  // The refusal has to come before the progress line and before the backup step, hence the checks
  // for empty output and for no out.json.1.
  const WriteResult written = write({}, dir / "out.json");
  ASSERT_FALSE(written.result);
  EXPECT_EQ(written.result.error().text, "Datas is empty. Do nothing !");
  EXPECT_EQ(written.out, "");
  EXPECT_EQ(written.err, "");
  EXPECT_EQ(read_file(dir / "out.json"), "old");
  EXPECT_FALSE(fs::exists(dir / "out.json.1"));
}

TEST(ScreamerWriteTest, OldFileMovesToTheLowestFreeBackupName) {
  struct Case {
    std::string_view what;
    bool file_exists;
    std::vector<std::string> regular_backups;  // present before the run
    std::vector<std::string> folder_backups;
    std::string backup;  // where the old file ends up; empty: no backup
    std::string err;
  };
  // A regular file at a candidate name is passed over without a message; a folder there makes the
  // rename fail, which adds a line to the error stream before the next number is tried. In the gap
  // case the search goes up from 1 and takes 2, the first free number, not 4, one past the
  // highest.
  const Case cases[] = {
      {"no earlier file", false, {}, {}, "", ""},
      {"no backups yet", true, {}, {}, "out.json.1", ""},
      {"gap at 2", true, {"out.json.1", "out.json.3"}, {}, "out.json.2", ""},
      {"a folder at 1", true, {}, {"out.json.1"}, "out.json.2",
       "rename fail(1) : " + failure_text(Failure::folder_in_the_way) + "\n"},
      {"98 taken", true, {}, {}, "out.json.99", ""},  // regular backups filled in below
  };
  for (Case c : cases) {
    SCOPED_TRACE(c.what);
    if (c.what == "98 taken")
      for (int n = 1; n <= 98; ++n) c.regular_backups.push_back("out.json." + std::to_string(n));
    TempDir dir;
    if (c.file_exists) write_file(dir / "out.json", "earlier file");
    // Each backup holds its own name, so the check after the run notices if one was overwritten or
    // swapped.
    for (const std::string& name : c.regular_backups) write_file(dir / name, "backup " + name);
    for (const std::string& name : c.folder_backups) fs::create_directory(dir / name);

    const WriteResult written = write({jazz_station()}, dir / "out.json");
    ASSERT_TRUE(written.result) << written.result.error().text;
    EXPECT_EQ(written.out, "write Screamer Radio data...\n");
    EXPECT_EQ(written.err, c.err);
    EXPECT_EQ(read_file(dir / "out.json"), "[\n" + std::string(jazz_text) + "\n]");
    if (!c.backup.empty()) {
      EXPECT_EQ(read_file(dir / c.backup), "earlier file");
    }
    for (const std::string& name : c.regular_backups) EXPECT_EQ(read_file(dir / name), "backup " + name);
    for (const std::string& name : c.folder_backups) EXPECT_TRUE(fs::is_directory(dir / name));
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir.path())) ++entries;
    // The count also catches leftovers under names not listed in the case, such as a temporary
    // file. In the gap case the new file, two old backups and the new backup make 1 + 2 + 0 + 1 =
    // 4.
    EXPECT_EQ(entries, 1 + c.regular_backups.size() + c.folder_backups.size() + (c.backup.empty() ? 0 : 1));
  }
}

TEST(ScreamerWriteTest, NoFreeBackupNameLeavesEverythingInPlace) {
  struct Case {
    std::string_view what;
    bool folders;  // candidates taken by folders (refused renames) or by files (skipped)
  };
  // Both end in the same failure, but the error stream differs: folders cause 99 lines for refused
  // renames ahead of the closing line, files cause none.
  for (const Case c : {Case{"all taken by files", false}, Case{"all taken by folders", true}}) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    write_file(dir / "out.json", "earlier file");
    std::string expected_err;
    for (int n = 1; n <= 99; ++n) {
      const fs::path candidate = dir / ("out.json." + std::to_string(n));
      if (c.folders) {
        fs::create_directory(candidate);
        expected_err += "rename fail(" + std::to_string(n) + ") : " + failure_text(Failure::folder_in_the_way) + "\n";
      } else {
        write_file(candidate, "backup");
      }
    }
    expected_err += "rename failure....\n";

    const WriteResult written = write({jazz_station()}, dir / "out.json");
    ASSERT_FALSE(written.result);
    EXPECT_EQ(written.result.error().text, "cannot rename file");
    EXPECT_EQ(written.out, "write Screamer Radio data...\n");
    EXPECT_EQ(written.err, expected_err);
    EXPECT_EQ(read_file(dir / "out.json"), "earlier file");
    EXPECT_FALSE(fs::exists(dir / "out.json.100"));
  }
}

TEST(ScreamerWriteTest, FolderAtTheFileNameIsNotBackedUpAndCannotBeCreated) {
  TempDir dir;
  fs::create_directory(dir / "out.json");
  const WriteResult written = write({jazz_station()}, dir / "out.json");
  ASSERT_FALSE(written.result);
  EXPECT_EQ(written.result.error().text, "file create err : " + failure_text(Failure::folder_in_the_way));
  EXPECT_EQ(written.result.error().cause, testing_support::failure_cause(Failure::folder_in_the_way));
  EXPECT_EQ(written.out, "write Screamer Radio data...\n");
  // An empty error stream shows that no rename was tried: the run went straight on to creating the
  // file, which the folder prevented.
  EXPECT_EQ(written.err, "");
  EXPECT_TRUE(fs::is_directory(dir / "out.json"));
  EXPECT_FALSE(fs::exists(dir / "out.json.1"));
}

TEST(ScreamerWriteTest, MissingFolderInThePathCannotBeCreated) {
  TempDir dir;
  const WriteResult written = write({jazz_station()}, dir / "missing" / "out.json");
  ASSERT_FALSE(written.result);
  EXPECT_EQ(written.result.error().text, "file create err : " + failure_text(Failure::missing_folder));
  EXPECT_EQ(written.result.error().cause, testing_support::failure_cause(Failure::missing_folder));
}

// A file that stops taking bytes part-way (here a size limit of the process)
// fails the write with the first failure, however many writes were made
// after it.
// The text goes to a temporary file first, which is removed again: nothing
// is left at the name.
TEST(ScreamerWriteTest, FailurePartWayLeavesNothing) {
  SKIP_WITHOUT(file_size_limit);
  TempDir dir;
  const std::vector<UserStation> many(20000, jazz_station());
  // Written before the limit applies, to learn the full size. It stays in the folder as the one
  // entry expected there after each failed run.
  ASSERT_TRUE(write(many, dir / "whole.json").result);
  const std::string whole = read_file(dir / "whole.json");
  // 250 + 5 = 255 bytes, the longest name that common file systems take, so nothing can be
  // appended to it.
  const std::string long_name = std::string(250, 'c') + ".json";

  // Inside a batch's write, after several of them, for every size below.
  constexpr std::size_t limit = 2'500'001;
  ASSERT_GT(whole.size(), limit);
  // At 236 bytes a station, the limit falls in the 11th batch of 1024 stations (241664 bytes
  // each), in the 36th of 300 (70800 bytes each) and in the 10594th of one, where 10593 * 236 =
  // 2499948 leaves 53 bytes.
  for (const std::size_t stations_per_write : {1024, 300, 1}) {
    SCOPED_TRACE(describe(stations_per_write));
    const std::string names[] = {"cut.json", long_name};
    for (const std::string& name : names) {
      SCOPED_TRACE(name.size());
      for (const std::string& earlier : names) fs::remove(dir / earlier);
      // The limit is one of the whole process, so its guard lives only inside this lambda: the
      // write is over before the guard is destroyed, and the checks run after that.
      const WriteResult written = [&] {
        const testing_support::FileSizeLimit size_limit(limit);
        return write(many, dir / name, stations_per_write);
      }();

      ASSERT_FALSE(written.result);
      EXPECT_EQ(written.result.error().text, "file write err : " + failure_text(Failure::file_too_large));
      EXPECT_EQ(written.result.error().cause, testing_support::failure_cause(Failure::file_too_large));
      EXPECT_EQ(written.err, "");
      // Also for a name too long for the suffix of the run's own names,
      // which then gets a short one: nothing is left.
      EXPECT_FALSE(fs::exists(dir / name));
      std::vector<std::string> left;
      for (const auto& entry : fs::directory_iterator(dir.path())) left.push_back(entry.path().filename().string());
      // Comparing the whole listing also reveals a temporary file, whatever name it was given.
      EXPECT_EQ(left, std::vector<std::string>{"whole.json"});
    }
  }
}

// A device at the name (here one that would refuse every write) is never
// opened: the file must be new.
TEST(ScreamerWriteTest, DeviceAtTheNameIsNeverWrittenTo) {
  SKIP_WITHOUT(full_device);
  const WriteResult written = write({jazz_station()}, testing_support::full_device_path());
  ASSERT_FALSE(written.result);
  EXPECT_EQ(written.result.error().text, "file create err : " + failure_text(Failure::name_taken));
  // A failure, not a taken name: no other name is tried for a device.
  EXPECT_EQ(written.result.error().cause, testing_support::failure_cause(Failure::name_taken));
  EXPECT_EQ(written.out, "write Screamer Radio data...\n");
  EXPECT_EQ(written.err, "");
}

TEST(ScreamerWriteTest, WritingTheSameListTwiceGivesTheSameBytes) {
  TempDir dir;
  const std::vector<UserStation> stations = {jazz_station(), jazz_station()};
  ASSERT_TRUE(write(stations, dir / "out.json").result);
  ASSERT_TRUE(write(stations, dir / "out.json").result);
  // The second run moved the first file to out.json.1, so this compares the output of both runs.
  EXPECT_EQ(read_file(dir / "out.json"), read_file(dir / "out.json.1"));
}

}  // namespace
