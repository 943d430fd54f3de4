// Test support: running the real tuvolo binary with its exact standard
// output, standard error and exit code. Each system starts it its own way:
// fork and exec in run_posix.cpp, CreateProcessW in run_windows.cpp.
//
// Every wait for the program is bounded: a run that outlives its time limit
// is killed, and the call that waited throws std::runtime_error, which the
// test reports as its failure. So does a wait that the system refuses.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

struct RunResult {
  std::string out;
  std::string err;
  int exit_code = -1;  // the exit status; 128 + N when killed by signal N (POSIX)
};

// Generous for the slowest target (a cross build under an emulator); a
// run that takes this long has hung.
inline constexpr std::chrono::seconds default_time_limit{300};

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
  // How long the run may take before it is killed and the test fails.
  std::chrono::seconds time_limit = default_time_limit;
};

// The path of the binary this test program runs (support/tested_binary.cpp).
const char* tested_binary();

// True when the tests run as root (file permissions do not stop root);
// false on Windows.
bool running_as_root();

// Runs the built tuvolo in dir with args (without the program name).
RunResult run_tuvolo(const std::filesystem::path& dir, const std::vector<std::string>& args,
                     const RunOptions& options = {});

// A run that goes on in the background until waited for or killed.
class BackgroundRun {
 public:
  // Of the options only the environment applies here (POSIX; ignored on
  // Windows, whose tests need none).
  BackgroundRun(const std::filesystem::path& dir, const std::vector<std::string>& args,
                const RunOptions& options = {});
  ~BackgroundRun();
  BackgroundRun(const BackgroundRun&) = delete;
  BackgroundRun& operator=(const BackgroundRun&) = delete;

  void kill_hard();  // SIGKILL; TerminateProcess on Windows
  // The exit code, as in RunResult; a run still going after time_limit is
  // killed and the call throws.
  int wait(std::chrono::seconds time_limit = default_time_limit);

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
  // terminal showed, both streams. A run still going after time_limit is
  // killed and the call throws.
  RunResult finish(std::chrono::seconds time_limit = default_time_limit);

 private:
  std::intptr_t pid_ = -1;
  int terminal_ = -1;  // the controlling side
  std::string shown_;
};

}  // namespace testing_support
