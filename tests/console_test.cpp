#include "console.hpp"

#include <gtest/gtest.h>

namespace {

TEST(Console, CaptureCollectsEachStream) {
  console::Capture capture;
  console::out("a");
  console::err("b");
  console::out("c\n");
  EXPECT_EQ(capture.out(), "ac\n");
  EXPECT_EQ(capture.err(), "b");
}

}  // namespace
