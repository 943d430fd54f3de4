// POSIX implementation of the operating-system layer.
#include "platform.hpp"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

namespace platform {
namespace {

int as_fd(NativeHandle handle) { return static_cast<int>(handle); }

std::string error_text_from_errno() { return system_error_text(errno); }

// Why a name is taken that was to be new: a regular file there (or a link to
// one) counts as taken, and so does an entry that has gone again by the time
// it is looked at (another run moved it on); a folder gives the text that
// writing or moving a file onto a folder gives; anything else (a link that
// leads nowhere or to something other than a file, a pipe, a socket, a
// device) gives the text of the refusal itself.
NameRefusal refusal_for_existing(const std::string& name) {
  struct stat entry {};
  if (::lstat(name.c_str(), &entry) != 0) return {system_error_text(EEXIST), true};
  if (S_ISDIR(entry.st_mode)) return {system_error_text(EISDIR), false};
  struct stat target {};
  const bool regular = S_ISREG(entry.st_mode) ||
                       (S_ISLNK(entry.st_mode) && ::stat(name.c_str(), &target) == 0 && S_ISREG(target.st_mode));
  return {system_error_text(EEXIST), regular};
}

NameRefusal refusal_from_errno(const std::string& name) {
  if (errno == EEXIST) return refusal_for_existing(name);
  return {error_text_from_errno(), false};
}

// A rename that cannot replace, for file systems that do not take the
// no-replace flag: a second link, which the system refuses when the name is
// taken, then the old name goes. A crash in between leaves both names on the
// one file, never less.
std::expected<void, NameRefusal> move_by_link(const std::string& source, const std::string& target) {
  if (::link(source.c_str(), target.c_str()) != 0) return std::unexpected(refusal_from_errno(target));
  if (::unlink(source.c_str()) != 0) {
    NameRefusal refusal{error_text_from_errno(), false};
    ::unlink(target.c_str());
    return std::unexpected(std::move(refusal));
  }
  return {};
}

// The folder part of a path, as the system resolves it.
std::string folder_of(std::string_view path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string_view::npos) return ".";
  if (slash == 0) return "/";
  return std::string(path.substr(0, slash));
}

}  // namespace

std::vector<std::string> arguments(int argc, char** argv) {
  std::vector<std::string> result;
  result.reserve(static_cast<std::size_t>(argc > 0 ? argc : 0));
  for (int i = 0; i < argc; ++i) result.emplace_back(argv[i]);
  return result;
}

void prepare_process() {
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
}

bool is_terminal(Stream stream) noexcept {
  return ::isatty(stream == Stream::out ? STDOUT_FILENO : STDERR_FILENO) == 1;
}

void write_console(Stream stream, std::string_view bytes) noexcept {
  const int fd = stream == Stream::out ? STDOUT_FILENO : STDERR_FILENO;
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;  // closed, full or a broken pipe: nothing more to do
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

std::string system_error_text(int code) {
  char buffer[256];
  // The GNU strerror_r returns a pointer that may or may not be the buffer.
  const char* message = ::strerror_r(code, buffer, sizeof buffer);
  std::string text = message;
  text += " (os error ";
  text += std::to_string(code);
  text += ')';
  return text;
}

std::expected<InputFile, std::string> InputFile::open(std::string_view path) {
  const std::string name(path);
  int fd;
  do {
    fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return std::unexpected(error_text_from_errno());
  return InputFile(fd);
}

InputFile::InputFile(InputFile&& other) noexcept : handle_(std::exchange(other.handle_, -1)) {}

InputFile& InputFile::operator=(InputFile&& other) noexcept {
  if (this != &other) {
    if (handle_ >= 0) ::close(as_fd(handle_));
    handle_ = std::exchange(other.handle_, -1);
  }
  return *this;
}

InputFile::~InputFile() {
  if (handle_ >= 0) ::close(as_fd(handle_));
}

std::expected<std::size_t, std::string> InputFile::read(std::span<char> buffer) {
  for (;;) {
    const ssize_t got = ::read(as_fd(handle_), buffer.data(), buffer.size());
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) return std::unexpected(error_text_from_errno());
  }
}

std::uint64_t InputFile::size_hint() const noexcept {
  struct stat status;
  if (::fstat(as_fd(handle_), &status) != 0 || !S_ISREG(status.st_mode)) return 0;
  return static_cast<std::uint64_t>(status.st_size);
}

std::expected<OutputFile, NameRefusal> OutputFile::create_new(std::string_view path) {
  const std::string name(path);
  int fd;
  do {
    // O_EXCL also refuses a symbolic link at the name, even one that leads
    // nowhere, rather than creating its target.
    fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return std::unexpected(refusal_from_errno(name));
  return OutputFile(fd);
}

OutputFile::OutputFile(OutputFile&& other) noexcept
    : handle_(std::exchange(other.handle_, -1)),
      written_(std::exchange(other.written_, 0)),
      handed_over_(std::exchange(other.handed_over_, 0)) {}

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
  if (this != &other) {
    if (handle_ >= 0) ::close(as_fd(handle_));
    handle_ = std::exchange(other.handle_, -1);
    written_ = std::exchange(other.written_, 0);
    handed_over_ = std::exchange(other.handed_over_, 0);
  }
  return *this;
}

OutputFile::~OutputFile() {
  if (handle_ >= 0) ::close(as_fd(handle_));
}

std::expected<void, std::string> OutputFile::write_all(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(as_fd(handle_), bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(error_text_from_errno());
    }
    if (written == 0) return std::unexpected(std::string(short_write_text));
    bytes.remove_prefix(static_cast<std::size_t>(written));
    written_ += static_cast<std::uint64_t>(written);
  }
  return {};
}

void OutputFile::start_writeback() noexcept {
  // Some MB at a time: fewer calls, each a run of whole disk requests.
  constexpr std::uint64_t writeback_step = std::uint64_t{4} << 20;
  if (handle_ < 0 || written_ - handed_over_ < writeback_step) return;
#ifdef SYNC_FILE_RANGE_WRITE  // Linux; elsewhere the flush at the end does it all
  ::sync_file_range(as_fd(handle_), static_cast<off_t>(handed_over_), static_cast<off_t>(written_ - handed_over_),
                    SYNC_FILE_RANGE_WRITE);
#endif
  handed_over_ = written_;
}

std::expected<void, std::string> OutputFile::sync() {
  while (::fdatasync(as_fd(handle_)) != 0) {
    if (errno != EINTR) return std::unexpected(error_text_from_errno());
  }
  return {};
}

std::expected<void, std::string> OutputFile::close() {
  if (handle_ < 0) return {};
  const int fd = as_fd(std::exchange(handle_, -1));
  // POSIX leaves the descriptor closed even when close reports an error, so
  // it is never retried.
  if (::close(fd) != 0 && errno != EINTR) return std::unexpected(error_text_from_errno());
  return {};
}

bool is_regular_file(std::string_view path) {
  const std::string name(path);
  struct stat info {};
  return ::stat(name.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::expected<void, NameRefusal> rename_no_replace(std::string_view from, std::string_view to) {
  const std::string source(from);
  const std::string target(to);
#ifdef RENAME_NOREPLACE  // Linux; elsewhere the link and unlink below
  if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return {};
  // EINVAL: this file system does not take the flag; ENOSYS: a kernel from
  // before it.
  if (errno != EINVAL && errno != ENOSYS) return std::unexpected(refusal_from_errno(target));
#endif
  return move_by_link(source, target);
}

std::expected<void, std::string> sync_folder_of(std::string_view path) {
  const std::string folder = folder_of(path);
  int fd;
  do {
    fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  // A folder that may be written but not read cannot be asked.
  if (fd < 0) return {};
  int result;
  do {
    result = ::fsync(fd);
  } while (result != 0 && errno == EINTR);
  const int error = result == 0 ? 0 : errno;
  ::close(fd);
  // EINVAL: a file system that keeps no folder data of its own to flush.
  if (error != 0 && error != EINVAL) return std::unexpected(system_error_text(error));
  return {};
}

unsigned usable_cores() noexcept {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0) return 1;
  return static_cast<unsigned>(std::max(CPU_COUNT(&allowed), 1));
}

// A POSIX terminal stays open after the program ends: never a console of
// the process's own.
ConsoleFacts console_facts() noexcept { return {}; }

void wait_for_enter() noexcept {
  char byte = 0;
  while (true) {
    const ssize_t got = ::read(STDIN_FILENO, &byte, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0 || byte == '\n') return;
  }
}

std::string current_folder() {
  std::string name(256, '\0');
  while (::getcwd(name.data(), name.size()) == nullptr) {
    if (errno != ERANGE) return {};
    name.resize(name.size() * 2);
  }
  name.resize(std::strlen(name.c_str()));
  return name;
}

std::string program_file() {
  std::string name(256, '\0');
  while (true) {
    const ssize_t length = ::readlink("/proc/self/exe", name.data(), name.size());
    if (length < 0) return {};
    if (static_cast<std::size_t>(length) < name.size()) {
      name.resize(static_cast<std::size_t>(length));
      return name;
    }
    name.resize(name.size() * 2);
  }
}

}  // namespace platform
