// The entry point of the Java test module: the launcher calls it once the module is loaded.
#include <gtest/gtest.h>

extern "C" __attribute__((visibility("default"))) int KivJavaTestsMain(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
