// Storage for station texts that must outlast the buffer they were read
// from. Texts are copied into large blocks that never move, so the views
// handed out stay valid for as long as the arena lives: many stations cost
// a few allocations instead of one each, and their memory goes back all at
// once.
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace arena {

class TextArena {
 public:
  static constexpr std::size_t default_block_bytes = std::size_t{1} << 20;

  // block_bytes: the size of each block of texts and of each block of lists.
  // An arena for a small, known amount of text takes small blocks.
  TextArena() : TextArena(default_block_bytes) {}
  explicit TextArena(std::size_t block_bytes) : chars_(block_bytes), lists_(block_bytes) {}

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

 private:
  // Items of one type in blocks of a fixed size; a request larger than a
  // quarter block gets a block of its own, so that a huge text wastes no
  // room.
  template <class Item>
  class Blocks {
   public:
    explicit Blocks(std::size_t block_bytes) : block_items_(std::max<std::size_t>(block_bytes / sizeof(Item), 1)) {}

    Item* room_for(std::size_t count) {
      if (count > left_) return room_in_new_block(count);
      Item* const room = next_;
      next_ += count;
      left_ -= count;
      return room;
    }

   private:
    Item* room_in_new_block(std::size_t count);
    // A new block of count items that requests are served from.
    void start_block(std::size_t count);

    std::size_t block_items_;
    std::vector<std::unique_ptr<Item[]>> blocks_;
    Item* next_ = nullptr;  // the free end of the last block
    std::size_t left_ = 0;  // and its size
  };

  Blocks<char> chars_;
  Blocks<std::string_view> lists_;
};

}  // namespace arena
