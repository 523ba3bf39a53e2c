// Tests of the presolve passes over scheduling models: the set-times checker's answer by the
// top-level objects of the model.
#include <gtest/gtest.h>

#include "presolve_support.h"
#include "zovp/la/la_constraints.h"
#include "zovp/la/la_expressions.h"
#include "zovp/la/la_scheduling.h"
#include "zovp/la/la_search.h"
#include "zovp/presolve/passes.h"

namespace {

struct SetTimes : PresolveFixture {
  ZovLaIntervalVar* interval(const char* name) {
    return ZovLaIntervalVar::make(&m, 0, 100, 0, 100, 5, 5, 5, 5, true, true, nullptr, 100, name);
  }
  // The checker's result after one run; the flag stays in the statistics.
  std::int64_t check() {
    ZovLaModelPresolver presolver(solver, &stats);
    ZovLaTransformerFactory<ZovLaSetTimesChecker> factory(&presolver);
    ZovLaModelTransformer* pass = factory.create();
    pass->setModel(&m);
    pass->transform(m);
    pass->setModel(nullptr);
    std::int64_t result = static_cast<ZovLaSetTimesChecker*>(pass)->getResult();
    factory.destroy(pass);
    return result;
  }
};

TEST_F(SetTimes, SchedulingOnlyThenAnIntegerConstraint) {
  EXPECT_EQ(check(), 0);  // no added object
  EXPECT_EQ(stats.fields[0], 0);
  ZovLaIntervalVar* a = interval("a");
  ZovLaIntervalVar* b = interval("b");
  add(ZovLaPrecedence::make(&m, ZovLaPrecedence::EndBeforeStart, a, b, nullptr));
  ZovLaIntervalVarArray* both = ZovLaIntervalVarArray::make(&m, 2, std::vector<ZovLaObject*>{a, b}.data());
  add(m.makeNoOverlapOfIntervals(both));
  ZovLaObject* end = ZovLaIntervalExpr::make(&m, ZovLaIntervalExpr::End, b, 0);
  add(ZovLaObjective::makeSimple(&m, 1, end));
  // An integer constraint inside an expression only does not count.
  ZovLaIntVar* x = var("x", 0, 9);
  ZovLaIntVar* y = var("y", 0, 9);
  ZovLaObject* inner = ZovLaLessOrEqual::make(&m, x, y);
  ZovLaObject* sum = ZovLaPlus::make(&m, inner, end);
  static_cast<void>(sum);
  EXPECT_EQ(check(), 0);
  EXPECT_EQ(stats.fields[0], 0);
  add(ZovLaLessOrEqual::make(&m, x, y));
  EXPECT_EQ(check(), 1);
  EXPECT_EQ(stats.fields[0], 1);
}

}  // namespace
