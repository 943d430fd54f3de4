// Test support: temporary folders, whole-file helpers, and running the real
// tuvolo binary with its exact standard output, standard error and exit code.
// Running it is the system's part: fork and exec in run.cpp, CreateProcessW
// in run_windows.cpp; the file helpers are in files.cpp.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

// A fresh folder under the system's temporary folder, removed with its
// contents when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, std::string_view bytes);

// The path of a fixture under tests/data.
std::filesystem::path data_path(std::string_view relative);

// A good Radio Sure! line for a station called name (genre Jazz, nation
// Japan, one stream), and a list of count such lines for the stations
// "station0", "station1", ...
std::string station_line(std::string_view name);
std::string station_list(std::size_t count);

// A user station file's text with its identifiers blanked, for comparing
// runs.
std::string without_ids(std::string text);

// A path from UTF-8 text, and the UTF-8 text of a path. A plain std::string
// would do on POSIX; on Windows it is read in the ANSI code page, which
// garbles names beyond ASCII.
std::filesystem::path utf8_path(std::string_view text);
std::string utf8_text(const std::filesystem::path& path);

struct RunResult {
  std::string out;
  std::string err;
  int exit_code = -1;  // the exit status; 128 + N when killed by signal N (POSIX)
};

struct RunOptions {
  // Where standard output and standard error go, instead of being captured:
  // "closed" closes the descriptor (on Windows: no handle), any other text
  // is a path to open for writing (for instance "/dev/full"). Empty:
  // captured.
  std::string stdout_target;
  std::string stderr_target;
  // Both streams into one capture (2>&1); the text lands in out.
  bool merge_streams = false;
  // Standard output into a pipe whose reader takes one byte and goes away,
  // as `tuvolo | head -c 1` does; out then holds that byte.
  bool broken_pipe = false;
  // Runs the binary as the unprivileged user "nobody" when the tests run as
  // root, so that file permissions apply to it. No effect on Windows.
  bool unprivileged = false;
  // The most address space, in bytes, that the binary may map (RLIMIT_AS on
  // POSIX, set in the child before it starts the binary). None: no limit.
  std::optional<std::uint64_t> address_space_limit;
  // The largest file, in bytes, that the binary may write (RLIMIT_FSIZE on
  // POSIX, with SIGXFSZ as the system sets it by default). None: no limit.
  std::optional<std::uint64_t> file_size_limit;
  // Further "NAME=value" entries for the binary's environment.
  std::vector<std::string> environment;
};

// True when the tests run as root (file permissions do not stop root);
// false on Windows.
bool running_as_root();

// Runs the built tuvolo in dir with args (without the program name).
RunResult run_tuvolo(const std::filesystem::path& dir, const std::vector<std::string>& args,
                     const RunOptions& options = {});

// A run that goes on in the background until waited for or killed.
class BackgroundRun {
 public:
  BackgroundRun(const std::filesystem::path& dir, const std::vector<std::string>& args);
  ~BackgroundRun();
  BackgroundRun(const BackgroundRun&) = delete;
  BackgroundRun& operator=(const BackgroundRun&) = delete;

  void kill_hard();  // SIGKILL; TerminateProcess on Windows
  int wait();        // the exit code, as in RunResult

 private:
  std::intptr_t pid_ = -1;  // the process id; on Windows the process handle
};

// A run whose standard input, output and error are a pseudo-terminal, as
// when a person starts tuvolo at a prompt (Feature::pseudo_terminal). The
// terminal passes the bytes through unchanged (no "\r" added).
class TerminalRun {
 public:
  TerminalRun(const std::filesystem::path& dir, const std::vector<std::string>& args);
  ~TerminalRun();
  TerminalRun(const TerminalRun&) = delete;
  TerminalRun& operator=(const TerminalRun&) = delete;

  // Reads what the terminal shows until it holds text or seconds pass;
  // true if it does. Everything read is kept for finish().
  bool wait_for(std::string_view text, int seconds);

  // Reads to the end and waits for the process: out holds everything the
  // terminal showed, both streams.
  RunResult finish();

 private:
  std::intptr_t pid_ = -1;
  int terminal_ = -1;  // the controlling side
  std::string shown_;
};

}  // namespace testing_support
