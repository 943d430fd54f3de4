// Windows implementation of the operating-system layer. Texts cross this
// boundary as UTF-8; they are converted here to and from the UTF-16 that the
// wide ("W") functions of the system take, so nothing above sees a wide string.
#include "platform.hpp"

#include "disk.hpp"
#include "interrupt_cleanup.hpp"

#include <windows.h>
// Needs the definitions of <windows.h> first.
#include <shellapi.h>

#include <algorithm>
#include <array>
#include <bit>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "utf8.hpp"

namespace platform {
namespace {

static_assert(sizeof(wchar_t) == 2, "the wide functions of Windows take UTF-16");

constexpr char32_t replacement_character = 0xFFFD;

// The largest count that one call of ReadFile or WriteFile is given; longer
// buffers are handled in several calls.
constexpr std::size_t max_chunk = 1u << 30;

bool is_high_surrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_surrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// UTF-16 to UTF-8. Windows names and command lines need not be valid UTF-16:
// a surrogate without its partner becomes U+FFFD.
std::string to_utf8(std::wstring_view wide) {
  std::string text;
  text.reserve(wide.size());
  for (std::size_t i = 0; i < wide.size(); ++i) {
    char32_t c = wide[i];
    if (is_high_surrogate(c) && i + 1 < wide.size() && is_low_surrogate(wide[i + 1])) {
      c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<char32_t>(wide[i + 1]) - 0xDC00);
      ++i;
    } else if (is_high_surrogate(c) || is_low_surrogate(c)) {
      c = replacement_character;
    }
    utf8::append(text, c);
  }
  return text;
}

// Takes the next character off text; a byte that starts no valid UTF-8
// sequence is taken alone and reads as U+FFFD.
char32_t next_code_point(std::string_view& text) {
  const std::size_t length = utf8::sequence_length(text);
  if (length == 0) {
    text.remove_prefix(1);
    return replacement_character;
  }
  const char32_t c = utf8::decode(text.substr(0, length));
  text.remove_prefix(length);
  return c;
}

// Stores c as one or two UTF-16 units at out, which has room for two, and
// tells how many it stored.
std::size_t put_utf16(wchar_t* out, char32_t c) {
  if (c < 0x10000) {
    out[0] = static_cast<wchar_t>(c);
    return 1;
  }
  c -= 0x10000;
  out[0] = static_cast<wchar_t>(0xD800 + (c >> 10));
  out[1] = static_cast<wchar_t>(0xDC00 + (c & 0x3FF));
  return 2;
}

std::wstring to_wide(std::string_view text) {
  std::wstring wide;
  wide.reserve(text.size());
  while (!text.empty()) {
    wchar_t units[2];
    wide.append(units, put_utf16(units, next_code_point(text)));
  }
  return wide;
}

SystemError error_of(DWORD code, SystemError::Kind kind = SystemError::Kind::failed) {
  return system_error(static_cast<int>(code), kind);
}

SystemError last_error() { return error_of(::GetLastError()); }

// A file name for the wide functions. A NUL inside the UTF-8 text would cut
// the name short without notice, so such a name is refused.
std::expected<std::wstring, SystemError> wide_name(std::string_view path) {
  if (path.find('\0') != std::string_view::npos) return std::unexpected(error_of(ERROR_INVALID_NAME));
  return to_wide(path);
}

HANDLE as_handle(NativeHandle handle) { return reinterpret_cast<HANDLE>(handle); }
NativeHandle as_native(HANDLE handle) { return reinterpret_cast<NativeHandle>(handle); }
bool is_open(NativeHandle handle) { return as_handle(handle) != INVALID_HANDLE_VALUE; }

void close_if_open(NativeHandle handle) {
  if (is_open(handle)) ::CloseHandle(as_handle(handle));
}

// Shares everything, as POSIX files do: other programs may read, write,
// rename or delete the file while it is open here.
constexpr DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

bool write_bytes(HANDLE handle, std::string_view bytes, DWORD& written) {
  const auto count = static_cast<DWORD>(std::min(bytes.size(), max_chunk));
  return ::WriteFile(handle, bytes.data(), count, &written, nullptr) != 0;
}

// Redirected output (a file or a pipe) takes the UTF-8 bytes unchanged.
void write_raw(HANDLE handle, std::string_view bytes) noexcept {
  while (!bytes.empty()) {
    DWORD written = 0;
    if (!write_bytes(handle, bytes, written) || written == 0) return;
    bytes.remove_prefix(written);
  }
}

bool write_console_units(HANDLE handle, const wchar_t* units, std::size_t count) noexcept {
  while (count > 0) {
    DWORD written = 0;
    if (::WriteConsoleW(handle, units, static_cast<DWORD>(count), &written, nullptr) == 0 ||
        written == 0) {
      return false;
    }
    units += written;
    count -= written;
  }
  return true;
}

// A console shows UTF-16 text whatever its code page. The text is converted
// piecewise through a fixed buffer: no allocation on the way to the console,
// and no single call larger than the console host takes comfortably.
void write_to_console(HANDLE handle, std::string_view bytes) noexcept {
  std::array<wchar_t, 4096> units;
  std::size_t used = 0;
  while (!bytes.empty()) {
    used += put_utf16(units.data() + used, next_code_point(bytes));
    if (used + 2 > units.size()) {
      if (!write_console_units(handle, units.data(), used)) return;
      used = 0;
    }
  }
  write_console_units(handle, units.data(), used);
}

struct LocalFreeDeleter {
  void operator()(wchar_t** memory) const { ::LocalFree(memory); }
};

bool is_trailing_blank(wchar_t c) { return c == L'\r' || c == L'\n' || c == L' ' || c == L'\t'; }

// True when the standard handle (STD_INPUT_HANDLE, ...) is a console's: only
// a console handle has a console mode.
bool is_console_handle(DWORD which) {
  const HANDLE handle = ::GetStdHandle(which);
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode) != 0;
}

}  // namespace

std::vector<std::string> arguments(int argc, char** argv) {
  // The C run-time's argv is in the ANSI code page and loses what that page
  // cannot show; the wide command line holds the arguments as typed.
  int count = 0;
  const std::unique_ptr<wchar_t*, LocalFreeDeleter> wide(
      ::CommandLineToArgvW(::GetCommandLineW(), &count));
  std::vector<std::string> result;
  if (!wide) {
    // Only when the system is out of memory: the narrow arguments are better
    // than none.
    for (int i = 0; i < argc; ++i) result.emplace_back(argv[i]);
    return result;
  }
  result.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) result.push_back(to_utf8(wide.get()[i]));
  return result;
}

namespace {

// The entries that an interrupt removes, by their full names. The system
// runs the console's handler on a thread of its own.
InterruptCleanup<std::wstring>& interrupt_cleanup() {
  static InterruptCleanup<std::wstring> cleanup;
  return cleanup;
}

// Ctrl+C, Ctrl+Break, the console window closing, the user logging off or
// the system shutting down: the run's own entries are removed, and the
// system's own handling then ends the process with its usual status.
BOOL WINAPI on_console_event(DWORD) {
  for (const std::wstring& name : interrupt_cleanup().take()) ::DeleteFileW(name.c_str());
  return FALSE;
}

}  // namespace

// Writing to a closed pipe does not stop a Windows process (WriteFile
// fails, and write_console ignores that), Windows has no limit on the size
// of written files that would, and the console gets UTF-16 text, so its code
// page does not matter. What is left: a DLL that is loaded from here on by
// name alone, by this program or by a system DLL on its behalf, comes from
// System32 only, never from the executable's folder, the current folder or
// the Path, where anyone may have put a file of that name.
// Interrupts reach on_console_event.
void prepare_process() {
  ::SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
  ::SetConsoleCtrlHandler(on_console_event, TRUE);
}

bool is_terminal(Stream stream) noexcept {
  return is_console_handle(stream == Stream::out ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
}

void write_console(Stream stream, std::string_view bytes) noexcept {
  const HANDLE handle = ::GetStdHandle(stream == Stream::out ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return;
  DWORD mode = 0;
  // Only a console handle has a console mode.
  if (::GetConsoleMode(handle, &mode) != 0) {
    write_to_console(handle, bytes);
  } else {
    write_raw(handle, bytes);
  }
}

std::string system_error_text(int code) {
  std::array<wchar_t, 1024> buffer;
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, static_cast<DWORD>(code),
      0, buffer.data(), static_cast<DWORD>(buffer.size()), nullptr);
  std::wstring_view message(buffer.data(), length);
  // System messages end with a line break (and now and then a blank).
  while (!message.empty() && is_trailing_blank(message.back())) message.remove_suffix(1);
  std::string text = message.empty() ? std::string("unknown error") : to_utf8(message);
  text += " (os error ";
  text += std::to_string(code);
  text += ')';
  return text;
}

std::expected<InputFile, SystemError> InputFile::open(std::string_view path) {
  const auto name = wide_name(path);
  if (!name) return std::unexpected(name.error());
  const HANDLE handle = ::CreateFileW(name->c_str(), GENERIC_READ, share_all, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return std::unexpected(last_error());
  // A device (CON, AUX, COM1, also as "aux.json") would wait for input that
  // never ends: only a file on a disk or a pipe is a list. The device is no
  // file of that name, and the refusal says so.
  if (const DWORD type = ::GetFileType(handle); type != FILE_TYPE_DISK && type != FILE_TYPE_PIPE) {
    ::CloseHandle(handle);
    return std::unexpected(error_of(ERROR_FILE_NOT_FOUND));
  }
  return InputFile(as_native(handle));
}

InputFile::~InputFile() { close_if_open(handle_); }

std::expected<std::size_t, SystemError> InputFile::read(std::span<char> buffer) {
  const auto count = static_cast<DWORD>(std::min(buffer.size(), max_chunk));
  DWORD got = 0;
  if (::ReadFile(as_handle(handle_), buffer.data(), count, &got, nullptr) == 0) {
    // A pipe whose writer has gone reports that instead of an end of file.
    if (::GetLastError() == ERROR_BROKEN_PIPE) return 0;
    return std::unexpected(last_error());
  }
  return got;
}

PathParts split_path(std::string_view path) {
  const std::size_t slash = path.find_last_of("/\\");
  if (slash != std::string_view::npos && slash + 1 == path.size()) return {"", std::string(path)};
  if (slash == std::string_view::npos) {
    // "C:name": the name in the current folder of drive C.
    if (path.size() > 2 && path[1] == ':') return {std::string(path.substr(0, 2)), std::string(path.substr(2))};
    return {"", std::string(path)};
  }
  // The root of a drive or of the current drive keeps its separator.
  const bool root = slash == 0 || (slash == 2 && path[1] == ':');
  return {std::string(path.substr(0, root ? slash + 1 : slash)), std::string(path.substr(slash + 1))};
}

namespace {

std::unexpected<SystemError> last_disk_error() { return std::unexpected(last_error()); }

bool is_name_taken(DWORD error) { return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS; }

// Judged through a handle, as stat does on POSIX: symbolic links are
// followed, and devices such as NUL or CON are no files. A name that cannot
// be opened even without access rights (one the system holds, say) is judged
// by its attributes alone.
EntryKind kind_of_entry(const std::wstring& name) {
  // No access rights asked for: the handle serves only to read attributes.
  // FILE_FLAG_BACKUP_SEMANTICS lets folders be opened too, so that they can
  // be told apart.
  const HANDLE handle =
      ::CreateFileW(name.c_str(), 0, share_all, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return EntryKind::missing;
    const DWORD attributes = ::GetFileAttributesW(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return EntryKind::missing;
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? EntryKind::folder : EntryKind::regular_file;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  EntryKind kind = EntryKind::other;
  if (::GetFileType(handle) == FILE_TYPE_DISK && ::GetFileInformationByHandle(handle, &info) != 0) {
    kind = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? EntryKind::folder : EntryKind::regular_file;
  }
  ::CloseHandle(handle);
  return kind;
}

// Why a name is taken that was to be new: a regular file there counts as
// taken, and so does an entry that has gone again by the time it is looked
// at (another run moved it on); a folder gives the text that writing or
// moving a file onto a folder gives; anything else gives the text of the
// refusal itself.
SystemError refusal_for(DWORD error, const std::wstring& name) {
  if (!is_name_taken(error)) return error_of(error);
  switch (kind_of_entry(name)) {
    case EntryKind::missing:
    case EntryKind::regular_file: return error_of(error, SystemError::Kind::taken);
    case EntryKind::folder: return error_of(ERROR_ACCESS_DENIED);
    case EntryKind::other: break;
  }
  return error_of(error);
}

// An error of an operation on an entry that should be there: gone (another
// run moved it away), or anything else.
std::unexpected<SystemError> source_error(DWORD error) {
  const bool gone = error == ERROR_FILE_NOT_FOUND;
  return std::unexpected(error_of(error, gone ? SystemError::Kind::missing : SystemError::Kind::failed));
}

class WindowsFile final : public DiskFile {
 public:
  explicit WindowsFile(HANDLE handle) noexcept : handle_(handle) {}
  WindowsFile(const WindowsFile&) = delete;
  WindowsFile& operator=(const WindowsFile&) = delete;
  ~WindowsFile() override {
    if (handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
  }

  DiskResult<void> write_all(std::string_view bytes) override {
    while (!bytes.empty()) {
      DWORD written = 0;
      if (!write_bytes(handle_, bytes, written)) return last_disk_error();
      if (written == 0) return std::unexpected(short_write_error());
      bytes.remove_prefix(written);
    }
    return {};
  }

  // Windows has no call that starts the writing without waiting for it; the
  // flush at the end does it all.
  void start_writeback() noexcept override {}

  DiskResult<void> flush() override {
    if (::FlushFileBuffers(handle_) == 0) return last_disk_error();
    return {};
  }

  DiskResult<void> close() override {
    if (handle_ == INVALID_HANDLE_VALUE) return {};
    if (::CloseHandle(std::exchange(handle_, INVALID_HANDLE_VALUE)) == 0) return last_disk_error();
    return {};
  }

 private:
  HANDLE handle_;
};

// A folder on Windows is reached by its path, each name joined to it. The
// folder is held open meanwhile without sharing deletion, which keeps it
// from being renamed or removed while the run works in it; where it cannot
// be held (no right to list it), the path is used as it is.
class WindowsFolder final : public DiskFolder {
 public:
  explicit WindowsFolder(std::string path) : path_(std::move(path)) {
    const std::wstring folder = to_wide(path_.empty() ? std::string_view(".") : std::string_view(path_));
    held_ = ::CreateFileW(folder.c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                          OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  }
  WindowsFolder(const WindowsFolder&) = delete;
  WindowsFolder& operator=(const WindowsFolder&) = delete;
  ~WindowsFolder() override {
    if (held_ != INVALID_HANDLE_VALUE) ::CloseHandle(held_);
  }

  EntryKind kind_of(std::string_view name) override {
    const auto path = full_name(name);
    return path ? kind_of_entry(*path) : EntryKind::missing;
  }

  DiskResult<std::unique_ptr<DiskFile>> create_new(std::string_view name) override {
    const auto path = full_name(name);
    if (!path) return std::unexpected(path.error());
    // CREATE_NEW fails on any entry at the name, a symbolic link included.
    const HANDLE handle =
        ::CreateFileW(path->c_str(), GENERIC_WRITE, share_all, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return std::unexpected(refusal_for(::GetLastError(), *path));
    // A device name (NUL, CON, COM1) opens the device, which always exists:
    // refused as a failure with the text of a name that exists, not as
    // `taken`, which would send the writer on to other names as if a file
    // were in the way.
    if (::GetFileType(handle) != FILE_TYPE_DISK) {
      ::CloseHandle(handle);
      return std::unexpected(error_of(ERROR_FILE_EXISTS));
    }
    return std::make_unique<WindowsFile>(handle);
  }

  // Without MOVEFILE_REPLACE_EXISTING the move fails on any entry at the
  // target; MOVEFILE_WRITE_THROUGH returns only once the move is on disk.
  DiskResult<void> rename_no_replace(std::string_view from, std::string_view to) override {
    return move(from, to, MOVEFILE_WRITE_THROUGH);
  }

  DiskResult<void> rename_private(std::string_view from, std::string_view to) override {
    return move(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
  }

  DiskResult<void> link(std::string_view from, std::string_view to) override {
    const auto source = full_name(from);
    if (!source) return std::unexpected(source.error());
    const auto target = full_name(to);
    if (!target) return std::unexpected(target.error());
    if (::CreateHardLinkW(target->c_str(), source->c_str(), nullptr) != 0) return {};
    const DWORD error = ::GetLastError();
    if (is_name_taken(error)) return std::unexpected(refusal_for(error, *target));
    // A file system without hard links (FAT, exFAT, some network shares).
    if (error == ERROR_INVALID_FUNCTION || error == ERROR_NOT_SUPPORTED) {
      return std::unexpected(error_of(error, SystemError::Kind::unsupported));
    }
    return source_error(error);
  }

  DiskResult<void> remove(std::string_view name) override {
    const auto path = full_name(name);
    if (!path) return std::unexpected(path.error());
    if (::DeleteFileW(path->c_str()) == 0) return source_error(::GetLastError());
    return {};
  }

  // Windows has no step that swaps two names.
  DiskResult<void> exchange(std::string_view, std::string_view) override {
    return std::unexpected(error_of(ERROR_NOT_SUPPORTED, SystemError::Kind::unsupported));
  }

  bool same_file(std::string_view first, std::string_view second) override {
    const auto one = identity(first);
    const auto other = identity(second);
    return one && other && *one == *other;
  }

  void remove_on_interrupt(std::string_view name) override {
    auto path = full_name(name);
    if (!path) return;
    interrupt_cleanup().add(std::move(*path));
  }

  void keep_on_interrupt(std::string_view name) override {
    const auto path = full_name(name);
    if (!path) return;
    interrupt_cleanup().drop_if([&](const std::wstring& entry) { return entry == *path; });
  }

  void hold_interrupts() override { interrupt_cleanup().hold(); }

  // An event that waited for the step ends the process: this thread waits
  // for that.
  void release_interrupts() override {
    if (interrupt_cleanup().release()) {
      for (;;) ::Sleep(INFINITE);
    }
  }

  // Nothing to wait for: every move above returns once it is on the disk,
  // and a new file's entry reaches the disk with the file's own flush.
  DiskResult<void> flush() override { return {}; }

 private:
  DiskResult<std::wstring> full_name(std::string_view name) const {
    std::string path = path_;
    if (!path.empty() && path.back() != '/' && path.back() != '\\' && path.back() != ':') path += '\\';
    path += name;
    auto wide = wide_name(path);
    if (!wide) return std::unexpected(std::move(wide.error()));
    return std::move(*wide);
  }

  // The volume and the number of the file at the name.
  std::optional<std::array<DWORD, 3>> identity(std::string_view name) const {
    const auto path = full_name(name);
    if (!path) return std::nullopt;
    const HANDLE handle =
        ::CreateFileW(path->c_str(), 0, share_all, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = ::GetFileInformationByHandle(handle, &info) != 0;
    ::CloseHandle(handle);
    if (!known) return std::nullopt;
    return std::array<DWORD, 3>{info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
  }

  DiskResult<void> move(std::string_view from, std::string_view to, DWORD flags) {
    const auto source = full_name(from);
    if (!source) return std::unexpected(source.error());
    const auto target = full_name(to);
    if (!target) return std::unexpected(target.error());
    if (::MoveFileExW(source->c_str(), target->c_str(), flags) != 0) return {};
    const DWORD error = ::GetLastError();
    if (is_name_taken(error)) return std::unexpected(refusal_for(error, *target));
    return source_error(error);
  }

  std::string path_;
  HANDLE held_ = INVALID_HANDLE_VALUE;
};

class WindowsDisk final : public Disk {
 public:
  // A folder that is not there, or a name that is no folder, is refused at
  // once, with the text that creating a file in it gives. A folder that
  // cannot be looked at (no access) is still used by its path: each step
  // then gives its own text.
  DiskResult<std::unique_ptr<DiskFolder>> open_folder(std::string_view folder_path) override {
    const auto path = wide_name(folder_path.empty() ? std::string_view(".") : folder_path);
    if (!path) return std::unexpected(path.error());
    const DWORD attributes = ::GetFileAttributesW(path->c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
      const DWORD error = ::GetLastError();
      if (error != ERROR_ACCESS_DENIED) {
        return std::unexpected(error_of(error == ERROR_FILE_NOT_FOUND ? ERROR_PATH_NOT_FOUND : error));
      }
    } else if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
      return std::unexpected(error_of(ERROR_PATH_NOT_FOUND));
    }
    return std::make_unique<WindowsFolder>(std::string(folder_path));
  }
};

}  // namespace

Disk& system_disk() {
  static WindowsDisk disk;
  return disk;
}

unsigned long process_id() noexcept { return ::GetCurrentProcessId(); }

unsigned usable_cores() noexcept {
  DWORD_PTR process_mask = 0;
  DWORD_PTR system_mask = 0;
  if (!::GetProcessAffinityMask(::GetCurrentProcess(), &process_mask, &system_mask) || process_mask == 0) return 1;
  return static_cast<unsigned>(std::popcount(static_cast<std::uint64_t>(process_mask)));
}

namespace {

// Reads console input until a line end. A console in line mode hands over
// whole lines; in any other mode the loop goes on key by key until Enter.
void wait_for_console_enter(HANDLE input) noexcept {
  std::array<wchar_t, 256> units;
  while (true) {
    DWORD got = 0;
    if (::ReadConsoleW(input, units.data(), static_cast<DWORD>(units.size()), &got, nullptr) == 0 || got == 0) return;
    if (std::wstring_view(units.data(), got).find_first_of(L"\r\n") != std::wstring_view::npos) return;
  }
}

void wait_for_line_feed(HANDLE input) noexcept {
  std::array<char, 256> bytes;
  while (true) {
    DWORD got = 0;
    if (::ReadFile(input, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr) == 0 || got == 0) return;
    if (std::string_view(bytes.data(), got).find('\n') != std::string_view::npos) return;
  }
}

}  // namespace

// Explorer gives a console program a new console with the program alone on
// it; a command prompt, and any program that shares its console, count too.
// The list is only asked for its length: a count above the room given is
// still reported.
ConsoleFacts console_facts() noexcept {
  std::array<DWORD, 2> processes{};
  ConsoleFacts facts;
  facts.attached_processes = ::GetConsoleProcessList(processes.data(), static_cast<DWORD>(processes.size()));
  facts.streams_are_console = is_console_handle(STD_INPUT_HANDLE) && is_console_handle(STD_OUTPUT_HANDLE) &&
                              is_console_handle(STD_ERROR_HANDLE);
  return facts;
}

void wait_for_enter() noexcept {
  const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
  if (input == nullptr || input == INVALID_HANDLE_VALUE) return;
  DWORD mode = 0;
  if (::GetConsoleMode(input, &mode) != 0) {
    wait_for_console_enter(input);
  } else {
    wait_for_line_feed(input);
  }
}

std::string current_folder() {
  const DWORD size = ::GetCurrentDirectoryW(0, nullptr);
  if (size == 0) return {};
  std::wstring name(size, L'\0');
  const DWORD length = ::GetCurrentDirectoryW(size, name.data());
  if (length == 0 || length >= size) return {};
  name.resize(length);
  return to_utf8(name);
}

std::string program_file() {
  std::wstring name(MAX_PATH, L'\0');
  while (true) {
    const DWORD length = ::GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
    if (length == 0) return {};
    if (length < name.size()) {
      name.resize(length);
      return to_utf8(name);
    }
    // Cut short: try again with more room.
    name.resize(name.size() * 2);
  }
}

std::vector<std::string> current_folder_files() {
  std::vector<std::string> names;
  WIN32_FIND_DATAW found;
  const HANDLE first = ::FindFirstFileExW(L"*", FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
  if (first == INVALID_HANDLE_VALUE) return names;
  const std::unique_ptr<void, decltype(&::FindClose)> search(first, ::FindClose);
  do {
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) names.push_back(to_utf8(found.cFileName));
  } while (::FindNextFileW(search.get(), &found) != 0);
  return names;
}

bool user_language_is_japanese() noexcept {
  return PRIMARYLANGID(::GetUserDefaultUILanguage()) == LANG_JAPANESE;
}

}  // namespace platform
