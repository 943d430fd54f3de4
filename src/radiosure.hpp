// The Radio Sure! station list: reading the tab-separated file, checking each
// line, selecting stations by genre, nation and the duplicate check, and the
// summary counts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "arena.hpp"
#include "config.hpp"
#include "console.hpp"
#include "failure.hpp"
#include "station_name_set.hpp"
#include "tsv.hpp"

namespace radiosure {

// One accepted line of the list. A column that held "-" is empty here. The
// texts lie in the batch that holds the station (or the arena that
// conv_tsv_to_rsdata copied them into).
struct RadioSureStation {
  std::string_view name;     // never empty
  std::string_view website;  // free text that may hold the web address
  std::string_view genre;
  std::string_view nation;
  std::string_view extra;
  std::span<const std::string_view> streams;  // 1 to 6 addresses, exactly as written
};

// The lines a batch holds before it is handed on: enough that handing a
// batch between threads costs little beside its work, few enough bytes that
// the batches in flight stay small.
inline constexpr std::size_t lines_per_batch = 1024;
inline constexpr std::size_t batch_text_limit = std::size_t{1} << 18;

// Consecutive items of the list: first what the reader delivered (the
// fields copied out of its buffer, which the next read reuses), then what
// the checks made of it.
struct LineBatch {
  struct Item {
    std::size_t first_field = 0;
    std::size_t field_count = 0;
    bool rejected = false;  // the reader refused it
  };
  struct Span {
    std::size_t at = 0;
    std::size_t size = 0;
  };

  // Delivered.
  std::uint64_t first_number = 0;  // the record number of the first item
  std::vector<Item> items;
  std::string text;  // the fields of every item, one after another
  std::vector<Span> field_spans;
  std::optional<platform::SystemError> read_failure;  // the list ends with the last item
  console::InputText input_text = console::InputText::as_is;  // how the complaints show list texts

  // Checked: the new stations in order, their texts in text and their
  // streams in streams, until the batch is filled again.
  std::vector<std::string_view> fields;   // views of field_spans
  std::vector<std::string_view> streams;  // room for every line's streams
  std::vector<RadioSureStation> stations;
  std::uint64_t already_existing = 0;
  std::string complaints;

  // Empties the batch for the next lines. The room of an ordinary batch is
  // kept for them; room that a huge line made is given back, so that a
  // list of many huge lines needs no more than one batch of them.
  void clear();
};

// The Radio Sure! list opened for reading, batch after batch.
class ListSource {
 public:
  // Prints "read Radio Sure! data...", opens config.radiosure_path and
  // prints "convert tsv to struct...". Failure: "file open/" and the system
  // error text.
  static failure::Result<ListSource> open(const config::Config& config);

  // Fills batch with the next lines, at most lines_per_batch of them (at
  // least 1). False when the list has ended with them (at its end or at a
  // read failure, which the batch then holds).
  bool fill(LineBatch& batch, std::size_t lines_per_batch);

  // How many of the lines filled so far were refused because they are not
  // UTF-8 (each with its own complaint, as every refused line).
  std::uint64_t not_utf8_lines() const;

  ListSource(ListSource&&) noexcept;
  ListSource& operator=(ListSource&&) noexcept;
  ~ListSource();

 private:
  struct State;
  explicit ListSource(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// Checks the lines of a filled batch, selects them and looks their names
// up: the new stations and the complaints go into the batch. Reads only
// shared state, so any number of threads may check batches at once.
void read_rsdata(LineBatch& batch, const config::Config& config, const screamer::StationNameSet& names);

// The checked batches in file order: prints their complaints and counts
// them; at the end, the summary.
class ListCounts {
 public:
  void take(const LineBatch& batch);
  void print_summary() const;
  std::uint64_t new_stations() const { return new_stations_; }

 private:
  std::uint64_t records_read_ = 0;
  std::uint64_t new_stations_ = 0;
  std::uint64_t already_existing_ = 0;
};

// Turns one delivered record with its record number into a station, or
// nothing when the line is rejected (with its message) or not selected by
// the genre and nation lists (silently). Only a station that is made copies
// its texts, into texts.
std::optional<RadioSureStation> conv_tsv_to_rsdata(const tsv::Record& record, std::uint64_t record_number,
                                                   const config::Config& config, arena::TextArena& texts);

}  // namespace radiosure
