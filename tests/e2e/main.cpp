#include <gtest/gtest.h>

// The X and sound servers start with the first test that needs them and
// stop when the process ends.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
