#include "url.hpp"

namespace url {

// Placeholder until the full parser lands: a scheme and a colon.
bool parses(std::string_view input) { return input.find("://") != std::string_view::npos; }

}  // namespace url
