// What the tests of the objects recording language scheduling calls share: an environment with
// interval variables, a sequence, collected maps of intervals, constant integer terms and an
// integer tuple set, and readers of visits, addresses and class-hook refusals.
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "kiv/algorithm.h"
#include "kiv/collected_map.h"
#include "kiv/env_id_table.h"
#include "kiv/extractable_visitor.h"
#include "kiv/linear_expr.h"
#include "kiv/scheduling/adv_functions.h"
#include "kiv/scheduling/interval_var.h"
#include "kiv/scheduling/sequence_var.h"
#include "kiv/tuple_collection.h"
#include "kiv/tuple_set_const.h"
#include "map_test_support.h"

namespace adv_test {

class AdvTest : public MapFixture {
protected:
  KivIntervalVarI* a = KivIntervalVar(env, "a").getImpl();
  KivIntervalVarI* b = KivIntervalVar(env, "b").getImpl();
  KivIntervalVarI* c = KivIntervalVar(env, "c").getImpl();

  KivIntervalSequenceVarI* sequence() {
    KivExtractableArray xs(env, 0);
    xs.addPointer(a);
    xs.addPointer(b);
    KivIntArray ts(env, 0);
    ts.add(1);
    ts.add(2);
    KivIntervalSequenceVarI* s = KivIntervalSequenceVar(env, xs, ts, "s").getImpl();
    xs.end();
    ts.end();
    return s;
  }
  // A collected map whose two items are the interval c (an empty item would end the map at the
  // first end sweep).
  KivExtractableCollectedMapI* intervalMap() {
    KivMapI* map = mapOf({range(0, 1)}, KivTagObject);
    for (KivInt i = 0; i < 2; ++i) map->setAt(i, KivQelObject(static_cast<KivExtractableI*>(c)));
    return new (envI()) KivMapAsExtractableCollectedMapI(envI(), map, 0);
  }
  KivNumCollectedMapI* numMap() {
    return new (envI())
        KivMapAsNumCollectedMapI(envI(), mapOf({range(0, 1)}, KivTagInt), KivNumCollectedMap::IntValues);
  }
  KivIntExprI* constant(KivInt v) { return new (envI()) KivIntLinTermI(envI(), v); }
  KivTupleSetExprI* tupleSet() {
    auto* schema = new (envI()) KivTupleSchemaI(envI(), nullptr);
    schema->addIntColumn("a");
    return new (envI()) KivTupleSetConstI(envI(), new (envI()) KivTupleSetI(envI(), schema), 1);
  }
  // The step function of value 1 everywhere (no breakpoint).
  KivAdvPiecewiseExprFunctionI* stepFunction() {
    KivNumExprArray x(env, 0), y(env, 0);
    y.add(KivIntExprArg(constant(1)));
    return new (envI()) KivAdvPiecewiseExprFunctionI(envI(), x, y, "f");
  }
  bool alive(KivInt id) const { return envI()->getIdTable()->get(id) != nullptr; }
};

// A fixture that also makes arrays of extractables, kept until the test ends (the objects made from
// them take their own copy).
class AdvArraysTest : public AdvTest {
protected:
  void TearDown() override {
    for (KivExtractableArray& array : arrays_) array.end();
    AdvTest::TearDown();
  }
  KivExtractableArray array(std::vector<KivExtractableI*> intervals) {
    KivExtractableArray xs(env, 0);
    for (KivExtractableI* x : intervals) xs.addPointer(x);
    arrays_.push_back(xs);
    return xs;
  }

private:
  std::vector<KivExtractableArray> arrays_;
};

inline std::vector<KivExtractableI*> childrenOf(KivExtractableI* object) {
  struct Collect : KivExtractableVisitor {
    std::vector<KivExtractableI*> seen;
    void visitChild(KivExtractableI*, KivExtractableI* child) override { seen.push_back(child); }
    void visitArray(KivExtractableI*, const KivExtractableArray& array) override {
      seen.push_back(nullptr);  // marks an array
      for (KivInt i = 0; i < array.getSize(); ++i) seen.push_back(array.getPointer(i));
    }
  } collect;
  object->visitSubExtractables(&collect);
  return collect.seen;
}

inline std::string address(const void* p) {
  std::ostringstream os;
  os << p;
  return os.str();
}

// The children that a visit reports, by name ("?" for an unnamed one, "[" before the elements of
// an array).
inline std::string visited(KivExtractableI* object) {
  std::string names;
  for (KivExtractableI* child : childrenOf(object)) {
    if (!names.empty()) names += " ";
    names += child == nullptr ? "[" : child->getName() != nullptr ? child->getName() : "?";
  }
  return names;
}

// The copy of the object in the target environment: same class and name (for a named object), and
// every argument a copy in that environment of the same class. Returns the copy.
inline KivExtractableI* expectCopiedInto(KivEnvI* to, KivExtractableI* object) {
  KivExtractableI* copy = to->getCopy(object);
  EXPECT_NE(copy, object);
  EXPECT_EQ(copy->getEnv(), to);
  EXPECT_STREQ(copy->getClassName(), object->getClassName());
  if (object->getName() != nullptr) {
    EXPECT_STREQ(copy->getName(), object->getName());
  }
  std::vector<KivExtractableI*> from = childrenOf(object), into = childrenOf(copy);
  EXPECT_EQ(from.size(), into.size()) << object->getClassName();
  for (std::size_t i = 0; i < from.size() && i < into.size(); ++i) {
    // Null marks the start of an array on both sides.
    EXPECT_EQ(from[i] == nullptr, into[i] == nullptr) << object->getClassName() << " " << i;
    if (from[i] == nullptr || into[i] == nullptr) continue;
    EXPECT_EQ(into[i]->getEnv(), to) << object->getClassName() << " " << i;
    EXPECT_STREQ(into[i]->getClassName(), from[i]->getClassName());
  }
  return copy;
}

// Direct extraction and removal fail: the class hooks are empty.
inline void expectRefusedExtraction(KivExtractableI* object) {
  EXPECT_THROW(object->extractHook(nullptr, nullptr), KivAlgorithm::ExtractFailure) << object->getClassName();
  EXPECT_THROW(object->removeHook(nullptr, nullptr), KivAlgorithm::RemoveFailure) << object->getClassName();
  EXPECT_THROW(object->removeHook2(nullptr, nullptr), KivAlgorithm::RemoveFailure) << object->getClassName();
}

}  // namespace adv_test
