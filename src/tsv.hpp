// Delimited-text reader (tab-separated, no header, quoted fields).
#pragma once

#include <string>
#include <vector>

namespace tsv {

// One delivered record: its fields, quotes already removed.
struct Record {
  std::vector<std::string> fields;
};

}  // namespace tsv
