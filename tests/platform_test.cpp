#include "platform.hpp"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <thread>

#include "support/run.hpp"
#include "support/system.hpp"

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
  EXPECT_LE(all, std::max(std::thread::hardware_concurrency(), 1u));
  unsigned held_to_one = 0;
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

TEST(Platform, WritesAndReadsBack) {
  TempDir dir;
  const std::string name = (dir / "f").string();
  {
    auto out = platform::OutputFile::create(name);
    ASSERT_TRUE(out);
    ASSERT_TRUE(out->write_all("hello "));
    ASSERT_TRUE(out->write_all("world"));
    ASSERT_TRUE(out->close());
  }
  auto in = platform::InputFile::open(name);
  ASSERT_TRUE(in);
  EXPECT_EQ(in->size_hint(), 11u);
  std::array<char, 4> buffer{};
  std::string text;
  for (;;) {
    auto got = in->read(buffer);
    ASSERT_TRUE(got);
    if (*got == 0) break;
    text.append(buffer.data(), *got);
  }
  EXPECT_EQ(text, "hello world");
  // Creating again truncates.
  ASSERT_TRUE(platform::OutputFile::create(name));
  EXPECT_EQ(read_file(name), "");
}

TEST(Platform, SizeHintOfWhatIsNoRegularFileIsZero) {
  auto device = platform::InputFile::open(testing_support::device_path());
  ASSERT_TRUE(device);
  EXPECT_EQ(device->size_hint(), 0u);
}

TEST(Platform, WriteToAFullDeviceFails) {
  SKIP_WITHOUT(full_device);
  auto out = platform::OutputFile::create(testing_support::full_device_path());
  ASSERT_TRUE(out);
  auto written = out->write_all("x");
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error(), failure_text(Failure::full_device));
}

TEST(Platform, RegularFileTest) {
  TempDir dir;
  write_file(dir / "file", "x");
  std::filesystem::create_directory(dir / "folder");
  EXPECT_TRUE(platform::is_regular_file((dir / "file").string()));
  EXPECT_FALSE(platform::is_regular_file((dir / "folder").string()));
  EXPECT_FALSE(platform::is_regular_file((dir / "missing").string()));
}

TEST(Platform, RenameReplacesAFileAndRefusesAFolder) {
  TempDir dir;
  write_file(dir / "a", "new");
  write_file(dir / "b", "old");
  ASSERT_TRUE(platform::rename_replace((dir / "a").string(), (dir / "b").string()));
  EXPECT_EQ(read_file(dir / "b"), "new");
  std::filesystem::create_directory(dir / "folder");
  auto refused = platform::rename_replace((dir / "b").string(), (dir / "folder").string());
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), failure_text(Failure::folder_in_the_way));
}

TEST(Platform, RandomBytesDiffer) {
  std::array<std::uint8_t, 32> first{};
  std::array<std::uint8_t, 32> second{};
  ASSERT_TRUE(platform::random_bytes(first));
  ASSERT_TRUE(platform::random_bytes(second));
  EXPECT_NE(first, second);
}

}  // namespace
