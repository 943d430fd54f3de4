#include "url.hpp"

#include "ascii.hpp"
#include "bytes.hpp"
#include "url_host.hpp"
#include "url_scan.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <string>


// The basic URL parser's states, followed only as far as success or failure
// can still change. Once the path starts nothing can fail any more (paths,
// queries and fragments only percent-encode), so the rest is never read.
// Positions are byte offsets: every character the states compare against is
// ASCII, so bytes and code points give the same answers.

namespace url {
namespace {

using detail::ByteClasses;
using detail::HostKind;

constexpr bool is_c0_control_or_space(char c) { return static_cast<unsigned char>(c) <= 0x20; }

constexpr bool is_slash(char c) { return c == '/' || c == '\\'; }

// ---------------------------------------------------------------------------
// Input clean-up: leading and trailing C0 controls and spaces go, and ASCII
// tabs and newlines go wherever they are.

std::string_view trim_c0_control_or_space(std::string_view text) {
  while (!text.empty() && is_c0_control_or_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_c0_control_or_space(text.back())) text.remove_suffix(1);
  return text;
}

constexpr bool is_tab_or_newline(char c) { return c == '\t' || c == '\n' || c == '\r'; }

// Nonzero when some byte of the eight at text + offset is below 0x0E, the
// range that holds tab (0x09), line feed (0x0A) and carriage return (0x0D).
std::uint64_t bytes_below_0e(std::string_view text, std::size_t offset) {
  return bytes::below(bytes::load_word(text.data() + offset), 0x0E);
}

// Eight bytes at a time, without a branch per word: the common address has no
// byte below 0x0E at all, and only one that has is looked at byte by byte.
bool contains_tab_or_newline(std::string_view text) {
  if (text.size() >= 8) {
    std::uint64_t below = bytes_below_0e(text, text.size() - 8);
    for (std::size_t i = 0; i + 8 <= text.size(); i += 8) below |= bytes_below_0e(text, i);
    if (below == 0) return false;
  }
  return std::ranges::any_of(text, is_tab_or_newline);
}

std::string without_tab_or_newline(std::string_view text) {
  std::string cleaned;
  cleaned.reserve(text.size());
  for (const char c : text) {
    if (!is_tab_or_newline(c)) cleaned.push_back(c);
  }
  return cleaned;
}

// ---------------------------------------------------------------------------
// Scheme start and scheme states.

constexpr std::array<bool, 256> make_scheme_bytes() {
  std::array<bool, 256> bytes{};
  for (std::size_t b = 0; b < bytes.size(); ++b) {
    const char c = static_cast<char>(b);
    bytes[b] = ascii::is_alpha(c) || ascii::is_digit(c) || c == '+' || c == '-' || c == '.';
  }
  return bytes;
}

constexpr std::array<bool, 256> scheme_bytes = make_scheme_bytes();

// The length of the scheme before the first ":", or 0 when the text has no
// scheme (the no-scheme state, which fails without a base URL).
std::size_t scheme_length(std::string_view text) {
  if (text.empty() || !ascii::is_alpha(text[0])) return 0;
  for (std::size_t i = 1; i < text.size(); ++i) {
    if (!scheme_bytes[static_cast<unsigned char>(text[i])]) return text[i] == ':' ? i : 0;
  }
  return 0;
}

enum class SchemeKind { file, special, other };

// Scheme characters are letters, digits, "+", "-" and ".": setting bit 0x20
// lowercases the letters and turns no other scheme character into a letter.
bool equals_lowered(std::string_view scheme, std::string_view lower) {
  for (std::size_t i = 0; i < lower.size(); ++i) {
    if (static_cast<char>(scheme[i] | 0x20) != lower[i]) return false;
  }
  return true;
}

SchemeKind classify_scheme(std::string_view scheme) {
  switch (scheme.size()) {
    case 2:
      return equals_lowered(scheme, "ws") ? SchemeKind::special : SchemeKind::other;
    case 3:
      return equals_lowered(scheme, "wss") || equals_lowered(scheme, "ftp") ? SchemeKind::special
                                                                            : SchemeKind::other;
    case 4:
      if (equals_lowered(scheme, "http")) return SchemeKind::special;
      return equals_lowered(scheme, "file") ? SchemeKind::file : SchemeKind::other;
    case 5:
      return equals_lowered(scheme, "https") ? SchemeKind::special : SchemeKind::other;
    default:
      return SchemeKind::other;
  }
}

// ---------------------------------------------------------------------------
// The bytes of an authority, read once: each byte's role in the authority
// and host states, and its host classes for the host parser.

enum class Role : std::uint8_t {
  plain,
  end,        // "/", "?" and "#" end every authority
  backslash,  // ends the authority of special schemes, and every file host
  at,
  colon,
  open_bracket,
  close_bracket,
};

struct ByteInfo {
  Role role = Role::plain;
  ByteClasses classes = 0;
};

constexpr Role role_of(char c) {
  switch (c) {
    case '/': case '?': case '#': return Role::end;
    case '\\': return Role::backslash;
    case '@': return Role::at;
    case ':': return Role::colon;
    case '[': return Role::open_bracket;
    case ']': return Role::close_bracket;
    default: return Role::plain;
  }
}

constexpr std::array<ByteInfo, 256> make_byte_info() {
  std::array<ByteInfo, 256> info{};
  for (std::size_t b = 0; b < info.size(); ++b) {
    info[b] = {role_of(static_cast<char>(b)), detail::byte_classes(static_cast<unsigned char>(b))};
  }
  return info;
}

constexpr std::array<ByteInfo, 256> byte_info = make_byte_info();

const ByteInfo& info_of(char c) { return byte_info[static_cast<unsigned char>(c)]; }

// ---------------------------------------------------------------------------
// Port state: ASCII digits up to the end of the authority, at most 65535;
// empty is allowed.

bool port_parses(std::string_view digits) {
  std::uint32_t value = 0;
  for (const char c : digits) {
    if (!ascii::is_digit(c)) return false;
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
    if (value > 65535) return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Authority, host and port states.

// Where the authority state and the host state divide an authority.
struct AuthorityParts {
  std::size_t end = 0;         // first byte after the authority
  std::size_t host_start = 0;  // first byte after the last "@", or 0
  std::size_t host_end = 0;    // the port's ":", or end
  ByteClasses host_classes = 0;
};

// One pass: the userinfo ends at the last "@"; the host ends at the first ":"
// after it that is outside square brackets.
AuthorityParts split_authority(std::string_view text, bool special) {
  AuthorityParts parts;
  bool inside_brackets = false;
  bool in_port = false;
  ByteClasses classes = 0;
  std::size_t i = 0;
  for (; i < text.size(); ++i) {
    const ByteInfo& info = info_of(text[i]);
    if (info.role != Role::plain) {
      if (info.role == Role::end || (info.role == Role::backslash && special)) break;
      if (info.role == Role::at) {
        parts.host_start = i + 1;
        inside_brackets = in_port = false;
        classes = 0;
        continue;
      }
      if (info.role == Role::colon && !inside_brackets && !in_port) {
        in_port = true;
        parts.host_end = i;
        parts.host_classes = classes;
        // Port digits play no role and have no class: pass them in one go.
        while (i + 1 < text.size() && ascii::is_digit(text[i + 1])) ++i;
        continue;
      }
      if (info.role == Role::open_bracket) inside_brackets = true;
      if (info.role == Role::close_bracket) inside_brackets = false;
    }
    classes |= info.classes;
  }
  parts.end = i;
  if (!in_port) {
    parts.host_end = i;
    parts.host_classes = classes;
  }
  return parts;
}

// Something must follow an "@"; a port needs a host in every scheme, and
// special schemes need a host always.
bool authority_parses(std::string_view text, bool special) {
  const AuthorityParts parts = split_authority(text, special);
  const bool has_port = parts.host_end < parts.end;
  const std::string_view host = text.substr(parts.host_start, parts.host_end - parts.host_start);
  if (parts.host_start > 0 && parts.host_start == parts.end) return false;
  if (host.empty() && (has_port || special)) return false;
  const HostKind kind = special ? HostKind::domain : HostKind::opaque;
  if (!detail::host_parses(host, kind, parts.host_classes)) return false;
  return !has_port || port_parses(text.substr(parts.host_end + 1, parts.end - parts.host_end - 1));
}

// ---------------------------------------------------------------------------
// File state, file slash state and file host state.

constexpr bool is_windows_drive_letter(std::string_view text) {
  return text.size() == 2 && ascii::is_alpha(text[0]) && (text[1] == ':' || text[1] == '|');
}

bool file_parses(std::string_view after_scheme) {
  // Without two slashes of either kind there is no host, only a path.
  if (after_scheme.size() < 2 || !is_slash(after_scheme[0]) || !is_slash(after_scheme[1])) {
    return true;
  }
  const std::string_view rest = after_scheme.substr(2);
  ByteClasses classes = 0;
  std::size_t end = 0;
  for (; end < rest.size(); ++end) {
    const ByteInfo& info = info_of(rest[end]);
    if (info.role == Role::end || info.role == Role::backslash) break;
    classes |= info.classes;
  }
  const std::string_view host = rest.substr(0, end);
  // An empty host is allowed here, and a drive letter such as "C:" starts the
  // path instead of being a host.
  if (host.empty() || is_windows_drive_letter(host)) return true;
  return detail::host_parses(host, HostKind::domain, classes);
}

// ---------------------------------------------------------------------------

bool special_parses(std::string_view after_scheme) {
  // Special authority slashes and ignore-slashes states: any run of "/" and
  // "\" before the authority is skipped.
  while (!after_scheme.empty() && is_slash(after_scheme.front())) after_scheme.remove_prefix(1);
  return authority_parses(after_scheme, true);
}

bool other_parses(std::string_view after_scheme) {
  // Path-or-authority state: only "//" starts an authority; anything else is
  // a path (or an opaque path), which never fails.
  if (!after_scheme.starts_with("//")) return true;
  return authority_parses(after_scheme.substr(2), false);
}

bool cleaned_parses(std::string_view text) {
  const std::size_t scheme_end = scheme_length(text);
  if (scheme_end == 0) return false;
  const std::string_view after_scheme = text.substr(scheme_end + 1);
  switch (classify_scheme(text.substr(0, scheme_end))) {
    case SchemeKind::file:
      return file_parses(after_scheme);
    case SchemeKind::special:
      return special_parses(after_scheme);
    case SchemeKind::other:
      return other_parses(after_scheme);
  }
  return false;
}

// ---------------------------------------------------------------------------
// The common form of a stream address, decided in one pass: a lowercase
// scheme, "//", a host of lowercase letters, digits, "-" and "." (or an IPv6
// literal), an optional port of digits, then "/", "?", "#" or the end.
// Nothing in it needs trimming, tab removal, percent-decoding, IDNA or a
// userinfo split, and what follows it is the path, which never fails. This
// path only ever accepts; anything else is left to the full parser.
//
// The host is read sixteen bytes at a time with SSE2 and eight at a time in
// a 64-bit word elsewhere: each byte's kind becomes a bit of a mask, so a
// block costs a few arithmetic steps instead of a table look-up and a
// branch per byte.

using scan::CommonHost;
using scan::word_at;
using scan::active::common_ipv4_accepts;
using scan::active::scan_common_host;

// A common host that the domain parser certainly accepts: no "xn--" label
// for IDNA to check, and either a last label that cannot be a number
// (numbers start with a digit) or a plain dotted IPv4 address. A final dot
// is left to the full parser.
bool common_domain_accepts(std::string_view text, std::size_t start, const CommonHost& host) {
  if (host.last_label == host.end) return false;
  const std::string_view name = text.substr(start, host.end - start);
  if (ascii::is_digit(text[host.last_label])) return common_ipv4_accepts(text, start, host.end);
  return !host.hyphens || !detail::has_punycode_label(name);
}

// The length of the run of ASCII digits at offset (< text.size()), or more
// than 5 when it is longer than that.
std::size_t digit_run(std::string_view text, std::size_t offset) {
  const std::uint64_t word = word_at(text, offset);
  const std::uint64_t digits = bytes::in_range(word & ~bytes::high_bits, '0', '9');
  const std::uint64_t non_digits = (digits ^ bytes::high_bits) | (word & bytes::high_bits);
  return static_cast<std::size_t>(std::countr_zero(non_digits)) / 8;
}

// "/", "?" and "#": the authority ends and the path, query or fragment
// begins. One test on a mask instead of three comparisons.
constexpr bool starts_path(char c) {
  constexpr std::uint64_t path_starts = (1ULL << '/') | (1ULL << '?') | (1ULL << '#');
  const auto byte = static_cast<unsigned char>(c);
  return byte < 64 && ((path_starts >> byte) & 1) != 0;
}

// Where the host of a common form starts (after "scheme://"), or 0 when the
// text does not start like one. The scheme is lowercase letters only.
struct CommonScheme {
  std::size_t host_start = 0;
  bool special = false;
};

CommonScheme common_scheme(std::string_view text) {
  // "http://" and "https://", as one comparison each.
  constexpr std::uint64_t http_word = 0x00'2F'2F'3A'70'74'74'68ULL;  // "http://", first byte lowest
  constexpr std::uint64_t https_word = 0x2F'2F'3A'73'70'74'74'68ULL;
  const std::uint64_t first = word_at(text, 0);
  const bool https = first == https_word;
  if (https | ((first & 0x00FF'FFFF'FFFF'FFFFULL) == http_word)) return {7 + std::size_t{https}, true};

  std::size_t i = 0;
  while (i < text.size() && text[i] >= 'a' && text[i] <= 'z') ++i;
  if (i == 0 || text.substr(i).substr(0, 3) != "://") return {};
  const SchemeKind kind = classify_scheme(text.substr(0, i));
  if (kind == SchemeKind::file) return {};
  return {i + 3, kind == SchemeKind::special};
}

// The end of the host of a common form, or 0 when it is not one that
// certainly parses. Hosts of other schemes are opaque: common bytes are
// never forbidden there, and an IPv6 literal is read as in special schemes.
std::size_t common_host_end(std::string_view text, const CommonScheme& scheme) {
  const std::size_t start = scheme.host_start;
  if (start < text.size() && text[start] == '[') {
    // Only hex digits, ":" and "." pass the IPv6 parser, and none of them
    // ends the authority or the host inside brackets; what follows "]"
    // must end the host.
    const std::size_t close = text.find(']', start + 1);
    if (close == std::string_view::npos ||
        !detail::ipv6_parses(text.substr(start + 1, close - start - 1))) {
      return 0;
    }
    const std::size_t end = close + 1;
    if (end == text.size()) return end;
    return text[end] == ':' || starts_path(text[end]) ? end : 0;
  }
  const CommonHost host = scan_common_host(text, start);
  if (host.end == start) return 0;
  if (scheme.special && !common_domain_accepts(text, start, host)) return 0;
  return host.end;
}

}  // namespace

namespace detail {

bool common_form_accepts(std::string_view input) {
  if (input.size() < 8) return false;
  const CommonScheme scheme = common_scheme(input);
  if (scheme.host_start == 0) return false;
  std::size_t i = common_host_end(input, scheme);
  if (i == 0) return false;
  if (i == input.size()) return true;
  // The port: digits after ":", at most 65535 (equally long digit strings
  // compare as their numbers do). Without a ":" the run is empty, as the
  // byte that ended the host is no digit; so there is no branch on it.
  i += input[i] == ':' ? 1 : 0;
  if (i == input.size()) return true;
  const std::size_t digits = digit_run(input, i);
  if (digits > 5 || (digits == 5 && input.substr(i, 5) > "65535")) return false;
  i += digits;
  if (i == input.size()) return true;
  return starts_path(input[i]);
}

bool full_parses(std::string_view input) {
  const std::string_view trimmed = trim_c0_control_or_space(input);
  if (!contains_tab_or_newline(trimmed)) return cleaned_parses(trimmed);
  return cleaned_parses(without_tab_or_newline(trimmed));
}

}  // namespace detail

bool parses(std::string_view input) {
  return detail::common_form_accepts(input) || detail::full_parses(input);
}

}  // namespace url
