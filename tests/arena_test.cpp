/*
 * Checks that the arena's keep hands back views of its own copies, for single texts and for lists
 * of views, and that empty input gives empty results.
 */
#include "arena.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace arena;

TEST(TextArenaTest, KeptTextsStayValidAndUnchangedWhileTheArenaGrows) {
  TextArena arena;
  std::vector<std::string> originals;
  std::vector<std::string_view> kept;
  // Enough texts for many blocks, with a few that get blocks of their own.
  for (std::size_t i = 0; i < 200'000; ++i) {
    // 40 of the texts get 3,000,000 letters, the others 0 to 36; the index appended next makes
    // each text unique.
    const std::size_t length = i % 5000 == 0 ? 3'000'000 : i % 37;
    originals.push_back(std::string(length, static_cast<char>('a' + i % 26)) + std::to_string(i));
    kept.push_back(arena.keep(originals.back()));
  }
  // Compared only after the last keep, so that damage done by later growth shows.
  for (std::size_t i = 0; i < kept.size(); ++i) {
    ASSERT_EQ(kept[i], originals[i]) << i;
    ASSERT_NE(kept[i].data(), originals[i].data());
  }
}

TEST(TextArenaTest, ListsOfViewsAreCopied) {
  TextArena arena;
  std::vector<std::string_view> list = {"one", "two", "three"};
  const std::span<const std::string_view> kept = arena.keep(list);
  list[0] = "changed";
  ASSERT_EQ(kept.size(), 3u);
  EXPECT_EQ(kept[0], "one");
  EXPECT_EQ(kept[2], "three");
  EXPECT_TRUE(arena.keep(std::string_view()).empty());
  EXPECT_TRUE(arena.keep(std::span<const std::string_view>()).empty());
}

}  // namespace
