// Running out of memory as a failure value. The standard library reports a
// failed allocation by throwing std::bad_alloc from wherever it happens (and
// the project throws it too where a library reports it as a status: ICU's
// in url_host.cpp, the name set's full index in station_name_set.cpp); the
// few places where a stage or a worker thread starts catch it here, and from
// there on it travels as a value, like every other failure of a run. Two
// other places catch it where a thread cannot be started for want of
// memory and the work goes on without it: ordered_work with the workers it
// has, and the pass's writing thread (pipeline.cpp), which then writes on
// the calling thread.
#pragma once

#include <expected>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>

#include "failure.hpp"

namespace allocation {

// The detail text of the failure. Short enough that a std::string keeps it
// inside itself, so that reporting it needs no memory.
inline constexpr std::string_view failure_text = "out of memory";

// The failure as the error of a step.
inline std::unexpected<failure::Error> out_of_memory() {
  return failure::fail(failure::Code::out_of_memory, std::string(failure_text));
}

// step() (a failure::Result), or out_of_memory() when memory ran out on the
// way.
template <class Step>
std::invoke_result_t<Step&> guard(Step&& step) {
  try {
    return step();
  } catch (const std::bad_alloc&) {
    return out_of_memory();
  }
}

// Runs step; false when memory ran out on the way.
template <class Step>
[[nodiscard]] bool completes(Step&& step) {
  try {
    step();
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

}  // namespace allocation
