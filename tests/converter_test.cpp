#include "converter.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "console.hpp"

namespace {

using namespace arena;
using namespace converter;
using namespace radiosure;
using namespace screamer;

// Appends a station whose texts lie in the list's own arena, as the reader
// leaves them.
void add(RadioSureList& list, std::string_view name, std::string_view website = "", std::string_view genre = "",
         std::string_view nation = "", std::vector<std::string_view> streams = {"http://stream.example/"}) {
  TextArena& texts = list.texts;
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
  std::uint8_t next = 0;
  RandomSource source() {
    return [this](std::span<std::uint8_t> out) -> std::expected<void, platform::SystemError> {
      requests.push_back(out.size());
      for (std::uint8_t& byte : out) byte = next++;
      return {};
    };
  }
};

RandomSource filled_with(std::uint8_t value) {
  return [value](std::span<std::uint8_t> out) -> std::expected<void, platform::SystemError> {
    for (std::uint8_t& byte : out) byte = value;
    return {};
  };
}

// "user:" and 8-4-4-4-12 lowercase hex digits, version 4, RFC 4122 variant.
bool is_user_id(std::string_view id) {
  constexpr std::string_view prefix = "user:";
  if (id.size() != 41 || !id.starts_with(prefix)) return false;
  const std::string_view uuid = id.substr(prefix.size());
  for (std::size_t i = 0; i < uuid.size(); ++i) {
    const char c = uuid[i];
    const bool hyphen_place = i == 8 || i == 13 || i == 18 || i == 23;
    if (hyphen_place != (c == '-')) return false;
    if (!hyphen_place && !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return uuid[14] == '4' && std::string_view("89ab").find(uuid[19]) != std::string_view::npos;
}

TEST(ConverterTest, EmptyListPrintsTheProgressLineAndAsksForNoRandomBytes) {
  CountingSource random;
  console::Capture capture;
  const UserStationList result = convert_stations({}, random.source()).value();
  EXPECT_TRUE(result.stations.empty());
  EXPECT_EQ(capture.out(), "convert struct to struct...\n");
  EXPECT_EQ(capture.err(), "");
  EXPECT_TRUE(random.requests.empty());
}

TEST(ConverterTest, CarriesFieldsOverInOrder) {
  RadioSureList stations;
  add(stations, "  Jazz FM ", "Home: http://jazz.example/ (main)", "Jazz", "UK",
      {"http://a.example/1", "https://b.example/2"});
  add(stations, "Talk", "no address");
  add(stations, "Talk", "", "News, Talk", "Japan");

  console::Capture capture;
  const UserStationList converted = convert_stations(std::move(stations)).value();
  const std::vector<UserStation>& result = converted.stations;
  ASSERT_EQ(result.size(), 3u);

  EXPECT_EQ(result[0].title, "  Jazz FM ");
  EXPECT_EQ(result[0].websiteUrl, "http://jazz.example/");
  EXPECT_EQ(strings(result[0].tags), (std::vector<std::string>{"Jazz", "UK", "User"}));
  EXPECT_EQ(strings(result[0].sources), (std::vector<std::string>{"http://a.example/1", "https://b.example/2"}));

  EXPECT_EQ(result[1].title, "Talk");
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
    RadioSureList stations;
    add(stations, "Name", "", c.genre, c.nation);
    console::Capture capture;
    const UserStationList result = convert_stations(std::move(stations)).value();
    ASSERT_EQ(result.stations.size(), 1u);
    EXPECT_EQ(strings(result.stations[0].tags), c.tags) << "genre '" << c.genre << "', nation '" << c.nation << "'";
  }
}

TEST(ConverterTest, LeavesTextsAndListsWhereTheyAreInTheArena) {
  RadioSureList stations;
  add(stations, "Name", "Home page: http://home.example/ (new)", "Genre", "Nation",
      {"http://stream.example/one", "http://stream.example/two"});
  const RadioSureStation in = stations.stations[0];

  console::Capture capture;
  const UserStationList converted = convert_stations(std::move(stations)).value();
  ASSERT_EQ(converted.stations.size(), 1u);
  const UserStation& result = converted.stations[0];
  EXPECT_EQ(result.title.data(), in.name.data());
  EXPECT_EQ(result.websiteUrl.data(), in.website.data() + in.website.find("http"));
  EXPECT_EQ(result.websiteUrl, "http://home.example/");
  EXPECT_EQ(result.tags[0].data(), in.genre.data());
  EXPECT_EQ(result.tags[1].data(), in.nation.data());
  EXPECT_EQ(result.sources.data(), in.streams.data());
}

TEST(ConverterTest, IdentifiersHaveTheVersion4FormAndDiffer) {
  RadioSureList stations;
  for (int i = 0; i < 1000; ++i) add(stations, "Same", "", "Same", "Same");
  console::Capture capture;
  const UserStationList result = convert_stations(std::move(stations)).value();
  ASSERT_EQ(result.stations.size(), 1000u);
  std::set<std::string_view> ids;
  for (const UserStation& user : result.stations) {
    EXPECT_TRUE(is_user_id(user.id)) << user.id;
    ids.insert(user.id);
  }
  EXPECT_EQ(ids.size(), 1000u);
}

TEST(ConverterTest, IdentifierTextFromKnownBytes) {
  struct Case {
    RandomSource source;
    std::string_view id;
  };
  CountingSource counting;
  const Case cases[] = {
      {counting.source(), "user:00010203-0405-4607-8809-0a0b0c0d0e0f"},
      {filled_with(0x00), "user:00000000-0000-4000-8000-000000000000"},
      {filled_with(0xFF), "user:ffffffff-ffff-4fff-bfff-ffffffffffff"},
      {filled_with(0x5A), "user:5a5a5a5a-5a5a-4a5a-9a5a-5a5a5a5a5a5a"},
  };
  for (const Case& c : cases) {
    RadioSureList stations;
    add(stations, "Name");
    console::Capture capture;
    const UserStationList result = convert_stations(std::move(stations), c.source).value();
    ASSERT_EQ(result.stations.size(), 1u);
    EXPECT_EQ(result.stations[0].id, c.id);
  }
}

TEST(ConverterTest, RandomBytesAreReadInBlocks) {
  RadioSureList stations;
  for (int i = 0; i < 600; ++i) add(stations, "Name");
  CountingSource random;
  console::Capture capture;
  const UserStationList converted = convert_stations(std::move(stations), random.source()).value();
  const std::vector<UserStation>& result = converted.stations;
  ASSERT_EQ(result.size(), 600u);
  // 600 identifiers of 16 bytes: two full blocks and what the rest needs.
  EXPECT_EQ(random.requests, (std::vector<std::size_t>{4096, 4096, 1408}));
  // Identifier 256 opens the second block, where the byte counter goes on.
  EXPECT_EQ(result[256].id, "user:00010203-0405-4607-8809-0a0b0c0d0e0f");
  EXPECT_EQ(result[257].id, "user:10111213-1415-4617-9819-1a1b1c1d1e1f");
}

// A long list converted on threads, a block or a few of identifiers per
// batch: the same stations, identifiers and random requests as on the
// calling thread.
TEST(ConverterTest, EveryPlanGivesTheSameResult) {
  const auto convert_with = [](ConversionPlan plan, std::vector<std::size_t>& requests) {
    RadioSureList stations;
    for (int i = 0; i < 3000; ++i) {
      add(stations, "Name " + std::to_string(i), i % 3 == 0 ? "see http://site" + std::to_string(i) + ".example/" : "",
          i % 2 == 0 ? "Rock" : "", i % 5 == 0 ? "" : "Japan");
    }
    CountingSource random;
    console::Capture capture;
    const UserStationList converted = convert_stations(std::move(stations), random.source(), plan).value();
    requests = random.requests;
    std::string described = capture.out();
    for (const UserStation& user : converted.stations) {
      described += std::string(user.id) + " " + std::string(user.title) + " " + std::string(user.websiteUrl);
      for (const std::string_view tag : user.tags) (described += " ") += tag;
      for (const std::string_view source : user.sources) (described += " ") += source;
      described += "\n";
    }
    return described;
  };
  std::vector<std::size_t> expected_requests;
  const std::string expected = convert_with({.workers = 0, .random_blocks_per_batch = 16}, expected_requests);
  EXPECT_EQ(expected_requests.size(), 12u);  // 11 blocks of 256 identifiers and the rest
  EXPECT_NE(expected.find("user:00010203-0405-4607-8809-0a0b0c0d0e0f Name 256 http://127.0.0.1/ Rock Japan User"),
            std::string::npos);
  EXPECT_NE(expected.find("Name 2997 http://site2997.example/ Japan User"), std::string::npos);
  for (const ConversionPlan plan : {ConversionPlan{0, 1}, ConversionPlan{1, 2}, ConversionPlan{3, 1},
                                    ConversionPlan{4, 16}}) {
    SCOPED_TRACE(testing::Message() << plan.workers << " workers, " << plan.random_blocks_per_batch << " blocks");
    std::vector<std::size_t> requests;
    EXPECT_EQ(convert_with(plan, requests), expected);
    EXPECT_EQ(requests, expected_requests);
  }
}

// Memory runs out while the identifiers are made, on the calling thread
// or on workers: the conversion fails with the text of that, after its
// progress line and nothing else.
TEST(ConverterTest, RunningOutOfMemoryIsItsFailure) {
  for (const ConversionPlan plan : {ConversionPlan{0, 1}, ConversionPlan{3, 1}}) {
    SCOPED_TRACE(testing::Message() << plan.workers << " workers");
    int calls = 0;
    const RandomSource exhausted = [&calls](std::span<std::uint8_t> out) -> std::expected<void, platform::SystemError> {
      if (++calls == 3) throw std::bad_alloc();
      for (std::uint8_t& byte : out) byte = 1;
      return {};
    };
    RadioSureList stations;
    for (int i = 0; i < 2000; ++i) add(stations, "Name");
    console::Capture capture;
    const auto converted = convert_stations(std::move(stations), exhausted, plan);
    ASSERT_FALSE(converted);
    EXPECT_EQ(converted.error(), (failure::Error{failure::Code::out_of_memory, "out of memory"}));
    EXPECT_EQ(capture.out(), "convert struct to struct...\n");
    EXPECT_EQ(capture.err(), "");
  }
}

// A failing random source ends the conversion with its own code and the
// whole message, printed by nobody yet: the driver prints it and ends the
// run with status 101. Failing at the first request, or on the third while
// earlier batches are being converted on threads, gives the same failure.
TEST(ConverterTest, FailingRandomSourceIsItsOwnFailure) {
  struct Case {
    const char* name;
    int failing_call;
    int code;
    ConversionPlan plan;
  };
  const Case cases[] = {
      {"at once, on the calling thread", 1, 5, {.workers = 0, .random_blocks_per_batch = 1}},
      {"at once, on threads", 1, 5, {.workers = 3, .random_blocks_per_batch = 1}},
      {"late, on the calling thread", 3, 11, {.workers = 0, .random_blocks_per_batch = 1}},
      {"late, on threads", 3, 11, {.workers = 3, .random_blocks_per_batch = 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int calls = 0;
    const RandomSource failing = [&](std::span<std::uint8_t> out) -> std::expected<void, platform::SystemError> {
      if (++calls == c.failing_call) return std::unexpected(platform::system_error(c.code));
      for (std::uint8_t& byte : out) byte = 7;
      return {};
    };
    RadioSureList stations;
    for (int i = 0; i < 2000; ++i) add(stations, "Name");
    console::Capture capture;
    const auto converted = convert_stations(std::move(stations), failing, c.plan);
    ASSERT_FALSE(converted);
    EXPECT_EQ(converted.error().code, failure::Code::no_random_bytes);
    EXPECT_EQ(converted.error().text,
              "could not retrieve random bytes for uuid: OS Error: " + std::to_string(c.code));
    EXPECT_EQ(calls, c.failing_call) << "the source is not asked again";
    EXPECT_EQ(capture.out(), "convert struct to struct...\n");
    EXPECT_EQ(capture.err(), "");
  }
}

}  // namespace
