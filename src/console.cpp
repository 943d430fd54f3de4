#include "console.hpp"

#include "platform.hpp"

namespace console {
namespace {

// Large enough that a run with many per-line complaints makes few writes.
constexpr std::size_t flush_threshold = 64 * 1024;

struct Sink {
  std::string pending;
  platform::Stream pending_stream = platform::Stream::out;
  std::string* capture_out = nullptr;
  std::string* capture_err = nullptr;
};

Sink& sink() {
  static Sink instance;
  return instance;
}

void flush_pending(Sink& s) {
  if (s.pending.empty()) return;
  platform::write_console(s.pending_stream, s.pending);
  s.pending.clear();
}

void emit(platform::Stream stream, std::string_view text) {
  Sink& s = sink();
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
  s.pending += text;
  if (s.pending.size() >= flush_threshold) flush_pending(s);
}

}  // namespace

void out(std::string_view text) { emit(platform::Stream::out, text); }
void err(std::string_view text) { emit(platform::Stream::err, text); }
void flush() { flush_pending(sink()); }

Capture::Capture() {
  flush();
  sink().capture_out = &out_;
  sink().capture_err = &err_;
}

Capture::~Capture() {
  sink().capture_out = nullptr;
  sink().capture_err = nullptr;
}

const std::string& Capture::out() const { return out_; }
const std::string& Capture::err() const { return err_; }

}  // namespace console
