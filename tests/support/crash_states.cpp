/*
 * Works out the folder states that a crash could leave, given a record of disk operations, and
 * counts those that break a promise to the user. For each crash point, replay() splits the records
 * so far into what is certain and what is open; for_each_crash_state() goes through every subset
 * of the open entry operations, and for_each_data_choice() through the possible file lengths.
 * check_crash_states() judges each resulting listing, and summary() puts the counts into words.
 * Files are told apart by number, since their names change. Records that plant the starting files
 * are expected first.
 */
#include "support/crash_states.hpp"

#include <algorithm>
#include <map>
#include <set>

namespace testing_support {
namespace {

using platform::EntryKind;

// These stay open until a folder flush. The list has to match the cases in apply(), which ignores
// other operations.
bool is_entry_op(DiskOp op) {
  return op == DiskOp::create_new || op == DiskOp::rename_no_replace || op == DiskOp::rename_private ||
         op == DiskOp::exchange || op == DiskOp::link || op == DiskOp::remove;
}

// A folder entry operation as the device would apply it: by the file it
// named when it happened, so that a move or link reaches the device whole
// even where the creation before it did not.
void apply(std::map<std::string, FolderEntry>& entries, const DiskRecord& record) {
  const FolderEntry file{EntryKind::regular_file, record.file};
  // Removes the name only while it still holds this file. In a subset that leaves out other
  // operations the name may hold a different file, which must stay.
  const auto drop_if_file = [&](const std::string& name) {
    if (auto found = entries.find(name); found != entries.end() && found->second == file) entries.erase(found);
  };
  switch (record.op) {
    case DiskOp::create_new: entries[record.name] = file; break;
    case DiskOp::rename_no_replace:
    case DiskOp::rename_private:
      drop_if_file(record.name);
      entries[record.target] = file;
      break;
    // Both names are set from the record, whatever they hold now, so an exchange never takes
    // effect by half.
    case DiskOp::exchange:
      entries[record.target] = file;
      entries[record.name] = FolderEntry{EntryKind::regular_file, record.second_file};
      break;
    case DiskOp::link: entries[record.target] = file; break;
    case DiskOp::remove: drop_if_file(record.name); break;
    default: break;
  }
}

// What is certain and what is open after the first records.
struct Replay {
  std::map<std::string, FolderEntry> durable;
  // In the order they happened. The pointers lead into the records given to replay(), which must
  // outlive this.
  std::vector<const DiskRecord*> unflushed;
  std::map<int, std::string> bytes;             // everything written to each file
  std::map<int, std::vector<std::size_t>> ends; // where each write ended
  std::map<int, std::size_t> flushed;           // how much of each file its last flush covered
};

Replay replay(std::span<const DiskRecord> records) {
  Replay state;
  for (const DiskRecord& record : records) {
    // Planted entries count as being on the disk at once, bytes included; the kind missing takes
    // an entry away. File number 0 means there are no bytes to keep.
    if (record.op == DiskOp::plant) {
      if (record.kind == EntryKind::missing) {
        state.durable.erase(record.name);
        continue;
      }
      state.durable[record.name] = FolderEntry{record.kind, record.file};
      if (record.file != 0) {
        state.bytes[record.file] = record.bytes;
        state.flushed[record.file] = record.bytes.size();
      }
      continue;
    }
    // Has to come before the error check below, which would skip a failed write. Writes of 100 and
    // then 50 bytes record the ends 100 and 150.
    if (record.op == DiskOp::write) {  // a failed write may have taken a part
      state.bytes[record.file] += record.bytes;
      state.ends[record.file].push_back(state.bytes[record.file].size());
      continue;
    }
    // Other failed operations change nothing; above all, a failed flush makes nothing certain.
    if (record.error) continue;
    if (is_entry_op(record.op)) {
      state.unflushed.push_back(&record);
    } else if (record.op == DiskOp::folder_flush) {
      for (const DiskRecord* entry : state.unflushed) apply(state.durable, *entry);
      state.unflushed.clear();
    } else if (record.op == DiskOp::file_flush) {
      state.flushed[record.file] = state.bytes[record.file].size();
    }
  }
  return state;
}

// Every choice of each named file's length, given the folder's entries.
void for_each_data_choice(const Replay& state, const std::map<std::string, FolderEntry>& entries,
                          const std::function<void(const Listing&)>& visit) {
  std::vector<int> files;
  for (const auto& [name, entry] : entries) {
    if (entry.kind == EntryKind::regular_file) files.push_back(entry.file);
  }
  // A link can put one file under two names. It gets one choice of length, so that both names show
  // the same bytes.
  std::ranges::sort(files);
  files.erase(std::unique(files.begin(), files.end()), files.end());
  std::vector<std::vector<std::size_t>> lengths;
  for (int file : files) {
    const auto flushed = state.flushed.find(file);
    const std::size_t certain = flushed == state.flushed.end() ? 0 : flushed->second;
    // With write ends at 100 and 150, a file flushed at 100 may have 100 or 150 bytes, one never
    // flushed 0, 100 or 150, and one flushed at 150 just that. The certain length is always
    // included, so no list of choices is empty.
    std::vector<std::size_t> choices{certain};
    if (auto ends = state.ends.find(file); ends != state.ends.end()) {
      for (std::size_t end : ends->second) {
        if (end > certain) choices.push_back(end);
      }
    }
    lengths.push_back(std::move(choices));
  }
  std::vector<std::size_t> pick(files.size(), 0);
  // Counts through the combinations like an odometer, the first file fastest: three choices and
  // two give six visits. With no regular file pick is empty, and the listing is visited once.
  for (;;) {
    FolderImage image{entries, {}};
    for (std::size_t i = 0; i < files.size(); ++i) {
      const auto bytes = state.bytes.find(files[i]);
      const std::string all = bytes == state.bytes.end() ? std::string() : bytes->second;
      image.files[files[i]] = all.substr(0, lengths[i][pick[i]]);
    }
    visit(listing_of(image));
    std::size_t i = 0;
    while (i < pick.size() && ++pick[i] == lengths[i].size()) pick[i++] = 0;
    if (i == pick.size()) return;
  }
}

std::string backup_name(const std::string& name, int number) { return name + "." + std::to_string(number); }

}  // namespace

bool for_each_crash_state(std::span<const DiskRecord> records,
                          const std::function<void(std::size_t, const Listing&)>& visit) {
  std::size_t first = 0;
  while (first < records.size() && records[first].op == DiskOp::plant) ++first;
  // The point is the number of records that have happened, so it runs up to and including
  // records.size(). The leading plant records are part of every state.
  for (std::size_t point = first; point <= records.size(); ++point) {
    const Replay state = replay(records.first(point));
    // Each open operation doubles the number of subsets, hence the cap. By the time this returns
    // false, the earlier points have been visited.
    if (state.unflushed.size() > max_unflushed_entries) return false;
    // Bit i tells whether open operation i reached the disk. Three open operations give 8 subsets;
    // number 5, binary 101, applies the first and the third, in that order.
    for (std::size_t subset = 0; subset < (std::size_t{1} << state.unflushed.size()); ++subset) {
      std::map<std::string, FolderEntry> entries = state.durable;
      for (std::size_t i = 0; i < state.unflushed.size(); ++i) {
        if (subset & (std::size_t{1} << i)) apply(entries, *state.unflushed[i]);
      }
      for_each_data_choice(state, entries, [&](const Listing& listing) { visit(point, listing); });
    }
  }
  return true;
}

namespace {

// Names where the user finds a file: the name and its backup names. A file
// only under a name of a run's own is as good as lost: the user does not
// look there, and is told that such names may be deleted.
std::set<std::string> keeping_names(const std::string& name) {
  std::set<std::string> names{name};
  for (int number = 1; number <= 99; ++number) names.insert(backup_name(name, number));
  return names;
}

// Compares contents and not file numbers, so a file counts as kept wherever it was moved or linked
// among these names.
bool kept_under(const Listing& listing, const std::set<std::string>& names, const std::string& bytes) {
  return std::ranges::any_of(listing, [&](const auto& entry) {
    return entry.second == bytes && names.contains(entry.first);
  });
}

std::string describe(std::span<const DiskRecord> records, std::size_t point, const Listing& listing,
                     const CrashChecks& checks, std::string_view broken) {
  std::string text = std::string(broken) + " after " + std::to_string(point) + " operations";
  if (point > 0) {
    const DiskRecord& last = records[point - 1];
    text += " (last: run " + std::to_string(last.run) + " " + std::string(op_name(last.op)) + " " + last.name;
    if (!last.target.empty()) text += " -> " + last.target;
    text += ")";
  }
  text += ":";
  for (const auto& [name, bytes] : listing) {
    text += " " + name + "=";
    const auto earlier = std::ranges::find(checks.earlier, bytes);
    const auto run_text = std::ranges::find(checks.texts, bytes);
    if (earlier != checks.earlier.end()) {
      text += "earlier#" + std::to_string(earlier - checks.earlier.begin() + 1);
    } else if (run_text != checks.texts.end()) {
      text += "text of run " + std::to_string(run_text - checks.texts.begin() + 1);
    } else {
      text += std::to_string(bytes.size()) + " bytes";
    }
  }
  return text;
}

}  // namespace

CrashReport check_crash_states(std::span<const DiskRecord> records, const CrashChecks& checks) {
  const std::set<std::string> keepers = keeping_names(checks.name);
  // Whether the name held a file when the runs began: then it must hold one
  // in every state.
  std::size_t first_point = 0;
  while (first_point < records.size() && records[first_point].op == DiskOp::plant) ++first_point;
  bool name_existed = false;
  // The plant records alone leave nothing open, so this visits one state, the starting folder.
  for_each_crash_state(records.first(first_point), [&](std::size_t point, const Listing& listing) {
    if (point == first_point) name_existed = listing.contains(checks.name);
  });
  // Where each run began and reported its success.
  std::map<int, std::size_t> began_at;
  std::map<int, std::size_t> done_at;
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (records[i].run != 0) began_at.try_emplace(records[i].run, i);
    if (records[i].op == DiskOp::done) done_at[records[i].run] = i;
  }
  // True when no other run did anything from the run's start to the crash:
  // then nobody but the run itself can have moved its file on.
  const auto alone = [&](int run, std::size_t point) {
    return std::all_of(records.begin() + static_cast<std::ptrdiff_t>(began_at.at(run)),
                       records.begin() + static_cast<std::ptrdiff_t>(point),
                       [&](const DiskRecord& record) { return record.run == run || record.run == 0; });
  };

  CrashReport report;
  // Counts every violation but describes only the first of each kind, so the report stays short.
  const auto note = [&](std::size_t& count, std::size_t point, const Listing& listing, std::string_view broken) {
    // The first violation of each kind.
    if (count++ == 0) report.first.push_back(describe(records, point, listing, checks, broken));
  };
  report.complete = for_each_crash_state(records, [&](std::size_t point, const Listing& listing) {
    ++report.states;
    if (!std::ranges::all_of(checks.earlier, [&](const std::string& e) { return kept_under(listing, keepers, e); })) {
      note(report.earlier_lost, point, listing, "an earlier file lost");
    }
    for (const auto& [run, at] : done_at) {
      // A done record at index 9 has happened only from point 10 on; before that the run has
      // promised nothing. Runs count from 1, so run 1 wrote texts[0].
      if (point <= at) continue;
      const std::string& text = checks.texts.at(static_cast<std::size_t>(run - 1));
      const auto at_name = listing.find(checks.name);
      const bool at_the_name = at_name != listing.end() && at_name->second == text;
      // The text must be under one of the keeping names, and at the name itself as long as no
      // other run has acted, since another run may move it to a backup.
      if (!kept_under(listing, keepers, text) || (alone(run, point) && !at_the_name)) {
        note(report.success_lost, point, listing, "run " + std::to_string(run) + "'s reported text missing");
      }
    }
    const bool reported = std::ranges::any_of(done_at, [&](const auto& done) { return point > done.second; });
    // If the name was free at the start, it may stay empty until some run has reported success.
    if ((name_existed || reported) && !listing.contains(checks.name)) {
      note(report.name_missing, point, listing, "nothing at the name");
    }
    // A file at the name must equal an earlier file or the whole text of some run, finished or
    // not; anything shorter counts as partial.
    if (const auto at_name = listing.find(checks.name);
        at_name != listing.end() && at_name->second != "<folder>" && at_name->second != "<other>" &&
        std::ranges::find(checks.earlier, at_name->second) == checks.earlier.end() &&
        std::ranges::find(checks.texts, at_name->second) == checks.texts.end()) {
      note(report.partial_at_name, point, listing, "a partial file at the name");
    }
  });
  return report;
}

std::string summary(const CrashReport& report) {
  // For an incomplete report the counts cover only the points before the cap was reached, so zero
  // violations says nothing about the later ones.
  return std::to_string(report.states) + " states, " + std::to_string(report.violations()) +
         " violations (earlier file lost " + std::to_string(report.earlier_lost) + ", reported text missing " +
         std::to_string(report.success_lost) + ", partial file at the name " + std::to_string(report.partial_at_name) +
         ", nothing at the name " + std::to_string(report.name_missing) +
         ")" + (report.complete ? "" : ", incomplete: too many unflushed entry operations");
}

}  // namespace testing_support
