// POSIX implementation of the operating-system layer.
#include "platform.hpp"

#include "disk.hpp"
#include "interrupt_cleanup.hpp"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <pthread.h>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

// The Linux calls and glibc's forms that this file takes where they are
// there (renameat2, syncfs, sync_file_range, O_PATH, sched_getaffinity,
// /proc/self/exe), each with a portable POSIX way beside it for every
// other system. TUVOLO_POSIX_FALLBACKS takes the portable ways on Linux
// too, so that a build there runs the suite over them.
#if defined(__linux__) && !defined(TUVOLO_POSIX_FALLBACKS)
#define TUVOLO_LINUX_CALLS 1
#endif

namespace platform {
namespace {

int as_fd(NativeHandle handle) { return static_cast<int>(handle); }

SystemError error_from_errno() { return system_error(errno); }

// The name the program was started by (argv[0]), for program_file where the
// system does not tell.
std::string& started_as() {
  static std::string name;
  return name;
}

}  // namespace

std::vector<std::string> arguments(int argc, char** argv) {
  if (argc > 0 && argv[0] != nullptr) started_as() = argv[0];
  std::vector<std::string> result;
  result.reserve(static_cast<std::size_t>(argc > 0 ? argc : 0));
  for (int i = 0; i < argc; ++i) result.emplace_back(argv[i]);
  return result;
}

namespace {

// The entries that an interrupt removes, each by its folder's descriptor
// and its name. A thread of its own takes the interrupts (every other
// thread blocks them).
using InterruptEntry = std::pair<int, std::string>;

InterruptCleanup<InterruptEntry>& interrupt_cleanup() {
  static InterruptCleanup<InterruptEntry> cleanup;
  return cleanup;
}

sigset_t interrupt_signals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGHUP);
  return signals;
}

// Waits for an interrupt, removes the run's own entries, then ends the
// process by the same signal, with its default action, so that the caller
// sees the usual status (128 + the signal's number in a shell).
[[noreturn]] void take_interrupts(sigset_t signals) {
  int signal = 0;
  while (::sigwait(&signals, &signal) != 0) {
  }
  for (const auto& [folder, name] : interrupt_cleanup().take()) ::unlinkat(folder, name.c_str(), 0);
  std::signal(signal, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(signal);
  std::_Exit(128 + signal);  // not reached: the signal ends the process
}

}  // namespace

void prepare_process() {
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  // Blocked here, before any other thread starts, so that every thread
  // inherits the block and only the interrupt thread takes them.
  const sigset_t signals = interrupt_signals();
  if (::pthread_sigmask(SIG_BLOCK, &signals, nullptr) != 0) return;
  try {
    std::thread(take_interrupts, signals).detach();
  } catch (...) {
    // No thread: interrupts end the run as they always did.
    ::pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
  }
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

namespace {

// The message of either form of strerror_r, told apart by what it returns:
// the POSIX one 0 with the message in the buffer, glibc's own (with
// _GNU_SOURCE, which g++ always sets) the message, in the buffer or not.
[[maybe_unused]] const char* error_message(int result, const char* buffer) { return result == 0 ? buffer : "Unknown error"; }
[[maybe_unused]] const char* error_message(const char* result, const char*) { return result; }

}  // namespace

std::string system_error_text(int code) {
  char buffer[256] = {};
  const char* message = error_message(::strerror_r(code, buffer, sizeof buffer), buffer);
  std::string text = message;
  text += " (os error ";
  text += std::to_string(code);
  text += ')';
  return text;
}

std::expected<InputFile, SystemError> InputFile::open(std::string_view path) {
  const std::string name(path);
  int fd;
  do {
    fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return std::unexpected(error_from_errno());
  return InputFile(fd);
}

InputFile::~InputFile() {
  if (handle_ >= 0) ::close(as_fd(handle_));
}

std::expected<std::size_t, SystemError> InputFile::read(std::span<char> buffer) {
  for (;;) {
    const ssize_t got = ::read(as_fd(handle_), buffer.data(), buffer.size());
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) return std::unexpected(error_from_errno());
  }
}

PathParts split_path(std::string_view path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string_view::npos || slash + 1 == path.size()) return {"", std::string(path)};
  return {std::string(path.substr(0, slash == 0 ? 1 : slash)), std::string(path.substr(slash + 1))};
}

namespace {

std::unexpected<SystemError> failed_with(int code) { return std::unexpected(system_error(code)); }

// An error of an operation on an entry that should be there: gone (another
// run moved it away), or anything else.
std::unexpected<SystemError> source_error(int code) {
  return std::unexpected(system_error(code, code == ENOENT ? SystemError::Kind::missing : SystemError::Kind::failed));
}

// What a stat's mode says an entry is (a symbolic link, unfollowed, is
// other).
EntryKind kind_of_mode(mode_t mode) {
  if (S_ISREG(mode)) return EntryKind::regular_file;
  return S_ISDIR(mode) ? EntryKind::folder : EntryKind::other;
}

// A file system or a kernel that does not offer the step.
std::unexpected<SystemError> unsupported(int code) {
  return std::unexpected(system_error(code, SystemError::Kind::unsupported));
}

// What renameat2 answers to a flag it does not take: EINVAL from a file
// system without it, ENOSYS from a kernel from before the call.
bool flag_refused(int code) { return code == EINVAL || code == ENOSYS; }

// renameat2's flags: a move that never replaces, and the swap of two names.
#if defined(TUVOLO_LINUX_CALLS) && defined(RENAME_NOREPLACE) && defined(RENAME_EXCHANGE)
#define TUVOLO_RENAME_FLAGS 1
constexpr unsigned no_replace_flag = RENAME_NOREPLACE;
constexpr unsigned exchange_flag = RENAME_EXCHANGE;
#else
constexpr unsigned no_replace_flag = 0;
constexpr unsigned exchange_flag = 0;
#endif

class PosixFile final : public DiskFile {
 public:
  explicit PosixFile(int fd) noexcept : fd_(fd) {}
  PosixFile(const PosixFile&) = delete;
  PosixFile& operator=(const PosixFile&) = delete;
  ~PosixFile() override {
    if (fd_ >= 0) ::close(fd_);
  }

  DiskResult<void> write_all(std::string_view bytes) override {
    while (!bytes.empty()) {
      const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
      if (written < 0) {
        if (errno == EINTR) continue;
        return failed_with(errno);
      }
      if (written == 0) return std::unexpected(short_write_error());
      bytes.remove_prefix(static_cast<std::size_t>(written));
      written_ += static_cast<std::uint64_t>(written);
    }
    return {};
  }

  void start_writeback() noexcept override {
    // Some MB at a time: fewer calls, each a run of whole disk requests.
    constexpr std::uint64_t writeback_step = std::uint64_t{4} << 20;
    if (fd_ < 0 || written_ - handed_over_ < writeback_step) return;
#if defined(TUVOLO_LINUX_CALLS) && defined(SYNC_FILE_RANGE_WRITE)  // elsewhere the flush at the end does it all
    ::sync_file_range(fd_, static_cast<off_t>(handed_over_), static_cast<off_t>(written_ - handed_over_),
                      SYNC_FILE_RANGE_WRITE);
#endif
    handed_over_ = written_;
  }

  DiskResult<void> flush() override {
    while (::fdatasync(fd_) != 0) {
      if (errno != EINTR) return failed_with(errno);
    }
    return {};
  }

  DiskResult<void> close() override {
    if (fd_ < 0) return {};
    // POSIX leaves the descriptor closed even when close reports an error,
    // so it is never retried.
    if (::close(std::exchange(fd_, -1)) != 0 && errno != EINTR) return failed_with(errno);
    return {};
  }

 private:
  int fd_;
  std::uint64_t written_ = 0;      // bytes written so far
  std::uint64_t handed_over_ = 0;  // bytes whose writeback has been started
};

// A folder opened once; every name is looked up relative to its descriptor.
// A folder that may be written but not read (mode 0333) is opened for its
// name lookups alone (O_PATH), which cannot be flushed: its entries are then
// flushed with the whole file system that holds them, reached through a
// file created in it (syncfs), or through every file system (sync) before
// any file has been.
class PosixFolder final : public DiskFolder {
 public:
  PosixFolder(int fd, bool readable) noexcept : fd_(fd), readable_(readable) {}
  PosixFolder(const PosixFolder&) = delete;
  PosixFolder& operator=(const PosixFolder&) = delete;
  ~PosixFolder() override {
    interrupt_cleanup().drop_if([&](const InterruptEntry& entry) { return entry.first == fd_; });
    ::close(fd_);
    if (file_on_same_system_ >= 0) ::close(file_on_same_system_);
  }

  EntryKind kind_of(std::string_view name) override {
    const std::string entry(name);
    struct stat status {};
    if (::fstatat(fd_, entry.c_str(), &status, 0) == 0) return kind_of_mode(status.st_mode);
    // Nothing to follow: a link that leads nowhere, which is still an entry,
    // or a name that was empty at the first look and has been filled since
    // (another run's file moved there), judged by what is there now.
    if (::fstatat(fd_, entry.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) return EntryKind::missing;
    return kind_of_mode(status.st_mode);
  }

  DiskResult<std::unique_ptr<DiskFile>> create_new(std::string_view name) override {
    const std::string entry(name);
    int fd;
    do {
      // O_EXCL also refuses a symbolic link at the name, even one that leads
      // nowhere, rather than creating its target.
      fd = ::openat(fd_, entry.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return errno == EEXIST ? std::unexpected(refusal(entry)) : failed_with(errno);
    if (!readable_ && file_on_same_system_ < 0) file_on_same_system_ = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    return std::make_unique<PosixFile>(fd);
  }

  // Elsewhere than on Linux the caller moves by links.
  DiskResult<void> rename_no_replace(std::string_view from, std::string_view to) override {
    const std::string target(to);
    const int error = rename_with_flag(from, target, no_replace_flag);
    if (error == 0) return {};
    if (flag_refused(error)) return unsupported(error);
    if (error == EEXIST) return std::unexpected(refusal(target));
    return source_error(error);
  }

  DiskResult<void> rename_private(std::string_view from, std::string_view to) override {
    if (::renameat(fd_, std::string(from).c_str(), fd_, std::string(to).c_str()) != 0) return source_error(errno);
    return {};
  }

  DiskResult<void> exchange(std::string_view first, std::string_view second) override {
    const int error = rename_with_flag(first, std::string(second), exchange_flag);
    if (error == 0) return {};
    if (flag_refused(error)) return unsupported(error);
    return source_error(error);
  }

  bool same_file(std::string_view first, std::string_view second) override {
    struct stat one {};
    struct stat other {};
    return ::fstatat(fd_, std::string(first).c_str(), &one, AT_SYMLINK_NOFOLLOW) == 0 &&
           ::fstatat(fd_, std::string(second).c_str(), &other, AT_SYMLINK_NOFOLLOW) == 0 &&
           one.st_dev == other.st_dev && one.st_ino == other.st_ino;
  }

  void remove_on_interrupt(std::string_view name) override { interrupt_cleanup().add({fd_, std::string(name)}); }

  void keep_on_interrupt(std::string_view name) override {
    interrupt_cleanup().drop_if(
        [&](const InterruptEntry& entry) { return entry.first == fd_ && entry.second == name; });
  }

  void hold_interrupts() override { interrupt_cleanup().hold(); }

  // An interrupt that waited for the step ends the process: this thread
  // waits for that (every thread but the interrupt's blocks the signals).
  void release_interrupts() override {
    if (interrupt_cleanup().release()) {
      for (;;) ::pause();
    }
  }

  DiskResult<void> link(std::string_view from, std::string_view to) override {
    const std::string target(to);
    if (::linkat(fd_, std::string(from).c_str(), fd_, target.c_str(), 0) == 0) return {};
    if (errno == EEXIST) return std::unexpected(refusal(target));
    // EPERM, EOPNOTSUPP: a file system without hard links (FAT, exFAT, some
    // network and FUSE file systems), or links that the system refuses to
    // this user.
    if (errno == EPERM || errno == EOPNOTSUPP) return unsupported(errno);
    return source_error(errno);
  }

  DiskResult<void> remove(std::string_view name) override {
    if (::unlinkat(fd_, std::string(name).c_str(), 0) != 0) return source_error(errno);
    return {};
  }

  DiskResult<void> flush() override {
    if (!readable_) return flush_file_system();
    int result;
    do {
      result = ::fsync(fd_);
    } while (result != 0 && errno == EINTR);
    if (result == 0) return {};
    // EINVAL: a file system that keeps no folder data of its own to flush.
    if (errno == EINVAL) return unsupported(errno);
    return failed_with(errno);
  }

 private:
  DiskResult<void> flush_file_system() {
#ifdef TUVOLO_LINUX_CALLS
    if (file_on_same_system_ >= 0) {
      int result;
      do {
        result = ::syncfs(file_on_same_system_);
      } while (result != 0 && errno == EINTR);
      if (result != 0) return failed_with(errno);
      return {};
    }
#endif
    ::sync();
    return {};
  }

  // renameat2 with one of its flags: 0, or the errno of its failure. EINVAL,
  // as from a file system without the flag, where the system has no such
  // call.
  int rename_with_flag(std::string_view from, const std::string& to, unsigned flag) const {
#ifdef TUVOLO_RENAME_FLAGS
    return ::renameat2(fd_, std::string(from).c_str(), fd_, to.c_str(), flag) == 0 ? 0 : errno;
#else
    static_cast<void>(from);
    static_cast<void>(to);
    static_cast<void>(flag);
    return EINVAL;
#endif
  }

  // Why a name that was to be new is taken: a regular file there (or a link
  // to one) counts as taken, and so does an entry that has gone again by
  // the time it is looked at (another run moved it on); a folder gives the
  // text that writing or moving a file onto a folder gives; anything else
  // (a link that leads nowhere or to something other than a file, a pipe, a
  // socket, a device) gives the text of the refusal itself.
  SystemError refusal(const std::string& name) const {
    struct stat entry {};
    if (::fstatat(fd_, name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0) {
      return system_error(EEXIST, SystemError::Kind::taken);
    }
    if (S_ISDIR(entry.st_mode)) return system_error(EISDIR);
    struct stat target {};
    const bool regular = S_ISREG(entry.st_mode) ||
                         (S_ISLNK(entry.st_mode) && ::fstatat(fd_, name.c_str(), &target, 0) == 0 &&
                          S_ISREG(target.st_mode));
    return system_error(EEXIST, regular ? SystemError::Kind::taken : SystemError::Kind::failed);
  }

  int fd_;
  bool readable_;
  int file_on_same_system_ = -1;  // a file of this folder's file system, for syncfs
};

class PosixDisk final : public Disk {
 public:
  DiskResult<std::unique_ptr<DiskFolder>> open_folder(std::string_view folder_path) override {
    const std::string path = folder_path.empty() ? std::string(".") : std::string(folder_path);
    bool readable = true;
    int fd = open_retrying(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
#if defined(TUVOLO_LINUX_CALLS) && defined(O_PATH)
    if (fd < 0 && errno == EACCES) {
      readable = false;
      fd = open_retrying(path, O_PATH | O_DIRECTORY | O_CLOEXEC);
    }
#endif
    if (fd < 0) return failed_with(errno);
    return std::make_unique<PosixFolder>(fd, readable);
  }

 private:
  static int open_retrying(const std::string& path, int flags) {
    int fd;
    do {
      fd = ::open(path.c_str(), flags);
    } while (fd < 0 && errno == EINTR);
    return fd;
  }
};

}  // namespace

Disk& system_disk() {
  static PosixDisk disk;
  return disk;
}

unsigned long process_id() noexcept { return static_cast<unsigned long>(::getpid()); }

unsigned usable_cores() noexcept {
#if defined(TUVOLO_LINUX_CALLS) && defined(CPU_COUNT)
  // The cores this thread may run on, which a CPU affinity may limit.
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0) return 1;
  return static_cast<unsigned>(std::max(CPU_COUNT(&allowed), 1));
#else
  // The cores online.
  const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
  return online < 1 ? 1 : static_cast<unsigned>(online);
#endif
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
#ifdef TUVOLO_LINUX_CALLS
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
#else
  // The name the program was started by: with a slash, from the current
  // folder (which the program does not change); without one, the first
  // program of that name on PATH, as the shell found it.
  const std::string& started = started_as();
  if (started.empty()) return {};
  const auto absolute = [](std::string name) {
    if (name.front() == '/') return name;
    const std::string folder = current_folder();
    return folder.empty() ? std::string() : folder + "/" + name;
  };
  if (started.find('/') != std::string::npos) return absolute(started);
  const char* path = std::getenv("PATH");
  std::string_view folders = path == nullptr ? std::string_view() : std::string_view(path);
  while (true) {
    const std::size_t colon = folders.find(':');
    const std::string_view folder = folders.substr(0, colon);
    std::string candidate = folder.empty() ? started : std::string(folder) + "/" + started;
    if (::access(candidate.c_str(), X_OK) == 0) return absolute(std::move(candidate));
    if (colon == std::string_view::npos) return {};
    folders.remove_prefix(colon + 1);
  }
#endif
}

std::vector<std::string> current_folder_files() {
  std::vector<std::string> names;
  const std::unique_ptr<DIR, int (*)(DIR*)> folder(::opendir("."), ::closedir);
  if (!folder) return names;
  while (const dirent* entry = ::readdir(folder.get())) {
    struct stat status{};
    if (::stat(entry->d_name, &status) == 0 && S_ISREG(status.st_mode)) names.emplace_back(entry->d_name);
  }
  return names;
}

bool user_language_is_japanese() noexcept { return false; }

}  // namespace platform
