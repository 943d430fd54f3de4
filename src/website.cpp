#include "website.hpp"

namespace website {

std::string find_address(std::string_view) { return std::string(fallback_address); }

}  // namespace website
