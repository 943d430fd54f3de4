// Screamer Radio's files: the station titles of its default station list
// (read for the duplicate check) and the user station file (written, with
// the earlier file kept under a numbered backup name).
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "arena.hpp"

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

// Reads the default station list at path and collects its titles. An empty
// path yields an empty set without touching the file system. Failure: the
// printable description (system error text, a JSON fault with
// " at line L column C", or "out of memory").
std::expected<StationNameSet, std::string> read_station_names(std::string_view path);

namespace json {
class Source;
}
// The same for a document that comes from source (tests feed it from memory).
std::expected<StationNameSet, std::string> read_station_names(json::Source& source);

// One entry of the user station file, in the file's key order. The texts
// and lists lie in the arena of the list that holds the station.
struct UserStation {
  std::string_view id;
  std::string_view title;
  std::string_view websiteUrl;
  std::span<const std::string_view> tags;
  std::span<const std::string_view> sources;
};

// The converted stations in order, and the arena that owns their texts.
struct UserStationList {
  TextArena texts;
  std::vector<UserStation> stations;
};

// Moves an existing file_name to its first free backup name, then writes the
// list as the user station file. Failure: the message text that follows
// "cannot convert : ". Running out of memory ("out of memory") before the
// backup step leaves an existing file where it is; after it, the file is
// left as a failed write leaves it.
std::expected<void, std::string> write_user_stations(std::span<const UserStation> user_stations,
                                                     std::string_view file_name);

namespace screamer::detail {
// How write_user_stations divides its work: the number of threads that
// format the text (0: the caller's thread does everything) and the stations
// per chunk. The file's bytes are the same for every layout; tests compare
// them.
struct WriteLayout {
  unsigned threads = 0;
  std::size_t stations_per_chunk = 1;
};
std::expected<void, std::string> write_user_stations(std::span<const UserStation> user_stations,
                                                     std::string_view file_name, WriteLayout layout);
}  // namespace screamer::detail
