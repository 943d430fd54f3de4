/*
 * Gives the micro-benchmarks a scratch folder and a single-threaded conversion loop. The folder is
 * made on the first request and removed with its contents at normal program exit. The conversion
 * cuts the stations into batches, turns each into user stations and then draws one identifier per
 * user station, reusing the same vectors and identifier text throughout.
 */
#include "micro_support.hpp"

#include <algorithm>
#include <fstream>
#include <random>
#include <string>

#include "converter.hpp"
#include "platform.hpp"

namespace bench {
namespace {

class ScratchDir {
 public:
  ScratchDir() {
    // A random tag keeps runs at the same time out of each other's folders.
    const auto tag = std::to_string(std::random_device{}());
    path_ = std::filesystem::temp_directory_path() / ("tuvolo-micro-" + tag);
    std::filesystem::create_directories(path_);
  }
  ~ScratchDir() {
    // The overload with an error code does not throw on a failed removal, which would end the
    // program from a destructor.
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

namespace bench {

bool convert_in_batches(std::span<const radiosure::RadioSureStation> stations, std::size_t& converted) {
  // The identifier fills the last uuid_text_length characters of the placeholder, so each draw
  // overwrites that tail and leaves the prefix alone.
  constexpr std::size_t uuid_at = converter::id_placeholder.size() - converter::uuid_text_length;
  const converter::RandomSource source(platform::random_bytes);
  std::vector<std::string_view> tags;
  std::vector<screamer::UserStation> users;
  converter::IdDrawer ids(source);
  std::string id(converter::id_placeholder);
  converted = 0;
  for (std::size_t first = 0; first < stations.size(); first += radiosure::lines_per_batch) {
    const auto batch = stations.subspan(first, std::min(radiosure::lines_per_batch, stations.size() - first));
    converter::convert_stations(batch, tags, users);
    converted += users.size();
    for (std::size_t i = 0; i < users.size(); ++i) {
      if (!ids.draw(id.data() + uuid_at)) return false;
    }
  }
  return true;
}

}  // namespace bench
