/*
 * Starts the built binary as a child process and turns its wait status into an exit code. The
 * child changes folder, connects its standard streams to files, a pipe, /dev/null or a
 * pseudo-terminal, and calls execve. Where a checked step of this setup fails, the child leaves
 * with a code from 123 to 127, which the test sees as the exit code. run_tuvolo blocks until the
 * child has ended; BackgroundRun and TerminalRun keep its id in pid_, which wait and finish set to
 * -1 so that the destructors leave a reaped child alone.
 */
#include "support/run.hpp"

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

#include <cerrno>
#include <chrono>
#include <stdexcept>

extern char** environ;

namespace testing_support {
namespace fs = std::filesystem;

namespace {

// Points fd at target: "closed" closes it, a path opens it for writing.
void redirect(int fd, const std::string& target) {
  if (target == "closed") {
    ::close(fd);
    return;
  }
  // The child has already changed folder, so a relative target is resolved in the folder of the
  // run.
  const int opened = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
  // _exit skips the exit handlers and the unflushed stdio buffers that the child inherited from
  // the test process.
  if (opened < 0) ::_exit(126);
  ::dup2(opened, fd);
  ::close(opened);
}

void drop_privileges() {
  const passwd* nobody = ::getpwnam("nobody");
  if (nobody == nullptr) ::_exit(124);
  // The group goes first: once setuid has given up root, the process may no longer change its
  // group.
  if (::setgid(nobody->pw_gid) != 0 || ::setuid(nobody->pw_uid) != 0) ::_exit(124);
}

// A cross-built binary runs through the emulator that runs the tests
// (TUVOLO_TEST_EMULATOR, set by the build where the system cannot start it
// directly).
std::vector<std::string> command_line(const std::vector<std::string>& args) {
  std::vector<std::string> text;
#ifdef TUVOLO_TEST_EMULATOR
  // The emulator becomes argv[0], the program that execve starts, and the binary its first
  // argument. execve does not search PATH.
  text.emplace_back(TUVOLO_TEST_EMULATOR);
#endif
  // Made absolute here because the child changes folder before execve, where a relative path would
  // no longer lead to the binary.
  text.push_back(fs::absolute(TUVOLO_BINARY).string());
  text.insert(text.end(), args.begin(), args.end());
  return text;
}

// Holds the child to at most bytes of address space, the limit it cannot
// raise again.
void limit_address_space(std::uint64_t bytes) {
  const rlimit limit{.rlim_cur = static_cast<rlim_t>(bytes), .rlim_max = static_cast<rlim_t>(bytes)};
  if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(123);
}

void limit_file_size(std::uint64_t bytes) {
  const rlimit limit{.rlim_cur = static_cast<rlim_t>(bytes), .rlim_max = static_cast<rlim_t>(bytes)};
  if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(123);
  // As a shell leaves it for the programs it starts, whatever this test
  // process does with the signal.
  ::signal(SIGXFSZ, SIG_DFL);
}

// The argument and environment arrays that execve takes, made before the
// fork so that the child only points at them.
struct ExecArrays {
  std::vector<std::string> words;
  std::vector<std::string> extra_environment;
  // These point into words, and the tail of envp into extra_environment, so neither list may
  // change afterwards, and a copy of the struct would still point into the original.
  std::vector<char*> argv;
  std::vector<char*> envp;

  ExecArrays(std::vector<std::string> text, std::vector<std::string> environment)
      : words(std::move(text)), extra_environment(std::move(environment)) {
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    // Inherited entries come first and are borrowed from environ. An extra entry with the same
    // name does not replace one; both are passed on.
    for (char** entry = environ; *entry != nullptr; ++entry) envp.push_back(*entry);
    for (std::string& entry : extra_environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
  }
};

// The limits apply from just before the binary starts: the child is a copy
// of the test process, which may use more than the limit, so everything it
// needs is made before.
[[noreturn]] void exec_tuvolo(const ExecArrays& arrays, const RunOptions& options = {}) {
  if (options.address_space_limit) limit_address_space(*options.address_space_limit);
  if (options.file_size_limit) limit_file_size(*options.file_size_limit);
  ::execve(arrays.argv[0], arrays.argv.data(), arrays.envp.data());
  ::_exit(127);
}

// The waits here report only children that have ended, so a status that is not an exit is a
// signal: exit(3) gives 3, SIGKILL (9) gives 128 + 9 = 137.
int exit_code_of(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }

}  // namespace

bool running_as_root() { return ::geteuid() == 0; }

RunResult run_tuvolo(const fs::path& dir, const std::vector<std::string>& args, const RunOptions& options) {
  TempDir capture;
  const fs::path out_path = capture / "stdout";
  const fs::path err_path = capture / "stderr";
  // The capture files must be writable for an unprivileged child too.
  fs::permissions(capture.path(), fs::perms::all, fs::perm_options::add);
  int pipe_ends[2] = {-1, -1};
  if (options.broken_pipe && ::pipe(pipe_ends) != 0) throw std::runtime_error("pipe failed");
  const ExecArrays arrays(command_line(args), options.environment);

  const pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    // Comes before chdir and the opening of targets, so that those are subject to the permissions
    // of the unprivileged user as well.
    if (options.unprivileged && running_as_root()) drop_privileges();
    if (::chdir(dir.c_str()) != 0) ::_exit(125);
    // Standard input is at its end from the start, so the binary cannot wait for input from
    // whoever runs the tests.
    const int null_in = ::open("/dev/null", O_RDONLY);
    ::dup2(null_in, STDIN_FILENO);
    // The child must not keep the read end: while any process holds it, writes to the pipe do not
    // fail as broken.
    if (options.broken_pipe) {
      ::dup2(pipe_ends[1], STDOUT_FILENO);
      ::close(pipe_ends[0]);
      ::close(pipe_ends[1]);
    } else {
      redirect(STDOUT_FILENO, options.stdout_target.empty() ? out_path.string() : options.stdout_target);
    }
    // Standard output has to be in place by now. The duplicate shares its file offset, so the two
    // streams follow each other in one file instead of overwriting each other.
    if (options.merge_streams) {
      ::dup2(STDOUT_FILENO, STDERR_FILENO);
    } else {
      redirect(STDERR_FILENO, options.stderr_target.empty() ? err_path.string() : options.stderr_target);
    }
    exec_tuvolo(arrays, options);
  }

  RunResult result;
  if (options.broken_pipe) {
    ::close(pipe_ends[1]);
    // With the parent's write end closed, read returns 0 if the child ends without output, and out
    // stays empty. Left open, that end would keep read waiting for ever.
    char first = 0;
    if (::read(pipe_ends[0], &first, 1) == 1) result.out.assign(1, first);
    ::close(pipe_ends[0]);
  }
  int status = 0;
  // A wait interrupted by a signal is started again.
  while (::waitpid(child, &status, 0) < 0) {
  }
  result.exit_code = exit_code_of(status);
  // redirect creates a capture file only for a captured stream, so one that went elsewhere or was
  // merged leaves its text empty. With broken_pipe, out keeps the byte read above.
  if (!options.broken_pipe && fs::exists(out_path)) result.out = read_file(out_path);
  if (fs::exists(err_path)) result.err = read_file(err_path);
  return result;
}

BackgroundRun::BackgroundRun(const fs::path& dir, const std::vector<std::string>& args) {
  const ExecArrays arrays(command_line(args), {});
  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    if (::chdir(dir.c_str()) != 0) ::_exit(125);
    const int null_fd = ::open("/dev/null", O_RDWR);
    ::dup2(null_fd, STDIN_FILENO);
    ::dup2(null_fd, STDOUT_FILENO);
    ::dup2(null_fd, STDERR_FILENO);
    exec_tuvolo(arrays);
  }
}

// Killing comes before waiting, so a test that ends early is not held up by a long run and leaves
// no zombie behind.
BackgroundRun::~BackgroundRun() {
  if (pid_ > 0) {
    kill_hard();
    wait();
  }
}

void BackgroundRun::kill_hard() {
  // The check matters: kill with -1 would signal every process that the caller may signal.
  if (pid_ > 0) ::kill(pid_, SIGKILL);
}

int BackgroundRun::wait() {
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0) {
  }
  // The system may reuse the id of a reaped child, so it is forgotten here and a later kill_hard
  // does nothing.
  pid_ = -1;
  return exit_code_of(status);
}

TerminalRun::TerminalRun(const fs::path& dir, const std::vector<std::string>& args) {
  const ExecArrays arrays(command_line(args), {});
  // Raw mode turns off echo and output processing, so that "\n" is not turned into "\r\n".
  termios settings{};
  ::cfmakeraw(&settings);
  int terminal_side = -1;
  if (::openpty(&terminal_, &terminal_side, nullptr, &settings, nullptr) != 0) {
    throw std::runtime_error("openpty failed");
  }
  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  // setsid has to precede TIOCSCTTY, since only a session leader without a terminal can take one
  // as its controlling terminal.
  if (pid_ == 0) {
    ::close(terminal_);
    ::setsid();
    ::ioctl(terminal_side, TIOCSCTTY, 0);
    if (::chdir(dir.c_str()) != 0) ::_exit(125);
    ::dup2(terminal_side, STDIN_FILENO);
    ::dup2(terminal_side, STDOUT_FILENO);
    ::dup2(terminal_side, STDERR_FILENO);
    // A descriptor from 0 to 2 is itself one of the standard streams by now and must stay open.
    if (terminal_side > STDERR_FILENO) ::close(terminal_side);
    exec_tuvolo(arrays);
  }
  ::close(terminal_side);
}

TerminalRun::~TerminalRun() {
  if (pid_ > 0) {
    ::kill(static_cast<pid_t>(pid_), SIGKILL);
    int status = 0;
    ::waitpid(static_cast<pid_t>(pid_), &status, 0);
  }
  if (terminal_ >= 0) ::close(terminal_);
}

bool TerminalRun::wait_for(std::string_view text, int seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  // Searches everything read so far, so text shown before the call counts at once, and text split
  // over two reads is still found.
  while (shown_.find(text) == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd ready{.fd = terminal_, .events = POLLIN, .revents = 0};
    // A timeout or an interrupted poll goes back to the top, where the time left is worked out
    // anew from the fixed deadline.
    if (::poll(&ready, 1, static_cast<int>(left.count())) <= 0) continue;
    char buffer[4096];
    const ssize_t got = ::read(terminal_, buffer, sizeof buffer);
    // EIO: every process on the terminal's other side has closed it.
    if (got <= 0) return shown_.find(text) != std::string::npos;
    shown_.append(buffer, static_cast<std::size_t>(got));
  }
  return true;
}

RunResult TerminalRun::finish() {
  // Reads before waiting: a child with more output than the terminal buffers would block in write
  // and never exit. The constructor closed the parent's copy of the other side, so read fails once
  // the last process there has closed it, which ends the loop.
  for (;;) {
    char buffer[4096];
    const ssize_t got = ::read(terminal_, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    shown_.append(buffer, static_cast<std::size_t>(got));
  }
  int status = 0;
  while (::waitpid(static_cast<pid_t>(pid_), &status, 0) < 0) {
  }
  pid_ = -1;
  // Both streams share the terminal and cannot be told apart, so err is empty; out includes what
  // wait_for has read.
  return RunResult{.out = shown_, .err = {}, .exit_code = exit_code_of(status)};
}

}  // namespace testing_support
