// How a step of a run fails: one small value, its text written where the
// fault is found, and a code for the few callers that must tell faults
// apart. The command line, the four stages and the list reader all fail
// with it; the driver prints the text and picks the exit status.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <utility>

namespace failure {

enum class Code : std::uint8_t {
  failed,           // the text says what went wrong
  out_of_memory,    // the text is "out of memory"
  no_random_bytes,  // the system gave no random bytes: the run stops at once
  // Faults of one record of a tab-separated list.
  field_count,   // a different number of fields than the first record had
  invalid_utf8,  // a field that is not valid UTF-8
  read_failed,   // the source failed; the text is the system error text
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

}  // namespace failure
