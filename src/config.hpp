// The settings of one run, read from the command line, and the genre and
// nation pattern lists that choose which stations are taken.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "failure.hpp"
#include "tuvolo_version.hpp"

namespace config {

enum class PatternKind { none, include, exclude };

// A comma-separated list of literal texts with the sense it is meant in.
// A text matches when one of the items occurs in it; the items are never
// wildcards, never trimmed, and an empty item occurs in every text.
class PatternList {
 public:
  PatternList() = default;  // kind none: admits everything

  // Failure: "empty string not allowed" for an empty text of kind include or
  // exclude. The text is ignored for kind none.
  static failure::Result<PatternList> build(PatternKind kind, std::string_view text);

  PatternKind kind() const noexcept { return kind_; }

  // True when one of the items occurs in text. Allocates nothing.
  bool matches(std::string_view text) const noexcept;

  // The selection decision: none admits all, include admits a match,
  // exclude admits a non-match.
  bool admits(std::string_view text) const noexcept;

 private:
  PatternKind kind_ = PatternKind::none;
  std::vector<std::string> items_;
  bool has_empty_item_ = false;
};

inline constexpr std::string_view version_line = project_version_line;

// The English and Japanese help texts, from the leading line feed to the end
// of the last line (without the final line feed of the printing).
extern const std::string_view english_help;
extern const std::string_view japanese_help;

struct Config;

// The arguments asked for a help or version text, which from_args has
// printed: the run ends there, successfully.
struct TextShown {};

// What the command line asks for: a run with its settings, or nothing more.
using Request = std::variant<Config, TextShown>;

struct Config {
  std::string default_list_path = "stations.json";
  std::string radiosure_path = "stations-2022-03-07.rsd";
  std::string user_file_path = "ScreamerStations.json";
  PatternList genre_patterns;
  PatternList nation_patterns;

  // Reads the arguments (program name first), printing warnings, help and
  // the version line. Failure: the message of a pattern list that could not
  // be built, or "out of memory".
  static failure::Result<Request> from_args(std::vector<std::string> args);
};

}  // namespace config
