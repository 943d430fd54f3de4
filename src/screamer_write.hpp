// Writing Screamer Radio's user station file, the earlier file kept under a
// numbered backup name.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "disk.hpp"
#include "failure.hpp"
#include "user_station.hpp"

namespace screamer {

// Writes the list as the user station file: the text into a temporary file
// of the run's own next to file_name, flushed; then an existing file_name to
// its first free backup name; then the temporary file to file_name. A
// failed write removes the temporary file and leaves every other file as it
// was. Failure: the message text that follows "cannot convert : ". Running
// out of memory ("out of memory") before the backup step leaves an existing
// file where it is; after it, under its backup name.
failure::Result<void> write_user_stations(std::span<const UserStation> user_stations, std::string_view file_name);

namespace detail {
// How write_user_stations divides its work: the number of threads that
// format the text (0: the caller's thread does everything) and the stations
// per chunk. The file's bytes are the same for every layout; tests compare
// them.
struct WriteLayout {
  unsigned threads = 0;
  std::size_t stations_per_chunk = 1;
};
failure::Result<void> write_user_stations(std::span<const UserStation> user_stations, std::string_view file_name,
                                          WriteLayout layout);
// The same through another file system: the tests' in-memory folder.
failure::Result<void> write_user_stations(std::span<const UserStation> user_stations, std::string_view file_name,
                                          WriteLayout layout, platform::Disk& disk);
}  // namespace detail

}  // namespace screamer
