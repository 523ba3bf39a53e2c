// Helpers of the collection tests: an environment per test, test expressions and texts.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

#include "kiv/end_collection_callback.h"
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

// Counts references per object; an object whose count falls below 1 is deleted, one without a
// counter is deleted at once (the language runtime's rule).
class RefCountingCallback : public KivEndCollectionCallbackI {
public:
  explicit RefCountingCallback(KivEnvI* env) : KivEndCollectionCallbackI(env) {}
  ~RefCountingCallback() override = default;
  const char* getClassName() const override { return "RefCountingCallback"; }
  void addReference(KivRttiEnvObjectI* object) override {
    if (object) ++counts[object];
  }
  void removeReference(KivRttiEnvObjectI* object) override {
    if (!object) return;
    auto it = counts.find(object);
    if (it == counts.end()) {
      ++deletedWithoutCounter;
      delete object;
      return;
    }
    if (--it->second < 1) {
      counts.erase(it);
      ++deleted;
      delete object;
    }
  }
  KivInt count(const void* object) const {
    auto it = counts.find(static_cast<KivRttiEnvObjectI*>(const_cast<void*>(object)));
    return it == counts.end() ? 0 : it->second;
  }

  std::map<KivRttiEnvObjectI*, KivInt> counts;
  KivInt deleted = 0;
  KivInt deletedWithoutCounter = 0;
};
