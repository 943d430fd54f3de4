// Host parsing inside the url module: bracketed IPv6 literals, opaque hosts of
// non-special schemes, and domains of special schemes (IDNA, then IPv4 when
// the domain ends in a number). Internal to url; nothing outside calls it.
#pragma once

#include <string_view>

namespace url::detail {

enum class HostKind {
  domain,  // special schemes: percent-decoded, IDNA-mapped, maybe IPv4
  opaque,  // other schemes: taken as written, forbidden host code points fail
};

// True when the URL Standard's host parser accepts text. A domain must not be
// empty; callers handle the empty host before asking.
bool host_parses(std::string_view text, HostKind kind);

}  // namespace url::detail
