// Test support: the states that a power cut could leave in the folder of a
// FakeDisk run, and the checks that every one of them must pass.
//
// The model is deliberately weak, as crash-consistency studies assume of a
// file system that promises only what it must: a file's data written before
// its flush, and the folder's entries (creations, moves, links, removals)
// made before a folder flush, are on the device. Of everything else any
// part may be: any subset of the unflushed entry operations, applied in their
// order, and for each file any prefix of its writes that ends at a write's
// end and is not shorter than what its last flush covered. Planted files are
// on the device at once.
//
// States are enumerated for a crash after each recorded operation. So that
// the count stays small, a crash point may leave at most
// max_unflushed_entries entry operations unflushed (2^n subsets); a record
// that needs more fails the check instead of taking long.
#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "support/fake_disk.hpp"

namespace testing_support {

inline constexpr std::size_t max_unflushed_entries = 12;

// Calls visit(crash point, state) for every state; the crash point is the
// number of records that had happened. Returns false (and visits nothing
// more) where a crash point has too many unflushed entry operations.
bool for_each_crash_state(std::span<const DiskRecord> records,
                          const std::function<void(std::size_t, const Listing&)>& visit);

struct CrashChecks {
  std::string name;                 // the user's file name
  std::vector<std::string> earlier; // the bytes of every file at the name or a backup name before the runs
  std::vector<std::string> texts;   // the text each run writes, by run number - 1
};

// How many states were enumerated and how many break each promise:
// - earlier_lost: some earlier file's bytes are under neither the name nor
//   a backup name (name.1 ... name.99): a file only under a run's own name
//   counts as lost;
// - success_lost: a run has reported success, and its text is not whole
//   under one of those names (another run may have moved it on), or, where no other run has done
//   anything since the run began, not under the name;
// - partial_at_name: the name holds bytes that are neither an earlier file
//   nor a run's whole text;
// - name_missing: nothing is at the name, where a file was there when the
//   runs began or a run has reported its success.
struct CrashReport {
  std::size_t states = 0;
  std::size_t earlier_lost = 0;
  std::size_t success_lost = 0;
  std::size_t partial_at_name = 0;
  std::size_t name_missing = 0;
  bool complete = true;           // false: too many unflushed entry operations
  std::vector<std::string> first; // the first violation of each kind, described
  std::size_t violations() const { return earlier_lost + success_lost + partial_at_name + name_missing; }
};

CrashReport check_crash_states(std::span<const DiskRecord> records, const CrashChecks& checks);

// One line: states and violations per promise, for the test's output.
std::string summary(const CrashReport& report);

}  // namespace testing_support
