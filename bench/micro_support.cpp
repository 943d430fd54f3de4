/*
 * Makes one randomly tagged folder under the system's temporary directory on the first request,
 * and hands out its path until static objects are destroyed at exit. A written file is already
 * closed when the caller gets its path.
 */
#include "micro_support.hpp"

#include <fstream>
#include <random>
#include <string>

namespace bench {
namespace {

class ScratchDir {
 public:
  ScratchDir() {
    const auto tag = std::to_string(std::random_device{}());
    path_ = std::filesystem::temp_directory_path() / ("tuvolo-micro-" + tag);
    std::filesystem::create_directories(path_);
  }
  ~ScratchDir() {
    // An exception leaving a destructor would end the program, so a failed removal is ignored.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace

const std::filesystem::path& scratch_dir() {
  static const ScratchDir dir;
  return dir.path();
}

std::filesystem::path write_scratch_file(std::string_view name, std::string_view bytes) {
  const auto path = scratch_dir() / name;
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return path;
}

}  // namespace bench
