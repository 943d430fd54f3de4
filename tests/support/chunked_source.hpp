// Test support: a byte source (byte_source::Source) that serves a text from
// memory in pieces of at most chunk bytes, so that tests and fuzzers put a
// reader's buffer ends wherever they choose. Once the text is used up it
// reports the end, or, when given one, a read failure with that text, each time it is
// asked. On request it records what it was asked for and what it handed
// out. The text must outlive the source. Header-only, so that the fuzzers
// take it too.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform.hpp"

namespace testing_support {

class ChunkedSource {
 public:
  // Two constructors rather than a default argument: g++ 12 with
  // optimisation and the sanitizers takes the move of an empty optional
  // string for a read of an uninitialised one (-Wmaybe-uninitialized).
  ChunkedSource(std::string_view text, std::size_t chunk) : text_(text), chunk_(chunk) {}
  ChunkedSource(std::string_view text, std::size_t chunk, std::optional<std::string> failure)
      : text_(text), chunk_(chunk), failure_(std::move(failure)) {}

  // From here on, keeps what requests() and given() report. Off unless
  // asked for: in a fuzzer, two records per request would cost a sixth of
  // its speed.
  void keep_records() { keeping_ = true; }

  std::expected<std::size_t, platform::SystemError> operator()(std::span<char> buffer) {
    if (keeping_) requests_.push_back(buffer.size());
    if (text_.empty() && failure_) {
      ++failures_given_;
      return std::unexpected(platform::SystemError{.text = *failure_});
    }
    const std::size_t count = std::min({chunk_, buffer.size(), text_.size()});
    if (count > 0) std::memcpy(buffer.data(), text_.data(), count);
    text_.remove_prefix(count);
    if (keeping_) given_.push_back(count);
    return count;
  }

  // The buffer size of every request, and the bytes handed out for each
  // request that did not fail, since keep_records().
  const std::vector<std::size_t>& requests() const { return requests_; }
  const std::vector<std::size_t>& given() const { return given_; }
  // How many requests got the read failure.
  std::size_t failures_given() const { return failures_given_; }

 private:
  std::string_view text_;
  std::size_t chunk_;
  std::optional<std::string> failure_;
  bool keeping_ = false;
  std::vector<std::size_t> requests_;
  std::vector<std::size_t> given_;
  std::size_t failures_given_ = 0;
};

}  // namespace testing_support
