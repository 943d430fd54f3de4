// The search for a station's web page address in its free web text: runs
// that start with "http://" or "https://" and continue over word characters
// (in the Unicode sense) and URL punctuation, the first one that parses.
#pragma once

#include <string_view>

namespace website {

inline constexpr std::string_view fallback_address = "http://127.0.0.1/";

// The first address-shaped run ("http://" or "https://" and address
// characters) that parses as a URL, as a part of text; otherwise
// fallback_address.
// Runs are found left to right without overlapping, and may start inside a
// word; only the lowercase scheme starts one.
std::string_view find_address(std::string_view text);

}  // namespace website
