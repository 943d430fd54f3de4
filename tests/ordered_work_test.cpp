#include "ordered_work.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

namespace {

// A batch of consecutive numbers, squared by the processing.
struct Numbers {
  std::vector<std::uint64_t> values;
};

struct Outcome {
  ordered_work::Outcome result = ordered_work::Outcome::out_of_memory;
  std::vector<std::uint64_t> consumed;
  int most_alive = 0;  // batches filled but not yet consumed, at most
};

// Fills batches of up to per_batch numbers below count; processing takes
// longer for some batches, so that later ones are often done first.
Outcome square_in_order(unsigned workers, std::uint64_t count, std::uint64_t per_batch) {
  std::uint64_t next = 0;
  std::atomic<int> alive = 0;
  Outcome outcome;
  outcome.result = ordered_work::run<Numbers>(
      workers,
      [&](Numbers& batch) {
        batch.values.clear();
        while (next < count && batch.values.size() < per_batch) batch.values.push_back(next++);
        const int now = ++alive;
        if (now > outcome.most_alive) outcome.most_alive = now;
        return next < count;
      },
      [](Numbers& batch) {
        if (!batch.values.empty() && batch.values.front() % 3 == 0) {
          std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        for (std::uint64_t& value : batch.values) value *= value;
      },
      [&](Numbers& batch) {
        --alive;
        outcome.consumed.insert(outcome.consumed.end(), batch.values.begin(), batch.values.end());
      });
  return outcome;
}

TEST(OrderedWork, ConsumesEveryBatchInFillOrder) {
  struct Case {
    unsigned workers;
    std::uint64_t count;
    std::uint64_t per_batch;
  };
  for (const Case c : {Case{0, 1000, 7}, Case{1, 1000, 7}, Case{3, 1000, 1}, Case{8, 1000, 13}, Case{4, 0, 5},
                       Case{2, 10, 10}}) {
    SCOPED_TRACE(testing::Message() << c.workers << " workers, " << c.count << " numbers, " << c.per_batch);
    const Outcome outcome = square_in_order(c.workers, c.count, c.per_batch);
    EXPECT_EQ(outcome.result, ordered_work::Outcome::finished);
    ASSERT_EQ(outcome.consumed.size(), c.count);
    for (std::uint64_t i = 0; i < c.count; ++i) ASSERT_EQ(outcome.consumed[i], i * i) << i;
    // The batches in flight are bounded by the workers, not by the input.
    EXPECT_LE(outcome.most_alive, static_cast<int>(2 * std::max(c.workers, 1u) + 1));
  }
}

TEST(OrderedWork, WorkersForTheUsableCores) {
  EXPECT_EQ(ordered_work::workers_for(0), 0u);
  EXPECT_EQ(ordered_work::workers_for(1), 0u);  // threads would only take turns
  EXPECT_EQ(ordered_work::workers_for(2), 2u);
  EXPECT_EQ(ordered_work::workers_for(3), 3u);
  EXPECT_EQ(ordered_work::workers_for(64), 4u);
}

}  // namespace
