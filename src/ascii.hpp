// Pure predicates on ASCII bytes, shared by the URL parser and the JSON
// reader. A byte comes as a char or as the int a reader peeks (-1 at the
// end of its input); either way a byte beyond ASCII is no digit and no
// letter. Locales play no part. The word-at-a-time scans of these classes
// live in bytes.hpp and the *_scan headers.
#pragma once

namespace ascii {

constexpr bool is_digit(int c) noexcept { return c >= '0' && c <= '9'; }

constexpr bool is_alpha(int c) noexcept { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The value of a hexadecimal digit in either case, or -1.
constexpr int hex_value(int c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

constexpr bool is_hex_digit(int c) noexcept { return hex_value(c) >= 0; }

}  // namespace ascii
