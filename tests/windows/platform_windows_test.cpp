// Tests of the Windows side of the platform layer. The set-up and the checks
// use the wide Windows functions directly, so that they see the UTF-16 names
// and bytes that the layer produced, not the layer's own view of them.
//
// The program is also its own child process: started with one of the modes
// below instead of GoogleTest flags, it prints what the layer gives it.
#include <windows.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "disk.hpp"
#include "platform.hpp"

namespace {

constexpr std::string_view print_arguments_mode = "--print-arguments";
constexpr std::string_view print_bytes_mode = "--print-bytes";
constexpr std::string_view expect_arguments_mode = "--expect-arguments";
constexpr std::string_view print_stack_guard_mode = "--print-stack-guard";
constexpr std::string_view overrun_stack_mode = "--overrun-stack";

// What --print-bytes writes: UTF-8 text and a byte (FF) that is no UTF-8 at
// all, which a redirected stream must pass on unchanged.
constexpr std::string_view bytes_for_out = "stdout \u65e5\u672c\u8a9e \xFF end\n";
constexpr std::string_view bytes_for_err = "stderr gr\u00fc\u00dfe\r\n";

// The arguments that tests/windows/CMakeLists.txt passes with
// --expect-arguments.
const std::vector<std::string> expected_arguments = {
    "gr\u00fc\u00dfe", "\u65e5\u672c\u8a9e \u30c6\u30ad\u30b9\u30c8", "say \"hi\"", "back\\slash", "",
};

// ---- small wide-character helpers, independent of the layer under test ----

bool exists(const std::wstring& name) { return ::GetFileAttributesW(name.c_str()) != INVALID_FILE_ATTRIBUTES; }

bool make_folder(const std::wstring& name) { return ::CreateDirectoryW(name.c_str(), nullptr) != 0; }

bool write_wide(const std::wstring& name, std::string_view bytes) {
  const HANDLE file = ::CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const bool ok = ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                  written == bytes.size();
  return ::CloseHandle(file) && ok;
}

// The whole content, or "<missing>" when the file cannot be opened.
std::string read_wide(const std::wstring& name) {
  const HANDLE file = ::CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return "<missing>";
  std::string content;
  std::array<char, 4096> buffer;
  DWORD got = 0;
  while (::ReadFile(file, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr) && got > 0) {
    content.append(buffer.data(), got);
  }
  ::CloseHandle(file);
  return content;
}

std::wstring own_path() {
  std::wstring path(32768, L'\0');
  const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  path.resize(length);
  return path;
}

// ---- the child modes ----

int print_arguments(int argc, char** argv) {
  for (const std::string& argument : platform::arguments(argc, argv)) {
    platform::write_console(platform::Stream::out, argument);
    platform::write_console(platform::Stream::out, "\n");
  }
  return 0;
}

int print_bytes() {
  platform::write_console(platform::Stream::out, bytes_for_out);
  platform::write_console(platform::Stream::err, bytes_for_err);
  return 0;
}

int expect_arguments(int argc, char** argv) {
  const std::vector<std::string> all = platform::arguments(argc, argv);
  const std::vector<std::string> got(all.begin() + std::min<std::size_t>(all.size(), 2), all.end());
  if (got == expected_arguments) return 0;
  platform::write_console(platform::Stream::err, "arguments differ; got:\n");
  for (const std::string& argument : got) {
    platform::write_console(platform::Stream::err, "[" + argument + "]\n");
  }
  return 1;
}

// The stack protector's guard value (src/platform_windows_stack_guard.cpp).
extern "C" std::uintptr_t __stack_chk_guard;

int print_stack_guard() {
  std::printf("%llx\n", static_cast<unsigned long long>(__stack_chk_guard));
  return 0;
}

// Writes past the end of a local array, over the guard value behind it; the
// check on return must end the process before the overwritten return
// address is used.
__attribute__((noinline)) void overrun_local_array(std::size_t count) {
  char buffer[8] = {};
  volatile char* bytes = buffer;
  for (std::size_t i = 0; i < count; ++i) bytes[i] = 'x';
}

int overrun_stack(int argc) {
  overrun_local_array(static_cast<std::size_t>(argc) * 32);
  return 0;
}

// ---- running the program as a child ----

struct ChildRun {
  DWORD exit_code = 0;
  std::string out;
  std::string err;
};

class InheritableFile {
 public:
  explicit InheritableFile(const std::wstring& name) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    handle_ = ::CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  }
  ~InheritableFile() {
    if (handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
  }
  InheritableFile(const InheritableFile&) = delete;
  InheritableFile& operator=(const InheritableFile&) = delete;
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_ = INVALID_HANDLE_VALUE;
};

// Starts this program with exactly the given command line (its first word
// need not be the program's real name) and standard output and standard
// error redirected to files in the current folder.
ChildRun run_child(std::wstring command_line) {
  ChildRun run;
  {
    const InheritableFile out(L"child-out.bin");
    const InheritableFile err(L"child-err.bin");
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = out.get();
    startup.hStdError = err.get();
    PROCESS_INFORMATION process{};
    const std::wstring program = own_path();
    const auto start = [&] {
      std::wstring text = command_line;  // CreateProcessW may change it
      return ::CreateProcessW(program.c_str(), text.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                              &startup, &process) != 0;
    };
    bool started = start();
    // Wine's own rare start failure, before any code of the child runs:
    // once more (tests/support/run_windows.cpp, docs/windows.md).
    if (!started && ::GetLastError() == ERROR_INTERNAL_ERROR) {
      std::fprintf(stderr,
                   "wine-start: Wine failed to start the child (CreateProcessW: error 1359, Wine's own start "
                   "failure, see docs/windows.md); running it once more\n");
      std::fflush(stderr);
      started = start();
    }
    if (!started) {
      ADD_FAILURE() << "CreateProcessW failed: " << ::GetLastError();
      run.exit_code = 255;
      return run;
    }
    ::WaitForSingleObject(process.hProcess, INFINITE);
    ::GetExitCodeProcess(process.hProcess, &run.exit_code);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
  }
  run.out = read_wide(L"child-out.bin");
  run.err = read_wide(L"child-err.bin");
  return run;
}

// A fresh, empty current folder for each test, removed afterwards.
class WindowsPlatform : public testing::Test {
 protected:
  void SetUp() override {
    std::wstring temp(MAX_PATH + 1, L'\0');
    temp.resize(::GetTempPathW(static_cast<DWORD>(temp.size()), temp.data()));
    static int counter = 0;
    folder_ = temp + L"tuvolo-platform-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
              std::to_wstring(++counter);
    ASSERT_TRUE(make_folder(folder_));
    std::wstring previous(32768, L'\0');
    previous.resize(::GetCurrentDirectoryW(static_cast<DWORD>(previous.size()), previous.data()));
    previous_ = previous;
    ASSERT_TRUE(::SetCurrentDirectoryW(folder_.c_str()));
  }

  void TearDown() override {
    ::SetCurrentDirectoryW(previous_.c_str());
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::path(folder_), ignored);
  }

 private:
  std::wstring folder_;
  std::wstring previous_;
};

std::wstring with_unit(std::wstring_view before, wchar_t unit, std::wstring_view after) {
  std::wstring text(before);
  text += unit;
  text += after;
  return text;
}

// ---- process arguments and console ----

struct ArgumentsCase {
  const char* what;
  std::wstring command_line;
  std::vector<std::string> expected;
};

TEST_F(WindowsPlatform, WideCommandLineArrivesAsUtf8Arguments) {
  const std::vector<ArgumentsCase> cases = {
      {"program name first, as given",
       L"\"my prog \u00e9\" --print-arguments plain",
       {"my prog \u00e9", "--print-arguments", "plain"}},
      {"the system's splitting rules: quotes group, \\\" is a quote",
       L"prog --print-arguments \"two words\" a\\\"b \"\" c\\\\d",
       {"prog", "--print-arguments", "two words", "a\"b", "", "c\\\\d"}},
      {"characters beyond ASCII, a surrogate pair among them",
       L"prog --print-arguments gr\u00fc\u00dfe \u65e5\u672c\u8a9e \U0001F600",
       {"prog", "--print-arguments", "gr\u00fc\u00dfe", "\u65e5\u672c\u8a9e", "\U0001F600"}},
      {"a lone high surrogate becomes U+FFFD",
       with_unit(L"prog --print-arguments a", 0xD83D, L"z"),
       {"prog", "--print-arguments", "a\uFFFDz"}},
      {"a lone low surrogate becomes U+FFFD",
       with_unit(L"prog --print-arguments ", 0xDE00, L" end"),
       {"prog", "--print-arguments", "\uFFFD", "end"}},
      {"a reversed pair is two lone surrogates",
       with_unit(with_unit(L"prog --print-arguments x", 0xDE00, L""), 0xD83D, L""),
       {"prog", "--print-arguments", "x\uFFFD\uFFFD"}},
      {"a high surrogate at the very end",
       with_unit(L"prog --print-arguments x", 0xD83D, L""),
       {"prog", "--print-arguments", "x\uFFFD"}},
  };
  for (const ArgumentsCase& c : cases) {
    SCOPED_TRACE(c.what);
    const ChildRun run = run_child(c.command_line);
    std::string expected_out;
    for (const std::string& argument : c.expected) expected_out += argument + "\n";
    EXPECT_EQ(run.exit_code, 0u);
    EXPECT_EQ(run.out, expected_out);
    EXPECT_EQ(run.err, "");
  }
}

TEST_F(WindowsPlatform, RedirectedConsoleStreamsGetTheBytesUnchanged) {
  const ChildRun run = run_child(L"prog --print-bytes");
  EXPECT_EQ(run.exit_code, 0u);
  EXPECT_EQ(run.out, bytes_for_out);
  EXPECT_EQ(run.err, bytes_for_err);
}

// Needs standard output to be a console, which it is not under CTest (a
// pipe). scripts/test-windows runs this test once more in a pseudo-terminal,
// where Wine gives the process a console, with TUVOLO_EXPECT_CONSOLE=1 so that
// a missing console fails the test instead of skipping it.
TEST(WindowsConsole, ShowsUtf8TextAsItsCharactersWhateverTheCodePage) {
  const HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  if (::GetConsoleMode(out, &mode) == 0) {
    if (::GetEnvironmentVariableW(L"TUVOLO_EXPECT_CONSOLE", nullptr, 0) != 0) {
      FAIL() << "standard output is not a console";
    }
    GTEST_SKIP() << "standard output is not a console";
  }
  std::fflush(stdout);
  // Start on a fresh line, so that the text is found at its start.
  DWORD written = 0;
  ::WriteConsoleW(out, L"\r\n", 2, &written, nullptr);
  CONSOLE_SCREEN_BUFFER_INFO before{};
  ASSERT_TRUE(::GetConsoleScreenBufferInfo(out, &before));

  // A code page that has none of these characters: bytes written as they are
  // would show as other characters.
  const UINT code_page = ::GetConsoleOutputCP();
  ::SetConsoleOutputCP(437);
  platform::write_console(platform::Stream::out, "\u65e5\u672c\u8a9e \u00e9 \U0001F600");
  ::SetConsoleOutputCP(code_page);

  const std::wstring expected = L"\u65e5\u672c\u8a9e \u00e9 \U0001F600";
  std::wstring shown(expected.size(), L'\0');
  DWORD got = 0;
  const COORD line_start{0, before.dwCursorPosition.Y};
  ASSERT_TRUE(::ReadConsoleOutputCharacterW(out, shown.data(), static_cast<DWORD>(shown.size()),
                                            line_start, &got));
  ::WriteConsoleW(out, L"\r\n", 2, &written, nullptr);
  shown.resize(got);
  EXPECT_EQ(shown, expected);
}

// Run by CTest through script(1), the test program is alone on the console
// that Wine makes of the pseudo-terminal, as tuvolo.exe is after a
// double-click in Explorer.
TEST(WindowsConsole, AloneOnThePseudoTerminalsConsoleOwnsIt) {
  const platform::ConsoleFacts facts = platform::console_facts();
  if (::GetEnvironmentVariableW(L"TUVOLO_EXPECT_CONSOLE", nullptr, 0) == 0 && facts.attached_processes == 0) {
    GTEST_SKIP() << "no console";
  }
  EXPECT_EQ(facts.attached_processes, 1u);
  EXPECT_TRUE(facts.streams_are_console);
  EXPECT_TRUE(platform::owns_console(facts));
}

// ---- files ----

using platform::SystemError;
using platform::EntryKind;

// The folder of a path, opened as the writer opens it, and the name in it.
struct InFolder {
  std::unique_ptr<platform::DiskFolder> folder;
  std::string name;
};

InFolder in_folder(std::string_view path) {
  platform::PathParts parts = platform::split_path(path);
  auto folder = platform::system_disk().open_folder(parts.folder);
  EXPECT_TRUE(folder.has_value());
  return {folder ? std::move(*folder) : nullptr, std::move(parts.name)};
}

platform::DiskResult<std::unique_ptr<platform::DiskFile>> create_new(std::string_view path) {
  const InFolder at = in_folder(path);
  return at.folder->create_new(at.name);
}

platform::DiskResult<void> rename_no_replace(std::string_view from, std::string_view to) {
  return in_folder("").folder->rename_no_replace(from, to);
}

EntryKind kind_of(std::string_view path) {
  platform::PathParts parts = platform::split_path(path);
  auto folder = platform::system_disk().open_folder(parts.folder);
  if (!folder) return EntryKind::missing;  // no such folder
  return (*folder)->kind_of(parts.name);
}

TEST_F(WindowsPlatform, NonAsciiFileNameRoundTrips) {
  const std::string name = "donn\u00e9es-\u65e5\u672c-\U0001F600.txt";
  const std::wstring wide_name = L"donn\u00e9es-\u65e5\u672c-\U0001F600.txt";
  const std::string content = "line one\nzweite Zeile \u00e4\u00f6\u00fc\n";

  auto output = create_new(name);
  ASSERT_TRUE(output.has_value()) << output.error().text;
  ASSERT_TRUE((*output)->write_all(content).has_value());
  ASSERT_TRUE((*output)->flush().has_value());
  ASSERT_TRUE((*output)->close().has_value());

  // The name on disk is the UTF-16 form of the UTF-8 name.
  EXPECT_EQ(read_wide(wide_name), content);
  EXPECT_EQ(kind_of(name), EntryKind::regular_file);

  auto input = platform::InputFile::open(name);
  ASSERT_TRUE(input.has_value()) << input.error().text;
  std::string read_back;
  std::array<char, 5> buffer;  // small, so that reading takes several calls
  for (;;) {
    auto got = input->read(buffer);
    ASSERT_TRUE(got.has_value()) << got.error().text;
    if (*got == 0) break;
    read_back.append(buffer.data(), *got);
  }
  EXPECT_EQ(read_back, content);
}

// Both separators, a drive's root and a name relative to a drive.
TEST(WindowsPaths, SplitPath) {
  struct Case {
    std::string_view path;
    std::string_view folder;
    std::string_view name;
  };
  const Case cases[] = {
      {"out.json", "", "out.json"},        {"sub\\out.json", "sub", "out.json"},
      {"sub/out.json", "sub", "out.json"}, {"C:\\out.json", "C:\\", "out.json"},
      {"C:out.json", "C:", "out.json"},    {"\\out.json", "\\", "out.json"},
      {"sub\\", "", "sub\\"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const platform::PathParts parts = platform::split_path(c.path);
    EXPECT_EQ(parts.folder, c.folder);
    EXPECT_EQ(parts.name, c.name);
  }
}

// CREATE_NEW: an existing file is neither opened nor truncated, and counts
// as a taken name; a folder gives the text of writing to a folder.
TEST_F(WindowsPlatform, CreateNewRefusesAnExistingFileOrFolder) {
  ASSERT_TRUE(write_wide(L"\u00fcber.json", "old content"));
  ASSERT_TRUE(make_folder(L"folder-\u00e9"));
  const auto onto_file = create_new("\u00fcber.json");
  ASSERT_FALSE(onto_file.has_value());
  EXPECT_EQ(onto_file.error().kind, SystemError::Kind::taken);
  EXPECT_EQ(onto_file.error().text, platform::system_error_text(ERROR_FILE_EXISTS));
  EXPECT_EQ(read_wide(L"\u00fcber.json"), "old content");

  const auto onto_folder = create_new("folder-\u00e9");
  ASSERT_FALSE(onto_folder.has_value());
  EXPECT_EQ(onto_folder.error().kind, SystemError::Kind::failed);
  EXPECT_EQ(onto_folder.error().text, platform::system_error_text(ERROR_ACCESS_DENIED));
}

TEST_F(WindowsPlatform, KindOfAnEntry) {
  ASSERT_TRUE(write_wide(L"file-\u00e9.txt", "x"));
  ASSERT_TRUE(make_folder(L"folder-\u00e9"));
  struct Case {
    const char* name;
    EntryKind kind;
  };
  const Case cases[] = {
      {"file-\u00e9.txt", EntryKind::regular_file},
      {"folder-\u00e9", EntryKind::folder},
      {"missing-\u00e9.txt", EntryKind::missing},
      {"missing-folder\\file.txt", EntryKind::missing},
      {"NUL", EntryKind::other},  // a device, not a file
  };
  for (const Case& c : cases) {
    EXPECT_EQ(kind_of(c.name), c.kind) << c.name;
  }
}

TEST_F(WindowsPlatform, RenameNeverReplacesAnExistingFile) {
  ASSERT_TRUE(write_wide(L"neu-\u00e4.json", "new content"));
  ASSERT_TRUE(write_wide(L"alt-\u00f6.json", "old content"));
  const auto refused = rename_no_replace("neu-\u00e4.json", "alt-\u00f6.json");
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().kind, SystemError::Kind::taken);
  EXPECT_EQ(read_wide(L"alt-\u00f6.json"), "old content");
  EXPECT_EQ(read_wide(L"neu-\u00e4.json"), "new content");

  const auto renamed = rename_no_replace("neu-\u00e4.json", "frei-\u00fc.json");
  ASSERT_TRUE(renamed.has_value()) << renamed.error().text;
  EXPECT_EQ(read_wide(L"frei-\u00fc.json"), "new content");
  EXPECT_FALSE(exists(L"neu-\u00e4.json"));

  const auto gone = rename_no_replace("neu-\u00e4.json", "other.json");
  ASSERT_FALSE(gone.has_value());
  EXPECT_EQ(gone.error().kind, SystemError::Kind::missing);
}

TEST_F(WindowsPlatform, RenameRefusesAFolderAsTarget) {
  ASSERT_TRUE(write_wide(L"file.json", "content"));
  ASSERT_TRUE(make_folder(L"folder"));
  const auto renamed = rename_no_replace("file.json", "folder");
  ASSERT_FALSE(renamed.has_value());
  EXPECT_EQ(renamed.error().kind, SystemError::Kind::failed);
  EXPECT_EQ(renamed.error().text, platform::system_error_text(ERROR_ACCESS_DENIED));
  EXPECT_EQ(read_wide(L"file.json"), "content");
  EXPECT_TRUE(exists(L"folder"));
}

// The moves by links: a private move replaces, a hard link never does, and
// a name that is not there is missing.
TEST_F(WindowsPlatform, PrivateMoveLinkAndRemove) {
  ASSERT_TRUE(write_wide(L"a.json", "earlier"));
  ASSERT_TRUE(write_wide(L"stale.json", "left by a killed run"));
  ASSERT_TRUE(write_wide(L"taken.json", "another run's"));
  const auto folder = in_folder("").folder;
  ASSERT_TRUE(folder->rename_private("a.json", "stale.json").has_value());
  EXPECT_EQ(read_wide(L"stale.json"), "earlier");
  const auto onto_taken = folder->link("stale.json", "taken.json");
  ASSERT_FALSE(onto_taken.has_value());
  EXPECT_EQ(onto_taken.error().kind, SystemError::Kind::taken);
  EXPECT_EQ(read_wide(L"taken.json"), "another run's");
  ASSERT_TRUE(folder->link("stale.json", "backup.json").has_value());
  ASSERT_TRUE(folder->remove("stale.json").has_value());
  EXPECT_EQ(read_wide(L"backup.json"), "earlier");
  EXPECT_FALSE(exists(L"stale.json"));
  const auto gone = folder->remove("stale.json");
  ASSERT_FALSE(gone.has_value());
  EXPECT_EQ(gone.error().kind, SystemError::Kind::missing);
}

TEST_F(WindowsPlatform, FailuresGiveTheSystemMessageAndCode) {
  ASSERT_TRUE(make_folder(L"folder"));
  struct Case {
    const char* what;
    std::expected<void, platform::SystemError> result;
    DWORD code;
  };
  const auto open = [](std::string_view name) -> std::expected<void, platform::SystemError> {
    auto file = platform::InputFile::open(name);
    if (!file) return std::unexpected(file.error());
    return {};
  };
  const auto create = [](std::string_view name) -> std::expected<void, platform::SystemError> {
    const platform::PathParts parts = platform::split_path(name);
    auto folder = platform::system_disk().open_folder(parts.folder);
    if (!folder) return std::unexpected(folder.error());
    auto file = (*folder)->create_new(parts.name);
    if (!file) return std::unexpected(file.error());
    return {};
  };
  const auto rename = [](std::string_view from, std::string_view to) -> std::expected<void, platform::SystemError> {
    auto renamed = rename_no_replace(from, to);
    if (!renamed) return std::unexpected(renamed.error());
    return {};
  };
  const Case cases[] = {
      {"open a missing file", open("missing.rsd"), ERROR_FILE_NOT_FOUND},
      {"open a folder", open("folder"), ERROR_ACCESS_DENIED},
      {"create in a missing folder", create("no-such-folder\\out.json"), ERROR_PATH_NOT_FOUND},
      {"rename a missing file", rename("missing.json", "other.json"), ERROR_FILE_NOT_FOUND},
      {"a NUL inside a name", open(std::string_view("a\0b", 3)), ERROR_INVALID_NAME},
      // A device is no list: it would wait for input that never ends.
      {"open a device", open("NUL"), ERROR_FILE_NOT_FOUND},
      {"open a device by a file name", open("nul.rsd"), ERROR_FILE_NOT_FOUND},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_FALSE(c.result.has_value());
    EXPECT_EQ(c.result.error().text, platform::system_error_text(static_cast<int>(c.code)));
    EXPECT_EQ(c.result.error().number, static_cast<int>(c.code));
  }
}

// The folder of the user's file is refused at once when it is not there or
// is no folder, with the text that creating a file in it gives.
TEST_F(WindowsPlatform, OpenFolderRefusesAMissingFolderOrAFile) {
  ASSERT_TRUE(write_wide(L"file.json", "content"));
  ASSERT_TRUE(make_folder(L"folder-\u00e9"));
  EXPECT_TRUE(platform::system_disk().open_folder("").has_value());
  EXPECT_TRUE(platform::system_disk().open_folder("folder-\u00e9").has_value());
  for (const std::string_view path : {"no-such-folder", "file.json"}) {
    SCOPED_TRACE(path);
    const auto folder = platform::system_disk().open_folder(path);
    ASSERT_FALSE(folder.has_value());
    EXPECT_EQ(folder.error().number, static_cast<int>(ERROR_PATH_NOT_FOUND));
  }
}

TEST(WindowsSystemErrorText, IsTheSystemMessageWithoutLineBreakThenTheCode) {
  const std::string text = platform::system_error_text(ERROR_FILE_NOT_FOUND);
  const std::string_view suffix = " (os error 2)";
  ASSERT_TRUE(text.ends_with(suffix)) << text;
  const std::string_view message = std::string_view(text).substr(0, text.size() - suffix.size());
  EXPECT_FALSE(message.empty());
  EXPECT_EQ(message.find_first_of("\r\n"), std::string_view::npos) << text;
  EXPECT_NE(message.back(), ' ') << text;
  EXPECT_NE(message, "unknown error");
}

TEST(WindowsSystemErrorText, CodeWithoutSystemMessage) {
  // Bit 29 marks codes that applications define; the system has no text for them.
  EXPECT_EQ(platform::system_error_text(0x20001234), "unknown error (os error 536875572)");
}

// ---- random bytes ----

TEST(WindowsRandomBytes, DifferBetweenCalls) {
  std::array<std::uint8_t, 16> first{};
  std::array<std::uint8_t, 16> second{};
  ASSERT_TRUE(platform::random_bytes(first).has_value());
  ASSERT_TRUE(platform::random_bytes(second).has_value());
  EXPECT_NE(first, second);
  EXPECT_NE(first, (std::array<std::uint8_t, 16>{}));
  EXPECT_TRUE(platform::random_bytes({}).has_value());
}

// ---- the stack protector ----

// Each process draws its own guard value at start-up.
TEST_F(WindowsPlatform, StackGuardIsRandomInEachProcess) {
  const ChildRun first = run_child(L"tests --print-stack-guard");
  const ChildRun second = run_child(L"tests --print-stack-guard");
  ASSERT_EQ(first.exit_code, 0u);
  ASSERT_EQ(second.exit_code, 0u);
  EXPECT_NE(first.out, second.out);
}

// An overwritten guard ends the process at once, with the status Windows
// gives a stack buffer overrun.
TEST_F(WindowsPlatform, OverwrittenStackGuardEndsTheProcess) {
  const ChildRun run = run_child(L"tests --overrun-stack");
  EXPECT_EQ(run.exit_code, static_cast<DWORD>(STATUS_STACK_BUFFER_OVERRUN));
  EXPECT_EQ(run.err, "*** stack smashing detected ***: terminated\n");
  EXPECT_EQ(run.out, "");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2) {
    const std::string_view mode = argv[1];
    if (mode == print_arguments_mode) return print_arguments(argc, argv);
    if (mode == print_bytes_mode) return print_bytes();
    if (mode == expect_arguments_mode) return expect_arguments(argc, argv);
    if (mode == print_stack_guard_mode) return print_stack_guard();
    if (mode == overrun_stack_mode) return overrun_stack(argc);
  }
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

namespace {

// The usable cores are those of the process's affinity mask.
TEST(WindowsUsableCores, CountTheProcessAffinityMask) {
  DWORD_PTR process_mask = 0;
  DWORD_PTR system_mask = 0;
  ASSERT_TRUE(::GetProcessAffinityMask(::GetCurrentProcess(), &process_mask, &system_mask));
  unsigned expected = 0;
  for (DWORD_PTR mask = process_mask; mask != 0; mask &= mask - 1) ++expected;
  EXPECT_EQ(platform::usable_cores(), std::max(expected, 1u));
}

}  // namespace
