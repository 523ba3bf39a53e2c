// Interval variables read back from the CP solver after propagation: the handle's accessors of
// start, end, length, size and presence against the engine interval's own window and status, and
// the interval elements of stored and restored solutions.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "kiv/linear_expr.h"
#include "kiv/modelling.h"
#include "kiv/scheduling/adv_cumul_constraints.h"
#include "kiv/scheduling/cumul_function.h"
#include "kiv/scheduling/interval_var.h"
#include "kiv/scheduling/precedences.h"
#include "kiv/scheduling/saved_schedule.h"
#include "kiv/solution.h"
#include "zovp/sched/demand.h"
#include "zovp/sched/interval_var.h"
#include "zovp/sched/sched_exceptions.h"
#include "zovp/solver/solver.h"

namespace {

constexpr const char* NotInstantiated = "Interval is not instantiated";
constexpr const char* Absent = "Interval is absent";

enum class Declared { Present, Optional, Absent };
enum class Presence { Present, Open, Absent };

// An interval of the model: declared status, start-to-end range and size; its presence after
// propagation and, when it is fixed, its start (the end is start + size).
struct SolutionIntervalsCase {
  const char* name;
  Declared declared;
  KivInt from, to, size;
  Presence presence;
  bool fixed;
  KivInt start;
};

// "b" follows "a" (end before start), which the table fixes at [3, 7): b starts at 7.
const SolutionIntervalsCase SolutionIntervalsCases[] = {
    {"a", Declared::Present, 3, 7, 4, Presence::Present, true, 3},
    {"b", Declared::Present, 0, 12, 5, Presence::Present, true, 7},
    {"unfixed", Declared::Present, 0, 100, 4, Presence::Present, false, 0},
    {"optional", Declared::Optional, 0, 100, 2, Presence::Open, false, 0},
    {"optionalFixedWindow", Declared::Optional, 5, 8, 3, Presence::Open, false, 0},
    {"absent", Declared::Absent, 0, 100, 2, Presence::Absent, false, 0},
};

// The text of the scheduling exception f raises (detail, checked to be in the message too), or
// "<nothing raised>".
std::string detailOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const KivsNotInstantiated& e) {
    EXPECT_NE(std::string(e.getMessage()).find(e.getDetail()), std::string::npos) << e.getMessage();
    return e.getDetail();
  }
  return "<nothing raised>";
}

// What a time getter answers by the engine interval's status and window [min, max].
std::string expectedTime(const ZovsIntervalVarI* v, std::int64_t min, std::int64_t max) {
  if (v->isAbsent()) return Absent;
  if (!v->isPresent() || min != max) return NotInstantiated;
  return std::to_string(min);
}

struct SolutionIntervals : ::testing::Test {
  KivEnv env;
  KivModel model{env};
  KivCP cp{env};
  std::vector<KivIntervalVar> intervals;
  ~SolutionIntervals() override {
    cp.end();
    env.end();
  }
  KivIntervalVar interval(const char* name, Declared declared, KivInt from, KivInt to, KivInt size) {
    KivIntervalVar v(env, name);
    v.getImpl()->setStartEndRange(from, to);
    v.getImpl()->setSizeRange(size, size);
    if (declared == Declared::Optional) v.getImpl()->setOptional();
    if (declared == Declared::Absent) v.getImpl()->setStatusWord(KivIntervalVarI::Absent);
    model.add(v.getImpl());
    return v;
  }
  void precedence(const KivIntervalVar& a, const KivIntervalVar& b, KivInt delay) {
    model.add(new (env.getImpl()) KivPrecedenceI(env.getImpl(), a.getImpl(), KivEndBeforeStart, b.getImpl(), delay));
  }
  void buildTable() {
    for (const SolutionIntervalsCase& c : SolutionIntervalsCases)
      intervals.push_back(interval(c.name, c.declared, c.from, c.to, c.size));
    precedence(intervals[0], intervals[1], 0);
  }
  bool propagate() {
    // Intervals outside every constraint are the point here: no warning about them.
    cp.setParameter("WarningLevel", 0);
    cp.getImpl()->extract(model.getImpl());
    return cp.getImpl()->propagate();
  }
  ZovsIntervalVarI* engine(const KivIntervalVar& v) { return cp.getImpl()->getEngineInterval(v.getImpl()); }
  std::string time(const std::function<KivInt()>& read) {
    std::string result;
    std::string detail = detailOf([&] { result = std::to_string(read()); });
    return detail == "<nothing raised>" ? result : detail;
  }
};

TEST_F(SolutionIntervals, AccessorsFollowTheEngineWindow) {
  buildTable();
  ASSERT_TRUE(propagate());
  for (std::size_t i = 0; i < std::size(SolutionIntervalsCases); ++i) {
    const SolutionIntervalsCase& c = SolutionIntervalsCases[i];
    const KivIntervalVar& ti = intervals[i];
    SCOPED_TRACE(c.name);
    ZovsIntervalVarI* v = engine(ti);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(cp._isPresent(ti), c.presence == Presence::Present);
    EXPECT_EQ(cp._isAbsent(ti), c.presence == Presence::Absent);
    EXPECT_EQ(cp._isPresent(ti), v->isPresent());
    EXPECT_EQ(cp._isAbsent(ti), v->isAbsent());
    EXPECT_EQ(time([&] { return cp._getStart(ti); }), expectedTime(v, v->getStartMin(), v->getStartMax()));
    EXPECT_EQ(time([&] { return cp._getEnd(ti); }), expectedTime(v, v->getEndMin(), v->getEndMax()));
    EXPECT_EQ(time([&] { return cp._getLength(ti); }), expectedTime(v, v->getLengthMin(), v->getLengthMax()));
    EXPECT_EQ(time([&] { return cp._getSize(ti); }), expectedTime(v, v->getSizeMin(), v->getSizeMax()));
    // The hand-computed values of the fixed ones.
    if (c.fixed) {
      EXPECT_EQ(cp._getStart(ti), c.start);
      EXPECT_EQ(cp._getEnd(ti), c.start + c.size);
      EXPECT_EQ(cp._getLength(ti), c.size);
      EXPECT_EQ(cp._getSize(ti), c.size);
    } else if (c.presence != Presence::Absent) {
      EXPECT_EQ(time([&] { return cp._getStart(ti); }), NotInstantiated);
    } else {
      EXPECT_EQ(time([&] { return cp._getStart(ti); }), Absent);
    }
  }
}

TEST_F(SolutionIntervals, RefusalsNameTheAccessorOrTheInterval) {
  buildTable();
  ASSERT_TRUE(propagate());
  struct Accessor {
    const char* signature;
    std::function<void(const KivIntervalVar&)> call;
  };
  const Accessor accessors[] = {
      {"KivCP::_getStart(const KivIntervalVar ti) const", [&](const KivIntervalVar& ti) { (void)cp._getStart(ti); }},
      {"KivCP::_getEnd(const KivIntervalVar ti) const", [&](const KivIntervalVar& ti) { (void)cp._getEnd(ti); }},
      {"KivCP::_getLength(const KivIntervalVar ti) const", [&](const KivIntervalVar& ti) { (void)cp._getLength(ti); }},
      {"KivCP::_getSize(const KivIntervalVar ti) const", [&](const KivIntervalVar& ti) { (void)cp._getSize(ti); }},
      {"KivCP::_isPresent(const KivIntervalVar ti) const", [&](const KivIntervalVar& ti) { (void)cp._isPresent(ti); }},
      {"KivCP::_isAbsent(const KivIntervalVar ti) const", [&](const KivIntervalVar& ti) { (void)cp._isAbsent(ti); }},
  };
  KivIntervalVar outside(env, "outside");
  for (const Accessor& a : accessors) {
    SCOPED_TRACE(a.signature);
    try {
      a.call(KivIntervalVar());
      ADD_FAILURE() << "an empty handle was read";
    } catch (const KivCP::EmptyHandle& e) {
      EXPECT_STREQ(e.getMessage(), a.signature);
    }
    EXPECT_THROW(a.call(outside), KivAlgorithm::NotExtractedException);
  }
}

// A presence constraint is transformed away into the interval's status and answered through it.
TEST_F(SolutionIntervals, PresenceConstraintIsAnsweredByTheStatus) {
  KivIntervalVar a = interval("a", Declared::Optional, 0, 10, 2);
  auto* presence = new (env.getImpl()) KivExecuteI(env.getImpl(), a.getImpl());
  model.add(presence);
  ASSERT_TRUE(propagate());
  EXPECT_TRUE(cp._isPresent(a));
  EXPECT_EQ(cp.getImpl()->getValue(static_cast<KivConstraintI*>(presence)), 1.0);
}

TEST_F(SolutionIntervals, StoredElementsCopyTheEngineWindow) {
  buildTable();
  ASSERT_TRUE(propagate());
  KivSolution solution(env);
  for (const KivIntervalVar& ti : intervals) solution.addIntervalVar(ti, KivSavedIntervalI::AllParts);
  KivIntervalVar outside(env, "outside");
  solution.addIntervalVar(outside, KivSavedIntervalI::AllParts);
  solution.store(cp.getImpl());
  for (std::size_t i = 0; i < std::size(SolutionIntervalsCases); ++i) {
    const KivIntervalVar& ti = intervals[i];
    SCOPED_TRACE(SolutionIntervalsCases[i].name);
    ZovsIntervalVarI* v = engine(ti);
    KivSavedIntervalI* saved = solution.getSavedInterval(ti);
    EXPECT_EQ(solution.isPresent(ti), v->isPresent());
    EXPECT_EQ(solution.isAbsent(ti), v->isAbsent());
    if (v->isAbsent()) {
      EXPECT_EQ(saved->getStatus(), KivSavedIntervalI::Absent);
      EXPECT_EQ(solution.getStartMin(ti), KivIntervalMin);
      EXPECT_EQ(solution.getStartMax(ti), KivIntervalMax);
      EXPECT_EQ(solution.getEndMin(ti), KivIntervalMin);
      EXPECT_EQ(solution.getEndMax(ti), KivIntervalMax);
      EXPECT_EQ(saved->getLengthMin(), 0);
      EXPECT_EQ(saved->getLengthMax(), KivIntervalMax);
      EXPECT_EQ(saved->getSizeMin(), 0);
      EXPECT_EQ(saved->getSizeMax(), KivIntervalMax);
      continue;
    }
    EXPECT_EQ(saved->getStatus(), v->isPresent() ? KivSavedIntervalI::Present : KivSavedIntervalI::Undetermined);
    EXPECT_EQ(solution.getStartMin(ti), v->getStartMin());
    EXPECT_EQ(solution.getStartMax(ti), v->getStartMax());
    EXPECT_EQ(solution.getEndMin(ti), v->getEndMin());
    EXPECT_EQ(solution.getEndMax(ti), v->getEndMax());
    EXPECT_EQ(saved->getLengthMin(), v->getLengthMin());
    EXPECT_EQ(saved->getLengthMax(), v->getLengthMax());
    EXPECT_EQ(saved->getSizeMin(), v->getSizeMin());
    EXPECT_EQ(saved->getSizeMax(), v->getSizeMax());
    if (SolutionIntervalsCases[i].fixed) {
      EXPECT_EQ(solution.getStart(ti), SolutionIntervalsCases[i].start);
    }
  }
  // An interval the solver did not extract keeps its element as it was.
  EXPECT_EQ(solution.getSavedInterval(outside)->getStatus(), KivSavedIntervalI::Undetermined);
  solution.end();
}

// A restore imposes the saved presence and window parts of the mask; a contradicting one fails.
TEST_F(SolutionIntervals, RestoredElementsNarrowTheEngineWindow) {
  KivIntervalVar a = interval("a", Declared::Present, 0, 100, 4);
  KivIntervalVar b = interval("b", Declared::Present, 0, 100, 2);
  KivIntervalVar c = interval("c", Declared::Optional, 0, 100, 3);
  KivIntervalVar d = interval("d", Declared::Optional, 0, 100, 3);
  precedence(a, b, 1);
  ASSERT_TRUE(propagate());
  KivSolution solution(env);
  for (const KivIntervalVar* ti : {&a, &b, &c, &d}) solution.addIntervalVar(*ti, KivSavedIntervalI::AllParts);
  solution.store(cp.getImpl());
  solution.setStart(a, 10);
  solution.setAbsent(c);
  solution.setPresent(d);
  // Only the presence part of d is restored: its window is the search's.
  solution.setStartMin(d, 20);
  solution.getSavedInterval(d)->setMask(KivSavedIntervalI::PresenceBit);
  ASSERT_TRUE(cp.getImpl()->restore(solution));
  EXPECT_EQ(cp._getStart(a), 10);
  EXPECT_EQ(cp._getEnd(a), 14);
  // The restore ends in a solution: the default search fixes what the solution leaves open, b at
  // its earliest start.
  EXPECT_EQ(engine(b)->getStartMin(), 15);
  EXPECT_EQ(cp._getStart(b), 15);
  EXPECT_TRUE(cp._isAbsent(c));
  EXPECT_EQ(time([&] { return cp._getStart(c); }), Absent);
  EXPECT_TRUE(cp._isPresent(d));
  EXPECT_EQ(engine(d)->getStartMin(), 0);
  // a at 99 cannot end by 100.
  solution.setStart(a, 99);
  EXPECT_FALSE(cp.getImpl()->restore(solution));
  solution.end();
}

// Cumul atoms: a variable-height atom saves the range of its demand and a restore narrows it;
// an atom with fixed bounds saves its own heights and a restore leaves it; without the height bit
// of the mask nothing is restored.
TEST_F(SolutionIntervals, AtomElementsCopyTheDemandsHeightRange) {
  KivEnvI* e = env.getImpl();
  KivIntervalVar a = interval("a", Declared::Present, 0, 100, 4);
  auto* variable = new (e) KivCumulAtomI(e, a.getImpl(), 2, 6, false, false);
  auto* step = new (e) KivCumulAtomI(e, a.getImpl(), 1, 5, true, true);
  auto* fixed = new (e) KivCumulAtomI(e, KivInt(0), KivInt(50), KivInt(5), false, false);
  KivCumulFunctionExprI* f = new (e) KivAddCumulFunctionsI(new (e) KivAddCumulFunctionsI(variable, step), fixed);
  model.add(KivConstraint(new (e) KivAlwaysInIntervalI(e, f, new (e) KivIntLinTermI(e, KivIntervalMin),
                                                       new (e) KivIntLinTermI(e, KivIntervalMax),
                                                       new (e) KivIntLinTermI(e, 0), new (e) KivIntLinTermI(e, 100))));
  ASSERT_TRUE(propagate());
  const ZovsDemandI* demand = cp.getImpl()->getEngineAtom(variable);
  ASSERT_EQ(demand->getHeightMin(), 2);
  ASSERT_EQ(demand->getHeightMax(), 6);
  EXPECT_THROW(cp.getImpl()->getEngineAtom(fixed), KivAlgorithm::NotExtractedException);
  KivSolution solution(env);
  KivSavedAtomI* savedVariable = solution.addAtom(KivExtractable(variable), KivSavedAtomI::ValueBit);
  KivSavedAtomI* savedStep = solution.addAtom(KivExtractable(step), 0);
  KivSavedAtomI* savedFixed = solution.addAtom(KivExtractable(fixed), KivSavedAtomI::ValueBit);
  solution.store(cp.getImpl());
  EXPECT_EQ(savedVariable->getValueMin(), 2);
  EXPECT_EQ(savedVariable->getValueMax(), 6);
  EXPECT_EQ(savedStep->getValueMin(), 1);
  EXPECT_EQ(savedStep->getValueMax(), 5);
  EXPECT_EQ(savedFixed->getValueMin(), 5);
  EXPECT_EQ(savedFixed->getValueMax(), 5);
  // A restore ends in a solution, in which the default search fixes what the restore left open:
  // the variable atom within its restored range. The step's saved range is out of reach, which
  // does not matter while its mask has no height bit; the fixed atom's is never restored.
  savedVariable->setValue(4, 5);
  savedStep->setValue(200, 200);
  savedFixed->setValue(200, 200);
  ASSERT_TRUE(cp.getImpl()->restore(solution));
  KivSolution after(env);
  KivSavedAtomI* readVariable = after.addAtom(KivExtractable(variable), KivSavedAtomI::ValueBit);
  KivSavedAtomI* readFixed = after.addAtom(KivExtractable(fixed), KivSavedAtomI::ValueBit);
  after.store(cp.getImpl());
  EXPECT_GE(readVariable->getValueMin(), 4);
  EXPECT_LE(readVariable->getValueMax(), 5);
  EXPECT_EQ(readVariable->getValueMin(), readVariable->getValueMax());
  EXPECT_EQ(readFixed->getValueMin(), 5);
  savedStep->setMask(KivSavedAtomI::ValueBit);
  EXPECT_FALSE(cp.getImpl()->restore(solution));
  savedStep->setValue(3, 3);
  ASSERT_TRUE(cp.getImpl()->restore(solution));
  KivSavedAtomI* readStep = after.addAtom(KivExtractable(step), KivSavedAtomI::ValueBit);
  after.store(cp.getImpl());
  EXPECT_EQ(readStep->getValueMin(), 3);
  EXPECT_EQ(readStep->getValueMax(), 3);
  savedVariable->setValue(200, 200);
  EXPECT_FALSE(cp.getImpl()->restore(solution));
  after.end();
  solution.end();
}

// The atoms of a cumul function that a constraint uses are read from the engine once
// instantiated: the atom of a fixed interval has its three segments, that of an open interval
// refuses.
TEST_F(SolutionIntervals, CumulAtomsAreReadFromTheEngine) {
  KivEnvI* e = env.getImpl();
  KivIntervalVar a = interval("a", Declared::Present, 3, 7, 4);
  KivIntervalVar open = interval("open", Declared::Present, 0, 100, 2);
  auto* pa = new (e) KivCumulAtomI(e, a.getImpl(), 2, 2, false, false);
  auto* po = new (e) KivCumulAtomI(e, open.getImpl(), 1, 1, false, false);
  for (KivCumulFunctionExprI* g : {static_cast<KivCumulFunctionExprI*>(pa), static_cast<KivCumulFunctionExprI*>(po)})
    model.add(KivConstraint(new (e) KivAlwaysInIntervalI(e, g, new (e) KivIntLinTermI(e, KivIntervalMin),
                                                         new (e) KivIntLinTermI(e, KivIntervalMax),
                                                         new (e) KivIntLinTermI(e, 0), new (e) KivIntLinTermI(e, 10))));
  ASSERT_TRUE(propagate());
  const KivCumulFunctionExpr fixed(pa);
  ASSERT_EQ(cp._getNumberOfSegments(fixed), 3);
  const KivInt starts[] = {KivIntervalMin, 3, 7}, ends[] = {3, 7, KivIntervalMax}, values[] = {0, 2, 0};
  for (KivInt i = 0; i < 3; ++i) {
    EXPECT_EQ(cp._getSegmentStart(fixed, i), starts[i]) << i;
    EXPECT_EQ(cp._getSegmentEnd(fixed, i), ends[i]) << i;
    EXPECT_EQ(cp._getSegmentValue(fixed, i), values[i]) << i;
  }
  for (KivInt t = 0; t < 10; ++t) EXPECT_EQ(cp._getValue(fixed, t), t >= 3 && t < 7 ? 2 : 0) << t;
  EXPECT_THROW(cp._getValue(KivCumulFunctionExpr(po), 1), KivsNotInstantiatedAtom);
  EXPECT_THROW(cp._getNumberOfSegments(KivCumulFunctionExpr(po)), KivsNotInstantiatedAtom);
}

}  // namespace

// A compound cumul function under a level constraint, which presolve turns into one function
// object, is read through that object: a pulse of 2 on [3, 7) with a pulse of 3 on [5, 10) make
// five segments, with a step of 3 at the end of [5, 10) four, counted by hand.
TEST(SolutionIntervalsCompound, CumulFunctionIsReadThroughItsFunctionObject) {
  struct Segments {
    KivInt start, end, value;
  };
  const Segments pulses[] = {{KivIntervalMin, 3, 0}, {3, 5, 2}, {5, 7, 5}, {7, 10, 3}, {10, KivIntervalMax, 0}};
  const Segments withStep[] = {{KivIntervalMin, 3, 0}, {3, 7, 2}, {7, 10, 0}, {10, KivIntervalMax, 3}};
  for (bool step : {false, true}) {
    SCOPED_TRACE(step ? "step" : "pulses");
    KivEnv localEnv;
    KivModel localModel(localEnv);
    KivCP localCp(localEnv);
    KivEnvI* e = localEnv.getImpl();
    auto fixedInterval = [&](const char* name, KivInt from, KivInt to) {
      KivIntervalVar v(localEnv, name);
      v.getImpl()->setStartEndRange(from, to);
      v.getImpl()->setSizeRange(to - from, to - from);
      localModel.add(v.getImpl());
      return v;
    };
    KivIntervalVar a = fixedInterval("a", 3, 7);
    KivIntervalVar b = fixedInterval("b", 5, 10);
    auto* pa = new (e) KivCumulAtomI(e, a.getImpl(), 2, 2, false, false);
    auto* pb = new (e) KivCumulAtomI(e, b.getImpl(), 3, 3, step, false);
    KivCumulFunctionExprI* f = new (e) KivAddCumulFunctionsI(pa, pb);
    KivNumExprI* high = new (e) KivIntLinTermI(e, 10);
    localModel.add(KivConstraint(new (e) KivAlwaysInIntervalI(e, f, new (e) KivIntLinTermI(e, KivIntervalMin),
                                                              new (e) KivIntLinTermI(e, KivIntervalMax),
                                                              new (e) KivIntLinTermI(e, 0), high)));
    localCp.setParameter("WarningLevel", 0);
    localCp.getImpl()->extract(localModel.getImpl());
    const bool propagated = localCp.getImpl()->propagate();
    EXPECT_TRUE(propagated);
    const Segments* expected = step ? withStep : pulses;
    const KivCumulFunctionExpr function(f);
    const KivInt count = step ? 4 : 5;
    EXPECT_EQ(localCp._getNumberOfSegments(function), propagated ? count : -1);
    for (KivInt i = 0; propagated && i < count; ++i) {
      EXPECT_EQ(localCp._getSegmentStart(function, i), expected[i].start) << i;
      EXPECT_EQ(localCp._getSegmentEnd(function, i), expected[i].end) << i;
      EXPECT_EQ(localCp._getSegmentValue(function, i), expected[i].value) << i;
    }
    for (KivInt t = 0; propagated && t < 12; ++t) {
      const KivInt value = (t >= 3 && t < 7 ? 2 : 0) + (step ? (t >= 10 ? 3 : 0) : (t >= 5 && t < 10 ? 3 : 0));
      EXPECT_EQ(localCp._getValue(function, t), value) << t;
    }
    localCp.end();
    localEnv.end();
  }
}
