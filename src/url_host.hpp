// The url module's internals, shared by its two source files and its tests.
// url_host.cpp defines the host parser (bracketed IPv6 literals, opaque
// hosts of non-special schemes, domains of special schemes with IDNA, then
// IPv4 when the domain ends in a number); url.cpp defines the two ways
// url::parses takes to its answer, common_form_accepts and full_parses.
// Nothing outside url calls these but its tests.
#pragma once

#include <cstdint>
#include <string_view>

namespace url::detail {

enum class HostKind {
  domain,  // special schemes: percent-decoded, IDNA-mapped, maybe IPv4
  opaque,  // other schemes: taken as written, forbidden host code points fail
};

// The classes of a host's bytes as a bit set. Whoever reads the host's bytes
// first collects them, so the host parser need not read them again. Every
// forbidden code point is ASCII, so a byte's class is enough.
using ByteClasses = std::uint8_t;

inline constexpr ByteClasses forbidden_host = 1;    // refused in every host
inline constexpr ByteClasses forbidden_domain = 2;  // refused in domains (a superset)
inline constexpr ByteClasses percent_sign = 4;
inline constexpr ByteClasses non_ascii = 8;
inline constexpr ByteClasses hyphen = 16;           // without one no label starts "xn--"

constexpr ByteClasses byte_classes(unsigned char byte) {
  switch (byte) {
    case 0x00: case '\t': case '\n': case '\r': case ' ': case '#': case '/': case ':':
    case '<': case '>': case '?': case '@': case '[': case '\\': case ']': case '^': case '|':
      return forbidden_host | forbidden_domain;
    case '%':
      return forbidden_domain | percent_sign;
    case '-':
      return hyphen;
    case 0x7F:
      return forbidden_domain;
    default:
      if (byte < 0x20) return forbidden_domain;
      return byte >= 0x80 ? non_ascii : 0;
  }
}

// Labels are short: a plain loop beats a call to memchr.
constexpr std::size_t find_dot(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '.') return i;
  }
  return std::string_view::npos;
}

constexpr bool starts_with_punycode_prefix(std::string_view label) {
  return label.size() >= 4 && (label[0] | 0x20) == 'x' && (label[1] | 0x20) == 'n' &&
         label[2] == '-' && label[3] == '-';
}

// True when some label of domain begins with "xn--", in any case: such a
// label needs IDNA's checks even in an ASCII domain.
constexpr bool has_punycode_label(std::string_view domain) {
  while (true) {
    if (starts_with_punycode_prefix(domain)) return true;
    const std::size_t dot = find_dot(domain);
    if (dot == std::string_view::npos) return false;
    domain.remove_prefix(dot + 1);
  }
}

// The union of the classes of all bytes of text.
ByteClasses classes_of(std::string_view text);

// True when text (what lies between "[" and "]") is an IPv6 address.
bool ipv6_parses(std::string_view text);

// True when the URL Standard's host parser accepts text, whose byte classes
// are given. A domain must not be empty; callers handle the empty host first.
bool host_parses(std::string_view text, HostKind kind, ByteClasses classes);

// True only when input is in the common form of a stream address (a
// lowercase scheme, "//", a plain ASCII host, maybe a port, then the path)
// and certainly parses. False means "not known here", not "fails".
bool common_form_accepts(std::string_view input);

// The whole basic URL parser, which decides every input. url::parses asks it
// whenever common_form_accepts cannot tell.
bool full_parses(std::string_view input);

}  // namespace url::detail
