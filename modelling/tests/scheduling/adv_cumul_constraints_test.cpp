// Tests of the cumul and state objects recorded from language calls: atoms with expression
// heights, heights at an interval's ends, conditions on cumul and state functions with their
// companions, and the constraints that comparisons of a cumul function with levels make.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "adv_test_support.h"
#include "kiv/scheduling/adv_cumul_constraints.h"

using namespace adv_test;
using V = std::vector<KivExtractableI*>;

namespace {

// Builds the cumul and state objects directly in the fixture's environment and compares them with
// exact expectations. Most tests fill a table that pairs each object with its displayed text,
// visited children or recorded bits, then run one loop over it using the helpers of
// adv_test_support.h. The interval variables a and b come from AdvTest, while the levels, the
// cumul function and the state function here are made anew for each test. Since these arguments
// are shared by many objects in a test, several checks depend on who holds a reference and on what
// ends together with what.
class AdvCumulTest : public AdvTest {
protected:
  // The test holds one reference on each level, so that they outlive their users.
  KivIntExprI* one = held(constant(1));
  KivIntExprI* two = held(constant(2));
  KivIntExprI* five = held(constant(5));
  KivCumulFunctionExprI* f = KivCumulFunctionExpr(env, "f").getImpl();
  KivStateFunctionI* state = KivStateFunction(env, nullptr, "g").getImpl();

  // Returns its argument, so it can wrap the term inside a member initializer. Being static, it
  // touches nothing of the partly built fixture.
  static KivIntExprI* held(KivIntExprI* e) {
    e->incrementReferenceCount();
    return e;
  }
  // Expected texts use this where an argument is printed as a pointer, and displayed() where it is
  // printed as an expression. Which of the two applies depends on the class and on the argument's
  // position.
  std::string at(const void* p) const { return address(p); }
  // An unnamed object shows its identity in parentheses where a named one shows its name.
  std::string id(const KivExtractableI* x) const { return std::to_string(x->getId()); }
};

TEST_F(AdvCumulTest, AtomsAndHeights) {
  std::vector<std::pair<KivExtractableI*, std::string>> cases;
  KivExtractableI* x;
  // The number of expressions selects the form: a point and a height make a step, while two points
  // and a height make a pulse. The points are printed by address and the height as text.
  auto* step = new (envI()) KivAdvCumulConstAtomI(envI(), one, two, "st");
  cases.emplace_back(step, "KivAdvCumulConstAtomI (st):  step( " + at(one) + " , " + displayed(two) + " )\n");
  auto* pulse = new (envI()) KivAdvCumulConstAtomI(envI(), one, five, two);
  cases.emplace_back(pulse, "KivAdvCumulConstAtomI (" + id(pulse) + "):  pulse( " + at(one) + " , " + at(five) + " , " +
                                displayed(two) + " )\n");
  // The texts are compared exactly, letter case included: this kind prints "stepatend", the next
  // one "stepAtStart". A null second height is left out of the text.
  x = new (envI()) KivAdvCumulVarAtomI(envI(), KivStepAtEndAtom, a, two, nullptr, "e");
  cases.emplace_back(x, "KivAdvCumulVarAtomI (e):  stepatend( " + at(a) + " , " + displayed(two) + " )\n");
  x = new (envI()) KivAdvCumulVarAtomI(envI(), KivStepAtStartAtom, a, two, five, "s");
  cases.emplace_back(
      x, "KivAdvCumulVarAtomI (s):  stepAtStart( " + at(a) + " , " + displayed(two) + " , " + displayed(five) + " )\n");
  x = new (envI()) KivAdvCumulVarAtomI(envI(), KivPulseAtom, b, one, nullptr, "p");
  cases.emplace_back(x, "KivAdvCumulVarAtomI (p):  pulse( " + at(b) + " , " + displayed(one) + " )\n");
  // The number after the environment selects the end of the interval: 1 gives heightAtStart, 0
  // gives heightAtEnd. The last expression is the value for an absent interval, printed by address
  // when given and left out when null.
  x = new (envI()) KivAdvCumulHeightExprI(envI(), 1, a, f, five, "hs");
  cases.emplace_back(
      x, "KivAdvCumulHeightExprI (hs):  heightAtStart( " + at(a) + " , " + at(f) + " , " + at(five) + " )\n");
  x = new (envI()) KivAdvCumulHeightExprI(envI(), 0, a, f, nullptr, "he");
  cases.emplace_back(x, "KivAdvCumulHeightExprI (he):  heightAtEnd( " + at(a) + " , " + at(f) + " )\n");
  for (auto& [object, text] : cases) {
    EXPECT_EQ(displayed(object), text);
    expectRefusedExtraction(object);
  }

  EXPECT_TRUE(step->isStep());
  EXPECT_FALSE(step->isPulse());
  EXPECT_TRUE(pulse->isPulse());
  EXPECT_EQ(step->getHeight().getImpl(), two);
  // Expected answers for one kind of atom. No column is needed for isStep, which must be the
  // opposite of isPulse: both interval-end kinds count as steps.
  struct Kind {
    KivInt kind;
    bool pulse, atStart, atEnd;
  };
  for (Kind k : {Kind{KivPulseAtom, true, false, false}, Kind{KivStepAtStartAtom, false, true, false},
                 Kind{KivStepAtEndAtom, false, false, true}}) {
    auto* atom = new (envI()) KivAdvCumulVarAtomI(envI(), k.kind, a, one, nullptr);
    EXPECT_EQ(atom->isPulse(), k.pulse);
    EXPECT_EQ(atom->isStep(), !k.pulse);
    EXPECT_EQ(atom->isStepAtStart(), k.atStart);
    EXPECT_EQ(atom->isStepAtEnd(), k.atEnd);
    EXPECT_TRUE(atom->isAtom());
  }

  // With a minimum and a maximum height, here 1 and 2, there is no single height to return, so
  // getHeight refuses.
  auto* range = new (envI()) KivAdvCumulVarAtomI(envI(), KivPulseAtom, a, one, two);
  EXPECT_THROW_TEXT(range->getHeight(), KivWrongUsage,
                    "ASSERT FAILED: KivAdvCumulVarAtomI cannot get a non-const value ");
  // A wrong kind leaves nothing: no identity taken, the height not counted.
  KivInt count = one->getReferenceCount();
  // The high-water mark shows whether the failed constructor took an identity, so it is read just
  // before the attempt.
  KivInt ids = envI()->getIdTable()->getHighWater();
  EXPECT_THROW_TEXT(new (envI()) KivAdvCumulVarAtomI(envI(), 2, a, one, nullptr), KivWrongUsage,
                    "ASSERT FAILED: KivAdvCumulVarAtomI: wrong type!");
  EXPECT_EQ(one->getReferenceCount(), count);
  EXPECT_EQ(envI()->getIdTable()->getHighWater(), ids);

  // Index 5 is the entry named "hs". Adding a case before it in the table would make this cast
  // point at another object.
  auto* height = static_cast<KivAdvCumulHeightExprI*>(cases[5].first);
  EXPECT_THROW_TEXT(height->eval(nullptr), KivNotImplemented,
                    "KivAdvCumulHeightExprI::eval(const KivAlgorithm) const not implemented");
  // The hook is a static member shared by all height expressions, so it has to go back to null
  // below; otherwise later evaluations in the same process would also give 3. A failed EXPECT_EQ
  // does not leave the test, so the reset still runs.
  KivAdvCumulHeightExprI::EvalHook = [](KivAlgorithmI*, KivExtractableI*) -> KivNum { return 3.0; };
  EXPECT_EQ(height->eval(nullptr), 3.0);
  KivAdvCumulHeightExprI::EvalHook = nullptr;
}

TEST_F(AdvCumulTest, Conditions) {
  // Two levels give the alwaysIn form, and a single level gives alwaysEqual.
  auto* alwaysIn = new (envI()) KivAlwaysInIntervalVarI(envI(), f, a, one, five, "in");
  auto* alwaysEqual = new (envI()) KivAlwaysInIntervalVarI(envI(), f, a, two);
  auto* range = new (envI()) KivAdvStateRangeI(envI(), one, five);
  auto* single = new (envI()) KivAdvStateRangeI(envI(), two);
  auto* alignment = new (envI()) KivAdvStateAlignmentI(envI(), one, two);
  // The word displayed for a state condition follows from its companions: a range of one value
  // gives alwaysEqual, a range of two gives alwaysIn, an alignment alone gives alwaysConstant, and
  // neither gives alwaysNoState. Here both are present and the range decides the word. The Var
  // class takes an interval, the Const class a start and an end.
  auto* equal = new (envI()) KivAdvStateAlwaysVarI(envI(), state, a, single, alignment, "eq");
  auto* within = new (envI()) KivAdvStateAlwaysConstI(envI(), state, one, five, range, nullptr, "within");
  auto* constant = new (envI()) KivAdvStateAlwaysConstI(envI(), state, one, five, nullptr, alignment, "const");
  auto* noState = new (envI()) KivAdvStateAlwaysVarI(envI(), state, b, nullptr, nullptr);
  // Conditions end their text with a line break, but a range or an alignment displayed alone ends
  // with a space. Cumul conditions print their levels as text, whereas state conditions print
  // every argument by address.
  std::vector<std::pair<KivExtractableI*, std::string>> cases = {
      {alwaysIn, "KivAlwaysInIntervalVarI (in):  alwaysIn( " + at(f) + " , " + at(a) + " , " + displayed(one) + " , " +
                     displayed(five) + " )\n"},
      {alwaysEqual, "KivAlwaysInIntervalVarI (" + id(alwaysEqual) + "):  alwaysEqual( " + at(f) + " , " + at(a) +
                        " , " + displayed(two) + " )\n"},
      {range, "KivAdvStateRangeI ( " + at(one) + " , " + at(five) + " ) "},
      {single, "KivAdvStateRangeI ( " + at(two) + " ) "},
      {alignment, "KivAdvStateAlignmentI ( " + at(one) + " , " + at(two) + " ) "},
      {equal, "KivAdvStateAlwaysVarI (eq):  alwaysEqual( " + at(state) + " , " + at(a) + " , " + at(single) + " , " +
                  at(alignment) + " ) \n"},
      {within, "KivAdvStateAlwaysConstI (within):  alwaysIn( " + at(state) + " , " + at(one) + " , " + at(five) +
                   " , " + at(range) + " ) \n"},
      {constant, "KivAdvStateAlwaysConstI (const):  alwaysConstant( " + at(state) + " , " + at(one) + " , " + at(five) +
                     " , " + at(alignment) + " ) \n"},
      {noState, "KivAdvStateAlwaysVarI (" + id(noState) + "):  alwaysNoState( " + at(state) + " , " + at(b) + " ) \n"},
  };
  for (auto& [object, text] : cases) {
    EXPECT_EQ(displayed(object), text);
    expectRefusedExtraction(object);
  }
}

TEST_F(AdvCumulTest, VisitsFollowTheTablesOfArguments) {
  auto* range = new (envI()) KivAdvStateRangeI(envI(), one, five);
  auto* alignment = new (envI()) KivAdvStateAlignmentI(envI(), one, two);
  // The visiting order is not the constructor's order: a step made from (one, two) reports its
  // height two before its point one, and a variable atom reports its minimum height, the interval,
  // then the maximum. Null arguments are not reported at all; in childrenOf a null entry would
  // mean the start of an array.
  std::vector<std::pair<KivExtractableI*, V>> cases = {
      {new (envI()) KivAdvCumulConstAtomI(envI(), one, two), {two, one}},
      {new (envI()) KivAdvCumulConstAtomI(envI(), one, five, two), {two, one, five}},
      {new (envI()) KivAdvCumulVarAtomI(envI(), KivPulseAtom, a, one, nullptr), {one, a}},
      {new (envI()) KivAdvCumulVarAtomI(envI(), KivPulseAtom, a, one, two), {one, a, two}},
      {new (envI()) KivAdvCumulHeightExprI(envI(), 1, a, f, nullptr), {a, f}},
      {new (envI()) KivAdvCumulHeightExprI(envI(), 1, a, f, five), {a, f, five}},
      {new (envI()) KivAlwaysInIntervalVarI(envI(), f, a, one, five), {f, one, five, a}},
      {new (envI()) KivAlwaysInIntervalVarI(envI(), f, a, one), {f, one, a}},
      {new (envI()) KivAdvStateAlwaysConstI(envI(), state, one, two, range, alignment),
       {state, range, alignment, one, two}},
      {new (envI()) KivAdvStateAlwaysVarI(envI(), state, a, nullptr, alignment), {state, alignment, a}},
      {range, {one, five}},
      {alignment, {one, two}},
  };
  // The class name is added to a failure because the lists themselves hold only pointers.
  for (auto& [object, children] : cases) EXPECT_EQ(childrenOf(object), children) << object->getClassName();
}

TEST_F(AdvCumulTest, CopiesGoOverTheTargetEnvironmentsCopies) {
  KivEnv other;
  KivEnvI* to = other.getImpl();
  auto* range = new (envI()) KivAdvStateRangeI(envI(), one, five);
  auto* alignment = new (envI()) KivAdvStateAlignmentI(envI(), one, two);
  auto* alwaysIn = new (envI()) KivAlwaysInIntervalVarI(envI(), f, a, one, five, "in");
  // A nonzero options value, so that the check on the copy below can tell copied options from
  // untouched ones.
  alwaysIn->setOptions(0x300000);
  // The checks below pick entries by position: 1 is the variable atom, 2 the height expression and
  // 4 the constant state condition. Keep these positions when adding objects.
  std::vector<KivExtractableI*> objects = {
      new (envI()) KivAdvCumulConstAtomI(envI(), one, five, two, "pulse"),
      new (envI()) KivAdvCumulVarAtomI(envI(), KivStepAtEndAtom, a, one, two, "var"),
      new (envI()) KivAdvCumulHeightExprI(envI(), 0, a, f, nullptr, "he"),
      alwaysIn,
      new (envI()) KivAdvStateAlwaysConstI(envI(), state, one, two, range, alignment, "c"),
      new (envI()) KivAdvStateAlwaysVarI(envI(), state, b, range, nullptr, "v"),
      range,
      alignment,
  };
  for (KivExtractableI* x : objects) expectCopiedInto(to, x);
  auto* varCopy = static_cast<KivAdvCumulVarAtomI*>(to->getCopy(objects[1]));
  EXPECT_EQ(varCopy->getKind(), KivStepAtEndAtom);
  // The hold that the fixture has on the original level does not come over: the copied level
  // counts one reference.
  EXPECT_EQ(varCopy->getMaxHeight()->getReferenceCount(), 1);
  auto* heightCopy = static_cast<KivAdvCumulHeightExprI*>(to->getCopy(objects[2]));
  EXPECT_EQ(heightCopy->getAtStart(), 0);
  EXPECT_EQ(heightCopy->getAbsentValue(), nullptr);
  EXPECT_EQ(static_cast<KivAlwaysInIntervalVarI*>(to->getCopy(alwaysIn))->getOptions(), 0x300000);
  // A copied condition refers to copied companions.
  KivEnv third;
  // Only the condition is copied into this environment, so the range and alignment found there
  // must have been brought along by that copy.
  auto* conditionCopy = static_cast<KivAdvStateAlwaysConstI*>(third.getImpl()->getCopy(objects[4]));
  EXPECT_NE(conditionCopy->getRange(), range);
  EXPECT_EQ(conditionCopy->getRange()->getEnv(), third.getImpl());
  EXPECT_EQ(conditionCopy->getAlignment()->getEnv(), third.getImpl());
  third.end();
  other.end();
}

TEST_F(AdvCumulTest, EndingAnArgumentEndsItsUsers) {
  auto* alignment = new (envI()) KivAdvStateAlignmentI(envI(), one, two);
  auto* range = new (envI()) KivAdvStateRangeI(envI(), five);
  auto* constant = new (envI()) KivAdvStateAlwaysConstI(envI(), state, one, two, nullptr, alignment);
  auto* equal = new (envI()) KivAdvStateAlwaysVarI(envI(), state, a, range, alignment);
  // Identities are read while the objects exist, because after an end only the table of identities
  // can be asked about them.
  KivInt alignmentId = alignment->getId(), rangeId = range->getId();
  KivInt constantId = constant->getId(), equalId = equal->getId();
  // Ending a condition leaves its companions.
  constant->end();
  EXPECT_FALSE(alive(constantId));
  EXPECT_TRUE(alive(alignmentId));
  EXPECT_TRUE(alive(equalId));
  // Ending a companion ends the conditions that refer to it in the same pass.
  alignment->end();
  EXPECT_FALSE(alive(equalId));
  // The condition just ended also referred to this range, yet ending a user does not end its other
  // arguments.
  EXPECT_TRUE(alive(rangeId));

  auto* height = new (envI()) KivAdvCumulHeightExprI(envI(), 1, b, f, nullptr);
  // This reference does not save the height expression: it must be gone after b ends, like the
  // other users of b.
  height->incrementReferenceCount();
  std::vector<KivExtractableI*> usingB = {
      new (envI()) KivAdvCumulVarAtomI(envI(), KivPulseAtom, b, one, nullptr),
      height,
      new (envI()) KivAlwaysInIntervalVarI(envI(), f, b, one, five),
      new (envI()) KivAdvStateAlwaysVarI(envI(), state, b, nullptr, nullptr),
  };
  // The control object: it shares the level one with some users of b but does not refer to b, so
  // it has to survive.
  auto* kept = new (envI()) KivAdvCumulConstAtomI(envI(), one, two);
  std::vector<KivInt> ids;
  for (KivExtractableI* x : usingB) ids.push_back(x->getId());
  b->end();
  for (KivInt i : ids) EXPECT_FALSE(alive(i)) << i;
  EXPECT_TRUE(alive(kept->getId()));
}

TEST_F(AdvCumulTest, ComparisonsRecordTheirWrittenForm) {
  struct Case {
    KivCumulComparison form;
    KivIntExprI* a;
    KivIntExprI* b;
    KivInt min;  // -1: the expression a, -2: b, else a constant
    KivInt max;
    KivInt bits;
  };
  // Both ways of writing a bound give the same levels and differ only in their bit: f <= 5 and 5
  // >= f both give 0 to five, with 0x100000 and 0x200000. A double comparison joins two single
  // ones: 1 <= f <= 5 has 0x400000 | 0x100000 = 0x500000, and 5 >= f >= 1 has 0x200000 | 0x800000
  // = 0xa00000. In the latter the first expression is the upper level, hence -2 before -1.
  const std::vector<Case> cases = {
      {KivCumulComparison::FunctionLeLevel, five, nullptr, 0, -1, 0x100000},
      {KivCumulComparison::LevelGeFunction, five, nullptr, 0, -1, 0x200000},
      {KivCumulComparison::LevelLeFunction, five, nullptr, -1, KivIntervalMax, 0x400000},
      {KivCumulComparison::FunctionGeLevel, five, nullptr, -1, KivIntervalMax, 0x800000},
      {KivCumulComparison::LevelLeFunctionLe, one, five, -1, -2, 0x500000},
      {KivCumulComparison::LevelGeFunctionGe, five, one, -2, -1, 0xa00000},
  };
  // The cast is unchecked, so this may be used only on the constant terms that the comparison
  // itself creates.
  auto level = [](KivNumExprI* e) { return static_cast<KivInt>(static_cast<KivIntLinTermI*>(e)->getConstant()); };
  for (const Case& k : cases) {
    KivAlwaysInIntervalI* c = KivMakeCumulComparison(envI(), f, k.form, k.a, k.b);
    EXPECT_EQ(c->getName(), nullptr);
    EXPECT_EQ(c->getFunction(), f);
    EXPECT_EQ(c->getOptions(), k.bits);
    // A comparison applies to the whole time line, so its window runs from the smallest to the
    // largest interval bound.
    EXPECT_EQ(level(c->getStart()), KivIntervalMin);
    EXPECT_EQ(level(c->getEnd()), KivIntervalMax);
    // Levels given by the caller are compared by pointer, so the constraint must refer to the very
    // same expression and not to an equal one. The constants expected here are 0 and
    // KivIntervalMax, which leaves -1 and -2 free as markers.
    auto expectLevel = [&](KivNumExprI* got, KivInt want) {
      if (want == -1)
        EXPECT_EQ(got, k.a);
      else if (want == -2)
        EXPECT_EQ(got, k.b);
      else
        EXPECT_EQ(level(got), want);
    };
    expectLevel(c->getLevel1(), k.min);
    expectLevel(c->getLevel2(), k.max);
    EXPECT_EQ(c->getStart()->getReferenceCount(), 1);
  }
}

}  // namespace
