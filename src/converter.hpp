// Conversion of kept Radio Sure! stations into Screamer Radio user stations:
// fresh identifiers, the web address found in the web text, tags, streams.
#pragma once

#include <vector>

#include "radiosure.hpp"
#include "screamer.hpp"

// One user station per station, same order. Prints its progress line. Ends
// the process with status 101 if the system's random source fails.
std::vector<UserStation> convert_stations(std::vector<RadioSureStation> stations);
