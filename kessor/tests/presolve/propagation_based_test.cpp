// The propagation-based transformer: the engine's propagation read back into the La model.
#include "presolve_support.h"
#include "zovp/la/la_scheduling.h"

namespace {

using PropagationBased = PresolveFixture;
using L = std::vector<std::string>;

TEST_F(PropagationBased, VariablesFixedByPropagationBecomeConstants) {
  ZovLaIntVar* x = var("x", 0, 10);
  ZovLaIntVar* y = var("y", 0, 10);
  ZovLaIntVar* w = var("w", 0, 30);
  ZovLaObject* sum = ZovLaPlus::make(&m, x, y);
  add(ZovLaEqual::make(&m, sum, c(20)));
  add(ZovLaLessOrEqual::make(&m, ZovLaTimes::make(&m, c(2), x), w));
  run<ZovLaPropagationBasedTransformer>();
  EXPECT_EQ(constraints(), (L{"Equal(Plus(10, 10), 20)", "LessOrEqual(Times(10, 2), w)"}));
  EXPECT_EQ(domain(x), "[10..10]");
  EXPECT_EQ(domain(w), "[20..30]");
  EXPECT_TRUE(m.isConsistent());
}

TEST_F(PropagationBased, DomainsWithHolesAreCopiedWhenSmallOrSparse) {
  ZovLaIntVar* x = var("x", 0, 10);
  ZovLaIntVar* big = var("big", 1, 1000);
  ZovLaIntVar* sparse = var("sparse", 0, 999);
  add(ZovLaIntMember::make(&m, x, ints({1, 5, 9})));
  add(ZovLaDiff::make(&m, big, c(7)));
  std::vector<std::int64_t> odd;
  for (std::int64_t v = 1; v < 1000; v += 2) odd.push_back(v);
  add(ZovLaIntMember::make(&m, sparse, ints(odd)));
  run<ZovLaPropagationBasedTransformer>();
  EXPECT_EQ(domain(x), "{1 5 9}");
  // 999 values over a range of 1000: above 100 values and above 70 % of the range.
  EXPECT_EQ(domain(big), "[1..1000]");
  // 500 values over a range of 999: at most 70 % of it.
  EXPECT_EQ(sparse->getValueCount(), 500);
  EXPECT_EQ(sparse->getMin(), 1);
  EXPECT_EQ(sparse->getMax(), 999);
}

TEST_F(PropagationBased, InfeasibilityAddsAFalse) {
  ZovLaIntVar* x = var("x", 0, 5);
  add(ZovLaGreaterOrEqual::make(&m, x, c(6)));
  CountingAllocator allocator;
  ZovLaModelPresolver presolver(solver, &stats);
  presolver.add<ZovLaPropagationBasedTransformer>();
  presolver.add<ZovLaSimplifier>();
  ZovLaModel* presolved = presolver.presolve(m, allocator);
  EXPECT_FALSE(presolved->isConsistent());
  // Presolve stopped before the simplifier, which would have made the comparison False itself.
  EXPECT_EQ(constraintsOf(*presolved), (L{"GreaterOrEqual(x, 6)", "False()"}));
  ZovDeleteLaModel(allocator, presolved);
}

TEST_F(PropagationBased, AnArrayWithAFixedElementIsMadeAgainUnderItsName) {
  ZovLaIntVar* x = var("x", 0, 10);
  ZovLaIntVar* y = var("y", 0, 10);
  ZovLaObject* a = m.makeArray(2, std::vector<ZovLaObject*>{x, y}.data(), "pair");
  add(ZovLaEqual::make(&m, x, c(3)));
  add(ZovLaLessOrEqual::make(&m, ZovLaSum::make(&m, a), c(8)));
  run<ZovLaPropagationBasedTransformer>();
  EXPECT_EQ(constraints(), (L{"Equal(3, 3)", "LessOrEqual(Sum(pair), 8)"}));
  ZovLaModel::AddedObjectIterator it(m, ZovLaOp_LessOrEqual);
  ASSERT_TRUE(it.ok());
  const ZovLaObject* pair = (*it)->getArgument(0)->getArgument(0);
  EXPECT_NE(pair, a);
  EXPECT_EQ(pair->getArgumentCount(), 2);
  EXPECT_EQ(describe(pair->getArgument(0)), "3");
  EXPECT_EQ(describe(pair->getArgument(1)), "y");
  EXPECT_EQ(domain(y), "[0..5]");
}

}  // namespace

namespace {

// A chain a -> b -> c of end-before-start precedences (delays 2 and 0) over a horizon of 100, with
// sizes 5, 3 and 4 and c optional: propagation gives each start its longest path from the source
// and its latest start under the horizon, read back into the intervals; an interval whose window
// cannot hold it becomes absent.
TEST_F(PropagationBased, IntervalDomainsAreReadBack) {
  auto interval = [&](const char* name, std::int64_t size, bool present) {
    return ZovLaIntervalVar::make(&m, 0, 100, 0, 100, size, size, size, size, present, true, nullptr, 100, name);
  };
  ZovLaIntervalVar* a = interval("a", 5, true);
  ZovLaIntervalVar* b = interval("b", 3, true);
  ZovLaIntervalVar* last = interval("c", 4, false);
  ZovLaIntervalVar* tooLong = ZovLaIntervalVar::make(&m, 0, 3, 0, 3, 5, 5, 5, 5, false, true, nullptr, 100, "tooLong");
  add(ZovLaPrecedence::make(&m, ZovLaPrecedence::EndBeforeStart, a, b, c(2)));
  add(ZovLaPrecedence::make(&m, ZovLaPrecedence::EndBeforeStart, b, last, nullptr));
  run<ZovLaPropagationBasedTransformer>();
  EXPECT_TRUE(m.isConsistent());
  // Longest paths: a at 0, b at 0 + 5 + 2 = 7, c (optional: it pushes nothing back) at 7 + 3 = 10.
  EXPECT_EQ(a->getStartMin(), 0);
  EXPECT_EQ(b->getStartMin(), 7);
  EXPECT_EQ(last->getStartMin(), 10);
  // Latest starts: c by 96; b by 100 - 3 (c is optional); a by 97 - 2 - 5 = 90.
  EXPECT_EQ(last->getStartMax(), 96);
  EXPECT_EQ(b->getStartMax(), 97);
  EXPECT_EQ(a->getStartMax(), 90);
  EXPECT_EQ(a->getEndMin(), 5);
  EXPECT_EQ(a->getEndMax(), 95);
  EXPECT_EQ(b->getSizeMin(), 3);
  EXPECT_EQ(b->getLengthMax(), 3);
  EXPECT_TRUE(a->isPresent());
  EXPECT_TRUE(last->isOptional());
  EXPECT_TRUE(tooLong->isAbsent());
}

}  // namespace
