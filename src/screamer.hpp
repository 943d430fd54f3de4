// Screamer Radio's files: the station titles of its default station list
// (read for the duplicate check) and the user station file (written, with
// the earlier file kept under a numbered backup name).
#pragma once

#include <cstddef>
#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

// The titles of the default station list, compared byte for byte.
class StationNameSet {
 public:
  void add(std::string title) { titles_.insert(std::move(title)); }
  bool contains(std::string_view title) const { return titles_.find(title) != titles_.end(); }
  bool empty() const noexcept { return titles_.empty(); }
  std::size_t size() const noexcept { return titles_.size(); }

 private:
  // Transparent, so that contains() looks a string_view up without a copy.
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const noexcept {
      return std::hash<std::string_view>{}(text);
    }
  };
  std::unordered_set<std::string, Hash, std::equal_to<>> titles_;
};

// Reads the default station list at path and collects its titles. An empty
// path yields an empty set without touching the file system. Failure: the
// printable description (system error text, or a JSON fault with
// " at line L column C").
std::expected<StationNameSet, std::string> read_station_names(std::string_view path);

namespace json {
class Source;
}
// The same for a document that comes from source (tests feed it from memory).
std::expected<StationNameSet, std::string> read_station_names(json::Source& source);

// One entry of the user station file, in the file's key order.
struct UserStation {
  std::string id;
  std::string title;
  std::string websiteUrl;
  std::vector<std::string> tags;
  std::vector<std::string> sources;
};

// Moves an existing file_name to its first free backup name, then writes the
// list as the user station file. Failure: the message text that follows
// "cannot convert : ".
std::expected<void, std::string> write_user_stations(const std::vector<UserStation>& user_stations,
                                                     std::string_view file_name);
