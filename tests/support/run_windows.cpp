// Running the built tuvolo.exe on Windows: a wide command line quoted the way
// the C run-time and CommandLineToArgvW split it, standard input from NUL,
// and the output streams into files of a temporary folder (or a pipe, or
// where RunOptions says).
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <utility>

#include "support/files.hpp"
#include "support/run.hpp"
#include "support/temp_dir.hpp"

namespace testing_support {
namespace fs = std::filesystem;
namespace {

void append_utf16(std::wstring& out, char32_t c) {
  if (c < 0x10000) {
    out += static_cast<wchar_t>(c);
    return;
  }
  c -= 0x10000;
  out += static_cast<wchar_t>(0xD800 + (c >> 10));
  out += static_cast<wchar_t>(0xDC00 + (c & 0x3FF));
}

// The length of the UTF-8 sequence that lead starts; 0 for a byte that
// starts none.
std::size_t sequence_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead < 0xE0) return 2;
  if (lead >= 0xE0 && lead < 0xF0) return 3;
  if (lead >= 0xF0 && lead < 0xF5) return 4;
  return 0;
}

// UTF-8 to UTF-16. Surrogates written as UTF-8 sequences (the form called
// WTF-8) become the single units they stand for, so that a test can hand the
// program a command line with unpaired surrogates; any other byte that is no
// part of a valid sequence becomes U+FFFD.
std::wstring to_wide(std::string_view text) {
  constexpr char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};  // below: an overlong form
  constexpr unsigned char lead_bits[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
  std::wstring wide;
  while (!text.empty()) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const std::size_t length = sequence_length(byte(0));
    bool valid = length > 0 && length <= text.size();
    char32_t c = valid ? byte(0) & lead_bits[length] : 0;
    for (std::size_t i = 1; valid && i < length; ++i) {
      valid = (byte(i) & 0xC0) == 0x80;
      c = (c << 6) | (byte(i) & 0x3F);
    }
    if (!valid || c < smallest[length] || c > 0x10FFFF) {
      wide += L'\uFFFD';
      text.remove_prefix(1);
      continue;
    }
    append_utf16(wide, c);
    text.remove_prefix(length);
  }
  return wide;
}

// One argument as CommandLineToArgvW and the C run-time read it back: plain
// when it holds no blank and no quote (and is not empty), else in quotes,
// with a quote inside written \" and the backslashes before a quote, or
// before the closing quote, doubled.
std::wstring quoted_argument(std::wstring_view argument) {
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring_view::npos) {
    return std::wstring(argument);
  }
  std::wstring text = L"\"";
  std::size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') {
      text.append(2 * backslashes + 1, L'\\');
    } else {
      text.append(backslashes, L'\\');
    }
    backslashes = 0;
    text += c;
  }
  text.append(2 * backslashes, L'\\');
  text += L'"';
  return text;
}

std::wstring binary_path() { return utf8_path(tested_binary()).wstring(); }

// The program's own name is read up to the next blank, or between quotes
// with no escapes at all; a path holds no quote, so quotes suffice.
std::wstring command_line(const std::vector<std::string>& args) {
  std::wstring text = L"\"" + binary_path() + L"\"";
  for (const std::string& argument : args) text += L" " + quoted_argument(to_wide(argument));
  return text;
}

// A handle closed when the object goes.
class Handle {
 public:
  Handle() = default;
  explicit Handle(HANDLE handle) : handle_(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
  Handle(Handle&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
  Handle& operator=(Handle&& other) noexcept {
    reset();
    handle_ = std::exchange(other.handle_, nullptr);
    return *this;
  }
  ~Handle() { reset(); }
  void reset() {
    if (handle_ != nullptr) ::CloseHandle(std::exchange(handle_, nullptr));
  }
  HANDLE get() const { return handle_; }
  HANDLE release() { return std::exchange(handle_, nullptr); }

 private:
  HANDLE handle_ = nullptr;
};

SECURITY_ATTRIBUTES inheritable() { return SECURITY_ATTRIBUTES{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE}; }

constexpr DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

Handle null_input() {
  SECURITY_ATTRIBUTES inherit = inheritable();
  return Handle(::CreateFileW(L"NUL", GENERIC_READ, share_all, &inherit, OPEN_EXISTING, 0, nullptr));
}

Handle output_file(const fs::path& path) {
  SECURITY_ATTRIBUTES inherit = inheritable();
  Handle file(::CreateFileW(path.c_str(), GENERIC_WRITE, share_all, &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                            nullptr));
  if (file.get() == nullptr) throw std::runtime_error("cannot create " + utf8_text(path));
  return file;
}

// Where a stream goes: "closed" gives the program no handle at all, any
// other text names a file (UTF-8) to write, empty the capture file.
Handle output_target(const std::string& target, const fs::path& capture) {
  if (target == "closed") return Handle();
  return output_file(target.empty() ? capture : utf8_path(target));
}

// How CreateProcessW fails under Wine when Wine's own start of the new
// process fails, before any of the program's code: now and then Wine 8.0
// finds its loader's heap where it maps the page that it shares with every
// Windows program, and the new process ends before it reaches Wine's
// server; Wine writes "failed to map the shared user data" to the test
// program's own standard error (docs/windows.md). Wine counts a start as
// made before it loads the program's DLLs or runs any of its code, so a
// fault of tuvolo.exe's own ends with an exit code instead.
constexpr DWORD wine_start_failure = ERROR_INTERNAL_ERROR;

// Starts tuvolo in dir with the given standard handles. The program gets
// no console of its own: its streams are files or pipes, as when a user
// redirects them. A start that fails as Wine's own start failure does is
// made once more, with a line saying so; the process never ran, so the
// handles are as they were.
Handle start(const fs::path& dir, const std::vector<std::string>& args, HANDLE in, HANDLE out, HANDLE err) {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in;
  startup.hStdOutput = out;
  startup.hStdError = err;
  PROCESS_INFORMATION process{};
  const std::wstring program = binary_path();
  const std::wstring folder = dir.wstring();
  const auto create = [&] {
    std::wstring text = command_line(args);  // CreateProcessW may change it
    return ::CreateProcessW(program.c_str(), text.data(), nullptr, nullptr, TRUE, DETACHED_PROCESS, nullptr,
                            folder.c_str(), &startup, &process) != 0;
  };
  bool created = create();
  if (!created && ::GetLastError() == wine_start_failure) {
    std::fprintf(stderr,
                 "wine-start: Wine failed to start tuvolo.exe (CreateProcessW: error %lu, Wine's own start "
                 "failure, see docs/windows.md); running it once more\n",
                 static_cast<unsigned long>(wine_start_failure));
    std::fflush(stderr);
    created = create();
  }
  if (!created) throw std::runtime_error("CreateProcessW failed with error " + std::to_string(::GetLastError()));
  ::CloseHandle(process.hThread);
  return Handle(process.hProcess);
}

// The exit code that kill_hard gives the process, as taskkill /f does.
constexpr UINT killed_exit_code = 1;

using Clock = std::chrono::steady_clock;

DWORD milliseconds_until(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left <= 0 ? 0 : static_cast<DWORD>(std::min<long long>(left, 60'000));
}

[[noreturn]] void kill_for_time(HANDLE process, std::chrono::seconds limit) {
  ::TerminateProcess(process, killed_exit_code);
  ::WaitForSingleObject(process, INFINITE);
  throw std::runtime_error("tuvolo was still running after " + std::to_string(limit.count()) +
                           " s and was killed");
}

// The process's exit code once it ends; it is killed at the deadline.
int wait_until(HANDLE process, Clock::time_point deadline, std::chrono::seconds limit) {
  for (;;) {
    const DWORD waited = ::WaitForSingleObject(process, milliseconds_until(deadline));
    if (waited == WAIT_OBJECT_0) break;
    if (waited != WAIT_TIMEOUT) {
      throw std::runtime_error("WaitForSingleObject failed with error " + std::to_string(::GetLastError()));
    }
    if (Clock::now() >= deadline) kill_for_time(process, limit);
  }
  DWORD code = 0;
  ::GetExitCodeProcess(process, &code);
  return static_cast<int>(code);
}

// Waits until the pipe holds a byte or its writers are gone; false at the
// deadline. An anonymous pipe cannot be waited on, so it is looked at with
// pauses.
bool readable_before(HANDLE pipe, Clock::time_point deadline) {
  for (;;) {
    DWORD available = 0;
    if (!::PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr) || available > 0) return true;
    if (Clock::now() >= deadline) return false;
    ::Sleep(2);
  }
}

}  // namespace

// No user on Windows is stopped by the file modes that the POSIX tests set.
bool running_as_root() { return false; }

RunResult run_tuvolo(const fs::path& dir, const std::vector<std::string>& args, const RunOptions& options) {
  TempDir capture;
  const fs::path out_path = capture / "stdout";
  const fs::path err_path = capture / "stderr";
  RunResult result;
  {
    const Handle in = null_input();
    Handle pipe_reader;
    Handle out;
    if (options.broken_pipe) {
      SECURITY_ATTRIBUTES inherit = inheritable();
      HANDLE reader = nullptr;
      HANDLE writer = nullptr;
      if (!::CreatePipe(&reader, &writer, &inherit, 0)) throw std::runtime_error("CreatePipe failed");
      pipe_reader = Handle(reader);
      out = Handle(writer);
      ::SetHandleInformation(reader, HANDLE_FLAG_INHERIT, 0);
    } else {
      out = output_target(options.stdout_target, out_path);
    }
    const Handle err = options.merge_streams ? Handle() : output_target(options.stderr_target, err_path);
    const auto deadline = Clock::now() + options.time_limit;
    const Handle process = start(dir, args, in.get(), out.get(), options.merge_streams ? out.get() : err.get());
    // The program holds its own copies of the handles now; without the
    // test's copy of the pipe's writing end the pipe breaks once the
    // program's copy goes.
    out.reset();
    if (options.broken_pipe) {
      if (!readable_before(pipe_reader.get(), deadline)) kill_for_time(process.get(), options.time_limit);
      char first = 0;
      DWORD got = 0;
      if (::ReadFile(pipe_reader.get(), &first, 1, &got, nullptr) && got == 1) result.out.assign(1, first);
      pipe_reader.reset();
    }
    result.exit_code = wait_until(process.get(), deadline, options.time_limit);
  }
  if (!options.broken_pipe && fs::exists(out_path)) result.out = read_file(out_path);
  if (fs::exists(err_path)) result.err = read_file(err_path);
  return result;
}

BackgroundRun::BackgroundRun(const fs::path& dir, const std::vector<std::string>& args, const RunOptions&) {
  SECURITY_ATTRIBUTES inherit = inheritable();
  const Handle in = null_input();
  const Handle out(::CreateFileW(L"NUL", GENERIC_WRITE, share_all, &inherit, OPEN_EXISTING, 0, nullptr));
  pid_ = reinterpret_cast<std::intptr_t>(start(dir, args, in.get(), out.get(), out.get()).release());
}

BackgroundRun::~BackgroundRun() {
  if (pid_ != -1) {
    kill_hard();
    const HANDLE process = reinterpret_cast<HANDLE>(pid_);
    ::WaitForSingleObject(process, INFINITE);
    ::CloseHandle(process);
  }
}

void BackgroundRun::kill_hard() {
  if (pid_ != -1) ::TerminateProcess(reinterpret_cast<HANDLE>(pid_), killed_exit_code);
}

int BackgroundRun::wait(std::chrono::seconds time_limit) {
  const Handle process(reinterpret_cast<HANDLE>(std::exchange(pid_, -1)));
  return wait_until(process.get(), Clock::now() + time_limit, time_limit);
}

// Windows has no pseudo-terminals; tests ask for Feature::pseudo_terminal
// first.
TerminalRun::TerminalRun(const fs::path&, const std::vector<std::string>&) {
  throw std::logic_error("no pseudo-terminals on Windows");
}

TerminalRun::~TerminalRun() = default;

bool TerminalRun::wait_for(std::string_view, int) { return false; }

RunResult TerminalRun::finish(std::chrono::seconds) { return {}; }

}  // namespace testing_support
