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

// Reads config.radiosure_path and returns the kept stations in file order;
// names only decides which are already known. Prints its progress, per-line
// complaints and the summary. Failure, the text printed after
// "something bad...": "file open/" or, when the file fails part-way (the
// summary is then printed first), "file read/", each followed by the system
// error text.
std::expected<std::vector<RadioSureStation>, std::string> read_rsdata(const Config& config,
                                                                      StationNameSet names);

// Turns one delivered record with its record number into a station, or
// nothing when the line is rejected (with its message) or not selected by
// the genre and nation lists (silently). A kept station takes its texts out
// of record.
std::optional<RadioSureStation> conv_tsv_to_rsdata(tsv::Record& record, std::uint64_t record_number,
                                                   const Config& config);
