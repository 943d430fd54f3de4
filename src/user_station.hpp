// The stations of Screamer Radio's user station file, as the conversion makes
// them and the writer writes them.
#pragma once

#include <span>
#include <string_view>

namespace screamer {

// One entry of the user station file, in the file's key order. The texts
// and lists are borrowed: from the batch the station was converted in.
struct UserStation {
  std::string_view id;
  std::string_view title;
  std::string_view websiteUrl;
  std::span<const std::string_view> tags;
  std::span<const std::string_view> sources;
};

}  // namespace screamer
