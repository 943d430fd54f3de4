#include "url.hpp"
#include "url_host.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using namespace std::string_view_literals;

// Each input goes to the parser from a heap block of exactly its size, so
// AddressSanitizer reports any read past its end.
bool parses_exact_copy(std::string_view input) {
  auto buffer = std::make_unique_for_overwrite<char[]>(input.size());
  if (!input.empty()) std::memcpy(buffer.get(), input.data(), input.size());
  return url::parses(std::string_view(buffer.get(), input.size()));
}

// The input as a readable C string literal, for failure messages.
std::string printable(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F && c != '"' && c != '\\') {
      out.push_back(c);
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      out += escaped;
    }
  }
  return out + "\"";
}

struct Case {
  std::string_view input;
  bool parses;
};

void expect_cases(std::span<const Case> cases) {
  for (const Case& c : cases) {
    EXPECT_EQ(parses_exact_copy(c.input), c.parses) << printable(c.input);
  }
}

// ---------------------------------------------------------------------------
// Just enough JSON to read the URL test data: values, with strings decoded to
// UTF-8 (a lone surrogate becomes U+FFFD, as the data's users see it).

struct JsonValue {
  enum class Type { null, boolean, number, string, array, object };
  Type type = Type::null;
  bool boolean = false;  // a boolean's value
  std::string text;      // a string's value
  std::vector<JsonValue> items;
  // An object's members: names and values side by side (a std::pair would
  // need JsonValue complete here, which not every standard library allows).
  std::vector<std::string> member_names;
  std::vector<JsonValue> member_values;

  const JsonValue* member(std::string_view key) const {
    for (std::size_t i = 0; i < member_names.size(); ++i) {
      if (member_names[i] == key) return &member_values[i];
    }
    return nullptr;
  }
};

class MiniJsonReader {
 public:
  explicit MiniJsonReader(std::string_view text) : text_(text) {}

  std::optional<JsonValue> document() {
    JsonValue value;
    if (!read_value(value)) return std::nullopt;
    skip_space();
    if (pos_ != text_.size()) return std::nullopt;
    return value;
  }

 private:
  void skip_space() {
    while (pos_ < text_.size() && std::strchr(" \t\r\n", text_[pos_]) != nullptr) ++pos_;
  }

  bool take(char c) {
    skip_space();
    if (pos_ < text_.size() && text_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }

  bool take_word(std::string_view word) {
    if (text_.substr(pos_, word.size()) != word) return false;
    pos_ += word.size();
    return true;
  }

  bool read_value(JsonValue& out) {
    skip_space();
    if (pos_ >= text_.size()) return false;
    switch (text_[pos_]) {
      case '{': return read_object(out);
      case '[': return read_array(out);
      case '"': out.type = JsonValue::Type::string; return read_string(out.text);
      case 't': out.type = JsonValue::Type::boolean; out.boolean = true; return take_word("true");
      case 'f': out.type = JsonValue::Type::boolean; return take_word("false");
      case 'n': out.type = JsonValue::Type::null; return take_word("null");
      default: return read_number(out);
    }
  }

  bool read_number(JsonValue& out) {
    const std::size_t start = pos_;
    while (pos_ < text_.size() && std::strchr("+-.0123456789eE", text_[pos_]) != nullptr) ++pos_;
    out.type = JsonValue::Type::number;
    return pos_ > start;
  }

  bool read_array(JsonValue& out) {
    out.type = JsonValue::Type::array;
    ++pos_;
    if (take(']')) return true;
    do {
      JsonValue item;
      if (!read_value(item)) return false;
      out.items.push_back(std::move(item));
    } while (take(','));
    return take(']');
  }

  bool read_object(JsonValue& out) {
    out.type = JsonValue::Type::object;
    ++pos_;
    if (take('}')) return true;
    do {
      std::string key;
      JsonValue value;
      skip_space();
      if (!read_string(key) || !take(':') || !read_value(value)) return false;
      out.member_names.push_back(std::move(key));
      out.member_values.push_back(std::move(value));
    } while (take(','));
    return take('}');
  }

  static void append_utf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }

  std::optional<std::uint32_t> read_hex4() {
    if (pos_ + 4 > text_.size()) return std::nullopt;
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = text_[pos_++];
      value <<= 4;
      if (c >= '0' && c <= '9') value |= static_cast<std::uint32_t>(c - '0');
      else if (c >= 'a' && c <= 'f') value |= static_cast<std::uint32_t>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F') value |= static_cast<std::uint32_t>(c - 'A' + 10);
      else return std::nullopt;
    }
    return value;
  }

  // After "\u": one code unit, or a surrogate pair.
  bool read_unicode_escape(std::string& out) {
    const auto unit = read_hex4();
    if (!unit) return false;
    std::uint32_t cp = *unit;
    if (cp >= 0xD800 && cp <= 0xDBFF && text_.substr(pos_, 2) == "\\u") {
      const std::size_t saved = pos_;
      pos_ += 2;
      const auto low = read_hex4();
      if (low && *low >= 0xDC00 && *low <= 0xDFFF) {
        cp = 0x10000 + ((cp - 0xD800) << 10) + (*low - 0xDC00);
      } else {
        pos_ = saved;
      }
    }
    if (cp >= 0xD800 && cp <= 0xDFFF) cp = 0xFFFD;
    append_utf8(out, cp);
    return true;
  }

  bool read_string(std::string& out) {
    if (pos_ >= text_.size() || text_[pos_] != '"') return false;
    ++pos_;
    while (pos_ < text_.size()) {
      const char c = text_[pos_++];
      if (c == '"') return true;
      if (c != '\\') {
        out.push_back(c);
        continue;
      }
      if (pos_ >= text_.size()) return false;
      const char escape = text_[pos_++];
      switch (escape) {
        case '"': case '\\': case '/': out.push_back(escape); break;
        case 'b': out.push_back('\b'); break;
        case 'f': out.push_back('\f'); break;
        case 'n': out.push_back('\n'); break;
        case 'r': out.push_back('\r'); break;
        case 't': out.push_back('\t'); break;
        case 'u': if (!read_unicode_escape(out)) return false; break;
        default: return false;
      }
    }
    return false;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

TEST(MiniJsonReader, DecodesEscapesAndSurrogates) {
  const auto doc =
      MiniJsonReader(R"([{"a": "x\u0000\t\ud83d\udca9\ud800y", "b": null, "c": 1}])").document();
  ASSERT_TRUE(doc.has_value());
  ASSERT_EQ(doc->items.size(), 1u);
  const JsonValue& object = doc->items[0];
  ASSERT_NE(object.member("a"), nullptr);
  EXPECT_EQ(object.member("a")->text, "x\0\t\xF0\x9F\x92\xA9\xEF\xBF\xBDy"sv);
  EXPECT_EQ(object.member("b")->type, JsonValue::Type::null);
  const auto flags = MiniJsonReader(R"({"t": true, "f": false})").document();
  ASSERT_TRUE(flags.has_value());
  EXPECT_TRUE(flags->member("t")->boolean);
  EXPECT_FALSE(flags->member("f")->boolean);
  EXPECT_EQ(object.member("d"), nullptr);
  EXPECT_FALSE(MiniJsonReader(R"(["unterminated)").document().has_value());
}

// The whole JSON document in the file at path; nothing when it is malformed.
std::optional<JsonValue> read_json_file(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream contents;
  contents << file.rdbuf();
  return MiniJsonReader(contents.str()).document();
}

// ---------------------------------------------------------------------------
// The URL Standard's own test data: every case without a base URL.

TEST(UrlConformance, AgreesWithUrlTestDataWithoutBase) {
  const std::filesystem::path path =
      std::filesystem::path(TUVOLO_CONFORMANCE_DIR) / "urltestdata.json";
  ASSERT_TRUE(std::filesystem::exists(path)) << "the URL test data is missing: " << path;
  const std::optional<JsonValue> doc = read_json_file(path);
  ASSERT_TRUE(doc.has_value() && doc->type == JsonValue::Type::array) << "unreadable " << path;

  int cases = 0;
  int failures = 0;
  int disagreements = 0;
  for (const JsonValue& item : doc->items) {
    if (item.type != JsonValue::Type::object) continue;  // comment lines
    const JsonValue* input = item.member("input");
    const JsonValue* base = item.member("base");
    if (input == nullptr || base == nullptr || base->type != JsonValue::Type::null) continue;
    const JsonValue* failure = item.member("failure");
    const bool expected = failure == nullptr || !failure->boolean;
    ++cases;
    if (!expected) ++failures;
    if (parses_exact_copy(input->text) != expected) {
      ++disagreements;
      ADD_FAILURE() << printable(input->text) << " should " << (expected ? "parse" : "fail");
    }
  }
  EXPECT_EQ(disagreements, 0);
  // Guards the reader above: the data file holds exactly these cases.
  EXPECT_EQ(cases, 541);
  EXPECT_EQ(failures, 213);
}

// ---------------------------------------------------------------------------
// Our own cases, for what the data shows thinly.

TEST(UrlParses, CleansUpInput) {
  const Case cases[] = {
      {" \t\x01http://example.com/ \x1F", true},
      {"ht\ttp://exa\nmple.com:8\r0/", true},  // tabs and newlines vanish anywhere
      {"http://abcdefgh\tijk", true},          // among the last eight bytes
      {"sc:/\t/a b", false},                    // "//" after the clean-up: an opaque host
      {"sc:/\t/ab", true},
      {"http://a\t b", false},
      {"http://example.com\x7F", false},       // DEL is not trimmed
      {"\x7Fhttp://example.com", false},
      {"http://exa mple.com", false},
      {"http://example.com ", true},
      {"   ", false},
      {"", false},
      {"\0http://a"sv, true},
      {"http://a\0"sv, true},
      {"http://a\0b"sv, false},
  };
  expect_cases(cases);
}

TEST(UrlParses, NeedsAScheme) {
  const Case cases[] = {
      {"example.com/stream", false},     // host and path without a scheme
      {"//example.com/stream", false},
      {":foo", false},
      {"1http://a", false},              // a scheme starts with a letter
      {"h1+-.x:", true},
      {"h_t:x", false},
      {"http", false},                   // no colon
      {"HtTpS://EXAMPLE.com", true},
      {"DATA:,abc", true},               // the letters at both ends of each case
      {"Z:", true},
      {"aZ:x", true},
      {"zA:x", true},
      {"@a:x", false},                   // the bytes just beside them are no letters
      {"a[:x", false},
      {"a`:x", false},
      {"a{:x", false},
      {"mailto:someone@example.com", true},
      {"a:", true},
      {"\xC3\xA9:x", false},
  };
  expect_cases(cases);
}

TEST(UrlParses, ReadsAuthorityAndUserinfo) {
  const Case cases[] = {
      {"http://user:pass@host/", true},
      {"http://a@b@c/", true},             // the last "@" ends the userinfo
      {"http://a@b c@host/", true},
      {"http://host:80@other/", true},     // so "host:80" is userinfo here
      {"http://us er:p[a]ss^@host/", true},  // userinfo is percent-encoded, never refused
      {"http://user@/", false},            // "@" with nothing after it
      {"http://user@", false},
      {"http://user@:80/", false},
      {"sc://user@", false},
      {"sc://user@/x", false},
      {"http:host", true},                 // special schemes skip any slashes
      {"http:\\\\//\\host", true},
      {"http://", false},
      {"http:///", false},
      {"http://?q", false},
      {"http://#f", false},
      {"http://host\\path", true},
      {"sc://host\\path", false},          // "\" is a host code point outside special schemes
      {"sc://", true},
      {"sc:///path", true},
      {"sc://?q", true},
      {"sc:/x y", true},
      {"sc:opaque path ^|", true},
  };
  expect_cases(cases);
}

TEST(UrlParses, ChecksThePort) {
  const Case cases[] = {
      {"http://host:0/", true},
      {"http://host:65535/", true},
      {"http://host:65536/", false},
      {"http://host:000000000000000000080/", true},  // leading zeros are fine
      {"http://host:99999999999999999999999/", false},
      {"http://host:/", true},                       // empty port
      {"http://host:", true},
      {"http://host:8o/", false},
      {"http://host:-1/", false},
      {"http://host:+1/", false},
      {"http://host: 80/", false},
      {"http://host:80\\x", true},
      {"http://host:80?x#y", true},
      {"http://:80/", false},                        // a port needs a host
      {"sc://:80/", false},
      {"sc://host:65536/", false},
      {"sc://host:8a/", false},
      {"sc://host:80\\x", false},
      {"sc://host:/", true},
      {"http://host:1:2/", false},
      {"http://[::1]:80/", true},
      {"http://[::1]:8x/", false},
  };
  expect_cases(cases);
}

TEST(UrlParses, ReadsIpv4NumberForms) {
  const Case cases[] = {
      {"http://127.0.0.1/", true},
      {"http://0x7f.1/", true},                 // hex and a two-part address
      {"http://0X7F.0.0.1/", true},
      {"http://0177.0.0.1/", true},             // octal
      {"http://08.0.0.1/", false},              // 8 is no octal digit
      {"http://0x/", true},                     // "0x" alone is zero
      {"http://4294967295/", true},
      {"http://4294967296/", false},
      {"http://0xffffffff/", true},
      {"http://0x100000000/", false},
      {"http://037777777777/", true},
      {"http://040000000000/", false},
      {"http://1.16777215/", true},
      {"http://1.16777216/", false},
      {"http://1.2.65535/", true},
      {"http://1.2.65536/", false},
      {"http://1.2.3.255/", true},
      {"http://1.2.3.256/", false},
      {"http://256.1.1.1/", false},
      {"http://1.2.3.4.5/", false},
      {"http://1.2.3.4./", true},               // one trailing dot is allowed
      {"http://1.2.3.4../", true},              // two dots: the last label is empty, no number
      {"http://1..2/", false},
      {"http://00000000000000000000000000000000001/", true},
      {"http://99999999999999999999999999999999999/", false},
      {"http://0x0000000000000000000000000000000000ff.1/", true},
      {"http://example.1/", false},             // ends in a number, so must be IPv4
      {"http://example.0x1/", false},
      {"http://example.0xg/", true},            // not a number: a plain domain
      {"http://1.example/", true},
      {"http://%30x7f.1/", true},               // decoded before the number test
      {"http://\xEF\xBC\x91\xEF\xBC\x92\xEF\xBC\x97.1/", true},  // fullwidth "127" maps to ASCII
      {"sc://1.2.3.256/", true},                // opaque hosts are never numbers
      {"file://1.2.3.256/", false},
  };
  expect_cases(cases);
}

TEST(UrlParses, ReadsIpv6Literals) {
  const Case cases[] = {
      {"http://[::]/", true},
      {"http://[1:2:3:4:5:6:7:8]/", true},
      {"http://[1:2:3:4:5:6:7:8:9]/", false},
      {"http://[1:2:3:4:5:6:7]/", false},
      {"http://[::1:2:3:4:5:6:7]/", true},
      {"http://[1:2:3:4:5:6:7::]/", true},
      {"http://[1:2:3:4:5:6:7:8::]/", false},
      {"http://[1::2::3]/", false},
      {"http://[:1]/", false},
      {"http://[1:]/", false},
      {"http://[12345::]/", false},
      {"http://[0abc::DEF]/", true},
      {"http://[g::]/", false},
      {"http://[::1.2.3.4]/", true},
      {"http://[1:2:3:4:5:6:1.2.3.4]/", true},
      {"http://[1:2:3:4:5:6:7:1.2.3.4]/", false},
      {"http://[::1.2.3]/", false},
      {"http://[::1.2.3.4.5]/", false},
      {"http://[::1.2.3.]/", false},
      {"http://[::01.2.3.4]/", false},          // no leading zeros in the tail
      {"http://[::0.0.0.0]/", true},
      {"http://[::1.2.3.256]/", false},
      {"http://[::.1.2.3]/", false},
      {"http://[::1.2.3.4:5]/", false},
      {"http://[::ffff:1.2.3.4]/", true},
      {"http://[::1%25eth0]/", false},          // no zone identifiers
      {"http://[::1/", false},
      {"http://[::1]x/", false},
      {"http://x[::1]/", false},
      {"http://[]/", false},
      {"http://[/", false},
      {"http://[::1]]/", false},
      {"sc://[::1]/", true},
      {"sc://[x]/", false},
      {"file://[::1]/", true},
      {"file://[::1]:80/", false},
  };
  expect_cases(cases);
}

TEST(UrlParses, ChecksOpaqueHosts) {
  const Case cases[] = {
      {"sc://h%zz/", true},                    // "%" is allowed in opaque hosts
      {"sc://h\x7F" "b/", true},               // so are DEL and non-ASCII
      {"sc://\xC3\xA9/", true},
      {"sc://\xFF/", true},
      {"sc://a^b/", false},
      {"sc://a|b/", false},
      {"sc://a<b/", false},
      {"sc://a>b/", false},
      {"sc://a[b/", false},
      {"sc://a]b/", false},
      {"sc://a b/", false},
      {"sc://a\x01" "b/", true},               // C0 controls only fail in domains
      {"sc://a\0b/"sv, false},
  };
  expect_cases(cases);
}

TEST(UrlParses, ChecksAsciiDomains) {
  const Case cases[] = {
      {"http://EXAMPLE.COM/", true},
      {"http://-a-.b--c.ab--cd/", true},       // hyphens are not checked
      {"http://a..b/", true},                  // nor empty labels
      {"http://a.b./", true},
      {"http://./", true},
      {"http://a_b~c!$&'()*+,;=/", true},
      {"http://a%b/", false},
      {"http://a%zz/", false},
      {"http://a%25/", false},                 // decodes to "%"
      {"http://a%2fb/", false},                // decodes to "/"
      {"http://a%00/", false},
      {"http://a%2Eb/", true},
      {"http://a%41/", true},
      {"http://a\x01" "b/", false},
      {"http://a\x7F" "b/", false},
      {"http://a^b/", false},
      {"http://a|b/", false},
      {"http://a<b/", false},
      {"http://a[b]/", false},
      {"http://a]/", false},
      {"http://localhost/", true},
  };
  expect_cases(cases);
}

TEST(UrlParses, IgnoresDnsLengthLimits) {
  const std::string long_label(70, 'a');
  const std::string long_ascii = "http://" + long_label + "." + std::string(300, 'b') + ".com/";
  const std::string long_idna = "http://\u00FC." + long_label + "/";
  // Twenty labels "\u00FC": 59 bytes of UTF-8, 159 in ASCII ("xn--tda" each),
  // more than twice as long, so the conversion's first output is too small.
  std::string many_labels = "http://\u00FC";
  for (int i = 1; i < 20; ++i) many_labels += ".\u00FC";
  many_labels += "/";
  const Case cases[] = {{long_ascii, true}, {long_idna, true}, {many_labels, true}};
  expect_cases(cases);
}

TEST(UrlParses, AppliesIdna) {
  const Case cases[] = {
      {"http://\u00FC" "ber.example/", true},
      {"http://\u00DC" "BER.example/", true},               // mapped to lower case
      {"http://fa\u00DF.de/", true},                         // nontransitional: kept
      {"http://\u2615.example/", true},
      {"http://xn--tda.example/", true},                     // "xn--" goes through ICU
      {"http://XN--TDA.example/", true},
      {"http://xn--ls8h/", true},
      {"http://%78n--tda.example/", true},
      {"http://a\u00AD" "b/", true},                          // soft hyphen is ignored
      {"http://\u00AD/", false},                             // ...which leaves nothing
      {"http://\u00AD.\u00AD/", true},                       // "." is still something
      {"http://a\u3002b/", true},                            // ideographic full stop
      {"http://\uFF05/", false},                             // maps to "%"
      {"http://a\uFF0Fb/", false},                           // maps to "/"
      {"http://\u2100/", false},                             // maps to "a/c"
      {"http://a\u00A0b/", false},                           // maps to a space
      {"http://\uE000/", false},                             // private use: disallowed
      {"http://\uFDD0/", false},                             // noncharacter: disallowed
      {"http://a\u0080b/", false},                           // C1 control: disallowed
      {"http://\xEF\xBF\xBD/", false},                       // U+FFFD: disallowed
      {"http://%EF%BF%BD/", false},
      {"http://\xFF/", false},                               // not UTF-8
      {"http://%FF/", false},
      {"http://%C3/", false},
      {"http://%C3%A9/", true},
      {"http://%EF%BB%BFa/", true},                          // a decoded BOM is ignored
      {"http://\u0301a/", false},                            // leading combining mark
      {"http://xn--ls8/", false},                            // Punycode cut short
      {"http://xn--99999999999/", false},                    // Punycode overflow
      {"http://xn--ls8h_/", false},                          // not a Punycode digit
      {"http://xn--/", false},                               // nothing to decode
      {"http://xn--a-.b/", false},                           // decodes to plain ASCII "a"
      {"http://xn--ls8h-/", false},
      {"http://xn--wca/", false},                            // decodes to upper case U+00DC
      {"http://\u00FC.-a-.ab--cd/", true},                   // hyphen errors are ignored
      {"http://xn--xn---3ra/", false},                       // decodes to one starting "xn--"
      {"http://xn--ab---3ra/", true},                        // decodes to "ab--\u00FC": fine
  };
  expect_cases(cases);
}

TEST(UrlParses, AppliesBidiAndJoinerRules) {
  const Case cases[] = {
      {"http://\u05D0\u05D1.example/", true},                 // right-to-left label
      {"http://\u05D0\u05D1\u05D2/", true},
      {"http://a\u05D0/", false},                             // mixed directions
      {"http://\u05D0a/", false},
      {"http://\u05D0.1a/", false},                           // a bidi domain's labels all obey
      {"http://\u0627\u0661\u0031/", false},                  // Arabic and European digits mixed
      {"http://\u0627\u0661/", true},
      {"http://a\u200Db/", false},                            // joiner out of context
      {"http://a\u200Cb/", false},
      {"http://\u0915\u094D\u200D\u0937/", true},             // after a virama it is allowed
      {"http://\u0915\u094D\u200C\u0937/", true},
  };
  expect_cases(cases);
}

TEST(UrlParses, HandlesFileUrls) {
  const Case cases[] = {
      {"file:", true},
      {"file:relative/path", true},
      {"file:/abs", true},
      {"file:///C:/dir", true},
      {"file://C:/dir", true},            // a drive letter, not a host
      {"file://C|/dir", true},
      {"file://c:", true},
      {"file://CC:/dir", false},
      {"file://C:x/dir", false},
      {"file://host/share", true},
      {"FILE://HOST/share", true},
      {"file:\\\\host\\share", true},
      {"file://localhost/etc", true},
      {"file://host:80/", false},         // no ports in file URLs
      {"file://a b/", false},
      {"file://a%zz/", false},
      {"file://\u00FC/", true},
      {"file://\u00AD/", false},
      {"file://user@host/", false},       // no userinfo either: "@" is forbidden
      {"file://?q", true},
      {"file://#f", true},
      {"file://   ", true},               // trailing spaces go: an empty host
      {"file:// /", false},
  };
  expect_cases(cases);
}

TEST(UrlParses, AcceptsTypicalStreamAddresses) {
  const Case cases[] = {
      {"http://stream.example.com:8000/live.mp3", true},
      {"http://192.168.0.10:8080/", true},
      {"https://radio.example.org/stream?type=.mp3", true},
      {"mms://media.example.net/radio", true},
      {"rtsp://[2001:db8::1]:554/audio", true},
      {"http://stream.example.com:80a/", false},
      {"http//stream.example.com/", false},
      {"stream.example.com:8000/live", true},  // "stream.example.com" reads as a scheme
      {"www.example.com/live", false},
  };
  expect_cases(cases);
}

// ---------------------------------------------------------------------------
// url::parses first tries a one-pass check of the common form of a stream
// address and asks the full parser only when that cannot tell. The two must
// never disagree, least of all near the edges of the common form.

struct PathCase {
  std::string_view input;
  bool parses;
  bool common;  // whether the one-pass check decides it
};

// Runs both ways on exact-size copies and compares them with the case.
void expect_path_cases(std::span<const PathCase> cases) {
  for (const PathCase& c : cases) {
    auto buffer = std::make_unique_for_overwrite<char[]>(c.input.size());
    if (!c.input.empty()) std::memcpy(buffer.get(), c.input.data(), c.input.size());
    const std::string_view input(buffer.get(), c.input.size());
    EXPECT_EQ(url::detail::full_parses(input), c.parses) << printable(c.input);
    EXPECT_EQ(url::detail::common_form_accepts(input), c.common) << printable(c.input);
    EXPECT_EQ(url::parses(input), c.parses) << printable(c.input);
  }
}

TEST(UrlCommonForm, DecidesPlainAddressesInOnePass) {
  const PathCase cases[] = {
      {"http://stream.example.com:8000/live.mp3", true, true},
      {"https://radio.example.org/stream?type=.mp3", true, true},
      {"http://a.com", true, true},
      {"http://a.com?q", true, true},
      {"http://a.com#f", true, true},
      {"http://s1.radio7.com/", true, true},
      {"http://-my-radio-.com/", true, true},     // no hyphen rules in URLs
      {"http://a.b-xn--c.com/", true, true},      // "xn--" inside a label is plain
      {"http://a..b/", true, true},
      {"http://.a/", true, true},
      {"ws://a.b/", true, true},
      {"wss://a.b:443/", true, true},
      {"ftp://a.b/", true, true},
      {"mms://media.example.net/radio", true, true},
      {"rtsp://1.2.3.999/", true, true},          // opaque hosts are never numbers
      {"http://[::1]/", true, true},
      {"https://[2001:DB8::1]:8443/live", true, true},
      {"rtsp://[::ffff:192.0.2.128]:554/a", true, true},
      {"http://[::1]", true, true},
      {"http://[::1]:", true, true},
      {"http://[::1]?q", true, true},
      {"http://[1:2:3:4:5:6:7:8:9]/", false, false},
      {"http://[::1.2.3.256]/", false, false},
      {"x://abc/", true, true},
      // Long hosts, read in blocks of sixteen and then eight bytes.
      {"http://a-very-long-host-name.with.many.labels.example.com:8000/path", true, true},
      {"http://abcdefghijklmnopqrstuvwxyz.com/", true, true},
      {"http://abcdefghijklmnopqrstuvwxyz.com", true, true},
      {"http://abcdefghijklmnopqrstuvwxyz.1/", false, false},
      {"http://abcdefghijklmnopqrstuvwxyz.com./", true, false},
      {"http://abcdefghijklmnopqrstuvw.xn--a/", false, false},
      {"http://abcdefghijklmnop\xC3\xBC.example/", true, false},
      {"http://abcdefghijklmnopqrstuvwx\xC3\xBC.example/", true, false},
      {"http://abcdefghijklmnopqrstuvwx\x7F.example/", false, false},
      {"x://a/", true, false},                    // too short to be worth it
      // Everything after the authority is path, query or fragment.
      {"http://a.com/ \x01", true, true},
      {"http://a.com/\t", true, true},
      {"http://a.com/%zz\xFF", true, true},
      {"http://a.com/@\\[", true, true},
  };
  expect_path_cases(cases);
}

TEST(UrlCommonForm, DecidesPortsInOnePass) {
  const PathCase cases[] = {
      {"http://a.com:0/", true, true},
      {"http://a.com:65535/", true, true},
      {"http://a.com:00080/", true, true},
      {"http://a.com:/", true, true},             // an empty port
      {"http://a.com:8000", true, true},
      {"http://a.com:65536/", false, false},
      {"http://a.com:99999999999/", false, false},
      {"http://a.com:8o/", false, false},
      {"http://a.com:80:81/", false, false},
      {"http://a.b:-1/", false, false},
      {"http://192.168.0.10:8080/", true, true},
      {"ws://1.2.3.4:1/", true, true},
      {"http://255.255.255.255", true, true},
      {"http://a.1/", false, false},              // a last label that is a number
      {"http://a.0x/", false, false},
      {"http://a.1a/", true, false},
      {"http://1a.com/", true, true},
  };
  expect_path_cases(cases);
}

// Hosts that end in a number, each tried at the end of the address and
// with a long path after it (the check reads sixteen bytes at once when
// they are there).
TEST(UrlCommonForm, DecidesDottedIpv4InOnePass) {
  struct HostCase {
    std::string_view host;
    bool parses;
    bool common;
  };
  const HostCase cases[] = {
      {"0.0.0.0", true, true},
      {"1.2.3.4", true, true},
      {"255.255.255.255", true, true},
      {"249.199.109.9", true, true},
      {"10.200.30.250", true, true},
      {"1.2.3.256", false, false},
      {"1.2.3.260", false, false},
      {"1.2.3.300", false, false},
      {"256.1.1.1", false, false},
      {"1.2.3.4.5", false, false},
      {"1.2.3", true, false},                     // fewer numbers: the full parser's
      {"1.2.3.4.", true, false},
      {"01.2.3.4", true, false},                  // octal
      {"1.2.3.00", true, false},
      {"08.1.1.1", false, false},
      {"1.2.3.09", false, false},
      {"1..2.3", false, false},
      {".1.2.3", false, false},
      {"1.2..3.4", false, false},
      {"1234.1.1.1", false, false},
      {"1.2.3.1234", false, false},
      {"1.2.3.4444", false, false},
      {"111.222.233.244", true, true},
      {"4294967295", true, false},
      {"4294967296", false, false},
      {"0x7f.1", true, false},
      {"1.2.3.0x4", true, false},
      {"1.2.3a.4", false, false},
      {"1-2.3.4.5", false, false},
      {"a.2.3.4", false, false},
      {"1.2.3.4.5.6.7.8", false, false},
  };
  for (const HostCase& c : cases) {
    const std::string at_end = "http://" + std::string(c.host);
    const std::string with_path = at_end + "/a/path/of/some/length";
    const PathCase both[] = {{at_end, c.parses, c.common}, {with_path, c.parses, c.common}};
    expect_path_cases(both);
  }
}

TEST(UrlCommonForm, LeavesEverythingElseToTheFullParser) {
  const PathCase cases[] = {
      {"http://A.com/", true, false},
      {"HTTP://a.com/", true, false},
      {"a1://b/", true, false},
      {"http://a%2ecom/", true, false},
      {"http://a%zz/", false, false},
      {"http://xn--nxasmq6b.com/", true, false},
      {"http://xn--a.com/", false, false},
      {"http://a.xn--a/", false, false},
      {"http://a.com./", true, false},            // a final dot
      {"http://a.com../", true, false},
      {"http://user@a.com/", true, false},
      {"http://a.com@b.com/", true, false},
      {"http://a.com:80@b.com/", true, false},
      {"http://@a.com/", true, false},
      {"http://a@/", false, false},
      {"http:\\\\a.com\\x", true, false},
      {"http://a.com\\x", true, false},
      {"http://a\\b.com/", true, false},
      {"rtsp://a\\b/", false, false},
      {"http://a.c\tom/", true, false},
      {"ht\ttp://a.com/", true, false},
      {"http://a.com:8\n0/", true, false},
      {"http:/\r/a.com", true, false},
      {" http://a.com/", true, false},
      {"\x01http://a.com/", true, false},
      {"http://a.com ", true, false},
      {"http://a.com\x01", true, false},
      {"http://a.com\x7F", false, false},
      {"http:a.com", true, false},
      {"http:/a.com", true, false},
      {"http:///a.com", true, false},
      {"http:// a.com", false, false},
      {"http://", false, false},
      {"http://:80/", false, false},
      {"http:///", false, false},
      {"rtsp://", true, false},
      {"rtsp://:80/", false, false},
      {"http://m\xC3\xBCsik.com/", true, false},
      {"http://a\xFF.com/", false, false},
      {"http://[::1/", false, false},
      {"http://[::1%25eth0]/", false, false},
      {"http://[::1]x/", false, false},
      {"http://[::1]8/", false, false},
      {"http://[::1]\\x", true, false},
      {"http://[::1/]/", false, false},
      {"http://[::1@]/", false, false},
      {"http://[::1]@host/", true, false},
      {"http://[::1\t]/", true, false},
      {"http://[::1]]/", false, false},
      {"http://[[::1]]/", false, false},
      {"http://[:1]/", false, false},
      {"http://[]/", false, false},
      {"file://a.com/", true, false},
      {"file://a.1/", false, false},
      {"http://a_b.com/", true, false},
      {"http://a<b/", false, false},
  };
  expect_path_cases(cases);
}

// On every input of the URL Standard's test data: the one-pass check accepts
// only what the full parser accepts, and url::parses gives the full answer.
TEST(UrlCommonForm, AgreesWithFullParserOnUrlTestData) {
  const std::filesystem::path path =
      std::filesystem::path(TUVOLO_CONFORMANCE_DIR) / "urltestdata.json";
  ASSERT_TRUE(std::filesystem::exists(path)) << "the URL test data is missing: " << path;
  const std::optional<JsonValue> doc = read_json_file(path);
  ASSERT_TRUE(doc.has_value() && doc->type == JsonValue::Type::array) << "unreadable " << path;

  int common = 0;
  for (const JsonValue& item : doc->items) {
    const JsonValue* input = item.member("input");
    if (input == nullptr) continue;
    const bool full = url::detail::full_parses(input->text);
    if (url::detail::common_form_accepts(input->text)) {
      ++common;
      EXPECT_TRUE(full) << printable(input->text);
    }
    EXPECT_EQ(url::parses(input->text), full) << printable(input->text);
  }
  EXPECT_GT(common, 0);
}

}  // namespace
