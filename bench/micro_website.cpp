// The search for a web page address in the web text of each kept station.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "generator.hpp"
#include "website.hpp"

namespace {

void BM_website_find_address(benchmark::State& state) {
  static const auto texts = gen::web_texts(10'000, 21);
  std::size_t bytes = 0;
  for (const auto& text : texts) bytes += text.size();
  std::size_t found = 0;
  for (auto _ : state) {
    for (const auto& text : texts) found += website::find_address(text).size();
    benchmark::DoNotOptimize(found);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * texts.size()));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_website_find_address);

}  // namespace
