#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "harness.h"

// The X and sound servers start with the first test that needs them and
// stop when the process ends. AUDIMARK_E2E_LOG_UNDERFLOWS=1 has them log
// each stream that runs dry, for the figures that count those.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (const char* log = std::getenv("AUDIMARK_E2E_LOG_UNDERFLOWS")) e2e::log_underflows = std::string(log) == "1";
  const int status = RUN_ALL_TESTS();
  // A CTest entry whose filter names a test that was renamed or removed
  // would otherwise pass having run nothing.
  if (::testing::UnitTest::GetInstance()->test_to_run_count() == 0) {
    std::fprintf(stderr, "no test matches the filter\n");
    return 1;
  }
  return status;
}
