// Reading Screamer Radio's default station list for its station titles.
#pragma once

#include <string_view>

#include "byte_source.hpp"
#include "failure.hpp"
#include "station_name_set.hpp"

namespace screamer {

// Reads the default station list at path and collects its titles. An empty
// path yields an empty set without touching the file system. Failure: the
// printable description (system error text, a JSON fault with
// " at line L column C", or "out of memory").
failure::Result<StationNameSet> read_station_names(std::string_view path);

// The same for a document that comes from source (tests feed it from memory).
failure::Result<StationNameSet> read_station_names(byte_source::Source source);

}  // namespace screamer
