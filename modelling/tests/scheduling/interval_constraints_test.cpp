// Tests of the constraints over arrays of interval variables built through the modelling API
// (alternative, span, synchronize, forbidden times, isomorphism): their data, displays, visits,
// copies into another environment, counted expressions and the end when an interval they use ends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "adv_test_support.h"
#include "kiv/scheduling/interval_constraints.h"

using namespace adv_test;

namespace {

// Builds constraints straight from their implementation classes and checks them from the outside,
// first alone and then in relation to other objects. The fixture adds to the inherited members one
// more interval, a step function and a helper that wraps expression pointers in an array. Expected
// texts and visit lists sit in tables beside the objects, so one loop applies the same checks to
// each kind. Later tests follow ownership: arrays changed after construction, reference counts,
// copies requested from a second environment, and operands ended while constraints still refer to
// them. Lifetime checks go through ids, because an ended object can't be asked anything.
class IntervalConstraintsTest : public AdvArraysTest {
protected:
  // The caller ends the returned array with releaseAll() and end() once the constraints are built.
  // Until then it holds a reference to each expression, which would show up in reference counts.
  KivIntExprArray map(std::vector<KivIntExprI*> exprs) {
    KivIntExprArray xs(env, 0);
    for (KivIntExprI* x : exprs) xs.add(KivIntExprArg(x));
    return xs;
  }
  KivIntervalVarI* d = KivIntervalVar(env, "d").getImpl();
  KivAdvPiecewiseFunctionExprI* function = stepFunction();
};

TEST_F(IntervalConstraintsTest, DataDisplaysAndVisits) {
  KivIntExprI* two = constant(2);
  // The display writes a named operand by its name, so the expected texts below can say "two" in
  // place of an id.
  two->setName("two");
  auto* alternative = new (envI()) KivAlternativeI(envI(), a, array({b, c}));
  auto* counted = new (envI()) KivAlternativeI(envI(), a, array({b, c}), two, "alt");
  // A cardinality given as a KivInt is stored as a number and is no operand: the display ends in
  // ":3", but the visit stops after b.
  auto* stored = new (envI()) KivAlternativeI(envI(), a, array({b}), KivInt(3));
  auto* span = new (envI()) KivSpanI(envI(), a, array({b, c}), "sp");
  auto* synchronize = new (envI()) KivSynchronizeI(envI(), a, array({}));
  auto* forbid = new (envI()) KivForbidTimesI(envI(), KivForbiddenExtent, a, function);
  // A default-constructed expression array means that there is no map. The display then leaves out
  // both the map and the value, as "iso[{a, b}:{c}]" shows.
  auto* iso = new (envI()) KivIntervalMapConstraintI(envI(), 1, array({a, b}), array({c}), KivIntExprArray(), 0, "iso");
  KivIntExprArray positions = map({two});
  auto* multi = new (envI()) KivIntervalMapConstraintI(envI(), 0, array({a, b}), array({c}), positions, 5);
  // The array goes before the checks, so the later getMap()[0] also proves that the constraint
  // does not rely on the caller's array.
  positions.releaseAll();
  positions.end();

  EXPECT_EQ(alternative->getMaster(), a);
  EXPECT_EQ(alternative->getSize(), 2);
  EXPECT_EQ(alternative->getInterval(1), c);
  EXPECT_EQ(alternative->getCardinalityExpr(), nullptr);
  // Without a given cardinality the value reads 1 and the expression is null, and the display has
  // no third part.
  EXPECT_EQ(alternative->getCardinalityValue(), 1);
  EXPECT_EQ(counted->getCardinalityExpr(), two);
  EXPECT_EQ(stored->getCardinalityValue(), 3);
  EXPECT_EQ(forbid->getKind(), KivForbiddenExtent);
  EXPECT_EQ(forbid->getInterval(), a);
  EXPECT_EQ(forbid->getFunction(), function);
  EXPECT_EQ(iso->getKind(), 1);
  EXPECT_FALSE(iso->hasMap());
  EXPECT_TRUE(multi->hasMap());
  EXPECT_EQ(multi->getMap()[0].getImpl(), two);
  EXPECT_EQ(multi->getValue(), 5);
  EXPECT_EQ(multi->getIntervals1().getSize(), 2);
  EXPECT_EQ(multi->getIntervals2().getPointer(0), c);

  struct Case {
    KivExtractableI* object;
    std::string display;
    // In the visit text "[" marks the start of an array, so an empty array still leaves its
    // bracket, as in "a [".
    std::string visit;
  } cases[] = {
      {alternative, "KivAlternative(" + std::to_string(alternative->getId()) + ")[a:{b, c}]", "a [ b c"},
      {counted, "alt[a:{b, c}:two]", "a [ b c two"},
      {stored, "KivAlternative(" + std::to_string(stored->getId()) + ")[a:{b}:3]", "a [ b"},
      {span, "sp[a:{b, c}]", "a [ b c"},
      {synchronize, "KivSynchronize(" + std::to_string(synchronize->getId()) + ")[a:{}]", "a ["},
      {forbid, "KivForbidTimes(" + std::to_string(forbid->getId()) + ")[ForbidExtent:a:f]", "a f"},
      {iso, "iso[{a, b}:{c}]", "[ a b [ c"},
      {multi, "KivMultipleSpan(" + std::to_string(multi->getId()) + ")[{a, b}:{c}:{two}:5]", "[ a b [ c [ two"},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(displayed(k.object), k.display);
    EXPECT_EQ(visited(k.object), k.visit) << k.display;
    EXPECT_TRUE(k.object->isType(KivConstraintI::GetTypeInfo())) << k.display;
    expectRefusedExtraction(k.object);
  }
}

TEST_F(IntervalConstraintsTest, EachClassHasItsOwnTypeIndexAndToken) {
  const KivInt indexes[] = {KivAlternativeI::GetTypeIndex(), KivSpanI::GetTypeIndex(), KivSynchronizeI::GetTypeIndex(),
                            KivForbidTimesI::GetTypeIndex(), KivIntervalMapConstraintI::GetTypeIndex()};
  // Starting j at i + 1 compares each pair once, ten in all. The bound 5 is written by hand and
  // must follow the length of the table above.
  for (std::size_t i = 0; i < 5; ++i)
    for (std::size_t j = i + 1; j < 5; ++j) EXPECT_NE(indexes[i], indexes[j]);
  auto* span = new (envI()) KivSpanI(envI(), a, array({b}));
  EXPECT_STREQ(span->getClassName(), "KivSpanI");
  EXPECT_EQ(span->getTypeIndex(), KivSpanI::GetTypeIndex());
  EXPECT_FALSE(span->isType(KivSynchronizeI::GetTypeInfo()));
  EXPECT_EQ(span->getParentTypeInfo(), KivConstraintI::GetTypeInfo());
}

TEST_F(IntervalConstraintsTest, OwnCopiesOfTheArrays) {
  KivExtractableArray xs = array({b, c});
  auto* span = new (envI()) KivSpanI(envI(), a, xs);
  // The caller's array is both lengthened and overwritten after construction. A constraint sharing
  // it would now report size 3 and d as its first interval.
  xs.addPointer(d);
  xs[0] = KivExtractable(d);
  EXPECT_EQ(span->getSize(), 2);
  EXPECT_EQ(span->getInterval(0), b);
}

TEST_F(IntervalConstraintsTest, CountedExpressionsAreTakenAndGivenBack) {
  KivIntExprI* k = constant(2);
  KivIntExprI* p = constant(0);
  // The test takes a reference of its own to each expression, so the counts have a known floor of
  // 1 to return to when the constraints end.
  k->incrementReferenceCount();
  p->incrementReferenceCount();
  auto* alternative = new (envI()) KivAlternativeI(envI(), a, array({b, c}), k);
  KivIntExprArray positions = map({p});  // the array holds one more
  auto* iso = new (envI()) KivIntervalMapConstraintI(envI(), 1, array({a}), array({b}), positions, 0);
  positions.releaseAll();
  positions.end();
  // Each count is the test's own reference plus the constraint's. With the array's hold still in
  // place, p would stand at 3.
  EXPECT_EQ(k->getReferenceCount(), 2);
  EXPECT_EQ(p->getReferenceCount(), 2);
  alternative->end();
  iso->end();
  EXPECT_EQ(k->getReferenceCount(), 1);
  EXPECT_EQ(p->getReferenceCount(), 1);
}

TEST_F(IntervalConstraintsTest, CopiesGoOverTheTargetEnvironmentsCopies) {
  KivEnv other;
  KivEnvI* to = other.getImpl();
  KivIntExprI* k = constant(2);
  KivIntExprArray positions = map({constant(1), constant(0)});
  // The checks after the loop pick objects by position (0, 1, 4, 5 and 6), so a new entry belongs
  // at the end. The second entry carries a null interval to show that a gap survives copying.
  std::vector<KivExtractableI*> objects = {
      new (envI()) KivAlternativeI(envI(), a, array({b, c}), k, "alt"),
      new (envI()) KivAlternativeI(envI(), a, array({b, nullptr}), KivInt(2)),
      new (envI()) KivSpanI(envI(), a, array({b, c}), "span"),
      new (envI()) KivSynchronizeI(envI(), b, array({c})),
      new (envI()) KivForbidTimesI(envI(), KivForbiddenEnd, a, function, "forbid"),
      new (envI()) KivIntervalMapConstraintI(envI(), 0, array({a, b}), array({c, d}), positions, 7, "multi"),
      new (envI()) KivIntervalMapConstraintI(envI(), 1, array({a}), array({b}), KivIntExprArray(), 0),
  };
  positions.releaseAll();
  positions.end();
  for (KivExtractableI* x : objects) {
    KivExtractableI* copy = to->getCopy(x);
    ASSERT_NE(copy, x);
    EXPECT_EQ(copy->getEnv(), to);
    EXPECT_STREQ(copy->getClassName(), x->getClassName());
    if (x->getName() != nullptr) {
      EXPECT_STREQ(copy->getName(), x->getName());
    }
    std::vector<KivExtractableI*> from = childrenOf(x), into = childrenOf(copy);
    // The sizes must agree before the loop indexes both lists with the same i, hence an assertion
    // that stops the test.
    ASSERT_EQ(from.size(), into.size()) << x->getClassName();
    for (std::size_t i = 0; i < from.size(); ++i) {
      // A null child has to be null at the same position in the copy. Such a pair is then skipped,
      // since there is nothing to ask for an environment or class.
      ASSERT_EQ(from[i] == nullptr, into[i] == nullptr) << x->getClassName() << " " << i;
      if (from[i] == nullptr) continue;
      EXPECT_EQ(into[i]->getEnv(), to) << x->getClassName() << " " << i;
      EXPECT_STREQ(into[i]->getClassName(), from[i]->getClassName()) << x->getClassName() << " " << i;
    }
  }
  auto* alternative = static_cast<KivAlternativeI*>(to->getCopy(objects[0]));
  // The copied cardinality is held once, by the copied constraint. A count of 2 would mean a
  // reference that nobody gives back.
  EXPECT_EQ(alternative->getCardinalityExpr()->getReferenceCount(), 1);
  EXPECT_EQ(static_cast<KivAlternativeI*>(to->getCopy(objects[1]))->getCardinalityValue(), 2);
  EXPECT_EQ(static_cast<KivAlternativeI*>(to->getCopy(objects[1]))->getInterval(1), nullptr);
  EXPECT_EQ(static_cast<KivForbidTimesI*>(to->getCopy(objects[4]))->getKind(), KivForbiddenEnd);
  auto* multi = static_cast<KivIntervalMapConstraintI*>(to->getCopy(objects[5]));
  EXPECT_EQ(multi->getKind(), 0);
  EXPECT_EQ(multi->getValue(), 7);
  EXPECT_EQ(multi->getMap()[0].getImpl()->getReferenceCount(), 1);
  EXPECT_FALSE(static_cast<KivIntervalMapConstraintI*>(to->getCopy(objects[6]))->hasMap());
  // The copies belong to this environment, so it ends after the last check that reads them.
  other.end();
}

TEST_F(IntervalConstraintsTest, EndingAnIntervalEndsTheConstraintsThatUseIt) {
  // Here c appears in each role an interval can take: master, member of an array, and member of
  // the second array of a map constraint.
  std::vector<KivExtractableI*> usingC = {
      new (envI()) KivAlternativeI(envI(), a, array({b, c})),
      new (envI()) KivSpanI(envI(), c, array({b})),
      new (envI()) KivSynchronizeI(envI(), a, array({c})),
      new (envI()) KivForbidTimesI(envI(), KivForbiddenStart, c, function),
      new (envI()) KivIntervalMapConstraintI(envI(), 1, array({a}), array({c}), KivIntExprArray(), 0),
  };
  std::vector<KivExtractableI*> notUsingC = {
      new (envI()) KivAlternativeI(envI(), a, array({b, d})),
      new (envI()) KivSpanI(envI(), a, array({})),
      new (envI()) KivForbidTimesI(envI(), KivForbiddenStart, a, function),
      new (envI()) KivIntervalMapConstraintI(envI(), 1, array({a}), array({b}), KivIntExprArray(), 0),
  };
  // Ids are collected while the objects still exist, because the pointers in usingC must not be
  // followed after c ends.
  std::vector<KivInt> used, kept;
  for (KivExtractableI* x : usingC) used.push_back(x->getId());
  for (KivExtractableI* x : notUsingC) kept.push_back(x->getId());
  c->end();
  for (KivInt i : used) EXPECT_FALSE(alive(i)) << i;
  for (KivInt i : kept) EXPECT_TRUE(alive(i)) << i;
  // The step function and a counted cardinality end their users too.
  function->end();
  // Entry 2 is the forbidden-times constraint on a, which outlived c but uses the function.
  EXPECT_FALSE(alive(kept[2]));
  KivIntExprI* k = constant(2);
  auto* alternative = new (envI()) KivAlternativeI(envI(), a, array({b}), k);
  KivInt id = alternative->getId();
  k->end();
  EXPECT_FALSE(alive(id));
}

}  // namespace
