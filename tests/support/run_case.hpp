// Test support: a whole run of the real binary as one row of a table. The
// row gives the files the run's folder starts with and the arguments, and
// everything the run leaves: its exact standard output, standard error and
// exit code, and every entry of the folder afterwards.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "support/run.hpp"

namespace testing_support {

// The entries of a folder, by name: a file's bytes, or for a name that
// ends in "/" a folder (its value empty, its contents not looked at).
using FolderEntries = std::map<std::string, std::string>;

struct RunCase {
  std::string what;
  FolderEntries before;
  std::vector<std::string> args;
  std::string out;
  std::string err;
  int exit_code = -1;
  // The folder's entries after the run, with the identifiers of user
  // station files blanked (without_ids).
  FolderEntries after;
};

// The entries of the folder at dir, as RunCase compares them.
FolderEntries entries_of(const std::filesystem::path& dir);

// Runs the case in a fresh folder and records every difference as a test
// failure, traced with the case's what.
void expect_run(const RunCase& c);

// The two halves of expect_run, for a test that does something to the
// folder between them: makes the entries in dir, and records every
// difference of a run in dir from the case.
void make_entries(const std::filesystem::path& dir, const FolderEntries& entries);
void expect_run_result(const RunCase& c, const std::filesystem::path& dir, const RunResult& run);

}  // namespace testing_support
