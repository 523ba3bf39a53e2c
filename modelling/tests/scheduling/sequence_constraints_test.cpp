// Tests of the modelling layer's constraints and expressions over sequences of intervals (before,
// next, same sequence, the neighbour expressions): their data, displays, visits, copies into
// another environment and the end when a sequence or an interval they use ends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "adv_test_support.h"
#include "kiv/scheduling/interval_constraints.h"
#include "modelling_test_support.h"

using namespace adv_test;

namespace sequence_constraints_test {

// Adds to the array fixture a second sequence, for constraints whose two operands must differ, and
// the text by which unnamed objects show their id.
class SequenceConstraintsTest : public AdvArraysTest {
protected:
  // A sequence over c alone, unnamed.
  KivIntervalSequenceVarI* other() { return KivIntervalSequenceVar(env, array({c}), KivIntArray()).getImpl(); }
  // Ids depend on what was created earlier, so expected displays are put together at run time; an
  // object with id 12 is shown with "(12)" after its class word.
  std::string id(const KivExtractableI* x) const { return "(" + std::to_string(x->getId()) + ")"; }
};

// Builds each kind of object with and without its optional parts, then checks the data through the
// getters and the display and visit order through one table.
TEST_F(SequenceConstraintsTest, DataDisplaysAndVisits) {
  KivIntervalSequenceVarI* s = sequence();
  KivIntervalSequenceVarI* t = other();
  auto* before = new (envI()) KivSequenceBeforeConstraintI(envI(), s, a, b);
  auto* pair = new (envI()) KivSequenceNextConstraintI(envI(), s, a, b, "ab");
  // A null interval leaves that side open: the display keeps an empty place, as in [s::b], while
  // the visit skips it.
  auto* first = new (envI()) KivSequenceNextConstraintI(envI(), s, nullptr, b);
  auto* last = new (envI()) KivSequenceNextConstraintI(envI(), s, a, nullptr);
  auto* same = new (envI()) KivSameSequenceI(envI(), s, t);
  // The 0 turns off the flag that getSame returns; the short form above leaves it at 1. Only this
  // long form has interval arrays.
  auto* common = new (envI()) KivSameSequenceI(envI(), s, t, array({a}), array({c}), 0, "common");
  // The numbers are the kind 1, the last value 7 and the absent value -2; left out, both values
  // are 0.
  auto* startOfNext = new (envI()) KivSequenceExprI(envI(), 1, s, a, 7, -2);
  auto* typeOfPrev = new (envI()) KivSequenceExprI(envI(), 5, s, b, 0, 0, "tp");
  // The named kinds run from 0 to 9, so 10 is the first without a word and is displayed as "?".
  auto* unknown = new (envI()) KivSequenceExprI(envI(), 10, s, b);

  EXPECT_EQ(before->getSequence(), s);
  EXPECT_EQ(before->getFirst(), a);
  EXPECT_EQ(before->getSecond(), b);
  EXPECT_EQ(first->getFirst(), nullptr);
  EXPECT_EQ(last->getSecond(), nullptr);
  EXPECT_EQ(same->getSame(), 1);
  EXPECT_FALSE(same->hasArrays());
  EXPECT_EQ(common->getSame(), 0);
  EXPECT_TRUE(common->hasArrays());
  EXPECT_EQ(common->getIntervals2().getPointer(0), c);
  EXPECT_EQ(startOfNext->getKind(), 1);
  EXPECT_EQ(startOfNext->getLastValue(), 7);
  EXPECT_EQ(startOfNext->getAbsentValue(), -2);
  EXPECT_EQ(typeOfPrev->getInterval(), b);

  // The second sequence has no name, so it is displayed by its contents, and in the visit text it
  // appears as "?".
  const std::string sd = "KivIntervalSequenceVar[{c}]";
  // The visit text lists the children in order, with "[" for an array ahead of its members: "s ? [
  // a [ c" is two sequences, then two arrays of one interval each.
  struct Case {
    KivExtractableI* object;
    std::string display;
    std::string visit;
  } cases[] = {
      {before, "KivSequenceBefore" + id(before) + "[s:a:b]", "s a b"},
      {pair, "ab[s:a:b]", "s a b"},
      {first, "KivSequenceNext" + id(first) + "[s::b]", "s b"},
      {last, "KivSequenceNext" + id(last) + "[s:a:]", "s a"},
      {same, "KivSameSequence" + id(same) + "[s:" + sd + "]", "s ?"},
      {common, "common[s:" + sd + ":{a}:{c}]", "s ? [ a [ c"},
      {startOfNext, "KivStartOfNext" + id(startOfNext) + "[s:a:7:-2]", "s a"},
      {typeOfPrev, "tp[s:b:0:0]", "s b"},
      {unknown, "?" + id(unknown) + "[s:b:0:0]", "s b"},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(displayed(k.object), k.display);
    EXPECT_EQ(visited(k.object), k.visit) << k.display;
    expectRefusedExtraction(k.object);
  }
  // The position is the kind: 0 to 4 look at the next interval and 5 to 9 at the previous one,
  // both in the order type, start, end, size, length. Kind 8 is thus KivSizeOfPrevious.
  const char* words[] = {"KivTypeOfNext",     "KivStartOfNext",     "KivEndOfNext",       "KivSizeOfNext",
                         "KivLengthOfNext",   "KivTypeOfPrevious",  "KivStartOfPrevious", "KivEndOfPrevious",
                         "KivSizeOfPrevious", "KivLengthOfPrevious"};
  for (KivInt kind = 0; kind < 10; ++kind) {
    auto* e = new (envI()) KivSequenceExprI(envI(), kind, s, a);
    EXPECT_EQ(displayed(e), words[kind] + id(e) + "[s:a:0:0]");
  }
}

TEST_F(SequenceConstraintsTest, ClassesAndTheirTypes) {
  KivIntervalSequenceVarI* s = sequence();
  auto* before = new (envI()) KivSequenceBeforeConstraintI(envI(), s, a, b);
  auto* next = new (envI()) KivSequenceNextConstraintI(envI(), s, a, b);
  auto* same = new (envI()) KivSameSequenceI(envI(), s, s);
  auto* e = new (envI()) KivSequenceExprI(envI(), 0, s, a);
  EXPECT_STREQ(before->getClassName(), "KivSequenceBeforeConstraintI");
  EXPECT_STREQ(next->getClassName(), "KivSequenceNextConstraintI");
  EXPECT_STREQ(same->getClassName(), "KivSameSequenceI");
  EXPECT_STREQ(e->getClassName(), "KivSequenceExprI");
  // The two constraints take the same operands but are separate types, neither of which counts as
  // the other.
  EXPECT_FALSE(before->isType(KivSequenceNextConstraintI::GetTypeInfo()));
  EXPECT_FALSE(next->isType(KivSequenceBeforeConstraintI::GetTypeInfo()));
  EXPECT_TRUE(same->isType(KivConstraintI::GetTypeInfo()));
  EXPECT_TRUE(e->isType(KivIntExprI::GetTypeInfo()));
  EXPECT_NE(KivSequenceBeforeConstraintI::GetTypeIndex(), KivSequenceNextConstraintI::GetTypeIndex());
  // None of the objects is constant, since each depends on a sequence, so each must report a
  // decision variable.
  for (KivExtractableI* x : std::vector<KivExtractableI*>{before, next, same, e})
    EXPECT_TRUE(x->hasDecisionVar()) << x->getClassName();
  // Without an evaluation hook or evaluator the expression has no value.
  EXPECT_THROW_TEXT(e->eval(nullptr), KivNotImplemented,
                    "KivSequenceExprI::eval(const KivAlgorithm) const not implemented");
}

TEST_F(SequenceConstraintsTest, OwnCopiesOfTheArrays) {
  KivExtractableArray xs = array({a, b});
  KivExtractableArray ys = array({b, a});
  auto* same = new (envI()) KivSameSequenceI(envI(), sequence(), sequence(), xs, ys);
  // The caller's arrays are changed after construction, one by replacing an element and one by
  // growing. If the constraint shared them, its first interval would now be c and its second array
  // would have three elements.
  xs[0] = KivExtractable(c);
  ys.addPointer(c);
  EXPECT_EQ(same->getIntervals1().getPointer(0), a);
  EXPECT_EQ(same->getIntervals2().getSize(), 2);
}

TEST_F(SequenceConstraintsTest, CopiesGoOverTheTargetEnvironmentsCopies) {
  KivEnv into;
  KivEnvI* to = into.getImpl();
  KivIntervalSequenceVarI* s = sequence();
  // The checks below pick objects by their position in this list, so a new one belongs at the end.
  std::vector<KivExtractableI*> objects = {
      new (envI()) KivSequenceBeforeConstraintI(envI(), s, a, b, "before"),
      new (envI()) KivSequenceNextConstraintI(envI(), s, nullptr, b),
      new (envI()) KivSameSequenceI(envI(), s, other(), array({a}), array({c}), 0, "common"),
      new (envI()) KivSameSequenceI(envI(), s, s),
      new (envI()) KivSequenceExprI(envI(), 8, s, b, 3, 4, "sizeOfPrev"),
  };
  for (KivExtractableI* x : objects) expectCopiedInto(to, x);
  auto* next = static_cast<KivSequenceNextConstraintI*>(to->getCopy(objects[1]));
  // A missing neighbour must stay missing in the copy and not turn into some interval of the
  // target environment.
  EXPECT_EQ(next->getFirst(), nullptr);
  // ASSERT stops the test here, because the next line would dereference the null pointer.
  ASSERT_NE(next->getSecond(), nullptr);
  EXPECT_EQ(next->getSecond()->getEnv(), to);
  auto* common = static_cast<KivSameSequenceI*>(to->getCopy(objects[2]));
  EXPECT_EQ(common->getSame(), 0);
  // Copying the array alone would not do: its elements must also be the target environment's own
  // copies.
  EXPECT_EQ(common->getIntervals2().getPointer(0)->getEnv(), to);
  EXPECT_FALSE(static_cast<KivSameSequenceI*>(to->getCopy(objects[3]))->hasArrays());
  auto* e = static_cast<KivSequenceExprI*>(to->getCopy(objects[4]));
  // Three different numbers are used, so a copy that mixed up kind, last value and absent value
  // would be noticed.
  EXPECT_EQ(e->getKind(), 8);
  EXPECT_EQ(e->getLastValue(), 3);
  EXPECT_EQ(e->getAbsentValue(), 4);
  EXPECT_EQ(e->getSequence()->getEnv(), to);
  into.end();
}

TEST_F(SequenceConstraintsTest, EndingAnOperandEndsTheObjectsThatUseIt) {
  KivIntervalSequenceVarI* s = sequence();
  KivIntervalSequenceVarI* t = other();
  // These use c in each possible way: as a direct operand, as the only neighbour given, inside an
  // array and as the interval of an expression.
  std::vector<KivExtractableI*> usingC = {
      new (envI()) KivSequenceBeforeConstraintI(envI(), s, a, c),
      new (envI()) KivSequenceNextConstraintI(envI(), s, c, nullptr),
      new (envI()) KivSameSequenceI(envI(), s, s, array({a}), array({c})),
      new (envI()) KivSequenceExprI(envI(), 2, s, c),
  };
  std::vector<KivExtractableI*> usingT = {
      new (envI()) KivSameSequenceI(envI(), s, t),
      new (envI()) KivSequenceExprI(envI(), 0, t, a),
  };
  // These use neither c nor t, only s and the other intervals, so they must last until s itself
  // ends.
  std::vector<KivExtractableI*> kept = {
      new (envI()) KivSequenceBeforeConstraintI(envI(), s, a, b),
      new (envI()) KivSequenceNextConstraintI(envI(), s, nullptr, b),
      new (envI()) KivSameSequenceI(envI(), s, s, array({a}), array({b})),
      new (envI()) KivSequenceExprI(envI(), 9, s, b),
  };
  auto ids = [](const std::vector<KivExtractableI*>& xs) {
    std::vector<KivInt> out;
    for (KivExtractableI* x : xs) out.push_back(x->getId());
    return out;
  };
  // The ids are read before anything ends, because afterwards the pointers may no longer be
  // followed; alive is therefore asked by id.
  const std::vector<KivInt> goneWithC = ids(usingC), goneWithT = ids(usingT), staying = ids(kept);
  c->end();
  for (KivInt i : goneWithC) EXPECT_FALSE(alive(i)) << i;
  // The sequence t was built over c, yet ending c leaves t and the objects on it alive. The end
  // reaches the objects of these classes that use c themselves, not those that use it through a
  // sequence.
  for (KivInt i : goneWithT) EXPECT_TRUE(alive(i)) << i;
  t->end();
  for (KivInt i : goneWithT) EXPECT_FALSE(alive(i)) << i;
  for (KivInt i : staying) EXPECT_TRUE(alive(i)) << i;
  // Each remaining object has s as its sequence, so ending s takes them all.
  s->end();
  for (KivInt i : staying) EXPECT_FALSE(alive(i)) << i;
}

}  // namespace sequence_constraints_test
