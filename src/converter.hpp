// Conversion of kept Radio Sure! stations into Screamer Radio user stations:
// fresh identifiers, the web address found in the web text, tags, streams.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "radiosure.hpp"
#include "screamer.hpp"

// Where identifiers get their random bytes: fills the span, or fails with the
// system's status code. A run uses platform::random_bytes.
using RandomSource = std::function<std::expected<void, std::uint32_t>(std::span<std::uint8_t>)>;

// One user station per station, same order. The list's arena, with the
// names, genres, nations and streams in it, moves over to the result, which
// adds the identifiers and tag lists. Prints its progress line. Ends the
// process with status 101 if the random source fails. Failure: "out of
// memory", the only way the conversion fails.
std::expected<UserStationList, std::string> convert_stations(RadioSureList stations);
std::expected<UserStationList, std::string> convert_stations(RadioSureList stations,
                                                             const RandomSource& random_source);

// How the conversion is spread: over workers threads (0: all on the calling
// thread), random_blocks_per_batch blocks of identifiers (256 each) at a
// time. The random source sees the same requests, and the result is the
// same, for every plan; convert_stations picks one for the machine.
struct ConversionPlan {
  unsigned workers = 0;
  std::size_t random_blocks_per_batch = 1;
};
std::expected<UserStationList, std::string> convert_stations(RadioSureList stations, const RandomSource& random_source,
                                                             ConversionPlan plan);
