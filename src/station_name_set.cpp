/*
 * Distinct titles lie in one string and are found by linear probing in a table of hashes and title
 * numbers. Adding and looking up share one probe, which ends only at a match or a free slot, so
 * add grows the table before it probes. Nothing is removed, so a free slot proves a title absent.
 */
#include "station_name_set.hpp"

#include <cstdint>
#include <functional>
#include <limits>
#include <new>
#include <utility>

#include "bytes.hpp"

namespace screamer {
namespace {

std::uint32_t title_hash(std::string_view text) noexcept {
  return static_cast<std::uint32_t>(std::hash<std::string_view>{}(text));
}

}  // namespace

std::string_view StationNameSet::title(std::size_t number) const noexcept {
  // With ends 3 and 7, title 1 is bytes 3 to 6.
  const std::size_t begin = number == 0 ? 0 : ends_[number - 1];
  return std::string_view(titles_).substr(begin, ends_[number] - begin);
}

std::size_t StationNameSet::slot_for(std::string_view text, std::uint32_t hash) const noexcept {
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t index = hash & mask;; index = (index + 1) & mask) {
    const Slot& slot = slots_[index];
    if (slot.number == 0 || (slot.hash == hash && title(slot.number - 1) == text)) return index;
  }
}

void StationNameSet::add(std::string_view text) {
  // Growing replaces the slots, so it comes before the reference below is taken. With 32 titles in
  // 64 slots, 66 exceeds 64 and the table doubles.
  if ((ends_.size() + 1) * 2 > slots_.size()) grow();
  const std::uint32_t hash = title_hash(text);
  Slot& slot = slots_[slot_for(text, hash)];
  if (slot.number != 0) return;
  // A slot numbers at most 2^32 - 1 titles. More would need more memory
  // than any machine has, so it is reported as memory running out.
  if (ends_.size() == std::numeric_limits<std::uint32_t>::max()) throw std::bad_alloc();
  titles_.append(text);
  ends_.push_back(titles_.size());
  slot = Slot{hash, static_cast<std::uint32_t>(ends_.size())};
}

void StationNameSet::prefetch(std::string_view text) const noexcept {
  if (slots_.empty()) return;
  const Slot* slot = &slots_[title_hash(text) & (slots_.size() - 1)];
  bytes::prefetch(slot);
}

bool StationNameSet::contains(std::string_view text) const noexcept {
  // Without a table, the mask in slot_for would wrap.
  if (ends_.empty()) return false;
  return slots_[slot_for(text, title_hash(text))].number != 0;
}

// Doubles the table; the titles stay where they are.
void StationNameSet::grow() {
  std::vector<Slot> old = std::move(slots_);
  slots_.assign(old.empty() ? 64 : old.size() * 2, Slot{});
  const std::size_t mask = slots_.size() - 1;
  for (const Slot& slot : old) {
    if (slot.number == 0) continue;
    // The titles are already distinct, so the stored hash suffices and no text is compared.
    std::size_t index = slot.hash & mask;
    while (slots_[index].number != 0) index = (index + 1) & mask;
    slots_[index] = slot;
  }
}

}  // namespace screamer
