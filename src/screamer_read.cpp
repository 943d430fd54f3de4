// Reading Screamer Radio's default station list: the whole document is
// checked against its four records while it passes, and only the station
// titles are kept.
#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>

#include "allocation.hpp"
#include "bytes.hpp"
#include "json.hpp"
#include "platform.hpp"
#include "screamer.hpp"

// ---- StationNameSet ----

namespace {

std::uint32_t title_hash(std::string_view text) noexcept {
  return static_cast<std::uint32_t>(std::hash<std::string_view>{}(text));
}

}  // namespace

std::string_view StationNameSet::title(std::size_t number) const noexcept {
  const std::size_t begin = number == 0 ? 0 : ends_[number - 1];
  return std::string_view(titles_).substr(begin, ends_[number] - begin);
}

std::size_t StationNameSet::slot_for(std::string_view text, std::uint32_t hash) const noexcept {
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t index = hash & mask;; index = (index + 1) & mask) {
    const Slot& slot = slots_[index];
    if (slot.number == 0 || (slot.hash == hash && title(slot.number - 1) == text)) return index;
  }
}

void StationNameSet::add(std::string_view text) {
  if ((ends_.size() + 1) * 2 > slots_.size()) grow();
  const std::uint32_t hash = title_hash(text);
  Slot& slot = slots_[slot_for(text, hash)];
  if (slot.number != 0) return;
  // A slot numbers at most 2^32 - 1 titles; far more than any memory holds.
  if (ends_.size() == std::numeric_limits<std::uint32_t>::max()) {
    throw std::length_error("too many titles");
  }
  titles_.append(text);
  ends_.push_back(titles_.size());
  slot = Slot{hash, static_cast<std::uint32_t>(ends_.size())};
}

void StationNameSet::prefetch(std::string_view text) const noexcept {
  if (slots_.empty()) return;
  const Slot* slot = &slots_[title_hash(text) & (slots_.size() - 1)];
  bytes::prefetch(slot);
}

bool StationNameSet::contains(std::string_view text) const noexcept {
  if (ends_.empty()) return false;
  return slots_[slot_for(text, title_hash(text))].number != 0;
}

// Doubles the table; the titles stay where they are.
void StationNameSet::grow() {
  std::vector<Slot> old = std::move(slots_);
  slots_.assign(old.empty() ? 64 : old.size() * 2, Slot{});
  const std::size_t mask = slots_.size() - 1;
  for (const Slot& slot : old) {
    if (slot.number == 0) continue;
    std::size_t index = slot.hash & mask;
    while (slots_[index].number != 0) index = (index + 1) & mask;
    slots_[index] = slot;
  }
}

// ---- Reading ----

namespace {

constexpr std::array<std::string_view, 4> default_stations_keys = {
    "version", "lastUpdate", "lastFullUpdate", "stations"};
constexpr std::array<std::string_view, 6> station_keys = {
    "href", "id", "title", "links", "tags", "endpoints"};
constexpr std::array<std::string_view, 3> station_link_keys = {"application", "page", "website"};
constexpr std::array<std::string_view, 1> station_endlink_keys = {"href"};

constexpr json::Record default_stations{"DefaultStations", default_stations_keys};
constexpr json::Record station{"Station", station_keys};
constexpr json::Record station_link{"StationLink", station_link_keys};
constexpr json::Record station_endlink{"StationEndlink", station_endlink_keys};

enum DefaultStationsField : std::size_t { stations_field = 3 };
enum StationField : std::size_t { title_field = 2, links_field, tags_field, endpoints_field };

TUVOLO_HOT_INLINE bool read_checked_string(json::Reader& reader) {
  return reader.read_string(nullptr);
}

bool read_string_record(json::Reader& reader, const json::Record& record) {
  return json::read_record(reader, record,
                           [&](std::size_t) { return read_checked_string(reader); });
}

// Each title is added once its station is complete, its place in the set
// fetched meanwhile. title: the copy of it, kept from station to station so
// that it is allocated once.
bool read_station(json::Reader& reader, StationNameSet& names, std::string& title) {
  const bool read = json::read_record(reader, station, [&](std::size_t field) {
    switch (field) {
      case title_field: {
        std::string_view text;
        if (!reader.read_string(text)) return false;
        title.assign(text);
        names.prefetch(title);
        return true;
      }
      case links_field: return read_string_record(reader, station_link);
      case tags_field:
        return json::read_sequence(reader, [&] { return read_checked_string(reader); });
      case endpoints_field:
        return json::read_sequence(reader,
                                   [&] { return read_string_record(reader, station_endlink); });
      default: return read_checked_string(reader);
    }
  });
  if (read) names.add(title);  // a complete station has its title
  return read;
}

bool read_default_stations(json::Reader& reader, StationNameSet& names) {
  std::string title;
  return json::read_record(reader, default_stations, [&](std::size_t field) {
    if (field != stations_field) return read_checked_string(reader);
    return json::read_sequence(reader, [&] { return read_station(reader, names, title); });
  });
}

std::expected<StationNameSet, std::string> read_names(json::Source& source) {
  json::Reader reader(source);
  // Titles go into the set as they pass; after a fault the set is dropped.
  StationNameSet names;
  if (!json::read_document(reader, [&] { return read_default_stations(reader, names); })) {
    return std::unexpected(reader.error().text());
  }
  return names;
}

}  // namespace

std::expected<StationNameSet, std::string> read_station_names(json::Source& source) {
  return allocation::guard([&] { return read_names(source); });
}

std::expected<StationNameSet, std::string> read_station_names(std::string_view path) {
  return allocation::guard([&]() -> std::expected<StationNameSet, std::string> {
    if (path.empty()) return StationNameSet{};
    auto file = platform::InputFile::open(path);
    if (!file) return std::unexpected(std::move(file.error()));
    json::FileSource source(*file);
    return read_names(source);
  });
}
