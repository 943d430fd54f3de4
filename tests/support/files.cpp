// The file helpers of the test support, the same on every system.
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include "support/run.hpp"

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
  // Restore write access first, in case a test made a folder or a file
  // read-only: a folder without it keeps its entries, and on Windows a file
  // with the read-only attribute cannot be deleted. A folder is given access
  // as the walk reaches it, before the walk goes into it.
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, error);
  for (auto entry = fs::recursive_directory_iterator(path_, fs::directory_options::skip_permission_denied, error);
       !error && entry != fs::recursive_directory_iterator(); entry.increment(error)) {
    std::error_code ignored;
    fs::permissions(entry->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
  }
  fs::remove_all(path_, error);
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + utf8_text(path));
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void write_file(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot write " + utf8_text(path));
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

fs::path data_path(std::string_view relative) { return fs::path(TUVOLO_TEST_DATA) / relative; }

std::string station_line(std::string_view name) {
  const std::string text(name);
  return text + "\thttp://" + text + ".example/\tJazz\tJapan\t-\thttp://" + text +
         ".example:8000/live\t-\t-\t-\t-\t-\n";
}

std::string station_list(std::size_t count) {
  std::string text;
  text.reserve(count * 120);
  for (std::size_t i = 0; i < count; ++i) text += station_line("station" + std::to_string(i));
  return text;
}

std::string without_ids(std::string text) {
  constexpr std::string_view lead = "\"user:";
  for (std::size_t at = text.find(lead); at != std::string::npos; at = text.find(lead, at + 1)) {
    text.replace(at + lead.size(), 36, 36, 'x');
  }
  return text;
}

fs::path utf8_path(std::string_view text) { return fs::path(std::u8string(text.begin(), text.end())); }

std::string utf8_text(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

}  // namespace testing_support
