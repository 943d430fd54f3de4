#include "converter.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdlib>
#include <string>
#include <utility>

#include "console.hpp"
#include "platform.hpp"
#include "website.hpp"

namespace {

constexpr std::string_view id_prefix = "user:";
constexpr std::string_view closing_tag = "User";
constexpr std::size_t uuid_bytes = 16;
constexpr std::size_t id_length = 41;  // "user:" and 36 characters
// Random bytes are asked for in blocks of this size (256 identifiers), so
// that a long list costs few system calls.
constexpr std::size_t random_block_size = 4096;

// The one unrecoverable stop of a run: without random bytes no identifier
// can be made, and nothing has been written yet.
[[noreturn]] void stop_without_random_bytes(std::uint32_t code) {
  console::err("could not retrieve random bytes for uuid: OS Error: ");
  console::err(std::to_string(code));
  console::err("\n");
  console::flush();
  std::exit(101);
}

using IdText = std::array<char, id_length>;

// "user:" and a version-4 UUID (RFC 4122 variant) in lowercase 8-4-4-4-12
// form, made from 16 random bytes.
IdText user_id(std::span<std::uint8_t, uuid_bytes> bytes) {
  constexpr std::string_view hex_digits = "0123456789abcdef";
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
  IdText text;
  std::copy(id_prefix.begin(), id_prefix.end(), text.begin());
  std::size_t at = id_prefix.size();
  for (std::size_t i = 0; i < uuid_bytes; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) text[at++] = '-';
    text[at++] = hex_digits[bytes[i] >> 4];
    text[at++] = hex_digits[bytes[i] & 0x0F];
  }
  return text;
}

// Makes a known number of identifiers, drawing the random bytes block by
// block and never more than the identifiers still to come need.
class IdMaker {
 public:
  IdMaker(const RandomSource& source, std::size_t ids_wanted) : source_(source), ids_left_(ids_wanted) {}

  IdText next() {
    if (used_ == filled_) refill();
    const std::span<std::uint8_t, uuid_bytes> bytes(block_.data() + used_, uuid_bytes);
    used_ += uuid_bytes;
    --ids_left_;
    return user_id(bytes);
  }

 private:
  void refill() {
    filled_ = std::min(random_block_size, ids_left_ * uuid_bytes);
    used_ = 0;
    if (auto got = source_(std::span(block_.data(), filled_)); !got) stop_without_random_bytes(got.error());
  }

  const RandomSource& source_;
  std::size_t ids_left_;
  std::array<std::uint8_t, random_block_size> block_{};
  std::size_t used_ = 0;
  std::size_t filled_ = 0;
};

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

}  // namespace

UserStationList convert_stations(RadioSureList stations, const RandomSource& random_source) {
  console::out("convert struct to struct...\n");
  IdMaker ids(random_source, stations.stations.size());
  // The arena moves over whole: the views into it stay valid.
  UserStationList result{.texts = std::move(stations.texts), .stations = {}};
  result.stations.reserve(stations.stations.size());
  for (const RadioSureStation& station : stations.stations) {
    const IdText id = ids.next();
    result.stations.push_back(
        convert_station(station, result.texts.keep(std::string_view(id.data(), id.size())), result.texts));
  }
  return result;
}

UserStationList convert_stations(RadioSureList stations) {
  return convert_stations(std::move(stations), RandomSource(platform::random_bytes));
}
