// How a step of a run fails: one small value, its text written where the
// fault is found, and a code for the few callers that must tell faults
// apart. The command line and the four stages fail with it, a failed call
// of the system made into one by its lead (platform::SystemError below it);
// the driver prints the text and picks the exit status.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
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
  // The failed call of the system a fault comes from: what it meant to the
  // caller and the system's number (platform::SystemError), kept beside the
  // text, which holds the system's text after the lead.
  struct Cause {
    platform::SystemError::Kind kind = platform::SystemError::Kind::failed;
    int number = 0;
    bool operator==(const Cause&) const = default;
  };

  Code code = Code::failed;
  std::string text;
  std::optional<Cause> cause;  // none for a fault the program found itself
  bool operator==(const Error&) const = default;
};

template <class T>
using Result = std::expected<T, Error>;

inline std::unexpected<Error> fail(std::string text) {
  return std::unexpected(Error{.code = Code::failed, .text = std::move(text), .cause = std::nullopt});
}
inline std::unexpected<Error> fail(Code code, std::string text) {
  return std::unexpected(Error{.code = code, .text = std::move(text), .cause = std::nullopt});
}

// The kind and number of a failed call of the system.
inline Error::Cause cause_of(const platform::SystemError& error) { return {.kind = error.kind, .number = error.number}; }

// A failed call of the system as the step's fault: the lead that says what
// the step was doing, then the system's text; its kind and number kept.
inline Error system_fault(std::string_view lead, const platform::SystemError& error) {
  std::string text(lead);
  text += error.text;
  return Error{.code = Code::failed, .text = std::move(text), .cause = cause_of(error)};
}
inline std::unexpected<Error> fail(std::string_view lead, const platform::SystemError& error) {
  return std::unexpected(system_fault(lead, error));
}

}  // namespace failure
