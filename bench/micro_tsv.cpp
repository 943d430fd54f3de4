// The tab-separated reader with its UTF-8 check, over a generated Radio
// Sure! list held in memory (no system calls) and over the file.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "generator.hpp"
#include "micro_support.hpp"
#include "platform.hpp"
#include "tsv.hpp"

namespace {

// Made on first use and shared by both benchmarks, so they read the same bytes.
const std::string& list_text() {
  static const std::string text = gen::radiosure_text(100'000, 51);
  return text;
}

// Counts the items so that the loop cannot be optimised away.
std::size_t read_all(tsv::Reader& reader) {
  // An error from the reader counts as an item too and does not stop the loop; only the end of the
  // input does.
  tsv::Record record;
  std::size_t items = 0;
  for (;;) {
    auto item = reader.next(record);
    if (item && *item == tsv::Found::end) break;
    ++items;
  }
  return items;
}

// Each iteration starts a new reader at offset 0. The callback copies what fits, and once the text
// is used up it returns 0, which tells the reader that the input has ended.
void BM_tsv_reader_memory(benchmark::State& state) {
  const std::string& text = list_text();
  for (auto _ : state) {
    std::size_t offset = 0;
    tsv::Reader reader([&](std::span<char> buffer) -> std::expected<std::size_t, platform::SystemError> {
      const std::size_t count = std::min(buffer.size(), text.size() - offset);
      std::memcpy(buffer.data(), text.data() + offset, count);
      offset += count;
      return count;
    });
    benchmark::DoNotOptimize(read_all(reader));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_tsv_reader_memory)->Unit(benchmark::kMillisecond);

// The scratch file is written once, but each iteration opens it again, so the figure includes
// opening, reading and closing. The file is declared before the reader and so outlives it.
void BM_tsv_reader_file(benchmark::State& state) {
  const std::string& text = list_text();
  static const auto path = bench::write_scratch_file("list.rsd", text).string();
  for (auto _ : state) {
    auto file = platform::InputFile::open(path);
    if (!file) {
      state.SkipWithError(file.error().text.c_str());
      return;
    }
    tsv::Reader reader = tsv::Reader::over(*file);
    benchmark::DoNotOptimize(read_all(reader));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_tsv_reader_file)->Unit(benchmark::kMillisecond);

}  // namespace
