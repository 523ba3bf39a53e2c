// What the tests of the binding share: an environment of the test's own, ended after the test.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>

#include "kiv/array_handles.h"
#include "kiv/env.h"
#include "kiv/extractable.h"

class SorvoEnvTest : public ::testing::Test {
protected:
  void TearDown() override { env_.end(); }

  // Arrays on the test's environment (ended with it).
  template <class Handle>
  KivExtractableArray vars(std::initializer_list<Handle> list) {
    KivExtractableArray array(env_, 0);
    for (const Handle& v : list) array.add(v);
    return array;
  }
  KivNumArray numbers(std::initializer_list<KivNum> list) {
    KivNumArray array(env_, 0);
    for (KivNum v : list) array.add(v);
    return array;
  }

  KivEnv env_;
};
