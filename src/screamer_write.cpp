// The user station file: the JSON text of each batch of stations, written in
// order to a temporary file of the run's own, which then takes the user's
// name while the file there before takes its first free backup name.
#include "screamer_write.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "allocation.hpp"
#include "console.hpp"
#include "disk.hpp"
#include "json_escape.hpp"
#include "platform.hpp"

namespace screamer {
namespace {

constexpr int last_backup_number = 99;

void put_escape(ChunkText& out, unsigned char c) {
  switch (c) {
    case '"': return out.put_fixed("\\\"");
    case '\\': return out.put_fixed("\\\\");
    case '\b': return out.put_fixed("\\b");
    case '\t': return out.put_fixed("\\t");
    case '\n': return out.put_fixed("\\n");
    case '\f': return out.put_fixed("\\f");
    case '\r': return out.put_fixed("\\r");
    default: {
      const std::array<char, 6> escape = json_escape::unicode_escape(c);
      return out.put(std::string_view(escape.data(), escape.size()));
    }
  }
}

using json_escape::plain_prefix_length;
using json_escape::active::copy_plain_prefix;

// The text inside a JSON string's quotes; everything but the escaped bytes,
// non-ASCII text included, goes out unchanged, in runs as long as possible.
void put_string_content(ChunkText& out, std::string_view text) {
  // Station texts are short and rarely hold anything to escape: copied
  // straight into the buffer while they are tested.
  const std::size_t plain = copy_plain_prefix(out.room_for(text.size() + 16), text);
  out.advance(plain);
  if (plain == text.size()) return;
  text.remove_prefix(plain);
  for (;;) {
    const std::size_t plain = plain_prefix_length(text);
    out.put(text.substr(0, plain));
    if (plain == text.size()) return;
    put_escape(out, static_cast<unsigned char>(text[plain]));
    text.remove_prefix(plain + 1);
  }
}

// A member's list: "[]" when empty, otherwise one entry per line at six
// spaces and the closing bracket at four.
void put_list(ChunkText& out, std::span<const std::string_view> entries) {
  if (entries.empty()) return out.put_fixed("[]");
  out.put_fixed("[\n      \"");
  put_string_content(out, entries.front());
  for (std::size_t i = 1; i < entries.size(); ++i) {
    out.put_fixed("\",\n      \"");
    put_string_content(out, entries[i]);
  }
  out.put_fixed("\"\n    ]");
}

// One station object at two spaces, and where in out its identifier's text
// begins. The fixed pieces carry the quotes of the strings around them,
// which halves the pieces per station.
std::size_t put_station(ChunkText& out, const UserStation& station) {
  out.put_fixed("  {\n    \"id\": \"");
  const std::size_t id_at = out.text().size();
  put_string_content(out, station.id);
  out.put_fixed("\",\n    \"title\": \"");
  put_string_content(out, station.title);
  out.put_fixed("\",\n    \"websiteUrl\": \"");
  put_string_content(out, station.websiteUrl);
  out.put_fixed("\",\n    \"tags\": ");
  put_list(out, station.tags);
  out.put_fixed(",\n    \"sources\": ");
  put_list(out, station.sources);
  out.put_fixed("\n  }");
  return id_at;
}

std::unexpected<failure::Error> write_error(const platform::SystemError& error) {
  return failure::fail("file write err : ", error);
}

std::unexpected<failure::Error> create_error(const platform::SystemError& error) {
  return failure::fail("file create err : ", error);
}

// The file, once its text is written (or failed to be), onto the device,
// then closed; the first failure, of a write, the flush or the close, is
// the one reported.
failure::Result<void> complete_document(platform::DiskFile& file, failure::Result<void> written) {
  if (written) {
    if (auto flushed = file.flush(); !flushed) written = write_error(flushed.error());
  }
  auto closed = file.close();
  if (!written) return written;
  if (!closed) return write_error(closed.error());
  return {};
}

// The whole text into the new file, then the file completed.
failure::Result<void> write_document(platform::DiskFile& file, std::string_view text) {
  failure::Result<void> written;
  if (auto put = file.write_all(text); !put) written = write_error(put.error());
  return complete_document(file, std::move(written));
}

using platform::DiskFolder;
using platform::DiskResult;
using platform::EntryKind;
using platform::InterruptHold;
using platform::SystemError;
using Kind = platform::SystemError::Kind;

// A flush of the folder's entries: the error of a failed one, nothing where
// it worked or where the file system keeps no folder data of its own to
// flush and so has nothing to wait for.
std::optional<SystemError> flush_folder(DiskFolder& folder) {
  auto flushed = folder.flush();
  if (flushed || flushed.error().kind == Kind::unsupported) return std::nullopt;
  return std::move(flushed.error());
}

std::string backup_name(std::string_view file_name, int number) {
  std::string name(file_name);
  name += '.';
  name += std::to_string(number);
  return name;
}

// The names of this run's own: a base, then what the name is for, then the
// process number and a random part, drawn anew for every name, so that no
// earlier run (killed, with the same process number in another container or
// after a reboot) nor any run at the same time has made the same name. The
// base is the user's name, so that a leftover shows whose it is, or for a
// name too long for that, nothing: the names then begin with ".tuvolo-".
// Never a backup name, which ends in a number after the name and a dot.
class OwnNames {
 public:
  explicit OwnNames(std::string_view file_name) : base_(file_name) {}

  void drop_base() { base_.clear(); }

  std::string next(std::string_view what) {
    std::string name = base_;
    name += ".tuvolo-";
    name += what;
    name += '-';
    name += std::to_string(platform::process_id());
    name += '-';
    name += random_part();
    return name;
  }

 private:
  // Eight hexadecimal digits from the system's random source; where that
  // fails, a count that still differs within the process (creating the
  // name exclusively keeps it the run's own either way).
  std::string random_part() {
    std::array<std::uint8_t, 4> bytes{};
    if (!platform::random_bytes(bytes)) {
      static std::atomic<std::uint32_t> count = 0;
      const std::uint32_t value = count++;
      std::memcpy(bytes.data(), &value, sizeof value);
    }
    constexpr char digits[] = "0123456789abcdef";
    std::string part;
    for (const std::uint8_t byte : bytes) {
      part += digits[byte >> 4];
      part += digits[byte & 0xF];
    }
    return part;
  }

  std::string base_;
};

// How many fresh names are tried where each one found is taken already
// (by anything: a file, a pipe, a link, a folder).
constexpr int own_name_attempts = 16;

// A new file at a name of this run's own, which an interrupt removes.
struct OwnFile {
  std::string name;
  std::unique_ptr<platform::DiskFile> file;
};

DiskResult<OwnFile> create_own(DiskFolder& folder, OwnNames& names, std::string_view what) {
  SystemError last;
  for (int attempt = 0; attempt < own_name_attempts; ++attempt) {
    std::string name = names.next(what);
    const InterruptHold hold(folder);
    auto created = folder.create_new(name);
    if (created) {
      folder.remove_on_interrupt(name);
      return OwnFile{std::move(name), std::move(*created)};
    }
    if (created.error().kind != Kind::taken && folder.kind_of(name) == EntryKind::missing) {
      return std::unexpected(std::move(created.error()));
    }
    last = std::move(created.error());
  }
  return std::unexpected(std::move(last));
}

// A name of this run's own and the file it holds until the file goes to a
// name of the user's; removed again otherwise, also by an interrupt.
class TemporaryFile {
 public:
  TemporaryFile(DiskFolder& folder, OwnFile own) : folder_(folder), name_(std::move(own.name)), file_(std::move(own.file)) {}
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  // Also while memory has run out: the removal must not fail for want of
  // it, and leaves the name behind if it would.
  ~TemporaryFile() {
    file_.reset();
    if (name_.empty()) return;
    static_cast<void>(allocation::completes([this] {
      const InterruptHold hold(folder_);
      static_cast<void>(folder_.remove(name_));
      folder_.keep_on_interrupt(name_);
    }));
  }

  platform::DiskFile& file() { return *file_; }
  const std::string& name() const { return name_; }

  // The file moved to another name of the run's own: the new name is what
  // an interrupt or the end of the run removes. Call with interrupts held.
  void moved_to(std::string name) {
    folder_.keep_on_interrupt(name_);
    folder_.remove_on_interrupt(name);
    name_ = std::move(name);
  }
  // The name holds what is not the run's own any more. Call with interrupts
  // held, together with the step that made it so.
  void given_up() {
    folder_.keep_on_interrupt(name_);
    name_.clear();
  }

 private:
  DiskFolder& folder_;
  std::string name_;
  std::unique_ptr<platform::DiskFile> file_;
};

// The first failure of a step after which the run goes on: the removal of a
// name of this run's own whose file is already under a name of the user's.
// The files are then where they should be, with the extra name left
// behind, and the run ends with the failure.
class LaterFailure {
 public:
  void note(const SystemError& error) {
    if (!error_) error_ = error;
  }
  failure::Result<void> result() const {
    if (error_) return write_error(*error_);
    return {};
  }

 private:
  std::optional<SystemError> error_;
};

// The backup names file_name.1 ... file_name.99 tried in turn, the lowest
// first: a name that holds a regular file is passed over, and so is one
// that is taken by the time it is tried; every other refusal is reported
// with its number. `try_name` makes the step onto the name.
struct BackupSearch {
  enum class Outcome { used, none_free, unsupported, source_gone };
  Outcome outcome = Outcome::none_free;
  std::string name;   // the name used
  SystemError error;  // unsupported: the refusal
  std::string report; // the lines for standard error: each refusal, and all 99 used up

  // The lines printed, once it is certain that the search stands (not
  // made again another way).
  void print() const { console::err(report); }
};

template <typename TryName>
BackupSearch search_backup(DiskFolder& folder, std::string_view file_name, TryName try_name) {
  BackupSearch search;
  for (int number = 1; number <= last_backup_number; ++number) {
    std::string candidate = backup_name(file_name, number);
    if (folder.kind_of(candidate) == EntryKind::regular_file) continue;
    auto made = try_name(candidate);
    if (made) {
      search.outcome = BackupSearch::Outcome::used;
      search.name = std::move(candidate);
      return search;
    }
    SystemError& error = made.error();
    switch (error.kind) {
      case Kind::taken: continue;
      case Kind::unsupported: search.outcome = BackupSearch::Outcome::unsupported; break;
      case Kind::missing: search.outcome = BackupSearch::Outcome::source_gone; break;
      case Kind::failed:
        search.report += "rename fail(" + std::to_string(number) + ") : " + error.text + "\n";
        continue;
    }
    search.error = std::move(error);
    return search;
  }
  search.report += "rename failure....\n";
  return search;
}

// The same, its lines printed at once.
template <typename TryName>
BackupSearch search_backup_reported(DiskFolder& folder, std::string_view file_name, TryName try_name) {
  BackupSearch search = search_backup(folder, file_name, try_name);
  search.print();
  return search;
}

std::unexpected<failure::Error> no_backup() { return failure::fail("cannot rename file"); }

// The earlier file from its backup name back to the name, if that is free:
// renamed without replacing, or where the file system cannot, linked and
// its backup name removed.
void return_to_name(DiskFolder& folder, const std::string& backup, std::string_view file_name) {
  auto moved = folder.rename_no_replace(backup, file_name);
  if (!moved && moved.error().kind == Kind::unsupported && folder.link(backup, file_name)) {
    static_cast<void>(folder.remove(backup));
  }
}

// How often a regular file that appears at the name while the run puts its
// file there (another run's new file) is backed up in turn before the run
// gives up: as often as there are backup names. Runs that finish at the
// same moment take turns at the name, one per round.
constexpr int backup_rounds = last_backup_number;

// Which steps the folder's file system offers, best first; a run moves
// down when a step turns out to be unsupported.
//  - exchange: the new file goes to the first free backup name, then
//    swaps places with the file at the name: the name holds the earlier
//    file, then the new one, never nothing, and what the swap displaces
//    (the earlier file, or another run's that came meanwhile) is at a
//    backup name at once.
//  - move: without the swap, the earlier file moves to its backup name,
//    then the new file to the name, neither move replacing anything: for
//    the moment between the two the name is empty, the earlier file under
//    its backup name.
//  - link: without a rename that refuses a taken name, the earlier file
//    first gets its backup name as a second link; then whatever is at the
//    name is moved onto a name the run made for it, the new file linked to
//    the name, and the displaced file, unless it is the one just backed
//    up, moved to that backup name. The name is empty between the move and
//    the link.
enum class Way { exchange, move, link };

// Puts the complete, flushed temporary file at the user's name, the file
// there before at its first free backup name.
class Placement {
 public:
  Placement(DiskFolder& folder, TemporaryFile& temporary, std::string_view file_name, OwnNames& names)
      : folder_(folder), temporary_(temporary), name_(file_name), names_(names) {}

  failure::Result<void> run() {
    for (int round = 1; round <= backup_rounds; ++round) {
      Step step = folder_.kind_of(name_) == EntryKind::regular_file ? replace() : fill_empty_name();
      if (!step) return std::unexpected(std::move(step.error()));
      if (*step == Progress::placed) {
        if (auto failed = flush_folder(folder_)) return write_error(*failed);
        return later_.result();
      }
    }
    // Another run's file came to the name in every round.
    return create_error(last_taken_);
  }

 private:
  enum class Progress { placed, again };
  using Step = failure::Result<Progress>;

  Step replace() {
    switch (way_) {
      case Way::exchange: return exchange_in();
      case Way::move: return move_in();
      case Way::link: return link_in();
    }
    return Progress::again;
  }

  // The name is empty. Another run may have just moved the earlier file off
  // it, a move not on the disk yet: flushed first, so that the new file
  // cannot reach the disk at the name ahead of that move.
  Step fill_empty_name() {
    if (auto failed = flush_folder(folder_)) return write_error(*failed);
    return fill();
  }

  // The name is empty (or holds what is not a regular file, which refuses):
  // the new file moves there without replacing anything; taken meanwhile,
  // the next round backs up what came. Without the no-replace rename, a
  // link to the name and the removal of the run's own name.
  Step fill() {
    const std::string& from = temporary_.name();
    DiskResult<void> moved = std::unexpected(platform::system_error(0, Kind::unsupported));
    if (way_ != Way::link) moved = folder_.rename_no_replace(from, name_);
    if (!moved && moved.error().kind == Kind::unsupported) {
      way_ = Way::link;
      moved = folder_.link(from, name_);
    }
    if (moved) {
      const InterruptHold hold(folder_);
      // A link leaves the file under the run's own name too.
      if (way_ == Way::link) {
        if (auto removed = folder_.remove(from); !removed) later_.note(removed.error());
      }
      temporary_.given_up();
      return Progress::placed;
    }
    if (moved.error().kind == Kind::taken) {
      last_taken_ = std::move(moved.error());
      return Progress::again;
    }
    return create_error(moved.error());
  }

  Step exchange_in() {
    const std::string own = temporary_.name();
    BackupSearch backup = search_backup(folder_, name_, [&](const std::string& candidate) {
      const InterruptHold hold(folder_);
      auto moved = folder_.rename_no_replace(own, candidate);
      if (moved) temporary_.moved_to(candidate);
      return moved;
    });
    // Its lines wait for the swap: where the file system cannot swap, the
    // earlier file's own search for a backup name reports the same names.
    switch (backup.outcome) {
      case BackupSearch::Outcome::used: break;
      case BackupSearch::Outcome::unsupported: return use(Way::link);
      case BackupSearch::Outcome::source_gone: return create_error(backup.error);
      case BackupSearch::Outcome::none_free: backup.print(); return no_backup();
    }
    // Flushed before the swap: another run's swap at the name may not be on
    // the disk yet, and a swap of this run's that reached the disk without
    // it would give the earlier file's place to that run's file.
    if (auto failed = flush_folder(folder_)) {
      backup.print();
      static_cast<void>(back_to_own_name(own));
      return write_error(*failed);
    }
    DiskResult<void> swapped;
    {
      const InterruptHold hold(folder_);
      swapped = folder_.exchange(backup.name, name_);
      if (swapped) temporary_.given_up();
    }
    if (!swapped && swapped.error().kind == Kind::unsupported) {
      // No swap on this file system: the new file back to the name it had,
      // so that the earlier file can take the lowest free backup name.
      if (auto back = back_to_own_name(own); !back) return create_error(back.error());
      return use(Way::move);
    }
    backup.print();
    if (swapped) return Progress::placed;
    switch (swapped.error().kind) {
      case Kind::missing:  // the name emptied meanwhile: filled next round
        if (auto back = back_to_own_name(own); !back) return create_error(back.error());
        return Progress::again;
      default:
        static_cast<void>(back_to_own_name(own));
        return create_error(swapped.error());
    }
  }

  // The new file from the backup name it took back to the run's own name,
  // which is then the only name the run removes.
  DiskResult<void> back_to_own_name(const std::string& own) {
    const InterruptHold hold(folder_);
    auto back = folder_.rename_no_replace(temporary_.name(), own);
    if (back) temporary_.moved_to(own);
    return back;
  }

  Step use(Way way) {
    way_ = way;
    return replace();
  }

  // The earlier file moved to its backup name, flushed, then the new file
  // moved to the name. A failure to place it moves the earlier file back.
  // An interrupt waits for the whole step: between the two moves the name
  // is empty.
  Step move_in() {
    const InterruptHold hold(folder_);
    BackupSearch backup = search_backup_reported(folder_, name_, [&](const std::string& candidate) {
      auto moved = folder_.rename_no_replace(name_, candidate);
      // Refused because the file has gone meanwhile: nothing to back up.
      if (!moved && moved.error().kind == Kind::failed && folder_.kind_of(name_) != EntryKind::regular_file) {
        moved.error().kind = Kind::missing;
      }
      return moved;
    });
    switch (backup.outcome) {
      case BackupSearch::Outcome::used: break;
      case BackupSearch::Outcome::unsupported: return use(Way::link);
      case BackupSearch::Outcome::source_gone: return Progress::again;
      case BackupSearch::Outcome::none_free: return no_backup();
    }
    if (auto failed = flush_folder(folder_)) {
      put_back(backup.name);
      return write_error(*failed);
    }
    Step placed = fill();
    if (!placed) put_back(backup.name);
    return placed;
  }

  // The earlier file gets its backup name as a second link, flushed; then
  // what is at the name moves onto a name the run made for it, and the new
  // file takes the name. What was displaced is kept at a backup name. An
  // interrupt waits for the whole step, which would otherwise leave the
  // extra link or an empty name.
  Step link_in() {
    const InterruptHold hold(folder_);
    BackupSearch backup = search_backup_reported(folder_, name_, [&](const std::string& candidate) {
      auto linked = folder_.link(name_, candidate);
      // No links on this file system either: a refusal like any other.
      if (!linked && linked.error().kind == Kind::unsupported) linked.error().kind = Kind::failed;
      return linked;
    });
    switch (backup.outcome) {
      case BackupSearch::Outcome::used: break;
      case BackupSearch::Outcome::unsupported: return no_backup();
      case BackupSearch::Outcome::source_gone: return Progress::again;
      case BackupSearch::Outcome::none_free: return no_backup();
    }
    if (auto failed = flush_folder(folder_)) return write_error(*failed);
    auto reserved = create_own(folder_, names_, "old");
    if (!reserved) return create_error(reserved.error());
    TemporaryFile displaced(folder_, std::move(*reserved));
    if (auto closed = displaced.file().close(); !closed) return write_error(closed.error());
    Step placed = Progress::again;
    {
      // The name is empty between the two steps: an interrupt waits.
      const InterruptHold hold(folder_);
      auto taken = folder_.rename_private(name_, displaced.name());
      if (!taken) {
        if (taken.error().kind != Kind::missing) return create_error(taken.error());
        // Another run moved the file off the name first and keeps it: the
        // link made here would be a second backup of it.
        static_cast<void>(folder_.remove(backup.name));
        return Progress::again;
      }
      // What it holds now is not the run's own.
      folder_.keep_on_interrupt(displaced.name());
      placed = fill();
      if (!placed || *placed == Progress::again) {
        // Not placed: what was displaced goes back, if the name is still
        // free, and the backup link goes, which is either of that file (the
        // next round backs it up again) or of one that another run has
        // moved off the name and keeps.
        if (folder_.link(displaced.name(), name_)) {
          static_cast<void>(folder_.remove(displaced.name()));
          displaced.given_up();
          static_cast<void>(folder_.remove(backup.name));
          return placed;
        }
      }
    }
    keep_displaced(displaced, backup.name);
    return placed;
  }

  // The file that the link way moved off the name: nothing to keep when it
  // is the earlier file already linked to its backup name. Else the name
  // held another run's file when it was moved, and the earlier file linked
  // before is another run's backup too (it took that file off the name):
  // the file moved takes the backup name this run made, in its place.
  void keep_displaced(TemporaryFile& displaced, const std::string& backed_up) {
    if (folder_.same_file(displaced.name(), backed_up)) return;  // the destructor removes the name
    const InterruptHold hold(folder_);
    if (auto kept = folder_.rename_private(displaced.name(), backed_up); !kept) later_.note(kept.error());
    displaced.given_up();
  }

  // A failed placement moves the earlier file back to the name, if that is
  // still free, so that the run ends as it began.
  void put_back(const std::string& backup) { return_to_name(folder_, backup, name_); }

  DiskFolder& folder_;
  TemporaryFile& temporary_;
  std::string name_;
  OwnNames& names_;
  Way way_ = Way::exchange;
  LaterFailure later_;
  SystemError last_taken_ = platform::system_error(0, Kind::taken);
};

// The earlier file moved off the name to its first free backup name, so that
// the new file can be created there: renamed without replacing, or where
// the file system cannot, linked, then its name removed once both names are
// the same file. The backup name, "" when none was needed (no regular file
// at the name, or moved away meanwhile).
failure::Result<std::string> move_aside(DiskFolder& folder, std::string_view file_name) {
  if (folder.kind_of(file_name) != EntryKind::regular_file) return std::string();
  bool links = false;
  BackupSearch backup = search_backup_reported(folder, file_name, [&](const std::string& candidate) {
    DiskResult<void> moved = std::unexpected(platform::system_error(0, Kind::unsupported));
    if (!links) moved = folder.rename_no_replace(file_name, candidate);
    if (!moved && moved.error().kind == Kind::unsupported) {
      links = true;
      moved = folder.link(file_name, candidate);
      if (moved && folder.same_file(file_name, candidate)) static_cast<void>(folder.remove(file_name));
      if (!moved && moved.error().kind == Kind::unsupported) moved.error().kind = Kind::failed;
    }
    if (!moved && moved.error().kind == Kind::failed && folder.kind_of(file_name) != EntryKind::regular_file) {
      moved.error().kind = Kind::missing;
    }
    return moved;
  });
  switch (backup.outcome) {
    case BackupSearch::Outcome::used: return std::move(backup.name);
    case BackupSearch::Outcome::source_gone: return std::string();
    case BackupSearch::Outcome::unsupported:
    case BackupSearch::Outcome::none_free: break;
  }
  return no_backup();
}

// The earlier file back at the name after a failed run, if the name is
// free, and the folder flushed.
void move_back(DiskFolder& folder, const std::string& backup, std::string_view file_name) {
  if (backup.empty()) return;
  return_to_name(folder, backup, file_name);
  static_cast<void>(flush_folder(folder));
}

// The way for a folder that cannot hold a file of this run's own (no free
// entries left, or no room for another name), and for a name that holds
// something other than a regular file: the earlier file moved to its backup
// name, then the new file created at the name and the whole text written
// there. A failed create or write removes the new file and moves the
// earlier one back, so that a failed run changes nothing.
// An interrupt waits for the whole way, which keeps the earlier file under
// its backup name while the name holds a part of the new one.
failure::Result<void> write_in_place(DiskFolder& folder, std::string_view file_name, std::string_view text) {
  const InterruptHold hold(folder);
  for (int round = 1;; ++round) {
    auto aside = move_aside(folder, file_name);
    if (!aside) return std::unexpected(std::move(aside.error()));
    const std::string backup = std::move(*aside);
    if (auto failed = flush_folder(folder)) {
      move_back(folder, backup, file_name);
      return write_error(*failed);
    }
    auto file = folder.create_new(file_name);
    if (!file) {
      // Another run's file came to the name: backed up in the next round.
      if (file.error().kind == Kind::taken && round < backup_rounds) continue;
      move_back(folder, backup, file_name);
      return create_error(file.error());
    }
    if (auto written = write_document(**file, text); !written) {
      file->reset();
      static_cast<void>(folder.remove(file_name));
      move_back(folder, backup, file_name);
      return written;
    }
    if (auto failed = flush_folder(folder)) return write_error(*failed);
    return {};
  }
}

// A new file of this run's own next to the name, or none where the folder
// cannot hold one (no write access, no free entries). A name too long with
// the suffix gets one that begins with ".tuvolo-".
std::unique_ptr<TemporaryFile> create_temporary(DiskFolder& folder, OwnNames& names) {
  auto created = create_own(folder, names, "new");
  if (!created && created.error().kind != Kind::taken) {
    names.drop_base();
    created = create_own(folder, names, "new");
  }
  if (!created) return nullptr;
  return std::make_unique<TemporaryFile>(folder, std::move(*created));
}
}  // namespace

void write_user_stations(std::span<const UserStation> user_stations, StationText& text) {
  text.text.clear_to_initial_room();
  text.id_at.clear();
  text.id_at.reserve(user_stations.size());
  for (const UserStation& station : user_stations) {
    text.text.put_fixed(",\n");
    text.id_at.push_back(put_station(text.text, station));
  }
}

// Where the text goes while it comes in: the temporary file, or memory.
struct UserFile::State {
  explicit State(std::string_view file_name) : path(platform::split_path(file_name)), names(path.name) {}
  platform::PathParts path;
  OwnNames names;
  std::optional<SystemError> folder_error;  // the folder could not be opened
  std::unique_ptr<DiskFolder> folder;
  std::unique_ptr<TemporaryFile> temporary;  // null: the text is gathered
  std::string gathered;
  std::optional<failure::Error> failure;
};

UserFile::UserFile(std::unique_ptr<State> state) : state_(std::move(state)) {}
UserFile::UserFile(UserFile&&) noexcept = default;
UserFile& UserFile::operator=(UserFile&&) noexcept = default;
UserFile::~UserFile() = default;

UserFile UserFile::start(std::string_view file_name) { return start(file_name, platform::system_disk()); }

UserFile UserFile::start(std::string_view file_name, platform::Disk& disk) {
  auto state = std::make_unique<State>(file_name);
  auto folder = disk.open_folder(state->path.folder);
  if (!folder) {
    state->folder_error = std::move(folder.error());
    return UserFile(std::move(state));
  }
  state->folder = std::move(*folder);
  const EntryKind at_name = state->folder->kind_of(state->path.name);
  if (at_name == EntryKind::missing || at_name == EntryKind::regular_file) {
    state->temporary = create_temporary(*state->folder, state->names);
  }
  return UserFile(std::move(state));
}

void UserFile::write(std::string_view text) {
  State& state = *state_;
  // Without the folder nothing will be written: nothing is gathered.
  if (state.failure || text.empty() || state.folder_error) return;
  if (!state.temporary) {
    if (!allocation::completes([&] { state.gathered += text; })) {
      std::string().swap(state.gathered);
      state.failure = allocation::out_of_memory().error();
    }
    return;
  }
  platform::DiskFile& file = state.temporary->file();
  if (auto written = file.write_all(text); !written) {
    state.failure = write_error(written.error()).error();
    return;
  }
  file.start_writeback();
}

void UserFile::fail(failure::Error error) {
  if (!state_->failure) state_->failure = std::move(error);
}

failure::Result<void> UserFile::finish(std::size_t station_count) {
  State& state = *state_;
  if (station_count == 0) return failure::fail("Datas is empty. Do nothing !");
  console::out("write Screamer Radio data...\n");
  // From where start() left the file: the old way with the gathered text,
  // or the temporary file completed and put in place.
  if (state.folder_error) return create_error(*state.folder_error);
  if (!state.temporary) {
    if (state.failure) return std::unexpected(std::move(*state.failure));
    return write_in_place(*state.folder, state.path.name, state.gathered);
  }
  failure::Result<void> written;
  if (state.failure) written = std::unexpected(std::move(*state.failure));
  if (auto completed = complete_document(state.temporary->file(), std::move(written)); !completed) return completed;
  return Placement(*state.folder, *state.temporary, state.path.name, state.names).run();
}

}  // namespace screamer
