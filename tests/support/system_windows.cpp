// The Windows side of the system-dependent test support.
#include <windows.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <string_view>

#include "support/system.hpp"

namespace testing_support {
namespace {

// True when the tests run under Wine, whose kernel32 has functions of its
// own that Windows lacks.
bool under_wine() {
  // GetModuleHandleW adds no reference to the module, so there is no handle to release afterwards.
  const HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll");
  return kernel != nullptr && ::GetProcAddress(kernel, "wine_get_dos_file_name") != nullptr;
}

// The system's message for code in UTF-8, without its line break.
std::string system_message(DWORD code) {
  // With no arguments passed, IGNORE_INSERTS keeps markers such as %1 as plain text. The buffer
  // has a fixed size, so a message that does not fit makes the call return 0, and the function
  // then gives an empty text.
  wchar_t buffer[1024];
  DWORD length = ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                                  buffer, static_cast<DWORD>(std::size(buffer)), nullptr);
  // "Access is denied.\r\n" arrives with length 19 and leaves the loop with 17. The check for
  // length > 0 comes first, so nothing in front of the buffer is read when the message is all
  // white space.
  while (length > 0 && (buffer[length - 1] == L'\r' || buffer[length - 1] == L'\n' || buffer[length - 1] == L' ')) {
    --length;
  }
  // The first call only measures, the second one fills. The length is passed explicitly, so no
  // terminating null is counted or written; for length 0 the call returns 0 and the text stays
  // empty.
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, buffer, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<std::size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, buffer, static_cast<int>(length), text.data(), size, nullptr, nullptr);
  return text;
}

// Under Wine the texts are checked as Wine words them, so that the tests
// show what a user of Wine reads; Windows words them by its language.
std::string text_for(DWORD code, std::string_view wine_message) {
  // Under Wine, code 5 with "Access denied." gives "Access denied. (os error 5)", with the same
  // ending as the POSIX texts.
  const std::string message = under_wine() ? std::string(wine_message) : system_message(code);
  return message + " (os error " + std::to_string(code) + ")";
}

}  // namespace

// A missing file and a missing folder have codes of their own here (2 and 3), and so have a taken
// name (80) and a taken move target (183), where POSIX has one number for each pair. The codes
// must match those in failure_number, or the text and the number of one failure would disagree.
std::string failure_text(Failure failure) {
  switch (failure) {
    case Failure::missing_file: return text_for(ERROR_FILE_NOT_FOUND, "File not found.");
    case Failure::missing_folder: return text_for(ERROR_PATH_NOT_FOUND, "Path not found.");
    // Windows refuses to open, create or replace a folder as a file.
    case Failure::folder_in_the_way:
    case Failure::folder_read: return text_for(ERROR_ACCESS_DENIED, "Access denied.");
    case Failure::held_open: return text_for(ERROR_SHARING_VIOLATION, "Sharing violation.");
    case Failure::name_taken: return text_for(ERROR_FILE_EXISTS, "File exists.");
    case Failure::move_target_taken: return text_for(ERROR_ALREADY_EXISTS, "File already exists.");
    // These leave the switch and reach the throw, so a test that asks for one of them stops with
    // an exception instead of comparing against a wrong text.
    case Failure::full_device:
    case Failure::permission_denied:
    case Failure::file_too_large: break;
  }
  throw std::logic_error("no such failure on Windows");
}

int failure_number(Failure failure) {
  switch (failure) {
    case Failure::missing_file: return ERROR_FILE_NOT_FOUND;
    case Failure::missing_folder: return ERROR_PATH_NOT_FOUND;
    case Failure::folder_in_the_way:
    case Failure::folder_read: return ERROR_ACCESS_DENIED;
    case Failure::held_open: return ERROR_SHARING_VIOLATION;
    case Failure::name_taken: return ERROR_FILE_EXISTS;
    case Failure::move_target_taken: return ERROR_ALREADY_EXISTS;
    case Failure::full_device:
    case Failure::permission_denied:
    case Failure::file_too_large: break;
  }
  throw std::logic_error("no such failure on Windows");
}

// CreateFileW refuses a folder unless it is asked for backup semantics, so the failure shows at
// the open and not at the first read.
bool folder_opens_for_reading() { return false; }

// An empty result means that the feature is there; a text says why it is not. Where full_device,
// special_files, file_size_limit or fault_injection is lacking, the matching functions below
// throw, so callers have to ask here first.
std::optional<std::string> lacks(Feature feature) {
  switch (feature) {
    case Feature::full_device: return "Windows has no full device like /dev/full";
    case Feature::file_modes:
      return "Windows has no POSIX file modes (the read-only attribute and files held open stand in for them)";
    case Feature::file_size_limit: return "Windows has no limit on the size of the files a process writes";
    case Feature::thread_affinity:
      return "on Windows the usable cores follow the process's affinity mask (tests/windows checks it)";
    case Feature::byte_arguments:
      return "a Windows command line is UTF-16: it cannot carry bytes that are no UTF-8";
    case Feature::address_space_limit:
      return "the Windows test support starts programs without a limit on their address space";
    case Feature::special_files:
      return "symbolic links need a privilege on Windows, and Windows has no named pipes in the file system";
    case Feature::fault_injection: return "the preloaded fault library is built for Linux only";
    case Feature::linux_file_calls: return "the writer takes the calls of Windows";
    case Feature::pseudo_terminal:
      return "Windows has no pseudo-terminals (tests/console_safety.cmake shows tuvolo.exe on a console under Wine)";
    case Feature::utf16_command_line:
    case Feature::held_open_files:
    case Feature::own_program_file:
    case Feature::unprivileged_runs: return std::nullopt;  // runs are the tests' own user's
  }
  return "unknown feature";
}

std::string fault_library() { throw std::logic_error("no fault library on Windows"); }

std::string preload_entry(const std::string&) { throw std::logic_error("no preloading on Windows"); }

std::string full_device_path() { throw std::logic_error("no full device on Windows"); }

std::string device_path() { return "NUL"; }

void make_fifo(const std::filesystem::path&) { throw std::logic_error("no named pipes in the Windows file system"); }

// No affinity is changed; false tells the caller that the thread may still move between cores.
bool hold_thread_to_one_core() { return false; }

FileSizeLimit::FileSizeLimit(std::uint64_t) { throw std::logic_error("no file size limit on Windows"); }

FileSizeLimit::~FileSizeLimit() = default;

HeldOpenFile::HeldOpenFile(const std::filesystem::path& path) {
  // Share mode 0 makes later opens of the file fail with ERROR_SHARING_VIOLATION, the code of
  // Failure::held_open, for as long as this handle lives. OPEN_EXISTING means that the file must
  // be there beforehand.
  const HANDLE handle =
      ::CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  // A constructor that throws leaves no object, so the destructor does not run and CloseHandle
  // sees only a handle that was opened.
  if (handle == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot hold the file open");
  handle_ = reinterpret_cast<std::intptr_t>(handle);
}

HeldOpenFile::~HeldOpenFile() { ::CloseHandle(reinterpret_cast<HANDLE>(handle_)); }

// A pipe instance of its own name, waiting for a client that it never
// writes to; its name lies outside the file system, so dir is not needed.
EndlessInput::EndlessInput(const std::filesystem::path&) {
  // The process id keeps test programs that run at the same time apart, the counter the objects
  // within one: process 4242 makes names ending in 4242-0, then 4242-1.
  static std::atomic<unsigned> made{0};
  const std::string name = "\\\\.\\pipe\\tuvolo-test-" + std::to_string(::GetCurrentProcessId()) + "-" +
                           std::to_string(made++);
  // Outbound means that data flows only from this end to the client, so a client's read waits as
  // long as the handle is open. At most one instance of the name can exist.
  const HANDLE pipe = ::CreateNamedPipeA(name.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 0, 0, 0,
                                         nullptr);
  if (pipe == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot make a named pipe");
  handle_ = reinterpret_cast<std::intptr_t>(pipe);
  path_ = name;
}

// Closing this end breaks the pipe, so a client that still waits in a read gets an error instead
// of hanging on.
EndlessInput::~EndlessInput() { ::CloseHandle(reinterpret_cast<HANDLE>(handle_)); }

}  // namespace testing_support
