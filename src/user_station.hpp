// The stations of Screamer Radio's user station file, as the conversion makes
// them and the writer writes them.
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "arena.hpp"

namespace screamer {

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
  arena::TextArena texts;
  std::vector<UserStation> stations;
};

}  // namespace screamer
