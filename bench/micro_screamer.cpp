// Screamer Radio's files: reading the default station list for its titles,
// and writing the user station file through the writer's steps, a batch of
// the pass at a time on the calling thread.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "arena.hpp"
#include "console.hpp"
#include "generator.hpp"
#include "micro_support.hpp"
#include "screamer_read.hpp"
#include "screamer_write.hpp"

namespace {

using namespace arena;
using namespace screamer;

// The text and its file are function statics, so the 50,000 entries are generated once, outside
// the timed loop, however often the library calls this function.
void BM_read_station_names(benchmark::State& state) {
  static const std::string text = gen::default_list_text(50'000, 1'000'000, 5);
  static const auto path = bench::write_scratch_file("stations.json", text);
  std::size_t titles = 0;
  for (auto _ : state) {
    auto names = read_station_names(path.string());
    if (!names) {
      state.SkipWithError(names.error().text.c_str());
      return;
    }
    titles = names->size();
  }
  state.counters["titles"] = static_cast<double>(titles);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_read_station_names)->Unit(benchmark::kMillisecond);

// User stations, their texts in the list's own arena.
struct StationList {
  TextArena texts;
  std::vector<UserStation> stations;
};

// The sample vectors die on return while the stations go on referring to their texts, so each
// generated text goes through the arena first; only the literal tag User needs no keeping.
StationList user_stations(std::size_t count) {
  const auto names = gen::station_names(count, 31);
  const auto texts = gen::web_texts(count, 32);
  const auto genres = gen::genres(count, 33);
  const auto nations = gen::nations(count, 34);
  const auto streams = gen::stream_addresses(count * 2, 35, true);
  gen::Rng rng(36);
  StationList list;
  TextArena& keep = list.texts;
  list.stations.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    UserStation station;
    // Five characters of prefix, 36 of identifier (8-4-4-4-12 with hyphens) and the terminating
    // null make 42. Each bound fits its field, as 1 << 48 gives at most 12 hex digits, so nothing
    // is cut off.
    char id[42];
    std::snprintf(id, sizeof id, "user:%08llx-%04llx-4%03llx-a%03llx-%012llx",
                  static_cast<unsigned long long>(rng.below(1ULL << 32)),
                  static_cast<unsigned long long>(rng.below(1ULL << 16)),
                  static_cast<unsigned long long>(rng.below(1ULL << 12)),
                  static_cast<unsigned long long>(rng.below(1ULL << 12)),
                  static_cast<unsigned long long>(rng.below(1ULL << 48)));
    station.id = keep.keep(id);
    station.title = keep.keep(names[i]);
    station.websiteUrl = keep.keep(texts[i].starts_with("http") ? texts[i] : "http://127.0.0.1/");
    std::vector<std::string_view> tags;
    // An empty genre or nation adds no tag, so a station has one to three, with User last.
    if (!genres[i].empty()) tags.push_back(keep.keep(genres[i]));
    if (!nations[i].empty()) tags.push_back(keep.keep(nations[i]));
    tags.emplace_back("User");
    station.tags = keep.keep(tags);
    // Station i owns samples 2i and 2i + 1 but uses the second only when i is a multiple of 3:
    // station 3 takes 6 and 7, station 4 only 8.
    std::vector<std::string_view> sources{keep.keep(streams[2 * i])};
    if (i % 3 == 0) sources.push_back(keep.keep(streams[2 * i + 1]));
    station.sources = keep.keep(sources);
    list.stations.push_back(station);
  }
  return list;
}

// The stations' text a batch at a time into the user station file.
failure::Result<void> write_list(std::span<const UserStation> stations, const std::string& path) {
  constexpr std::size_t stations_per_batch = 1024;
  UserFile file = UserFile::start(path);
  StationText text;
  file.write("[");
  for (std::size_t first = 0; first < stations.size(); first += stations_per_batch) {
    write_user_stations(stations.subspan(first, std::min(stations_per_batch, stations.size() - first)), text);
    // The first batch drops its leading character, the separator that would otherwise follow the
    // opening bracket; later batches keep theirs to join on. With 2,500 stations the batches are
    // 1024, 1024 and 452, and with none the file is just the brackets.
    file.write(text.text.text().substr(first == 0 ? 1 : 0));
  }
  file.write("\n]");
  return file.finish(stations.size());
}

void BM_write_user_stations(benchmark::State& state) {
  static const auto stations = user_stations(100'000);
  const auto path = (bench::scratch_dir() / "ScreamerStations.json").string();
  for (auto _ : state) {
    // A missing file, as before the first iteration, is no error here.
    std::filesystem::remove(path);
    console::Capture quiet;
    auto written = write_list(stations.stations, path);
    if (!written) {
      state.SkipWithError(written.error().text.c_str());
      return;
    }
  }
  // Every iteration writes the same stations, so the last file's size stands for each; if it
  // cannot be read, the byte rate becomes 0.
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * (error ? 0 : size)));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * stations.stations.size()));
}
// Wall time, because waiting for the file does not show in CPU time.
BENCHMARK(BM_write_user_stations)->Unit(benchmark::kMillisecond)->UseRealTime();

// The formatting alone: the batches' text, without a file.
void BM_format_user_stations(benchmark::State& state) {
  static const auto stations = user_stations(100'000);
  constexpr std::size_t stations_per_batch = 1024;
  const std::span<const UserStation> all = stations.stations;
  StationText text;
  std::size_t bytes = 0;
  for (auto _ : state) {
    // Reset to hold one pass, since the iteration count multiplies it below.
    bytes = 0;
    for (std::size_t first = 0; first < all.size(); first += stations_per_batch) {
      write_user_stations(all.subspan(first, std::min(stations_per_batch, all.size() - first)), text);
      bytes += text.text.text().size();
      benchmark::DoNotOptimize(text.text.data());
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * all.size()));
}
BENCHMARK(BM_format_user_stations)->Unit(benchmark::kMillisecond);

}  // namespace
