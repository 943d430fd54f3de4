// The file-system seam of the user station file's writer: the few operations
// that replacing a file safely needs, all relative to one open folder, so
// that a folder renamed or swapped during the run cannot redirect any step.
// The system's implementation lives in the platform files; the tests put an
// in-memory folder behind the same interface that records every operation
// and can fail any of them, and from that record enumerate the states that
// a crash could leave on disk.
//
// Deliberately not here: reading files (platform::InputFile), the console,
// and anything that needs a path outside the one folder.
#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "platform.hpp"

namespace platform {

// A refused or failed operation: the kinds of platform::SystemError say
// what it means for the writer.
template <typename T>
using DiskResult = std::expected<T, SystemError>;

// What is at a name in the folder, symbolic links followed (a link to a file
// is a file; a link that leads nowhere is `other`).
enum class EntryKind { missing, regular_file, folder, other };

// A file that the writer created new in the folder. Closed by close() or
// the destructor on every path.
class DiskFile {
 public:
  virtual ~DiskFile() = default;

  // Every byte, retrying partial writes. A write that the system takes with
  // zero bytes fails with platform::short_write_text.
  virtual DiskResult<void> write_all(std::string_view bytes) = 0;

  // A hint to start moving what has been written to the device, so that
  // flush() has little left to wait for. Nothing is reported.
  virtual void start_writeback() noexcept = 0;

  // Returns once every byte written has reached the device (fdatasync,
  // FlushFileBuffers).
  virtual DiskResult<void> flush() = 0;

  // A failure to close is reported like a write failure. Closing twice does
  // nothing the second time.
  virtual DiskResult<void> close() = 0;
};

// One folder, opened once. Names are single entries of this folder, never
// paths.
class DiskFolder {
 public:
  virtual ~DiskFolder() = default;

  virtual EntryKind kind_of(std::string_view name) = 0;

  // Creates a new file; never opens an entry that is already at the name (a
  // file, a link, a pipe, a device): such a name is refused.
  virtual DiskResult<std::unique_ptr<DiskFile>> create_new(std::string_view name) = 0;

  // Moves from to to, never replacing an entry at to. `unsupported` where
  // the file system cannot move without replacing; the caller then moves by
  // links of its own.
  virtual DiskResult<void> rename_no_replace(std::string_view from, std::string_view to) = 0;

  // Moves from to to, replacing whatever is at to. Only for a name that this
  // run created itself, exclusively, where replacing harms nobody.
  virtual DiskResult<void> rename_private(std::string_view from, std::string_view to) = 0;

  // Swaps the entries at the two names in one step, so that at no moment is
  // either name empty. `unsupported` where the file system cannot; `missing`
  // where either name has nothing.
  virtual DiskResult<void> exchange(std::string_view first, std::string_view second) = 0;

  // True when both names lead to one and the same file (two links of it).
  virtual bool same_file(std::string_view first, std::string_view second) = 0;

  // A second name for the file at from; refused when to is taken.
  virtual DiskResult<void> link(std::string_view from, std::string_view to) = 0;

  // Removes the name (not a folder).
  virtual DiskResult<void> remove(std::string_view name) = 0;

  // The entries of this run's own that an interrupt of the run (Ctrl+C, the
  // console window closing, SIGINT, SIGTERM, SIGHUP) removes before the
  // process ends as the interrupt ends it. Names are added when created and
  // given up once they hold something that is not the run's alone.
  virtual void remove_on_interrupt(std::string_view name) = 0;
  virtual void keep_on_interrupt(std::string_view name) = 0;

  // Between hold_interrupts() and release_interrupts() an interrupt waits,
  // so that a move and the change of what an interrupt removes happen as
  // one. Holds may nest: the interrupt waits for the outermost to end
  // (platform::InterruptHold below pairs the two calls).
  virtual void hold_interrupts() = 0;
  virtual void release_interrupts() = 0;

  // Makes the folder's entries durable: names created, moved and removed in
  // it survive a power cut once this returns. `unsupported` where the file
  // system keeps no folder data of its own to flush.
  virtual DiskResult<void> flush() = 0;
};

// An interrupt waits while one lives.
class InterruptHold {
 public:
  explicit InterruptHold(DiskFolder& folder) : folder_(folder) { folder_.hold_interrupts(); }
  InterruptHold(const InterruptHold&) = delete;
  InterruptHold& operator=(const InterruptHold&) = delete;
  ~InterruptHold() { folder_.release_interrupts(); }

 private:
  DiskFolder& folder_;
};

class Disk {
 public:
  virtual ~Disk() = default;

  // The folder part of a path as the user typed it ("" for the current
  // folder), opened once for every later step.
  virtual DiskResult<std::unique_ptr<DiskFolder>> open_folder(std::string_view folder_path) = 0;
};

// The operating system's files.
Disk& system_disk();

}  // namespace platform
