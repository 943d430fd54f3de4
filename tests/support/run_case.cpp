/*
 * Plays a RunCase: fills a folder, runs the binary there, then compares its output, exit code and
 * the folder's entries with the row.
 */
#include "support/run_case.hpp"

#include <gtest/gtest.h>

#include "support/files.hpp"
#include "support/fixtures.hpp"
#include "support/temp_dir.hpp"

namespace testing_support {
namespace fs = std::filesystem;

void make_entries(const fs::path& dir, const FolderEntries& entries) {
  // The map's order puts "a/" before "a/b", so a folder listed as an entry exists before the files
  // inside it are written.
  for (const auto& [name, bytes] : entries) {
    if (name.ends_with('/')) {
      fs::create_directory(dir / utf8_path(name.substr(0, name.size() - 1)));
    } else {
      write_file(dir / utf8_path(name), bytes);
    }
  }
}

FolderEntries entries_of(const fs::path& dir) {
  FolderEntries entries;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
    const std::string name = utf8_text(entry.path().filename());
    if (entry.is_directory()) {
      entries.emplace(name + "/", "");
    } else {
      // Blanking applies to every file, so the expected bytes in after must carry the 36 x's too.
      entries.emplace(name, without_ids(read_file(entry.path())));
    }
  }
  return entries;
}

void expect_run_result(const RunCase& c, const fs::path& dir, const RunResult& run) {
  SCOPED_TRACE(c.what);
  // EXPECT, not ASSERT, lets the later comparisons run after a mismatch, so one failure shows all
  // differences.
  EXPECT_EQ(run.out, c.out);
  EXPECT_EQ(run.err, c.err);
  EXPECT_EQ(run.exit_code, c.exit_code);
  EXPECT_EQ(entries_of(dir), c.after);
}

void expect_run(const RunCase& c) {
  TempDir dir;
  make_entries(dir.path(), c.before);
  expect_run_result(c, dir.path(), run_tuvolo(dir.path(), c.args));
}

}  // namespace testing_support
