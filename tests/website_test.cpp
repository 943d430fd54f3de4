#include "website.hpp"

#include <gtest/gtest.h>

#include <string_view>


namespace {

struct Case {
  std::string_view text;
  std::string_view expected;
  // The answer depends on the URL parser refusing a run (a port with
  // letters, an empty host); a parser that accepts every "://" cannot show it.
  bool needs_refusals = false;
};

constexpr std::string_view fallback = "http://127.0.0.1/";

// clang-format off
constexpr Case cases[] = {
    // No run at all.
    {"", fallback},
    {"no address in here", fallback},
    {"www.example.com", fallback},
    {"http://", fallback},
    {"http:// example.com", fallback},
    {"ftp://example.com/", fallback},
    // Only the lowercase scheme starts a run.
    {"HTTP://EXAMPLE.COM/", fallback},
    {"Https://example.com/", fallback},
    {"HTTPS://a.example/ or http://b.example/", "http://b.example/"},
    // A run may start inside a word, and a false start moves on by one.
    {"homepage:xhttps://example.com/", "https://example.com/"},
    {"hthttp://example.com/", "http://example.com/"},
    {"httpshttp://example.com/", "http://example.com/"},
    {"http:/http://example.com/", "http://example.com/"},
    {"https:/ https://example.org/x", "https://example.org/x"},
    // Characters that end a run.
    {"http://example.com/a,b", "http://example.com/a"},
    {"http://example.com/a b", "http://example.com/a"},
    {"http://example.com/a\tb", "http://example.com/a"},
    {"\"http://example.com/a\"", "http://example.com/a"},
    {"'http://example.com/a'", "http://example.com/a"},
    {"<http://example.com/a>", "http://example.com/a"},
    {"[http://example.com/a]", "http://example.com/a"},
    {"http://example.com/a!", "http://example.com/a"},
    {"http://example.com/a*b", "http://example.com/a"},
    {"http://example.com/a\xff" "b", "http://example.com/a"},       // not UTF-8
    {"http://example.com/a\xe3\x80\x82", "http://example.com/a"},   // U+3002 ideographic full stop
    {"http://example.com/a\xc2\xa0" "b", "http://example.com/a"},   // U+00A0 no-break space
    {"http://example.com/a\xe2\x80\x94" "b", "http://example.com/a"},  // U+2014 em dash
    {"http://example.com/a\xf0\x9f\x8e\xb5", "http://example.com/a"},  // U+1F3B5 musical note
    // Every address punctuation character continues a run; so does a
    // closing parenthesis.
    {"http://example.com/p;q%20#$&?(x)~.=+-_:/z end",
     "http://example.com/p;q%20#$&?(x)~.=+-_:/z"},
    {"(see http://example.com/page)", "http://example.com/page)"},
    // Word characters of any script continue a run.
    {"http://example.com/caf\xc3\xa9 menu", "http://example.com/caf\xc3\xa9"},
    {"http://example.com/\xd0\xbc\xd1\x83\xd0\xb7\xd1\x8b\xd0\xba\xd0\xb0, ru",
     "http://example.com/\xd0\xbc\xd1\x83\xd0\xb7\xd1\x8b\xd0\xba\xd0\xb0"},  // музыка
    {"http://example.com/e\xcc\x81!", "http://example.com/e\xcc\x81"},        // combining mark
    {"http://example.com/\xd9\xa3\xd9\xa4.", "http://example.com/\xd9\xa3\xd9\xa4."},  // Arabic-Indic digits
    {"http://example.com/a\xe2\x80\x8d" "b c", "http://example.com/a\xe2\x80\x8d" "b"},  // zero width joiner
    {"http://example.com/a\xe2\x80\xbf" "b c", "http://example.com/a\xe2\x80\xbf" "b"},  // U+203F undertie (Pc)
    // Kept as written, not in the parser's normalised form.
    {"http://example.com", "http://example.com"},
    {"Web: http://EXAMPLE.com:80", "http://EXAMPLE.com:80"},
    {"http://\xe4\xbe\x8b\xe3\x81\x88.\xe3\x83\x86\xe3\x82\xb9\xe3\x83\x88/",
     "http://\xe4\xbe\x8b\xe3\x81\x88.\xe3\x83\x86\xe3\x82\xb9\xe3\x83\x88/"},  // 例え.テスト
    {"\xd1\x81\xd0\xb0\xd0\xb9\xd1\x82 http://\xd0\xbf\xd1\x80\xd0\xb8\xd0\xbc\xd0\xb5\xd1\x80.\xd1\x80\xd1\x84 .",
     "http://\xd0\xbf\xd1\x80\xd0\xb8\xd0\xbc\xd0\xb5\xd1\x80.\xd1\x80\xd1\x84"},  // пример.рф
    // The first run that parses wins.
    {"http://a.example/ http://b.example/", "http://a.example/"},
    {"http://example.com:port/ then https://example.org/", "https://example.org/", true},
    {"http://example.com:99999/, http://example.org", "http://example.org", true},
    {"http://:/ https://example.org/", "https://example.org/", true},
    {"http://example.com:port/", fallback, true},
    // Runs do not overlap: an address inside a refused run is not searched.
    {"http://example.com:x/http://example.org/", fallback, true},
};
// clang-format on

void check_cases(bool with_refusals) {
  for (const Case& c : cases) {
    if (c.needs_refusals != with_refusals) continue;
    EXPECT_EQ(website::find_address(c.text), c.expected) << "text: " << c.text;
  }
}

TEST(WebsiteTest, FindsTheFirstAddressThatParses) { check_cases(false); }

TEST(WebsiteTest, PassesOverRunsThatDoNotParse) { check_cases(true); }

TEST(WebsiteTest, LongTextWithManyFalseStarts) {
  std::string text;
  for (int i = 0; i < 10000; ++i) text += "http:/https:x";
  text += "http://example.com/end";
  EXPECT_EQ(website::find_address(text), "http://example.com/end");
}

}  // namespace
