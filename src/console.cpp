#include "console.hpp"

#include <algorithm>
#include <array>
#include <cstddef>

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
}

}  // namespace

void out(std::string_view text) { emit(platform::Stream::out, text); }
void err(std::string_view text) { emit(platform::Stream::err, text); }
void flush() { flush_pending(the_sink); }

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
