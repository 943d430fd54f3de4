// The bookkeeping of the entries that an interrupt of the run removes,
// shared by the platform files: the list of entries, and the lock that
// holds an interrupt back while a step of the writer changes which name
// holds what. Each platform file keeps one and takes the interrupt on a
// thread other than the run's (a signal thread on POSIX, the console's
// handler thread on Windows), so that the removal is ordinary code.
//
// Deliberately not here: how an entry is named or removed, and how the
// interrupt arrives and ends the process; those are the platform's.
#pragma once

#include <algorithm>
#include <atomic>
#include <mutex>
#include <utility>
#include <vector>

namespace platform {

template <typename Entry>
class InterruptCleanup {
 public:
  void add(Entry entry) {
    const std::lock_guard hold(lock_);
    entries_.push_back(std::move(entry));
  }

  template <typename Matches>
  void drop_if(Matches matches) {
    const std::lock_guard hold(lock_);
    std::erase_if(entries_, matches);
  }

  // The run's side: a step that must not be cut in half.
  void hold() {
    lock_.lock();
    ++depth_;
  }

  // True when an interrupt has waited for the step just ended: it gets the
  // lock now, before the run can take it again, and the calling thread is
  // to wait for the process to end.
  bool release() {
    const bool last = --depth_ == 0;
    lock_.unlock();
    return last && pending_;
  }

  // The interrupt's side: once every held step has ended, the entries to
  // remove. The lock stays taken: the process ends next.
  const std::vector<Entry>& take() {
    pending_ = true;
    lock_.lock();
    return entries_;
  }

 private:
  std::recursive_mutex lock_;
  int depth_ = 0;  // holds taken, under the lock
  std::atomic<bool> pending_ = false;
  std::vector<Entry> entries_;
};

}  // namespace platform
