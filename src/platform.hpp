// The operating-system layer: process arguments, console bytes, files read,
// paths, random bytes, the usable cores, and the system's errors as one
// value (SystemError). The files written go through disk.hpp.
// Everything above this header is platform-neutral; one source file per
// platform implements it (platform_posix.cpp, platform_windows.cpp), with the
// random bytes in a file of their own (platform_posix_random.cpp,
// platform_windows_random.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

// The process arguments as UTF-8 texts, the program name first. On POSIX the
// bytes of argv as they are; on Windows the wide command line, converted.
std::vector<std::string> arguments(int argc, char** argv);

// One-time process set-up before anything is printed: a closed pipe on the
// console and a limit on the size of written files must not kill the run,
// they are failures to write (SIGPIPE and SIGXFSZ are ignored on POSIX).
void prepare_process();

enum class Stream { out, err };

// True when the stream goes to a terminal or a console window that a person
// reads, false when it is redirected to a file or a pipe.
bool is_terminal(Stream stream) noexcept;

// Writes all bytes to standard output or standard error. Best effort: a
// console that cannot be written is not the run's failure, so errors are
// swallowed here.
void write_console(Stream stream, std::string_view bytes) noexcept;

// "<the system's message for code> (os error <code>)".
std::string system_error_text(int code);

// The text for a write that the system accepted with zero bytes.
inline constexpr std::string_view short_write_text = "failed to write whole buffer";

// A call of the system that failed, made once, where the call fails: what
// the failure means to the caller, the system's text for the user and the
// system's number. Every layer above passes it on or builds its own fault
// from it (failure::Error); none looks the number up again.
struct SystemError {
  enum class Kind {
    // Anything else: the text is reported as it is.
    failed,
    // The target name is taken by a regular file (or a link to one), or an
    // entry was there and has gone again by the time it was looked at
    // (another run put it there or moved it on): the name counts as taken,
    // as if it had been taken all along. Not given for a folder or any
    // other entry at the name: those are `failed`, with the system's text
    // for writing or moving a file onto them.
    taken,
    // The entry to move, link or remove is not there (another run moved
    // it away).
    missing,
    // The file system does not offer the operation: a rename that cannot
    // replace, or flushing a folder's entries.
    unsupported,
  };
  Kind kind = Kind::failed;
  std::string text;  // system_error_text(number), or short_write_text
  // errno on POSIX, the Win32 error code (or for random bytes the NTSTATUS
  // with its top bit cleared) on Windows; 0 for a short write, which the
  // system reports as no error.
  int number = 0;
};

// The error for the system's number, its text looked up now.
inline SystemError system_error(int number, SystemError::Kind kind = SystemError::Kind::failed) {
  return {kind, system_error_text(number), number};
}

// A write that the system took with zero bytes.
inline SystemError short_write_error() { return {SystemError::Kind::failed, std::string(short_write_text), 0}; }

// An OS handle value; -1 is "no file". Wide enough for a Windows HANDLE.
using NativeHandle = std::intptr_t;

// A file opened for reading. Closed by the destructor on every path.
class InputFile {
 public:
  static std::expected<InputFile, SystemError> open(std::string_view path);

  InputFile(InputFile&& other) noexcept : handle_(std::exchange(other.handle_, -1)) {}
  InputFile& operator=(InputFile&& other) noexcept {
    if (this != &other) {
      const InputFile earlier(std::move(*this));  // closes this file's handle on the way out
      handle_ = std::exchange(other.handle_, -1);
    }
    return *this;
  }
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  ~InputFile();

  // Reads up to buffer.size() bytes; 0 means the end of the file.
  std::expected<std::size_t, SystemError> read(std::span<char> buffer);

 private:
  explicit InputFile(NativeHandle handle) noexcept : handle_(handle) {}
  NativeHandle handle_ = -1;
};

// A path cut into the folder that holds its last entry and that entry's
// name, as the system reads the path: ("", path) for a bare name. A path that
// ends with a folder separator names no entry of a folder and is kept whole
// as the name, so that the system judges it as it always does.
struct PathParts {
  std::string folder;
  std::string name;
};
PathParts split_path(std::string_view path);

// Fills out with bytes from the system's preferred random source. The
// failure's number is errno on POSIX, on Windows the NTSTATUS with its top
// bit cleared or the Win32 error code of loading the source.
std::expected<void, SystemError> random_bytes(std::span<std::uint8_t> out);

// This process's number, which no other running process has.
unsigned long process_id() noexcept;

// The number of processor cores this process may run on (at least 1): those
// its affinity allows, which may be fewer than the machine has.
unsigned usable_cores() noexcept;

// A console window of the process's own. Started from Explorer (or with
// "start"), a console program gets a new console that closes as soon as the
// program ends; a run started from a command prompt shares the prompt's
// console, which stays.

// What the process can tell about its console.
struct ConsoleFacts {
  // Processes attached to the console, this one included; 0 without one.
  unsigned attached_processes = 0;
  // Standard input, output and error are all that console (none redirected).
  bool streams_are_console = false;
};

// This process's console. POSIX: never a console of its own ({0, false}).
ConsoleFacts console_facts() noexcept;

// True when the console was made for this process alone and nothing is
// redirected: then nobody else will show what was printed once it ends.
constexpr bool owns_console(ConsoleFacts facts) noexcept {
  return facts.attached_processes == 1 && facts.streams_are_console;
}

// Waits until the user presses Enter on standard input (or it ends or fails).
void wait_for_enter() noexcept;

// The absolute name of the current folder, and of the running program's
// file; empty when the system cannot tell.
std::string current_folder();
std::string program_file();

// What the note for a console of its own names besides: the names of the
// regular files in the current folder (links followed), in the system's
// order, none when it cannot be read; and whether the user's interface
// language is Japanese (Windows: GetUserDefaultUILanguage; POSIX: never,
// as POSIX never owns a console).
std::vector<std::string> current_folder_files();
bool user_language_is_japanese() noexcept;

}  // namespace platform
