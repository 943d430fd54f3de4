// The Radio Sure! station list: reading the tab-separated file, checking each
// line, selecting stations by genre, nation and the duplicate check, and the
// summary counts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "arena.hpp"
#include "config.hpp"
#include "failure.hpp"
#include "station_name_set.hpp"
#include "tsv.hpp"

namespace radiosure {

// One accepted line of the list. A column that held "-" is empty here. The
// texts lie in the arena of the list that holds the station.
struct RadioSureStation {
  std::string_view name;     // never empty
  std::string_view website;  // free text that may hold the web address
  std::string_view genre;
  std::string_view nation;
  std::string_view extra;
  std::span<const std::string_view> streams;  // 1 to 6 addresses, exactly as written
};

// The kept stations in file order, and the arena that owns their texts.
struct RadioSureList {
  arena::TextArena texts;
  std::vector<RadioSureStation> stations;
};

// Reads config.radiosure_path and returns the kept stations in file order;
// names only decides which are already known. Prints its progress, per-line
// complaints and the summary. Failure, the text printed after
// "something bad...": "file open/" or, when the file fails part-way (the
// summary is then printed first), "file read/", each followed by the system
// error text; or "out of memory" (without a summary).
failure::Result<RadioSureList> read_rsdata(const config::Config& config, screamer::StationNameSet names);

// How the line checks of read_rsdata are spread: over workers threads (0:
// all on the calling thread), lines_per_batch lines at a time. The output
// is the same for every plan; read_rsdata picks one for the machine, and
// tests pick their own.
struct ReadingPlan {
  unsigned workers = 0;
  std::size_t lines_per_batch = 1;
};
failure::Result<RadioSureList> read_rsdata(const config::Config& config, const screamer::StationNameSet& names,
                                           ReadingPlan plan);

// Turns one delivered record with its record number into a station, or
// nothing when the line is rejected (with its message) or not selected by
// the genre and nation lists (silently). Only a station that is made copies
// its texts, into texts.
std::optional<RadioSureStation> conv_tsv_to_rsdata(const tsv::Record& record, std::uint64_t record_number,
                                                   const config::Config& config, arena::TextArena& texts);

}  // namespace radiosure
