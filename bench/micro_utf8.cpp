// UTF-8 validation over the bytes of a Radio Sure! list.
#include <benchmark/benchmark.h>

#include <string>

#include "generator.hpp"
#include "utf8.hpp"

namespace {

void BM_utf8_is_valid(benchmark::State& state) {
  // Only valid lines: the validator must look at every byte.
  static const std::string text = [] {
    std::string all = gen::radiosure_text(20'000, 3);
    std::string valid;
    std::size_t begin = 0;
    while (begin < all.size()) {
      std::size_t end = all.find('\n', begin);
      end = end == std::string::npos ? all.size() : end + 1;
      const std::string_view line(all.data() + begin, end - begin);
      if (utf8::is_valid(line)) valid += line;
      begin = end;
    }
    return valid;
  }();
  for (auto _ : state) benchmark::DoNotOptimize(utf8::is_valid(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_utf8_is_valid);

}  // namespace
