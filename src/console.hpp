// Console output of a run: standard output and standard error through one
// buffer, so that lines reach a shared destination (2>&1) in the order they
// were printed, with few system calls. On a terminal each line shows as soon
// as it is printed. A failing console is never the run's failure: writes are
// best effort.
#pragma once

#include <string>
#include <string_view>

namespace console {

void out(std::string_view text);
void err(std::string_view text);

// How text that comes from an input file is put into a message for
// standard error: as it stands when standard error is redirected, in
// visible form (append_visible) when it is a terminal, so that a
// downloaded list cannot send commands to the terminal (set its title,
// write to the clipboard). Captured output is no terminal.
enum class InputText { as_is, visible };

// The form for standard error as it is now. Asked once, on the thread that
// prints, by whoever hands the form to the threads that make messages, so
// that those read no console state.
InputText input_text_form();

// Appends text from an input file to message in the given form.
void append_input_text(std::string& message, std::string_view text, InputText form);

// Appends text with its control characters (U+0000 to U+001F but the tab,
// U+007F and U+0080 to U+009F) written as a backslash, "u" and four
// lowercase hexadecimal digits, as in \u001b; everything else unchanged.
void append_visible(std::string& message, std::string_view text);

// Hands everything buffered to the system. The driver calls it before the
// process ends; so does any path that ends the process directly.
void flush();

// While alive, console output goes into strings instead of the system's
// streams (for tests of stages that print).
class Capture {
 public:
  Capture();
  ~Capture();
  Capture(const Capture&) = delete;
  Capture& operator=(const Capture&) = delete;

  const std::string& out() const;
  const std::string& err() const;

 private:
  std::string out_;
  std::string err_;
};

}  // namespace console
