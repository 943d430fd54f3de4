// Running the built tuvolo on POSIX: fork, then exec. Between the two the
// child is a copy of a process that may have other threads, so it makes
// system calls only, on what the parent made before the fork (ChildPlan):
// no allocation, no lookups, no locks.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <pwd.h>
#include <signal.h>
#include <termios.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <initializer_list>
#include <stdexcept>
#include <thread>
#include <utility>

#include "support/files.hpp"
#include "support/run.hpp"
#include "support/system.hpp"
#include "support/temp_dir.hpp"

extern char** environ;

namespace testing_support {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// The exit codes the child gives itself when a step before the exec fails;
// a test that sees one knows the runner, not tuvolo, failed.
enum ChildFailure : int {
  cannot_limit = 123,
  cannot_drop_privileges = 124,
  cannot_enter_folder = 125,
  cannot_open_target = 126,
  cannot_exec = 127,
};

// What failed in the child, by its exit code; empty for any other code.
std::string_view child_failure(int exit_code) {
  switch (exit_code) {
    case cannot_limit: return "the child could not set the limits";
    case cannot_drop_privileges: return "the child could not become \"nobody\"";
    case cannot_enter_folder: return "the child could not enter the run's folder";
    case cannot_open_target: return "the child could not open its standard streams";
    case cannot_exec: return "the child could not start the binary";
    default: return {};
  }
}

// Where the child points one of its output streams.
struct Target {
  enum class Kind { keep, close, file } kind = Kind::keep;
  std::string path;  // for Kind::file

  static Target from(const std::string& option, const fs::path& capture) {
    if (option == "closed") return {Kind::close, {}};
    return {Kind::file, option.empty() ? capture.string() : option};
  }
};

// The binary as "nobody" can start it: the build folder may be closed to
// other users (a build in a private folder, a clone made under umask 077),
// so the first run as "nobody" copies it into a folder of its own under the
// temporary folder, open to all, which goes when the test program ends.
const std::string& binary_for_nobody() {
  struct Copy {
    TempDir dir;
    std::string path;
    Copy() {
      const fs::path binary = fs::absolute(tested_binary());
      const fs::path copy = dir / binary.filename().string();
      fs::copy_file(binary, copy);
      fs::permissions(copy, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
      path = copy.string();
    }
  };
  static const Copy copy;
  return copy.path;
}

// A cross-built binary runs through the emulator that runs the tests
// (TUVOLO_TEST_EMULATOR, the words of its command as string literals, set by
// the build where the system cannot start the binary directly).
std::vector<std::string> command_line(const std::vector<std::string>& args, bool as_nobody) {
  std::vector<std::string> text;
#ifdef TUVOLO_TEST_EMULATOR
  for (const char* word : {TUVOLO_TEST_EMULATOR}) text.emplace_back(word);
#endif
  text.push_back(as_nobody ? binary_for_nobody() : fs::absolute(tested_binary()).string());
  text.insert(text.end(), args.begin(), args.end());
  return text;
}

bool runs_as_nobody(const RunOptions& options) { return options.unprivileged && running_as_root(); }

// The user "nobody" to become, looked up before the fork: a lookup in the
// child could allocate or take a lock another thread held at the fork.
std::optional<std::pair<uid_t, gid_t>> nobody_if(bool as_nobody) {
  if (!as_nobody) return std::nullopt;
  if (const auto why = lacks(Feature::unprivileged_runs)) throw std::runtime_error(*why);
  const passwd* nobody = ::getpwnam("nobody");
  if (nobody == nullptr) throw std::runtime_error("no user \"nobody\" to run as");
  return std::pair{nobody->pw_uid, nobody->pw_gid};
}

// Everything the child needs, made before the fork so that the child only
// points at it.
struct ChildPlan {
  std::string folder;
  std::vector<std::string> words;
  std::vector<std::string> extra_environment;
  std::vector<char*> argv;
  std::vector<char*> envp;
  std::optional<std::uint64_t> address_space_limit;
  std::optional<std::uint64_t> file_size_limit;
  std::optional<std::pair<uid_t, gid_t>> become;  // the user "nobody", when the run is made as it

  ChildPlan(const fs::path& dir, const std::vector<std::string>& args, const RunOptions& options)
      : folder(dir.string()),
        words(command_line(args, runs_as_nobody(options))),
        extra_environment(options.environment),
        address_space_limit(options.address_space_limit),
        file_size_limit(options.file_size_limit),
        become(nobody_if(runs_as_nobody(options))) {
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    for (char** entry = environ; *entry != nullptr; ++entry) envp.push_back(*entry);
    for (std::string& entry : extra_environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
  }
};

// ---- In the child: system calls only ----

void point(int fd, const Target& target) {
  if (target.kind == Target::Kind::keep) return;
  if (target.kind == Target::Kind::close) {
    ::close(fd);
    return;
  }
  const int opened = ::open(target.path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (opened < 0) ::_exit(cannot_open_target);
  ::dup2(opened, fd);
  ::close(opened);
}

void stdin_from_null() {
  const int null_in = ::open("/dev/null", O_RDONLY);
  if (null_in < 0) ::_exit(cannot_open_target);
  ::dup2(null_in, STDIN_FILENO);
  if (null_in != STDIN_FILENO) ::close(null_in);
}

void enter(const ChildPlan& plan) {
  if (plan.become && (::setgid(plan.become->second) != 0 || ::setuid(plan.become->first) != 0)) {
    ::_exit(cannot_drop_privileges);
  }
  if (::chdir(plan.folder.c_str()) != 0) ::_exit(cannot_enter_folder);
}

// rlim_t may be narrower than 64 bits (32 bits on a 32-bit system built
// without 64-bit file offsets): a limit beyond it is no limit there, where a
// plain cast would cut it to its low bits.
void set_limit(int resource, std::uint64_t bytes) {
  const rlim_t value = bytes < RLIM_INFINITY ? static_cast<rlim_t>(bytes) : RLIM_INFINITY;
  const rlimit limit{.rlim_cur = value, .rlim_max = value};
  if (::setrlimit(resource, &limit) != 0) ::_exit(cannot_limit);
}

// The limits apply from just before the binary starts: the child is a copy
// of the test process, which may use more than the limit. The address
// space limit is one the binary cannot raise again.
[[noreturn]] void exec_tuvolo(const ChildPlan& plan) {
  if (plan.address_space_limit) set_limit(RLIMIT_AS, *plan.address_space_limit);
  if (plan.file_size_limit) {
    set_limit(RLIMIT_FSIZE, *plan.file_size_limit);
    // As a shell leaves it for the programs it starts, whatever this test
    // process does with the signal.
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    ::sigaction(SIGXFSZ, &action, nullptr);
  }
  ::execve(plan.argv[0], plan.argv.data(), plan.envp.data());
  ::_exit(cannot_exec);
}

// ---- In the parent ----

pid_t fork_or_throw() {
  const pid_t child = ::fork();
  if (child < 0) throw std::runtime_error(std::string("fork failed: ") + std::strerror(errno));
  return child;
}

int exit_code_of(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }

// Collects a child that has been killed. Only EINTR is waited through: any
// other failure means there is nothing left to collect.
void reap(pid_t child) noexcept {
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
}

[[noreturn]] void kill_for_time(pid_t child, std::chrono::seconds limit) {
  ::kill(child, SIGKILL);
  reap(child);
  throw std::runtime_error("tuvolo was still running after " + std::to_string(limit.count()) +
                           " s and was killed");
}

// The child's exit code once it ends, looked at with growing pauses (from
// 50 microseconds to 5 milliseconds) so that a short run costs little; the
// child is killed at the deadline.
int wait_until(pid_t child, Clock::time_point deadline, std::chrono::seconds limit) {
  std::chrono::microseconds pause{50};
  for (;;) {
    int status = 0;
    const pid_t got = ::waitpid(child, &status, WNOHANG);
    if (got == child) return exit_code_of(status);
    if (got < 0 && errno != EINTR) {
      throw std::runtime_error(std::string("waitpid failed: ") + std::strerror(errno));
    }
    if (Clock::now() >= deadline) kill_for_time(child, limit);
    std::this_thread::sleep_for(pause);
    pause = std::min<std::chrono::microseconds>(pause * 2, std::chrono::milliseconds(5));
  }
}

// Milliseconds left until deadline, for poll; 0 once it has passed.
int poll_timeout(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return static_cast<int>(std::clamp<long long>(left, 0, 60'000));
}

// Waits until fd has something to read (or its writers are gone); false at
// the deadline.
bool readable_before(int fd, Clock::time_point deadline) {
  for (;;) {
    pollfd ready{.fd = fd, .events = POLLIN, .revents = 0};
    const int got = ::poll(&ready, 1, poll_timeout(deadline));
    if (got > 0) return true;
    if (got < 0 && errno != EINTR) throw std::runtime_error(std::string("poll failed: ") + std::strerror(errno));
    if (Clock::now() >= deadline) return false;
  }
}

class Pipe {
 public:
  Pipe() {
    if (::pipe(ends_) != 0) throw std::runtime_error(std::string("pipe failed: ") + std::strerror(errno));
  }
  ~Pipe() {
    close_reader();
    close_writer();
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;

  int reader() const { return ends_[0]; }
  int writer() const { return ends_[1]; }
  void close_reader() { close_end(0); }
  void close_writer() { close_end(1); }

 private:
  void close_end(int which) {
    if (ends_[which] >= 0) ::close(ends_[which]);
    ends_[which] = -1;
  }
  int ends_[2] = {-1, -1};
};

}  // namespace

bool running_as_root() { return ::geteuid() == 0; }

RunResult run_tuvolo(const fs::path& dir, const std::vector<std::string>& args, const RunOptions& options) {
  TempDir capture;
  const fs::path out_path = capture / "stdout";
  const fs::path err_path = capture / "stderr";
  // The capture files must be writable for an unprivileged child too.
  fs::permissions(capture.path(), fs::perms::all, fs::perm_options::add);
  std::optional<Pipe> pipe;
  if (options.broken_pipe) pipe.emplace();
  const ChildPlan plan(dir, args, options);
  const Target out = options.broken_pipe ? Target{} : Target::from(options.stdout_target, out_path);
  const Target err = options.merge_streams ? Target{} : Target::from(options.stderr_target, err_path);
  const auto deadline = Clock::now() + options.time_limit;

  const pid_t child = fork_or_throw();
  if (child == 0) {
    enter(plan);
    stdin_from_null();
    if (pipe) {
      ::dup2(pipe->writer(), STDOUT_FILENO);
      ::close(pipe->reader());
      ::close(pipe->writer());
    }
    point(STDOUT_FILENO, out);
    if (options.merge_streams) ::dup2(STDOUT_FILENO, STDERR_FILENO);
    point(STDERR_FILENO, err);
    exec_tuvolo(plan);
  }

  RunResult result;
  if (pipe) {
    pipe->close_writer();
    if (!readable_before(pipe->reader(), deadline)) kill_for_time(child, options.time_limit);
    char first = 0;
    if (::read(pipe->reader(), &first, 1) == 1) result.out.assign(1, first);
    pipe->close_reader();
  }
  result.exit_code = wait_until(child, deadline, options.time_limit);
  if (!pipe && fs::exists(out_path)) result.out = read_file(out_path);
  if (fs::exists(err_path)) result.err = read_file(err_path);
  if (result.out.empty() && result.err.empty()) {
    if (const std::string_view step = child_failure(result.exit_code); !step.empty()) {
      throw std::runtime_error("the test's runner, not tuvolo, failed: " + std::string(step));
    }
  }
  return result;
}

BackgroundRun::BackgroundRun(const fs::path& dir, const std::vector<std::string>& args, const RunOptions& options) {
  RunOptions environment_only;
  environment_only.environment = options.environment;
  const ChildPlan plan(dir, args, environment_only);
  pid_ = fork_or_throw();
  if (pid_ == 0) {
    enter(plan);
    const int null_fd = ::open("/dev/null", O_RDWR);
    if (null_fd < 0) ::_exit(cannot_open_target);
    ::dup2(null_fd, STDIN_FILENO);
    ::dup2(null_fd, STDOUT_FILENO);
    ::dup2(null_fd, STDERR_FILENO);
    if (null_fd > STDERR_FILENO) ::close(null_fd);
    exec_tuvolo(plan);
  }
}

BackgroundRun::~BackgroundRun() {
  if (pid_ > 0) {
    kill_hard();
    reap(static_cast<pid_t>(pid_));
  }
}

void BackgroundRun::kill_hard() {
  if (pid_ > 0) ::kill(static_cast<pid_t>(pid_), SIGKILL);
}

int BackgroundRun::wait(std::chrono::seconds time_limit) {
  const auto child = static_cast<pid_t>(std::exchange(pid_, -1));
  return wait_until(child, Clock::now() + time_limit, time_limit);
}

TerminalRun::TerminalRun(const fs::path& dir, const std::vector<std::string>& args) {
  const ChildPlan plan(dir, args, {});
  termios settings{};
  ::cfmakeraw(&settings);
  int terminal_side = -1;
  if (::openpty(&terminal_, &terminal_side, nullptr, &settings, nullptr) != 0) {
    throw std::runtime_error("openpty failed");
  }
  pid_ = ::fork();
  if (pid_ < 0) {
    ::close(terminal_side);
    throw std::runtime_error(std::string("fork failed: ") + std::strerror(errno));
  }
  if (pid_ == 0) {
    ::close(terminal_);
    ::setsid();
    ::ioctl(terminal_side, TIOCSCTTY, 0);
    enter(plan);
    ::dup2(terminal_side, STDIN_FILENO);
    ::dup2(terminal_side, STDOUT_FILENO);
    ::dup2(terminal_side, STDERR_FILENO);
    if (terminal_side > STDERR_FILENO) ::close(terminal_side);
    exec_tuvolo(plan);
  }
  ::close(terminal_side);
}

TerminalRun::~TerminalRun() {
  if (pid_ > 0) {
    ::kill(static_cast<pid_t>(pid_), SIGKILL);
    reap(static_cast<pid_t>(pid_));
  }
  if (terminal_ >= 0) ::close(terminal_);
}

bool TerminalRun::wait_for(std::string_view text, int seconds) {
  const auto deadline = Clock::now() + std::chrono::seconds(seconds);
  while (shown_.find(text) == std::string::npos) {
    if (!readable_before(terminal_, deadline)) return false;
    char buffer[4096];
    const ssize_t got = ::read(terminal_, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    // EIO: every process on the terminal's other side has closed it.
    if (got <= 0) return false;
    shown_.append(buffer, static_cast<std::size_t>(got));
  }
  return true;
}

RunResult TerminalRun::finish(std::chrono::seconds time_limit) {
  const auto deadline = Clock::now() + time_limit;
  const auto child = static_cast<pid_t>(std::exchange(pid_, -1));
  for (;;) {
    if (!readable_before(terminal_, deadline)) kill_for_time(child, time_limit);
    char buffer[4096];
    const ssize_t got = ::read(terminal_, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    shown_.append(buffer, static_cast<std::size_t>(got));
  }
  return RunResult{.out = shown_, .err = {}, .exit_code = wait_until(child, deadline, time_limit)};
}

}  // namespace testing_support
