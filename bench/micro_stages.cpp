// Stages on generated inputs, through their per-batch steps on the calling
// thread: the Radio Sure! reader with its selection, and the conversion.
// Each figure is per station of the list.
#include <benchmark/benchmark.h>

#include <deque>
#include <string>
#include <vector>

#include "config.hpp"
#include "console.hpp"
#include "generator.hpp"
#include "micro_support.hpp"
#include "radiosure.hpp"
#include "station_name_set.hpp"

namespace {

using namespace config;
using namespace radiosure;
using namespace screamer;

constexpr std::size_t list_stations = 100'000;

struct ListFile {
  std::string path;
  std::size_t bytes = 0;
};

const ListFile& radiosure_file() {
  static const ListFile file = [] {
    const std::string text = gen::radiosure_text(list_stations, 41);
    return ListFile{bench::write_scratch_file("stations.rsd", text).string(), text.size()};
  }();
  return file;
}

// The kept stations of the list; their texts lie in the batches.
struct KeptList {
  std::deque<LineBatch> batches;
  std::vector<RadioSureStation> stations;
};

// The list read a batch of the pass at a time: filled, checked, counted.
failure::Result<KeptList> read_list() {
  Config config;
  config.radiosure_path = radiosure_file().path;
  console::Capture quiet;
  auto source = ListSource::open(config);
  if (!source) return std::unexpected(std::move(source.error()));
  KeptList kept;
  ListCounts counts;
  for (bool more = true; more;) {
    LineBatch& batch = kept.batches.emplace_back();
    more = source->fill(batch, lines_per_batch);
    read_rsdata(batch, config, StationNameSet{});
    counts.take(batch);
    kept.stations.insert(kept.stations.end(), batch.stations.begin(), batch.stations.end());
  }
  counts.print_summary();
  return kept;
}

void BM_read_rsdata(benchmark::State& state) {
  const std::size_t bytes = radiosure_file().bytes;
  std::size_t kept = 0;
  for (auto _ : state) {
    auto stations = read_list();
    if (!stations) {
      state.SkipWithError(stations.error().text.c_str());
      return;
    }
    kept = stations->stations.size();
    // Releasing the list is not part of reading (a run never does it).
    state.PauseTiming();
    *stations = {};
    state.ResumeTiming();
  }
  state.counters["kept"] = static_cast<double>(kept);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * list_stations));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_read_rsdata)->Unit(benchmark::kMillisecond);

void BM_convert_stations(benchmark::State& state) {
  const auto stations = read_list();
  if (!stations || stations->stations.empty()) {
    state.SkipWithError("no stations read");
    return;
  }
  for (auto _ : state) {
    std::size_t converted = 0;
    if (!bench::convert_in_batches(stations->stations, converted)) {
      state.SkipWithError("random source failed");
      return;
    }
    benchmark::DoNotOptimize(converted);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * stations->stations.size()));
}
BENCHMARK(BM_convert_stations)->Unit(benchmark::kMillisecond);

}  // namespace
