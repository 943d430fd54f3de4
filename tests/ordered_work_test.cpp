#include "ordered_work.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <new>
#include <optional>
#include <set>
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

// Which step runs out of memory, and at which batch (in fill order).
enum class Step { fill, process, consume };

struct FailureCase {
  unsigned workers;
  Step step;
  std::uint64_t batch;
};

// What a run with a failing step did, seen from the steps themselves.
struct FailedRun {
  ordered_work::Outcome result = ordered_work::Outcome::finished;
  std::uint64_t fills = 0;               // calls of fill
  std::vector<std::uint64_t> consumed;   // batch numbers, in the order consumed
  int steps_running_at_return = 0;
  std::uint64_t calls_at_return = 0;
  std::uint64_t calls_later = 0;         // a while after run returned
};

struct Counted {
  std::uint64_t number = 0;
};

FailedRun run_with_failure(const FailureCase& c) {
  constexpr std::uint64_t batch_total = 200;
  FailedRun run;
  std::mutex record_mutex;
  std::atomic<int> running = 0;
  std::atomic<std::uint64_t> calls = 0;
  // Counts the steps, and those running: a thread left running after run
  // returned would show.
  class InStep {
   public:
    InStep(std::atomic<int>& running, std::atomic<std::uint64_t>& calls) : running_(running) {
      ++running_;
      ++calls;
    }
    ~InStep() { --running_; }

   private:
    std::atomic<int>& running_;
  };
  const auto fail_at = [&](Step step, std::uint64_t number) {
    if (step == c.step && number == c.batch) throw std::bad_alloc();
  };
  std::uint64_t next = 0;
  run.result = ordered_work::run<Counted>(
      c.workers,
      [&](Counted& batch) {
        const InStep in_step(running, calls);
        batch.number = next++;
        ++run.fills;
        fail_at(Step::fill, batch.number);
        return next < batch_total;
      },
      [&](Counted& batch) {
        const InStep in_step(running, calls);
        // Later batches are often done first.
        if (batch.number % 3 == 0) std::this_thread::sleep_for(std::chrono::microseconds(100));
        fail_at(Step::process, batch.number);
      },
      [&](Counted& batch) {
        const InStep in_step(running, calls);
        {
          const std::lock_guard lock(record_mutex);
          run.consumed.push_back(batch.number);
        }
        fail_at(Step::consume, batch.number);
      });
  run.steps_running_at_return = running.load();
  run.calls_at_return = calls.load();
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  run.calls_later = calls.load();
  return run;
}

TEST(OrderedWork, RunningOutOfMemoryInAnyStepEndsEveryThreadAndIsReported) {
  std::vector<FailureCase> cases;
  for (const unsigned workers : {0u, 1u, 3u, 8u}) {
    for (const Step step : {Step::fill, Step::process, Step::consume}) {
      for (const std::uint64_t batch : {0u, 1u, 57u, 199u}) cases.push_back({workers, step, batch});
    }
  }
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.workers << " workers, step " << static_cast<int>(c.step) << ", batch "
                                    << c.batch);
    const FailedRun run = run_with_failure(c);
    EXPECT_EQ(run.result, ordered_work::Outcome::out_of_memory);
    // Every thread has ended: no step runs any more, none starts later.
    EXPECT_EQ(run.steps_running_at_return, 0);
    EXPECT_EQ(run.calls_later, run.calls_at_return);
    // Consumed in fill order, each batch once, none at or after the failing
    // one (the failing consume itself is the last).
    for (std::size_t i = 0; i < run.consumed.size(); ++i) ASSERT_EQ(run.consumed[i], i);
    const std::uint64_t consumed_end = c.step == Step::consume ? c.batch + 1 : c.batch;
    EXPECT_LE(run.consumed.size(), consumed_end);
    if (c.step == Step::consume) {
      EXPECT_EQ(run.consumed.size(), consumed_end);
    }
    // A fill that failed part-way leaves the source alone from then on.
    if (c.step == Step::fill) {
      EXPECT_EQ(run.fills, c.batch + 1);
    }
    // The batches in flight stay bounded after a failure too.
    EXPECT_LE(run.fills, c.batch + 1 + 2 * std::max(c.workers, 1u) + 1);
  }
}

// A batch whose making runs out of memory: the work fails before any step.
struct Unmakeable {
  Unmakeable() {
    if (++made == fail_at) throw std::bad_alloc();
  }
  static inline int made = 0;
  static inline int fail_at = 0;
};

TEST(OrderedWork, BatchesThatCannotBeMadeFailTheWork) {
  for (const unsigned workers : {0u, 2u}) {
    for (const int fail_at : {1, 3}) {
      SCOPED_TRACE(testing::Message() << workers << " workers, batch " << fail_at);
      Unmakeable::made = 0;
      Unmakeable::fail_at = fail_at;
      int steps = 0;
      const ordered_work::Outcome result = ordered_work::run<Unmakeable>(
          workers, [&](Unmakeable&) { return ++steps < 10; }, [&](Unmakeable&) { ++steps; },
          [&](Unmakeable&) { ++steps; });
      if (workers == 0 && fail_at > 1) {
        // One batch is all the calling thread makes.
        EXPECT_EQ(result, ordered_work::Outcome::finished);
      } else {
        EXPECT_EQ(result, ordered_work::Outcome::out_of_memory);
        EXPECT_EQ(steps, 0);
      }
    }
  }
}

// The processing runs on as many threads as asked for, and never on more:
// the first batches are held until that many process at once, then a
// while longer, in which a thread beyond the count would join them.
TEST(OrderedWork, ProcessesOnExactlyTheWorkersAskedFor) {
  for (const unsigned workers : {0u, 1u, 2u, 3u}) {
    SCOPED_TRACE(testing::Message() << workers << " workers");
    const unsigned threads = std::max(workers, 1u);
    std::mutex mutex;
    std::condition_variable changed;
    unsigned processing = 0;
    unsigned most = 0;
    bool held = false;
    std::set<std::thread::id> processors;
    std::uint64_t next = 0;
    const ordered_work::Outcome result = ordered_work::run<Counted>(
        workers,
        [&](Counted& batch) {
          batch.number = next++;
          return next < 40;
        },
        [&](Counted&) {
          std::unique_lock lock(mutex);
          processors.insert(std::this_thread::get_id());
          most = std::max(most, ++processing);
          changed.notify_all();
          if (!held) {
            changed.wait_for(lock, std::chrono::seconds(20), [&] { return processing >= threads; });
            changed.wait_for(lock, std::chrono::milliseconds(200), [&] { return processing > threads; });
            held = true;
          }
          --processing;
        },
        [](Counted&) {});
    EXPECT_EQ(result, ordered_work::Outcome::finished);
    EXPECT_EQ(most, threads);
    EXPECT_EQ(processors.size(), threads);
    // Workers do the processing; without them, the calling thread does.
    EXPECT_EQ(processors.contains(std::this_thread::get_id()), workers == 0);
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
