// Tests of the state conditions aggregator: conditions on one function over one interval or one
// window merge into one (ranges intersected by hand), disjoint ranges leave no state, an impossible
// merged condition empties its interval, and conditions that always hold disappear.
#include <gtest/gtest.h>

#include <vector>

#include "presolve_support.h"
#include "zovp/la/la_scheduling.h"
#include "zovp/presolve/passes.h"

namespace {

// Builds a small model of state functions, intervals and state conditions, runs the aggregator
// pass over it once, and reads back the conditions that survive. The tests add their conditions
// first, then call transform(), then conditions(). They judge the pass by what is left in the
// model and by the bounds of the intervals.
struct StateAggregatorWorld : PresolveWorld {
  ZovLaObject* function(const char* name) { return ZovLaStateFunction::make(&m, nullptr, name); }
  ZovLaIntervalVar* interval(bool absent = false) {
    return ZovLaIntervalVar::make(&m, 0, 50, 0, 55, 0, 5, 0, 5, false, !absent, nullptr, 100);
  }
  ZovLaStateCondition* alwaysIn(ZovLaObject* f, ZovLaObject* x, std::int64_t lo, std::int64_t hi,
                                bool constant = false) {
    return add(ZovLaStateCondition::make(&m, f, x, true, constant, lo, hi, false, false));
  }
  std::vector<ZovLaStateCondition*> conditions() {
    std::vector<ZovLaStateCondition*> out;
    // The iterator is restricted to the state condition op code, which is what makes the static
    // cast valid.
    for (ZovLaModel::AddedObjectIterator it(m, ZovLaOp_StateCondition); it.ok(); ++it)
      out.push_back(static_cast<ZovLaStateCondition*>(*it));
    return out;
  }
  // The pass gets its model before transform and loses it again before the factory destroys it.
  // The presolver is declared before the factory because the factory keeps working with its
  // address.
  void transform() {
    ZovLaModelPresolver presolver(solver, &stats);
    ZovLaTransformerFactory<ZovLaStateConditionsAggregator> factory(&presolver);
    ZovLaModelTransformer* pass = factory.create();
    pass->setModel(&m);
    pass->transform(m);
    pass->setModel(nullptr);
    factory.destroy(pass);
  }
};

TEST(StateConditionsAggregator, ConditionsOnOneExtent) {
  struct Case {
    const char* what;
    std::int64_t lo1, hi1, lo2, hi2;
    bool constant;
    // The one condition left: its flags and range; or the interval's largest length 0.
    std::int64_t flags, lo, hi;
    bool emptied;
  };
  // Ranges intersect as largest low to smallest high: 0..5 with 3..9 gives 3..5. For 0..2 with
  // 4..6 the low 4 exceeds the high 2, so no value is left. That becomes NoState, or an interval
  // of length 0 once one of the two conditions is constant.
  const Case cases[] = {
      {"ranges meet", 0, 5, 3, 9, false, ZovLaStateCondition::ValueRange, 3, 5, false},
      {"ranges apart", 0, 2, 4, 6, false, ZovLaStateCondition::NoState, 0, 0, false},
      {"ranges apart with a constant one", 0, 2, 4, 6, true, 0, 0, 0, true},
  };
  for (const Case& k : cases) {
    StateAggregatorWorld w;
    ZovLaObject* f = w.function("f");
    ZovLaIntervalVar* x = w.interval();
    w.alwaysIn(f, x, k.lo1, k.hi1);
    w.alwaysIn(f, x, k.lo2, k.hi2, k.constant);
    w.transform();
    std::vector<ZovLaStateCondition*> left = w.conditions();
    if (k.emptied) {
      EXPECT_EQ(x->getLengthMax(), 0) << k.what;
      EXPECT_TRUE(left.empty()) << k.what;
      continue;
    }
    ASSERT_EQ(left.size(), 1u) << k.what;
    // Only these two flags are compared, so a NoState result must not carry ValueRange as well,
    // while other flags are free.
    EXPECT_EQ(left[0]->getFlags() & (ZovLaStateCondition::ValueRange | ZovLaStateCondition::NoState), k.flags)
        << k.what;
    if (k.flags & ZovLaStateCondition::ValueRange) {
      EXPECT_EQ(left[0]->getValueMin(), k.lo) << k.what;
      EXPECT_EQ(left[0]->getValueMax(), k.hi) << k.what;
    }
  }
}

TEST(StateConditionsAggregator, ExtentsAndFunctionsStayApart) {
  StateAggregatorWorld w;
  ZovLaObject* f = w.function("f");
  ZovLaObject* g = w.function("g");
  ZovLaIntervalVar* x = w.interval();
  ZovLaIntervalVar* y = w.interval();
  w.alwaysIn(f, x, 0, 5);
  w.alwaysIn(f, y, 3, 9);
  w.alwaysIn(g, x, 3, 9);
  w.add(ZovLaStateCondition::makeForState(&w.m, f, 0, 10, true, false, 1, 4, false, false));
  w.add(ZovLaStateCondition::makeForState(&w.m, f, 0, 10, true, false, 2, 6, false, false));
  w.add(ZovLaStateCondition::makeForState(&w.m, f, 0, 11, true, false, 2, 6, false, false));
  w.transform();
  std::vector<ZovLaStateCondition*> left = w.conditions();
  // Six conditions go in and five stay. Only the two on f over 0..10 share both function and
  // extent, and 1..4 with 2..6 leaves 2..4.
  EXPECT_EQ(left.size(), 5u);
  int merged = 0;
  // A window condition has the function as its only argument, and the end of 10 leaves out the
  // window 0..11.
  for (ZovLaStateCondition* c : left)
    if (c->getArgumentCount() == 1 && c->getEnd() == 10) {
      ++merged;
      EXPECT_EQ(c->getValueMin(), 2);
      EXPECT_EQ(c->getValueMax(), 4);
    }
  EXPECT_EQ(merged, 1);
}

TEST(StateConditionsAggregator, AConditionOnAnAbsentIntervalGoes) {
  StateAggregatorWorld w;
  ZovLaObject* f = w.function("f");
  w.alwaysIn(f, w.interval(true), 0, 5);
  // This window starts and ends at 7, so it covers nothing and has to go too.
  w.add(ZovLaStateCondition::makeForState(&w.m, f, 7, 7, true, false, 1, 4, false, false));
  w.transform();
  EXPECT_TRUE(w.conditions().empty());
}

}  // namespace
