// The test support itself, where a fault in it would let other tests pass
// wrongly or hang: skipping in any statement position, and runs that never
// end.
#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <string>

#include "support/run.hpp"
#include "support/system.hpp"
#include "support/temp_dir.hpp"

namespace {

using testing_support::TempDir;

// Between an if and its else the skip must stay one statement: the else
// belongs to the if around it, whether or not the feature is there.
TEST(SkipWithout, KeepsAnElseThatFollowsIt) {
  bool else_taken = false;
  if (else_taken) SKIP_WITHOUT(full_device); else else_taken = true;
  EXPECT_TRUE(else_taken);
}

// A Radio Sure! list that never gives a byte: the program waits for it for
// ever.
class NeverEndingRun : public testing::Test {
 protected:
  TempDir dir_;
  testing_support::EndlessInput input_{dir_.path()};
  const std::vector<std::string> args_{"-df=-", "-rs=" + input_.path()};
};

// What the throw says, or that nothing was thrown.
template <typename Wait>
std::string failure_of(Wait wait) {
  try {
    wait();
  } catch (const std::runtime_error& error) {
    return error.what();
  }
  return "nothing thrown";
}

TEST_F(NeverEndingRun, IsKilledAtItsTimeLimitAndFailsTheWait) {
  testing_support::RunOptions options;
  options.time_limit = std::chrono::seconds(1);
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(failure_of([&] { testing_support::run_tuvolo(dir_.path(), args_, options); }),
            "tuvolo was still running after 1 s and was killed");
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(60));
}

TEST_F(NeverEndingRun, IsKilledAtItsTimeLimitWhenItsPipeStaysEmpty) {
  testing_support::RunOptions options;
  options.time_limit = std::chrono::seconds(1);
  options.broken_pipe = true;
  EXPECT_EQ(failure_of([&] { testing_support::run_tuvolo(dir_.path(), args_, options); }),
            "tuvolo was still running after 1 s and was killed");
}

TEST_F(NeverEndingRun, InTheBackgroundIsKilledAtItsTimeLimit) {
  testing_support::BackgroundRun run(dir_.path(), args_);
  EXPECT_EQ(failure_of([&] { run.wait(std::chrono::seconds(1)); }),
            "tuvolo was still running after 1 s and was killed");
}

TEST_F(NeverEndingRun, OnATerminalIsKilledAtItsTimeLimit) {
  SKIP_WITHOUT(pseudo_terminal);
  testing_support::TerminalRun run(dir_.path(), args_);
  EXPECT_EQ(failure_of([&] { run.finish(std::chrono::seconds(1)); }),
            "tuvolo was still running after 1 s and was killed");
}

}  // namespace
