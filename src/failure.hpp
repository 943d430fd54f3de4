// How a step of a run fails: one small value, its text written where the
// fault is found, and a code for the few callers that must tell faults
// apart. The command line and the four stages fail with it, a failed call
// of the system made into one by its lead (platform::SystemError below it);
// the driver prints the text and picks the exit status.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <utility>

#include "platform.hpp"

namespace failure {

enum class Code : std::uint8_t {
  failed,           // the text says what went wrong
  out_of_memory,    // the text is "out of memory"
  no_random_bytes,  // the system gave no random bytes: the run stops at once
  not_utf8,         // the text says what went wrong: bytes that are not UTF-8,
                    // or a document that begins with a byte order mark
};

struct Error {
  Code code = Code::failed;
  std::string text;
  bool operator==(const Error&) const = default;
};

template <class T>
using Result = std::expected<T, Error>;

inline std::unexpected<Error> fail(std::string text) { return std::unexpected(Error{Code::failed, std::move(text)}); }
inline std::unexpected<Error> fail(Code code, std::string text) {
  return std::unexpected(Error{code, std::move(text)});
}

// A failed call of the system as the step's fault: the lead that says what
// the step was doing, then the system's text.
inline Error system_fault(std::string_view lead, const platform::SystemError& error) {
  std::string text(lead);
  text += error.text;
  return Error{Code::failed, std::move(text)};
}
inline std::unexpected<Error> fail(std::string_view lead, const platform::SystemError& error) {
  return std::unexpected(system_fault(lead, error));
}

}  // namespace failure
