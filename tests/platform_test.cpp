#include "platform.hpp"

#include "disk.hpp"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <memory>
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

// A system error is made once, from the system's number: its text and its
// number never disagree, and the kind is the caller's reading of them.
TEST(Platform, SystemErrorKeepsItsNumberWithItsText) {
  const platform::SystemError missing = platform::system_error(2, platform::SystemError::Kind::missing);
  EXPECT_EQ(missing.kind, platform::SystemError::Kind::missing);
  EXPECT_EQ(missing.number, 2);
  EXPECT_EQ(missing.text, failure_text(Failure::missing_file));
  EXPECT_EQ(platform::system_error(2).kind, platform::SystemError::Kind::failed);
  // A write taken with zero bytes is no error of the system's: no number.
  const platform::SystemError short_write = platform::short_write_error();
  EXPECT_EQ(short_write.kind, platform::SystemError::Kind::failed);
  EXPECT_EQ(short_write.number, 0);
  EXPECT_EQ(short_write.text, "failed to write whole buffer");
}

TEST(Platform, OpeningAMissingFileGivesTheSystemText) {
  TempDir dir;
  auto file = platform::InputFile::open((dir / "missing").string());
  ASSERT_FALSE(file);
  EXPECT_EQ(file.error().text, failure_text(Failure::missing_file));
  EXPECT_EQ(file.error().number, 2);  // ENOENT, ERROR_FILE_NOT_FOUND
}

using platform::SystemError;
using platform::EntryKind;

// The folder that holds the temporary folder's entries, opened as the
// writer opens it.
std::unique_ptr<platform::DiskFolder> open_folder(const TempDir& dir) {
  auto folder = platform::system_disk().open_folder(dir.path().string());
  EXPECT_TRUE(folder) << folder.error().text;
  return folder ? std::move(*folder) : nullptr;
}

TEST(Platform, WritesFlushesAndReadsBack) {
  TempDir dir;
  const auto folder = open_folder(dir);
  ASSERT_TRUE(folder);
  {
    auto out = folder->create_new("f");
    ASSERT_TRUE(out);
    ASSERT_TRUE((*out)->write_all("hello "));
    (*out)->start_writeback();
    ASSERT_TRUE((*out)->write_all("world"));
    ASSERT_TRUE((*out)->flush());
    ASSERT_TRUE((*out)->close());
    ASSERT_TRUE((*out)->close());
  }
  const auto flushed = folder->flush();
  EXPECT_TRUE(flushed || flushed.error().kind == SystemError::Kind::unsupported);
  auto in = platform::InputFile::open((dir / "f").string());
  ASSERT_TRUE(in);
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

// The folder and the last entry of a path; a path that ends with a folder
// separator stays whole, for the system to judge.
TEST(Platform, SplitPath) {
  struct Case {
    std::string_view path;
    std::string_view folder;
    std::string_view name;
  };
  const Case cases[] = {
      {"ScreamerStations.json", "", "ScreamerStations.json"},
      {"sub/x.json", "sub", "x.json"},
      {"a/b/x.json", "a/b", "x.json"},
      {"/x.json", "/", "x.json"},
      {"/dev/null", "/dev", "null"},
      {"sub/", "", "sub/"},
      {"sub/.", "sub", "."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const platform::PathParts parts = platform::split_path(c.path);
    EXPECT_EQ(parts.folder, c.folder);
    EXPECT_EQ(parts.name, c.name);
  }
}

// Where the folder is not there, either opening it or creating a file in it
// gives the system's text.
TEST(Platform, AMissingFolderGivesTheSystemText) {
  TempDir dir;
  auto folder = platform::system_disk().open_folder((dir / "missing").string());
  if (folder) {
    auto created = (*folder)->create_new("x");
    ASSERT_FALSE(created);
    EXPECT_EQ(created.error().kind, SystemError::Kind::failed);
    EXPECT_EQ(created.error().text, failure_text(Failure::missing_folder));
  } else {
    EXPECT_EQ(folder.error().kind, SystemError::Kind::failed);
    EXPECT_EQ(folder.error().text, failure_text(Failure::missing_folder));
  }
}

// A new file is never made by opening what is already at its name: a file
// stays as it is and counts as taken, a folder gives the text of writing to
// a folder, a device is never written to.
TEST(Platform, CreatingANewFileRefusesEveryExistingEntry) {
  TempDir dir;
  write_file(dir / "file", "earlier");
  std::filesystem::create_directory(dir / "folder");
  const platform::PathParts device = platform::split_path(testing_support::device_path());
  struct Case {
    std::string folder;
    std::string name;
    SystemError::Kind kind;
    std::string text;
  };
  const Case cases[] = {
      {dir.path().string(), "file", SystemError::Kind::taken, failure_text(Failure::name_taken)},
      {dir.path().string(), "folder", SystemError::Kind::failed, failure_text(Failure::folder_in_the_way)},
      {device.folder, device.name, SystemError::Kind::failed, failure_text(Failure::name_taken)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto folder = platform::system_disk().open_folder(c.folder);
    ASSERT_TRUE(folder);
    auto created = (*folder)->create_new(c.name);
    ASSERT_FALSE(created);
    EXPECT_EQ(created.error().text, c.text);
    EXPECT_EQ(created.error().kind, c.kind);
    // The number travels with the text it was made from.
    EXPECT_EQ(platform::system_error_text(created.error().number), c.text);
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
  const auto folder = open_folder(dir);
  ASSERT_TRUE(folder);
  struct Case {
    std::string_view name;
    SystemError::Kind kind;
  };
  for (const Case c : {Case{"link", SystemError::Kind::taken}, Case{"dangling", SystemError::Kind::failed},
                       Case{"fifo", SystemError::Kind::failed}}) {
    SCOPED_TRACE(c.name);
    auto created = folder->create_new(c.name);
    ASSERT_FALSE(created);
    EXPECT_EQ(created.error().text, failure_text(Failure::name_taken));
    EXPECT_EQ(created.error().kind, c.kind);
  }
  EXPECT_EQ(read_file(dir / "target"), "elsewhere");
  EXPECT_FALSE(std::filesystem::exists(dir / "nowhere"));
}

TEST(Platform, WritePastTheFileSizeLimitFails) {
  SKIP_WITHOUT(file_size_limit);
  TempDir dir;
  const auto folder = open_folder(dir);
  ASSERT_TRUE(folder);
  auto out = folder->create_new("f");
  ASSERT_TRUE(out);
  const testing_support::FileSizeLimit limit(4);
  auto written = (*out)->write_all("hello");
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().text, failure_text(Failure::file_too_large));
}

TEST(Platform, KindOfAnEntry) {
  TempDir dir;
  write_file(dir / "file", "x");
  std::filesystem::create_directory(dir / "folder");
  const auto folder = open_folder(dir);
  ASSERT_TRUE(folder);
  EXPECT_EQ(folder->kind_of("file"), EntryKind::regular_file);
  EXPECT_EQ(folder->kind_of("folder"), EntryKind::folder);
  EXPECT_EQ(folder->kind_of("missing"), EntryKind::missing);
}

TEST(Platform, KindOfLinksAndPipes) {
  SKIP_WITHOUT(special_files);
  TempDir dir;
  write_file(dir / "target", "x");
  std::filesystem::create_symlink(dir / "target", dir / "link");
  std::filesystem::create_symlink(dir / "nowhere", dir / "dangling");
  testing_support::make_fifo(dir / "fifo");
  const auto folder = open_folder(dir);
  ASSERT_TRUE(folder);
  EXPECT_EQ(folder->kind_of("link"), EntryKind::regular_file);
  EXPECT_EQ(folder->kind_of("dangling"), EntryKind::other);
  EXPECT_EQ(folder->kind_of("fifo"), EntryKind::other);
}

// A move goes to a free name only: a file there is taken and stays, a folder
// gives the text of moving a file onto a folder; the file to move stays in
// place after every refusal, and a file that is not there is missing.
TEST(Platform, RenameNeverReplaces) {
  TempDir dir;
  write_file(dir / "a", "new");
  write_file(dir / "taken", "old");
  std::filesystem::create_directory(dir / "folder");
  const auto folder = open_folder(dir);
  ASSERT_TRUE(folder);
  const auto move_to = [&](std::string_view target) { return folder->rename_no_replace("a", target); };

  auto onto_file = move_to("taken");
  ASSERT_FALSE(onto_file);
  if (onto_file.error().kind == SystemError::Kind::unsupported) GTEST_SKIP() << "no move without replacing here";
  EXPECT_EQ(onto_file.error().kind, SystemError::Kind::taken);
  EXPECT_EQ(onto_file.error().text, failure_text(Failure::move_target_taken));
  EXPECT_EQ(read_file(dir / "taken"), "old");

  auto onto_folder = move_to("folder");
  ASSERT_FALSE(onto_folder);
  EXPECT_EQ(onto_folder.error().kind, SystemError::Kind::failed);
  EXPECT_EQ(onto_folder.error().text, failure_text(Failure::folder_in_the_way));
  EXPECT_EQ(read_file(dir / "a"), "new");

  ASSERT_TRUE(move_to("free"));
  EXPECT_EQ(read_file(dir / "free"), "new");
  EXPECT_FALSE(std::filesystem::exists(dir / "a"));

  auto gone = move_to("other");
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error().kind, SystemError::Kind::missing);
}

TEST(Platform, RenameRefusesALinkOrAPipeAtTheTarget) {
  SKIP_WITHOUT(linux_file_calls);
  SKIP_WITHOUT(special_files);
  TempDir dir;
  write_file(dir / "a", "new");
  std::filesystem::create_symlink(dir / "nowhere", dir / "dangling");
  testing_support::make_fifo(dir / "fifo");
  const auto folder = open_folder(dir);
  ASSERT_TRUE(folder);
  for (const std::string_view target : {"dangling", "fifo"}) {
    SCOPED_TRACE(target);
    auto moved = folder->rename_no_replace("a", target);
    ASSERT_FALSE(moved);
    EXPECT_EQ(moved.error().kind, SystemError::Kind::failed);
    EXPECT_EQ(moved.error().text, failure_text(Failure::move_target_taken));
  }
  EXPECT_EQ(read_file(dir / "a"), "new");
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "dangling"));
  EXPECT_TRUE(std::filesystem::is_fifo(dir / "fifo"));
}

// The moves by links: a private move replaces, a link never does, and a
// name that is not there is missing for each of them.
TEST(Platform, PrivateMoveLinkAndRemove) {
  TempDir dir;
  write_file(dir / "a", "earlier");
  write_file(dir / "stale", "left by a killed run");
  write_file(dir / "taken", "another run's");
  const auto folder = open_folder(dir);
  ASSERT_TRUE(folder);

  ASSERT_TRUE(folder->rename_private("a", "stale"));
  EXPECT_EQ(read_file(dir / "stale"), "earlier");

  auto onto_taken = folder->link("stale", "taken");
  ASSERT_FALSE(onto_taken);
  EXPECT_EQ(onto_taken.error().kind, SystemError::Kind::taken);
  EXPECT_EQ(read_file(dir / "taken"), "another run's");
  ASSERT_TRUE(folder->link("stale", "backup"));
  ASSERT_TRUE(folder->remove("stale"));
  EXPECT_EQ(read_file(dir / "backup"), "earlier");
  EXPECT_FALSE(std::filesystem::exists(dir / "stale"));

  for (const auto& gone : {folder->rename_private("stale", "x"), folder->link("stale", "x"), folder->remove("stale")}) {
    ASSERT_FALSE(gone);
    EXPECT_EQ(gone.error().kind, SystemError::Kind::missing);
  }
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
