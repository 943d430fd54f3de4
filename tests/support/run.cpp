#include "support/run.hpp"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace testing_support {
namespace fs = std::filesystem;

TempDir::TempDir() {
  std::random_device device;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const fs::path candidate = fs::temp_directory_path() / ("tuvolo-test-" + std::to_string(device()));
    std::error_code error;
    if (fs::create_directory(candidate, error)) {
      path_ = candidate;
      return;
    }
  }
  throw std::runtime_error("cannot make a temporary folder");
}

TempDir::~TempDir() {
  std::error_code error;
  // Restore write access first, in case a test made a folder read-only.
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, error);
  fs::remove_all(path_, error);
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void write_file(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot write " + path.string());
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

fs::path data_path(std::string_view relative) { return fs::path(TUVOLO_TEST_DATA) / relative; }

namespace {

// Points fd at target: "closed" closes it, a path opens it for writing.
void redirect(int fd, const std::string& target) {
  if (target == "closed") {
    ::close(fd);
    return;
  }
  const int opened = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (opened < 0) ::_exit(126);
  ::dup2(opened, fd);
  ::close(opened);
}

}  // namespace

RunResult run_tuvolo(const fs::path& dir, const std::vector<std::string>& args, const RunOptions& options) {
  TempDir capture;
  const fs::path out_path = capture / "stdout";
  const fs::path err_path = capture / "stderr";
  const std::string binary = fs::absolute(TUVOLO_BINARY).string();

  std::vector<std::string> argv_text{binary};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& text : argv_text) argv.push_back(text.data());
  argv.push_back(nullptr);

  const pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    if (::chdir(dir.c_str()) != 0) ::_exit(125);
    const int null_in = ::open("/dev/null", O_RDONLY);
    ::dup2(null_in, STDIN_FILENO);
    redirect(STDOUT_FILENO, options.stdout_target.empty() ? out_path.string() : options.stdout_target);
    if (options.merge_streams) {
      ::dup2(STDOUT_FILENO, STDERR_FILENO);
    } else {
      redirect(STDERR_FILENO, options.stderr_target.empty() ? err_path.string() : options.stderr_target);
    }
    ::execv(binary.c_str(), argv.data());
    ::_exit(127);
  }

  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
  }
  RunResult result;
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  if (fs::exists(out_path)) result.out = read_file(out_path);
  if (fs::exists(err_path)) result.err = read_file(err_path);
  return result;
}

}  // namespace testing_support
