// Extraction of the modelling layer's alternatives, spans and synchronizations into the La model.
#include <gtest/gtest.h>

#include "extraction_test_support.h"
#include "kiv/scheduling/interval_constraints.h"
#include "kiv/scheduling/interval_var.h"
#include "zovp/la/la_classes.h"
#include "zovp/la/la_scheduling.h"

namespace {

// Builds alternatives, spans, synchronizations and interval maps directly as implementation
// objects, extracts them and checks the op code, argument layout and stored numbers of the
// results. The fixture makes the item arrays and holds the check of the layout shared by the first
// three kinds: the master at argument 0, an interval array at argument 1. The comparisons extract
// the same variable again and expect the La object that is already there, so they rely on repeated
// extraction giving the same pointer.
struct AlternativeExtraction : ExtractionTest {
  KivExtractableArray intervals(int n) {
    KivExtractableArray a(env, 0);
    for (int i = 0; i < n; ++i) a.add(KivIntervalVar(env));
    return a;
  }
  void expectIntervals(const ZovLaObject* la, KivIntervalVarI* master, const KivExtractableArray& items) {
    EXPECT_EQ(la->getArgument(0), extract(master));
    const ZovLaObject* array = la->getArgument(1);
    ASSERT_EQ(array->getOpCode(), ZovLaOp_IntervalVarArray);
    // A fatal check leaves just this helper, not the calling test; here it keeps the loop from
    // reading past a shorter array.
    ASSERT_EQ(array->getArgumentCount(), items.getSize());
    for (KivInt i = 0; i < items.getSize(); ++i) EXPECT_EQ(array->getArgument(i), extract(items.getPointer(i)));
  }
};

TEST_F(AlternativeExtraction, CardinalitiesOfAlternatives) {
  KivIntervalVarI* master = KivIntervalVar(env, "m").getImpl();
  KivExtractableArray items = intervals(3);
  struct Case {
    KivInt value;
    std::int64_t arguments;
  };
  // A cardinality of 1 is left out of the La object, which then has two arguments; 2 adds a third
  // one holding the constant.
  for (const Case& c : {Case{1, 2}, Case{2, 3}}) {
    auto* alt = new (env.getImpl()) KivAlternativeI(env.getImpl(), master, items, c.value, "alt");
    ZovLaObject* la = extract(alt);
    ASSERT_NE(la, nullptr);
    EXPECT_EQ(la->getOpCode(), ZovLaOp_Alternative);
    EXPECT_EQ(la->getArgumentCount(), c.arguments);
    expectIntervals(la, master, items);
    if (c.arguments == 3) {
      ASSERT_EQ(la->getArgument(2)->getOpCode(), ZovLaOp_Constant);
      EXPECT_EQ(static_cast<const ZovLaConstant*>(la->getArgument(2))->getValue(), 2.0);
    }
  }
  KivIntVar k(env, 1, 3);
  auto* withVar = new (env.getImpl()) KivAlternativeI(env.getImpl(), master, items, k.getImpl());
  ZovLaObject* la = extract(withVar);
  ASSERT_EQ(la->getArgumentCount(), 3);
  // A variable cardinality takes the same third place, as the extracted variable itself instead of
  // a constant.
  EXPECT_EQ(la->getArgument(2), extract(k.getImpl()));
}

TEST_F(AlternativeExtraction, SpansAndSynchronizations) {
  KivIntervalVarI* master = KivIntervalVar(env, "m").getImpl();
  KivExtractableArray items = intervals(2);
  ZovLaObject* span = extract(new (env.getImpl()) KivSpanI(env.getImpl(), master, items));
  ASSERT_NE(span, nullptr);
  EXPECT_EQ(span->getOpCode(), ZovLaOp_Span);
  expectIntervals(span, master, items);
  ZovLaObject* sync = extract(new (env.getImpl()) KivSynchronizeI(env.getImpl(), master, items));
  ASSERT_NE(sync, nullptr);
  EXPECT_EQ(sync->getOpCode(), ZovLaOp_Synchronize);
  expectIntervals(sync, master, items);
}

TEST_F(AlternativeExtraction, IntervalMaps) {
  KivExtractableArray first = intervals(2), second = intervals(3);
  KivIntExprArray map(env, 0);
  for (int i = 0; i < 3; ++i) map.add(KivIntVar(env, 0, 2));
  // Kind 1 (isomorphism) with a map and its absent value; kind 0 (multi-span) without one.
  ZovLaObject* iso =
      extract(new (env.getImpl()) KivIntervalMapConstraintI(env.getImpl(), 1, first, second, map, 2, "iso"));
  ASSERT_NE(iso, nullptr);
  EXPECT_EQ(iso->getOpCode(), ZovLaOp_IntervalMapConstraint);
  EXPECT_EQ(iso->getSubKind(), 1);
  ASSERT_EQ(iso->getArgumentCount(), 3);
  // The absent value 2 is kept as a plain integer of the object, not as an argument. The map has
  // three entries, as many as the second array.
  EXPECT_EQ(iso->getPlainInt(0), 2);
  EXPECT_EQ(iso->getArgument(2)->getArgumentCount(), 3);
  ASSERT_EQ(iso->getArgument(1)->getArgumentCount(), 3);
  for (KivInt i = 0; i < 3; ++i) EXPECT_EQ(iso->getArgument(1)->getArgument(i), extract(second.getPointer(i)));
  ZovLaObject* span = extract(
      new (env.getImpl()) KivIntervalMapConstraintI(env.getImpl(), 0, first, second, KivIntExprArray(), 7, "span"));
  ASSERT_NE(span, nullptr);
  EXPECT_EQ(span->getSubKind(), 0);
  EXPECT_EQ(span->getArgumentCount(), 2);
  // Without a map the absent value is dropped: 7 was passed, yet 0 is read back, and there is no
  // third argument.
  EXPECT_EQ(span->getPlainInt(0), 0);
}

}  // namespace
