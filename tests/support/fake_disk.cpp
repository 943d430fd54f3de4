/*
 * Plays a folder in memory: names map to file numbers and numbers to bytes, so moves, links and
 * removals change names while the bytes stay put. FakeFolder and FakeFile pass their calls on to
 * the FakeDisk they refer to, which must outlive them. A recorded operation fills a DiskRecord,
 * calls begin to count the call, run hooks and fetch a planted fault, then looks up entries,
 * changes the image and ends in finish, which turns the record's error into the result. Lookups
 * must follow begin, because a hook may change the folder. Planting, same_file and the interrupt
 * calls bypass begin and finish.
 */
#include "support/fake_disk.hpp"

#include <utility>

namespace testing_support {

using platform::SystemError;
using platform::DiskResult;
using platform::EntryKind;
using Kind = platform::SystemError::Kind;

// The switch has no default, so a compiler that warns about unhandled enumerators can point out an
// operation added without a name.
std::string_view op_name(DiskOp op) {
  switch (op) {
    case DiskOp::open_folder: return "open_folder";
    case DiskOp::kind_of: return "kind_of";
    case DiskOp::create_new: return "create_new";
    case DiskOp::write: return "write";
    case DiskOp::start_writeback: return "start_writeback";
    case DiskOp::file_flush: return "file_flush";
    case DiskOp::close: return "close";
    case DiskOp::rename_no_replace: return "rename_no_replace";
    case DiskOp::rename_private: return "rename_private";
    case DiskOp::exchange: return "exchange";
    case DiskOp::link: return "link";
    case DiskOp::remove: return "remove";
    case DiskOp::folder_flush: return "folder_flush";
    case DiskOp::plant: return "plant";
    case DiskOp::done: return "done";
  }
  return "?";
}

// Optional parts appear only when set: a move of file 3 reads "1 rename_no_replace a -> b [file
// 3]", a five-byte write "1 write a [file 3] 5 bytes". File number 0 means no file and is left
// out.
std::string record_text(const std::vector<DiskRecord>& records) {
  std::string text;
  for (const DiskRecord& record : records) {
    text += std::to_string(record.run) + " " + std::string(op_name(record.op)) + " " + record.name;
    if (!record.target.empty()) text += " -> " + record.target;
    if (record.file != 0) text += " [file " + std::to_string(record.file) + "]";
    if (!record.bytes.empty()) text += " " + std::to_string(record.bytes.size()) + " bytes";
    if (record.error) text += ": " + record.error->text;
    text += "\n";
  }
  return text;
}

SystemError disk_error(Kind kind, std::string_view text) { return SystemError{kind, std::string(text)}; }

Listing listing_of(const FolderImage& image) {
  Listing listing;
  for (const auto& [name, entry] : image.entries) {
    switch (entry.kind) {
      // at() throws for an unknown number, so every regular entry must have its bytes in files.
      // Two names linked to one file both list the same bytes.
      case EntryKind::regular_file: listing[name] = image.files.at(entry.file); break;
      case EntryKind::folder: listing[name] = "<folder>"; break;
      default: listing[name] = "<other>"; break;
    }
  }
  return listing;
}

namespace {

// What the system says when a new name would land on an entry: a regular
// file there counts as taken; a folder or anything else is a plain failure
// with the system's text.
SystemError refusal_for(const FolderEntry& entry) {
  if (entry.kind == EntryKind::regular_file) return disk_error(Kind::taken, disk_text::exists);
  if (entry.kind == EntryKind::folder) return disk_error(Kind::failed, disk_text::is_folder);
  // The text is the same as for a regular file; only the kind tells the two refusals apart.
  return disk_error(Kind::failed, disk_text::exists);
}

// Bound to a file number, not to an entry: after a move or a removal of the name, writes still
// reach the same bytes, and the records go on showing the name given at creation.
class FakeFile final : public platform::DiskFile {
 public:
  FakeFile(FakeDisk& disk, int file, std::string name) : disk_(disk), file_(file), name_(std::move(name)) {}
  // A handle dropped without close still leaves a close record. A fault planted for that call
  // shows only in the record, since a destructor returns nothing.
  ~FakeFile() override { (void)close(); }

  DiskResult<void> write_all(std::string_view bytes) override { return disk_.write(file_, name_, bytes); }
  void start_writeback() noexcept override { (void)disk_.file_step(DiskOp::start_writeback, file_, name_); }
  DiskResult<void> flush() override { return disk_.file_step(DiskOp::file_flush, file_, name_); }
  DiskResult<void> close() override {
    if (closed_) return {};
    // Set before the step, so that a close that fails is not recorded again by the destructor; a
    // second close returns success.
    closed_ = true;
    return disk_.file_step(DiskOp::close, file_, name_);
  }

 private:
  FakeDisk& disk_;
  int file_;
  std::string name_;
  bool closed_ = false;
};

class FakeFolder final : public platform::DiskFolder {
 public:
  explicit FakeFolder(FakeDisk& disk) : disk_(disk) {}

  EntryKind kind_of(std::string_view name) override { return disk_.kind_of(name); }
  DiskResult<std::unique_ptr<platform::DiskFile>> create_new(std::string_view name) override {
    return disk_.create_new(name);
  }
  DiskResult<void> rename_no_replace(std::string_view from, std::string_view to) override {
    return disk_.move(DiskOp::rename_no_replace, from, to);
  }
  DiskResult<void> rename_private(std::string_view from, std::string_view to) override {
    return disk_.move(DiskOp::rename_private, from, to);
  }
  DiskResult<void> exchange(std::string_view first, std::string_view second) override {
    return disk_.exchange(first, second);
  }
  bool same_file(std::string_view first, std::string_view second) override { return disk_.same_file(first, second); }
  void remove_on_interrupt(std::string_view name) override { disk_.remove_on_interrupt(name); }
  void keep_on_interrupt(std::string_view name) override { disk_.keep_on_interrupt(name); }
  void hold_interrupts() override { disk_.hold_interrupts(); }
  void release_interrupts() override { disk_.release_interrupts(); }
  DiskResult<void> link(std::string_view from, std::string_view to) override { return disk_.link(from, to); }
  DiskResult<void> remove(std::string_view name) override { return disk_.remove(name); }
  DiskResult<void> flush() override { return disk_.flush_folder(); }

 private:
  FakeDisk& disk_;
};

}  // namespace

// Run 0 marks what no run did, as set_run's default is 1. Planting does not count as a call, so it
// meets neither hooks nor faults.
void FakeDisk::plant(const std::string& name, FolderEntry entry) {
  image_.entries[name] = entry;
  records_.push_back(DiskRecord{.run = 0, .op = DiskOp::plant, .name = name, .file = entry.file, .kind = entry.kind});
}

void FakeDisk::plant_file(const std::string& name, std::string_view bytes) {
  // Takes a new number even where the name exists: the old file keeps its bytes, and other names
  // linked to it still show them.
  const int file = next_file_++;
  image_.files[file] = std::string(bytes);
  records_.push_back(DiskRecord{.run = 0, .op = DiskOp::plant, .name = name, .file = file, .bytes = std::string(bytes),
                                .kind = EntryKind::regular_file});
  image_.entries[name] = FolderEntry{EntryKind::regular_file, file};
}

// Recorded even if the name was not there, since erase accepts an absent name.
void FakeDisk::drop(const std::string& name) {
  image_.entries.erase(name);
  records_.push_back(DiskRecord{.run = 0, .op = DiskOp::plant, .name = name, .kind = EntryKind::missing});
}

void FakeDisk::plant_folder(const std::string& name) { plant(name, FolderEntry{EntryKind::folder, 0}); }
void FakeDisk::plant_other(const std::string& name) { plant(name, FolderEntry{EntryKind::other, 0}); }

void FakeDisk::mark_done() { records_.push_back(DiskRecord{.run = run_, .op = DiskOp::done}); }

void FakeDisk::fail(DiskOp op, int call, SystemError error, std::size_t kept) {
  faults_.push_back(Fault{op, call, std::move(error), kept});
}

void FakeDisk::before(DiskOp op, int call, std::function<void(const std::string&)> hook) {
  hooks_.push_back(Hook{op, call, std::move(hook)});
}

std::optional<FakeDisk::Fault> FakeDisk::begin(DiskOp op, const std::string& name) {
  // Counted before the hooks run and kept in a local. If a hook for the first create_new creates a
  // file itself, that inner call is number 2, while the outer one is still matched as number 1
  // below.
  const int call = ++calls_[op];
  if (!in_hook_) {
    in_hook_ = true;
    const int run = run_;
    // A hook must not call before(): adding to hooks_ could move the elements under this loop.
    for (const Hook& hook : hooks_) {
      if (hook.op == op && (hook.call == 0 || hook.call == call)) hook.run(name);
    }
    // Undoes a set_run made by a hook, so that the outer operation is recorded under its own run.
    run_ = run;
    in_hook_ = false;
  }
  // Searched after the hooks, so a fault that a hook plants can hit this very call. Faults are not
  // used up, and the first match in planting order wins. They also apply to operations made inside
  // a hook.
  for (const Fault& fault : faults_) {
    if (fault.op == op && (fault.call == 0 || fault.call == call)) return fault;
  }
  return std::nullopt;
}

DiskResult<void> FakeDisk::finish(DiskRecord record) {
  // The record is appended only now, after the hooks, so whatever a hook did stands before the
  // operation it preceded.
  record.run = run_;
  // Copied out first, because the record is moved into the list on the next step.
  std::optional<SystemError> error = record.error;
  records_.push_back(std::move(record));
  if (error) return std::unexpected(std::move(*error));
  return {};
}

const FolderEntry* FakeDisk::find(std::string_view name) const {
  const auto found = image_.entries.find(std::string(name));
  return found == image_.entries.end() ? nullptr : &found->second;
}

// The path is only recorded, not looked up: whichever path is given, the result is a view of this
// one folder.
DiskResult<std::unique_ptr<platform::DiskFolder>> FakeDisk::open_folder(std::string_view folder_path) {
  DiskRecord record{.op = DiskOp::open_folder, .name = std::string(folder_path)};
  if (auto fault = begin(DiskOp::open_folder, record.name)) record.error = fault->error;
  if (auto done = finish(std::move(record)); !done) return std::unexpected(std::move(done.error()));
  return std::make_unique<FakeFolder>(*this);
}

// Has no way to report an error, so a fault planted for it is ignored; the call is still counted
// and its hooks run.
EntryKind FakeDisk::kind_of(std::string_view name) {
  DiskRecord record{.op = DiskOp::kind_of, .name = std::string(name)};
  (void)begin(DiskOp::kind_of, record.name);
  const FolderEntry* entry = find(name);
  record.kind = entry ? entry->kind : EntryKind::missing;
  const EntryKind kind = record.kind;
  (void)finish(std::move(record));
  return kind;
}

DiskResult<std::unique_ptr<platform::DiskFile>> FakeDisk::create_new(std::string_view name) {
  DiskRecord record{.op = DiskOp::create_new, .name = std::string(name)};
  if (auto fault = begin(DiskOp::create_new, record.name)) {
    record.error = fault->error;
  } else if (const FolderEntry* entry = find(name)) {
    record.error = refusal_for(*entry);
  } else {
    // A number is used up only on success; a refused creation leaves next_file_ alone and its
    // record at file 0.
    record.file = next_file_++;
    image_.files[record.file] = "";
    image_.entries[record.name] = FolderEntry{EntryKind::regular_file, record.file};
  }
  const int file = record.file;
  if (auto done = finish(std::move(record)); !done) return std::unexpected(std::move(done.error()));
  return std::make_unique<FakeFile>(*this, file, std::string(name));
}

// A planted fault comes before the real checks and leaves the entries untouched. rename_private
// replaces a target that is not a folder. With equal names it succeeds, changes nothing and
// records file 0, while rename_no_replace finds the name itself as its target and refuses.
DiskResult<void> FakeDisk::move(DiskOp op, std::string_view from, std::string_view to) {
  DiskRecord record{.op = op, .name = std::string(from), .target = std::string(to)};
  const std::optional<Fault> fault = begin(op, record.name);
  const FolderEntry* source = find(from);
  const FolderEntry* target = find(to);
  if (fault) {
    record.error = fault->error;
  } else if (!source) {
    record.error = disk_error(Kind::missing, disk_text::no_entry);
  } else if (target && (op == DiskOp::rename_no_replace || target->kind == EntryKind::folder)) {
    record.error = refusal_for(*target);
  } else if (from != to) {
    record.file = source->file;
    // Copied because the erase destroys the entry that source points to.
    const FolderEntry moved = *source;
    image_.entries.erase(record.name);
    image_.entries[record.target] = moved;
  }
  return finish(std::move(record));
}

DiskResult<void> FakeDisk::exchange(std::string_view first, std::string_view second) {
  DiskRecord record{.op = DiskOp::exchange, .name = std::string(first), .target = std::string(second)};
  const std::optional<Fault> fault = begin(DiskOp::exchange, record.name);
  const FolderEntry* one = find(first);
  const FolderEntry* other = find(second);
  if (fault) {
    record.error = fault->error;
  } else if (!one || !other) {
    record.error = disk_error(Kind::missing, disk_text::no_entry);
  } else {
    // Both numbers are read before the swap, which changes what one and other point to.
    record.file = one->file;
    record.second_file = other->file;
    std::swap(image_.entries[record.name], image_.entries[record.target]);
  }
  return finish(std::move(record));
}

// Folders and other entries have number 0, so the check for 0 keeps two of them from counting as
// one file.
bool FakeDisk::same_file(std::string_view first, std::string_view second) const {
  const FolderEntry* one = find(first);
  const FolderEntry* other = find(second);
  return one && other && one->file != 0 && one->file == other->file;
}

void FakeDisk::remove_on_interrupt(std::string_view name) { interrupt_removes_.emplace_back(name); }
// Drops every copy of the name: added twice and kept once, it is gone from the list.
void FakeDisk::keep_on_interrupt(std::string_view name) { std::erase(interrupt_removes_, name); }
// A count, so holds nest: after two holds and one release, interrupts still wait. Each release
// needs an earlier hold, or the count goes below zero and the next hold does not register.
void FakeDisk::hold_interrupts() { ++interrupts_held_; }
void FakeDisk::release_interrupts() { --interrupts_held_; }

DiskResult<void> FakeDisk::link(std::string_view from, std::string_view to) {
  DiskRecord record{.op = DiskOp::link, .name = std::string(from), .target = std::string(to)};
  const std::optional<Fault> fault = begin(DiskOp::link, record.name);
  const FolderEntry* source = find(from);
  if (fault) {
    record.error = fault->error;
  } else if (!source) {
    record.error = disk_error(Kind::missing, disk_text::no_entry);
  } else if (source->kind == EntryKind::folder) {
    record.error = disk_error(Kind::failed, disk_text::not_permitted);
  } else if (const FolderEntry* target = find(to)) {
    record.error = refusal_for(*target);
  } else {
    record.file = source->file;
    // Copies the number, not the bytes, so a later write to the file shows under both names.
    image_.entries[record.target] = *source;
  }
  return finish(std::move(record));
}

DiskResult<void> FakeDisk::remove(std::string_view name) {
  DiskRecord record{.op = DiskOp::remove, .name = std::string(name)};
  const std::optional<Fault> fault = begin(DiskOp::remove, record.name);
  const FolderEntry* entry = find(name);
  if (fault) {
    record.error = fault->error;
  } else if (!entry) {
    record.error = disk_error(Kind::missing, disk_text::no_entry);
  } else if (entry->kind == EntryKind::folder) {
    record.error = disk_error(Kind::failed, disk_text::is_folder);
  } else {
    record.file = entry->file;
    // Only the name goes. The bytes stay in files for other links and for a FakeFile still open on
    // them.
    image_.entries.erase(record.name);
  }
  return finish(std::move(record));
}

DiskResult<void> FakeDisk::flush_folder() {
  DiskRecord record{.op = DiskOp::folder_flush};
  if (auto fault = begin(DiskOp::folder_flush, record.name)) record.error = fault->error;
  return finish(std::move(record));
}

DiskResult<void> FakeDisk::write(int file, const std::string& name, std::string_view bytes) {
  DiskRecord record{.op = DiskOp::write, .name = name, .file = file};
  if (auto fault = begin(DiskOp::write, name)) {
    // With kept at 2, a failing write of "hello" stores "he" and still reports the error. substr
    // cuts a kept beyond the end down to the whole text.
    record.bytes = std::string(bytes.substr(0, fault->kept));
    record.error = fault->error;
  } else {
    record.bytes = std::string(bytes);
  }
  // Appends on both paths, so the image and the record agree on what a short write left behind.
  image_.files[file] += record.bytes;
  return finish(std::move(record));
}

// Serves start_writeback, flush and close, which leave the image as it is; their effect is the
// record and any planted fault.
DiskResult<void> FakeDisk::file_step(DiskOp op, int file, const std::string& name) {
  DiskRecord record{.op = op, .name = name, .file = file};
  if (auto fault = begin(op, name)) record.error = fault->error;
  return finish(std::move(record));
}

}  // namespace testing_support
