// The I/O floor of one conversion: the file work that any program doing
// tuvolo's job has to do, and nothing else. It reads both inputs to their
// end, moves an old output aside, writes as many bytes as the real output
// holds into a new file, and then (unless told not to) waits until the file
// and its folder entry are on the device, as tuvolo does before "done.".
// Like tuvolo's writer it asks the system every 4 MiB to start writing what
// it has (sync_file_range), which makes that wait short.
//
//   tuvolo_floor --rsd FILE --json FILE --out FILE --bytes N [--no-flush]
//
// The old output (a regular file at --out) is renamed to FILE.1, replacing
// what was there. The new file is created, never opened over an existing
// one. --no-flush leaves out the early writeback, the fdatasync of the file
// and the fsync of its folder: the floor of a program that leaves the
// device's work to the system. Exit status 0, or 1 with a message on stderr.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace {

struct Options {
  std::string rsd_path;
  std::string json_path;
  std::string out_path;
  std::uint64_t bytes = 0;
  bool flush = true;
};

bool parse_number(std::string_view text, std::uint64_t& value) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

bool parse_options(int argc, char** argv, Options& options) {
  bool bytes_given = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view key = argv[i];
    if (key == "--no-flush") {
      options.flush = false;
      continue;
    }
    if (i + 1 >= argc) return false;
    const std::string_view value = argv[++i];
    if (key == "--rsd") {
      options.rsd_path = value;
    } else if (key == "--json") {
      options.json_path = value;
    } else if (key == "--out") {
      options.out_path = value;
    } else if (key == "--bytes") {
      if (!parse_number(value, options.bytes)) return false;
      bytes_given = true;
    } else {
      return false;
    }
  }
  return bytes_given && !options.rsd_path.empty() && !options.json_path.empty() && !options.out_path.empty();
}

// A file descriptor, closed when it goes.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }

  // Closes now, so that a failing close is seen.
  bool close() { return ::close(std::exchange(fd_, -1)) == 0; }

 private:
  int fd_;
};

Descriptor open_file(const std::string& path, int flags, mode_t mode = 0) {
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return Descriptor(fd);
}

bool fail(std::string_view what, const std::string& path) {
  std::cerr << "tuvolo_floor: " << what << ' ' << path << ": " << std::strerror(errno) << '\n';
  return false;
}

// Pieces of 1 MiB: few system calls, and a buffer that stays small.
constexpr std::size_t buffer_size = std::size_t{1} << 20;
constexpr std::uint64_t writeback_step = std::uint64_t{4} << 20;

// Reads the whole file through buffer; the bytes reach the program and are
// dropped.
bool read_through(const std::string& path, char* buffer) {
  Descriptor file = open_file(path, O_RDONLY);
  if (!file.valid()) return fail("cannot open", path);
  for (;;) {
    const ssize_t got = ::read(file.get(), buffer, buffer_size);
    if (got == 0) return true;
    if (got < 0 && errno != EINTR) return fail("cannot read", path);
  }
}

// The old output under its backup name, as a rename within the folder.
bool move_aside(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return true;
  if (::rename(path.c_str(), (path + ".1").c_str()) != 0) return fail("cannot rename", path);
  return true;
}

bool write_all(int fd, const char* bytes, std::size_t size) {
  while (size > 0) {
    const ssize_t put = ::write(fd, bytes, size);
    if (put < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes += put;
    size -= static_cast<std::size_t>(put);
  }
  return true;
}

std::string folder_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

bool flush_folder(const std::string& path) {
  const std::string folder = folder_of(path);
  Descriptor dir = open_file(folder, O_RDONLY | O_DIRECTORY);
  if (!dir.valid()) return fail("cannot open folder", folder);
  if (::fsync(dir.get()) != 0) return fail("cannot flush folder", folder);
  return true;
}

bool write_output(const Options& options, char* buffer) {
  Descriptor file = open_file(options.out_path, O_WRONLY | O_CREAT | O_EXCL, 0666);
  if (!file.valid()) return fail("cannot create", options.out_path);
  std::memset(buffer, ' ', buffer_size);
  std::uint64_t written = 0;
  std::uint64_t handed_over = 0;
  while (written < options.bytes) {
    const std::uint64_t left = options.bytes - written;
    const std::size_t size = left < buffer_size ? static_cast<std::size_t>(left) : buffer_size;
    if (!write_all(file.get(), buffer, size)) return fail("cannot write", options.out_path);
    written += size;
    // The device's work started as the file grows, as tuvolo's writer does,
    // so that the flush at the end has little left to wait for.
    if (options.flush && written - handed_over >= writeback_step) {
      ::sync_file_range(file.get(), static_cast<off_t>(handed_over), static_cast<off_t>(written - handed_over),
                        SYNC_FILE_RANGE_WRITE);
      handed_over = written;
    }
  }
  if (options.flush && ::fdatasync(file.get()) != 0) return fail("cannot flush", options.out_path);
  if (!file.close()) return fail("cannot close", options.out_path);
  return !options.flush || flush_folder(options.out_path);
}

bool run(const Options& options) {
  const auto buffer = std::make_unique_for_overwrite<char[]>(buffer_size);
  return read_through(options.rsd_path, buffer.get()) && read_through(options.json_path, buffer.get()) &&
         move_aside(options.out_path) && write_output(options, buffer.get());
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!parse_options(argc, argv, options)) {
    std::cerr << "usage: tuvolo_floor --rsd FILE --json FILE --out FILE --bytes N [--no-flush]\n";
    return 1;
  }
  return run(options) ? 0 : 1;
}
