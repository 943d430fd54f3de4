// The user station file: the JSON text of each batch of stations, written in
// order to a temporary file, then the backup step, then the temporary file
// moved to the user's name.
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
#include "json_escape.hpp"
#include "disk.hpp"
#include "platform.hpp"

namespace screamer {
namespace {

constexpr int last_backup_number = 99;

using detail::ChunkText;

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
      const std::array<char, 6> escape = json::escape::unicode_escape(c);
      return out.put(std::string_view(escape.data(), escape.size()));
    }
  }
}

using json::escape::plain_prefix_length;
using json::escape::active::copy_plain_prefix;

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

// A flush of the folder's entries: the error of a failed one, nothing where
// it worked or where the file system keeps no folder data of its own to
// flush and so has nothing to wait for.
std::optional<platform::SystemError> flush_folder(platform::DiskFolder& folder) {
  auto flushed = folder.flush();
  if (flushed || flushed.error().kind == platform::SystemError::Kind::unsupported) return std::nullopt;
  return std::move(flushed.error());
}

// The first failure of a step after which the run goes on: the removal of a
// name of this run's own whose file is already under the name it belongs
// to. The files are then where they should be, with the extra name left
// behind, and the run ends with the failure.
class LaterFailure {
 public:
  void note(const platform::SystemError& error) {
    if (!error_) error_ = error;
  }
  failure::Result<void> result() const {
    if (error_) return write_error(*error_);
    return {};
  }

 private:
  std::optional<platform::SystemError> error_;
};

std::string backup_name(std::string_view file_name, int number) {
  std::string name(file_name);
  name += '.';
  name += std::to_string(number);
  return name;
}

// What makes this run's own names differ from those of every other run at
// the same time: the process number, and a count for a later write in the
// same process.
std::string run_tag() {
  static std::atomic<unsigned> writes = 0;
  std::string tag = std::to_string(platform::process_id());
  if (const unsigned earlier = writes++; earlier > 0) {
    tag += '-';
    tag += std::to_string(earlier);
  }
  return tag;
}

// A name of this run's own next to file_name: file_name, what the name is
// for and the run's tag, then a count when an earlier run with the same tag
// (a killed one) left such a name behind. Never a backup name, which ends
// in a number after file_name and a dot.
std::string own_name(std::string_view file_name, std::string_view what, std::string_view tag, int attempt) {
  std::string name(file_name);
  name += ".tuvolo-";
  name += what;
  name += '-';
  name += tag;
  if (attempt > 0) {
    name += '-';
    name += std::to_string(attempt);
  }
  return name;
}

constexpr int own_name_attempts = 10;

using platform::SystemError;
using platform::DiskFolder;
using platform::EntryKind;

// Moves the regular file at file_name, if there is one, to the lowest free
// backup name file_name.1 ... file_name.99. The move never replaces
// anything: a name that another program takes meanwhile is passed over like
// one taken before, and a file that another program moves away meanwhile
// needs no backup any more. Where the file system cannot move without
// replacing, the file first gets a name that only this run uses, which is
// then linked to the backup name and, once the folder is flushed, removed:
// no step ever removes a name that another run may hold, and no crash loses
// both names. The backup name the file went to, "" when none was needed.
// Failure: "cannot rename file", after each refusal was reported.
class BackupStep {
 public:
  BackupStep(DiskFolder& folder, std::string_view file_name, std::string_view tag, LaterFailure& later)
      : folder_(folder), file_name_(file_name), tag_(tag), later_(later) {}

  failure::Result<std::string> run() {
    if (folder_.kind_of(file_name_) != EntryKind::regular_file) return std::string();
    for (int number = 1; number <= last_backup_number; ++number) {
      std::string candidate = backup_name(file_name_, number);
      if (folder_.kind_of(candidate) == EntryKind::regular_file) continue;
      auto moved = private_name_.empty() ? move(candidate) : link_private(candidate);
      if (moved) return candidate;
      const SystemError& error = moved.error();
      if (error.kind == SystemError::Kind::taken) continue;
      // Moved away by another run: nothing left to back up.
      if (error.kind == SystemError::Kind::missing) return std::string();
      if (private_name_.empty() && folder_.kind_of(file_name_) != EntryKind::regular_file) return std::string();
      console::err("rename fail(" + std::to_string(number) + ") : " + error.text + "\n");
    }
    put_back();
    console::err("rename failure....\n");
    return failure::fail("cannot rename file");
  }

  // A flush of the folder between the link and the removal that failed: the
  // removal was not made.
  const std::optional<SystemError>& failed_flush() const { return failed_flush_; }

 private:
  // file_name to candidate; by the private name where the file system
  // cannot move without replacing.
  platform::DiskResult<void> move(const std::string& candidate) {
    auto moved = folder_.rename_no_replace(file_name_, candidate);
    if (moved || moved.error().kind != SystemError::Kind::unsupported) return moved;
    std::string private_name = free_private_name();
    if (auto hidden = folder_.rename_private(file_name_, private_name); !hidden) return hidden;
    private_name_ = std::move(private_name);
    return link_private(candidate);
  }

  // The file under the private name gets the candidate name too; once the
  // folder's flush has made that link durable, the private name goes. A
  // crash in between leaves both names on the one file. Where the flush
  // fails, the private name stays; where the removal fails, the run goes on
  // and ends with the failure.
  platform::DiskResult<void> link_private(const std::string& candidate) {
    if (auto linked = folder_.link(private_name_, candidate); !linked) return linked;
    failed_flush_ = flush_folder(folder_);
    if (failed_flush_) return {};
    auto removed = folder_.remove(private_name_);
    if (!removed && removed.error().kind != SystemError::Kind::missing) later_.note(removed.error());
    return {};
  }

  std::string free_private_name() const {
    std::string name;
    for (int attempt = 0; attempt < own_name_attempts; ++attempt) {
      name = own_name(file_name_, "old", tag_, attempt);
      if (folder_.kind_of(name) == EntryKind::missing) break;
    }
    return name;
  }

  // No backup name could be used: the file goes back to file_name if that
  // is still free, else it stays under the private name.
  void put_back() {
    if (private_name_.empty()) return;
    if (folder_.link(private_name_, file_name_)) {
      if (!flush_folder(folder_)) static_cast<void>(folder_.remove(private_name_));
    } else if (folder_.kind_of(file_name_) == EntryKind::missing) {
      static_cast<void>(folder_.rename_private(private_name_, file_name_));
    }
  }

  DiskFolder& folder_;
  std::string file_name_;
  std::string_view tag_;
  LaterFailure& later_;
  std::string private_name_;  // where the file is while it is moved by links
  std::optional<SystemError> failed_flush_;
};

// How often a regular file that appears at the name between the backup step
// and the new file's arrival (another run's new file) is moved to a backup
// name in turn before the run gives up: as often as there are backup names.
// Runs that finish at the same moment take turns at the name, one per
// round, each round as long as a folder flush; with fewer rounds than runs,
// the last ones would give up.
constexpr int backup_rounds = last_backup_number;

// After a failed flush the backup's move may not be on the disk: the file
// goes back to file_name, if that is still free, so that the run ends as
// it began. Without the no-replace rename it gets file_name as one more
// name: removing the backup name would need the flush that has just failed.
void undo_backup(DiskFolder& folder, const std::string& backup, std::string_view file_name) {
  auto moved = folder.rename_no_replace(backup, file_name);
  if (!moved && moved.error().kind == SystemError::Kind::unsupported) {
    static_cast<void>(folder.link(backup, file_name));
  }
}

// The backup step, then a flush of the folder, so that the move is on the
// disk before a new file can take the name. Flushed also when this run moved
// nothing: another run's move of the same file may not be on the disk yet.
failure::Result<void> back_up(DiskFolder& folder, std::string_view file_name, std::string_view tag,
                              LaterFailure& later) {
  BackupStep step(folder, file_name, tag, later);
  auto moved = step.run();
  if (!moved) return std::unexpected(std::move(moved.error()));
  std::optional<SystemError> failed = step.failed_flush();
  if (!failed) failed = flush_folder(folder);
  if (!failed) return {};
  if (!moved->empty()) undo_backup(folder, *moved, file_name);
  return write_error(*failed);
}

// The new file's text under a name of this run's own until it is complete
// and flushed; removed again unless it reached the user's name.
class TemporaryFile {
 public:
  TemporaryFile(DiskFolder& folder, std::string name, std::unique_ptr<platform::DiskFile> file)
      : folder_(folder), name_(std::move(name)), file_(std::move(file)) {}
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  // Also while memory has run out: the removal must not fail for want of
  // it, and leaves the name behind if it would.
  ~TemporaryFile() {
    file_.reset();
    if (!name_.empty()) static_cast<void>(allocation::completes([this] { folder_.remove(name_); }));
  }

  platform::DiskFile& file() { return *file_; }
  const std::string& name() const { return name_; }
  void placed() { name_.clear(); }

 private:
  DiskFolder& folder_;
  std::string name_;
  std::unique_ptr<platform::DiskFile> file_;
};

// A new file of this run's own, or none where the folder cannot hold one
// (no write access, no free entries, a name too long with the suffix).
std::unique_ptr<TemporaryFile> create_temporary(DiskFolder& folder, std::string_view file_name, std::string_view tag) {
  for (int attempt = 0; attempt < own_name_attempts; ++attempt) {
    std::string name = own_name(file_name, "new", tag, attempt);
    auto created = folder.create_new(name);
    if (created) return std::make_unique<TemporaryFile>(folder, std::move(name), std::move(*created));
    if (created.error().kind != SystemError::Kind::taken) return nullptr;
  }
  return nullptr;
}

// The complete, flushed file moves to file_name without replacing anything;
// a file that has arrived there meanwhile (another run's) is backed up
// first, a bounded number of times. Where the file system cannot move
// without replacing, a link then the removal of the temporary name, which
// only this run knows.
failure::Result<void> place(DiskFolder& folder, TemporaryFile& temporary, std::string_view file_name,
                            std::string_view tag, LaterFailure& later) {
  for (int round = 1;; ++round) {
    auto moved = folder.rename_no_replace(temporary.name(), file_name);
    if (!moved && moved.error().kind == SystemError::Kind::unsupported) {
      moved = folder.link(temporary.name(), file_name);
      if (moved) {
        const std::string name = temporary.name();
        temporary.placed();
        if (auto removed = folder.remove(name); !removed) later.note(removed.error());
      }
    }
    if (moved) {
      temporary.placed();
      if (auto failed = flush_folder(folder)) return write_error(*failed);
      return later.result();
    }
    if (moved.error().kind != SystemError::Kind::taken || round == backup_rounds) {
      return failure::fail("file create err : ", moved.error());
    }
    if (auto backed_up = back_up(folder, file_name, tag, later); !backed_up) return backed_up;
  }
}

// The way for a folder that cannot hold a file of this run's own, or a name
// that is no regular file: the backup step, then the new file created at
// the name itself and the whole text written there.
failure::Result<void> write_in_place(DiskFolder& folder, std::string_view file_name, std::string_view tag,
                                     std::string_view text) {
  LaterFailure later;
  if (auto backed_up = back_up(folder, file_name, tag, later); !backed_up) return backed_up;
  for (int round = 1;; ++round) {
    auto file = folder.create_new(file_name);
    if (file) {
      if (auto written = write_document(**file, text); !written) return written;
      if (auto failed = flush_folder(folder)) return write_error(*failed);
      return later.result();
    }
    if (file.error().kind != SystemError::Kind::taken || round == backup_rounds) {
      return failure::fail("file create err : ", file.error());
    }
    if (auto backed_up = back_up(folder, file_name, tag, later); !backed_up) return backed_up;
  }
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
  std::string tag = run_tag();
  platform::PathParts path;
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
  auto state = std::make_unique<State>();
  state->path = platform::split_path(file_name);
  auto folder = disk.open_folder(state->path.folder);
  if (!folder) {
    state->folder_error = std::move(folder.error());
    return UserFile(std::move(state));
  }
  state->folder = std::move(*folder);
  const EntryKind at_name = state->folder->kind_of(state->path.name);
  if (at_name == EntryKind::missing || at_name == EntryKind::regular_file) {
    state->temporary = create_temporary(*state->folder, state->path.name, state->tag);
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
  // or the temporary file completed, the backup step and the move.
  if (state.folder_error) return failure::fail("file create err : ", *state.folder_error);
  if (!state.temporary) {
    if (state.failure) return std::unexpected(std::move(*state.failure));
    return write_in_place(*state.folder, state.path.name, state.tag, state.gathered);
  }
  failure::Result<void> written;
  if (state.failure) written = std::unexpected(std::move(*state.failure));
  if (auto completed = complete_document(state.temporary->file(), std::move(written)); !completed) return completed;
  LaterFailure later;
  if (auto backed_up = back_up(*state.folder, state.path.name, state.tag, later); !backed_up) return backed_up;
  return place(*state.folder, *state.temporary, state.path.name, state.tag, later);
}

}  // namespace screamer
