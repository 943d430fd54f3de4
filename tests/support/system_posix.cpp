// The POSIX side of the system-dependent test support.
#include <pwd.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <stdexcept>

#include "support/run.hpp"
#include "support/system.hpp"
#include "support/temp_dir.hpp"

namespace testing_support {

// Gives the text that strerror has for the errno on Linux, followed by the number, so two failures
// that end in the same errno share one text: a missing file and a missing folder are both ENOENT,
// 2.
std::string failure_text(Failure failure) {
  switch (failure) {
    case Failure::missing_file:
    case Failure::missing_folder: return "No such file or directory (os error 2)";
    case Failure::folder_in_the_way:
    case Failure::folder_read: return "Is a directory (os error 21)";
    case Failure::full_device: return "No space left on device (os error 28)";
    case Failure::permission_denied: return "Permission denied (os error 13)";
    case Failure::file_too_large: return "File too large (os error 27)";
    case Failure::name_taken:
    case Failure::move_target_taken: return "File exists (os error 17)";
    case Failure::held_open: break;
  }
  throw std::logic_error("no such failure on POSIX");
}

int failure_number(Failure failure) {
  switch (failure) {
    case Failure::missing_file:
    case Failure::missing_folder: return ENOENT;
    case Failure::folder_in_the_way:
    case Failure::folder_read: return EISDIR;
    case Failure::full_device: return ENOSPC;
    case Failure::permission_denied: return EACCES;
    case Failure::file_too_large: return EFBIG;
    case Failure::name_taken:
    case Failure::move_target_taken: return EEXIST;
    case Failure::held_open: break;
  }
  throw std::logic_error("no such failure on POSIX");
}

bool folder_opens_for_reading() { return true; }

namespace {

// As root, a run as "nobody" works in folders under the temporary folder
// (TempDir, open to all) and starts a copy of the binary kept there: every
// folder on the way must let other users pass.
std::optional<std::string> why_nobody_cannot_run() {
  if (!running_as_root()) return std::nullopt;
  if (::getpwnam("nobody") == nullptr) return "there is no user \"nobody\" to run as";
  std::error_code error;
  std::filesystem::path folder = std::filesystem::temp_directory_path(error);
  if (error) return "there is no temporary folder: " + error.message();
  for (;; folder = folder.parent_path()) {
    struct stat status {};
    if (::stat(folder.c_str(), &status) != 0 || (status.st_mode & S_IXOTH) == 0) {
      return "the folder " + folder.string() +
             " is closed to other users, so a run as \"nobody\" cannot reach the tests' folders under it "
             "(TMPDIR names another temporary folder)";
    }
    if (folder == folder.parent_path()) return std::nullopt;
  }
}

}  // namespace

std::optional<std::string> lacks(Feature feature) {
  switch (feature) {
    case Feature::full_device:
      if (!std::filesystem::exists(full_device_path())) return "this system has no /dev/full";
      return std::nullopt;
    case Feature::thread_affinity:
    case Feature::own_program_file:
    case Feature::linux_file_calls:
#if defined(__linux__) && !defined(TUVOLO_POSIX_FALLBACKS)
      return std::nullopt;
#else
      // The portable ways of platform_posix.cpp.
      if (feature == Feature::thread_affinity) return "the usable cores are the cores online, which no affinity limits";
      if (feature == Feature::own_program_file) return "a program knows its own file only by the name that started it";
      return "the writer takes the portable POSIX calls, which these steps and their order assume otherwise";
#endif
    case Feature::file_modes:
    case Feature::file_size_limit:
    case Feature::byte_arguments:
    case Feature::special_files:
    case Feature::pseudo_terminal: return std::nullopt;
    case Feature::fault_injection:
#ifdef TUVOLO_FAULT_LIBRARY
      return std::nullopt;
#else
      return "the preloaded fault library is built for Linux only";
#endif
    case Feature::address_space_limit:
#ifdef TUVOLO_TEST_EMULATOR
      // The limit would hold the emulator, which reserves the whole address
      // space of the emulated program up front, not the program.
      return "the program runs in an emulator, whose own address space the limit would hold";
#else
      return std::nullopt;
#endif
    case Feature::utf16_command_line:
      return "a POSIX command line is bytes: unpaired UTF-16 surrogates exist only on Windows";
    case Feature::held_open_files:
      return "POSIX has no sharing modes: an open file never keeps another process from opening or renaming it";
    case Feature::unprivileged_runs: return why_nobody_cannot_run();
  }
  return "unknown feature";
}

std::string fault_library() {
#ifdef TUVOLO_FAULT_LIBRARY
  // Runs as "nobody" preload it too, and the build folder may be closed to
  // other users: the first use copies it into a folder of its own under the
  // temporary folder, open to all, which goes when the test program ends.
  struct Copy {
    TempDir dir;
    std::string path;
    Copy() {
      const std::filesystem::path library(TUVOLO_FAULT_LIBRARY);
      const std::filesystem::path copy = dir / library.filename().string();
      std::filesystem::copy_file(library, copy);
      std::filesystem::permissions(copy, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                             std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                                             std::filesystem::perms::others_exec);
      path = copy.string();
    }
  };
  static const Copy copy;
  return copy.path;
#else
  throw std::logic_error("no fault library here");
#endif
}

std::string preload_entry(const std::string& library) {
#ifdef TUVOLO_TEST_EMULATOR
  // qemu-user sets these for the emulated program only; its own loader
  // would refuse a library of the other architecture.
  return "QEMU_SET_ENV=LD_PRELOAD=" + library;
#else
  return "LD_PRELOAD=" + library;
#endif
}

std::string full_device_path() { return "/dev/full"; }

std::string device_path() { return "/dev/zero"; }

// The umask takes bits away from 0666. mkfifo does not replace an existing entry, so a path
// already in use ends in the exception.
void make_fifo(const std::filesystem::path& path) {
  if (::mkfifo(path.c_str(), 0666) != 0) throw std::runtime_error("mkfifo failed");
}

// Pins the calling thread (pid 0) to the core it is running on at this moment. Threads it creates
// and programs it starts later inherit the mask, and nothing here restores the old one.
bool hold_thread_to_one_core() {
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(static_cast<unsigned>(sched_getcpu()), &one);
  return sched_setaffinity(0, sizeof one, &one) == 0;
}

// SIGXFSZ would end the process at the limit; ignored, the write fails with
// EFBIG instead.
FileSizeLimit::FileSizeLimit(std::uint64_t limit) {
  rlimit current{};
  // Read first so that the hard limit goes back unchanged in setrlimit. Lowering just the soft
  // limit lets the destructor raise it again without privilege. Both the limit and the ignored
  // signal pass to programs started meanwhile.
  if (getrlimit(RLIMIT_FSIZE, &current) != 0) throw std::runtime_error("getrlimit failed");
  old_limit_ = current.rlim_cur;
  old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
  current.rlim_cur = static_cast<rlim_t>(limit);
  if (setrlimit(RLIMIT_FSIZE, &current) != 0) throw std::runtime_error("setrlimit failed");
}

// Undoes the constructor in reverse: the limit is lifted before the old handler returns, so
// SIGXFSZ stays ignored for as long as the low limit holds.
FileSizeLimit::~FileSizeLimit() {
  rlimit current{};
  getrlimit(RLIMIT_FSIZE, &current);
  current.rlim_cur = static_cast<rlim_t>(old_limit_);
  setrlimit(RLIMIT_FSIZE, &current);
  std::signal(SIGXFSZ, old_handler_);
}

HeldOpenFile::HeldOpenFile(const std::filesystem::path&) { throw std::logic_error("no sharing modes on POSIX"); }

HeldOpenFile::~HeldOpenFile() = default;

// Opening a FIFO for reading blocks until someone opens it for writing, and nothing here does. The
// FIFO stays in dir after this object goes, so it is removed along with dir.
EndlessInput::EndlessInput(const std::filesystem::path& dir) : path_((dir / "endless-input").string()) {
  make_fifo(path_);
}

EndlessInput::~EndlessInput() = default;

}  // namespace testing_support
