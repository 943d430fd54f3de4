/*
 * Checks how Radio Sure stations become user stations with freshly drawn identifiers. add builds
 * the input in a StationList, convert runs it through testing_support::convert_whole_list with a
 * chosen random source, and the tests compare fields, identifiers, requests for bytes and printed
 * output. The results refer to the input's texts, so a StationList has to outlive what was
 * converted from it. Sources with known bytes stand in for the system's where an exact identifier
 * or a failure is expected.
 */
#include "converter.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "console.hpp"
#include "platform.hpp"
#include "support/whole_list.hpp"

namespace {

using namespace arena;
using namespace converter;
using namespace radiosure;
using namespace screamer;

using testing_support::ConvertedList;

// Kept stations, their texts in the list's own arena.
struct StationList {
  TextArena texts;
  // Their views point into texts and are valid only as long as that arena.
  std::vector<RadioSureStation> stations;
};

// Appends a station whose texts lie in the list's own arena, as the reader
// leaves them.
void add(StationList& list, std::string_view name, std::string_view website = "", std::string_view genre = "",
         std::string_view nation = "", std::vector<std::string_view> streams = {"http://stream.example/"}) {
  TextArena& texts = list.texts;
  // Each view is replaced by its kept text before the list of views is itself kept below. The
  // other way round, the kept list would still point at the caller's texts; without keeping the
  // list, it would point into a vector that dies with this call.
  for (std::string_view& stream : streams) stream = texts.keep(stream);
  list.stations.push_back(RadioSureStation{texts.keep(name), texts.keep(website), texts.keep(genre),
                                           texts.keep(nation), texts.keep("extra"), texts.keep(streams)});
}

std::vector<std::string> strings(std::span<const std::string_view> views) {
  return {views.begin(), views.end()};
}

// Gives the bytes 0, 1, 2, ... across calls and records each request's size.
struct CountingSource {
  std::vector<std::size_t> requests;
  // Wraps from 255 to 0. A block of 4096 bytes is 16 full rounds, so each such block starts at 0
  // again.
  std::uint8_t next = 0;
  RandomSource source() {
    // The source holds a pointer to this object, which therefore has to stay in place while the
    // source is in use.
    return [this](std::span<std::uint8_t> out) -> std::expected<void, platform::SystemError> {
      requests.push_back(out.size());
      for (std::uint8_t& byte : out) byte = next++;
      return {};
    };
  }
};

RandomSource filled_with(std::uint8_t value) {
  // The value is captured by copy, so this source depends on no other object.
  return [value](std::span<std::uint8_t> out) -> std::expected<void, platform::SystemError> {
    for (std::uint8_t& byte : out) byte = value;
    return {};
  };
}

// The conversion's steps on the whole list: the stations, then their
// identifiers a block at a time.
failure::Result<ConvertedList> convert(const StationList& list, const RandomSource& source) {
  return testing_support::convert_whole_list(list.stations, source);
}
failure::Result<ConvertedList> convert(const StationList& list) {
  return convert(list, RandomSource(platform::random_bytes));
}

// "user:" and 8-4-4-4-12 lowercase hex digits, version 4, RFC 4122 variant.
bool is_user_id(std::string_view id) {
  constexpr std::string_view prefix = "user:";
  // 41 is 5 for the prefix and 36 for the uuid. With the length settled here, the fixed positions
  // read below are within the text.
  if (id.size() != 41 || !id.starts_with(prefix)) return false;
  const std::string_view uuid = id.substr(prefix.size());
  for (std::size_t i = 0; i < uuid.size(); ++i) {
    const char c = uuid[i];
    const bool hyphen_place = i == 8 || i == 13 || i == 18 || i == 23;
    // Comparing the two conditions catches both a missing hyphen and one in the wrong place.
    if (hyphen_place != (c == '-')) return false;
    if (!hyphen_place && !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  // Position 14 opens the third group and holds the version. Position 19 opens the fourth; its top
  // two bits are binary 10, which leaves only 8, 9, a and b.
  return uuid[14] == '4' && std::string_view("89ab").find(uuid[19]) != std::string_view::npos;
}

TEST(ConverterTest, EmptyListPrintsTheProgressLineAndAsksForNoRandomBytes) {
  CountingSource random;
  console::Capture capture;
  const ConvertedList result = convert({}, random.source()).value();
  EXPECT_TRUE(result.stations.empty());
  EXPECT_EQ(capture.out(), "convert struct to struct...\n");
  EXPECT_EQ(capture.err(), "");
  EXPECT_TRUE(random.requests.empty());
}

TEST(ConverterTest, CarriesFieldsOverInOrder) {
  StationList stations;
  add(stations, "  Jazz FM ", "Home: http://jazz.example/ (main)", "Jazz", "UK",
      {"http://a.example/1", "https://b.example/2"});
  add(stations, "Talk", "no address");
  add(stations, "Talk", "", "News, Talk", "Japan");

  console::Capture capture;
  const ConvertedList converted = convert(stations).value();
  const std::vector<UserStation>& result = converted.stations;
  ASSERT_EQ(result.size(), 3u);

  EXPECT_EQ(result[0].title, "  Jazz FM ");
  EXPECT_EQ(result[0].websiteUrl, "http://jazz.example/");
  EXPECT_EQ(strings(result[0].tags), (std::vector<std::string>{"Jazz", "UK", "User"}));
  EXPECT_EQ(strings(result[0].sources), (std::vector<std::string>{"http://a.example/1", "https://b.example/2"}));

  EXPECT_EQ(result[1].title, "Talk");
  // A website text without an address gets this fixed one instead of an empty text.
  EXPECT_EQ(result[1].websiteUrl, "http://127.0.0.1/");
  EXPECT_EQ(strings(result[1].sources), (std::vector<std::string>{"http://stream.example/"}));

  // A genre with a comma stays one tag.
  EXPECT_EQ(strings(result[2].tags), (std::vector<std::string>{"News, Talk", "Japan", "User"}));
  EXPECT_EQ(capture.out(), "convert struct to struct...\n");
}

TEST(ConverterTest, TagsForEveryCombinationOfEmptyGenreAndNation) {
  struct Case {
    std::string genre;
    std::string nation;
    std::vector<std::string> tags;
  };
  const Case cases[] = {
      {"", "", {"User"}},
      {"Rock", "", {"Rock", "User"}},
      {"", "Germany", {"Germany", "User"}},
      {"Rock", "Germany", {"Rock", "Germany", "User"}},
      {" ", "-", {" ", "-", "User"}},  // only truly empty texts are left out
  };
  for (const Case& c : cases) {
    StationList stations;
    add(stations, "Name", "", c.genre, c.nation);
    console::Capture capture;
    const ConvertedList result = convert(stations).value();
    ASSERT_EQ(result.stations.size(), 1u);
    EXPECT_EQ(strings(result.stations[0].tags), c.tags) << "genre '" << c.genre << "', nation '" << c.nation << "'";
  }
}

TEST(ConverterTest, LeavesTextsAndListsWhereTheyAreInTheArena) {
  StationList stations;
  add(stations, "Name", "Home page: http://home.example/ (new)", "Genre", "Nation",
      {"http://stream.example/one", "http://stream.example/two"});
  const RadioSureStation in = stations.stations[0];

  console::Capture capture;
  const ConvertedList converted = convert(stations).value();
  ASSERT_EQ(converted.stations.size(), 1u);
  const UserStation& result = converted.stations[0];
  // Compares addresses, not characters: a copied text would be equal but lie elsewhere. The
  // website is a part of the input text, starting at offset 11, after "Home page: ".
  EXPECT_EQ(result.title.data(), in.name.data());
  EXPECT_EQ(result.websiteUrl.data(), in.website.data() + in.website.find("http"));
  EXPECT_EQ(result.websiteUrl, "http://home.example/");
  EXPECT_EQ(result.tags[0].data(), in.genre.data());
  EXPECT_EQ(result.tags[1].data(), in.nation.data());
  EXPECT_EQ(result.sources.data(), in.streams.data());
}

TEST(ConverterTest, IdentifiersHaveTheVersion4FormAndDiffer) {
  StationList stations;
  // The stations are all alike, so nothing but the random bytes can make the identifiers differ.
  // 1000 of them need four blocks, which covers the change of block too.
  for (int i = 0; i < 1000; ++i) add(stations, "Same", "", "Same", "Same");
  console::Capture capture;
  const ConvertedList result = convert(stations).value();
  ASSERT_EQ(result.stations.size(), 1000u);
  std::set<std::string_view> ids;
  for (const UserStation& user : result.stations) {
    EXPECT_TRUE(is_user_id(user.id)) << user.id;
    ids.insert(user.id);
  }
  EXPECT_EQ(ids.size(), 1000u);
}

// Two bytes are altered on the way to text: byte 6 keeps its low four bits under a 4, and byte 8
// keeps its low six bits under binary 10. So 06 becomes 46 and 08 becomes 88, while 5a becomes 4a
// in the one place and 9a in the other.
TEST(ConverterTest, IdentifierTextFromKnownBytes) {
  struct Case {
    RandomSource source;
    std::string_view id;
  };
  // Declared ahead of the table, whose first source points to it.
  CountingSource counting;
  const Case cases[] = {
      {counting.source(), "user:00010203-0405-4607-8809-0a0b0c0d0e0f"},
      {filled_with(0x00), "user:00000000-0000-4000-8000-000000000000"},
      {filled_with(0xFF), "user:ffffffff-ffff-4fff-bfff-ffffffffffff"},
      {filled_with(0x5A), "user:5a5a5a5a-5a5a-4a5a-9a5a-5a5a5a5a5a5a"},
  };
  for (const Case& c : cases) {
    StationList stations;
    add(stations, "Name");
    console::Capture capture;
    const ConvertedList result = convert(stations, c.source).value();
    ASSERT_EQ(result.stations.size(), 1u);
    EXPECT_EQ(result.stations[0].id, c.id);
  }
}

TEST(ConverterTest, RandomBytesAreReadInBlocks) {
  StationList stations;
  for (int i = 0; i < 600; ++i) add(stations, "Name");
  CountingSource random;
  console::Capture capture;
  const ConvertedList converted = convert(stations, random.source()).value();
  const std::vector<UserStation>& result = converted.stations;
  ASSERT_EQ(result.size(), 600u);
  // 600 identifiers of 16 bytes: three blocks, the last one in part.
  EXPECT_EQ(random.requests, (std::vector<std::size_t>{4096, 4096, 4096}));
  // Identifier 256 opens the second block, where the byte counter goes on.
  EXPECT_EQ(result[256].id, "user:00010203-0405-4607-8809-0a0b0c0d0e0f");
  // Bytes 16 to 31 of the block: 16 hex becomes 46 and 18 hex becomes 98.
  EXPECT_EQ(result[257].id, "user:10111213-1415-4617-9819-1a1b1c1d1e1f");
}

// The drawer asks for a block when the one in hand is used up, and only
// then: none before the first identifier, one for the first 256, the next
// for the 257th; after a failure it asks again.
TEST(ConverterTest, IdDrawerAsksForABlockWhenTheLastIsUsedUp) {
  CountingSource random;
  const RandomSource source = random.source();
  bool failing = false;
  // Fails for as long as failing is set. The flag is captured by reference, so changing it later
  // reaches the drawer already built on this source.
  const RandomSource failing_once = [&](std::span<std::uint8_t> out) -> std::expected<void, platform::SystemError> {
    if (failing) return std::unexpected(platform::system_error(9));
    return source(out);
  };
  IdDrawer ids(failing_once);
  EXPECT_TRUE(random.requests.empty());
  std::vector<std::string> drawn;
  for (std::size_t i = 0; i < ids_per_random_block + 1; ++i) {
    std::string id(id_placeholder);
    // draw writes just the uuid, so the pointer skips the prefix that the placeholder already
    // holds.
    ASSERT_TRUE(ids.draw(id.data() + id.size() - uuid_text_length));
    EXPECT_TRUE(is_user_id(id)) << id;
    drawn.push_back(id);
    EXPECT_EQ(random.requests.size(), i < ids_per_random_block ? 1u : 2u) << i;
  }
  EXPECT_EQ(drawn[0], "user:00010203-0405-4607-8809-0a0b0c0d0e0f");
  EXPECT_EQ(drawn[1], "user:10111213-1415-4617-9819-1a1b1c1d1e1f");
  EXPECT_EQ(random.requests, (std::vector<std::size_t>{4096, 4096}));
  // Uses up the second block, identifiers 257 to 511, so that the next draw has to ask for bytes.
  for (std::size_t i = ids_per_random_block + 1; i < 2 * ids_per_random_block; ++i) {
    std::string id(id_placeholder);
    ASSERT_TRUE(ids.draw(id.data() + id.size() - uuid_text_length));
  }
  failing = true;
  std::string id(id_placeholder);
  const auto failed = ids.draw(id.data() + id.size() - uuid_text_length);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().code, failure::Code::no_random_bytes);
  // A failed draw leaves the target text as it was.
  EXPECT_EQ(id, id_placeholder);
  failing = false;
  ASSERT_TRUE(ids.draw(id.data() + id.size() - uuid_text_length));
  // The failed request is missing here because it was turned down before it reached the counting
  // source.
  EXPECT_EQ(random.requests, (std::vector<std::size_t>{4096, 4096, 4096}));
}

// A failing random source ends the conversion with its own code and the
// whole message, printed by nobody yet: the driver prints it and ends the
// run with status 101. Failing at the first request or at the third gives
// the same failure, and the source is not asked again.
TEST(ConverterTest, FailingRandomSourceIsItsOwnFailure) {
  struct Case {
    const char* name;
    // Counted from 1, like calls after its increment.
    int failing_call;
    int code;
  };
  const Case cases[] = {
      {"at once", 1, 5},
      {"late", 3, 11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int calls = 0;
    const RandomSource failing = [&](std::span<std::uint8_t> out) -> std::expected<void, platform::SystemError> {
      if (++calls == c.failing_call) return std::unexpected(platform::system_error(c.code));
      for (std::uint8_t& byte : out) byte = 7;
      return {};
    };
    StationList stations;
    // 2000 identifiers take eight blocks, so the third request does happen, and a conversion that
    // went on after the failure would show in calls.
    for (int i = 0; i < 2000; ++i) add(stations, "Name");
    console::Capture capture;
    const auto converted = convert(stations, failing);
    ASSERT_FALSE(converted);
    EXPECT_EQ(converted.error().code, failure::Code::no_random_bytes);
    EXPECT_EQ(converted.error().text,
              "could not retrieve random bytes for uuid: OS Error: " + std::to_string(c.code));
    // Stops here if there is no cause, since the next line dereferences it.
    ASSERT_TRUE(converted.error().cause.has_value());
    EXPECT_EQ(converted.error().cause->number, c.code);
    EXPECT_EQ(calls, c.failing_call) << "the source is not asked again";
    // The progress line comes before any identifier is drawn, so it appears even when the first
    // request fails.
    EXPECT_EQ(capture.out(), "convert struct to struct...\n");
    EXPECT_EQ(capture.err(), "");
  }
}

}  // namespace
