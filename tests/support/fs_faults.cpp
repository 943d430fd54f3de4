// A library that tests preload into tuvolo (LD_PRELOAD, Linux) to watch the
// system calls that make its user station file safe, and to bring about,
// at one exact moment, what another program or a failing disk would do.
// Each call is passed on to the C library; what happens besides is set by
// the environment:
//   TUVOLO_FAULTS_LOG=path           one line per watched call, appended to path
//   TUVOLO_FAULTS_TAKE_RENAME_TARGET=1  before the first rename to a backup name,
//                                    a regular file appears there (another run's backup)
//   TUVOLO_FAULTS_NO_RENAME_FLAG=1   renameat2 with flags fails with EINVAL, as on
//                                    file systems that do not take them
//   TUVOLO_FAULTS_BEFORE_CREATE=file a regular file appears at the name of the first
//                                    exclusive create (another run's new file)
//   TUVOLO_FAULTS_BEFORE_CREATE=file-gone  that file appears, and once the create
//                                    has been refused it is moved on to name.moved-on
//                                    (another run's new file, backed up by that run)
//   TUVOLO_FAULTS_BEFORE_CREATE=link:target  a symbolic link to target appears there
//   TUVOLO_FAULTS_FDATASYNC_ERRNO=n  fdatasync fails with errno n
#include <dlfcn.h>
#include <fcntl.h>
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
using WriteFunction = ssize_t (*)(int, const void*, size_t);

OpenFunction real_open() {
  static const auto function = next<OpenFunction>("open");
  return function;
}

WriteFunction real_write() {
  static const auto function = next<WriteFunction>("write");
  return function;
}

const char* setting(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : nullptr;
}

void log_line(std::string_view text) {
  const char* path = setting("TUVOLO_FAULTS_LOG");
  if (path == nullptr) return;
  const int fd = real_open()(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
  if (fd < 0) return;
  std::string line(text);
  line += '\n';
  real_write()(fd, line.data(), line.size());
  ::close(fd);
}

void put_file(const char* path, std::string_view content) {
  const int fd = real_open()(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return;
  real_write()(fd, content.data(), content.size());
  ::close(fd);
}

bool ends_with_digit(const char* path) {
  const std::size_t length = std::strlen(path);
  return length > 0 && path[length - 1] >= '0' && path[length - 1] <= '9';
}

bool rename_target_taken = false;
bool create_planted = false;

void before_exclusive_create(const char* path) {
  const char* what = setting("TUVOLO_FAULTS_BEFORE_CREATE");
  if (what == nullptr || create_planted) return;
  create_planted = true;
  const std::string_view plan(what);
  if (plan == "file" || plan == "file-gone") {
    put_file(path, "another run's file");
  } else if (plan.starts_with("link:")) {
    [[maybe_unused]] const int linked = ::symlink(what + 5, path);
  }
}

void after_refused_create(const char* path) {
  const char* what = setting("TUVOLO_FAULTS_BEFORE_CREATE");
  if (what == nullptr || std::string_view(what) != "file-gone") return;
  using Function = int (*)(const char*, const char*);
  next<Function>("rename")(path, (std::string(path) + ".moved-on").c_str());
}

int open_with(const char* name, const char* path, int flags, mode_t mode) {
  const bool exclusive_create = (flags & O_CREAT) != 0 && (flags & O_EXCL) != 0;
  const bool first = exclusive_create && !create_planted;
  if (exclusive_create) {
    before_exclusive_create(path);
    log_line(std::string("create ") + path);
  }
  const int fd = next<OpenFunction>(name)(path, flags, mode);
  if (first && fd < 0 && errno == EEXIST) {
    const int error = errno;
    after_refused_create(path);
    errno = error;
  }
  return fd;
}

mode_t mode_argument(int flags, va_list arguments) {
  return (flags & (O_CREAT | O_TMPFILE)) != 0 ? static_cast<mode_t>(va_arg(arguments, unsigned)) : 0;
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = mode_argument(flags, arguments);
  va_end(arguments);
  return open_with("open", path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = mode_argument(flags, arguments);
  va_end(arguments);
  return open_with("open64", path, flags, mode);
}

int renameat2(int from_folder, const char* from, int to_folder, const char* to, unsigned flags) {
  if (setting("TUVOLO_FAULTS_TAKE_RENAME_TARGET") != nullptr && !rename_target_taken && ends_with_digit(to)) {
    rename_target_taken = true;
    put_file(to, "taken meanwhile");
  }
  log_line(std::string("rename ") + from + " " + to);
  if (flags != 0 && setting("TUVOLO_FAULTS_NO_RENAME_FLAG") != nullptr) {
    errno = EINVAL;
    return -1;
  }
  using Function = int (*)(int, const char*, int, const char*, unsigned);
  return next<Function>("renameat2")(from_folder, from, to_folder, to, flags);
}

int link(const char* from, const char* to) {
  log_line(std::string("link ") + from + " " + to);
  using Function = int (*)(const char*, const char*);
  return next<Function>("link")(from, to);
}

int fsync(int fd) {
  struct stat status {};
  const bool folder = ::fstat(fd, &status) == 0 && S_ISDIR(status.st_mode);
  log_line(folder ? "fsync folder" : "fsync file");
  using Function = int (*)(int);
  return next<Function>("fsync")(fd);
}

int fdatasync(int fd) {
  log_line("fdatasync");
  if (const char* error = setting("TUVOLO_FAULTS_FDATASYNC_ERRNO")) {
    errno = std::atoi(error);
    return -1;
  }
  using Function = int (*)(int);
  return next<Function>("fdatasync")(fd);
}

ssize_t write(int fd, const void* bytes, size_t count) {
  if (fd == STDOUT_FILENO) {
    log_line("stdout " + std::string(static_cast<const char*>(bytes), count));
  }
  return real_write()(fd, bytes, count);
}

}  // extern "C"
