// Tests of the integer and float values read at a key in a set or map held in a tuple field: they
// have no evaluation of their own, no remove or extract hook unless one is installed, and they
// hold one reference on the expression of an expression key.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "funcs_test_support.h"
#include "kiv/algorithm.h"
#include "kiv/extractable_visitor.h"
#include "kiv/slot_in_tuple_expr.h"

using namespace funcs_test;

namespace {

class SlotInTupleExprTest : public FuncsTest {};

template <class Class>
KivExtractableI* make(KivEnvI* env, KivExtractableI* container, const KivQelObject& key) {
  return new (env) Class(env, container, key);
}

TEST_F(SlotInTupleExprTest, OnlyTheEvaluatorComputesThemAndNoHookIsInstalled) {
  KivIntVar container = intVar(0, 9, "s");
  struct Case {
    KivExtractableI* (*make)(KivEnvI*, KivExtractableI*, const KivQelObject&);
    const char* text;
  } cases[] = {
      {&make<KivEvaluableIntCollectionSlotInTuple>, "KivEvaluableIntCollectionSlotInTuple::eval"},
      {&make<KivEvaluableIntMapSlotInTuple>, "KivEvaluableIntMapSlotInTuple::eval"},
      {&make<KivEvaluableNumCollectionSlotInTuple>, "KivEvaluableNumCollectionSlotInTuple::eval"},
      {&make<KivEvaluableNumMapSlotInTuple>, "KivEvaluableNumMapSlotInTuple::eval"},
  };
  for (const Case& c : cases) {
    auto* e = static_cast<KivNumExprI*>(c.make(impl(), container.getImpl(), KivQelObject(KivInt(3))));
    try {
      e->eval(nullptr);
      ADD_FAILURE() << c.text;
    } catch (const KivWrongUsage& x) {
      EXPECT_STREQ(x.getMessage(), c.text);
    }
    EXPECT_THROW(e->removeHook(nullptr, nullptr), KivAlgorithm::RemoveFailure) << c.text;
    EXPECT_THROW(e->removeHook2(nullptr, nullptr), KivAlgorithm::RemoveFailure) << c.text;
    EXPECT_THROW(e->extractHook(nullptr, nullptr), KivAlgorithm::ExtractFailure) << c.text;
  }
}

TEST_F(SlotInTupleExprTest, AnExpressionKeyIsHeldOnceAndVisited) {
  KivIntVar container = intVar(0, 9, "s");
  KivIntVar k = intVar(0, 9, "k");
  KivIntExprArg key = k + 1;
  KivNumExprI* keyImpl = key.getImpl();
  keyImpl->incrementReferenceCount();  // the test's own reference keeps the key alive
  KivInt before = keyImpl->getReferenceCount();
  auto* slot = new (impl()) KivEvaluableIntMapSlotInTuple(impl(), container.getImpl(), KivQelObject(key));
  EXPECT_EQ(slot->getHeldExtractable(), keyImpl);
  EXPECT_EQ(keyImpl->getReferenceCount(), before + 1);

  struct Collect : KivExtractableVisitor {
    std::vector<KivExtractableI*> children;
    void visitChild(KivExtractableI*, KivExtractableI* child) override { children.push_back(child); }
  } visitor;
  slot->visitSubExtractables(&visitor);
  ASSERT_EQ(visitor.children.size(), 2u);
  EXPECT_EQ(visitor.children[0], container.getImpl());
  EXPECT_EQ(visitor.children[1], keyImpl);

  KivExtractable(slot).end();
  EXPECT_EQ(keyImpl->getReferenceCount(), before);
}

}  // namespace
