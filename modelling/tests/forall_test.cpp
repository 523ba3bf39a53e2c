// Tests of forall constraints (innermost body, labelled selection, display, copies, the reference
// on the comprehension) and forall ranges with their change records.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "funcs_test_support.h"

using namespace funcs_test;

namespace {

// Exercises forall constraints and their ranges through the implementation objects, with the plain
// expression x + 1.0 standing as the comprehension. The helpers build bodies that may carry a
// label and wrap them in foralls; the selection tests then ask a forall for a label and inspect
// the tree that comes back, while other tests end, copy or change objects. Since the foralls of
// one test share a single comprehension, a difference in its reference count tells how many
// foralls hold it, so the count is read just before the calls under test. The test of
// announcements reads the listener that the base fixture installs.
class ForallTest : public FuncsTest {
protected:
  ForallTest() : x(numVar(0, 10, "x")), comprehension(x + 1.0) {}
  // The label is stored as the string property "tag", the one the selection tests search. Without
  // a label the property stays unset, so such a constraint never matches.
  FixedConstraint* fixed(const char* name, const char* label = nullptr) {
    auto* c = new (impl()) FixedConstraint(impl(), 1, name);
    if (label != nullptr) c->setStringProperty("tag", label);
    return c;
  }
  // Only the implementation is kept; the handle built here is a temporary. The body is passed as a
  // bare pointer, so one body can be put under several foralls.
  KivForAllI* forall(KivConstraintI* body, const char* name = nullptr) {
    return static_cast<KivForAllI*>(KivForAll(comprehension, KivConstraint(body), name).getImpl());
  }
  KivInt count() const { return comprehension.getImpl()->getReferenceCount(); }

  KivNumVar x;
  KivNumExpr comprehension;
};

TEST_F(ForallTest, InnermostBodyDisplayAndFlags) {
  KivRange range = x <= 5.0;
  KivForAllI* inner = forall(range.getImpl());
  // The chain is outer, inner, range. Both getInnermostBody and getConstraint must go through
  // every forall down to the range and not stop at inner.
  KivForAllI* outer = forall(inner, "outer");
  EXPECT_EQ(outer->getInnermostBody(), range.getImpl());
  EXPECT_EQ(outer->getConstraint(), range.getImpl());
  EXPECT_EQ(inner->getConstraint(), range.getImpl());
  EXPECT_EQ(Show(inner), "Forall( " + Show(comprehension) + " | " + Show(range) + " )");
  EXPECT_TRUE(outer->isNonground());
  EXPECT_FALSE(outer->isRange());
  // The two hooks differ: the engine's answers null, while the ordinary one throws, so a forall
  // cannot be extracted by way of extractHook.
  EXPECT_EQ(outer->engineExtractHook(nullptr, nullptr), nullptr);
  EXPECT_STREQ(outer->getClassName(), "KivForAllI");
  EXPECT_THROW(outer->extractHook(nullptr, nullptr), KivAlgorithm::ExtractFailure);
  EXPECT_THROW(KivForAll(KivNumExprArg(), range), KivEmptyHandleException);
}

TEST_F(ForallTest, EachForallHoldsOneReferenceOnTheComprehension) {
  KivInt before = count();
  KivForAllI* f = forall(fixed("b"));
  KivForAllI* g = forall(fixed("c"));
  // Two foralls add two references, and ending them one by one takes the count from before + 2 to
  // before + 1 and back to before.
  EXPECT_EQ(count(), before + 2);
  f->end();
  EXPECT_EQ(count(), before + 1);
  // The body is fetched while g still exists, because g may not be read after end().
  KivExtractableI* body = g->getBody();
  g->end();
  EXPECT_EQ(count(), before);
  EXPECT_FALSE(body->isEnded());  // the body is not owned
}

TEST_F(ForallTest, SelectionInsideAConjunctionMakesANewForall) {
  KivAnd body(env);
  FixedConstraint* a = fixed("a", "first");
  FixedConstraint* b = fixed("b", "second");
  FixedConstraint* c = fixed("c", "third");
  body.add(KivConstraint(a));
  body.add(KivConstraint(b));
  body.add(KivConstraint(c));
  KivForAllI* f = forall(body.getImpl());
  KivInt before = count();
  // Out of the conjunction of a, b and c only b carries "second". The result is a new forall
  // directly over b, with no conjunction around it, and it takes its own reference on the shared
  // comprehension; f keeps its whole body.
  KivForAllI* selected = f->selectByProperty("tag", "second");
  ASSERT_NE(selected, nullptr);
  EXPECT_NE(selected, f);
  EXPECT_EQ(selected->getBody(), b);
  EXPECT_EQ(selected->getComprehension(), f->getComprehension());
  EXPECT_EQ(count(), before + 1);
  EXPECT_EQ(selected->getName(), nullptr);

  // Without a match the answer is null, both for a label nobody carries and for a property name
  // that was never set.
  EXPECT_EQ(f->selectByProperty("tag", "none"), nullptr);
  EXPECT_EQ(f->selectByProperty("other", "second"), nullptr);
  // A match inside the body wins over the body's own label.
  body.getImpl()->setStringProperty("tag", "second");
  EXPECT_EQ(f->selectByProperty("tag", "second")->getBody(), b);
  EXPECT_EQ(f->selectByProperty("tag", "third")->getBody(), c);

  // A nested conjunction and a nested forall are searched too.
  KivAnd outer(env);
  KivAnd inner(env);
  FixedConstraint* deep = fixed("deep", "deep");
  inner.add(KivConstraint(deep));
  outer.add(KivConstraint(fixed("plain")));
  outer.add(inner);
  // The body is a forall over a forall over outer, which holds inner, which holds deep. The result
  // keeps both forall levels and drops both conjunctions, so deep sits right under the second
  // forall.
  KivForAllI* nested = forall(forall(outer.getImpl()));
  KivForAllI* found = nested->selectByProperty("tag", "deep");
  ASSERT_NE(found, nullptr);
  ASSERT_TRUE(found->getBody()->isType(KivForAllI::GetTypeInfo()));
  EXPECT_EQ(static_cast<KivForAllI*>(found->getBody())->getBody(), deep);
}

TEST_F(ForallTest, SelectionOfTheBodyItselfAndOfConditionalBranches) {
  KivForAllI* plain = forall(fixed("b", "me"));
  // When the direct body matches there is nothing to cut away, so the same forall comes back and
  // no new one is made.
  EXPECT_EQ(plain->selectByProperty("tag", "me"), plain);

  KivNumExpr condition = x + 2.0;
  // Read before any conditional exists, so that the conditionals created below can be counted by
  // their references on the condition.
  KivInt conditionCount = condition.getImpl()->getReferenceCount();
  FixedConstraint* thenC = fixed("t", "then");
  FixedConstraint* elseC = fixed("e", "else");
  auto* conditional = new (impl()) KivConditionalConstraintI(impl(), condition.getImpl(), thenC, elseC);
  KivForAllI* f = forall(conditional);

  // Selecting the else branch rebuilds the conditional: same condition, the matching constraint as
  // else, and a constant of truth value 1 as then. Where the condition holds, the selected
  // constraint therefore asks for nothing.
  KivForAllI* onElse = f->selectByProperty("tag", "else");
  ASSERT_NE(onElse, nullptr);
  auto* c = static_cast<KivConditionalConstraintI*>(onElse->getBody());
  ASSERT_TRUE(c->isType(KivConditionalConstraintI::GetTypeInfo()));
  EXPECT_EQ(c->getCondition(), condition.getImpl());
  EXPECT_EQ(c->getElse(), elseC);
  EXPECT_TRUE(c->getThen()->isType(KivConstConstraintI::GetTypeInfo()));
  EXPECT_EQ(static_cast<KivConstConstraintI*>(c->getThen())->getTruthValue(), 1);
  // One reference comes from the original conditional and one from the rebuilt one. The check has
  // to precede the next selection, which builds a further conditional on the same condition.
  EXPECT_EQ(condition.getImpl()->getReferenceCount(), conditionCount + 2);

  // The mirror case: the matching constraint stays as then and the constant takes the else side.
  KivForAllI* onThen = f->selectByProperty("tag", "then");
  auto* t = static_cast<KivConditionalConstraintI*>(onThen->getBody());
  EXPECT_EQ(t->getThen(), thenC);
  EXPECT_TRUE(t->getElse()->isType(KivConstConstraintI::GetTypeInfo()));

  // A match inside a branch's conjunction keeps the condition.
  KivAnd branch(env);
  FixedConstraint* member = fixed("m", "member");
  branch.add(KivConstraint(member));
  auto* withConjunction =
      new (impl()) KivConditionalConstraintI(impl(), condition.getImpl(), fixed("t2"), branch.getImpl());
  // The else branch is narrowed from the conjunction to its member, and the conditional around it
  // remains, since the member alone would apply whatever the condition says.
  KivForAllI* inBranch = forall(withConjunction)->selectByProperty("tag", "member");
  ASSERT_NE(inBranch, nullptr);
  auto* kept = static_cast<KivConditionalConstraintI*>(inBranch->getBody());
  ASSERT_TRUE(kept->isType(KivConditionalConstraintI::GetTypeInfo()));
  EXPECT_EQ(kept->getElse(), member);
  // No match in either branch gives null, not a conditional between two constants.
  EXPECT_EQ(forall(withConjunction)->selectByProperty("tag", "absent"), nullptr);
}

TEST_F(ForallTest, ALabelOfAnotherKindIsRefused) {
  FixedConstraint* body = fixed("b");
  body->setIntProperty("tag", 3);
  // The property exists but holds an integer. The lookup throws; it neither converts 3 to "3" nor
  // treats the property as absent.
  EXPECT_THROW(forall(body)->selectByProperty("tag", "3"), KivNamedPropertySet::BadType);
}

TEST_F(ForallTest, CopiesKeepTheNameAndCopyBodyAndComprehension) {
  KivEnv target;
  KivForAllI* f = forall(fixed("b"), "family");
  // Copying the forall must bring its body and comprehension along, for an object in target may
  // not point back into the first environment.
  auto* copy = static_cast<KivForAllI*>(target.getImpl()->getCopy(f));
  EXPECT_EQ(copy->getEnv(), target.getImpl());
  EXPECT_STREQ(copy->getName(), "family");
  EXPECT_EQ(copy->getBody()->getEnv(), target.getImpl());
  EXPECT_EQ(copy->getComprehension()->getEnv(), target.getImpl());
  // Exactly one reference: the copied forall holds the copied comprehension, and the count of the
  // source is not carried over.
  EXPECT_EQ(copy->getComprehension()->getReferenceCount(), 1);

  auto* range = static_cast<KivForAllRangeI*>(KivForAllRange(env, KivExtractable(f), 4, "row").getImpl());
  // The copied range keeps its index and its own name, "row" and not the owner's "family", and its
  // owner lies in target as well.
  auto* rangeCopy = static_cast<KivForAllRangeI*>(target.getImpl()->getCopy(range));
  EXPECT_EQ(rangeCopy->getIndex(), 4);
  EXPECT_STREQ(rangeCopy->getName(), "row");
  EXPECT_EQ(rangeCopy->getOwner()->getEnv(), target.getImpl());
  target.end();
}

TEST_F(ForallTest, ForallRangeForgetsAnEndedOwner) {
  KivForAllI* f = forall(fixed("b"), "family");
  auto* range = static_cast<KivForAllRangeI*>(KivForAllRange(env, KivExtractable(f), 2).getImpl());
  auto* kept = static_cast<KivForAllRangeI*>(KivForAllRange(env, KivExtractable(f), 3).getImpl());
  kept->end();  // a range that ends first stops watching
  // Ending the owner clears the link in range, which keeps its index 2 and shows an empty place
  // for the owner. As kept has already ended, the owner must no longer try to reach it.
  KivConstraint(f).end();
  EXPECT_EQ(range->getOwner(), nullptr);
  EXPECT_EQ(Show(range), "KivForAllRange(, 2)");
}

TEST_F(ForallTest, ForallRangesAnnounceEveryChange) {
  KivForAllI* f = forall(fixed("b"), "family");
  auto* range = static_cast<KivForAllRangeI*>(KivForAllRange(env, KivExtractable(f), 2).getImpl());
  EXPECT_EQ(Show(range), "KivForAllRange(" + Show(f) + ", 2)");
  EXPECT_TRUE(range->isRange());
  std::vector<KivExtractableI*> changed;
  // Array-scoped records are skipped because getChangedExtractable throws on them, as the second
  // callback below checks.
  listener->onChange = [&](KivChange* change) {
    if (!change->isArrayScoped()) changed.push_back(change->getChangedExtractable());
  };
  range->setUB(3);
  range->setUB(3);  // the same value again is still announced
  range->setLB(1);
  range->setBounds(0, 9);
  range->setLinearCoef(static_cast<KivNumVarI*>(x.getImpl()), 2.5);
  // The list holds everything broadcast since the fixture was set up, so it also shows that
  // creating the variable, the forall and the range announced nothing.
  EXPECT_EQ(listener->names,
            (std::vector<std::string>{"KivSetForAllRangeUB", "KivSetForAllRangeUB", "KivSetForAllRangeLB",
                                      "KivSetForAllRangeBounds", "KivSetForAllRangeLinearCoef"}));
  EXPECT_EQ(changed, std::vector<KivExtractableI*>(5, f));  // the owner, not the forall range

  KivForAllRangeArray rows(env, 0);
  rows.addPointer(range);
  KivNumArray lbs(env, 1, 0.0);
  KivNumArray ubs(env, 1, 1.0);
  // Cleared so that the next comparison sees the array calls alone.
  listener->names.clear();
  std::vector<KivInt> arraySizes;
  listener->onChange = [&](KivChange* change) {
    EXPECT_TRUE(change->isArrayScoped());
    EXPECT_THROW(change->getChangedExtractable(), KivWrongUsage);
    arraySizes.push_back(change->getChangedExtractableArray().getSize());
  };
  // Each array call sends one record for the whole array, not one per element; the recorded size 1
  // is the number of ranges in rows.
  rows.setBounds(lbs, ubs);
  rows.setLBs(lbs);
  rows.setUBs(ubs);
  EXPECT_EQ(listener->names, (std::vector<std::string>{"KivSetForAllRangeArrayBounds", "KivSetForAllRangeArrayLBs",
                                                       "KivSetForAllRangeArrayUBs"}));
  EXPECT_EQ(arraySizes, (std::vector<KivInt>{1, 1, 1}));
  EXPECT_THROW(KivForAllRangeArray().setLBs(lbs), KivEmptyHandleException);

  // The record is built by hand and applied directly. It refuses with an exception although the
  // changeImpl of ValueAlgorithm would accept any change.
  ValueAlgorithm alg(impl());
  KivSetForAllRangeUB record(range, 1.0);
  EXPECT_THROW(record.applyTo(&alg, nullptr), KivAlgorithm::CannotChangeException);
  EXPECT_THROW(record.getChangedExtractableArray(), KivWrongUsage);
  EXPECT_GT(KivSetForAllRangeLinearCoefs::GetTypeIndex(), 0);
  EXPECT_EQ(KivSetForAllRangeArrayLBs::GetTypeInfo()->base(), KivChange::GetTypeInfo());
  rows.end();
  lbs.end();
  ubs.end();
}

}  // namespace
