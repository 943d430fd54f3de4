#include "arena.hpp"

#include <algorithm>

template <class Item>
Item* TextArena::Blocks<Item>::room_for(std::size_t count) {
  if (count > left_) {
    // Fresh memory is not cleared: every item is written before it is read.
    if (count > block_items / 4) {
      // Given a block of its own and put in front of the last block, which
      // stays the one that smaller requests are served from.
      auto own = std::make_unique_for_overwrite<Item[]>(count);
      Item* const room = own.get();
      blocks_.insert(blocks_.empty() ? blocks_.end() : blocks_.end() - 1, std::move(own));
      return room;
    }
    blocks_.push_back(std::make_unique_for_overwrite<Item[]>(block_items));
    left_ = block_items;
  }
  Item* const room = blocks_.back().get() + (block_items - left_);
  left_ -= count;
  return room;
}

template <class Item>
void TextArena::Blocks<Item>::rewind(std::size_t block_count, std::size_t left) noexcept {
  // Only room in the same last block can be given back; anything else stays
  // in use until the arena ends.
  if (block_count == blocks_.size()) left_ = std::max(left_, left);
}

std::string_view TextArena::keep(std::string_view text) {
  if (text.empty()) return {};
  char* const room = chars_.room_for(text.size());
  std::copy(text.begin(), text.end(), room);
  return {room, text.size()};
}

std::span<const std::string_view> TextArena::keep(std::span<const std::string_view> list) {
  if (list.empty()) return {};
  std::string_view* const room = lists_.room_for(list.size());
  std::copy(list.begin(), list.end(), room);
  return {room, list.size()};
}

TextArena::Mark TextArena::mark() const noexcept {
  return {chars_.block_count(), chars_.left(), lists_.block_count(), lists_.left()};
}

void TextArena::rewind(const Mark& mark) noexcept {
  chars_.rewind(mark.char_blocks, mark.char_left);
  lists_.rewind(mark.list_blocks, mark.list_left);
}
