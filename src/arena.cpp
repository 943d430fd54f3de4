#include "arena.hpp"

#include <algorithm>
#include <utility>

namespace arena {

template <class Item>
Item* TextArena::Blocks<Item>::room_in_new_block(std::size_t count) {
  if (count > block_items_ / 4) {
    // A block of its own, put in front of the last block, which stays the
    // one that smaller requests are served from.
    auto own = std::make_unique_for_overwrite<Item[]>(count);
    Item* const room = own.get();
    blocks_.insert(left_ > 0 ? blocks_.end() - 1 : blocks_.end(), std::move(own));
    return room;
  }
  start_block(block_items_);
  return room_for(count);
}

template <class Item>
void TextArena::Blocks<Item>::start_block(std::size_t count) {
  // Fresh memory is not cleared: every item is written before it is read.
  blocks_.push_back(std::make_unique_for_overwrite<Item[]>(count));
  next_ = blocks_.back().get();
  left_ = count;
}

// Every member is defined above, so these make all of them.
template class TextArena::Blocks<char>;
template class TextArena::Blocks<std::string_view>;

}  // namespace arena
