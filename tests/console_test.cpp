#include "console.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

TEST(Console, CaptureCollectsEachStream) {
  console::Capture capture;
  console::out("a");
  console::err("b");
  console::out("c\n");
  EXPECT_EQ(capture.out(), "ac\n");
  EXPECT_EQ(capture.err(), "b");
}

TEST(Console, ControlCharactersBecomeVisible) {
  struct Case {
    std::string_view text;
    std::string_view shown;
  };
  const Case cases[] = {
      {"plain text, a tab\tand \xc3\xa9", "plain text, a tab\tand \xc3\xa9"},
      {"\x1b]52;c;eA==\x07", "\\u001b]52;c;eA==\\u0007"},
      {std::string_view("\0\n\r\x1f", 4), "\\u0000\\u000a\\u000d\\u001f"},
      {"del\x7f", "del\\u007f"},
      // U+0080 to U+009F are controls; U+00A0 (no-break space) and other
      // characters from C2 on are text.
      {"\xc2\x80\xc2\x9b\xc2\x9f\xc2\xa0\xc4\x9b", "\\u0080\\u009b\\u009f\xc2\xa0\xc4\x9b"},
      {"\xc2", "\xc2"},
  };
  for (const Case& c : cases) {
    std::string shown = "lead ";
    console::append_visible(shown, c.text);
    EXPECT_EQ(shown, "lead " + std::string(c.shown));
  }
}

// Captured output is no terminal: list texts stay as they are; the visible
// form is append_visible's.
TEST(Console, InputTextIsUnchangedWhenCaptured) {
  console::Capture capture;
  EXPECT_EQ(console::input_text_form(), console::InputText::as_is);
  std::string message;
  console::append_input_text(message, "\x1b[2J", console::input_text_form());
  EXPECT_EQ(message, "\x1b[2J");
  console::append_input_text(message, "\x1b[2J", console::InputText::visible);
  EXPECT_EQ(message, "\x1b[2J\\u001b[2J");
}

}  // namespace
