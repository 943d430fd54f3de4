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

// "user:" and a version-4 UUID (RFC 4122 variant) in lowercase 8-4-4-4-12
// form, made from 16 random bytes.
std::string user_id(std::span<std::uint8_t, uuid_bytes> bytes) {
  constexpr std::string_view hex_digits = "0123456789abcdef";
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
  // Filled in place and handed to the string in one piece: appending the 41
  // characters one by one costs more than the random bytes.
  std::array<char, id_length> text;
  std::copy(id_prefix.begin(), id_prefix.end(), text.begin());
  std::size_t at = id_prefix.size();
  for (std::size_t i = 0; i < uuid_bytes; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) text[at++] = '-';
    text[at++] = hex_digits[bytes[i] >> 4];
    text[at++] = hex_digits[bytes[i] & 0x0F];
  }
  return std::string(text.data(), text.size());
}

// Makes a known number of identifiers, drawing the random bytes block by
// block and never more than the identifiers still to come need.
class IdMaker {
 public:
  IdMaker(const RandomSource& source, std::size_t ids_wanted) : source_(source), ids_left_(ids_wanted) {}

  std::string next() {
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

std::vector<std::string> tags_of(std::string&& genre, std::string&& nation) {
  std::vector<std::string> tags;
  tags.reserve(1 + !genre.empty() + !nation.empty());
  if (!genre.empty()) tags.push_back(std::move(genre));
  if (!nation.empty()) tags.push_back(std::move(nation));
  tags.emplace_back(closing_tag);
  return tags;
}

// Takes the station by value: what is not moved over (the web text, the
// extra column) goes with it when the station is finished.
UserStation convert_station(RadioSureStation station, std::string id) {
  UserStation user;
  user.id = std::move(id);
  user.title = std::move(station.name);
  user.websiteUrl = website::find_address(station.website);
  user.tags = tags_of(std::move(station.genre), std::move(station.nation));
  user.sources = std::move(station.streams);
  return user;
}

}  // namespace

std::vector<UserStation> convert_stations(std::vector<RadioSureStation> stations,
                                          const RandomSource& random_source) {
  console::out("convert struct to struct...\n");
  IdMaker ids(random_source, stations.size());
  std::vector<UserStation> result;
  result.reserve(stations.size());
  for (RadioSureStation& station : stations) result.push_back(convert_station(std::move(station), ids.next()));
  return result;
}

std::vector<UserStation> convert_stations(std::vector<RadioSureStation> stations) {
  return convert_stations(std::move(stations), RandomSource(platform::random_bytes));
}
