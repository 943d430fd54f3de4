// Writing Screamer Radio's user station file, the earlier file kept under a
// numbered backup name.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "disk.hpp"
#include "failure.hpp"
#include "user_station.hpp"

namespace screamer {

// A stretch of the file's text, gathered in memory. It grows as needed and
// keeps its room when cleared, so that a buffer used again for later text
// seldom allocates. The stations' text is made in it, and the pass gathers
// that text in it for the file's writes.
class ChunkText {
 public:
  ChunkText() : bytes_(std::make_unique_for_overwrite<char[]>(initial_capacity)) {}

  void clear() { used_ = 0; }
  // Empties the text and gives back room beyond the first, so that a huge
  // text's room is not kept for the ordinary ones after it.
  void clear_to_initial_room() {
    used_ = 0;
    if (capacity_ > initial_capacity) {
      bytes_ = std::make_unique_for_overwrite<char[]>(initial_capacity);
      capacity_ = initial_capacity;
    }
  }
  std::string_view text() const { return {bytes_.get(), used_}; }
  char* data() { return bytes_.get(); }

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

// The writer's steps on a list that comes in batches: each batch's text, then
// the file that the text goes into in order.
//
// The text of consecutive user stations as they follow each other in the
// file, each with ",\n" ahead of it, and where each one's identifier text
// begins.
struct StationText {
  ChunkText text;
  std::vector<std::size_t> id_at;
};

// Puts the JSON text of a batch of user stations into text, which is
// cleared first.
void write_user_stations(std::span<const UserStation> user_stations, StationText& text);

// The user station file while its text comes in. Made before the first
// station: a temporary file of the run's own next to the name, or, where
// the folder cannot hold one, the text gathered in memory and written at
// the end at the name itself, after the backup step. Without finish()
// nothing stays behind: the temporary file is removed, also when the run
// is interrupted.
class UserFile {
 public:
  // Prints nothing and reports nothing: a folder that cannot be opened is
  // finish()'s failure.
  static UserFile start(std::string_view file_name);
  static UserFile start(std::string_view file_name, platform::Disk& disk);

  // Appends the text. After the first failure nothing more is written; the
  // failure is finish()'s.
  void write(std::string_view text);
  // A failure in the making of the text, finish()'s too.
  void fail(failure::Error error);

  // Refuses a file without stations ("Datas is empty. Do nothing !");
  // else prints "write Screamer Radio data...", then completes the file:
  // the temporary file flushed, then put at the name with the file there
  // before at its first free backup name, by a swap where the file system
  // has one, else by two moves (screamer_write.cpp says which way when).
  // A failed run removes what it made and leaves every other file as it
  // was. Failure: the message text that follows "cannot convert : ".
  // Running out of memory ("out of memory") before the backup step leaves
  // an existing file where it is; after it, under its backup name.
  failure::Result<void> finish(std::size_t station_count);

  UserFile(UserFile&&) noexcept;
  UserFile& operator=(UserFile&&) noexcept;
  ~UserFile();

 private:
  struct State;
  explicit UserFile(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace screamer
