// Tests of the presolve passes over scheduling models: the set-times checker's answer by the
// top-level objects of the model.
#include <gtest/gtest.h>

#include <algorithm>

#include "presolve_support.h"
#include "zovp/la/la_constraints.h"
#include "zovp/la/la_expressions.h"
#include "zovp/la/la_scheduling.h"
#include "zovp/la/la_search.h"
#include "zovp/presolve/passes.h"

namespace {

// One run of the pass T over the model; what `read` takes of the pass before it ends.
template <class T, class Read>
auto runPass(KivCPI* solver, ZovLaPresolveStatistics& stats, ZovLaModel& model, Read read) {
  ZovLaModelPresolver presolver(solver, &stats);
  ZovLaTransformerFactory<T> factory(&presolver);
  ZovLaModelTransformer* pass = factory.create();
  pass->setModel(&model);
  pass->transform(model);
  pass->setModel(nullptr);
  auto result = read(static_cast<T&>(*pass));
  factory.destroy(pass);
  return result;
}

struct SetTimes : PresolveFixture {
  ZovLaIntervalVar* interval(const char* name) {
    return ZovLaIntervalVar::make(&m, 0, 100, 0, 100, 5, 5, 5, 5, true, true, nullptr, 100, name);
  }
  // The checker's result after one run; the flag stays in the statistics.
  std::int64_t check() {
    return runPass<ZovLaSetTimesChecker>(solver, stats, m, [](ZovLaSetTimesChecker& pass) { return pass.getResult(); });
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

// ---- numeric expressions of intervals ------------------------------------------------------------

struct SchedNumExprs : PresolveFixture {
  ZovLaIntervalVar* interval(const char* name, bool present = true) {
    return ZovLaIntervalVar::make(&m, 0, 100, 0, 200, 0, 100, 0, 100, present, true, nullptr, 100, name);
  }
  ZovLaObject* start(ZovLaIntervalVar* v, std::int64_t absent = 0) {
    return ZovLaIntervalExpr::make(&m, ZovLaIntervalExpr::Start, v, absent);
  }
  ZovLaObject* end(ZovLaIntervalVar* v) { return ZovLaIntervalExpr::make(&m, ZovLaIntervalExpr::End, v, 0); }
  ZovLaObject* presence(ZovLaIntervalVar* v) { return ZovLaIntervalPresence::make(&m, v); }
  // The added objects other than the intervals, in index order.
  std::vector<std::string> rest() {
    std::vector<std::string> out;
    for (ZovLaModel::AddedObjectIterator it(m); it.ok(); ++it)
      if ((*it)->getOpCode() != ZovLaOp_IntervalVar) out.push_back(describe(*it));
    return out;
  }
  const ZovLaObject* onlyAdded(int op) {
    const ZovLaObject* found = nullptr;
    for (ZovLaModel::AddedObjectIterator it(m); it.ok(); ++it)
      if ((*it)->getOpCode() == op) found = *it;
    return found;
  }
};

TEST_F(SchedNumExprs, AStartBoundSetsTheIntervalAndDisappears) {
  ZovLaIntervalVar* a = interval("a", false);
  add(ZovLaGreaterOrEqual::make(&m, start(a), c(10)));
  run<ZovLaSchedNumExprTransformer>();
  EXPECT_EQ(rest(), std::vector<std::string>{});
  EXPECT_EQ(a->getStartMin(), 10);
  EXPECT_TRUE(a->isPresent());  // its absent value 0 lies below 10
  ZovLaIntervalVar* b = interval("b");
  add(ZovLaRange::make(&m, ZovLaIntervalExpr::make(&m, ZovLaIntervalExpr::Length, b, 0), 0, 5));
  run<ZovLaSchedNumExprTransformer>();
  EXPECT_EQ(rest(), std::vector<std::string>{});
  EXPECT_EQ(b->getLengthMin(), 0);
  EXPECT_EQ(b->getLengthMax(), 5);
}

TEST_F(SchedNumExprs, DifferencesOfStartsAndEndsBecomePrecedences) {
  struct Case {
    double delay;
    int arguments;
  };
  for (const Case& k : {Case{0, 2}, Case{5, 3}}) {
    PresolveWorld w;
    auto* a = ZovLaIntervalVar::make(&w.m, 0, 100, 0, 200, 0, 100, 0, 100, true, true, nullptr, 100, "a");
    auto* b = ZovLaIntervalVar::make(&w.m, 0, 100, 0, 200, 0, 100, 0, 100, true, true, nullptr, 100, "b");
    ZovLaObject* left = ZovLaIntervalExpr::make(&w.m, ZovLaIntervalExpr::End, a, 0);
    if (k.delay != 0) left = ZovLaPlus::make(&w.m, left, w.c(k.delay));
    w.add(ZovLaLessOrEqual::make(&w.m, left, ZovLaIntervalExpr::make(&w.m, ZovLaIntervalExpr::Start, b, 0)));
    w.run<ZovLaSchedNumExprTransformer>();
    const ZovLaObject* p = nullptr;
    for (ZovLaModel::AddedObjectIterator it(w.m); it.ok(); ++it)
      if ((*it)->getOpCode() == ZovLaOp_Precedence) p = *it;
    ASSERT_NE(p, nullptr) << k.delay;
    EXPECT_EQ(p->getSubKind(), ZovLaPrecedence::EndBeforeStart);
    EXPECT_EQ(p->getArgumentCount(), k.arguments);
    EXPECT_EQ(p->getArgument(0), a);
    EXPECT_EQ(p->getArgument(1), b);
    EXPECT_EQ(static_cast<const ZovLaPrecedence*>(p)->delayMin(), static_cast<std::int64_t>(k.delay));
    EXPECT_EQ(w.m.getOpCodeCount(ZovLaOp_LessOrEqual), 0u);
  }
}

TEST_F(SchedNumExprs, RewritesByForm) {
  ZovLaIntervalVar* a = interval("a");
  ZovLaIntervalVar* b = interval("b");
  // startOf(a) == startOf(b) + 2.5 cannot hold.
  add(ZovLaEqual::make(&m, start(a), ZovLaPlus::make(&m, start(b), c(2.5))));
  run<ZovLaSchedNumExprTransformer>();
  EXPECT_FALSE(m.isConsistent());
}

TEST_F(SchedNumExprs, PresenceSumsAndUnchangedForms) {
  {
    PresolveWorld w;
    auto* a = ZovLaIntervalVar::make(&w.m, 0, 100, 0, 200, 0, 100, 0, 100, false, true, nullptr, 100, "a");
    auto* b = ZovLaIntervalVar::make(&w.m, 0, 100, 0, 200, 0, 100, 0, 100, false, true, nullptr, 100, "b");
    w.add(ZovLaGreaterOrEqual::make(
        &w.m, ZovLaPlus::make(&w.m, ZovLaIntervalPresence::make(&w.m, a), ZovLaIntervalPresence::make(&w.m, b)),
        w.c(3)));
    w.run<ZovLaSchedNumExprTransformer>();
    EXPECT_FALSE(w.m.isConsistent());
  }
  struct Case {
    bool sum;  // p(a) + p(b) >= 1, else p(a) <= p(b)
    int subKind;
  };
  for (const Case& k : {Case{true, ZovLaItvImplication::Or}, Case{false, ZovLaItvImplication::Implies}}) {
    PresolveWorld w;
    auto* a = ZovLaIntervalVar::make(&w.m, 0, 100, 0, 200, 0, 100, 0, 100, false, true, nullptr, 100, "a");
    auto* b = ZovLaIntervalVar::make(&w.m, 0, 100, 0, 200, 0, 100, 0, 100, false, true, nullptr, 100, "b");
    ZovLaObject* pa = ZovLaIntervalPresence::make(&w.m, a);
    ZovLaObject* pb = ZovLaIntervalPresence::make(&w.m, b);
    if (k.sum)
      w.add(ZovLaGreaterOrEqual::make(&w.m, ZovLaPlus::make(&w.m, pa, pb), w.c(1)));
    else
      w.add(ZovLaLessOrEqual::make(&w.m, pa, pb));
    w.run<ZovLaSchedNumExprTransformer>();
    const ZovLaObject* r = nullptr;
    for (ZovLaModel::AddedObjectIterator it(w.m); it.ok(); ++it)
      if ((*it)->getOpCode() == ZovLaOp_ItvImplication) r = *it;
    ASSERT_NE(r, nullptr) << k.sum;
    EXPECT_EQ(r->getSubKind(), k.subKind);
    EXPECT_EQ(r->getArgument(0), a);
    EXPECT_EQ(r->getArgument(1), b);
  }
  ZovLaIntervalVar* a = interval("a");
  ZovLaIntervalVar* b = interval("b");
  add(ZovLaGreaterOrEqual::make(&m, ZovLaTimes::make(&m, c(2), start(a)), start(b)));
  run<ZovLaSchedNumExprTransformer>();
  EXPECT_EQ(m.getOpCodeCount(ZovLaOp_GreaterOrEqual), 1u);
  EXPECT_EQ(m.getOpCodeCount(ZovLaOp_Precedence), 0u);
}

// ---- scheduling checker -----------------------------------------------------------------------

struct SchedulingCheck : PresolveFixture {
  // The checker over a model reporting to diagnostics of the given warning level; the ids reported.
  template <class Build>
  std::vector<std::int64_t> idsAfter(std::int64_t level, Build build, bool warnings = true) {
    ZovMessageManager diagnostics(nullptr, level);
    ZovLaModel model(&diagnostics, solver);
    build(model);
    runPass<ZovLaSchedulingChecker>(solver, stats, model, [](ZovLaSchedulingChecker&) { return 0; });
    std::vector<std::int64_t> ids;
    for (std::int64_t i = 0; i < diagnostics.getNbErrors(); ++i) ids.push_back(diagnostics.getErrors().get(i).id);
    if (warnings)
      for (std::int64_t i = 0; i < diagnostics.getNbWarnings(); ++i) ids.push_back(diagnostics.getWarnings().get(i).id);
    return ids;
  }
};

TEST_F(SchedulingCheck, MessagesByObject) {
  using Ids = std::vector<std::int64_t>;
  // An integer-only model is not checked at all.
  EXPECT_EQ(idsAfter(3, [](ZovLaModel& model) { model.addIntVar(0, 9, 0, nullptr, "x"); }), Ids{});
  // A start minimum below IntervalMin: 125 and nothing else about that interval.
  auto early = [](ZovLaModel& model) {
    auto* a =
        ZovLaIntervalVar::make(&model, ZovLaIntervalMin - 1, 10, 0, 20, 1, 5, 1, 5, true, true, nullptr, 100, "a");
    auto* b = ZovLaIntervalVar::make(&model, 0, 10, 0, 20, 1, 5, 1, 5, true, true, nullptr, 100, "b");
    model.addObject(ZovLaPrecedence::make(&model, ZovLaPrecedence::EndBeforeStart, a, b, nullptr));
    model.addObject(ZovLaPrecedence::make(&model, ZovLaPrecedence::EndBeforeStart, b, a, nullptr));
  };
  EXPECT_EQ(idsAfter(3, early), Ids{125});
  // Warnings by object, and none at warning level 0.
  auto suspicious = [](ZovLaModel& model) {
    auto* absent = ZovLaIntervalVar::make(&model, 0, 10, 0, 20, 1, 5, 1, 5, false, false, nullptr, 100, "gone");
    auto* a = ZovLaIntervalVar::make(&model, 0, 10, 0, 20, 1, 5, 1, 5, true, true, nullptr, 100, "a");
    ZovLaIntervalVar::make(&model, 0, 10, 0, 20, 1, 5, 1, 5, true, true, nullptr, 100, "unused");
    model.addObject(ZovLaPrecedence::make(&model, ZovLaPrecedence::EndBeforeStart, a, a, nullptr));
    model.addObject(ZovLaGreaterOrEqual::make(&model, ZovLaIntervalExpr::make(&model, 0, absent, 0),
                                              ZovLaConstant::make(&model, 1)));
  };
  Ids all = idsAfter(3, suspicious);
  // 65 (an expression over an absent interval) has level 10, which no warning level shows.
  for (std::int64_t id : {56, 247, 81, 246}) EXPECT_NE(std::find(all.begin(), all.end(), id), all.end()) << id;
  EXPECT_EQ(idsAfter(0, suspicious), Ids{});
}

}  // namespace
