// Console output of a run: standard output and standard error through one
// buffer, so that lines reach a shared destination (2>&1) in the order they
// were printed, with few system calls. A failing console is never the run's
// failure: writes are best effort.
#pragma once

#include <string>
#include <string_view>

namespace console {

void out(std::string_view text);
void err(std::string_view text);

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
