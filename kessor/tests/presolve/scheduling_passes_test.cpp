// Tests of the presolve passes over scheduling models: the set-times checker's answer by the
// top-level objects of the model.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "presolve_support.h"
#include "zovp/la/la_constraints.h"
#include "zovp/la/la_expressions.h"
#include "zovp/la/la_scheduling.h"
#include "zovp/la/la_search.h"
#include "zovp/presolve/passes.h"
#include "zovp/sched/functions.h"

namespace {

// One run of the pass T over the model; what `read` takes of the pass before it ends.
template <class T, class Read>
auto runPass(KivCPI* solver, ZovLaPresolveStatistics& stats, ZovLaModel& model, Read read) {
  // Runs the pass straight on the given model instead of through presolve, so there is no clone,
  // no further round and no driver stop. Changes land in the caller's model.
  ZovLaModelPresolver presolver(solver, &stats);
  ZovLaTransformerFactory<T> factory(&presolver);
  ZovLaModelTransformer* pass = factory.create();
  // The pass is attached to the model for the length of transform and detached again before it is
  // read and destroyed.
  pass->setModel(&model);
  pass->transform(model);
  pass->setModel(nullptr);
  // The result lives in the pass, so it has to be read before destroy. `read` should return a
  // value, as a pointer into the pass would dangle afterwards.
  auto result = read(static_cast<T&>(*pass));
  factory.destroy(pass);
  return result;
}

// Intervals here have a fixed size of 5 and are present. Each check runs a new pass over the same
// growing model, so the answers follow the objects added so far.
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
  // The statistics field carries the same 0 or 1 as the pass's result, and the test checks both
  // after each run.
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
  // The sum is not added to the model. It is there so that the model holds an integer comparison
  // that is not a top-level object, which leaves the answer at 0.
  static_cast<void>(sum);
  EXPECT_EQ(check(), 0);
  EXPECT_EQ(stats.fields[0], 0);
  // The same comparison as an added object turns the answer from 0 to 1.
  add(ZovLaLessOrEqual::make(&m, x, y));
  EXPECT_EQ(check(), 1);
  EXPECT_EQ(stats.fields[0], 1);
}

// ---- numeric expressions of intervals ------------------------------------------------------------

struct SchedNumExprs : PresolveFixture {
  // Wide ranges, with starts 0..100, ends 0..200, sizes and lengths 0..100, so that a tighter
  // bound seen after a run comes from the constraint under test.
  ZovLaIntervalVar* interval(const char* name, bool present = true) {
    return ZovLaIntervalVar::make(&m, 0, 100, 0, 200, 0, 100, 0, 100, present, true, nullptr, 100, name);
  }
  // `absent` is the value the expression takes when the interval is absent. It takes part in the
  // comparisons and can decide presence.
  ZovLaObject* start(ZovLaIntervalVar* v, std::int64_t absent = 0) {
    return ZovLaIntervalExpr::make(&m, ZovLaIntervalExpr::Start, v, absent);
  }
  ZovLaObject* end(ZovLaIntervalVar* v) { return ZovLaIntervalExpr::make(&m, ZovLaIntervalExpr::End, v, 0); }
  ZovLaObject* presence(ZovLaIntervalVar* v) { return ZovLaIntervalPresence::make(&m, v); }
  // The added objects other than the intervals, in index order.
  std::vector<std::string> rest() {
    // Intervals are left out because they count as added objects themselves. An empty result
    // therefore means that each constraint was absorbed into the intervals.
    std::vector<std::string> out;
    for (ZovLaModel::AddedObjectIterator it(m); it.ok(); ++it)
      if ((*it)->getOpCode() != ZovLaOp_IntervalVar) out.push_back(describe(*it));
    return out;
  }
  // Returns the last match, or null when there is none. It does not check for a second one, so
  // callers that need exactly one also test the model's count for that code.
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
  // Length is bounded on both sides by one range object: the maximum comes down from 100 to 5, and
  // the range itself disappears.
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
  // endOf(a) + delay <= startOf(b). A zero delay yields a precedence of two arguments, and a delay
  // of 5 adds a third that holds it.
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
    // Both intervals are present, so the precedence says all that the comparison did and replaces
    // it.
    EXPECT_EQ(w.m.getOpCodeCount(ZovLaOp_LessOrEqual), 0u);
  }
}

// endOf(a, 6) - startOf(b, 3) >= 6 with a unable to end at 6: a is absent and ends at its absent
// value 6, so b must be present and start at 0. The largest end of the absent a was taken as -H
// rather than its absent value, which emptied b's starts: the model had no solution.
TEST_F(SchedNumExprs, AnAbsentIntervalTakesItsAbsentValueInADifference) {
  // a can end at 4 at the latest, and 4 - 0 is below 6, so a cannot be present. Its absent value
  // then gives 6 - startOf(b) >= 6, which b meets by starting at 0; an absent b would give 6 - 3 =
  // 3 and fail.
  auto* a = ZovLaIntervalVar::make(&m, 1, 3, 2, 4, 1, 1, 1, 1, false, true, nullptr, 100, "a");
  ZovLaIntervalVar* b = interval("b", false);
  add(ZovLaGreaterOrEqual::make(
      &m, ZovLaMinus::make(&m, ZovLaIntervalExpr::make(&m, ZovLaIntervalExpr::End, a, 6), start(b, 3)), c(6)));
  run<ZovLaSchedNumExprTransformer>();
  ASSERT_TRUE(m.isConsistent());
  EXPECT_TRUE(a->isAbsent());
  EXPECT_TRUE(b->isPresent());
  EXPECT_EQ(b->getStartMin(), 0);
  EXPECT_EQ(b->getStartMax(), 0);
  EXPECT_EQ(rest(), std::vector<std::string>{});
}

// endOf(a, 5) - startOf(b, 3) >= 4 over optional intervals: the absent values keep the comparison
// (with a absent, b must start by 1), and the precedence it makes when both are present goes beside
// it, once however often the pass runs.
TEST_F(SchedNumExprs, ADifferenceOfOptionalIntervalsKeepsItsComparisonBesideItsPrecedence) {
  ZovLaIntervalVar* a = interval("a", false);
  ZovLaIntervalVar* b = interval("b", false);
  // With both present this reads endOf(a) >= startOf(b) + 4, a start-before-end precedence from b
  // to a with delay 4. With a absent it reads 5 - startOf(b) >= 4, so b starts by 1, which the
  // precedence does not express.
  add(ZovLaGreaterOrEqual::make(
      &m, ZovLaMinus::make(&m, ZovLaIntervalExpr::make(&m, ZovLaIntervalExpr::End, a, 5), start(b, 3)), c(4)));
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    // The loop variable hides the fixture's run, so the call has to go through this.
    this->run<ZovLaSchedNumExprTransformer>();
    ASSERT_TRUE(m.isConsistent());
    EXPECT_EQ(m.getOpCodeCount(ZovLaOp_GreaterOrEqual), 1u);
    const auto* p = static_cast<const ZovLaPrecedence*>(onlyAdded(ZovLaOp_Precedence));
    ASSERT_NE(p, nullptr);
    // Still one on the second run: the pass must recognise the precedence it made before, or
    // repeated rounds would pile up copies.
    EXPECT_EQ(m.getOpCodeCount(ZovLaOp_Precedence), 1u);
    EXPECT_EQ(p->getSubKind(), ZovLaPrecedence::StartBeforeEnd);
    EXPECT_EQ(p->getArgument(0), b);
    EXPECT_EQ(p->getArgument(1), a);
    EXPECT_EQ(p->delayMin(), 4);
  }
  // Neither presence is settled, since the comparison can hold with either one of the two absent.
  EXPECT_TRUE(a->isOptional());
  EXPECT_TRUE(b->isOptional());
}

// endOf(a, 5) - startOf(b, 3) compared with a bound while both intervals are absent: the absent
// values decide (the comparison was taken as holding).
TEST_F(SchedNumExprs, TwoAbsentIntervalsCompareTheirAbsentValues) {
  struct Case {
    bool equality;
    double bound;
    bool holds;
  } cases[] = {{false, 2, true}, {false, 3, false}, {true, 2, true}, {true, 1, false}};
  // The difference of the absent values is 5 - 3 = 2. So >= 2 and == 2 hold, while >= 3 and == 1
  // fail and must leave the model inconsistent.
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.equality) + " " + std::to_string(k.bound));
    PresolveWorld w;
    auto* a = ZovLaIntervalVar::make(&w.m, 0, 100, 0, 200, 0, 100, 0, 100, false, true, nullptr, 100, "a");
    auto* b = ZovLaIntervalVar::make(&w.m, 0, 100, 0, 200, 0, 100, 0, 100, false, true, nullptr, 100, "b");
    // Both intervals are made optional and then set absent, so nothing but the two absent values
    // is left to compare.
    a->setAbsent(nullptr);
    b->setAbsent(nullptr);
    ZovLaObject* difference = ZovLaMinus::make(&w.m, ZovLaIntervalExpr::make(&w.m, ZovLaIntervalExpr::End, a, 5),
                                               ZovLaIntervalExpr::make(&w.m, ZovLaIntervalExpr::Start, b, 3));
    if (k.equality)
      w.add(ZovLaEqual::make(&w.m, difference, w.c(k.bound)));
    else
      w.add(ZovLaGreaterOrEqual::make(&w.m, difference, w.c(k.bound)));
    w.run<ZovLaSchedNumExprTransformer>();
    EXPECT_EQ(w.m.isConsistent(), k.holds);
  }
}

TEST_F(SchedNumExprs, RewritesByForm) {
  ZovLaIntervalVar* a = interval("a");
  ZovLaIntervalVar* b = interval("b");
  // startOf(a) == startOf(b) + 2.5 cannot hold.
  add(ZovLaEqual::make(&m, start(a), ZovLaPlus::make(&m, start(b), c(2.5))));
  // Starts are integers, so two of them cannot differ by 2.5. The pass has to find the
  // contradiction instead of rounding the delay.
  run<ZovLaSchedNumExprTransformer>();
  EXPECT_FALSE(m.isConsistent());
}

// A quotient by a constant whose inverse rounds (1/49 is 0.020408163265306121, below it) keeps
// the start at which it holds exactly: startOf(a) / q >= 1 holds at q, startOf(a) / q - endOf(b) / q
// >= 1 at endOf(b) + q. The pass may bound the start there or leave the comparison; the bound it
// sets never passes the least integer start that holds.
TEST(SchedNumExprQuotients, AQuotientByAConstantKeepsTheStartItHoldsAt) {
  // Multiplying by a rounded inverse can miss the exact point. For 49 the inverse lies a little
  // below 1/49, so solving for the start gives slightly more than 49, and rounding up would
  // wrongly exclude 49 in favour of 50.
  for (const double q : {49.0, 98.0, 3.0, 10.0, 7.0, 0.1}) {
    for (const bool difference : {false, true}) {
      SCOPED_TRACE(testing::Message() << "divisor " << q << (difference ? ", a difference" : ""));
      PresolveWorld w;
      ZovLaModel& model = w.m;
      auto make = [&](const char* name, std::int64_t startMin, std::int64_t startMax) {
        return ZovLaIntervalVar::make(&model, startMin, startMax, 0, 200, 1, 1, 1, 1, true, true, nullptr, 100, name);
      };
      ZovLaIntervalVar* a = make("a", 0, 101);
      ZovLaIntervalVar* b = make("b", 3, 3);  // ends at 4
      ZovLaObject* left =
          ZovLaFloatDiv::make(&model, ZovLaIntervalExpr::make(&model, ZovLaIntervalExpr::Start, a, 0), w.c(q));
      if (difference)
        left = ZovLaMinus::make(
            &model, left,
            ZovLaFloatDiv::make(&model, ZovLaIntervalExpr::make(&model, ZovLaIntervalExpr::End, b, 0), w.c(q)));
      w.add(ZovLaGreaterOrEqual::make(&model, left, w.c(1)));
      w.run<ZovLaSchedNumExprTransformer>();
      ASSERT_TRUE(model.isConsistent());
      // For 49 this is 49, or 53 for the difference, as b ends at 4. For 0.1 it rounds up to 1 and
      // to 5, the first integer starts at which the comparison holds.
      const double least = std::ceil(difference ? 4 + q : q);
      // An upper limit on the bound, not an equality: a start minimum still at 0 passes when the
      // comparison was left in place.
      EXPECT_LE(a->getStartMin(), static_cast<std::int64_t>(least));
    }
  }
}

TEST_F(SchedNumExprs, PresenceSumsAndUnchangedForms) {
  {
    PresolveWorld w;
    auto* a = ZovLaIntervalVar::make(&w.m, 0, 100, 0, 200, 0, 100, 0, 100, false, true, nullptr, 100, "a");
    auto* b = ZovLaIntervalVar::make(&w.m, 0, 100, 0, 200, 0, 100, 0, 100, false, true, nullptr, 100, "b");
    // Two presences add up to 2 at most, so a sum of at least 3 has no solution.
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
  // At least one of two presences is an Or, and p(a) <= p(b) says that a being present implies
  // that b is. For the implication the argument order matters: a is the premise and b the
  // conclusion.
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
  // The factor 2 on a's start has no counterpart in a precedence with a delay, so the comparison
  // must survive and no precedence may appear.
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
    // A message manager of its own starts with no reports and takes the warning level of the case.
    // It is declared before the model, which keeps a pointer to it and so must be destroyed first.
    ZovMessageManager diagnostics(nullptr, level);
    ZovLaModel model(&diagnostics, solver);
    build(model);
    runPass<ZovLaSchedulingChecker>(solver, stats, model, [](ZovLaSchedulingChecker&) { return 0; });
    std::vector<std::int64_t> ids;
    // Errors come first and warnings after them, whatever the order in which the checker met the
    // objects.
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
    // One below the lowest start allowed, so the range itself is out of bounds while the rest of
    // the interval is ordinary.
    auto* a =
        ZovLaIntervalVar::make(&model, ZovLaIntervalMin - 1, 10, 0, 20, 1, 5, 1, 5, true, true, nullptr, 100, "a");
    auto* b = ZovLaIntervalVar::make(&model, 0, 10, 0, 20, 1, 5, 1, 5, true, true, nullptr, 100, "b");
    // A precedence in each direction uses both intervals twice, which keeps the unused and
    // used-once warnings out of the expected ids.
    model.addObject(ZovLaPrecedence::make(&model, ZovLaPrecedence::EndBeforeStart, a, b, nullptr));
    model.addObject(ZovLaPrecedence::make(&model, ZovLaPrecedence::EndBeforeStart, b, a, nullptr));
  };
  EXPECT_EQ(idsAfter(3, early), Ids{125});
  // Warnings by object, and none at warning level 0.
  auto suspicious = [](ZovLaModel& model) {
    // Neither present nor possible, that is, absent from the outset. The comparison below is its
    // one use, which brings 56 for the absence and 247 for the single use.
    auto* absent = ZovLaIntervalVar::make(&model, 0, 10, 0, 20, 1, 5, 1, 5, false, false, nullptr, 100, "gone");
    auto* a = ZovLaIntervalVar::make(&model, 0, 10, 0, 20, 1, 5, 1, 5, true, true, nullptr, 100, "a");
    // Made but not mentioned by any constraint, which brings 246.
    ZovLaIntervalVar::make(&model, 0, 10, 0, 20, 1, 5, 1, 5, true, true, nullptr, 100, "unused");
    // The same interval on both sides of a precedence, which brings 81.
    model.addObject(ZovLaPrecedence::make(&model, ZovLaPrecedence::EndBeforeStart, a, a, nullptr));
    model.addObject(ZovLaGreaterOrEqual::make(&model, ZovLaIntervalExpr::make(&model, 0, absent, 0),
                                              ZovLaConstant::make(&model, 1)));
  };
  Ids all = idsAfter(3, suspicious);
  // 65 (an expression over an absent interval) has level 10, which no warning level shows.
  for (std::int64_t id : {56, 247, 81, 246}) EXPECT_NE(std::find(all.begin(), all.end(), id), all.end()) << id;
  // The same model as above: level 0 silences its warnings, and an empty list also shows that none
  // of its reports is an error.
  EXPECT_EQ(idsAfter(0, suspicious), Ids{});
}

}  // namespace

namespace {

// The presences of intervals are 0-1 terms: a maximum over ten of them becomes a 0-1 variable tied
// to their sum; with one 0..2 variable among them it stays.
TEST_F(SchedNumExprs, MaximumOfTenPresencesBecomesAZeroOneVariable) {
  for (bool withWideTerm : {false, true}) {
    SCOPED_TRACE(withWideTerm);
    PresolveWorld w;
    std::vector<ZovLaObject*> terms;
    for (int i = 0; i < 10; ++i) {
      std::string name = "t" + std::to_string(i);
      ZovLaIntervalVar* v =
          ZovLaIntervalVar::make(&w.m, 0, 100, 0, 200, 0, 100, 0, 100, false, true, nullptr, 100, name.c_str());
      terms.push_back(ZovLaIntervalPresence::make(&w.m, v));
    }
    // Replaces the last presence, leaving nine 0-1 terms and one that can reach 2. The maximum
    // could then be 2, which no 0-1 variable can stand for.
    if (withWideTerm) terms.back() = w.var("wide", 0, 2);
    ZovLaIntVar* x = w.var("x", 0, 9);
    w.add(ZovLaLessOrEqual::make(&w.m, ZovLaPlus::make(&w.m, ZovLaMax::make(&w.m, w.array(terms)), x), w.c(5)));
    w.run<ZovLaBooleanTransformer>();
    std::vector<std::string> out;
    // Intervals and integer variables are skipped so that the counts below are of constraints
    // alone.
    for (ZovLaModel::AddedObjectIterator it(w.m); it.ok(); ++it)
      if ((*it)->getOpCode() != ZovLaOp_IntervalVar && (*it)->getOpCode() != ZovLaOp_IntVar)
        out.push_back(w.describe(*it));
    if (withWideTerm) {
      ASSERT_EQ(out.size(), 1u);
      EXPECT_NE(out[0].find("Max("), std::string::npos);
      continue;
    }
    ASSERT_EQ(out.size(), 3u);
    // The rewritten comparison may hold the new variable on either side of the sum, so both orders
    // pass.
    EXPECT_TRUE(out[0] == "LessOrEqual(Plus(var[0..1], x), 5)" || out[0] == "LessOrEqual(Plus(x, var[0..1]), 5)")
        << out[0];
    // rfind with position 0 matches at the start of the string alone, so this is a prefix test.
    EXPECT_EQ(out[1].rfind("GreaterOrEqual(Sum(", 0), 0u) << out[1];
    EXPECT_EQ(out[2].rfind("LessOrEqual(Sum(", 0), 0u) << out[2];
    // Sum <= 10 * variable: at 0 each of the ten presences must be 0, and at 1 the sum may reach
    // the full 10. The factor is the number of terms.
    EXPECT_NE(out[2].find("Times(var[0..1], 10)"), std::string::npos) << out[2];
  }
}

}  // namespace

namespace {

// The checker's reports on sequences, cumul atoms, composite interval constraints, state conditions
// and sequence constraints: for each model the ids reported (errors first, then warnings) and the
// text of the first report.
struct CheckerCase {
  // A label for failure messages. ids must match exactly, repeats and order included, while
  // firstText may be any part of the first report, or null to leave the text unchecked.
  const char* what;
  std::function<void(ZovLaModel&)> build;
  std::vector<std::int64_t> ids;
  const char* firstText;
};

// An interval that gives the checker nothing to report beyond how it is used: starts 0..10, ends
// 0..20, size and length 1..5. Passing false for both flags makes it absent.
ZovLaIntervalVar* interval(ZovLaModel& m, const char* name, bool present = true, bool possible = true) {
  return ZovLaIntervalVar::make(&m, 0, 10, 0, 20, 1, 5, 1, 5, present, possible, nullptr, 100, name);
}

// Taken by value because make wants a pointer to mutable elements. An empty list is a valid input
// here and gives an array of count 0.
ZovLaObject* intervals(ZovLaModel& m, std::vector<ZovLaObject*> items) {
  return ZovLaIntervalVarArray::make(&m, static_cast<std::int64_t>(items.size()), items.data());
}

// Adds a precedence a -> b so that neither interval counts as unused or used once.
void use(ZovLaModel& m, ZovLaObject* a, ZovLaObject* b) {
  // Together the two precedences cannot be met by any schedule, as each interval would have to end
  // before the other starts. That does no harm, since the checker is the one pass run and it does
  // not solve the model.
  m.addObject(ZovLaPrecedence::make(&m, ZovLaPrecedence::EndBeforeStart, a, b, nullptr));
  m.addObject(ZovLaPrecedence::make(&m, ZovLaPrecedence::EndBeforeStart, b, a, nullptr));
}

struct CheckerRows : SchedulingCheck {
  // The ids and the first text at warning level 10, which shows every warning.
  void check(const CheckerCase& c) {
    ZovMessageManager diagnostics(nullptr, 10);
    ZovLaModel model(&diagnostics, solver);
    c.build(model);
    runPass<ZovLaSchedulingChecker>(solver, stats, model, [](ZovLaSchedulingChecker&) { return 0; });
    std::vector<std::int64_t> ids;
    std::string first;
    // This order fixes the expected ids: errors in the order reported, then warnings. The pulse
    // with neither length nor height is listed as 154, 74 for that reason.
    for (const ZovMessageStore* store : {&diagnostics.getErrors(), &diagnostics.getWarnings()})
      for (std::int64_t i = 0; i < store->size(); ++i) {
        ids.push_back(store->get(i).id);
        if (first.empty()) first = store->get(i).text;
      }
    EXPECT_EQ(ids, c.ids) << c.what;
    if (c.firstText) {
      EXPECT_NE(first.find(c.firstText), std::string::npos) << c.what << ": " << first;
    }
  }
};

TEST_F(CheckerRows, ReportsByObject) {
  const CheckerCase cases[] = {
      {"types of another count than the intervals",
       [](ZovLaModel& m) {
         ZovLaIntervalVar* a = interval(m, "a");
         ZovLaIntervalVar* b = interval(m, "b");
         use(m, a, b);
         // One type for two intervals.
         std::int64_t types[] = {1};
         m.addObject(ZovLaSequenceVar::make(&m, intervals(m, {a, b}), ZovLaIntArray::make(&m, 1, types), 0, "s"));
       },
       {62},
       "Interval Sequence Variable: Arrays"},
      {"a negative type",
       [](ZovLaModel& m) {
         ZovLaIntervalVar* a = interval(m, "a");
         ZovLaIntervalVar* b = interval(m, "b");
         use(m, a, b);
         // Positions in the message count from 0, so -4 is at position 1.
         std::int64_t types[] = {0, -4};
         m.addObject(ZovLaSequenceVar::make(&m, intervals(m, {a, b}), ZovLaIntArray::make(&m, 2, types), 0, "s"));
       },
       {75},
       "strictly negative type -4 at position 1"},
      {"an interval twice in a sequence",
       [](ZovLaModel& m) {
         ZovLaIntervalVar* a = interval(m, "a");
         ZovLaIntervalVar* b = interval(m, "b");
         use(m, a, b);
         // a stands at positions 0 and 2. The reports name the interval and not its positions.
         m.addObject(ZovLaSequenceVar::make(&m, intervals(m, {a, b, a}), nullptr, 0, "s"));
       },
       {76},
       "interval variable 'a' appears twice"},
      {"a sequence over nothing, unused",
       [](ZovLaModel& m) { m.addObject(ZovLaSequenceVar::make(&m, intervals(m, {}), nullptr, 0, "s")); },
       {94, 248},
       "Sequence variable 's' is defined over empty set"},
      {"a pulse ending before it starts",
       [](ZovLaModel& m) { m.addObject(ZovLaConstCumulAtom::make(&m, 5, 2, 3)); },
       {63},
       "Constant Cumul Atom: Interval Range '[5, 2)' not in [IntervalMin, IntervalMax]"},
      {"a pulse of no length and no height",
       [](ZovLaModel& m) { m.addObject(ZovLaConstCumulAtom::make(&m, 4, 4, 0)); },
       {154, 74},
       "specified interval [4..4] has zero length"},
      {"a variable atom with an empty height range",
       [](ZovLaModel& m) {
         ZovLaIntervalVar* a = interval(m, "a");
         ZovLaIntervalVar* b = interval(m, "b");
         use(m, a, b);
         m.addObject(ZovLaVarCumulAtom::make(&m, ZovLaVarCumulAtom::Pulse, a, 5, 2));
       },
       {63},
       "Variable Cumul Atom Height: Interval Range '5..2' not in [0, IntervalMax]"},
      {"a cumul range with the high bound under the low one",
       [](ZovLaModel& m) {
         // Low bound 5 and high bound 3: no height satisfies both, and the message quotes them as
         // 5..3.
         m.addObject(ZovLaCumulRange::make(&m, ZovLaConstCumulAtom::make(&m, 0, 10, 2), ZovLaConstant::make(&m, 5),
                                           ZovLaConstant::make(&m, 3)));
       },
       {85},
       "Model found inconsistent while processing '5..3'"},
      {"an overlap with a window ending before it starts",
       [](ZovLaModel& m) {
         ZovLaIntervalVar* a = interval(m, "a");
         ZovLaIntervalVar* b = interval(m, "b");
         use(m, a, b);
         // The overlap length is an expression, so it is wrapped in a comparison to become a
         // constraint that can be added. The fault reported is in the window, 9 to 3, not in the
         // comparison.
         m.addObject(ZovLaGreaterOrEqual::make(&m, ZovLaOverlapLength::makeWithRange(&m, a, 9, 3, 0),
                                               ZovLaConstant::make(&m, 1)));
       },
       {63},
       "Overlap Length Expression: Interval Range '[9, 3)'"},
      {"an overlap of an interval with itself",
       [](ZovLaModel& m) {
         ZovLaIntervalVar* a = interval(m, "a");
         ZovLaIntervalVar* b = interval(m, "b");
         use(m, a, b);
         m.addObject(ZovLaGreaterOrEqual::make(&m, ZovLaOverlapLength::make(&m, a, a, 0), ZovLaConstant::make(&m, 1)));
       },
       {81},
       "interval variable 'a' is used twice"},
      {"an alternative, a span and a synchronize over nothing",
       [](ZovLaModel& m) {
         ZovLaIntervalVar* a = interval(m, "a");
         ZovLaIntervalVar* b = interval(m, "b");
         use(m, a, b);
         // Three constraints on the same master over empty arrays, each with its own id. They are
         // reported in the order in which they are added here.
         m.addObject(ZovLaAlternative::make(&m, a, intervals(m, {}), nullptr));
         m.addObject(ZovLaSpan::make(&m, a, intervals(m, {})));
         m.addObject(ZovLaSynchronize::make(&m, a, intervals(m, {})));
       },
       {92, 93, 95},
       "array of alternatives is empty. Interval variable 'a' will be set to absent."},
      {"an alternative with one possible alternative among absent ones",
       [](ZovLaModel& m) {
         ZovLaIntervalVar* a = interval(m, "a");
         ZovLaIntervalVar* b = interval(m, "b");
         // With this one absent, b is the sole alternative left. The absent interval brings its
         // own two reports, and 104 follows for the alternative.
         ZovLaIntervalVar* gone = interval(m, "gone", false, false);
         use(m, a, b);
         m.addObject(ZovLaAlternative::make(&m, a, intervals(m, {b, gone}), nullptr));
       },
       // The absent alternative is declared absent and used once.
       {56, 247, 104},
       nullptr},
      {"a span over a present interval while the master is optional",
       [](ZovLaModel& m) {
         ZovLaIntervalVar* a = interval(m, "a", false);
         ZovLaIntervalVar* b = interval(m, "b");
         ZovLaIntervalVar* c = interval(m, "c");
         use(m, a, b);
         use(m, b, c);
         // One report for each spanned interval that is present, hence 80 twice, for b and then
         // for c.
         m.addObject(ZovLaSpan::make(&m, a, intervals(m, {b, c})));
       },
       {80, 80},
       "master interval variable 'a' is optional but spanned interval 'b' is present"},
      {"an isomorphism whose index array has another size",
       [](ZovLaModel& m) {
         ZovLaIntervalVar* a = interval(m, "a");
         ZovLaIntervalVar* b = interval(m, "b");
         use(m, a, b);
         ZovLaIntVar* x = m.addIntVar(0, 3, 0, nullptr, "x");
         ZovLaIntVar* y = m.addIntVar(0, 3, 0, nullptr, "y");
         std::vector<ZovLaObject*> indexes{x, y};
         // One interval on each side but two index variables. The variables appear nowhere else,
         // so each also brings a used-once warning.
         m.addObject(ZovLaIntervalMapConstraint::make(&m, 1, intervals(m, {a}), intervals(m, {b}),
                                                      m.makeArray(2, indexes.data()), 0));
       },
       // The index variables are used once each.
       {62, 245, 245},
       "Isomorphism Constraint: Arrays"},
      {"a state condition with an empty value range",
       [](ZovLaModel& m) {
         ZovLaObject* f = ZovLaStateFunction::make(&m, nullptr, "f");
         m.addObject(ZovLaStateCondition::makeForState(&m, f, 0, 10, true, false, 5, 2, false, false));
       },
       {158},
       "empty range [5..2]"},
      {"a state condition over a window ending before it starts",
       [](ZovLaModel& m) {
         ZovLaObject* f = ZovLaStateFunction::make(&m, nullptr, "f");
         // The window runs from 8 to 2 while the value range 1..1 is valid, the reverse of the
         // case before, so each fault is seen by itself.
         m.addObject(ZovLaStateCondition::makeForState(&m, f, 8, 2, true, false, 1, 1, false, false));
       },
       {63},
       "Interval Range '8..2' not in [IntervalMin, IntervalMax]"},
      {"a sequence constraint over an interval outside the sequence",
       [](ZovLaModel& m) {
         ZovLaIntervalVar* a = interval(m, "a");
         ZovLaIntervalVar* b = interval(m, "b");
         ZovLaIntervalVar* c = interval(m, "c");
         use(m, a, b);
         // c is given uses of its own, so that its absence from the sequence is the single thing
         // to report.
         use(m, b, c);
         ZovLaObject* s = ZovLaSequenceVar::make(&m, intervals(m, {a, b}), nullptr, 0, "s");
         m.addObject(ZovLaSequencePrec::make(&m, 0, s, a, c));
       },
       {78},
       "interval variable 'c' is not in sequence variable 's'"},
      {"same sequence over sequences of two sizes",
       [](ZovLaModel& m) {
         ZovLaIntervalVar* a = interval(m, "a");
         ZovLaIntervalVar* b = interval(m, "b");
         use(m, a, b);
         ZovLaObject* s = ZovLaSequenceVar::make(&m, intervals(m, {a, b}), nullptr, 0, "s");
         ZovLaObject* t = ZovLaSequenceVar::make(&m, intervals(m, {a}), nullptr, 0, "t");
         // Two intervals in s against one in t. The text checked belongs to 150, the first of the
         // two reports.
         m.addObject(ZovLaSameSequence::makeForSequences(&m, 1, s, t));
       },
       {150, 98},
       "SameSequence constraint: Sequence variables 's' and 't' have not the same size."},
  };
  // check makes a new model and message manager each time, so no report carries over from one row
  // to the next.
  for (const CheckerCase& c : cases) check(c);
}

// A transition matrix of a state function with 0 -> 2 much longer than 0 -> 1 -> 2: reported
// when the check is asked for.
TEST_F(CheckerRows, TriangleInequalityOfAStateFunction) {
  // The same matrix is checked with the parameter off and then on, so the report is shown to
  // depend on the parameter.
  for (int asked : {0, 1}) {
    cp.setParameter("StateFunctionTriangularInequalityCheck", asked);
    check({"a matrix with a short cut",
           [](ZovLaModel& m) {
             ZovLaTransitionMatrix* matrix = ZovLaTransitionMatrix::makeWithSize(&m, 3);
             ZovTransitionMatrixI* t = matrix->getFunction();
             for (int i = 0; i < 3; ++i)
               for (int j = 0; j < 3; ++j) t->setValue(i, j, i == j ? 0 : 1);
             // Going 0 -> 1 -> 2 costs 1 + 1 = 2, far less than the direct 10, which breaks the
             // triangle inequality. The message names the shorter path.
             t->setValue(0, 2, 10);
             m.addObject(ZovLaStateFunction::make(&m, matrix, "f"));
           },
           asked ? std::vector<std::int64_t>{115} : std::vector<std::int64_t>{}, asked ? "(path 0->1->2)" : nullptr});
  }
}

}  // namespace
