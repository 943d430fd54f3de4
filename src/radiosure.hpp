// The Radio Sure! station list: reading the tab-separated file, checking each
// line, selecting stations by genre, nation and the duplicate check, and the
// summary counts.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "config.hpp"
#include "screamer.hpp"
#include "tsv.hpp"

// One accepted line of the list. A column that held "-" is empty here.
struct RadioSureStation {
  std::string name;     // never empty
  std::string website;  // free text that may hold the web address
  std::string genre;
  std::string nation;
  std::string extra;
  std::vector<std::string> streams;  // 1 to 6 addresses, exactly as written
};

// Reads config.radiosure_path and returns the kept stations in file order.
// Prints its progress, per-line complaints and the summary. Failure: the text
// printed after "something bad...".
std::expected<std::vector<RadioSureStation>, std::string> read_rsdata(const Config& config,
                                                                      StationNameSet names);

// Turns one delivered record into a station, or nothing when the line is
// rejected (with its message) or not selected (silently).
std::optional<RadioSureStation> conv_tsv_to_rsdata(tsv::Record& record, std::uint64_t record_number,
                                                   const Config& config);
