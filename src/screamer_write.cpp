// The user station file: the backup step, then the JSON text, formatted in
// chunks on several threads and written to the file in order.
#include "screamer_write.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "allocation.hpp"
#include "console.hpp"
#include "json_escape.hpp"
#include "ordered_work.hpp"
#include "platform.hpp"

namespace screamer {
namespace {

constexpr int last_backup_number = 99;

// The writer's division of work. A chunk of stations is some hundred KB of
// text: large enough that writing it is one long system call and that the
// threads seldom meet at the lock, small enough that the few buffers in
// flight take little memory.
constexpr std::size_t default_stations_per_chunk = 2048;
constexpr std::size_t cache_line_size = 64;

// The text of one chunk of the document, gathered in memory. It grows as
// needed and keeps its room when cleared, so that a buffer used again for
// later chunks seldom allocates.
class ChunkText {
 public:
  ChunkText() : bytes_(std::make_unique_for_overwrite<char[]>(initial_capacity)) {}

  void clear() { used_ = 0; }
  std::string_view text() const { return {bytes_.get(), used_}; }

  void put(std::string_view bytes) {
    std::memcpy(room_for(bytes.size()), bytes.data(), bytes.size());
    used_ += bytes.size();
  }

  // A fixed piece: its length is known when compiling, so the copy needs no
  // call.
  template <std::size_t size>
  void put_fixed(const char (&text)[size]) {
    constexpr std::size_t length = size - 1;  // without the closing zero
    std::memcpy(room_for(length), text, length);
    used_ += length;
  }

  void put(char byte) {
    *room_for(1) = byte;
    ++used_;
  }

  // Free room of at least size bytes at the end of the text, growing first
  // if needed. Bytes written there count once advance() says so.
  char* room_for(std::size_t size) {
    if (size > capacity_ - used_) grow(size);
    return bytes_.get() + used_;
  }
  void advance(std::size_t size) { used_ += size; }

 private:
  static constexpr std::size_t initial_capacity = std::size_t{1} << 20;

  // At least doubles the room, so that a long text costs few copies.
  void grow(std::size_t size) {
    const std::size_t capacity = std::max(2 * capacity_, used_ + size);
    auto bytes = std::make_unique_for_overwrite<char[]>(capacity);
    std::memcpy(bytes.get(), bytes_.get(), used_);
    bytes_ = std::move(bytes);
    capacity_ = capacity;
  }

  std::unique_ptr<char[]> bytes_;
  std::size_t capacity_ = initial_capacity;
  std::size_t used_ = 0;
};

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
      constexpr std::string_view hex_digits = "0123456789abcdef";
      const char escape[] = {'\\', 'u', '0', '0', hex_digits[c >> 4], hex_digits[c & 0x0F]};
      return out.put(std::string_view(escape, sizeof escape));
    }
  }
}

using json_escape::needs_escape;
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

// One station object at two spaces. The fixed pieces carry the quotes of the
// strings around them, which halves the pieces per station.
void put_station(ChunkText& out, const UserStation& station) {
  out.put_fixed("  {\n    \"id\": \"");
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
}

// The whole document, "[", the stations at two spaces, "]" with no line
// feed after it, cut into chunks of consecutive stations that can be
// formatted apart from each other and then written one after another.
class StationChunks {
 public:
  StationChunks(std::span<const UserStation> stations, std::size_t stations_per_chunk)
      : stations_(stations), stations_per_chunk_(std::max<std::size_t>(stations_per_chunk, 1)) {}

  std::size_t count() const { return (stations_.size() + stations_per_chunk_ - 1) / stations_per_chunk_; }

  // Chunk number's text: each station with the separator ahead of it, the
  // first chunk also the opening bracket, the last one the closing one.
  void format(std::size_t number, ChunkText& out) const {
    const std::size_t first = number * stations_per_chunk_;
    const std::size_t end = std::min(first + stations_per_chunk_, stations_.size());
    if (first == 0) out.put('[');
    for (std::size_t i = first; i < end; ++i) {
      if (i > 0) out.put(',');
      out.put('\n');
      put_station(out, stations_[i]);
    }
    if (end == stations_.size()) out.put_fixed("\n]");
  }

 private:
  std::span<const UserStation> stations_;
  std::size_t stations_per_chunk_;
};

// One chunk of the document while it is formatted and written. Each on
// cache lines of its own: a worker updates its text's length at every
// piece, and a neighbour's writes to the same line would slow both.
struct alignas(cache_line_size) ChunkBatch {
  std::size_t number = 0;
  bool skipped = false;  // a write has failed: nothing more is formatted
  ChunkText text;
};

// Formats the chunks on worker threads and writes them to the file in order
// on the caller's thread; a few buffers take turns, so that memory stays
// bounded however long the list. The system is asked to start moving each
// chunk to the device once it is written, so that the flush at the end has
// little left to wait for. The first failure is kept: nothing is written
// after it, and no chunk is formatted after it is known. Failure: the
// message that follows "cannot convert : ".
failure::Result<void> write_chunks(platform::OutputFile& file, const StationChunks& chunks, unsigned threads) {
  std::expected<void, std::string> written;
  std::atomic<bool> failed = false;
  std::size_t next = 0;
  const ordered_work::Outcome outcome = ordered_work::run<ChunkBatch>(
      threads,
      [&](ChunkBatch& batch) {
        batch.number = next++;
        batch.skipped = failed.load();
        return !batch.skipped && next < chunks.count();
      },
      [&](ChunkBatch& batch) {
        batch.text.clear();
        if (!batch.skipped) chunks.format(batch.number, batch.text);
      },
      [&](const ChunkBatch& batch) {
        if (!written || batch.skipped) return;
        written = file.write_all(batch.text.text());
        if (written) {
          file.start_writeback();
        } else {
          failed = true;
        }
      });
  if (outcome == ordered_work::Outcome::out_of_memory) return allocation::out_of_memory();
  if (!written) return failure::fail("file write err : " + written.error());
  return {};
}

std::string backup_name(std::string_view file_name, int number) {
  std::string name(file_name);
  name += '.';
  name += std::to_string(number);
  return name;
}

// Moves an existing regular file at file_name to the lowest free backup name
// file_name.1 ... file_name.99. A folder or no entry at file_name needs no
// backup. The move never replaces anything: a name that another program
// takes meanwhile is passed over like one taken before, and a file that
// another program moves away meanwhile needs no backup any more. Failure:
// "cannot rename file", after each refusal was reported.
failure::Result<void> move_to_backup(std::string_view file_name) {
  if (!platform::is_regular_file(file_name)) return {};
  for (int number = 1; number <= last_backup_number; ++number) {
    const std::string candidate = backup_name(file_name, number);
    if (platform::is_regular_file(candidate)) continue;
    auto moved = platform::rename_no_replace(file_name, candidate);
    if (moved) return {};
    if (moved.error().taken_by_regular_file) continue;
    if (!platform::is_regular_file(file_name)) return {};
    console::err("rename fail(" + std::to_string(number) + ") : " + moved.error().text + "\n");
  }
  console::err("rename failure....\n");
  return failure::fail("cannot rename file");
}

// How often a regular file that appears at the name between the backup step
// and the creation (another run's new file) is moved to a backup name in
// turn before the creation gives up.
constexpr int backup_rounds = 10;

// Creates the user station file anew, never writing into an entry that is
// already there. Failure: the message that follows "cannot convert : ".
failure::Result<platform::OutputFile> create_user_file(std::string_view file_name) {
  for (int round = 1;; ++round) {
    auto file = platform::OutputFile::create_new(file_name);
    if (file) return std::move(*file);
    if (!file.error().taken_by_regular_file || round == backup_rounds) {
      return failure::fail("file create err : " + file.error().text);
    }
    if (auto moved = move_to_backup(file_name); !moved) return std::unexpected(std::move(moved.error()));
  }
}

// The document into the new file, then the file onto the device: success is
// reported only once a power cut could not take the file back.
failure::Result<void> write_document(platform::OutputFile& file, const StationChunks& chunks, unsigned threads) {
  if (auto written = write_chunks(file, chunks, threads); !written) return written;
  if (auto synced = file.sync(); !synced) return failure::fail("file write err : " + synced.error());
  return {};
}

// The backup step, then the document.
failure::Result<void> write_file(std::span<const UserStation> user_stations, std::string_view file_name,
                                 detail::WriteLayout layout) {
  if (user_stations.empty()) return failure::fail("Datas is empty. Do nothing !");
  console::out("write Screamer Radio data...\n");

  if (auto moved = move_to_backup(file_name); !moved) return moved;

  auto file = create_user_file(file_name);
  if (!file) return std::unexpected(std::move(file.error()));

  // The backup's new name and the new file's entry reach the device before
  // the text does, so that a power cut leaves the earlier file under one of
  // its names whatever it interrupts.
  failure::Result<void> written;
  if (auto synced = platform::sync_folder_of(file_name); synced) {
    written = write_document(*file, StationChunks(user_stations, layout.stations_per_chunk), layout.threads);
  } else {
    written = failure::fail("file write err : " + synced.error());
  }
  // The file is closed whether or not the text reached it; the first
  // failure, of a write, the flush or the close, is the one reported.
  auto closed = file->close();
  if (!written) return written;
  if (!closed) return failure::fail("file write err : " + closed.error());
  return {};
}

}  // namespace

namespace detail {

failure::Result<void> write_user_stations(std::span<const UserStation> user_stations, std::string_view file_name,
                                          WriteLayout layout) {
  return allocation::guard([&] { return write_file(user_stations, file_name, layout); });
}

}  // namespace detail

failure::Result<void> write_user_stations(std::span<const UserStation> user_stations, std::string_view file_name) {
  return detail::write_user_stations(user_stations, file_name,
                                     {.threads = ordered_work::workers_for(platform::usable_cores()),
                                      .stations_per_chunk = default_stations_per_chunk});
}

}  // namespace screamer
