// Conversion of kept Radio Sure! stations into Screamer Radio user stations:
// fresh identifiers, the web address found in the web text, tags, streams.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <span>

#include "failure.hpp"
#include "radiosure.hpp"
#include "user_station.hpp"

namespace converter {

// Where identifiers get their random bytes: fills the span, or fails with the
// system's status code. A run uses platform::random_bytes.
using RandomSource = std::function<std::expected<void, std::uint32_t>(std::span<std::uint8_t>)>;

// One user station per station, same order. The list's arena, with the
// names, genres, nations and streams in it, moves over to the result, which
// adds the identifiers and tag lists. Prints its progress line. Failure:
// code no_random_bytes when the random source fails, with the text
// "could not retrieve random bytes for uuid: OS Error: " and the source's
// status code (nothing else is printed then), or "out of memory".
failure::Result<screamer::UserStationList> convert_stations(radiosure::RadioSureList stations);
failure::Result<screamer::UserStationList> convert_stations(radiosure::RadioSureList stations,
                                                            const RandomSource& random_source);

// How the conversion is spread: over workers threads (0: all on the calling
// thread), random_blocks_per_batch blocks of identifiers (256 each) at a
// time. The random source sees the same requests, and the result is the
// same, for every plan; convert_stations picks one for the machine.
struct ConversionPlan {
  unsigned workers = 0;
  std::size_t random_blocks_per_batch = 1;
};
failure::Result<screamer::UserStationList> convert_stations(radiosure::RadioSureList stations,
                                                            const RandomSource& random_source, ConversionPlan plan);

}  // namespace converter
