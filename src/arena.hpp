// Storage for the texts of a long station list. Texts are copied into large
// blocks that never move, so the views handed out stay valid for as long as
// the arena lives: a million stations cost a few hundred allocations instead
// of several million, and their memory goes back all at once.
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

class TextArena {
 public:
  // Where the arena stood; see rewind.
  struct Mark {
    std::size_t char_blocks = 0;
    std::size_t char_left = 0;
    std::size_t list_blocks = 0;
    std::size_t list_left = 0;
  };

  // A lasting copy of text (an empty text needs no room).
  std::string_view keep(std::string_view text) {
    if (text.empty()) return {};
    char* const room = chars_.room_for(text.size());
    std::copy(text.begin(), text.end(), room);
    return {room, text.size()};
  }
  // A lasting copy of a list of views; the texts they show are not copied.
  std::span<const std::string_view> keep(std::span<const std::string_view> list) {
    if (list.empty()) return {};
    std::string_view* const room = lists_.room_for(list.size());
    std::copy(list.begin(), list.end(), room);
    return {room, list.size()};
  }

  Mark mark() const noexcept;
  // Gives back the room of everything kept since mark, where it can: views
  // handed out since then must no longer be used.
  void rewind(const Mark& mark) noexcept;

 private:
  // Items of one type in blocks of a fixed size; a request larger than a
  // block gets a block of its own, so that a huge text wastes no room.
  template <class Item>
  class Blocks {
   public:
    Item* room_for(std::size_t count) {
      if (count > left_) return room_in_new_block(count);
      Item* const room = blocks_.back().get() + (block_items - left_);
      left_ -= count;
      return room;
    }
    std::size_t block_count() const noexcept { return blocks_.size(); }
    std::size_t left() const noexcept { return left_; }
    void rewind(std::size_t block_count, std::size_t left) noexcept;

   private:
    Item* room_in_new_block(std::size_t count);

    static constexpr std::size_t block_bytes = std::size_t{1} << 20;
    static constexpr std::size_t block_items = block_bytes / sizeof(Item);

    std::vector<std::unique_ptr<Item[]>> blocks_;
    std::size_t left_ = 0;  // free items at the end of the last block
  };

  Blocks<char> chars_;
  Blocks<std::string_view> lists_;
};
