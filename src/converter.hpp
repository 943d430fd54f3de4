// Conversion of kept Radio Sure! stations into Screamer Radio user stations:
// fresh identifiers, the web address found in the web text, tags, streams.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <span>
#include <vector>

#include "radiosure.hpp"
#include "screamer.hpp"

// Where identifiers get their random bytes: fills the span, or fails with the
// system's status code. A run uses platform::random_bytes.
using RandomSource = std::function<std::expected<void, std::uint32_t>(std::span<std::uint8_t>)>;

// One user station per station, same order. The list's arena, with the
// names, genres, nations and streams in it, moves over to the result, which
// adds the identifiers and tag lists. Prints its progress line. Ends the
// process with status 101 if the random source fails.
UserStationList convert_stations(RadioSureList stations);
UserStationList convert_stations(RadioSureList stations, const RandomSource& random_source);
