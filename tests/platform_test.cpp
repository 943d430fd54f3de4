#include "platform.hpp"

#include <gtest/gtest.h>

#include <sched.h>

#include <array>
#include <filesystem>
#include <thread>

#include "support/run.hpp"

namespace {

using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;

// The cores of the calling thread's affinity, not all the machine has: a
// thread held to one core sees one.
TEST(Platform, UsableCoresFollowTheAffinity) {
  const unsigned all = platform::usable_cores();
  EXPECT_GE(all, 1u);
  EXPECT_LE(all, std::max(std::thread::hardware_concurrency(), 1u));
  unsigned held_to_one = 0;
  std::thread([&held_to_one] {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(static_cast<unsigned>(sched_getcpu()), &one);
    if (sched_setaffinity(0, sizeof one, &one) == 0) held_to_one = platform::usable_cores();
  }).join();
  EXPECT_EQ(held_to_one, 1u);
}

TEST(Platform, SystemErrorTextCarriesTheNumber) {
  EXPECT_EQ(platform::system_error_text(2), "No such file or directory (os error 2)");
  EXPECT_EQ(platform::system_error_text(28), "No space left on device (os error 28)");
}

TEST(Platform, OpeningAMissingFileGivesTheSystemText) {
  TempDir dir;
  auto file = platform::InputFile::open((dir / "missing").string());
  ASSERT_FALSE(file);
  EXPECT_EQ(file.error(), "No such file or directory (os error 2)");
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
  auto device = platform::InputFile::open("/dev/zero");
  ASSERT_TRUE(device);
  EXPECT_EQ(device->size_hint(), 0u);
}

TEST(Platform, WriteToAFullDeviceFails) {
  auto out = platform::OutputFile::create("/dev/full");
  ASSERT_TRUE(out);
  auto written = out->write_all("x");
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error(), "No space left on device (os error 28)");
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
  EXPECT_EQ(refused.error(), "Is a directory (os error 21)");
}

TEST(Platform, RandomBytesDiffer) {
  std::array<std::uint8_t, 32> first{};
  std::array<std::uint8_t, 32> second{};
  ASSERT_TRUE(platform::random_bytes(first));
  ASSERT_TRUE(platform::random_bytes(second));
  EXPECT_NE(first, second);
}

}  // namespace
