#include "url_host.hpp"

#include "ascii.hpp"
#include "utf8.hpp"

#include <unicode/uidna.h>

#include <algorithm>
#include <array>
#include <cassert>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <string>

namespace url::detail {
namespace {

constexpr std::array<ByteClasses, 256> make_class_table() {
  std::array<ByteClasses, 256> table{};
  for (std::size_t b = 0; b < table.size(); ++b) {
    table[b] = byte_classes(static_cast<unsigned char>(b));
  }
  return table;
}

constexpr std::array<ByteClasses, 256> class_table = make_class_table();

// ---------------------------------------------------------------------------
// IPv6 (the text between the brackets). Only the shape decides success, so
// the pieces' values are not kept.

// The dotted IPv4 tail of an IPv6 address: four decimal numbers 0 to 255
// without leading zeros, and nothing after them.
bool ipv4_in_ipv6_parses(std::string_view text) {
  int numbers_seen = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    if (numbers_seen > 0) {
      if (text[i] != '.' || numbers_seen >= 4) return false;
      ++i;
    }
    if (i >= text.size() || !ascii::is_digit(text[i])) return false;
    int piece = -1;
    for (; i < text.size() && ascii::is_digit(text[i]); ++i) {
      if (piece == 0) return false;  // a leading zero
      piece = (piece < 0 ? 0 : piece * 10) + (text[i] - '0');
      if (piece > 255) return false;
    }
    ++numbers_seen;
  }
  return numbers_seen == 4;
}

}  // namespace

bool ipv6_parses(std::string_view text) {
  const std::size_t n = text.size();
  std::size_t i = 0;
  int piece_index = 0;
  bool compressed = false;
  if (i < n && text[i] == ':') {
    if (i + 1 >= n || text[i + 1] != ':') return false;
    i += 2;
    ++piece_index;
    compressed = true;
  }
  while (i < n) {
    if (piece_index == 8) return false;
    if (text[i] == ':') {
      if (compressed) return false;
      ++i;
      ++piece_index;
      compressed = true;
      continue;
    }
    std::size_t length = 0;
    while (length < 4 && i < n && ascii::is_hex_digit(text[i])) {
      ++i;
      ++length;
    }
    if (i < n && text[i] == '.') {
      // The digits just read start an IPv4 tail, which takes two pieces.
      if (length == 0 || piece_index > 6) return false;
      if (!ipv4_in_ipv6_parses(text.substr(i - length))) return false;
      piece_index += 2;
      break;
    }
    if (i < n) {
      if (text[i] != ':') return false;
      ++i;
      if (i == n) return false;  // a single trailing ":"
    }
    ++piece_index;
  }
  return compressed || piece_index == 8;
}

namespace {

// ---------------------------------------------------------------------------
// IPv4, for domains that end in a number.

// One dot-separated part: decimal, octal after a leading "0", hexadecimal
// after "0x" or "0X" ("0x" alone is zero). Nothing when the part is not a
// number. Values are held at 2^32 once they reach it: every range check fails
// such a value anyway, and the cap keeps long digit runs from overflowing.
std::optional<std::uint64_t> ipv4_number(std::string_view part) {
  if (part.empty()) return std::nullopt;
  int radix = 10;
  if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
    part.remove_prefix(2);
    radix = 16;
  } else if (part.size() >= 2 && part[0] == '0') {
    part.remove_prefix(1);
    radix = 8;
  }
  constexpr std::uint64_t value_cap = std::uint64_t{1} << 32;
  std::uint64_t value = 0;
  for (const char c : part) {
    const int digit = ascii::hex_value(c);
    if (digit < 0 || digit >= radix) return std::nullopt;
    value = std::min(value * static_cast<unsigned>(radix) + static_cast<unsigned>(digit), value_cap);
  }
  return value;
}

// The last label, ignoring one empty label after a final dot.
std::string_view last_label(std::string_view domain) {
  if (domain.ends_with('.')) domain.remove_suffix(1);
  std::size_t start = domain.size();
  while (start > 0 && domain[start - 1] != '.') --start;
  return domain.substr(start);
}

bool ends_in_a_number(std::string_view domain) {
  const std::string_view last = last_label(domain);
  // Decimal, octal and "0x" forms all start with a digit: most domains stop here.
  if (last.empty() || !ascii::is_digit(last[0])) return false;
  if (std::ranges::all_of(last, ascii::is_digit)) return true;
  return ipv4_number(last).has_value();
}

// One to four numbers; all but the last at most 255, and the last fills the
// bytes that are left.
bool ipv4_parses(std::string_view domain) {
  if (domain.ends_with('.')) domain.remove_suffix(1);
  int count = 0;
  while (true) {
    if (++count > 4) return false;
    const std::size_t dot = find_dot(domain);
    const std::optional<std::uint64_t> number = ipv4_number(domain.substr(0, dot));
    if (!number) return false;
    if (dot == std::string_view::npos) {
      return *number < (std::uint64_t{1} << (8 * (5 - count)));
    }
    if (*number > 255) return false;
    domain.remove_prefix(dot + 1);
  }
}

// ---------------------------------------------------------------------------
// Domains.

std::string percent_decode(std::string_view text) {
  std::string decoded;
  decoded.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && ascii::is_hex_digit(text[i + 1]) &&
        ascii::is_hex_digit(text[i + 2])) {
      decoded.push_back(static_cast<char>(ascii::hex_value(text[i + 1]) * 16 + ascii::hex_value(text[i + 2])));
      i += 2;
    } else {
      decoded.push_back(text[i]);
    }
  }
  return decoded;
}

// ICU reports a failed allocation as a status. Taken for a refused host, it
// would turn a shortage of memory into a different answer; it is raised as
// the allocator's own failure instead, which ends the stage that asked.
// (A failed open then is not kept either: the next call tries again.)
void throw_if_out_of_memory(UErrorCode status) {
  if (status == U_MEMORY_ALLOCATION_ERROR) throw std::bad_alloc();
}

struct IdnaCloser {
  void operator()(UIDNA* idna) const noexcept { uidna_close(idna); }
};

// The UTS #46 processor with the URL Standard's settings: nontransitional,
// CheckBidi and CheckJoiners on, STD3 rules off. Opened on first use and kept
// for the whole run; null when ICU cannot open it.
const UIDNA* uts46() {
  static const std::unique_ptr<UIDNA, IdnaCloser> idna = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UIDNA, IdnaCloser> opened(
        uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII |
                            UIDNA_NONTRANSITIONAL_TO_UNICODE,
                        &status));
    throw_if_out_of_memory(status);
    if (U_FAILURE(status)) opened.reset();
    return opened;
  }();
  return idna.get();
}

// ICU always reports these; they belong to CheckHyphens and VerifyDnsLength,
// which the URL Standard switches off.
constexpr std::uint32_t ignored_idna_errors =
    UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG | UIDNA_ERROR_DOMAIN_NAME_TOO_LONG |
    UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;

constexpr std::size_t icu_length_limit =
    static_cast<std::size_t>(std::numeric_limits<int32_t>::max());

// One of ICU's UTF-8 name conversions into a string that grows once if the
// first guess is too small. Nothing when ICU fails outright.
template <typename Convert>
std::optional<std::string> convert_name(const UIDNA* idna, std::string_view name, Convert convert,
                                        UIDNAInfo& info) {
  std::string out(std::max<std::size_t>(64, name.size() * 2), '\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode status = U_ZERO_ERROR;
    info = UIDNA_INFO_INITIALIZER;
    const int32_t length = convert(idna, name.data(), static_cast<int32_t>(name.size()), out.data(),
                                   static_cast<int32_t>(out.size()), &info, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR && length >= 0) {
      out.resize(static_cast<std::size_t>(length));
      continue;
    }
    throw_if_out_of_memory(status);
    if (U_FAILURE(status)) return std::nullopt;
    out.resize(static_cast<std::size_t>(length));
    return out;
  }
  return std::nullopt;
}

// With CheckHyphens off, UTS #46 still refuses a label that begins with
// "xn--" once decoded ("xn--xn---3ra" decodes to "xn--\u00FC"). ICU reports
// that only as a hyphen error, which is masked, so the name is decoded again
// to look at its labels.
bool has_decoded_punycode_prefix(const UIDNA* idna, std::string_view ascii) {
  UIDNAInfo info;
  const std::optional<std::string> unicode =
      convert_name(idna, ascii, uidna_nameToUnicodeUTF8, info);
  return !unicode.has_value() || has_punycode_label(*unicode);
}

// Unicode ToASCII of valid UTF-8, or nothing when it records an error that
// counts (or ICU is unusable, which refuses the host rather than guess).
std::optional<std::string> idna_to_ascii(std::string_view utf8_domain) {
  const UIDNA* idna = uts46();
  if (idna == nullptr || utf8_domain.size() > icu_length_limit / 4) return std::nullopt;
  UIDNAInfo info;
  std::optional<std::string> ascii = convert_name(idna, utf8_domain, uidna_nameToASCII_UTF8, info);
  if (!ascii || (info.errors & ~ignored_idna_errors) != 0) return std::nullopt;
  if ((info.errors & UIDNA_ERROR_HYPHEN_3_4) != 0 && has_decoded_punycode_prefix(idna, *ascii)) {
    return std::nullopt;
  }
  return ascii;
}

// An ASCII domain after IDNA (or after the lowercasing that stands in for
// it), given with the classes of its bytes: not empty, no forbidden domain
// code point, and a valid IPv4 address when its last label is a number. Case
// does not matter to any of these checks, so the lowercasing is never done.
bool ascii_domain_parses(std::string_view domain, ByteClasses classes) {
  if (domain.empty() || (classes & forbidden_domain) != 0) return false;
  return !ends_in_a_number(domain) || ipv4_parses(domain);
}

// An ASCII domain without an "xn--" label only needs lowercasing, so ICU is
// asked only about the rest.
bool needs_idna(std::string_view domain, ByteClasses classes) {
  return (classes & non_ascii) != 0 || ((classes & hyphen) != 0 && has_punycode_label(domain));
}

bool domain_parses(std::string_view text, ByteClasses classes) {
  if ((classes & percent_sign) == 0 && !needs_idna(text, classes)) {
    return ascii_domain_parses(text, classes);
  }

  std::string decoded_storage;
  std::string_view decoded = text;
  if ((classes & percent_sign) != 0) {
    decoded_storage = percent_decode(text);
    decoded = decoded_storage;
  }
  // Bytes that are not UTF-8 would decode to U+FFFD, which UTS #46 disallows:
  // the host fails either way.
  if (!utf8::is_valid(decoded)) return false;
  const ByteClasses decoded_classes = classes_of(decoded);
  if (!needs_idna(decoded, decoded_classes)) return ascii_domain_parses(decoded, decoded_classes);
  const std::optional<std::string> ascii = idna_to_ascii(decoded);
  return ascii.has_value() && ascii_domain_parses(*ascii, classes_of(*ascii));
}

}  // namespace

ByteClasses classes_of(std::string_view text) {
  ByteClasses classes = 0;
  for (const char c : text) classes |= class_table[static_cast<unsigned char>(c)];
  return classes;
}

bool host_parses(std::string_view text, HostKind kind, ByteClasses classes) {
  assert(classes == classes_of(text));
  if (text.starts_with('[')) {
    return text.size() >= 2 && text.ends_with(']') && ipv6_parses(text.substr(1, text.size() - 2));
  }
  if (kind == HostKind::opaque) return (classes & forbidden_host) == 0;
  return domain_parses(text, classes);
}

}  // namespace url::detail
