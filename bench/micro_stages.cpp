// Whole stages on generated inputs: the Radio Sure! reader with its
// selection, and the conversion. Each figure is per station of the list,
// in wall time: both stages spread their work over threads.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "config.hpp"
#include "console.hpp"
#include "converter.hpp"
#include "generator.hpp"
#include "micro_support.hpp"
#include "radiosure.hpp"
#include "station_name_set.hpp"

namespace {

using namespace config;
using namespace converter;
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

failure::Result<RadioSureList> read_list() {
  Config config;
  config.radiosure_path = radiosure_file().path;
  console::Capture quiet;
  return read_rsdata(config, StationNameSet{});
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
BENCHMARK(BM_read_rsdata)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_convert_stations(benchmark::State& state) {
  auto stations = read_list();
  if (!stations || stations->stations.empty()) {
    state.SkipWithError("no stations read");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    // The copy's views point into the first list's arena, which stays.
    RadioSureList input;
    input.stations = stations->stations;
    state.ResumeTiming();
    console::Capture quiet;
    auto users = convert_stations(std::move(input));
    benchmark::DoNotOptimize(users->stations.data());
    state.PauseTiming();
    users = {};
    state.ResumeTiming();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * stations->stations.size()));
}
BENCHMARK(BM_convert_stations)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
