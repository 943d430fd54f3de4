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
    const std::size_t length = i % 5000 == 0 ? 3'000'000 : i % 37;
    originals.push_back(std::string(length, static_cast<char>('a' + i % 26)) + std::to_string(i));
    kept.push_back(arena.keep(originals.back()));
  }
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

// Arenas filled apart (as on several threads) and then joined: every text
// stays where it was, and the joined arena goes on serving from its own
// block whatever the sizes of the blocks it took over.
TEST(TextArenaTest, AdoptedBlocksStayValidAndTheArenaGoesOn) {
  TextArena joined;
  std::vector<std::string> originals;
  std::vector<std::string_view> kept;
  const auto keep_into = [&](TextArena& arena, std::string text) {
    originals.push_back(std::move(text));
    kept.push_back(arena.keep(originals.back()));
  };
  keep_into(joined, "before");
  for (int part = 0; part < 50; ++part) {
    TextArena small(part % 2 == 0 ? 64 : 4096);
    for (int i = 0; i < 40; ++i) {
      keep_into(small, std::string(static_cast<std::size_t>(i * part % 70), 'p') + std::to_string(i));
    }
    const std::span<const std::string_view> list = small.keep(std::span<const std::string_view>(kept).last(3));
    joined.adopt(std::move(small));
    keep_into(joined, "after " + std::to_string(part));
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[2], originals[originals.size() - 2]);
    keep_into(small, "reused");  // an adopted arena is empty and usable
    joined.adopt(std::move(small));
  }
  TextArena empty;
  empty.adopt(TextArena(16));
  keep_into(empty, "into an arena that adopted nothing");
  for (std::size_t i = 0; i < kept.size(); ++i) ASSERT_EQ(kept[i], originals[i]) << i;
}

}  // namespace
