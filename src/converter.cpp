#include "converter.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "allocation.hpp"
#include "console.hpp"
#include "ordered_work.hpp"
#include "platform.hpp"
#include "website.hpp"

namespace converter {

using arena::TextArena;
using radiosure::RadioSureList;
using radiosure::RadioSureStation;
using screamer::UserStation;
using screamer::UserStationList;

namespace {

constexpr std::string_view id_prefix = "user:";
constexpr std::string_view closing_tag = "User";
constexpr std::size_t uuid_bytes = 16;
constexpr std::size_t id_length = 41;  // "user:" and 36 characters
// Random bytes are asked for in blocks of this size (256 identifiers), so
// that a long list costs few system calls.
constexpr std::size_t random_block_size = 4096;
// A batch of the conversion on threads: 4,096 stations.
constexpr std::size_t random_blocks_per_batch = 16;

// Without random bytes no identifier can be made: the run stops, and
// nothing has been written yet.
std::unexpected<failure::Error> no_random_bytes(const platform::SystemError& error) {
  return failure::fail(failure::Code::no_random_bytes,
                       "could not retrieve random bytes for uuid: OS Error: " + std::to_string(error.number));
}

using IdText = std::array<char, id_length>;

// A version-4 UUID (RFC 4122 variant) in lowercase 8-4-4-4-12 form, made
// from 16 random bytes, at out.
// Each byte's two hex digits, so that a byte costs one lookup.
constexpr std::array<std::array<char, 2>, 256> hex_pairs = [] {
  constexpr std::string_view hex_digits = "0123456789abcdef";
  std::array<std::array<char, 2>, 256> pairs{};
  for (std::size_t byte = 0; byte < pairs.size(); ++byte) pairs[byte] = {hex_digits[byte >> 4], hex_digits[byte & 0x0F]};
  return pairs;
}();

void put_uuid(std::span<std::uint8_t, uuid_bytes> bytes, char* out) {
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
  for (std::size_t i = 0; i < uuid_bytes; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) *out++ = '-';
    std::memcpy(out, hex_pairs[bytes[i]].data(), 2);
    out += 2;
  }
}

// "user:" and a fresh UUID.
IdText user_id(std::span<std::uint8_t, uuid_bytes> bytes) {
  IdText text;
  std::copy(id_prefix.begin(), id_prefix.end(), text.begin());
  put_uuid(bytes, text.data() + id_prefix.size());
  return text;
}

static_assert(id_placeholder.size() == id_length && id_length == id_prefix.size() + uuid_text_length);
static_assert(ids_per_random_block * uuid_bytes == random_block_size);

// The genre and the nation when they have a value, then "User".
std::span<const std::string_view> tags_of(const RadioSureStation& station, TextArena& texts) {
  std::array<std::string_view, 3> tags;
  std::size_t count = 0;
  if (!station.genre.empty()) tags[count++] = station.genre;
  if (!station.nation.empty()) tags[count++] = station.nation;
  tags[count++] = closing_tag;
  return texts.keep(std::span(tags.data(), count));
}

// The name, genre, nation and streams stay where they are in the arena; the
// web address is a part of the web text, or the fallback address.
UserStation convert_station(const RadioSureStation& station, std::string_view id, TextArena& texts) {
  return UserStation{
      .id = id,
      .title = station.name,
      .websiteUrl = website::find_address(station.website),
      .tags = tags_of(station, texts),
      .sources = station.streams,
  };
}

// Consecutive stations of the list and what they become: the random bytes
// of their identifiers, drawn in order, then the user stations, with their
// identifiers and tag lists in texts.
struct StationBatch {
  std::size_t first = 0;
  std::size_t count = 0;
  std::vector<std::uint8_t> random_bytes;
  std::optional<platform::SystemError> random_failure;
  std::vector<UserStation> converted;
  TextArena texts;
};

// Gives each batch the next stations and their random bytes. The bytes are
// asked for block by block, in list order, so that the source sees the same
// requests however the batches are spread.
class BatchFiller {
 public:
  BatchFiller(std::size_t station_count, std::size_t stations_per_batch, const RandomSource& source)
      : station_count_(station_count), stations_per_batch_(stations_per_batch), source_(source) {}

  bool operator()(StationBatch& batch) {
    batch.first = next_;
    batch.count = std::min(stations_per_batch_, station_count_ - next_);
    next_ += batch.count;
    batch.random_failure.reset();
    batch.random_bytes.resize(batch.count * uuid_bytes);
    const std::span<std::uint8_t> bytes(batch.random_bytes);
    for (std::size_t at = 0; at < bytes.size(); at += random_block_size) {
      auto got = source_(bytes.subspan(at, std::min(random_block_size, bytes.size() - at)));
      if (!got) {
        batch.random_failure = got.error();
        return false;
      }
    }
    return next_ < station_count_;
  }

 private:
  const std::size_t station_count_;
  const std::size_t stations_per_batch_;
  const RandomSource& source_;
  std::size_t next_ = 0;
};

std::size_t tag_count(const RadioSureStation& station) {
  return 1 + (station.genre.empty() ? 0 : 1) + (station.nation.empty() ? 0 : 1);
}

// Converts the stations of a batch; only reads the list, so any number of
// threads may convert at once.
class BatchConverter {
 public:
  explicit BatchConverter(std::span<const RadioSureStation> stations) : stations_(stations) {}

  void operator()(StationBatch& batch) const {
    batch.converted.clear();
    if (batch.random_failure) return;
    const std::span<const RadioSureStation> part = stations_.subspan(batch.first, batch.count);
    std::size_t tags = 0;
    for (const RadioSureStation& station : part) tags += tag_count(station);
    batch.texts.reserve(part.size() * id_length, tags);
    for (std::size_t i = 0; i < part.size(); ++i) {
      const std::span<std::uint8_t, uuid_bytes> bytes(batch.random_bytes.data() + i * uuid_bytes, uuid_bytes);
      const IdText id = user_id(bytes);
      batch.converted.push_back(
          convert_station(part[i], batch.texts.keep(std::string_view(id.data(), id.size())), batch.texts));
    }
  }

 private:
  std::span<const RadioSureStation> stations_;
};

// Takes the converted batches in list order.
class BatchCollector {
 public:
  explicit BatchCollector(UserStationList& result) : result_(result) {}

  void operator()(StationBatch& batch) {
    // The failing batch is the last one.
    if (batch.random_failure) random_failure_ = batch.random_failure;
    result_.stations.insert(result_.stations.end(), batch.converted.begin(), batch.converted.end());
    result_.texts.adopt(std::move(batch.texts));
  }

  const std::optional<platform::SystemError>& random_failure() const { return random_failure_; }

 private:
  UserStationList& result_;
  std::optional<platform::SystemError> random_failure_;
};

failure::Result<UserStationList> convert_list(RadioSureList& stations, const RandomSource& random_source,
                                              ConversionPlan plan) {
  print_start();
  // The arena moves over whole: the views into it stay valid.
  UserStationList result{.texts = std::move(stations.texts), .stations = {}};
  result.stations.reserve(stations.stations.size());
  const std::size_t stations_per_batch = std::max<std::size_t>(plan.random_blocks_per_batch, 1) * ids_per_random_block;
  BatchCollector collector(result);
  const ordered_work::Outcome outcome = ordered_work::run<StationBatch>(
      plan.workers, BatchFiller(stations.stations.size(), stations_per_batch, random_source),
      BatchConverter(stations.stations), collector);
  if (outcome == ordered_work::Outcome::out_of_memory) return allocation::out_of_memory();
  // Known only once every thread has ended.
  if (const auto& error = collector.random_failure()) return no_random_bytes(*error);
  return result;
}

}  // namespace

void print_start() { console::out("convert struct to struct...\n"); }

void convert_stations(std::span<const RadioSureStation> stations, std::vector<std::string_view>& tags,
                      std::vector<UserStation>& converted) {
  converted.clear();
  tags.clear();
  std::size_t tag_total = 0;
  for (const RadioSureStation& station : stations) tag_total += tag_count(station);
  // Reserved whole, so that the tag lists handed out never move.
  tags.reserve(tag_total);
  converted.reserve(stations.size());
  for (const RadioSureStation& station : stations) {
    const std::size_t first = tags.size();
    if (!station.genre.empty()) tags.push_back(station.genre);
    if (!station.nation.empty()) tags.push_back(station.nation);
    tags.push_back(closing_tag);
    converted.push_back(UserStation{
        .id = id_placeholder,
        .title = station.name,
        .websiteUrl = website::find_address(station.website),
        .tags = std::span<const std::string_view>(tags).subspan(first),
        .sources = station.streams,
    });
  }
}

failure::Result<void> draw_ids(std::span<char* const> slots, const RandomSource& source) {
  std::array<std::uint8_t, random_block_size> bytes;
  const std::size_t count = std::min(slots.size(), ids_per_random_block);
  if (count == 0) return {};
  if (auto got = source(std::span(bytes).first(count * uuid_bytes)); !got) return no_random_bytes(got.error());
  for (std::size_t i = 0; i < count; ++i) {
    put_uuid(std::span<std::uint8_t, uuid_bytes>(bytes.data() + i * uuid_bytes, uuid_bytes), slots[i]);
  }
  return {};
}

failure::Result<UserStationList> convert_stations(RadioSureList stations, const RandomSource& random_source,
                                                  ConversionPlan plan) {
  return allocation::guard([&] { return convert_list(stations, random_source, plan); });
}

failure::Result<UserStationList> convert_stations(RadioSureList stations, const RandomSource& random_source) {
  const ConversionPlan plan{.workers = ordered_work::workers_for(platform::usable_cores()),
                            .random_blocks_per_batch = random_blocks_per_batch};
  return convert_stations(std::move(stations), random_source, plan);
}

failure::Result<UserStationList> convert_stations(RadioSureList stations) {
  return convert_stations(std::move(stations), RandomSource(platform::random_bytes));
}

}  // namespace converter
