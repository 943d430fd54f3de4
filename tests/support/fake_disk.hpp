// Test support: an in-memory folder behind the writer's file-system seam.
// It refuses what the system refuses, with the same kinds, records every
// operation in order (who, what, which names, which bytes, the outcome), and
// fails any operation at any call or runs a hook just before it, so that a
// test can stand in for a full disk, a file system without some operation,
// or another run that acts at an exact moment. The record is what the
// crash-state enumerator (crash_states.hpp) replays.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "disk.hpp"

namespace testing_support {

enum class DiskOp {
  open_folder,
  kind_of,
  create_new,
  write,
  start_writeback,
  file_flush,
  close,
  rename_no_replace,
  rename_private,
  exchange,
  link,
  remove,
  folder_flush,
  // Not the writer's: an entry that the test put into the folder or took
  // out of it (durable at once, as if another program had flushed it).
  plant,
  // No operation: the mark that a run has reported its success, which the
  // test adds once the writer has returned.
  done,
};
std::string_view op_name(DiskOp op);

// The fake's fixed error texts, shaped like the system's.
namespace disk_text {
inline constexpr std::string_view exists = "File exists (os error 17)";
inline constexpr std::string_view is_folder = "Is a directory (os error 21)";
inline constexpr std::string_view no_entry = "No such file or directory (os error 2)";
inline constexpr std::string_view not_permitted = "Operation not permitted (os error 1)";
inline constexpr std::string_view no_space = "No space left on device (os error 28)";
inline constexpr std::string_view io = "Input/output error (os error 5)";
inline constexpr std::string_view invalid = "Invalid argument (os error 22)";
inline constexpr std::string_view denied = "Permission denied (os error 13)";
}  // namespace disk_text

platform::SystemError disk_error(platform::SystemError::Kind kind, std::string_view text);

// One operation as it happened. Files are numbered in the order they came
// into the folder (planted or created), starting at 1.
struct DiskRecord {
  int run = 1;  // who did it (FakeDisk::set_run)
  DiskOp op = DiskOp::kind_of;
  std::string name{};  // the entry; the folder's path for open_folder; the created name for a file's operations
  std::string target{};  // the second name of a move or a link
  int file = 0;        // the file created, written, flushed, closed, moved, linked, removed or planted
  int second_file = 0; // an exchange: the file at the target, which went to the name
  std::string bytes{};   // what a write put into the file (on a failed write, the part it took)
  platform::EntryKind kind = platform::EntryKind::missing;  // the answer of kind_of
  std::optional<platform::SystemError> error{};               // empty: it succeeded
};

// The record as text, one operation a line, for a failing test's output.
std::string record_text(const std::vector<DiskRecord>& records);

// The folder's entries: a name to a file's number, or a folder or another
// kind of entry (number 0).
struct FolderEntry {
  platform::EntryKind kind = platform::EntryKind::regular_file;
  int file = 0;
  bool operator==(const FolderEntry&) const = default;
};

struct FolderImage {
  std::map<std::string, FolderEntry> entries;
  std::map<int, std::string> files;  // a file's number to its bytes
};

// What a folder holds, name to bytes, a folder shown as "<folder>" and any
// other entry as "<other>": what tests compare whole.
using Listing = std::map<std::string, std::string>;
Listing listing_of(const FolderImage& image);

class FakeDisk final : public platform::Disk {
 public:
  // Entries that the test or another program puts there, before or during
  // a run; each is recorded as a plant.
  void plant_file(const std::string& name, std::string_view bytes);
  void plant_folder(const std::string& name);
  void plant_other(const std::string& name);
  // Another program takes the entry away (recorded as a plant of nothing).
  void drop(const std::string& name);

  // The call-th call of op (1 for the first; 0 for every call) fails with
  // error. A failing write first takes kept bytes (a short write).
  void fail(DiskOp op, int call, platform::SystemError error, std::size_t kept = 0);
  // Runs hook(name) just before the call-th call of op (0: every call), with
  // the name that call is about. Hooks do not run while a hook runs, so that
  // a hook can run a whole writer on this disk.
  void before(DiskOp op, int call, std::function<void(const std::string& name)> hook);

  // Whose operations are recorded from now on; within a hook, until it
  // returns.
  void set_run(int run) { run_ = run; }
  // Records that the current run has reported its success.
  void mark_done();

  const std::vector<DiskRecord>& records() const { return records_; }
  // What an interrupt now would remove, and whether it would wait.
  const std::vector<std::string>& interrupt_removes() const { return interrupt_removes_; }
  bool interrupts_held() const { return interrupts_held_ > 0; }
  const FolderImage& image() const { return image_; }
  Listing listing() const { return listing_of(image_); }

  platform::DiskResult<std::unique_ptr<platform::DiskFolder>> open_folder(std::string_view folder_path) override;

  // The folder's and the file's operations, called by FakeFolder and
  // FakeFile. Each counts the call, runs its hook, applies a planted fault
  // and records the outcome.
  platform::EntryKind kind_of(std::string_view name);
  platform::DiskResult<std::unique_ptr<platform::DiskFile>> create_new(std::string_view name);
  platform::DiskResult<void> move(DiskOp op, std::string_view from, std::string_view to);
  platform::DiskResult<void> exchange(std::string_view first, std::string_view second);
  bool same_file(std::string_view first, std::string_view second) const;
  void remove_on_interrupt(std::string_view name);
  void keep_on_interrupt(std::string_view name);
  void hold_interrupts();
  void release_interrupts();
  platform::DiskResult<void> link(std::string_view from, std::string_view to);
  platform::DiskResult<void> remove(std::string_view name);
  platform::DiskResult<void> flush_folder();
  platform::DiskResult<void> write(int file, const std::string& name, std::string_view bytes);
  platform::DiskResult<void> file_step(DiskOp op, int file, const std::string& name);

 private:
  struct Fault {
    DiskOp op;
    int call;
    platform::SystemError error;
    std::size_t kept;
  };
  struct Hook {
    DiskOp op;
    int call;
    std::function<void(const std::string&)> run;
  };

  // Counts the call, runs its hooks and returns the fault planted for it.
  std::optional<Fault> begin(DiskOp op, const std::string& name);
  void plant(const std::string& name, FolderEntry entry);
  platform::DiskResult<void> finish(DiskRecord record);
  const FolderEntry* find(std::string_view name) const;

  FolderImage image_;
  int next_file_ = 1;
  int run_ = 1;
  bool in_hook_ = false;
  std::map<DiskOp, int> calls_;
  std::vector<Fault> faults_;
  std::vector<Hook> hooks_;
  std::vector<DiskRecord> records_;
  std::vector<std::string> interrupt_removes_;
  int interrupts_held_ = 0;
};

}  // namespace testing_support
