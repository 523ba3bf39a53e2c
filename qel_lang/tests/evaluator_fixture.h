// A test environment whose default evaluator is the language runtime's, with helpers that build
// generators over constant integer sets, comprehensions over them and tuple patterns.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>

#include "kiv/adv_model_evaluator.h"
#include "kiv/collection_expr.h"
#include "kiv/comprehension.h"
#include "kiv/data_collection.h"
#include "kiv/env.h"
#include "kiv/expander.h"
#include "kiv/generator.h"
#include "kiv/index_expr.h"
#include "kiv/ordered_set.h"
#include "kiv/scheduling/interval_var.h"
#include "kiv/tuple_pattern.h"
#include "kivqel/eval/model_evaluator.h"

// Gives each test its own environment with the language runtime's evaluator as the default one,
// and ends that environment afterwards. The constructor sets the expander factory, installs the
// evaluator and only then fetches it. What generator() returns is meant for over(), which gathers
// the generators into one comprehension, while pattern() and interval() build separate arguments.
// The objects are allocated on the environment, so a test must not use them once it has ended.
class EvaluatorTest : public ::testing::Test {
protected:
  EvaluatorTest() {
    env_.getImpl()->setExpanderFactory(&KivMakeDefaultExpander);
    KivQelInstallModelEvaluator(env_.getImpl());
    // The static_cast checks nothing: it relies on the install call above having made a
    // KivQelModelEvaluatorI the default.
    evaluator = static_cast<KivQelModelEvaluatorI*>(KivAdvModelEvaluatorI::DefaultOf(env_.getImpl()));
  }
  ~EvaluatorTest() override { env_.end(); }

  KivEnvI* env() const { return env_.getImpl(); }
  KivGeneratorI* generator(const KivIntIndex& index, std::initializer_list<KivInt> values) {
    auto* set = new (env()) KivIntSetI(env(), false);
    for (KivInt v : values) set->add(v);
    return index.getImpl()->makeGenerator(new (env()) KivIntCollectionConstI(env(), set, 1));
  }
  KivComprehensionI* over(std::initializer_list<KivGeneratorI*> generators) {
    KivExtractableArray array(env_, 0);
    for (KivGeneratorI* g : generators) array.add(KivExtractable(g));
    return new (env()) KivComprehensionI(env(), array);
  }
  KivTuplePatternI* pattern(std::initializer_list<KivQelObject> items) {
    KivQelObjectArray array(env(), 0);
    for (const KivQelObject& item : items) array.add(item);
    KivTuplePatternI* p = KivTuplePattern(env_, array).getImpl();
    // The array only carries the items, so it is ended once the pattern is built.
    array.end();
    return p;
  }
  // An interval variable known present, or absent.
  KivIntervalVarI* interval(bool absent) {
    auto* x = new (env()) KivIntervalVarI(env());
    if (absent)
      x->setStatusWord(KivIntervalVarI::Absent);
    else
      x->setPresent();
    return x;
  }

  KivEnv env_;
  KivQelModelEvaluatorI* evaluator;
};
