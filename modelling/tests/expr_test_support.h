// Test support for expressions, constraints and algorithms: a small algorithm that answers with
// values set by the test, counts its extractions and records the changes it receives.
#pragma once

#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "kiv/modelling.h"
#include "modelling_test_support.h"
#include "show_support.h"

class RecordingAlgorithm : public KivAlgorithmI {
public:
  explicit RecordingAlgorithm(KivEnvI* env) : KivAlgorithmI(env) {}

  using KivAlgorithmI::getValue;

  // Extracts the direct sub-extractables first (member by member for a model), so that a shared
  // sub-expression is extracted once and counted once per user.
  bool extractImpl(KivExtractableI* e, void*& object) override {
    ++extractCalls[e];
    if (refuse.count(e)) return false;
    for (KivExtractableI* child : Children(e)) extractOne(child);
    object = e;
    return true;
  }
  bool removeImpl(KivExtractableI* e, void*) override {
    ++removeCalls[e];
    if (refuseRemove.count(e)) return false;
    for (KivExtractableI* child : Children(e)) removeOne(child);
    return true;
  }
  static std::vector<KivExtractableI*> Children(KivExtractableI* e) {
    struct Collect : KivExtractableVisitor {
      std::vector<KivExtractableI*> seen;
      void visitChild(KivExtractableI*, KivExtractableI* child) override {
        if (child) seen.push_back(child);
      }
      void visitArray(KivExtractableI*, const KivExtractableArray& array) override {
        if (array.isEmpty()) return;
        for (KivInt i = 0; i < array.getSize(); ++i)
          if (array.getPointer(i)) seen.push_back(array.getPointer(i));
      }
    } collect;
    e->visitSubExtractables(&collect);
    return collect.seen;
  }
  bool changeImpl(KivChange* change, void*&, KivExtractableI*) override {
    changes.push_back(change->getClassName());
    lastChange = change;
    recordChange(change);
    return acceptChanges;
  }
  KivNum getObjValue() override { return 0.0; }
  KivNum getValue(KivObjectiveI*) override { return 0.0; }
  KivNum getValue(KivNumVarI* var) override {
    auto it = values.find(var);
    if (it == values.end()) throw KivException("no value");
    return it->second;
  }
  bool solve() override {
    ++solveCalls;
    return true;
  }

  // Copies what a test wants to look at after the record is gone.
  virtual void recordChange(KivChange*) {}

  std::map<KivExtractableI*, int> extractCalls;
  std::map<KivExtractableI*, int> removeCalls;
  std::map<KivExtractableI*, bool> refuse;
  std::map<KivExtractableI*, bool> refuseRemove;
  std::map<KivNumVarI*, KivNum> values;
  std::vector<std::string> changes;
  KivChange* lastChange = nullptr;
  bool acceptChanges = true;
  int solveCalls = 0;
};

template <class T>
T* ImplAs(const KivExtractable& e) {
  return static_cast<T*>(e.getImpl());
}

// A default evaluator whose integer answers and rewritings a test sets; what it was not told
// goes to the base evaluator.
class ScriptedEvaluator : public KivModelEvaluatorI {
public:
  using KivModelEvaluatorI::evaluate;
  using KivModelEvaluatorI::KivModelEvaluatorI;

  KivInt evaluate(KivIntExprI* expression) override {
    auto it = intValues.find(expression);
    if (it != intValues.end()) return it->second;
    return KivModelEvaluatorI::evaluate(expression);
  }
  KivNumExprI* evaluateExpr(KivNumExprI* expression) override {
    ++rewriteRequests;
    return rewrite ? rewrite(expression) : nullptr;
  }

  // Makes the environment's default evaluator a scripted one and returns it.
  static ScriptedEvaluator* Install(KivEnvI* env) {
    env->setExpanderFactory(&IdleExpander::Make);
    env->setEvaluatorFactory(&Make);
    return static_cast<ScriptedEvaluator*>(env->getDefaultEvaluator());
  }
  static KivAlgorithmI* Make(KivEnvI* env, KivAlgorithmI*) { return new ScriptedEvaluator(env); }

  std::map<KivExtractableI*, KivInt> intValues;
  std::function<KivNumExprI*(KivNumExprI*)> rewrite;
  int rewriteRequests = 0;
};
