/*
 * Builds the text that tests feed to a run and the text they expect back. Input lines and expected
 * user file are made from the same "station" names and example addresses, so station_line and
 * user_file_of must change together. Identifiers are compared as 36 x's, written directly by
 * user_file_of and put over real ones by without_ids.
 */
#include "support/fixtures.hpp"

#include "tuvolo_version.hpp"

namespace testing_support {
namespace fs = std::filesystem;

fs::path data_path(std::string_view relative) { return fs::path(TUVOLO_TEST_DATA) / relative; }

std::string station_line(std::string_view name) {
  const std::string text(name);
  return text + "\thttp://" + text + ".example/\tJazz\tJapan\t-\thttp://" + text +
         ".example:8000/live\t-\t-\t-\t-\t-\n";
}

std::string list_row(std::initializer_list<std::string_view> columns, std::string_view line_end) {
  std::string line;
  for (const std::string_view* column = columns.begin(); column != columns.end(); ++column) {
    // The tab goes before each column but the first, so an empty column keeps its place and an
    // empty list gives only line_end.
    if (column != columns.begin()) line += '\t';
    line += *column;
  }
  return line += line_end;
}

std::string station_list(std::size_t count) {
  std::string text;
  // A line takes 88 bytes plus three per digit of its number (91 for "station0"), so 120 leaves
  // room.
  text.reserve(count * 120);
  for (std::size_t i = 0; i < count; ++i) text += station_line("station" + std::to_string(i));
  return text;
}

std::string user_file_of(std::size_t count) {
  std::string text = "[";
  for (std::size_t i = 0; i < count; ++i) {
    const std::string name = "station" + std::to_string(i);
    // The separator comes before each entry, so none trails the last; a count of 0 gives "[\n]".
    text += i == 0 ? "\n" : ",\n";
    text += "  {\n    \"id\": \"user:" + std::string(36, 'x') + "\",\n    \"title\": \"" + name +
            "\",\n    \"websiteUrl\": \"http://" + name +
            ".example/\",\n    \"tags\": [\n      \"Jazz\",\n      \"Japan\",\n      \"User\"\n    ],\n"
            "    \"sources\": [\n      \"http://" + name + ".example:8000/live\"\n    ]\n  }";
  }
  return text + "\n]";
}

std::string station_counts(std::uint64_t read, std::uint64_t fresh, std::uint64_t existing) {
  return "all stations's data ...... " + std::to_string(read) + "\n    found new stations ... " +
         std::to_string(fresh) + "\n    already exists ....... " + std::to_string(existing) + "\n";
}

std::string user_file_backup(int number) { return std::string(user_file) + "." + std::to_string(number); }

std::string output_to_the_writer(std::uint64_t read, std::uint64_t fresh, std::uint64_t existing) {
  // The parts stand in the order the run prints them; a test appends writer_progress or
  // written_and_done for what follows.
  return TUVOLO_VERSION_LINE + std::string(radiosure_progress) + station_counts(read, fresh, existing) +
         std::string(conversion_progress);
}

std::string without_ids(std::string text) {
  constexpr std::string_view lead = "\"user:";
  for (std::size_t at = text.find(lead); at != std::string::npos; at = text.find(lead, at + 1)) {
    // Puts 36 x's over the 36 characters after the lead, whatever they are. An identifier of
    // another length therefore still shows as a difference: a longer one leaves its tail, a
    // shorter one loses its closing quote.
    text.replace(at + lead.size(), 36, 36, 'x');
  }
  return text;
}

}  // namespace testing_support
