/*
 * Exercises the platform layer against the real system, in temporary folders: core counts, error
 * texts, reading and writing files, creating and moving without replacing, and random bytes. Calls
 * that can fail return a result that is tested before its value or error is used. Error texts are
 * compared with those failure_text gives for a named failure, so the expectations are not spelled
 * out here. Refusal tests also look at the files afterwards, since a call could report an error
 * and still have changed something.
 */
#include "platform.hpp"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <thread>

#include "support/files.hpp"
#include "support/system.hpp"
#include "support/temp_dir.hpp"

namespace {

using testing_support::Failure;
using testing_support::failure_text;
using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;

// The cores of the calling thread's affinity, not all the machine has: a
// thread held to one core sees one.
TEST(Platform, UsableCoresFollowTheAffinity) {
  SKIP_WITHOUT(thread_affinity);
  const unsigned all = platform::usable_cores();
  EXPECT_GE(all, 1u);
  // hardware_concurrency may return 0 when the count is not known, so the upper bound is raised to
  // 1 to agree with the lower bound above.
  EXPECT_LE(all, std::max(std::thread::hardware_concurrency(), 1u));
  // Stays 0 if the thread cannot be held to one core, so that case fails the final comparison
  // instead of passing unnoticed.
  unsigned held_to_one = 0;
  // The restriction is put on a short-lived thread, so the thread running the other tests keeps
  // its own affinity. The join also makes the write to held_to_one visible before it is read.
  std::thread([&held_to_one] {
    if (testing_support::hold_thread_to_one_core()) held_to_one = platform::usable_cores();
  }).join();
  EXPECT_EQ(held_to_one, 1u);
}

TEST(Platform, SystemErrorTextCarriesTheNumber) {
  // ERROR_FILE_NOT_FOUND on Windows has the number of ENOENT.
  EXPECT_EQ(platform::system_error_text(2), failure_text(Failure::missing_file));
}

TEST(Platform, SystemErrorTextOfAFullDevice) {
  SKIP_WITHOUT(full_device);
  EXPECT_EQ(platform::system_error_text(28), failure_text(Failure::full_device));
}

TEST(Platform, OpeningAMissingFileGivesTheSystemText) {
  TempDir dir;
  auto file = platform::InputFile::open((dir / "missing").string());
  ASSERT_FALSE(file);
  EXPECT_EQ(file.error(), failure_text(Failure::missing_file));
}

TEST(Platform, WritesFlushesAndReadsBack) {
  TempDir dir;
  const std::string name = (dir / "f").string();
  {
    // The inner scope destroys the output object before the file is opened for reading. Closing
    // explicitly lets the test see an error from close, which a destructor could not return.
    auto out = platform::OutputFile::create_new(name);
    ASSERT_TRUE(out);
    ASSERT_TRUE(out->write_all("hello "));
    // Called between two writes to show that it disturbs neither the bytes already written nor the
    // position of the next write.
    out->start_writeback();
    ASSERT_TRUE(out->write_all("world"));
    ASSERT_TRUE(out->sync());
    ASSERT_TRUE(out->close());
  }
  // Syncing a file does not by itself make its new name durable on POSIX systems; the folder
  // holding the entry is synced separately, after the file.
  ASSERT_TRUE(platform::sync_folder_of(name));
  auto in = platform::InputFile::open(name);
  ASSERT_TRUE(in);
  // The two writes add up: 6 bytes for "hello " with its space, and 5 for "world".
  EXPECT_EQ(in->size_hint(), 11u);
  // Smaller than the file on purpose: 11 bytes need at least three reads of up to 4. The last can
  // be short, so only the count returned is appended, and a count of 0 means the end.
  std::array<char, 4> buffer{};
  std::string text;
  for (;;) {
    auto got = in->read(buffer);
    ASSERT_TRUE(got);
    if (*got == 0) break;
    text.append(buffer.data(), *got);
  }
  EXPECT_EQ(text, "hello world");
}

TEST(Platform, SizeHintOfWhatIsNoRegularFileIsZero) {
  auto device = platform::InputFile::open(testing_support::device_path());
  ASSERT_TRUE(device);
  EXPECT_EQ(device->size_hint(), 0u);
}

// A new file is never made by opening what is already at its name: a file
// stays as it is and counts as taken, a folder gives the text of writing to
// a folder, a device is never written to.
TEST(Platform, CreatingANewFileRefusesEveryExistingEntry) {
  TempDir dir;
  write_file(dir / "file", "earlier");
  std::filesystem::create_directory(dir / "folder");
  struct Case {
    std::string name;
    bool taken_by_regular_file;
    std::string text;
  };
  const Case cases[] = {
      {(dir / "file").string(), true, failure_text(Failure::name_taken)},
      {(dir / "folder").string(), false, failure_text(Failure::folder_in_the_way)},
      {testing_support::device_path(), false, failure_text(Failure::name_taken)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto created = platform::OutputFile::create_new(c.name);
    ASSERT_FALSE(created);
    EXPECT_EQ(created.error().text, c.text);
    EXPECT_EQ(created.error().taken_by_regular_file, c.taken_by_regular_file);
  }
  EXPECT_EQ(read_file(dir / "file"), "earlier");
}

// Symbolic links and pipes at the name: never followed, never opened.
TEST(Platform, CreatingANewFileRefusesLinksAndPipes) {
  SKIP_WITHOUT(special_files);
  TempDir dir;
  write_file(dir / "target", "elsewhere");
  std::filesystem::create_symlink(dir / "target", dir / "link");
  std::filesystem::create_symlink(dir / "nowhere", dir / "dangling");
  testing_support::make_fifo(dir / "fifo");
  struct Case {
    std::string_view name;
    bool taken_by_regular_file;
  };
  // The flag looks through a link although creation does not: "link" leads to a regular file and
  // gives true, "dangling" leads to nothing and gives false.
  for (const Case c : {Case{"link", true}, Case{"dangling", false}, Case{"fifo", false}}) {
    SCOPED_TRACE(c.name);
    auto created = platform::OutputFile::create_new((dir / c.name).string());
    ASSERT_FALSE(created);
    EXPECT_EQ(created.error().text, failure_text(Failure::name_taken));
    EXPECT_EQ(created.error().taken_by_regular_file, c.taken_by_regular_file);
  }
  EXPECT_EQ(read_file(dir / "target"), "elsewhere");
  // Creating through the dangling link would have made this file, so its absence shows that the
  // link was not followed.
  EXPECT_FALSE(std::filesystem::exists(dir / "nowhere"));
}

TEST(Platform, WritePastTheFileSizeLimitFails) {
  SKIP_WITHOUT(file_size_limit);
  TempDir dir;
  auto out = platform::OutputFile::create_new((dir / "f").string());
  ASSERT_TRUE(out);
  // Set only once the file exists, so the failure belongs to the write: "hello" has 5 bytes and
  // the limit is 4. Accepting just the first 4 must not count as success.
  const testing_support::FileSizeLimit limit(4);
  auto written = out->write_all("hello");
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error(), failure_text(Failure::file_too_large));
}

TEST(Platform, RegularFileTest) {
  TempDir dir;
  write_file(dir / "file", "x");
  std::filesystem::create_directory(dir / "folder");
  EXPECT_TRUE(platform::is_regular_file((dir / "file").string()));
  EXPECT_FALSE(platform::is_regular_file((dir / "folder").string()));
  EXPECT_FALSE(platform::is_regular_file((dir / "missing").string()));
}

// A move goes to a free name only: a file there is taken and stays, a folder
// gives the text of moving a file onto a folder; the file to move stays in
// place after every refusal.
TEST(Platform, RenameNeverReplaces) {
  TempDir dir;
  write_file(dir / "a", "new");
  write_file(dir / "taken", "old");
  std::filesystem::create_directory(dir / "folder");
  const auto move_to = [&](std::string_view target) {
    return platform::rename_no_replace((dir / "a").string(), (dir / target).string());
  };

  auto onto_file = move_to("taken");
  ASSERT_FALSE(onto_file);
  EXPECT_TRUE(onto_file.error().taken_by_regular_file);
  EXPECT_EQ(onto_file.error().text, failure_text(Failure::move_target_taken));
  EXPECT_EQ(read_file(dir / "taken"), "old");

  auto onto_folder = move_to("folder");
  ASSERT_FALSE(onto_folder);
  EXPECT_FALSE(onto_folder.error().taken_by_regular_file);
  EXPECT_EQ(onto_folder.error().text, failure_text(Failure::folder_in_the_way));
  EXPECT_EQ(read_file(dir / "a"), "new");

  // The successful move comes last because it uses up "a", which both refusals before it need as
  // their source.
  ASSERT_TRUE(move_to("free"));
  EXPECT_EQ(read_file(dir / "free"), "new");
  EXPECT_FALSE(std::filesystem::exists(dir / "a"));
}

TEST(Platform, RenameRefusesALinkOrAPipeAtTheTarget) {
  SKIP_WITHOUT(special_files);
  TempDir dir;
  write_file(dir / "a", "new");
  std::filesystem::create_symlink(dir / "nowhere", dir / "dangling");
  testing_support::make_fifo(dir / "fifo");
  for (const std::string_view target : {"dangling", "fifo"}) {
    SCOPED_TRACE(target);
    auto moved = platform::rename_no_replace((dir / "a").string(), (dir / target).string());
    ASSERT_FALSE(moved);
    EXPECT_FALSE(moved.error().taken_by_regular_file);
    EXPECT_EQ(moved.error().text, failure_text(Failure::move_target_taken));
  }
  EXPECT_EQ(read_file(dir / "a"), "new");
  // is_symlink examines the link itself; exists would follow it to the missing target and give
  // false even with the link still in place.
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "dangling"));
  EXPECT_TRUE(std::filesystem::is_fifo(dir / "fifo"));
}

TEST(Platform, RandomBytesDiffer) {
  std::array<std::uint8_t, 32> first{};
  std::array<std::uint8_t, 32> second{};
  ASSERT_TRUE(platform::random_bytes(first));
  ASSERT_TRUE(platform::random_bytes(second));
  // Both arrays start as zeros, so a call that reported success without filling them would fail
  // here. Two equal random results of 32 bytes are too unlikely to matter.
  EXPECT_NE(first, second);
}

}  // namespace
