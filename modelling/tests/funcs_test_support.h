// Test support for solutions, logical constraints and function nodes: an environment fixture, an
// algorithm answering with values set by the test, a constraint of fixed value that counts its
// evaluations, and a listener that records the change records broadcast in an environment.
#pragma once

#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kiv/modelling.h"
#include "modelling_test_support.h"
#include "show_support.h"

namespace funcs_test {

// An algorithm that answers the values the test sets for variables.
class ValueAlgorithm : public KivAlgorithmI {
public:
  explicit ValueAlgorithm(KivEnvI* env) : KivAlgorithmI(env) {}
  using KivAlgorithmI::getValue;
  bool extractImpl(KivExtractableI* e, void*& object) override {
    object = e;
    return true;
  }
  bool removeImpl(KivExtractableI*, void*) override { return true; }
  bool changeImpl(KivChange*, void*&, KivExtractableI*) override { return true; }
  KivNum getObjValue() override { return 0.0; }
  KivNum getValue(KivObjectiveI*) override { return 0.0; }
  KivNum getValue(KivNumVarI* var) override {
    auto it = values.find(var);
    if (it == values.end()) throw KivException("no value");
    return it->second;
  }
  void set(const KivExtractable& var, KivNum value) { values[static_cast<KivNumVarI*>(var.getImpl())] = value; }

  std::map<KivNumVarI*, KivNum> values;
};

// A constraint of fixed value; counts its evaluations.
class FixedConstraint : public KivConstraintI {
public:
  FixedConstraint(KivEnvI* env, KivNum value, const char* name = nullptr) : KivConstraintI(env, name), value(value) {}
  void* extractHook(KivAlgorithmI*, void*) override { return nullptr; }
  void* removeHook(KivAlgorithmI*, void*) override { return nullptr; }
  void* removeHook2(KivAlgorithmI*, void*) override { return nullptr; }
  void visitSubExtractables(KivExtractableVisitor* visitor) override {
    visitor->beginVisit(this);
    visitor->endVisit(this);
  }
  KivExtractableI* makeClone(KivEnvI* env) const override { return new (env) FixedConstraint(env, value, getName()); }
  void display(std::ostream& os) const override { os << (getName() != nullptr ? getName() : "fixed"); }
  KivNum eval(KivAlgorithmI*) override {
    ++evaluations;
    return value;
  }

  KivNum value;
  int evaluations = 0;
};

// Records the class names of the change records broadcast in an environment (and the changed
// extractable of single-object records).
class ChangeListener : public KivNotifiedPlugIn {
public:
  explicit ChangeListener(KivEnvI* env) : KivNotifiedPlugIn(env) {}
  void notify(KivChange* change, KivExtractableI* extractable) override {
    names.push_back(change->getClassName());
    objects.push_back(extractable);
    if (onChange) onChange(change);
  }
  std::vector<std::string> names;
  std::vector<KivExtractableI*> objects;
  std::function<void(KivChange*)> onChange;
};

// A fresh environment per test, with a change listener installed.
class FuncsTest : public ::testing::Test {
protected:
  FuncsTest() : env(), listener(new (env.getImpl()) ChangeListener(env.getImpl())) {
    env.getImpl()->getPlugInRegistry()->addNotified(listener);
  }
  ~FuncsTest() override {
    env.getImpl()->getPlugInRegistry()->removeNotified(listener);
    delete listener;
    env.end();
  }

  KivEnvI* impl() const { return env.getImpl(); }
  KivNumVar numVar(KivNum lb, KivNum ub, const char* name = nullptr) { return KivNumVar(env, lb, ub, name); }
  KivIntVar intVar(KivNum lb, KivNum ub, const char* name = nullptr) { return KivIntVar(env, lb, ub, name); }

  KivEnv env;
  ChangeListener* listener;
};

// Runs the body with the environment's display-style bit set (modelling-layer form).
template <class F>
std::string ShowVerbose(KivEnvI* env, F body) {
  KivInt flags = env->flags;
  env->flags |= 0x20;
  std::ostringstream os;
  body(os);
  env->flags = flags;
  return os.str();
}

}  // namespace funcs_test
