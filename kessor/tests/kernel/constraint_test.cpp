/*
 * Drives constraints, demons and goals through a manager and checks when posting, propagation and
 * failure happen. A constraint that merely counts its calls lets the tests tell one run from two
 * and see what popState undoes. Further tests combine constraints with the logical operators,
 * comparing results by address with the manager's true and false constraints, or run them as goals
 * through solve. Where propagation is wanted outside solve, edit mode is left first, because push
 * does nothing in it.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "test_support.h"

namespace {

// Restricts no variable; it counts the calls to post and propagate. makeOpposite returns the
// constraint given at construction, null by default, so a test can tie two of these together as
// each other's negation.
struct CountingConstraint : ZovKSRConstraintI {
  explicit CountingConstraint(ZovManagerI* m, ZovKSRConstraintI* opposite = nullptr)
      : ZovKSRConstraintI(m), oppositeToMake(opposite) {}
  void post() override { ++posts; }
  void propagate() override { ++propagations; }
  ZovKSRConstraintI* makeOpposite() override { return oppositeToMake; }
  int posts = 0;
  int propagations = 0;
  ZovKSRConstraintI* oppositeToMake;
};

std::string show(const ZovKSRDemonI& d) {
  std::ostringstream os;
  os << d;
  return os.str();
}

class ConstraintTest : public ::testing::Test {
protected:
  ConstraintTest() { m.leaveEditMode(); }
  ZovManagerI m;
};

TEST_F(ConstraintTest, ExecutingTwicePostsOnceAndAgainAfterBacktrack) {
  auto* c = m.make<CountingConstraint>(&m);
  // Trailing is on before the state is pushed, since the posted mark must be recorded for popState
  // to take it back.
  m.getTrail()->setTrailing(true);
  m.pushState();
  c->execute();
  c->execute();
  EXPECT_EQ(c->posts, 1);
  EXPECT_TRUE(c->isPosted());
  m.popState();
  EXPECT_FALSE(c->isPosted());
  c->execute();
  // posts is a plain int outside the trail, so it still holds the first call and reaches 2
  // although the posted mark was undone.
  EXPECT_EQ(c->posts, 2);
}

TEST_F(ConstraintTest, ExecutingWhileTheOppositeIsPostedFails) {
  auto* q = m.make<CountingConstraint>(&m);
  auto* p = m.make<CountingConstraint>(&m, q);
  EXPECT_EQ(p->getOpposite(), q);
  // The link goes both ways: asking p for its opposite made q answer p, although q's own
  // makeOpposite would return null.
  EXPECT_EQ(q->getOpposite(), p);
  q->execute();
  // p sees through the opposite link that its negation is already posted and fails instead of
  // posting.
  EXPECT_THROW(p->execute(), ZovKSRFailException);
}

TEST_F(ConstraintTest, PushIsIgnoredWhenInactiveQueuedOrInEditMode) {
  auto* c = m.make<CountingConstraint>(&m);
  // With the queue frozen the pushed constraint stays in it, so the flag can be read and the
  // second push meets a constraint already queued. Unfreezing then runs it once.
  m.getQueue()->freeze();
  c->push(2);
  EXPECT_TRUE(c->getQueueFlags() & ZovKSRConstraintI::InQueue);
  c->push(2);  // already queued
  m.getQueue()->unfreeze();
  EXPECT_EQ(c->propagations, 1);
  m.deactivateDemon(c);
  c->push(1);
  EXPECT_EQ(c->propagations, 1);
  // This manager never leaves edit mode, so the push leaves the queue flags at 0.
  ZovManagerI edit;
  auto* d = edit.make<CountingConstraint>(&edit);
  d->push(1);
  EXPECT_EQ(d->getQueueFlags(), 0);
}

TEST_F(ConstraintTest, RunningDemonsSetsTheirStamp) {
  struct Demon : ZovKSRDemonI {
    using ZovKSRDemonI::ZovKSRDemonI;
    void propagate() override { ++runs; }
    int runs = 0;
  };
  auto* d = m.make<Demon>(&m);
  d->run();
  EXPECT_EQ(d->runs, 1);
  // run stores the queue's stamp on the demon, and runForEvent compares that stamp with the
  // event's to decide whether the demon still has to run.
  EXPECT_EQ(d->getActiveStamp(), m.getQueue()->getStamp());
  d->runForEvent(d->getActiveStamp() - 1, 99, nullptr);  // ran after the event: passed over
  EXPECT_EQ(d->runs, 1);
  m.deactivateDemon(d);
  d->run();
  EXPECT_EQ(d->runs, 1);
  EXPECT_EQ(show(*d), "ZovDemonI");
  d->setName("watch");
  EXPECT_EQ(show(*d), "watch");
}

TEST_F(ConstraintTest, TrueAndFalseConstraints) {
  ZovKSRConstraintI* t = m.getTrueConstraint();
  ZovKSRConstraintI* f = t->getOpposite();
  // Repeated calls give the same two objects, which is what lets other tests compare combinator
  // results with them by address.
  EXPECT_EQ(t, m.getTrueConstraint());
  EXPECT_EQ(f, t->getOpposite());
  EXPECT_TRUE(f->isFalse());
  EXPECT_TRUE(t->isTrue());
  EXPECT_EQ(show(*t), "TrueConstraint");
  EXPECT_EQ(show(*f), "FalseConstraint");
  EXPECT_THROW(m.add(f), ZovKSRFailException);
}

TEST_F(ConstraintTest, CombinatorReductions) {
  ZovKSRConstraintI* t = m.getTrueConstraint();
  ZovKSRConstraintI* f = t->getOpposite();
  auto* q = m.make<CountingConstraint>(&m);
  auto* p = m.make<CountingConstraint>(&m, q);
  // Called only for its effect: it links p and q as opposites before they are combined below.
  p->getOpposite();
  // r has a null opposite, so the cases using it have to reduce without one.
  auto* r = m.make<CountingConstraint>(&m);
  struct Case {
    ZovKSRConstraintI* got;
    ZovKSRConstraintI* expected;
    const char* what;
  };
  // Each result must be the very object expected, one of the operands or the shared true or false
  // constraint, and not a new combination with the same meaning.
  for (const Case& c :
       {Case{ZovKSRConstraintAnd(p, q), f, "p and not p"}, Case{ZovKSRConstraintOr(p, q), t, "p or not p"},
        Case{ZovKSRConstraintEquiv(p, p), t, "p equiv p"}, Case{ZovKSRConstraintDiffer(p, p), f, "p differ p"},
        Case{ZovKSRConstraintIfThen(f, r), t, "false implies r"}, Case{ZovKSRConstraintAnd(r, r), r, "r and r"},
        Case{ZovKSRConstraintAnd(t, r), r, "true and r"}, Case{ZovKSRConstraintOr(f, r), r, "false or r"},
        Case{ZovKSRConstraintOr(r, t), t, "r or true"}, Case{ZovKSRConstraintEquiv(p, q), f, "p equiv not p"},
        Case{ZovKSRConstraintDiffer(f, r), r, "false differ r"}})
    EXPECT_EQ(c.got, c.expected) << c.what;
}

TEST_F(ConstraintTest, DisjunctionAddsTheRemainingSide) {
  TestIntVar x(&m, 0, 9);
  auto* le3 = ZovKSRLeFloatCst(ZovKSRToFloatExp(&x), 3);
  auto* ge7 = ZovKSRGeFloatCst(ZovKSRToFloatExp(&x), 7);
  m.add(ZovKSRConstraintOr(le3, ge7));
  // With 0..9 both sides are still possible, so adding the disjunction removes no value.
  EXPECT_EQ(x.getSize(), 10);
  x.setMin(4);  // only x >= 7 remains
  EXPECT_EQ(x.getMin(), 7);
  // The domain is now 7..9, so a maximum of 6 leaves nothing and fails.
  EXPECT_THROW(x.setMax(6), ZovKSRFailException);
}

TEST_F(ConstraintTest, NamesAreReversible) {
  auto* c = m.make<CountingConstraint>(&m);
  EXPECT_EQ(show(*c), "");
  // Giving a null name to an unnamed constraint creates no name record.
  c->setName(nullptr);
  EXPECT_EQ(c->getNameRecord(), nullptr);
  m.pushState();
  c->setName("first");
  EXPECT_EQ(show(*c), "first");
  const char* own = ZovGetObjectName(c);
  // Read just before the call, so that an unchanged index shows that nothing went on the trail.
  std::uint64_t index = m.getTrail()->getIndex();
  c->setName(own);  // the record's own text: nothing recorded
  EXPECT_EQ(m.getTrail()->getIndex(), index);
  m.popState();
  EXPECT_EQ(c->getNameRecord(), nullptr);
}

TEST_F(ConstraintTest, GoalsAddConstraintsAndDisplayTheirClass) {
  auto* c = m.make<CountingConstraint>(&m);
  ZovKSRGoalI* g = ZovGoalAddConstraint(c);
  std::ostringstream os;
  os << *g << " " << *ZovKSRAddConstraintSilent(c) << " " << *ZovGoalTrue(&m) << " " << *ZovGoalFail(&m);
  EXPECT_EQ(os.str(), "ZovAddConstraintInternal ZovAddConstraintSilentAux ZovGoalTrueAux ZovGoalFailAux");
  // This manager has not left edit mode before solve is called, and the goal must still post its
  // constraint exactly once.
  ZovManagerI fresh;
  auto* d = fresh.make<CountingConstraint>(&fresh);
  EXPECT_TRUE(fresh.solve(ZovGoalAddConstraint(d), false));
  EXPECT_EQ(d->posts, 1);
}

TEST(ConstraintDeathTest, GoalFromEmptyConstraintEndsTheProcess) {
  // The expected message is a regular expression, hence the escaped parentheses. The statement
  // runs in a child process, so ending it does not stop the other tests.
  EXPECT_DEATH(ZovGoalAddConstraint(nullptr), "Kessor Error : empty handle : ZovGoal::ZovGoal\\(ZovConstraint\\)");
}

}  // namespace

namespace {

TEST(EqOneTest, SharedPropagatesAndNegates) {
  ZovManagerI m;
  m.leaveEditMode();
  TestIntVar b(&m, 0, 1), c(&m, 0, 1);
  b.setName("b");
  ZovKSRConstraintI* eq = ZovKSREqOne(&b);
  // One constraint is kept per variable: asking again for b returns the same object, while c gets
  // its own.
  EXPECT_EQ(eq, ZovKSREqOne(&b));
  EXPECT_NE(eq, ZovKSREqOne(&c));
  std::ostringstream os;
  static_cast<ZovEqOneI*>(eq)->print(os);
  EXPECT_EQ(os.str(), "(b[0..1] == 1)");
  // Obtained before pushState because it is used again after popState, which gives back heap
  // memory taken since the push.
  ZovKSRConstraintI* opposite = eq->getOpposite();
  EXPECT_FALSE(eq->isFalse());
  m.getTrail()->setTrailing(true);
  m.pushState();
  m.add(eq);
  EXPECT_EQ(b.getValue(), 1);
  EXPECT_TRUE(opposite->isFalse());
  EXPECT_TRUE(eq->isTrue());
  m.popState();
  m.add(opposite);
  EXPECT_EQ(b.getValue(), 0);
  EXPECT_TRUE(eq->isFalse());
  // b is 0 by now, so eq is false and the conjunction reduces to the shared false constraint,
  // whatever c may be.
  EXPECT_EQ(ZovKSRConstraintAnd(eq, ZovKSREqOne(&c)), m.getTrueConstraint()->getOpposite());
}

TEST(EncodingTest, AddSelfAndOpposite) {
  ZovManagerI m;
  m.leaveEditMode();
  TestIntVar b(&m, 0, 1);
  // propagate sets b to 1 while the opposite passed in below is the negation of b == 1, so the
  // value of b tells which of the two was added.
  struct Encoding : ZovEAEncodingI {
    Encoding(ZovManagerI* m, TestIntVar* b, ZovKSRConstraintI* opposite) : ZovEAEncodingI(m), b(b), opp(opposite) {}
    void post() override {}
    void propagate() override { b->setValue(1); }
    ZovKSRConstraintI* makeOpposite() override { return opp; }
    TestIntVar* b;
    ZovKSRConstraintI* opp;
  };
  m.getTrail()->setTrailing(true);
  auto* withOpposite = m.make<Encoding>(&m, &b, ZovKSREqOne(&b)->getOpposite());
  m.pushState();
  withOpposite->addOpposite();
  EXPECT_EQ(b.getValue(), 0);
  EXPECT_TRUE(withOpposite->getState() & ZovKSRConstraintI::LinkOpposite);
  // Frees b from the value 0 again; without this addSelf could not set it to 1.
  m.popState();
  withOpposite->addSelf();
  EXPECT_EQ(b.getValue(), 1);
  ThrowingReporter reporter;
  m.setErrorReporter(&reporter);
  auto* without = m.make<Encoding>(&m, &b, nullptr);
  // The message is looked for on standard error, so capturing has to start before the call that
  // reports it.
  testing::internal::CaptureStderr();
  EXPECT_THROW(without->addOpposite(), ReportedError);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("constraint without opposite"), std::string::npos);
}

}  // namespace

namespace {

// Every combinator over two 0/1 variables against its truth table: the constraint is added on each
// of the four assignments and must fail exactly where the table says false.
TEST(CombinatorTest, TruthTablesAgainstEnumeration) {
  using Maker = ZovKSRConstraintI* (*)(ZovKSRConstraintI*, ZovKSRConstraintI*);
  struct Case {
    const char* name;
    Maker make;
    // Indexed by the values of x and y: for ifThen, table[1][0] is false, so solve must return
    // false for x = 1 and y = 0.
    bool table[2][2];
  };
  const Case cases[] = {
      {"and", &ZovKSRConstraintAnd, {{false, false}, {false, true}}},
      {"or", &ZovKSRConstraintOr, {{false, true}, {true, true}}},
      {"ifThen", &ZovKSRConstraintIfThen, {{true, true}, {false, true}}},
      {"equiv", &ZovKSRConstraintEquiv, {{true, false}, {false, true}}},
      {"differ", &ZovKSRConstraintDiffer, {{false, true}, {true, false}}},
  };
  for (const Case& c : cases) {
    for (int a = 0; a < 2; ++a) {
      for (int b = 0; b < 2; ++b) {
        // Both orders of fixing the variables are tried, so that the combinator has to react to
        // either side being decided first.
        for (bool fixFirst : {true, false}) {
          ZovManagerI m;
          TestIntVar x(&m, 0, 1), y(&m, 0, 1);
          ZovKSRConstraintI* k = c.make(ZovKSREqOne(&x), ZovKSREqOne(&y));
          ASSERT_NE(k, nullptr) << c.name;
          // The constraint is added while both variables are still 0..1, so the outcome comes from
          // propagation as they are fixed and not from values known beforehand.
          auto* goal = ZovAnd(ZovGoalAddConstraint(k), fixFirst ? ZovAnd(ZovKSRSetValue(&x, a), ZovKSRSetValue(&y, b))
                                                                : ZovAnd(ZovKSRSetValue(&y, b), ZovKSRSetValue(&x, a)));
          EXPECT_EQ(m.solve(goal, false), c.table[a][b]) << c.name << " " << a << " " << b;
        }
      }
    }
  }
}

}  // namespace
