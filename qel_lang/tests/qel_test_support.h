// What the tests of the language runtime share: an environment of the test's own, ended after the
// test. Tests of the data files and of the syntax trees have their own helpers beside this one
// (data_test_support.h, qel_tree_dump.h).
#pragma once

#include <gtest/gtest.h>

#include "kiv/env.h"

class QelEnvTest : public ::testing::Test {
protected:
  void TearDown() override { env_.end(); }
  KivEnvI* env() const { return env_.getImpl(); }

  KivEnv env_;
};
