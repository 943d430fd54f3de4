// The cause that a failure::Error keeps for a failure that a test brings
// about (support/system.hpp): the tests compare it beside the text.
#pragma once

#include "failure.hpp"
#include "support/system.hpp"

namespace testing_support {

// An ordinary failure (not a taken name or a missing entry) with the
// system's number for it.
inline failure::Error::Cause failure_cause(Failure failure) {
  return {.kind = platform::SystemError::Kind::failed, .number = failure_number(failure)};
}

}  // namespace testing_support
