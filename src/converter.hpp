// Conversion of kept Radio Sure! stations into Screamer Radio user stations:
// fresh identifiers, the web address found in the web text, tags, streams.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "failure.hpp"
#include "platform.hpp"
#include "radiosure.hpp"
#include "user_station.hpp"

namespace converter {

// Where identifiers get their random bytes: fills the span, or fails with the
// system's error. A run uses platform::random_bytes.
using RandomSource = std::function<std::expected<void, platform::SystemError>(std::span<std::uint8_t>)>;

// The conversion's steps on a list that comes in batches: the progress line,
// each batch's user stations, and their identifiers a block at a time.
//
// Prints the conversion's progress line.
void print_start();

// The identifier that every user station of a batch carries until an
// IdDrawer writes a real one over its last uuid_text_length characters, in
// the text the writer makes of the station.
inline constexpr std::string_view id_placeholder = "user:xxxxxxxx-xxxx-4xxx-8xxx-xxxxxxxxxxxx";
inline constexpr std::size_t uuid_text_length = 36;
inline constexpr std::size_t uuid_bytes = 16;  // the random bytes of one identifier
// Identifiers are drawn this many at a time, one request to the source for
// each full block, so that a long list costs few system calls.
inline constexpr std::size_t ids_per_random_block = 256;

// The user stations of consecutive kept stations, same order, each with
// id_placeholder as its identifier; their tag lists lie in tags, which is
// cleared first. Only reads the stations, so any number of threads may
// convert batches at once.
void convert_stations(std::span<const radiosure::RadioSureStation> stations, std::vector<std::string_view>& tags,
                      std::vector<screamer::UserStation>& converted);

// Identifiers one after another for a list that comes in batches: the
// source is asked for a whole block (ids_per_random_block identifiers'
// bytes) whenever the one in hand is used up, so that the identifiers take
// the source's bytes in list order however the list is cut.
class IdDrawer {
 public:
  explicit IdDrawer(const RandomSource& source) : source_(source) {}

  // The next identifier's uuid_text_length characters written at slot.
  // Failure: code no_random_bytes when the source fails, with the text
  // "could not retrieve random bytes for uuid: OS Error: " and the source's
  // status code (nothing else is printed then).
  failure::Result<void> draw(char* slot);

 private:
  const RandomSource& source_;
  std::array<std::uint8_t, ids_per_random_block * uuid_bytes> block_{};
  std::size_t used_ = ids_per_random_block;  // identifiers of block_ handed out
};

}  // namespace converter
