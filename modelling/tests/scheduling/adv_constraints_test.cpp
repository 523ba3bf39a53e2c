// Tests of the interval and sequence constraints recorded from language calls: displays, visits,
// copies into another environment, the end when an argument ends, refused extraction, counted
// arguments and the evaluation of the neighbour values.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "adv_test_support.h"
#include "kiv/model_evaluator.h"
#include "kiv/scheduling/adv_constraints.h"

using namespace adv_test;
using V = std::vector<KivExtractableI*>;

namespace {

// googletest builds a new fixture for each test, so these arguments are recreated each time, and a
// test may end them without affecting the next one.
class AdvConstraintTest : public AdvTest {
protected:
  KivIntervalSequenceVarI* s = sequence();
  KivExtractableCollectedMapI* slaves = intervalMap();
  KivExtractableCollectedMapI* others = intervalMap();
  KivNumCollectedMapI* indexMap = numMap();
  // One constant serves several roles in the tests: cardinality, direct-successor flag, absolute
  // value and value for an absent interval.
  KivIntExprI* k = constant(2);
  KivIntExprI* last = constant(-1);
  KivIntExprI* absent = constant(0);
  KivTupleSetExprI* distances = tupleSet();
  KivAdvPiecewiseFunctionExprI* function = stepFunction();

  std::string at(const void* p) const { return address(p); }
  // Unnamed objects display their id in place of a name, so expected texts need it as a string.
  std::string id(const KivExtractableI* x) const { return std::to_string(x->getId()); }
};

TEST_F(AdvConstraintTest, DisplaysDumpTheArgumentsByAddress) {
  std::vector<std::pair<KivExtractableI*, std::string>> cases;
  // Pairs an object with its expected text; the comparison waits until the loop at the end of the
  // test.
  auto add = [&](KivExtractableI* x, const std::string& text) { cases.emplace_back(x, text); };
  // Holds an unnamed object long enough to put its own id into the expected text, which a single
  // nested expression could not do.
  KivExtractableI* x;

  add(new (envI()) KivAdvAlternativeI(envI(), a, slaves, k, "alt"), "KivAdvAlternativeI (alt)\n  _master " + at(a) +
                                                                        "\n  _slaves " + at(slaves) +
                                                                        "\n  _cardinality " + at(k) + "\n");
  // The cardinality line is written even when there is none, with the null address; several
  // constraints below drop the line of a missing argument instead.
  x = new (envI()) KivAdvAlternativeI(envI(), a, slaves, nullptr);
  add(x, "KivAdvAlternativeI (" + id(x) + ")\n  _master " + at(a) + "\n  _slaves " + at(slaves) + "\n  _cardinality " +
             at(nullptr) + "\n");
  add(new (envI()) KivAdvSpanI(envI(), a, slaves, "sp"),
      "KivAdvSpanI (sp)\n  _master " + at(a) + "\n  _slaves " + at(slaves) + "\n");
  add(new (envI()) KivAdvSynchronizeI(envI(), a, slaves, "sy"),
      "KivAdvSynchronizeI (sy)\n  _master " + at(a) + "\n  _slaves " + at(slaves) + "\n");

  add(new (envI()) KivAdvNoOverlapI(envI(), slaves, "n1"),
      "KivAdvNoOverlapI (n1)\n  KivExtractableCollectedMapI* " + at(slaves) + "\n");
  // Without distances the text stops after the sequence: no line stands for the missing tuple set
  // or flag.
  add(new (envI()) KivAdvNoOverlapI(envI(), s, nullptr, nullptr, "n2"),
      "KivAdvNoOverlapI (n2)\n  KivIntervalSequenceExprI* " + at(s) + "\n");
  add(new (envI()) KivAdvNoOverlapI(envI(), s, distances, nullptr, "n3"),
      "KivAdvNoOverlapI (n3)\n  KivIntervalSequenceExprI* " + at(s) + "\n  KivTupleSetExprI* " + at(distances) + "\n");
  add(new (envI()) KivAdvNoOverlapI(envI(), s, distances, k, "n4"),
      "KivAdvNoOverlapI (n4)\n  KivIntervalSequenceExprI* " + at(s) + "\n  KivTupleSetExprI* " + at(distances) +
          "\nbetween direct successors: " + at(k) + "\n");
  // The direct flag is written only together with distances.
  add(new (envI()) KivAdvNoOverlapI(envI(), s, nullptr, k, "n5"),
      "KivAdvNoOverlapI (n5)\n  KivIntervalSequenceExprI* " + at(s) + "\n");

  // The integer before the name picks the heading: 1 writes the same-sequence title, 0 the
  // common-subsequence one.
  add(new (envI()) KivAdvSameSequenceI(envI(), s, s, nullptr, nullptr, 1, "ss"),
      "KivAdvSameSequenceI (ss)\nKivSameSequence constraint\n  KivIntervalSequenceExprI* " + at(s) +
          "\n  KivIntervalSequenceExprI* " + at(s) + "\n");
  // A single map is displayed alone; the missing second one leaves no line.
  add(new (envI()) KivAdvSameSequenceI(envI(), s, s, slaves, nullptr, 0, "sc"),
      "KivAdvSameSequenceI (sc)\nKivSameCommonSubsequence constraint\n  KivIntervalSequenceExprI* " + at(s) +
          "\n  KivIntervalSequenceExprI* " + at(s) + "\n  KivExtractableCollectedMapI* " + at(slaves) + "\n");

  x = new (envI()) KivAdvSequenceBeforeConstraintI(envI(), s, a, b);
  add(x, "KivAdvSequenceBeforeConstraintI (" + id(x) + ")\n  _seq " + at(s) + "\n  _pred " + at(a) + "\n  _succ " +
             at(b) + "\n");
  // A missing neighbour still gets its line, with the null address, so the first and last forms
  // can be told apart by which side is null.
  x = new (envI()) KivAdvSequenceNextConstraintI(envI(), s, nullptr, a);  // first
  add(x, "KivAdvSequenceNextConstraintI (" + id(x) + ")\n  _seq " + at(s) + "\n  _prev " + at(nullptr) + "\n  _next " +
             at(a) + "\n");
  x = new (envI()) KivAdvSequenceNextConstraintI(envI(), s, a, nullptr);  // last
  add(x, "KivAdvSequenceNextConstraintI (" + id(x) + ")\n  _seq " + at(s) + "\n  _prev " + at(a) + "\n  _next " +
             at(nullptr) + "\n");

  // Neighbour values begin with the name of their kind, not of their class, and list their
  // arguments between colons.
  add(new (envI()) KivAdvSequenceExprI(envI(), KivTypeOfPrevious, s, a, last, absent, "tp"),
      "KivTypeOfPrevious (tp):  [" + at(s) + ":" + at(a) + ":" + at(last) + ":" + at(absent) + "]\n");
  // Without a value for the absent case, the list ends after the third argument, with no trailing
  // colon.
  x = new (envI()) KivAdvSequenceExprI(envI(), KivLengthOfNext, s, b, last, nullptr);
  add(x, "KivLengthOfNext (" + id(x) + "):  [" + at(s) + ":" + at(b) + ":" + at(last) + "]\n");

  add(KivIsomorphism(envI(), slaves, others, nullptr, nullptr, "iso"),
      "KivAdvIntervalMapConstraintI (iso) Isomorphism constraint\n  KivExtractableCollectedMapI* " + at(slaves) +
          "\n  KivExtractableCollectedMapI* " + at(others) + "\n )\n");
  // The same class displays both forms under different titles. The index map and the absolute
  // value appear only here because the isomorphism above has neither, and the closing bracket
  // follows the last item.
  add(KivMultipleSpan(envI(), slaves, others, indexMap, k, "ms"),
      "KivAdvIntervalMapConstraintI (ms) Multiple span constraint\n  KivExtractableCollectedMapI* " + at(slaves) +
          "\n  KivExtractableCollectedMapI* " + at(others) + "\n  KivNumCollectedMapI* " + at(indexMap) +
          "\nabs-Value: " + at(k) + " )\n");

  x = new (envI()) KivAdvForbidTimesI(envI(), a, KivForbidExtent, function);
  add(x, "KivAdvForbidTimesI (" + id(x) + ")\n  _interval " + at(a) + "\n  _type 2\n  _pwFunc " + at(function) + "\n");

  // The class name in the failure message tells which entry went wrong, since all the objects
  // share this one expectation.
  for (auto& [object, text] : cases) EXPECT_EQ(displayed(object), text) << object->getClassName();
}

TEST_F(AdvConstraintTest, NeighbourValueOfAnUnknownKindWritesNothing) {
  // The kind 10 is accepted by the constructor and refused only on display.
  auto* e = new (envI()) KivAdvSequenceExprI(envI(), 10, s, a, last, nullptr);
  std::ostringstream os;
  EXPECT_THROW_TEXT(e->display(os), KivWrongUsage, "ASSERT FAILED: ");
  // The kind is checked before the first character goes out, so a failed display leaves no partial
  // text behind.
  EXPECT_EQ(os.str(), "");
}

// The expected vectors fix both order and repetition: a sequence passed twice is visited twice. A
// direct flag without distances is visited as well, although the display leaves it out.
TEST_F(AdvConstraintTest, VisitsFollowTheDeclarationOrderAndSkipEmptyArguments) {
  std::vector<std::pair<KivExtractableI*, V>> cases = {
      {new (envI()) KivAdvAlternativeI(envI(), a, slaves, k), {a, slaves, k}},
      {new (envI()) KivAdvAlternativeI(envI(), a, slaves, nullptr), {a, slaves}},
      {new (envI()) KivAdvSpanI(envI(), a, slaves), {a, slaves}},
      {new (envI()) KivAdvSynchronizeI(envI(), b, others), {b, others}},
      {new (envI()) KivAdvNoOverlapI(envI(), slaves), {slaves}},
      {new (envI()) KivAdvNoOverlapI(envI(), s, distances, k), {s, distances, k}},
      {new (envI()) KivAdvNoOverlapI(envI(), s, nullptr, k), {s, k}},
      {new (envI()) KivAdvSameSequenceI(envI(), s, s, slaves, nullptr, 1), {s, s, slaves}},
      {new (envI()) KivAdvSameSequenceI(envI(), s, s, slaves, others, 0), {s, s, slaves, others}},
      {new (envI()) KivAdvSequenceBeforeConstraintI(envI(), s, a, b), {s, a, b}},
      {new (envI()) KivAdvSequenceNextConstraintI(envI(), s, nullptr, a), {s, a}},
      {new (envI()) KivAdvSequenceNextConstraintI(envI(), s, b, nullptr), {s, b}},
      {new (envI()) KivAdvSequenceNextConstraintI(envI(), s, a, b), {s, a, b}},
      {new (envI()) KivAdvSequenceExprI(envI(), KivEndOfNext, s, a, last, absent), {s, a, last, absent}},
      {new (envI()) KivAdvSequenceExprI(envI(), KivEndOfNext, s, a, last, nullptr), {s, a, last}},
      {KivIsomorphism(envI(), slaves, others), {slaves, others}},
      {KivMultipleSpan(envI(), slaves, others, indexMap, k), {slaves, others, indexMap, k}},
      {new (envI()) KivAdvForbidTimesI(envI(), a, KivForbidStart, function), {a, function}},
  };
  for (auto& [object, children] : cases) {
    // Compares whole vectors, so a missing, extra or reordered child fails. The same objects then
    // serve to check that extraction is refused.
    EXPECT_EQ(childrenOf(object), children) << object->getClassName();
    expectRefusedExtraction(object);
  }
}

TEST_F(AdvConstraintTest, RunTimeTypesNameTheClassAndItsBase) {
  auto* alternative = new (envI()) KivAdvAlternativeI(envI(), a, slaves, nullptr);
  auto* sequenceExpr = new (envI()) KivAdvSequenceExprI(envI(), KivTypeOfNext, s, a, last, nullptr);
  EXPECT_STREQ(alternative->getClassName(), "KivAdvAlternativeI");
  // The parent token names the direct run-time base, while isType also accepts it as an ancestor;
  // a sibling constraint class matches neither.
  EXPECT_EQ(alternative->getParentTypeInfo(), KivConstraintI::GetTypeInfo());
  EXPECT_TRUE(alternative->isType(KivConstraintI::GetTypeInfo()));
  EXPECT_FALSE(alternative->isType(KivAdvSpanI::GetTypeInfo()));
  // A neighbour value is an integer expression, not a constraint, so it hangs under another base.
  EXPECT_EQ(sequenceExpr->getParentTypeInfo(), KivIntExprI::GetTypeInfo());
  EXPECT_NE(KivAdvSpanI::GetTypeIndex(), KivAdvSynchronizeI::GetTypeIndex());
}

TEST_F(AdvConstraintTest, CountedArgumentsAreTakenAndGivenBack) {
  // The test holds one reference on each, so that they outlive their users.
  k->incrementReferenceCount();
  last->incrementReferenceCount();
  distances->incrementReferenceCount();
  // Read after the test's own references are taken, so the differences below count only what the
  // new objects hold.
  KivInt kBefore = k->getReferenceCount();
  KivInt lastBefore = last->getReferenceCount();
  KivInt distancesBefore = distances->getReferenceCount();
  auto* noOverlap = new (envI()) KivAdvNoOverlapI(envI(), s, distances, k);
  auto* next = new (envI()) KivAdvSequenceExprI(envI(), KivSizeOfNext, s, a, last, k);
  auto* span = KivMultipleSpan(envI(), slaves, others, nullptr, k);
  // The cardinality of an alternative is not counted.
  auto* alternative = new (envI()) KivAdvAlternativeI(envI(), a, slaves, k);
  // Three of the four users of k count it: the no-overlap, the neighbour value and the multiple
  // span. The alternative uses it uncounted.
  EXPECT_EQ(k->getReferenceCount(), kBefore + 3);
  EXPECT_EQ(last->getReferenceCount(), lastBefore + 1);
  EXPECT_EQ(distances->getReferenceCount(), distancesBefore + 1);
  noOverlap->end();
  span->end();
  alternative->end();
  // The expression is ended through its count: taking one reference and releasing it brings the
  // count back to zero, which gives back k and last. The constraints above are ended directly.
  next->incrementReferenceCount();
  next->release();
  // Back at the starting figures, which also shows that ending the alternative did not give back a
  // reference it had not taken.
  EXPECT_EQ(k->getReferenceCount(), kBefore);
  EXPECT_EQ(last->getReferenceCount(), lastBefore);
  EXPECT_EQ(distances->getReferenceCount(), distancesBefore);
}

TEST_F(AdvConstraintTest, CopiesGoOverTheTargetEnvironmentsCopies) {
  KivEnv other;
  KivEnvI* to = other.getImpl();
  // The positions matter: the checks below pick entries 5, 6, 9 and 11 by index, so a new entry
  // belongs at the end.
  std::vector<KivExtractableI*> objects = {
      new (envI()) KivAdvAlternativeI(envI(), a, slaves, k, "alt"),
      new (envI()) KivAdvAlternativeI(envI(), a, slaves, nullptr),
      new (envI()) KivAdvSpanI(envI(), a, slaves, "span"),
      new (envI()) KivAdvSynchronizeI(envI(), b, others),
      new (envI()) KivAdvNoOverlapI(envI(), slaves, "byMap"),
      new (envI()) KivAdvNoOverlapI(envI(), s, distances, k, "bySequence"),
      new (envI()) KivAdvSameSequenceI(envI(), s, s, slaves, others, 0, "same"),
      new (envI()) KivAdvSequenceBeforeConstraintI(envI(), s, a, b),
      new (envI()) KivAdvSequenceNextConstraintI(envI(), s, nullptr, c),
      KivMultipleSpan(envI(), slaves, others, indexMap, k, "multi"),
      KivIsomorphism(envI(), slaves, others),
      new (envI()) KivAdvForbidTimesI(envI(), a, KivForbidEnd, function),
  };
  // The arguments are shared between the objects, so later copies meet arguments that already have
  // a copy in the target environment.
  for (KivExtractableI* x : objects) expectCopiedInto(to, x);
  // getCopy looks up the copy made by the loop above; the casts rely on the class stored at that
  // position of the list.
  auto* sameCopy = static_cast<KivAdvSameSequenceI*>(to->getCopy(objects[6]));
  EXPECT_EQ(sameCopy->getSame(), 0);
  auto* forbidCopy = static_cast<KivAdvForbidTimesI*>(to->getCopy(objects[11]));
  EXPECT_EQ(forbidCopy->getType(), KivForbidEnd);
  // The counted arguments of a copy are held once, by the copy.
  auto* noOverlapCopy = static_cast<KivAdvNoOverlapI*>(to->getCopy(objects[5]));
  // Only entry 5 uses the distances, so a count of 1 means that its copy holds them and the
  // copying itself left no extra reference.
  EXPECT_EQ(noOverlapCopy->getDistances()->getReferenceCount(), 1);
  // The form of the interval-map constraint has to survive copying: entry 9 is a multiple span, so
  // its copy must not answer as an isomorphism.
  EXPECT_EQ(static_cast<KivAdvIntervalMapConstraintI*>(to->getCopy(objects[9]))->isIsomorphism(), 0);
  other.end();
}

TEST_F(AdvConstraintTest, NeighbourValuesCopyOnlyWithinTheirEnvironment) {
  auto* e = new (envI()) KivAdvSequenceExprI(envI(), KivStartOfPrevious, s, a, last, nullptr, "sp");
  KivEnv other;
  EXPECT_THROW_TEXT(e->makeClone(other.getImpl()), KivWrongUsage, "ASSERT FAILED: ");
  // The refusal comes before any argument is copied, so the other environment stays empty.
  EXPECT_EQ(other.getImpl()->getCopyCount(), 0);
  // Within the same environment the clone keeps the kind, the name and the missing value for the
  // absent case.
  auto* copy = static_cast<KivAdvSequenceExprI*>(e->makeClone(envI()));
  EXPECT_EQ(copy->getKind(), KivStartOfPrevious);
  EXPECT_STREQ(copy->getName(), "sp");
  EXPECT_EQ(copy->getAbsentValue(), nullptr);
  other.end();
}

TEST_F(AdvConstraintTest, EndingAnArgumentEndsWhatUsesItDirectly) {
  auto* holdA = new (envI()) KivAdvSequenceExprI(envI(), KivTypeOfNext, s, a, last, nullptr);
  // A held reference does not protect the expression: it is still expected to end with its
  // argument a.
  holdA->incrementReferenceCount();
  std::vector<KivExtractableI*> usingA = {
      new (envI()) KivAdvAlternativeI(envI(), a, slaves, nullptr),
      new (envI()) KivAdvSpanI(envI(), a, slaves),
      new (envI()) KivAdvSynchronizeI(envI(), a, slaves),
      new (envI()) KivAdvSequenceBeforeConstraintI(envI(), s, b, a),
      new (envI()) KivAdvSequenceNextConstraintI(envI(), s, nullptr, a),
      holdA,
      new (envI()) KivAdvForbidTimesI(envI(), a, KivForbidStart, function),
  };
  // None of these takes a as a direct argument. Two refer to a map and two to the sequence, which
  // matters again in the second half of the test.
  std::vector<KivExtractableI*> notUsingA = {
      new (envI()) KivAdvNoOverlapI(envI(), slaves),
      new (envI()) KivAdvNoOverlapI(envI(), s, nullptr, nullptr),
      new (envI()) KivAdvSequenceNextConstraintI(envI(), s, b, nullptr),
      KivIsomorphism(envI(), slaves, others),
  };
  // Ids are collected beforehand because an ended object can no longer be asked for its own;
  // alive() then works from the number alone.
  std::vector<KivInt> used, kept;
  for (KivExtractableI* x : usingA) used.push_back(x->getId());
  for (KivExtractableI* x : notUsingA) kept.push_back(x->getId());
  a->end();
  for (KivInt i : used) EXPECT_FALSE(alive(i)) << i;
  for (KivInt i : kept) EXPECT_TRUE(alive(i)) << i;

  // Ending a collected map or a counted expression argument ends the user too.
  KivInt isomorphism = kept.back();
  auto* withValue = KivMultipleSpan(envI(), slaves, others, nullptr, k);
  KivInt withValueId = withValue->getId();
  auto* distancesUser = new (envI()) KivAdvNoOverlapI(envI(), s, distances, nullptr);
  KivInt distancesUserId = distancesUser->getId();
  // The isomorphism and the multiple span both take this map and end with it; the no-overlap over
  // the sequence does not, and stays.
  others->end();
  EXPECT_FALSE(alive(isomorphism));
  EXPECT_FALSE(alive(withValueId));
  EXPECT_TRUE(alive(distancesUserId));
  // Now the users of the sequence go: the one with distances, the plain no-overlap and the
  // next-constraint, at positions 1 and 2 of the survivors.
  s->end();
  EXPECT_FALSE(alive(distancesUserId));
  EXPECT_TRUE(alive(kept[0]));  // over a map: not a user of the sequence
  EXPECT_FALSE(alive(kept[1]));
  EXPECT_FALSE(alive(kept[2]));
}

TEST_F(AdvConstraintTest, NeighbourValuesEvaluateThroughTheirHook) {
  auto* e = new (envI()) KivAdvSequenceExprI(envI(), KivEndOfPrevious, s, a, last, nullptr);
  // Without a hook the evaluation throws, so this check depends on the hook being null when the
  // test starts.
  EXPECT_THROW_TEXT(e->eval(nullptr), KivNotImplemented, "KivAdvSequenceExprI::eval(const KivAlgorithm) const");
  // Static because the hook is a plain function pointer: a lambda that captures cannot convert to
  // one, while a static local is reachable without capture.
  static KivExtractableI* seen = nullptr;
  KivAdvSequenceExprI::EvalHook = [](KivAlgorithmI*, KivExtractableI* x) -> KivNum {
    seen = x;
    return 7.0;
  };
  EXPECT_EQ(e->eval(nullptr), 7.0);
  // The hook receives the expression itself, so one function can serve different expressions and
  // read what it needs from its argument.
  EXPECT_EQ(seen, e);
  // An exception thrown by the hook reaches the caller of eval with its type and text intact.
  KivAdvSequenceExprI::EvalHook = [](KivAlgorithmI*, KivExtractableI*) -> KivNum { throw KivWrongUsage("hook"); };
  EXPECT_THROW_TEXT(e->eval(nullptr), KivWrongUsage, "hook");
  // The hook belongs to the class, not to the object, so it is cleared here; otherwise it would
  // still answer in tests that run later.
  KivAdvSequenceExprI::EvalHook = nullptr;
}

}  // namespace
