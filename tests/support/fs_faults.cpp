// A library that tests preload into tuvolo (LD_PRELOAD, Linux) to watch the
// system calls that make its user station file safe, and to bring about,
// at one exact moment, what another program or a failing disk would do.
// Each call is passed on to the C library; what happens besides is set by
// the environment. "The user's name" is a name that is neither a backup
// name (it ends in "." and digits) nor one of tuvolo's own (".tuvolo-" in
// it); "a backup name" ends in "." and digits.
//   TUVOLO_FAULTS_LOG=path           one line per watched call, appended to path
//   TUVOLO_FAULTS_TAKE_RENAME_TARGET=1  before the first move or link to a backup
//                                    name, a regular file appears there (another
//                                    run's backup)
//   TUVOLO_FAULTS_NO_RENAME_FLAG=1   renameat2 with flags fails with EINVAL, as on
//                                    file systems that do not take them
//   TUVOLO_FAULTS_NO_EXCHANGE=1      renameat2 with RENAME_EXCHANGE fails with EINVAL,
//                                    as on file systems that cannot swap two names
//   TUVOLO_FAULTS_BEFORE_EXCHANGE=1  just before the first swap with the user's name,
//                                    its file is moved on to name.moved-on and
//                                    another file put there (another run's swap)
//   TUVOLO_FAULTS_SIGNAL=text:n      just before the first watched call whose log
//                                    line begins with text, the process sends
//                                    itself signal n, then waits up to a second
//                                    for it to end the process
//   TUVOLO_FAULTS_BEFORE_CREATE=file a regular file appears at the user's name just
//                                    before the first exclusive create of, move to
//                                    or link to that name (another run's new file)
//   TUVOLO_FAULTS_BEFORE_CREATE=file-every  the same before every one of them
//   TUVOLO_FAULTS_BEFORE_CREATE=file-gone  that file appears, and once the create
//                                    or move has been refused it is moved on to
//                                    name.moved-on (another run's new file, backed
//                                    up by that run)
//   TUVOLO_FAULTS_BEFORE_CREATE=link:target  a symbolic link to target appears there
//   TUVOLO_FAULTS_SOURCE_MOVED_AWAY=1  just before the first move of the user's
//                                    name, its file is moved on to name.moved-on,
//                                    and just after the move a regular file is at
//                                    the name again (another run backed the file
//                                    up and put its own new file there)
//   TUVOLO_FAULTS_FILLED_AFTER_LOOK=1  the first look at the user's name (a stat that
//                                    follows links) that finds nothing returns, and a
//                                    regular file is there at once (another run's file
//                                    moved there between two looks)
//   TUVOLO_FAULTS_FDATASYNC_ERRNO=n  fdatasync fails with errno n
//   TUVOLO_FAULTS_FOLDER_FSYNC_ERRNO=n  fsync of a folder fails with errno n
//   TUVOLO_FAULTS_CLOSE_ERRNO=n      closing an exclusively created file closes it,
//                                    then reports errno n
//   TUVOLO_FAULTS_LINK_ERRNO=n       linkat fails with errno n
//   TUVOLO_FAULTS_UNLINK_ERRNO=n     unlinkat fails with errno n
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

template <typename Function>
Function next(const char* name) {
  return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

using OpenFunction = int (*)(const char*, int, ...);
using OpenAtFunction = int (*)(int, const char*, int, ...);
using WriteFunction = ssize_t (*)(int, const void*, size_t);
using CloseFunction = int (*)(int);

OpenFunction real_open() {
  static const auto function = next<OpenFunction>("open");
  return function;
}

OpenAtFunction real_openat() {
  static const auto function = next<OpenAtFunction>("openat");
  return function;
}

WriteFunction real_write() {
  static const auto function = next<WriteFunction>("write");
  return function;
}

CloseFunction real_close() {
  static const auto function = next<CloseFunction>("close");
  return function;
}

const char* setting(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : nullptr;
}

// The errno that a setting asks a call to fail with, or 0.
int errno_setting(const char* name) {
  const char* value = setting(name);
  return value != nullptr ? std::atoi(value) : 0;
}

bool signal_sent = false;

// What TUVOLO_FAULTS_SIGNAL asks for before the call that line describes.
void maybe_signal(std::string_view line) {
  const char* what = setting("TUVOLO_FAULTS_SIGNAL");
  if (what == nullptr || signal_sent) return;
  const std::string_view plan(what);
  const std::size_t colon = plan.rfind(':');
  if (colon == std::string_view::npos || !line.starts_with(plan.substr(0, colon))) return;
  signal_sent = true;
  ::kill(::getpid(), std::atoi(what + colon + 1));
  // A caught signal ends the process from another thread; the call goes on
  // only where that thread waits for this one.
  for (int i = 0; i < 100; ++i) ::usleep(10000);
}

void log_line(std::string_view text) {
  maybe_signal(text);
  const char* path = setting("TUVOLO_FAULTS_LOG");
  if (path == nullptr) return;
  const int fd = real_open()(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
  if (fd < 0) return;
  std::string line(text);
  line += '\n';
  real_write()(fd, line.data(), line.size());
  real_close()(fd);
}

void put_file(int folder, const char* path, std::string_view content) {
  const int fd = real_openat()(folder, path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return;
  real_write()(fd, content.data(), content.size());
  real_close()(fd);
}

std::string_view last_entry(std::string_view path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool is_backup_name(const char* path) {
  const std::string_view name = last_entry(path);
  const std::size_t dot = name.find_last_of('.');
  if (dot == std::string_view::npos || dot + 1 == name.size()) return false;
  for (const char c : name.substr(dot + 1)) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

bool is_users_name(const char* path) {
  return !is_backup_name(path) && std::string_view(path).find(".tuvolo-") == std::string_view::npos;
}

bool rename_target_taken = false;
bool create_planted = false;

// Before a new file arrives at the user's name (created there, moved or
// linked there): what TUVOLO_FAULTS_BEFORE_CREATE plants. True when
// something was planted.
bool before_arrival(int folder, const char* path) {
  const char* what = setting("TUVOLO_FAULTS_BEFORE_CREATE");
  if (what == nullptr || !is_users_name(path)) return false;
  const std::string_view plan(what);
  if (create_planted && plan != "file-every") return false;
  create_planted = true;
  if (plan == "file" || plan == "file-every" || plan == "file-gone") {
    put_file(folder, path, "another run's file");
  } else if (plan.starts_with("link:")) {
    [[maybe_unused]] const int linked = ::symlinkat(what + 5, folder, path);
  }
  return true;
}

// After the arrival was refused because of what was planted.
void after_refused_arrival(int folder, const char* path) {
  const char* what = setting("TUVOLO_FAULTS_BEFORE_CREATE");
  if (what == nullptr || std::string_view(what) != "file-gone") return;
  const int error = errno;
  using Function = int (*)(int, const char*, int, const char*);
  next<Function>("renameat")(folder, path, folder, (std::string(path) + ".moved-on").c_str());
  errno = error;
}

// Before the first move or link to a backup name.
void before_backup_arrival(int folder, const char* path) {
  if (setting("TUVOLO_FAULTS_TAKE_RENAME_TARGET") == nullptr || rename_target_taken || !is_backup_name(path)) return;
  rename_target_taken = true;
  put_file(folder, path, "taken meanwhile");
}

bool source_moved_away = false;

// Before a move of the user's name: what TUVOLO_FAULTS_SOURCE_MOVED_AWAY
// does. True when the file was moved away.
bool before_move_of_users_name(int folder, const char* from) {
  if (setting("TUVOLO_FAULTS_SOURCE_MOVED_AWAY") == nullptr || source_moved_away || !is_users_name(from)) return false;
  source_moved_away = true;
  using Function = int (*)(int, const char*, int, const char*);
  next<Function>("renameat")(folder, from, folder, (std::string(from) + ".moved-on").c_str());
  return true;
}

void after_move_of_users_name(int folder, const char* from) {
  const int error = errno;
  put_file(folder, from, "another run's file");
  errno = error;
}

// The descriptors of the files created exclusively, whose close may fail.
constexpr int watched_limit = 64;
int watched[watched_limit];
int watched_count = 0;

bool stop_watching(int fd) {
  for (int i = 0; i < watched_count; ++i) {
    if (watched[i] == fd) {
      watched[i] = watched[--watched_count];
      return true;
    }
  }
  return false;
}

int open_with(int folder, const char* path, int flags, mode_t mode, bool at) {
  const bool exclusive_create = (flags & O_CREAT) != 0 && (flags & O_EXCL) != 0;
  bool planted = false;
  if (exclusive_create) {
    planted = before_arrival(folder, path);
    log_line(std::string("create ") + path);
  }
  const int fd = at ? real_openat()(folder, path, flags, mode) : real_open()(path, flags, mode);
  if (planted && fd < 0 && errno == EEXIST) after_refused_arrival(folder, path);
  if (exclusive_create && fd >= 0 && watched_count < watched_limit) watched[watched_count++] = fd;
  return fd;
}

mode_t mode_argument(int flags, va_list arguments) {
  return (flags & (O_CREAT | O_TMPFILE)) != 0 ? static_cast<mode_t>(va_arg(arguments, unsigned)) : 0;
}

int failing(int error) {
  errno = error;
  return -1;
}

// The look at a name, with the file TUVOLO_FAULTS_FILLED_AFTER_LOOK puts
// there once the first look at the user's name found nothing.
template <typename Status>
int look(const char* function, int folder, const char* path, Status* status, int flags) {
  using Function = int (*)(int, const char*, Status*, int);
  const int result = next<Function>(function)(folder, path, status, flags);
  static bool filled = false;
  if (result != 0 && errno == ENOENT && (flags & AT_SYMLINK_NOFOLLOW) == 0 && !filled && is_users_name(path) &&
      setting("TUVOLO_FAULTS_FILLED_AFTER_LOOK") != nullptr) {
    filled = true;
    put_file(folder, path, "another run's file");
    errno = ENOENT;
  }
  return result;
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = mode_argument(flags, arguments);
  va_end(arguments);
  return open_with(AT_FDCWD, path, flags, mode, false);
}

int open64(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = mode_argument(flags, arguments);
  va_end(arguments);
  return open_with(AT_FDCWD, path, flags, mode, false);
}

int openat(int folder, const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = mode_argument(flags, arguments);
  va_end(arguments);
  return open_with(folder, path, flags, mode, true);
}

int openat64(int folder, const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = mode_argument(flags, arguments);
  va_end(arguments);
  return open_with(folder, path, flags, mode, true);
}

int renameat2(int from_folder, const char* from, int to_folder, const char* to, unsigned flags) {
  if ((flags & RENAME_EXCHANGE) != 0) {
    static bool swapped_before = false;
    if (setting("TUVOLO_FAULTS_BEFORE_EXCHANGE") != nullptr && !swapped_before && is_users_name(to)) {
      swapped_before = true;
      using Move = int (*)(int, const char*, int, const char*);
      next<Move>("renameat")(to_folder, to, to_folder, (std::string(to) + ".moved-on").c_str());
      put_file(to_folder, to, "another run's file");
    }
    log_line(std::string("exchange ") + from + " " + to);
    if (setting("TUVOLO_FAULTS_NO_RENAME_FLAG") != nullptr || setting("TUVOLO_FAULTS_NO_EXCHANGE") != nullptr) {
      return failing(EINVAL);
    }
    using Function = int (*)(int, const char*, int, const char*, unsigned);
    return next<Function>("renameat2")(from_folder, from, to_folder, to, flags);
  }
  before_backup_arrival(to_folder, to);
  const bool planted = before_arrival(to_folder, to);
  log_line(std::string("rename ") + from + " " + to);
  if (flags != 0 && setting("TUVOLO_FAULTS_NO_RENAME_FLAG") != nullptr) return failing(EINVAL);
  const bool moved_away = before_move_of_users_name(from_folder, from);
  using Function = int (*)(int, const char*, int, const char*, unsigned);
  const int result = next<Function>("renameat2")(from_folder, from, to_folder, to, flags);
  if (planted && result != 0 && errno == EEXIST) after_refused_arrival(to_folder, to);
  if (moved_away) after_move_of_users_name(from_folder, from);
  return result;
}

int renameat(int from_folder, const char* from, int to_folder, const char* to) {
  log_line(std::string("rename-replacing ") + from + " " + to);
  const bool moved_away = before_move_of_users_name(from_folder, from);
  using Function = int (*)(int, const char*, int, const char*);
  const int result = next<Function>("renameat")(from_folder, from, to_folder, to);
  if (moved_away) after_move_of_users_name(from_folder, from);
  return result;
}

int linkat(int from_folder, const char* from, int to_folder, const char* to, int flags) {
  before_backup_arrival(to_folder, to);
  const bool planted = before_arrival(to_folder, to);
  log_line(std::string("link ") + from + " " + to);
  if (const int error = errno_setting("TUVOLO_FAULTS_LINK_ERRNO")) return failing(error);
  using Function = int (*)(int, const char*, int, const char*, int);
  const int result = next<Function>("linkat")(from_folder, from, to_folder, to, flags);
  if (planted && result != 0 && errno == EEXIST) after_refused_arrival(to_folder, to);
  return result;
}

int unlinkat(int folder, const char* path, int flags) {
  log_line(std::string("remove ") + path);
  if (const int error = errno_setting("TUVOLO_FAULTS_UNLINK_ERRNO")) return failing(error);
  using Function = int (*)(int, const char*, int);
  return next<Function>("unlinkat")(folder, path, flags);
}

int fstatat(int folder, const char* path, struct stat* status, int flags) {
  return look("fstatat", folder, path, status, flags);
}

int fstatat64(int folder, const char* path, struct stat64* status, int flags) {
  return look("fstatat64", folder, path, status, flags);
}

int fsync(int fd) {
  struct stat status {};
  const bool folder = ::fstat(fd, &status) == 0 && S_ISDIR(status.st_mode);
  log_line(folder ? "fsync folder" : "fsync file");
  if (folder) {
    if (const int error = errno_setting("TUVOLO_FAULTS_FOLDER_FSYNC_ERRNO")) return failing(error);
  }
  using Function = int (*)(int);
  return next<Function>("fsync")(fd);
}

int syncfs(int fd) {
  log_line("syncfs");
  using Function = int (*)(int);
  return next<Function>("syncfs")(fd);
}

int fdatasync(int fd) {
  log_line("fdatasync");
  if (const int error = errno_setting("TUVOLO_FAULTS_FDATASYNC_ERRNO")) return failing(error);
  using Function = int (*)(int);
  return next<Function>("fdatasync")(fd);
}

int close(int fd) {
  const bool watched_file = stop_watching(fd);
  const int result = real_close()(fd);
  if (watched_file) {
    log_line("close file");
    if (const int error = errno_setting("TUVOLO_FAULTS_CLOSE_ERRNO")) return failing(error);
  }
  return result;
}

ssize_t write(int fd, const void* bytes, size_t count) {
  if (fd == STDOUT_FILENO) {
    log_line("stdout " + std::string(static_cast<const char*>(bytes), count));
  }
  return real_write()(fd, bytes, count);
}

}  // extern "C"
