#include "arena.hpp"

#include <algorithm>

template <class Item>
Item* TextArena::Blocks<Item>::room_in_new_block(std::size_t count) {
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
  left_ = block_items - count;
  return blocks_.back().get();
}

template <class Item>
void TextArena::Blocks<Item>::rewind(std::size_t block_count, std::size_t left) noexcept {
  // Only room in the same last block can be given back; anything else stays
  // in use until the arena ends.
  if (block_count == blocks_.size()) left_ = std::max(left_, left);
}

TextArena::Mark TextArena::mark() const noexcept {
  return {chars_.block_count(), chars_.left(), lists_.block_count(), lists_.left()};
}

void TextArena::rewind(const Mark& mark) noexcept {
  chars_.rewind(mark.char_blocks, mark.char_left);
  lists_.rewind(mark.list_blocks, mark.list_left);
}

// Every member is defined above, so these make all of them.
template class TextArena::Blocks<char>;
template class TextArena::Blocks<std::string_view>;
