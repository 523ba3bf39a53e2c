// Tests of the logical constraints: conjunctions and disjunctions with their change records,
// negations, implications and conditional constraints (evaluation, display, copies, purge).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "funcs_test_support.h"

using namespace funcs_test;

namespace {

// fixed() builds its constraints in the fixture's env, and alg is created once per test. A
// variable value given with alg.set therefore stays in force for the evaluations that follow,
// until it is set again.
class LogicalTest : public FuncsTest {
protected:
  // Returns the raw implementation rather than a handle, so that a test can keep the pointer and
  // read its evaluations counter. Callers wrap it in a KivConstraint where an operand is wanted.
  FixedConstraint* fixed(KivNum value, const char* name = nullptr) {
    return new (impl()) FixedConstraint(impl(), value, name);
  }
  ValueAlgorithm alg{impl()};
};

// Grouping leaves no trace in the text while the nested constraint is of the same kind. Each
// member gets its own parentheses, a name adds a prefix with a colon, and an empty unnamed
// conjunction prints nothing.
TEST_F(LogicalTest, PlainDisplayFlattensNestedConjunctionsAndDisjunctions) {
  KivConstraint a(fixed(1, "a"));
  KivConstraint b(fixed(1, "b"));
  KivConstraint c(fixed(1, "c"));
  KivConstraint d(fixed(1, "d"));
  EXPECT_EQ(Show((a && b) && c), "(a) && (b) && (c)");
  EXPECT_EQ(Show(a && (b && c)), "(a) && (b) && (c)");
  EXPECT_EQ(Show((a || b) || (c || d)), "(a) || (b) || (c) || (d)");
  // Another kind is a member like any other.
  EXPECT_EQ(Show((a || b) && c), "((a) || (b)) && (c)");
  KivAnd named(env, "all");
  named.add(a);
  named.add(b);
  EXPECT_EQ(Show(named), "all: (a) && (b)");
  EXPECT_EQ(Show(KivAnd(env)), "");
}

TEST_F(LogicalTest, ModellingLayerDisplayListsMembersInBraces) {
  KivConstraint a(fixed(1, "a"));
  KivConstraint b(fixed(1, "b"));
  KivConstraint both = a && b;
  KivOr either(env, "either");
  either.add(a);
  std::string andText = ShowVerbose(impl(), [&](std::ostream& os) { both.getImpl()->display(os); });
  // Members follow each other without a separator, so a and b read as ab. The conjunction has no
  // name and shows its id, which is why the expected text is put together at run time; the named
  // disjunction shows its name alone.
  EXPECT_EQ(andText, "KivAnd and" + std::to_string(both.getImpl()->getId()) + " : {\nab}\n");
  std::string orText = ShowVerbose(impl(), [&](std::ostream& os) { either.getImpl()->display(os); });
  EXPECT_EQ(orText, "KivOr either : {\na}\n");
}

TEST_F(LogicalTest, EvaluationOfConjunctionsDisjunctionsAndNegations) {
  const KivNum nan = std::nan("");
  struct Case {
    std::vector<KivNum> members;
    KivNum andValue;
    KivNum orValue;
  };
  // Columns are members, conjunction value, disjunction value. A conjunction fails on a member
  // equal to 0 and a disjunction needs a member equal to 1, so NaN, 0.5 and 2 decide neither:
  // {0.5, 2} gives 1 and 0, the same as no members at all.
  std::vector<Case> cases = {
      {{}, 1.0, 0.0},     {{1, 1}, 1.0, 1.0}, {{1, 0}, 0.0, 1.0},
      {{0, 0}, 0.0, 0.0}, {{nan}, 1.0, 0.0},  {{0.5, 2}, 1.0, 0.0},
  };
  for (const Case& c : cases) {
    KivAnd conjunction(env);
    KivOr disjunction(env);
    for (KivNum v : c.members) {
      conjunction.add(KivConstraint(fixed(v)));
      disjunction.add(KivConstraint(fixed(v)));
    }
    EXPECT_EQ(conjunction.getImpl()->eval(&alg), c.andValue);
    EXPECT_EQ(disjunction.getImpl()->eval(&alg), c.orValue);
  }
  // Negating 0 gives 1, while negating 1 or NaN gives 0. A NaN thus passes in a conjunction, yet
  // its negation does not hold either.
  EXPECT_EQ((!KivConstraint(fixed(0))).getImpl()->eval(&alg), 1.0);
  EXPECT_EQ((!KivConstraint(fixed(1))).getImpl()->eval(&alg), 0.0);
  EXPECT_EQ((!KivConstraint(fixed(nan))).getImpl()->eval(&alg), 0.0);

  // Evaluation stops at the first deciding member.
  FixedConstraint* zero = fixed(0);
  // Kept as a raw pointer for its counter. The 0 in front of it settles the conjunction, so a
  // nonzero count would mean that members are evaluated out of order or past the deciding one.
  FixedConstraint* later = fixed(1);
  KivConstraint stop = KivConstraint(zero) && KivConstraint(later);
  EXPECT_EQ(stop.getImpl()->eval(&alg), 0.0);
  EXPECT_EQ(later->evaluations, 0);

  // Ranges over variables as members.
  KivNumVar x = numVar(0, 10, "x");
  // One constraint is evaluated with two values of x. At 3 both bounds hold; at 5 the second
  // member, 5 <= 4, fails. The 5 is still set for the disjunction below, where x >= 5 makes it
  // true.
  KivConstraint inside = (x >= 2) && (x <= 4);
  alg.set(x, 3);
  EXPECT_EQ(inside.getImpl()->eval(&alg), 1.0);
  alg.set(x, 5);
  EXPECT_EQ(inside.getImpl()->eval(&alg), 0.0);
  EXPECT_EQ(((x <= 1) || (x >= 5)).getImpl()->eval(&alg), 1.0);
}

TEST_F(LogicalTest, ImplicationLooksAtTheLeftOnlyWhenTheRightFails) {
  const KivNum nan = std::nan("");
  struct Case {
    KivNum left;
    KivNum right;
    KivNum value;
    int leftEvaluations;
  };
  // Columns are left, right, value, evaluations of the left. A right of 1 or NaN settles the
  // implication at 1 without touching the left. With a right of 0 the left has to be 0 for the
  // result to be 1, so {nan, 0} gives 0.
  std::vector<Case> cases = {
      {1, 1, 1.0, 0}, {0, 1, 1.0, 0}, {1, nan, 1.0, 0}, {0, 0, 1.0, 1}, {1, 0, 0.0, 1}, {nan, 0, 0.0, 1},
  };
  for (const Case& c : cases) {
    FixedConstraint* left = fixed(c.left, "l");
    FixedConstraint* right = fixed(c.right, "r");
    KivConstraint implication = KivIfThen(env, KivConstraint(left), KivConstraint(right));
    EXPECT_EQ(implication.getImpl()->eval(&alg), c.value) << c.left << " -> " << c.right;
    EXPECT_EQ(left->evaluations, c.leftEvaluations);
  }
  KivConstraint named = KivIfThen(env, KivConstraint(fixed(1, "l")), KivConstraint(fixed(1, "r")), "imp");
  EXPECT_EQ(Show(named), "KivIfThenI (imp)\n  left l\n  right r\n");
  // Without a name the display puts the id between the parentheses, where the implication above
  // shows imp.
  KivConstraint negation = !KivConstraint(fixed(1, "n"));
  EXPECT_EQ(Show(negation), "KivNotI (" + std::to_string(negation.getImpl()->getId()) + ")\n  constraint n\n");
  EXPECT_THROW(!KivConstraint(), KivWrongUsage);
  EXPECT_THROW(KivIfThen(env, KivConstraint(), KivConstraint(fixed(1))), KivWrongUsage);
}

TEST_F(LogicalTest, BuildersCheckTheirOperandsBeforeBuilding) {
  KivConstraint a(fixed(1, "a"));
  KivEnv other;
  // Made in the second env, so it takes no id from the table whose high water is compared below.
  // The cases use it, hence other is ended after them.
  KivConstraint foreign(new (other.getImpl()) FixedConstraint(other.getImpl(), 1, "f"));
  struct Case {
    std::function<void()> build;
    const char* message;
  };
  std::vector<Case> cases = {
      {[&] { (void)(KivConstraint() && a); }, "accessing 0 handle for constraint 1 of &&"},
      {[&] { (void)(a && KivConstraint()); }, "accessing 0 handle for constraint 2 of &&"},
      {[&] { (void)(a && foreign); }, "only constraints of the same env may be connected by &&"},
      {[&] { (void)(KivConstraint() || a); }, "accessing 0 handle for constraint 1 of ||"},
      {[&] { (void)(a || KivConstraint()); }, "accessing 0 handle for constraint 2 of ||"},
      {[&] { (void)(a || foreign); }, "only constraints of the same model may be connected by ||"},
  };
  // Taken once the valid operands exist. An unchanged mark after six refused builds shows that the
  // operands are checked before a conjunction or disjunction is allocated.
  KivInt before = impl()->getIdTable()->getHighWater();
  for (const Case& c : cases) {
    try {
      c.build();
      // Notes the failure and goes on, so a case that builds without complaint does not hide the
      // ones after it.
      ADD_FAILURE() << "no exception for " << c.message;
    } catch (KivWrongUsage& e) {
      EXPECT_STREQ(e.getMessage(), c.message);
    }
  }
  EXPECT_EQ(impl()->getIdTable()->getHighWater(), before);  // nothing was made
  EXPECT_TRUE(listener->names.empty());
  other.end();
}

TEST_F(LogicalTest, MembershipChangesAnnounceTheirRecords) {
  KivConstraint a(fixed(1, "a"));
  KivConstraint b(fixed(1, "b"));
  KivAnd conjunction(env);
  std::vector<KivInt> sizes;
  std::vector<KivInt> owned;
  std::vector<KivArrayI*> arrays;
  // Runs on each announced change and notes the array its record carries. ASSERT_NE returns from
  // the lambda alone, so a record of another type adds nothing to the vectors and the comparisons
  // below fail too.
  listener->onChange = [&](KivChange* change) {
    auto* record = dynamic_cast<KivLogicalListChange*>(change);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->getChangedExtractable(), conjunction.getImpl());
    sizes.push_back(record->getConstraints().getSize());
    owned.push_back(record->ownsArray());
    arrays.push_back(record->getConstraints().getImpl());
  };
  conjunction.add(a);
  conjunction.add(a);  // twice: two nodes
  KivConstraintArray batch(env, 0);
  batch.add(b);
  batch.add(KivConstraint());  // empty elements are skipped
  batch.add(b);
  // The record carries the batch itself, empty element included, hence its size of 3. The
  // conjunction gains two nodes, which makes 2 + 2 = 4.
  conjunction.add(batch);
  conjunction.add(KivConstraintArray(env, 0));  // nothing at all
  EXPECT_EQ(conjunction.getImpl()->getSize(), 4);
  conjunction.remove(a);  // the first occurrence only
  EXPECT_EQ(conjunction.getImpl()->getSize(), 3);
  conjunction.remove(KivConstraint(fixed(1)));  // not a member: still announced
  EXPECT_EQ(conjunction.getImpl()->getSize(), 3);
  // Six calls give five names: adding the empty array announces nothing, whereas removing a
  // constraint that is not a member does.
  EXPECT_EQ(listener->names, (std::vector<std::string>{"KivAddToAnd", "KivAddToAnd", "KivAddToAnd", "KivRemoveFromAnd",
                                                       "KivRemoveFromAnd"}));
  EXPECT_EQ(sizes, (std::vector<KivInt>{1, 1, 3, 1, 1}));
  // A single add or remove carries a one-element array owned by its record. The batch stays with
  // the caller, who ends it when the test is done.
  EXPECT_EQ(owned, (std::vector<KivInt>{1, 1, 0, 1, 1}));
  EXPECT_EQ(arrays[2], batch.getImpl());
  EXPECT_EQ(Show(conjunction), "(a) && (b) && (b)");

  // The hook expects the conjunction as the changed extractable, so it has to be off before a
  // disjunction changes.
  listener->onChange = nullptr;
  KivOr disjunction(env);
  disjunction.add(a);
  disjunction.remove(a);
  EXPECT_EQ(listener->names.back(), "KivRemoveFromOr");
  EXPECT_EQ(listener->names[listener->names.size() - 2], "KivAddToOr");
  batch.end();
}

TEST_F(LogicalTest, RecordsReplayOntoAReceiverAndRefuseWithoutHook) {
  class Receiver : public KivChangeReceiver {
  public:
    void add(KivExtractableI*, KivExtractableI* e) override { added.push_back(e); }
    void remove(KivExtractableI*, KivExtractableI* e) override { removed.push_back(e); }
    std::vector<KivExtractableI*> added;
    std::vector<KivExtractableI*> removed;
  } receiver;
  KivConstraint a(fixed(1, "a"));
  KivConstraint b(fixed(1, "b"));
  auto* conjunction = new (impl()) KivAndI(impl());
  KivConstraintArray members(env, 0);
  members.add(a);
  members.add(b);
  // Both records are built by hand, without an add or remove on the conjunction, and use one array
  // that the test ends after the last check.
  KivAddToAnd added(conjunction, members, 0);
  added.forwardTo(impl(), conjunction, &receiver);
  KivRemoveFromAnd removed(conjunction, members, 0);
  removed.forwardTo(impl(), conjunction, &receiver);
  EXPECT_EQ(receiver.added, (std::vector<KivExtractableI*>{a.getImpl(), b.getImpl()}));
  // Replay hands over the members one by one in array order, for the removal as for the addition.
  EXPECT_EQ(receiver.removed, receiver.added);
  EXPECT_THROW(added.applyTo(&alg, nullptr), KivAlgorithm::CannotChangeException);
  EXPECT_FALSE(added.isArrayScoped());
  EXPECT_THROW(added.getChangedExtractableArray(), KivWrongUsage);
  EXPECT_STREQ(added.getClassName(), "KivAddToAnd");
  members.end();
}

TEST_F(LogicalTest, CopiesAnnounceEachMemberOnTheNewConjunction) {
  KivEnv target;
  // The copies announce their changes in the target env, so that env gets a listener of its own.
  // It is taken out of the registry before it is deleted, and both happen before the env ends.
  auto* targetListener = new (target.getImpl()) ChangeListener(target.getImpl());
  target.getImpl()->getPlugInRegistry()->addNotified(targetListener);
  KivConstraint a(fixed(1, "a"));
  KivConstraint b(fixed(0, "b"));
  KivConstraint c(fixed(1, "c"));
  KivAnd conjunction(env, "all");
  conjunction.add(a);
  conjunction.add(b);
  conjunction.add(c);
  auto* copy = static_cast<KivAndI*>(target.getImpl()->getCopy(conjunction.getImpl()));
  EXPECT_EQ(copy->getEnv(), target.getImpl());
  // The name "all" is not carried over, so the display below has no prefix. The fixed members do
  // keep their names, as the copied implication shows with a and b.
  EXPECT_EQ(copy->getName(), nullptr);
  EXPECT_EQ(copy->getSize(), 3);
  EXPECT_EQ(targetListener->names, (std::vector<std::string>(3, "KivAddToAnd")));
  EXPECT_EQ(Show(copy), "(a) && (b) && (c)");

  KivConstraint negation = !a;
  auto* negationCopy = static_cast<KivNotI*>(target.getImpl()->getCopy(negation.getImpl()));
  EXPECT_EQ(negationCopy->getNegated()->getEnv(), target.getImpl());
  KivConstraint implication = KivIfThen(env, a, b, "imp");
  auto* implicationCopy = static_cast<KivIfThenI*>(target.getImpl()->getCopy(implication.getImpl()));
  EXPECT_STREQ(implicationCopy->getLeft()->getName(), "a");
  EXPECT_STREQ(implicationCopy->getRight()->getName(), "b");
  target.getImpl()->getPlugInRegistry()->removeNotified(targetListener);
  delete targetListener;
  target.end();
}

TEST_F(LogicalTest, EndedMembersLeaveWithoutRecordAndTheHolderLivesOn) {
  KivConstraint a(fixed(1, "a"));
  KivConstraint b(fixed(1, "b"));
  KivConstraint c(fixed(1, "c"));
  KivAnd conjunction(env);
  conjunction.add(a);
  conjunction.add(b);
  conjunction.add(c);
  KivConstraint negation = !b;
  // Read before b ends: the negation goes with b, and its id could not be asked for afterwards.
  KivInt negationId = negation.getImpl()->getId();
  listener->names.clear();
  b.end();
  EXPECT_FALSE(conjunction.getImpl()->isEnded());
  EXPECT_EQ(conjunction.getImpl()->getSize(), 2);
  EXPECT_EQ(Show(conjunction), "(a) && (c)");
  // Ending b takes it out of the conjunction silently. An algorithm that follows the change
  // records sees no KivRemoveFromAnd for it, unlike an explicit remove.
  EXPECT_TRUE(std::find(listener->names.begin(), listener->names.end(), "KivRemoveFromAnd") == listener->names.end());
  // A negation uses its constraint as a plain sub-extractable: it goes with it.
  EXPECT_EQ(impl()->getIdTable()->get(negationId), nullptr);
  // Ending the conjunction does not end its members.
  conjunction.end();
  EXPECT_FALSE(a.getImpl()->isEnded());
  // The member's own removal through the sweep with a member announces its record.
  KivOr disjunction(env);
  disjunction.add(a);
  // Called directly with the member, the sweep removes it through the announced path and leaves
  // the disjunction alive but empty.
  disjunction.getImpl()->endIfUsingMarked(a.getImpl());
  EXPECT_EQ(disjunction.getImpl()->getSize(), 0);
  EXPECT_EQ(listener->names.back(), "KivRemoveFromOr");
}

TEST_F(LogicalTest, ConditionalConstraintHoldsItsCondition) {
  KivNumVar x = numVar(0, 10, "x");
  KivNumExpr condition = x + 1.0;
  KivNumExprI* cond = condition.getImpl();
  // The handle above already holds the condition, so the count is compared with this starting
  // value and not with a fixed number.
  KivInt before = cond->getReferenceCount();
  FixedConstraint* thenC = fixed(1, "t");
  FixedConstraint* elseC = fixed(0, "e");
  auto* conditional = new (impl()) KivConditionalConstraintI(impl(), cond, thenC, elseC, "ite");
  EXPECT_EQ(cond->getReferenceCount(), before + 1);
  EXPECT_EQ(Show(conditional), "if (" + Show(cond) + ") then (t) else (e)");
  std::vector<KivExtractableI*> children;
  class Collect : public KivExtractableVisitor {
  public:
    explicit Collect(std::vector<KivExtractableI*>& out) : out_(out) {}
    void visitChild(KivExtractableI*, KivExtractableI* child) override { out_.push_back(child); }

  private:
    std::vector<KivExtractableI*>& out_;
  } collect(children);
  conditional->visitSubExtractables(&collect);
  // The visit order is condition, then branch, else branch, the same order as in the display.
  EXPECT_EQ(children, (std::vector<KivExtractableI*>{cond, thenC, elseC}));
  conditional->end();
  // Ending the conditional gives back the one reference it took on the condition and leaves its
  // branch constraints alive.
  EXPECT_EQ(cond->getReferenceCount(), before);
  EXPECT_FALSE(thenC->isEnded());

  KivConstraint always = KivTrueConstraint(env, "yes");
  EXPECT_STREQ(always.getName(), "yes");
  EXPECT_EQ(always.getImpl()->eval(&alg), 1.0);
}

}  // namespace
