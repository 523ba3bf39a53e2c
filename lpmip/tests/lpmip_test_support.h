// What the tests of the binding share: an environment of the test's own, ended after the test.
#pragma once

#include <gtest/gtest.h>

#include "kiv/env.h"

class SorvoEnvTest : public ::testing::Test {
protected:
  void TearDown() override { env_.end(); }
  KivEnv env_;
};
