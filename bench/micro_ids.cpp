// The identifiers: the system's random source asked once per identifier or
// once per block, and the conversion of stations that need nothing but an
// identifier (empty web text, so no address search), a batch at a time.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <vector>

#include "micro_support.hpp"
#include "platform.hpp"

namespace {

using namespace radiosure;

// Bytes per call: 16 is one identifier, 4096 is a block of 256.
void BM_random_bytes(benchmark::State& state) {
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    if (!platform::random_bytes(buffer)) {
      state.SkipWithError("random source failed");
      return;
    }
    benchmark::DoNotOptimize(buffer.data());
  }
  // Items are identifiers' worth of random bytes.
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * buffer.size() / 16));
}
BENCHMARK(BM_random_bytes)->Arg(16)->Arg(4096);

void BM_convert_identifiers_only(benchmark::State& state) {
  constexpr std::size_t count = 100'000;
  static constexpr std::string_view streams[] = {"http://stream.example.com:8000/live"};
  RadioSureStation plain;
  plain.name = "Radio Station";
  plain.streams = streams;
  const std::vector<RadioSureStation> stations(count, plain);
  for (auto _ : state) {
    std::size_t converted = 0;
    if (!bench::convert_in_batches(stations, converted)) {
      state.SkipWithError("random source failed");
      return;
    }
    benchmark::DoNotOptimize(converted);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * count));
}
BENCHMARK(BM_convert_identifiers_only)->Unit(benchmark::kMillisecond);

}  // namespace
