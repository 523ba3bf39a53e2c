// Helpers of the collection tests: an environment per test, test expressions and texts.
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "kiv/env.h"
#include "kiv/expr.h"
#include "modelling_test_support.h"

// A fresh environment for each test, ended afterwards.
class CollectionTest : public ::testing::Test {
protected:
  void TearDown() override { env.end(); }
  KivEnvI* envI() const { return env.getImpl(); }

  KivEnv env;
};

// An integer expression whose class reports a chosen class name (so that the exact-class tests
// of the tagged value can be exercised on classes built elsewhere).
class CollTestIntExpr : public KivIntExprI {
public:
  explicit CollTestIntExpr(KivEnvI* env, const char* className = "CollTestIntExpr")
      : KivIntExprI(env), className_(className) {}
  const char* getClassName() const override { return className_; }
  KivNum eval(KivAlgorithmI*) override { return 0; }
  void visitSubExtractables(KivExtractableVisitor*) override {}

private:
  const char* className_;
};

// A float expression.
class CollTestNumExpr : public KivNumExprI {
public:
  explicit CollTestNumExpr(KivEnvI* env, const char* className = "CollTestNumExpr")
      : KivNumExprI(env), className_(className) {}
  const char* getClassName() const override { return className_; }
  KivNum eval(KivAlgorithmI*) override { return 0; }
  void visitSubExtractables(KivExtractableVisitor*) override {}

private:
  const char* className_;
};
