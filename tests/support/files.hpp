// Test support: whole files in and out, and paths from and to UTF-8 text.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace testing_support {

std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, std::string_view bytes);

// A path from UTF-8 text, and the UTF-8 text of a path. A plain std::string
// would do on POSIX; on Windows it is read in the ANSI code page, which
// garbles names beyond ASCII.
std::filesystem::path utf8_path(std::string_view text);
std::string utf8_text(const std::filesystem::path& path);

}  // namespace testing_support
