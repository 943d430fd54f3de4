#include "converter.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "console.hpp"
#include "website.hpp"

namespace converter {

using radiosure::RadioSureStation;
using screamer::UserStation;

namespace {

constexpr std::string_view id_prefix = "user:";
constexpr std::string_view closing_tag = "User";
constexpr std::size_t id_length = 41;  // "user:" and 36 characters

// Without random bytes no identifier can be made: the run stops, and
// nothing has been written yet.
std::unexpected<failure::Error> no_random_bytes(const platform::SystemError& error) {
  return std::unexpected(failure::Error{
      .code = failure::Code::no_random_bytes,
      .text = "could not retrieve random bytes for uuid: OS Error: " + std::to_string(error.number),
      .cause = failure::cause_of(error),
  });
}

// Each byte's two hex digits, so that a byte costs one lookup.
constexpr std::array<std::array<char, 2>, 256> hex_pairs = [] {
  constexpr std::string_view hex_digits = "0123456789abcdef";
  std::array<std::array<char, 2>, 256> pairs{};
  for (std::size_t byte = 0; byte < pairs.size(); ++byte) pairs[byte] = {hex_digits[byte >> 4], hex_digits[byte & 0x0F]};
  return pairs;
}();

// A version-4 UUID (RFC 4122 variant) in lowercase 8-4-4-4-12 form, made
// from 16 random bytes, at out.
void put_uuid(std::span<std::uint8_t, uuid_bytes> bytes, char* out) {
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
  for (std::size_t i = 0; i < uuid_bytes; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) *out++ = '-';
    std::memcpy(out, hex_pairs[bytes[i]].data(), 2);
    out += 2;
  }
}

static_assert(id_placeholder.size() == id_length && id_length == id_prefix.size() + uuid_text_length);
// One request to the random source: 4096 bytes.
static_assert(ids_per_random_block * uuid_bytes == 4096);

std::size_t tag_count(const RadioSureStation& station) {
  return 1 + (station.genre.empty() ? 0 : 1) + (station.nation.empty() ? 0 : 1);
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

failure::Result<void> IdDrawer::draw(char* slot) {
  if (used_ == ids_per_random_block) {
    if (auto got = source_(block_); !got) return no_random_bytes(got.error());
    used_ = 0;
  }
  put_uuid(std::span(block_).subspan(used_++ * uuid_bytes).first<uuid_bytes>(), slot);
  return {};
}

}  // namespace converter
