// The URL check of every stream column: typical addresses, and the mix of
// the list with its share of refused ones.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "generator.hpp"
#include "url.hpp"

namespace {

void run_parses(benchmark::State& state, const std::vector<std::string>& addresses) {
  std::size_t bytes = 0;
  for (const auto& address : addresses) bytes += address.size();
  std::size_t accepted = 0;
  for (auto _ : state) {
    for (const auto& address : addresses) accepted += url::parses(address) ? 1 : 0;
    benchmark::DoNotOptimize(accepted);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * addresses.size()));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

void BM_url_parses_typical(benchmark::State& state) {
  static const auto addresses = gen::stream_addresses(10'000, 11, true);
  run_parses(state, addresses);
}
BENCHMARK(BM_url_parses_typical);

void BM_url_parses_mixed(benchmark::State& state) {
  static const auto addresses = gen::stream_addresses(10'000, 12, false);
  run_parses(state, addresses);
}
BENCHMARK(BM_url_parses_mixed);

}  // namespace
