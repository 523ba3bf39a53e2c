// Tests of the La scheduling classes: makers by sub-kind and operands, the clamps of the cumul
// constraints, state conditions, step functions from modelling functions, the interval domain
// operations and the function objects' ownership across clones.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "kiv/env.h"
#include "kiv/scheduling/segmented_function.h"
#include "la_test_support.h"
#include "zovp/la/la_scheduling.h"

namespace {

// The tests use -LaSchedulingH and LaSchedulingH as the two ends of the whole horizon, and
// LaSchedulingH as the largest height. Multiples such as 2 * LaSchedulingH are deliberately out of
// range and show the clamping.
constexpr std::int64_t LaSchedulingH = ZovLaIntervalMax;

// Makes an interval whose start and end may lie anywhere on the horizon and whose other two ranges
// run from 0 to LaSchedulingH, with no intensity and granularity 100. Such an interval puts no
// restriction of its own on a test, so only the presence flags matter.
ZovLaIntervalVar* interval(ZovLaModel& model, bool present = true, bool possible = true, const char* name = nullptr) {
  return ZovLaIntervalVar::make(&model, -LaSchedulingH, LaSchedulingH, -LaSchedulingH, LaSchedulingH, 0, LaSchedulingH,
                                0, LaSchedulingH, present, possible, nullptr, 100, name);
}

TEST(LaScheduling, IntervalStatusFromPresentAndPossible) {
  CountingModel model;
  struct Case {
    bool present, possible;
    std::int32_t status;
  };
  // The possible flag counts only when present is false: it then separates an optional interval
  // (1) from an absent one (2). A present interval gets status 0 whatever the second flag says.
  const Case cases[] = {{false, true, 1}, {false, false, 2}, {true, true, 0}, {true, false, 0}};
  for (const Case& c : cases) {
    ZovLaIntervalVar* v = interval(model, c.present, c.possible);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->getStatus(), c.status) << c.present << c.possible;
    EXPECT_EQ(v->getTypeCode(), ZovLaType_IntervalVar);
    // Nothing here calls addObject, so making the interval is enough to have it both added and
    // kept.
    EXPECT_TRUE(v->isAdded());
    EXPECT_TRUE(v->isKept());
  }
}

TEST(LaScheduling, AlwaysInFormsBySubKind) {
  CountingModel model;
  ZovLaObject* cumul = TestCall::make(&model, ZovLaOp_CumulFunction, {}, ZovLaType_CumulFunction);
  struct Case {
    std::int64_t start, end, hmin, hmax;
    int subKind;
    std::int64_t storedMin, storedMax;
  };
  // The sub-kind depends on the range and the heights together. Over the whole horizon, a minimum
  // of 0 leaves only an upper bound (1) and a maximum of LaSchedulingH leaves only a lower bound
  // (4). When both heights restrict, or the range is partial as in 0 to 10, the general form 0 is
  // kept. In the last row -1 becomes 0 as well, so it ends up equal to the first row.
  const Case cases[] = {
      {-LaSchedulingH, LaSchedulingH, 0, 5, 1, 0, 5},
      {-LaSchedulingH, LaSchedulingH, 3, LaSchedulingH, 4, 3, LaSchedulingH},
      {-LaSchedulingH, LaSchedulingH, 3, 5, 0, 3, 5},
      {0, 10, 0, 5, 0, 0, 5},
      {0, 10, 3, LaSchedulingH, 0, 3, LaSchedulingH},
      {-2 * LaSchedulingH, 2 * LaSchedulingH, -1, 5, 1, 0, 5},  // clamped to the whole horizon first
  };
  for (const Case& c : cases) {
    ZovLaCumulAlwaysIn* a = ZovLaCumulAlwaysIn::makeForRange(&model, cumul, c.start, c.end, c.hmin, c.hmax);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->getSubKind(), c.subKind) << c.start << " " << c.hmin << " " << c.hmax;
    EXPECT_EQ(a->getHeightMin(), c.storedMin);
    EXPECT_EQ(a->getHeightMax(), c.storedMax);
    // The cumul function is the only operand here; the range and the heights are plain values read
    // through getters.
    EXPECT_EQ(a->getArgumentCount(), 1);
    EXPECT_EQ(a->getTypeCode(), ZovLaType_Constraint) << c.subKind;
  }
  ZovLaIntervalVar* v = interval(model);
  // Both heights are out of range on purpose: -3 is raised to 0 and 2^60 is lowered to
  // LaSchedulingH. With an interval the sub-kind stays 0 even though these clamped heights
  // restrict nothing.
  ZovLaCumulAlwaysIn* withInterval = ZovLaCumulAlwaysIn::make(&model, cumul, v, -3, std::int64_t{1} << 60);
  EXPECT_EQ(withInterval->getHeightMin(), 0);
  EXPECT_EQ(withInterval->getHeightMax(), LaSchedulingH);
  EXPECT_EQ(withInterval->getSubKind(), 0);
  EXPECT_EQ(argumentsOf(withInterval), (std::vector<ZovLaObject*>{cumul, v}));
  EXPECT_EQ(withInterval->getTypeCode(), ZovLaType_Constraint);

  struct OneSided {
    ZovLaCumulAlwaysIn* made;
    int subKind;
    std::int64_t min, max;
  };
  // The sub-kind records which side the value was written on, not just the bound. 7 >= cumul gives
  // 1 and cumul <= value gives 2, both storing a maximum with minimum 0; cumul >= value gives 3
  // and 6 <= cumul gives 4, both storing a minimum with maximum LaSchedulingH. The out-of-range
  // values 2 * LaSchedulingH and -4 are clamped as they are stored.
  const OneSided sides[] = {
      {ZovLaCumulAlwaysIn::makeValueGreaterOrEqual(&model, 7, cumul), 1, 0, 7},
      {ZovLaCumulAlwaysIn::makeLessOrEqual(&model, cumul, 2 * LaSchedulingH), 2, 0, LaSchedulingH},
      {ZovLaCumulAlwaysIn::makeGreaterOrEqual(&model, cumul, -4), 3, 0, LaSchedulingH},
      {ZovLaCumulAlwaysIn::makeValueLessOrEqual(&model, 6, cumul), 4, 6, LaSchedulingH},
  };
  for (const OneSided& s : sides) {
    EXPECT_EQ(s.made->getSubKind(), s.subKind);
    EXPECT_EQ(s.made->getHeightMin(), s.min);
    EXPECT_EQ(s.made->getHeightMax(), s.max);
    EXPECT_EQ(s.made->getStart(), -LaSchedulingH);
    EXPECT_EQ(s.made->getEnd(), LaSchedulingH);
    EXPECT_EQ(s.made->getTypeCode(), ZovLaType_Constraint) << s.subKind;
  }
  // Unlike makeForRange, this maker neither clamps the heights nor picks a one-sided form: the
  // whole horizon still gives sub-kind 0 and -2 is stored unchanged.
  ZovLaCumulAlwaysIn* asIs = ZovLaCumulAlwaysIn::makeForRangeAsIs(&model, cumul, -LaSchedulingH, LaSchedulingH, -2, 5);
  EXPECT_EQ(asIs->getSubKind(), 0);
  EXPECT_EQ(asIs->getHeightMin(), -2);
  // The call returns the minimum as it was before clamping, -2, and leaves 0 in the object, so the
  // reads before and after it must stay in this order.
  EXPECT_EQ(asIs->normalize(), -2);
  EXPECT_EQ(asIs->getHeightMin(), 0);
}

TEST(LaScheduling, CumulRangeOperandsBySubKind) {
  CountingModel model;
  ZovLaObject* cumul = TestCall::make(&model, ZovLaOp_CumulFunction, {}, ZovLaType_CumulFunction);
  ZovLaObject* lo = model.addIntVar(0, 3);
  ZovLaObject* hi = model.addIntVar(5, 9);
  struct Case {
    ZovLaCumulRange* made;
    int subKind;
    std::vector<ZovLaObject*> operands;
  };
  // A null bound is left out of the operand list instead of being stored as null, so the operand
  // at index 1 is the upper bound in sub-kind 1 and the lower bound in sub-kind 2. The forms that
  // take the expression first, such as hi >= cumul, still store the cumul function first and share
  // the sub-kind of their mirrored form.
  const Case cases[] = {
      {ZovLaCumulRange::make(&model, cumul, lo, hi), 0, {cumul, lo, hi}},
      {ZovLaCumulRange::make(&model, cumul, nullptr, hi), 1, {cumul, hi}},
      {ZovLaCumulRange::make(&model, cumul, lo, nullptr), 2, {cumul, lo}},
      {ZovLaCumulRange::makeLessOrEqual(&model, cumul, hi), 1, {cumul, hi}},
      {ZovLaCumulRange::makeExprGreaterOrEqual(&model, hi, cumul), 1, {cumul, hi}},
      {ZovLaCumulRange::makeGreaterOrEqual(&model, cumul, lo), 2, {cumul, lo}},
      {ZovLaCumulRange::makeExprLessOrEqual(&model, lo, cumul), 2, {cumul, lo}},
  };
  for (const Case& c : cases) {
    ASSERT_NE(c.made, nullptr);
    EXPECT_EQ(c.made->getSubKind(), c.subKind);
    EXPECT_EQ(argumentsOf(c.made), c.operands);
    EXPECT_EQ(c.made->getTypeCode(), ZovLaType_Constraint);
  }
}

TEST(LaScheduling, VariableAtomSubKindsAndTypes) {
  CountingModel model;
  ZovLaIntervalVar* v = interval(model);
  struct Case {
    int form;
    std::int64_t hmin, hmax;
    int subKind;
  };
  // The sub-kind is twice the form, plus one when the two heights are equal. Form 1 with heights 2
  // to 4 gives 2, and with 4 to 4 gives 3.
  const Case cases[] = {{0, 2, 4, 0}, {0, 4, 4, 1}, {1, 2, 4, 2}, {1, 4, 4, 3}, {2, 2, 4, 4}, {2, 4, 4, 5}};
  for (const Case& c : cases) {
    ZovLaVarCumulAtom* atom = ZovLaVarCumulAtom::make(&model, c.form, v, c.hmin, c.hmax);
    ASSERT_NE(atom, nullptr);
    EXPECT_EQ(atom->getSubKind(), c.subKind);
    EXPECT_EQ(atom->getForm(), c.form);
    EXPECT_EQ(atom->getTypeCode(), ZovLaType_CumulAtom) << c.subKind;
    EXPECT_TRUE(atom->isAdded());
    EXPECT_TRUE(atom->isKept());
  }
  ZovLaConstCumulAtom* pulse = ZovLaConstCumulAtom::make(&model, 0, 10, 3);
  EXPECT_EQ(pulse->getSubKind(), 1);
  EXPECT_EQ(pulse->getTypeCode(), ZovLaType_CumulAtom);
  // No end is passed to this maker, so the atom reaches the end of the horizon. That is what
  // getEnd shows below, along with sub-kind 0 in place of 1.
  ZovLaConstCumulAtom* step = ZovLaConstCumulAtom::makeWithTwoValues(&model, 4, 2);
  EXPECT_EQ(step->getSubKind(), 0);
  EXPECT_EQ(step->getEnd(), LaSchedulingH);
  EXPECT_EQ(step->getTypeCode(), ZovLaType_CumulAtom);
}

TEST(LaScheduling, SameCumulAtomIsMadeOnlyForAtomsOfOneInterval) {
  ZovMessageManager diagnostics(nullptr, 2);
  // The manager is declared before the model that reports to it, so it is destroyed after the
  // model.
  CountingModel model(&diagnostics);
  ZovLaIntervalVar* a = interval(model);
  ZovLaIntervalVar* b = interval(model);
  ZovLaVarCumulAtom* a1 = ZovLaVarCumulAtom::make(&model, 0, a, 1, 1);
  // This atom differs from a1 in form and heights but is over the same interval, which is all that
  // the constraint asks for.
  ZovLaVarCumulAtom* a2 = ZovLaVarCumulAtom::make(&model, 1, a, 1, 3);
  ZovLaVarCumulAtom* b1 = ZovLaVarCumulAtom::make(&model, 0, b, 1, 1);
  ZovLaSameCumulAtom* same = model.makeSameCumulAtom(a1, a2, "same");
  ASSERT_NE(same, nullptr);
  EXPECT_EQ(argumentsOf(same), (std::vector<ZovLaObject*>{a1, a2}));
  EXPECT_EQ(same->getTypeCode(), ZovLaType_Constraint);
  EXPECT_STREQ(model.getName(*same), "same");
  // Atoms of two different intervals are refused with a null result and one reported error, 259,
  // so a caller has to test the pointer.
  EXPECT_EQ(model.makeSameCumulAtom(a1, b1), nullptr);
  ASSERT_EQ(diagnostics.getNbErrors(), 1);
  EXPECT_EQ(diagnostics.getErrors().get(0).id, 259);
}

TEST(LaScheduling, StateConditionSubKinds) {
  CountingModel model;
  ZovLaStateFunction* f = ZovLaStateFunction::make(&model, nullptr);
  ZovLaIntervalVar* v = interval(model);
  struct Case {
    bool valueGiven, constant;
    std::int64_t lo, hi;
    int subKindWithInterval;
  };
  // The two flags choose the sub-kind. The bounds matter only when both flags are set: 3 to 3 is a
  // single value and gives 6, while 3 to 5 gives 8. The listed numbers are those of the form over
  // an interval.
  const Case cases[] = {
      {false, false, 0, 0, 0},  // alwaysNoState
      {true, false, 2, 5, 2},   // alwaysIn
      {false, true, 0, 0, 4},   // alwaysConstant
      {true, true, 3, 3, 6},    // alwaysEqual
      {true, true, 3, 5, 8},    // the general form
  };
  for (const Case& c : cases) {
    ZovLaStateCondition* on =
        ZovLaStateCondition::make(&model, f, v, c.valueGiven, c.constant, c.lo, c.hi, false, false);
    // The same condition over the fixed range 0 to 100 takes the next number, so even sub-kinds
    // have an interval operand and odd ones a range: alwaysIn is 2 on v and 3 here.
    ZovLaStateCondition* over =
        ZovLaStateCondition::makeForState(&model, f, 0, 100, c.valueGiven, c.constant, c.lo, c.hi, false, false);
    EXPECT_EQ(on->getSubKind(), c.subKindWithInterval);
    EXPECT_EQ(over->getSubKind(), c.subKindWithInterval + 1);
    EXPECT_EQ(on->getTypeCode(), ZovLaType_Constraint) << c.subKindWithInterval;
    EXPECT_EQ(over->getTypeCode(), ZovLaType_Constraint) << c.subKindWithInterval + 1;
    if (c.valueGiven) {
      EXPECT_EQ(on->getValueMin(), c.lo);
      EXPECT_EQ(on->getValueMax(), c.hi);
    }
  }
  // The condition starts as alwaysNoState. Asking for a constant state on top of it cannot be
  // merged into this object, and addCondition says so by returning false.
  ZovLaStateCondition* both = ZovLaStateCondition::make(&model, f, v, false, false, 0, 0, false, false);
  EXPECT_FALSE(both->addCondition(false, true, 0, 0, false, false));
}

TEST(LaScheduling, PrecedencesAndOptionalOperands) {
  CountingModel model;
  ZovLaIntervalVar* a = interval(model);
  ZovLaIntervalVar* b = interval(model);
  ZovLaObject* five = ZovLaConstant::make(&model, 5);
  // Each of the eight sub-kinds is made once, the odd ones with a delay of 5 and the even ones
  // without. A null delay adds no operand, giving two arguments instead of three, and reads as 0
  // for both bounds.
  for (int k = 0; k < 8; ++k) {
    ZovLaPrecedence* p = ZovLaPrecedence::make(&model, k, a, b, k % 2 ? five : nullptr);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->getSubKind(), k);
    EXPECT_EQ(p->getArgumentCount(), k % 2 ? 3 : 2);
    EXPECT_EQ(p->getTypeCode(), ZovLaType_Constraint) << k;
    EXPECT_EQ(p->delayMin(), k % 2 ? 5 : 0);
    EXPECT_EQ(p->delayMax(), k % 2 ? 5 : 0);
  }
  // With a variable as delay the bounds are those of its domain, -2 and 7. As the delay can be as
  // large as 7, it does not count as non-positive.
  ZovLaObject* d = model.addIntVar(-2, 7);
  ZovLaPrecedence* variable = ZovLaPrecedence::make(&model, ZovLaPrecedence::EndBeforeStart, a, b, d);
  EXPECT_EQ(variable->delayMin(), -2);
  EXPECT_EQ(variable->delayMax(), 7);
  EXPECT_FALSE(variable->isDelayNonPositive());

  ZovLaIntervalVarArray* array = ZovLaIntervalVarArray::make(&model, 2, std::vector<ZovLaObject*>{a, b}.data());
  // The intervals are not operands of the constraint itself: the model puts a sequence variable in
  // between, which becomes the single argument. The given name goes to the constraint.
  ZovLaNoOverlap* noOverlap = model.makeNoOverlapOfIntervals(array, "machine");
  ASSERT_NE(noOverlap, nullptr);
  EXPECT_EQ(noOverlap->getArgumentCount(), 1);
  EXPECT_EQ(noOverlap->getArgument(0)->getOpCode(), ZovLaOp_SequenceVar);
  EXPECT_EQ(noOverlap->getArgument(0)->getTypeCode(), ZovLaType_SequenceVar);
  EXPECT_EQ(noOverlap->getTypeCode(), ZovLaType_Constraint);
  EXPECT_STREQ(model.getName(*noOverlap), "machine");

  // The optional last operand is null and therefore not counted, leaving the interval and the
  // array.
  ZovLaAlternative* alt = ZovLaAlternative::make(&model, a, array, nullptr);
  EXPECT_EQ(alt->getArgumentCount(), 2);
  EXPECT_EQ(alt->getTypeCode(), ZovLaType_Constraint);
  ZovLaIntervalExpr* start = ZovLaIntervalExpr::make(&model, ZovLaIntervalExpr::Start, a, 0);
  EXPECT_EQ(start->getTypeCode(), ZovLaType_IntExpr);
  ZovLaIntervalPresence* presence = ZovLaIntervalPresence::make(&model, a);
  EXPECT_EQ(presence->getTypeCode(), ZovLaType_BoolExpr);
  // Overlap with a fixed range is sub-kind 0 and overlap with another interval is 1; the interval
  // a comes first in both.
  ZovLaOverlapLength* overlap = ZovLaOverlapLength::makeWithRange(&model, a, 0, 10, 0);
  EXPECT_EQ(overlap->getSubKind(), 0);
  EXPECT_EQ(overlap->getTypeCode(), ZovLaType_IntExpr);
  EXPECT_EQ(ZovLaOverlapLength::make(&model, a, b, 0)->getSubKind(), 1);
}

// Owns the environment and the modelling functions built in it. A test gets its functions from
// function() and never deletes them, since the destructor does so.
class StepFromFunction : public ::testing::Test {
protected:
  ~StepFromFunction() override {
    // The functions were made with the environment's implementation, so they are deleted before
    // the environment is ended.
    for (KivSegmentedFunctionI* f : made) delete f;
    env.end();
  }
  KivSegmentedFunctionI* function(double xmin, double xmax, double value) {
    made.push_back(KivSegmentedFunctionI::Make(env.getImpl(), xmin, xmax, value, "f"));
    return made.back();
  }
  KivEnv env;
  std::vector<KivSegmentedFunctionI*> made;
};

// Lists the steps as pairs of a point and the value that holds from that point up to the next one,
// so a whole function can be compared at once.
std::vector<std::pair<std::int64_t, std::int64_t>> stepsOf(const ZovLaStepFunction* f) {
  std::vector<std::pair<std::int64_t, std::int64_t>> steps;
  const ZovsStepFunctionI* e = f->getFunction();
  for (std::int64_t i = 0; i < e->getCount(); ++i) steps.emplace_back(e->getPoint(i), e->getValue(i));
  return steps;
}

TEST_F(StepFromFunction, ConstantOnItsDefinitionAndZeroElsewhere) {
  ZovMessageManager diagnostics(nullptr, 2);
  CountingModel model(&diagnostics);
  ZovLaStepFunction* f = ZovLaStepFunction::makeFromFunction(&model, function(0, 10, 2), "two");
  ASSERT_NE(f, nullptr);
  using Steps = std::vector<std::pair<std::int64_t, std::int64_t>>;
  // The function is defined from 0 to 10 only, and the parts outside become steps of value 0. That
  // gives 0 from the start of the horizon, 2 from 0, and 0 again from 10.
  EXPECT_EQ(stepsOf(f), (Steps{{-LaSchedulingH, 0}, {0, 2}, {10, 0}}));
  EXPECT_EQ(f->getTypeCode(), ZovLaType_StepFunction);
  EXPECT_TRUE(f->isAdded());
  EXPECT_EQ(diagnostics.getNbErrors(), 0);

  // Infinite ends are brought back to the horizon, so a single step starting at -LaSchedulingH is
  // left.
  ZovLaStepFunction* whole = ZovLaStepFunction::makeFromFunction(&model, function(-INFINITY, INFINITY, 3));
  EXPECT_EQ(stepsOf(whole), (Steps{{-LaSchedulingH, 3}}));
}

TEST_F(StepFromFunction, RefusedSegmentsGiveAnEmptyFunction) {
  struct Case {
    double a, b, value, slope;
    std::int64_t id;
  };
  // Each row breaks one rule: a segment must be flat (118), have whole bounds (116) and have a
  // value that is a whole number (117) and not negative (117).
  const Case cases[] = {
      {0, 5, 1, 0.5, 118},
      {0.5, 5, 1, 0, 116},
      {0, 5, -1, 0, 117},
      {0, 5, 1.5, 0, 117},
  };
  for (const Case& c : cases) {
    ZovMessageManager diagnostics(nullptr, 2);
    CountingModel model(&diagnostics);
    // The base function is 0 everywhere and would be accepted, so the segment set next is the only
    // reason for an error.
    KivSegmentedFunctionI* m = function(-INFINITY, INFINITY, 0);
    m->setValue(c.a, c.b, c.value, c.slope);
    ZovLaStepFunction* f = ZovLaStepFunction::makeFromFunction(&model, m);
    ASSERT_NE(f, nullptr);
    // A refusal does not give null. The object is still made, holding the constant 0 in place of
    // the function, and only the message shows that the conversion failed.
    EXPECT_EQ(f->getFunction()->getCount(), 1) << c.id;  // the constant 0
    EXPECT_EQ(f->getFunction()->getValue(0), 0);
    ASSERT_EQ(diagnostics.getNbErrors(), 1) << c.id;
    EXPECT_EQ(diagnostics.getErrors().get(0).id, c.id);
  }
}

TEST(LaScheduling, IntensityWhoseIntegralOverflowsIsReported) {
  ZovMessageManager diagnostics(nullptr, 2);
  CountingModel model(&diagnostics);
  // One step at 100 starting at -LaSchedulingH covers the whole horizon, which makes the integral
  // far larger than the interval's own small ranges would suggest. The interval is still made and
  // keeps the intensity; the problem appears only as error 86.
  std::int64_t points[] = {-LaSchedulingH};
  std::int64_t values[] = {100};
  ZovLaStepFunction* intensity = ZovLaStepFunction::make(&model, 1, points, values);
  ZovLaIntervalVar* v = ZovLaIntervalVar::make(&model, 0, 10, 0, 20, 0, 10, 0, 20, true, true, intensity, 100, "heavy");
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->getIntensity(), intensity);
  ASSERT_EQ(diagnostics.getNbErrors(), 1);
  EXPECT_EQ(diagnostics.getErrors().get(0).id, 86);

  // Here the value falls to 0 at 10, so the integral is only 10 * 100 = 1000. The error count is
  // cumulative, so staying at 1 means nothing new was reported.
  std::int64_t small[] = {0, 10};
  std::int64_t percent[] = {100, 0};
  ZovLaStepFunction* fine = ZovLaStepFunction::make(&model, 2, small, percent);
  ZovLaIntervalVar::make(&model, 0, 10, 0, 20, 0, 10, 0, 20, true, true, fine, 100);
  EXPECT_EQ(diagnostics.getNbErrors(), 1);
  // Without an intensity the granularity argument is not used: 5 is passed but 100 is read back.
  // The same 5 is stored below, once an intensity comes with it.
  v->setIntensity(nullptr, 5);
  EXPECT_EQ(v->getArgumentCount(), 0);
  EXPECT_EQ(v->getGranularity(), 100);
  v->setIntensity(fine, 5);
  EXPECT_EQ(v->getIntensity(), fine);
  EXPECT_EQ(v->getGranularity(), 5);
}

TEST(LaScheduling, IntervalNormalisationAndPresence) {
  ZovMessageManager diagnostics(nullptr, 10);
  CountingModel model(&diagnostics);
  // The interval starts at 0 or later and ends by 5, yet must last at least 6, so it cannot fit.
  // Being optional, it becomes absent with warning 83 and the model stays consistent.
  ZovLaIntervalVar* v =
      ZovLaIntervalVar::make(&model, 0, 10, 0, 5, 6, LaSchedulingH, 6, LaSchedulingH, false, true, nullptr, 100, "v");
  ZovLaObject* culprit = ZovLaConstant::make(&model, 1, "c");
  v->normalize(culprit);
  EXPECT_TRUE(v->isAbsent());
  ASSERT_EQ(diagnostics.getNbWarnings(), 1);
  EXPECT_EQ(diagnostics.getWarnings().get(0).id, 83);
  EXPECT_TRUE(model.isConsistent());

  // The start is clamped to the horizon, and the ranges 2 to 50 and 0 to 50 are intersected, as
  // they must agree when there is no intensity. Both end up with a minimum of 2.
  ZovLaIntervalVar* w =
      ZovLaIntervalVar::make(&model, -2 * LaSchedulingH, 20, 0, 30, 2, 50, 0, 50, true, true, nullptr, 100);
  w->normalize(culprit);
  EXPECT_EQ(w->getStartMin(), -LaSchedulingH);
  EXPECT_EQ(w->getEndMin(), 0);
  EXPECT_EQ(w->getSizeMin(), w->getLengthMin());
  EXPECT_EQ(w->getSizeMax(), w->getLengthMax());
  EXPECT_EQ(w->getLengthMin(), 2);

  // Starting by 1 and ending at 10 or later takes at least 9, but at most 5 is allowed.
  ZovLaIntervalVar* p = ZovLaIntervalVar::make(&model, 0, 1, 10, 20, 0, 5, 0, 5, true, true, nullptr, 100);
  p->normalize(culprit);  // a present interval that cannot fit makes the model inconsistent
  EXPECT_FALSE(model.isConsistent());

  // The first model is now inconsistent, so the rest needs a new one. The message manager is
  // shared and still holds the earlier warnings, which is why the newest is read by its index from
  // the end.
  CountingModel other(&diagnostics);
  ZovLaIntervalVar* o = interval(other, false, true);
  o->setPresent(culprit);
  EXPECT_TRUE(o->isPresent());
  EXPECT_EQ(diagnostics.getWarnings().get(diagnostics.getNbWarnings() - 1).id, 84);
  ZovLaIntervalVar* x = interval(other, false, true);
  ZovLaIntervalVar* y = interval(other, false, true);
  // While both intervals are optional, the exclusion has to be stored as an implication object.
  // Once one side is known to be present, as o is, the other is simply made absent.
  x->exclude(y, culprit);
  EXPECT_EQ(other.getOpCodeCount(ZovLaOp_ItvImplication), 1u);
  o->exclude(x, culprit);
  EXPECT_TRUE(x->isAbsent());
}

TEST(LaScheduling, FunctionObjectsSurviveCloningAndGiveTheirStorageBack) {
  CountingModel model;
  {
    std::int64_t points[] = {0, 10};
    std::int64_t values[] = {3, 0};
    ZovLaStepFunction::make(&model, 2, points, values, "f");
    // Two intervals as pairs of start and end, 10 to 20 and 30 to 35. Their lengths 10 and 5 add
    // up to the 15 read from record 1 of the copy.
    std::int64_t breaks[] = {10, 20, 30, 35};
    ZovLaIntervalArray::make(&model, 2, breaks, "breaks");
    ZovLaTransitionMatrix* m = ZovLaTransitionMatrix::make(&model, "m");
    m->getFunction()->setValue(5, 2, 7);
    ZovLaTransitionMatrix::makeWithSize(&model, 3);
    double xs[] = {5};
    double ys[] = {1};
    double slopes[] = {0.5};
    ZovLaSegmentedFunction::makeFromArrays(&model, 2, 0, 0, xs, ys, slopes, "s");
  }
  // The copy takes its blocks from this separate allocator, so the counts of the first model cover
  // only its own blocks. The same allocator has to be passed when the copy is deleted.
  MallocAllocator heap;
  ZovLaModel* copy = model.clone(heap);
  ASSERT_NE(copy, nullptr);
  {
    ZovLaModel::ObjectIterator matrices(*copy, ZovLaOp_TransitionMatrix);
    ASSERT_EQ(matrices.count(), 2);
    // The iterator stands on the matrix made first, the one holding 7 at (5, 2), and not on the
    // one made with size 3.
    auto* m = static_cast<ZovLaTransitionMatrix*>(*matrices);
    EXPECT_EQ(m->getFunction()->getValue(5, 2), 7);
    ZovLaModel::ObjectIterator arrays(*copy, ZovLaOp_IntervalArray);
    ASSERT_EQ(arrays.count(), 1);
    EXPECT_EQ(static_cast<ZovLaIntervalArray*>(*arrays)->getFunction()->getRecord(1).sum, 15);
  }
  ZovDeleteLaModel(heap, copy);
  // The copy is already gone at this point, so clearing the original must return every byte it was
  // given. CountingModel also fails the test if a block comes back twice or with another size.
  model.clear();
  EXPECT_EQ(model.outstanding(), 0u);
}

}  // namespace
