// The binary a test program runs. Each test program compiles this file
// itself, with the TUVOLO_BINARY of its build; the rest of the support is
// one library that they share.
#include "support/run.hpp"

namespace testing_support {

const char* tested_binary() { return TUVOLO_BINARY; }

}  // namespace testing_support
