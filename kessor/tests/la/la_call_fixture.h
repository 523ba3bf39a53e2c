// A La model with diagnostics for the tests of the operator classes, and makers of its arrays.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "la_test_support.h"

class LaCallFixture : public ::testing::Test {
protected:
  ZovMessageManager messages{nullptr, 2};
  CountingModel model{&messages};

  ZovLaObjectArray* array(std::vector<ZovLaObject*> items) {
    return model.makeArray(static_cast<std::int64_t>(items.size()), items.data());
  }
  ZovLaIntArray* ints(std::vector<std::int64_t> values) {
    return ZovLaIntArray::make(&model, static_cast<std::int64_t>(values.size()), values.data());
  }
  ZovLaFloatArray* floats(std::vector<double> values) {
    return ZovLaFloatArray::make(&model, static_cast<std::int64_t>(values.size()), values.data());
  }
};
