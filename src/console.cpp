#include "console.hpp"

#include <algorithm>
#include <array>
#include <cstddef>

#include "json_escape.hpp"
#include "platform.hpp"

namespace console {
namespace {

// Large enough that a run with many per-line complaints makes few writes.
// The buffer is part of the program's static memory: printing never needs
// memory of its own, so a run that has run out of memory can still say so.
constexpr std::size_t buffer_size = 64 * 1024;

struct Sink {
  std::array<char, buffer_size> pending;
  std::size_t pending_size = 0;
  platform::Stream pending_stream = platform::Stream::out;
  std::string* capture_out = nullptr;
  std::string* capture_err = nullptr;
};

constinit Sink the_sink{};

bool goes_to_terminal(platform::Stream stream) {
  static const bool out_is_terminal = platform::is_terminal(platform::Stream::out);
  static const bool err_is_terminal = platform::is_terminal(platform::Stream::err);
  return stream == platform::Stream::out ? out_is_terminal : err_is_terminal;
}

bool is_control(unsigned code) { return (code < 0x20 && code != '\t') || (code >= 0x7F && code < 0xA0); }

void append_escape(std::string& message, unsigned char byte) {
  const std::array<char, 6> escape = json_escape::unicode_escape(byte);
  message.append(escape.data(), escape.size());
}

void flush_pending(Sink& s) {
  if (s.pending_size == 0) return;
  platform::write_console(s.pending_stream, std::string_view(s.pending.data(), s.pending_size));
  s.pending_size = 0;
}

void emit(platform::Stream stream, std::string_view text) {
  Sink& s = the_sink;
  if (s.capture_out != nullptr) {
    (stream == platform::Stream::out ? *s.capture_out : *s.capture_err) += text;
    return;
  }
  // Switching streams hands the other stream's bytes over first, which keeps
  // the order of lines when both streams end in one file.
  if (s.pending_stream != stream) {
    flush_pending(s);
    s.pending_stream = stream;
  }
  if (text.size() > s.pending.size() - s.pending_size) {
    flush_pending(s);
    // A text as large as the whole buffer goes out on its own.
    if (text.size() >= s.pending.size()) {
      platform::write_console(stream, text);
      return;
    }
  }
  std::copy(text.begin(), text.end(), s.pending.begin() + static_cast<std::ptrdiff_t>(s.pending_size));
  s.pending_size += text.size();
  // A person watching a terminal sees each line when it is printed, even
  // while the run waits for a slow input; redirected output stays in the
  // buffer.
  if (text.ends_with('\n') && goes_to_terminal(stream)) flush_pending(s);
}

}  // namespace

void out(std::string_view text) { emit(platform::Stream::out, text); }
void err(std::string_view text) { emit(platform::Stream::err, text); }
void flush() { flush_pending(the_sink); }

InputText input_text_form() {
  // Captured text is no terminal, wherever the process's own stream goes.
  const bool terminal = the_sink.capture_err == nullptr && goes_to_terminal(platform::Stream::err);
  return terminal ? InputText::visible : InputText::as_is;
}

void append_input_text(std::string& message, std::string_view text, InputText form) {
  if (form == InputText::visible) {
    append_visible(message, text);
  } else {
    message += text;
  }
}

void append_visible(std::string& message, std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    // U+0080 to U+009F are the two bytes C2 80 to C2 9F in UTF-8.
    const bool c1 = byte == 0xC2 && i + 1 < text.size() && (static_cast<unsigned char>(text[i + 1]) & 0xE0) == 0x80;
    if (c1) {
      append_escape(message, static_cast<unsigned char>(text[++i]));
    } else if (byte < 0x80 && is_control(byte)) {
      append_escape(message, byte);
    } else {
      message += text[i];
    }
  }
}

Capture::Capture() {
  flush();
  the_sink.capture_out = &out_;
  the_sink.capture_err = &err_;
}

Capture::~Capture() {
  the_sink.capture_out = nullptr;
  the_sink.capture_err = nullptr;
}

const std::string& Capture::out() const { return out_; }
const std::string& Capture::err() const { return err_; }

}  // namespace console
