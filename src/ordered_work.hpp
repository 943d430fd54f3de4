// Work on one long input spread over threads without changing its order:
// batches are filled one after another from a shared source, processed on
// worker threads side by side, and handed to the caller's thread in the
// order they were filled. Only the processing runs side by side; a fixed
// set of batch objects takes turns, so memory stays bounded however long
// the input is.
#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <thread>
#include <type_traits>
#include <vector>

#include "allocation.hpp"

namespace ordered_work {

enum class Outcome {
  finished,       // every batch was consumed
  out_of_memory,  // memory ran out in a fill, a process or a consume
};

// fill(Batch&) -> bool: fills a batch from the source, in turn with the
// other workers; false when the source has nothing more after this batch
// (which still goes on, possibly empty). process(Batch&): the side-by-side
// part. consume(Batch&): on the calling thread, in fill order. A batch
// object is reused after consume, so each fill starts by clearing it.
//
// With 0 workers, or when no thread can be started, everything runs on
// the calling thread, one batch at a time.
//
// When memory runs out in any of the three steps, on any thread, the work
// stops there: once the failure is known no batch is filled or consumed
// (the ones consumed before it stay consumed, each once) and the source is
// not asked again; a batch that a worker had already filled is still
// processed, and then dropped. Every worker has ended when run returns, and
// the outcome says so.
template <class Batch, class Fill, class Process, class Consume>
[[nodiscard]] Outcome run(unsigned workers, Fill&& fill, Process&& process, Consume&& consume);

// The number of workers for a run on cores usable cores: none on a single
// core, where threads would only take turns; beyond a few, the filling,
// which goes one batch after another, is the limit.
constexpr unsigned workers_for(unsigned cores) {
  constexpr unsigned most = 4;
  return cores < 2 ? 0 : std::min(cores, most);
}

namespace detail {

template <class Batch, class Fill, class Process, class Consume>
class Runner {
 public:
  Runner(Fill& fill, Process& process, Consume& consume) : fill_(fill), process_(process), consume_(consume) {}

  Outcome run_here() {
    const bool completed = allocation::completes([this] {
      Batch batch;
      for (bool more = true; more;) {
        more = fill_(batch);
        process_(batch);
        consume_(batch);
      }
    });
    return completed ? Outcome::finished : Outcome::out_of_memory;
  }

  // Nothing when no worker could be started (nothing has been read then).
  std::optional<Outcome> run_on(unsigned workers) {
    // Two batches per worker: one being processed while the other waits to
    // be consumed; one more lets a worker fill while the caller consumes.
    const bool prepared = allocation::completes([&] {
      for (unsigned i = 0; i < 2 * workers + 1; ++i) free_.push_back(std::make_unique<Batch>());
      threads_.reserve(workers);
    });
    if (!prepared) return Outcome::out_of_memory;
    start(workers);
    if (threads_.empty()) return std::nullopt;
    if (!allocation::completes([this] { consume_in_order(); })) fail();
    stop();
    return failed_ ? Outcome::out_of_memory : Outcome::finished;
  }

  ~Runner() { stop(); }

 private:
  void start(unsigned workers) {
    for (unsigned i = 0; i < workers; ++i) {
      // Under a memory limit a thread's stack or its start-up record may
      // not fit; the run then goes on with fewer workers (the room for them
      // is reserved, so the list itself never grows here).
      try {
        threads_.emplace_back([this] { work(); });
      } catch (const std::system_error&) {
        break;  // fewer workers than asked for; the ones started do it all
      } catch (const std::bad_alloc&) {
        break;
      }
    }
  }

  // A worker's whole life: a failure ends it and is handed to the others
  // and to the calling thread.
  void work() {
    if (!allocation::completes([this] { work_until_done(); })) fail();
  }

  void work_until_done() {
    for (;;) {
      std::unique_ptr<Batch> batch = take_free_batch();
      if (!batch) return;
      const std::optional<std::uint64_t> number = fill_next(*batch);
      if (!number) return;
      process_(*batch);
      const std::lock_guard lock(mutex_);
      done_.emplace(*number, std::move(batch));
      changed_.notify_all();
    }
  }

  void fail() {
    const std::lock_guard lock(mutex_);
    failed_ = true;
    changed_.notify_all();
  }

  // Null once the work is over.
  std::unique_ptr<Batch> take_free_batch() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !free_.empty() || batch_count_ || stopping_ || failed_; });
    if (batch_count_ || stopping_ || failed_) return nullptr;
    std::unique_ptr<Batch> batch = std::move(free_.back());
    free_.pop_back();
    return batch;
  }

  // The batch's number in fill order, or nothing when the source had already
  // ended or the work has failed.
  std::optional<std::uint64_t> fill_next(Batch& batch) {
    const std::lock_guard source_lock(source_mutex_);
    if (source_ended_ || failed_) return std::nullopt;
    // The source counts as ended until the fill returns: a fill that fails
    // part-way leaves the source to no other worker.
    source_ended_ = true;
    const std::uint64_t number = filled_++;
    if (fill_(batch)) {
      source_ended_ = false;
    } else {
      const std::lock_guard lock(mutex_);
      batch_count_ = filled_;
      changed_.notify_all();
    }
    return number;
  }

  void consume_in_order() {
    for (std::uint64_t number = 0;; ++number) {
      std::unique_ptr<Batch> batch = wait_for_batch(number);
      if (!batch) return;
      consume_(*batch);
      const std::lock_guard lock(mutex_);
      free_.push_back(std::move(batch));
      changed_.notify_all();
    }
  }

  // Null when all batches have been consumed, or when the work has failed.
  std::unique_ptr<Batch> wait_for_batch(std::uint64_t number) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] {
      return failed_ || done_.contains(number) || (batch_count_ && number >= *batch_count_);
    });
    if (failed_) return nullptr;
    const auto found = done_.find(number);
    if (found == done_.end()) return nullptr;
    std::unique_ptr<Batch> batch = std::move(found->second);
    done_.erase(found);
    return batch;
  }

  void stop() {
    {
      const std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_all();
    for (std::thread& thread : threads_) thread.join();
    threads_.clear();
  }

  Fill& fill_;
  Process& process_;
  Consume& consume_;

  std::mutex source_mutex_;  // taken for each fill, so that fills go in turn
  bool source_ended_ = false;
  std::uint64_t filled_ = 0;

  std::mutex mutex_;  // guards everything below; failed_ is also read without it
  std::condition_variable changed_;
  std::vector<std::unique_ptr<Batch>> free_;
  std::map<std::uint64_t, std::unique_ptr<Batch>> done_;  // processed, by fill number
  std::optional<std::uint64_t> batch_count_;              // known once the source has ended
  bool stopping_ = false;
  std::atomic<bool> failed_ = false;  // memory ran out on some thread
  std::vector<std::thread> threads_;
};

}  // namespace detail

template <class Batch, class Fill, class Process, class Consume>
Outcome run(unsigned workers, Fill&& fill, Process&& process, Consume&& consume) {
  detail::Runner<Batch, std::remove_reference_t<Fill>, std::remove_reference_t<Process>,
                 std::remove_reference_t<Consume>>
      runner(fill, process, consume);
  if (workers > 0) {
    if (const std::optional<Outcome> outcome = runner.run_on(workers)) return *outcome;
  }
  return runner.run_here();
}

}  // namespace ordered_work
