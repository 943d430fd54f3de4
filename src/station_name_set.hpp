// The station titles of Screamer Radio's default station list, kept for the
// duplicate check of the Radio Sure! list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace screamer {

// The titles of the default station list, compared byte for byte. The
// titles lie one after another in one text, found through an
// open-addressing table of their hashes: adding a title allocates nothing of
// its own, and a lookup allocates nothing at all.
class StationNameSet {
 public:
  // Puts title into the set; a title already there leaves the set unchanged.
  void add(std::string_view title);
  bool contains(std::string_view title) const noexcept;
  // A hint that title is added or looked up soon: the part of the table
  // where it goes is fetched into the cache meanwhile (the table is large
  // and hit at random).
  void prefetch(std::string_view title) const noexcept;
  bool empty() const noexcept { return ends_.empty(); }
  std::size_t size() const noexcept { return ends_.size(); }

 private:
  struct Slot {
    std::uint32_t hash = 0;    // the low bits of the title's hash
    std::uint32_t number = 0;  // 1 + the title's number; 0: a free slot
  };
  std::string_view title(std::size_t number) const noexcept;
  // The slot that holds text, or the free slot where it would go.
  std::size_t slot_for(std::string_view text, std::uint32_t hash) const noexcept;
  void grow();

  std::string titles_;             // every title, one after another
  std::vector<std::size_t> ends_;  // where each title ends in titles_
  std::vector<Slot> slots_;        // a power of two in size, at most half in use
};

}  // namespace screamer
