// Parameters of the solver object: the translated algorithm parameters, the silent id 1035, long
// parameters and text parameters.
#include <gtest/gtest.h>

#include "kiv/lpmip.h"
#include "kiv/modelling.h"
#include "lpmip_test_support.h"
#include "sorvo/sorvo.h"

namespace {

class SorvoParamsTest : public SorvoEnvTest {
protected:
  // The solver is made anew on the fixture's environment before each test, so a parameter set in
  // one test does not reach the next.
  void SetUp() override { sorvo_ = KivSorvo(env_); }
  KivSorvoI* s() { return sorvo_.getImpl(); }
  KivSorvo sorvo_;
};

TEST_F(SorvoParamsTest, RunnerSettingsReachTheLibraryUnchanged) {
  s()->setNumParam(1039, 3600.0);
  s()->setIntParam(1067, 1);
  EXPECT_DOUBLE_EQ(s()->getNumParam(1039), 3600.0);
  EXPECT_EQ(s()->getRawIntParam(1067), 1);
  EXPECT_EQ(s()->getIntParam(1067), 1);
}

TEST_F(SorvoParamsTest, RootAlgorithmSetsThreeParameters) {
  struct Case {
    int value;
    int p2025;
    int p1062;
    int p1063;
  };
  // An entry is the value given, then what ids 2025, 1062 and 1063 must hold. After 5 has left 5,
  // 5, 0, the value 6 must leave 0, 6, 0, so 2025 is written back to 0 and not left as it was. The
  // unlisted 9 falls back to zeros.
  const Case cases[] = {{1, 1, 1, 1}, {4, 4, 4, 4}, {5, 5, 5, 0}, {6, 0, 6, 0}, {0, 0, 0, 0}, {9, 0, 0, 0}};
  for (const Case& c : cases) {
    s()->setIntParam(1062, c.value);
    EXPECT_EQ(s()->getRawIntParam(2025), c.p2025) << c.value;
    EXPECT_EQ(s()->getRawIntParam(1062), c.p1062) << c.value;
    EXPECT_EQ(s()->getRawIntParam(1063), c.p1063) << c.value;
  }
}

TEST_F(SorvoParamsTest, CrossoverAndNodeAlgorithmAreTranslated) {
  const int crossover[][2] = {{5, 0}, {-1, -1}, {2, 2}, {1, 1}, {0, 0}};
  for (const auto& c : crossover) {
    s()->setIntParam(3018, c[0]);
    EXPECT_EQ(s()->getRawIntParam(3018), c[1]) << c[0];
  }
  s()->setIntParam(2026, 6);
  EXPECT_EQ(s()->getRawIntParam(2026), 0);
  s()->setIntParam(2026, 3);
  EXPECT_EQ(s()->getRawIntParam(2026), 3);
  EXPECT_EQ(s()->getIntParam(2026), 3);
}

TEST_F(SorvoParamsTest, ReadingTranslatedParametersMapsLibraryValues) {
  // Values the translation never stores, set straight in the library.
  ASSERT_EQ(SVOLsetintparam(s()->getSorvoEnv(), 1062, 6), 0);
  EXPECT_EQ(s()->getIntParam(1062), 6);
  ASSERT_EQ(SVOLsetintparam(s()->getSorvoEnv(), 2026, 0), 0);
  // Setting 6 stores 0 for this id, yet a stored 0 reads as 0: reading does not undo the
  // translation.
  EXPECT_EQ(s()->getIntParam(2026), 0);
}

TEST_F(SorvoParamsTest, Id1035IsAcceptedSilently) {
  // The value is read first because the test compares against whatever the library starts with.
  int before = s()->getRawIntParam(1035);
  s()->setIntParam(1035, 7);
  EXPECT_EQ(s()->getRawIntParam(1035), before);
  EXPECT_EQ(s()->getIntParam(1035), before);
}

TEST_F(SorvoParamsTest, LongParametersAndDefaults) {
  // This value needs more than 32 bits, so a detour through an int would lose it.
  s()->setLongParam(2017, 1LL << 40);
  EXPECT_EQ(s()->getLongParam(2017), 1LL << 40);
  // An id that takes an int can also be set and read through the long calls.
  s()->setLongParam(1067, 2);
  EXPECT_EQ(s()->getLongParam(1067), 2);
  EXPECT_EQ(s()->getIntParamDefault(1067), s()->getLongParamDefault(1067));
  s()->setNumParam(2009, 0.25);
  EXPECT_DOUBLE_EQ(s()->getNumParam(2009), 0.25);
  EXPECT_NE(s()->getNumParamDefault(2009), 0.25);
  EXPECT_THROW(s()->setLongParam(987654, 1), KivSorvo::Exception);
}

TEST_F(SorvoParamsTest, TextParametersShareOneBuffer) {
  s()->setStrParam(1064, "/tmp/first");
  const char* first = s()->getStrParam(1064);
  EXPECT_STREQ(first, "/tmp/first");
  s()->setStrParam(1064, "/tmp/second");
  const char* second = s()->getStrParam(1064);
  // Equal addresses mean the second read has overwritten the text of the first. A caller must copy
  // the text before the next read, and reading the default replaces it as well.
  EXPECT_EQ(first, second);
  EXPECT_STREQ(first, "/tmp/second");
  EXPECT_EQ(s()->getStrParamDefault(1064), first);
}

}  // namespace
