// Test support for what differs between the systems the tests run on: the
// texts of the failures that tests bring about, the features that some tests
// need, and the means to bring those failures about. One source file per
// system implements it (system_posix.cpp, system_windows.cpp), chosen by
// tests/CMakeLists.txt, so that the tests themselves hold no system checks.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace testing_support {

// Failures that tests bring about on purpose.
enum class Failure {
  missing_file,       // opening a file that is not there
  missing_folder,     // creating a file in a folder that is not there
  folder_in_the_way,  // creating a file where a folder is, or renaming a file onto one
  folder_read,        // reading a folder as a file (see folder_opens_for_reading)
  full_device,        // writing to a full device (Feature::full_device)
  permission_denied,  // what a file mode refuses (Feature::file_modes)
  file_too_large,     // writing past the file size limit (Feature::file_size_limit)
  held_open,          // opening or renaming a file held open without sharing (Feature::held_open_files)
  name_taken,         // creating a file where some entry already is
  move_target_taken,  // moving a file to a name where some entry already is
};

// What tuvolo prints for the failure: the system's message, then
// " (os error N)". Throws std::logic_error for a failure the system cannot
// have; tests ask for its feature first.
std::string failure_text(Failure failure);

// The system's number for the failure (errno, or the Win32 error code),
// the one in its text. Throws std::logic_error as failure_text does.
int failure_number(Failure failure);

// True where a folder opens like a file and fails at the first read (POSIX);
// false where opening it fails already (Windows), with the same text.
bool folder_opens_for_reading();

// What some tests need of the system.
enum class Feature {
  full_device,         // a device that refuses every write for want of space (/dev/full)
  file_modes,          // file modes that stop the program from reading or writing
  file_size_limit,     // a limit on the size of the files the process writes
  thread_affinity,     // the usable cores follow the calling thread's affinity
  byte_arguments,      // arguments are bytes, which need not be UTF-8
  utf16_command_line,  // the command line is UTF-16, which may hold unpaired surrogates
  held_open_files,     // a file held open without sharing refuses other processes
  address_space_limit, // a limit on the address space of a started program (RunOptions)
  special_files,       // symbolic links and named pipes (FIFOs) that a test may make
  fault_injection,     // system calls of a started program watched or failed (fault_library)
  pseudo_terminal,     // a started program's output on a pseudo-terminal (TerminalRun)
  unprivileged_runs,   // runs as "nobody" (RunOptions::unprivileged) reach the tests' folders
  own_program_file,    // the system tells a program its own file, whatever name started it
  linux_file_calls,    // the writer's Linux calls: renameat2's flags, folders opened by O_PATH, syncfs
};

// Empty when the system has the feature; otherwise why a test that needs
// it cannot apply here.
std::optional<std::string> lacks(Feature feature);

// Ends the test as skipped, with the reason printed, when the system lacks
// the feature (named without its enum, e.g. SKIP_WITHOUT(full_device)).
// One statement wherever a statement may stand: the if inside has an else
// of its own, so an else that follows the macro belongs to the code around
// it.
#define SKIP_WITHOUT(feature)                                                                     \
  if (const auto why_skipped = ::testing_support::lacks(::testing_support::Feature::feature); \
      !why_skipped) {                                                                             \
  } else                                                                                          \
    GTEST_SKIP() << *why_skipped

// The library that, preloaded into a started program, watches and fails
// its system calls as its environment asks (fs_faults.cpp; Feature::fault_injection).
std::string fault_library();

// The environment entry that preloads library into a started program: into
// the emulated program, not the emulator, where one starts it.
std::string preload_entry(const std::string& library);

// A full device to write to (Feature::full_device).
std::string full_device_path();

// A device that opens for reading but is no regular file.
std::string device_path();

// Makes a named pipe at path (Feature::special_files).
void make_fifo(const std::filesystem::path& path);

// Holds the calling thread to the core it runs on, where the system lets a
// thread's affinity decide (Feature::thread_affinity); false if refused.
bool hold_thread_to_one_core();

// While it lives, the files this process writes may grow to limit bytes at
// most, and a write past it fails instead of ending the process
// (Feature::file_size_limit).
class FileSizeLimit {
 public:
  explicit FileSizeLimit(std::uint64_t limit);
  ~FileSizeLimit();
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  std::uint64_t old_limit_ = 0;
  void (*old_handler_)(int) = nullptr;
};

// An existing file that this process holds open without sharing while the
// object lives: other processes can neither open, rename nor delete it
// (Feature::held_open_files).
class HeldOpenFile {
 public:
  explicit HeldOpenFile(const std::filesystem::path& path);
  ~HeldOpenFile();
  HeldOpenFile(const HeldOpenFile&) = delete;
  HeldOpenFile& operator=(const HeldOpenFile&) = delete;

 private:
  // Unused where the system has no sharing modes.
  [[maybe_unused]] std::intptr_t handle_ = -1;
};

// A path to read from that gives no byte, and no end, while the object
// lives: a named pipe with no writer (POSIX, made in dir) or whose server
// never writes (Windows). A run that reads it waits until it is killed.
class EndlessInput {
 public:
  explicit EndlessInput(const std::filesystem::path& dir);
  ~EndlessInput();
  EndlessInput(const EndlessInput&) = delete;
  EndlessInput& operator=(const EndlessInput&) = delete;

  // UTF-8, as a program argument takes it.
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  // The pipe's server end where the system has one to hold.
  [[maybe_unused]] std::intptr_t handle_ = -1;
};

}  // namespace testing_support
