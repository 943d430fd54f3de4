// Shared set-up of the micro-benchmarks: a scratch folder for files that a
// benchmark reads or writes, removed when the program ends.
#pragma once

#include <filesystem>
#include <string_view>

namespace bench {

const std::filesystem::path& scratch_dir();

// Writes bytes to a file of that name in the scratch folder; returns its path.
std::filesystem::path write_scratch_file(std::string_view name, std::string_view bytes);

}  // namespace bench
