// The URL check on arbitrary bytes: never crashes or reads out of bounds, and
// its answer depends only on what the URL parser itself looks at. The same
// text gives the same answer twice; leading and trailing C0 controls and
// spaces, tabs and line ends anywhere, and the letter case of the scheme make
// no difference. The one-pass check of the common form accepts nothing that
// the full parser refuses.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "url.hpp"
#include "url_host.hpp"

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "invariant broken: %s\n", what);
  std::abort();
}

void expect_same(bool expected, std::string_view text, const char* what) {
  // An exact-size copy, so that any read past the end is caught.
  auto copy = std::make_unique<char[]>(text.size());
  std::copy(text.begin(), text.end(), copy.get());
  if (url::parses(std::string_view(copy.get(), text.size())) != expected) fail(what);
}

bool is_c0_or_space(char c) { return static_cast<unsigned char>(c) <= 0x20; }
bool is_tab_or_newline(char c) { return c == '\t' || c == '\n' || c == '\r'; }
bool is_scheme_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' ||
         c == '.';
}

std::string_view strip(std::string_view text) {
  while (!text.empty() && is_c0_or_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_c0_or_space(text.back())) text.remove_suffix(1);
  return text;
}

// The text with the case of every ASCII letter in its leading scheme-like
// run changed by convert.
template <typename Convert>
std::string with_scheme_case(std::string text, Convert convert) {
  for (char& c : text) {
    if (!is_scheme_char(c)) break;
    c = convert(c);
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto copy = std::make_unique<char[]>(size);
  std::copy(data, data + size, copy.get());
  const std::string_view text(copy.get(), size);
  const bool first = url::parses(text);
  expect_same(first, text, "a second check gives another answer");
  if (first != url::detail::full_parses(text)) fail("the full parser gives another answer");
  if (url::detail::common_form_accepts(text) && !first) fail("the common form accepts what the parser refuses");

  const std::string_view stripped = strip(text);
  expect_same(first, stripped, "leading or trailing C0 or space changed the answer");
  expect_same(first, "\x01\t \n" + std::string(text) + " \x1F\r", "added C0 and spaces changed the answer");

  std::string cleaned(stripped);
  std::erase_if(cleaned, is_tab_or_newline);
  expect_same(first, cleaned, "tabs or line ends changed the answer");

  const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
  const auto upper = [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; };
  expect_same(first, with_scheme_case(cleaned, lower), "a lowercase scheme changed the answer");
  expect_same(first, with_scheme_case(cleaned, upper), "an uppercase scheme changed the answer");
  return 0;
}
