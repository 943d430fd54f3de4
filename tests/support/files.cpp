/*
 * Moves whole files between disk and strings as exact bytes, and converts paths to and from UTF-8
 * text, which the error messages here also use.
 */
#include "support/files.hpp"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace testing_support {
namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + utf8_text(path));
  std::ostringstream text;
  // An empty file puts nothing in and sets text's failbit, but str() still returns the empty
  // string.
  text << in.rdbuf();
  return text.str();
}

void write_file(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot write " + utf8_text(path));
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Flushes the buffered bytes, so the file is complete before its permissions change.
  out.close();
  // Readable by all, whatever the umask, as the runs made as "nobody" read
  // these files too.
  fs::permissions(path, fs::perms::group_read | fs::perms::others_read, fs::perm_options::add);
}

fs::path utf8_path(std::string_view text) { return fs::path(std::u8string(text.begin(), text.end())); }

std::string utf8_text(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

}  // namespace testing_support
