/*
 * Exercises the makers of integer comparisons, between two variables and against constants. One
 * large table checks them against plain predicates by enumeration; the other tests look at what a
 * maker returns (a decided constant, a shared object or a new one), at its printed and described
 * form, and at what it removes from the domains. A maker may return an existing object, so many
 * checks compare pointers. Where behaviour inside a search matters, a goal does the work and
 * countSolutions runs it.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "brute_force.h"
#include "zovp/constraints/arith/comparisons.h"
#include "zovp/constraints/arith/int_arith.h"
#include "zovp/kernel/kernel_tables.h"
#include "zovp/kernel/manager.h"

namespace {

using brute::Assignment;
using brute::Family;
using brute::Instance;
using brute::Level;
using brute::Vars;
using Cs = std::vector<ZovKSRConstraintI*>;

// The comparisons with this text are exact, down to the trailing blank that the range forms print.
std::string text(const ZovKSRConstraintI* c) {
  std::ostringstream os;
  c->display(os);
  return os.str();
}

// Each family states one relation twice, as constraints and as a predicate on the assigned values,
// and the two must accept the same assignments. A new family has to keep the variable indices and
// constants the same in both.
TEST(ComparisonsTest, SolutionsAndFirstPropagationMatchEnumeration) {
  const Family families[] = {
      {"x == y",
       2,
       -3,
       3,
       [](ZovManagerI&, const Vars& v, const Instance&) { return Cs{ZovKSREq(v[0], v[1])}; },
       [](const Assignment& a, const Instance&) { return a[0] == a[1]; },
       Level::Domain,
       {}},
      {"x != y",
       2,
       -2,
       2,
       [](ZovManagerI&, const Vars& v, const Instance&) { return Cs{ZovKSRNeq(v[0], v[1])}; },
       [](const Assignment& a, const Instance&) { return a[0] != a[1]; },
       Level::Domain,
       {}},
      {"x == a",
       1,
       -3,
       3,
       [](ZovManagerI&, const Vars& v, const Instance& i) { return Cs{ZovKSREqCst(v[0], i.constants[0])}; },
       [](const Assignment& a, const Instance& i) { return a[0] == i.constants[0]; },
       Level::Domain,
       {}},
      {"x != a",
       1,
       -3,
       3,
       [](ZovManagerI&, const Vars& v, const Instance& i) { return Cs{ZovKSRNeqCst(i.constants[0], v[0])}; },
       [](const Assignment& a, const Instance& i) { return a[0] != i.constants[0]; },
       Level::Domain,
       {}},
      {"x <= a, b < x",
       1,
       -3,
       3,
       [](ZovManagerI&, const Vars& v, const Instance& i) {
         // A strict bound on integers is a shifted plain one: with a = 2 and b = -1 the pair
         // leaves 0..2. This family and the next three together call each of the four order makers
         // with the constant on either side, once per side.
         return Cs{ZovKSRLeCst(v[0], i.constants[0]), ZovKSRLtCst(i.constants[1], v[0])};
       },
       [](const Assignment& a, const Instance& i) { return a[0] <= i.constants[0] && i.constants[1] < a[0]; },
       Level::Domain,
       {}},
      {"x >= a, x < b",
       1,
       -3,
       3,
       [](ZovManagerI&, const Vars& v, const Instance& i) {
         return Cs{ZovKSRGeCst(v[0], i.constants[0]), ZovKSRLtCst(v[0], i.constants[1])};
       },
       [](const Assignment& a, const Instance& i) { return a[0] >= i.constants[0] && a[0] < i.constants[1]; },
       Level::Domain,
       {}},
      {"a >= x, x > b",
       1,
       -3,
       3,
       [](ZovManagerI&, const Vars& v, const Instance& i) {
         return Cs{ZovKSRGeCst(i.constants[0], v[0]), ZovKSRGtCst(v[0], i.constants[1])};
       },
       [](const Assignment& a, const Instance& i) { return i.constants[0] >= a[0] && a[0] > i.constants[1]; },
       Level::Domain,
       {}},
      {"a <= x, b > x",
       1,
       -3,
       3,
       [](ZovManagerI&, const Vars& v, const Instance& i) {
         return Cs{ZovKSRLeCst(i.constants[0], v[0]), ZovKSRGtCst(i.constants[1], v[0])};
       },
       [](const Assignment& a, const Instance& i) { return i.constants[0] <= a[0] && i.constants[1] > a[0]; },
       Level::Domain,
       {}},
      {"x <= y",
       2,
       -3,
       3,
       [](ZovManagerI&, const Vars& v, const Instance&) { return Cs{ZovKSRLe(v[0], v[1])}; },
       [](const Assignment& a, const Instance&) { return a[0] <= a[1]; },
       Level::Domain,
       {}},
      {"x >= y",
       2,
       -3,
       3,
       [](ZovManagerI&, const Vars& v, const Instance&) { return Cs{ZovKSRGe(v[0], v[1])}; },
       [](const Assignment& a, const Instance&) { return a[0] >= a[1]; },
       Level::Domain,
       {}},
      {"x > y",
       2,
       -3,
       3,
       [](ZovManagerI&, const Vars& v, const Instance&) { return Cs{ZovKSRGt(v[0], v[1])}; },
       [](const Assignment& a, const Instance&) { return a[0] > a[1]; },
       Level::Domain,
       {}},
      {"x < y",
       2,
       -3,
       3,
       [](ZovManagerI&, const Vars& v, const Instance&) { return Cs{ZovKSRLt(v[0], v[1])}; },
       [](const Assignment& a, const Instance&) { return a[0] < a[1]; },
       Level::Domain,
       {}},
      {"a <= x <= b",
       1,
       -3,
       3,
       [](ZovManagerI&, const Vars& v, const Instance& i) {
         // When a is greater than b the predicate accepts nothing, so the constraint must have no
         // solution either.
         return Cs{ZovKSRRange(v[0], i.constants[0], i.constants[1])};
       },
       [](const Assignment& a, const Instance& i) { return i.constants[0] <= a[0] && a[0] <= i.constants[1]; },
       Level::Domain,
       {}},
      {"x not in [a, b]",
       1,
       -3,
       3,
       [](ZovManagerI&, const Vars& v, const Instance& i) {
         // When a is greater than b the excluded interval is empty: with a = 2 and b = 0 every x
         // is below 2 or above 0, so nothing may be removed.
         return Cs{ZovKSRNotRange(v[0], i.constants[0], i.constants[1])};
       },
       [](const Assignment& a, const Instance& i) { return a[0] < i.constants[0] || a[0] > i.constants[1]; },
       Level::Domain,
       {}},
      {"x == y or y == e",
       2,
       -2,
       3,
       [](ZovManagerI&, const Vars& v, const Instance& i) { return Cs{ZovKSREqOrEscape(v[0], v[1], i.constants[0])}; },
       [](const Assignment& a, const Instance& i) { return a[0] == a[1] || a[1] == i.constants[0]; },
       Level::Domain,
       {1}},
      {"x < y < z != x",
       3,
       -2,
       3,
       [](ZovManagerI&, const Vars& v, const Instance&) {
         // The disequality already follows from the two orders, so it must neither add nor lose a
         // solution. Over the full domain -2..3 these are the 20 ways to pick three rising values
         // out of six.
         return Cs{ZovKSRLt(v[0], v[1]), ZovKSRLt(v[1], v[2]), ZovKSRNeq(v[2], v[0])};
       },
       [](const Assignment& a, const Instance&) { return a[0] < a[1] && a[1] < a[2] && a[2] != a[0]; },
       Level::None,
       {}},
      // Cycles of disequalities: a fix reaches the constraint from both sides, often with both
      // variables fixed by one wave (the odd cycle over two values has no solution).
      {"x != y != z != x over 0..1",
       3,
       0,
       1,
       [](ZovManagerI&, const Vars& v, const Instance&) {
         return Cs{ZovKSRNeq(v[0], v[1]), ZovKSRNeq(v[1], v[2]), ZovKSRNeq(v[2], v[0])};
       },
       [](const Assignment& a, const Instance&) { return a[0] != a[1] && a[1] != a[2] && a[2] != a[0]; },
       Level::None,
       {}},
      {"w != x != y != z != w",
       4,
       0,
       2,
       [](ZovManagerI&, const Vars& v, const Instance&) {
         // An even cycle can be satisfied, unlike the triangle over two values: over the full
         // domain 0..2 it has 18 solutions.
         return Cs{ZovKSRNeq(v[0], v[1]), ZovKSRNeq(v[1], v[2]), ZovKSRNeq(v[2], v[3]), ZovKSRNeq(v[3], v[0])};
       },
       [](const Assignment& a, const Instance&) {
         return a[0] != a[1] && a[1] != a[2] && a[2] != a[3] && a[3] != a[0];
       },
       Level::None,
       {}},
      {"x + y == z",
       3,
       -3,
       3,
       [](ZovManagerI&, const Vars& v, const Instance&) { return Cs{ZovKSREq(ZovKSRIntExp::plus(v[0], v[1]), v[2])}; },
       [](const Assignment& a, const Instance&) { return a[0] + a[1] == a[2]; },
       Level::None,
       {}},
      {"x - y <= a",
       2,
       -3,
       3,
       [](ZovManagerI&, const Vars& v, const Instance& i) {
         return Cs{ZovKSRLeCst(ZovKSRIntExp::minus(v[0], v[1]), i.constants[0])};
       },
       [](const Assignment& a, const Instance& i) { return a[0] - a[1] <= i.constants[0]; },
       Level::None,
       {}},
  };
  for (const Family& f : families) {
    // Names the family in any failure reported inside the checks, which all run from the same two
    // lines.
    SCOPED_TRACE(f.name);
    brute::check(f, 100, 20261215);
    brute::checkEveryWay(f, 8, 20261215 + 90001);
  }
}

// When the operands are the same variable, or their bounds settle the question, the maker returns
// the manager's true constraint or its opposite rather than a new object, which is why pointers
// are compared.
TEST(ComparisonsTest, MakersFoldAndDecide) {
  ZovManagerI m;
  m.leaveEditMode();
  ZovKSRIntVarI* x = ZovKSRIntVar(&m, 0, 5).getImpl();
  ZovKSRIntVarI* y = ZovKSRIntVar(&m, 6, 9).getImpl();
  ZovKSRConstraintI* t = m.getTrueConstraint();
  ZovKSRConstraintI* f = t->getOpposite();
  EXPECT_EQ(ZovKSREq(x, x), t);
  EXPECT_EQ(ZovKSRNeq(x, x), f);
  EXPECT_EQ(ZovKSRGt(x, x), f);
  EXPECT_EQ(ZovKSRLe(x, x), t);
  EXPECT_EQ(ZovKSRGe(x, x), t);
  // The domains 0..5 and 6..9 do not meet, so equality is already false; as 5 is below 6, x <= y
  // is already true.
  EXPECT_EQ(ZovKSREq(x, y), f);
  EXPECT_EQ(ZovKSRNeq(x, y), t);
  EXPECT_EQ(ZovKSRLe(x, y), t);
  EXPECT_EQ(ZovKSRGt(x, y), f);
}

// Asking twice for the same comparison gives the same object, and so does asking for it in a
// mirrored form. Code that uses such a constraint may therefore share it with other callers.
TEST(ComparisonsTest, RecordedConstraintsAreShared) {
  ZovManagerI m;
  m.leaveEditMode();
  ZovKSRIntVarI* v = ZovKSRIntVar(&m, 0, 9).getImpl();
  // The names appear in the printed forms, so they are set before any text is compared.
  v->setName("v");
  ZovKSRConstraintI* le = ZovKSRLeCst(v, 7);
  EXPECT_EQ(ZovKSRLeCst(v, 7), le);
  // 7 >= v is turned into v <= 7 before the lookup, so it finds the constraint made above.
  EXPECT_EQ(ZovKSRGeCst(7, v), le);
  EXPECT_EQ(text(le), "(v[0..9] <= 7)");
  EXPECT_NE(ZovKSRLeCst(v, 6), le);
  ZovKSRIntVarI* w = ZovKSRIntVar(&m, 0, 9).getImpl();
  w->setName("w");
  // Equality and disequality do not depend on the order of their operands, so the swapped call
  // finds the same object. For <= the order matters, and only the same order is compared.
  EXPECT_EQ(ZovKSREq(v, w), ZovKSREq(w, v));
  EXPECT_EQ(ZovKSRNeq(v, w), ZovKSRNeq(w, v));
  EXPECT_EQ(ZovKSRLe(v, w), ZovKSRLe(v, w));
  ZovKSRConstraintI* gt = ZovKSRGt(v, w);
  // Strict order is held as a shifted >=: v > w becomes v - 1 >= w, and its opposite prints as v
  // <= w without a shift.
  EXPECT_EQ(text(gt), "(-1 + v[0..9] >= w[0..9])");
  EXPECT_EQ(text(gt->getOpposite()), "(v[0..9] <= w[0..9])");
  EXPECT_EQ(text(ZovKSRGeCst(7, v)), "(v[0..9] <= 7)");
  EXPECT_EQ(text(ZovKSRLeCst(3, v)), "(3 <= v[0..9])");
  EXPECT_EQ(text(ZovKSRRange(v, 1, 4)), "(1 <= v[0..9] <= 4) ");
  EXPECT_EQ(text(ZovKSRNotRange(v, 1, 4)), "(v[0..9] not in [1..4]) ");
  EXPECT_EQ(text(ZovKSREqOrEscape(v, w, 0)), "(v[0..9] == w[0..9]) or (w[0..9] == 0)");
}

// A disequality of two variables waits on them itself: posting two makes no demon object, the
// heap grows by the variables' demon lists only (two words for x and z, two and then four for y;
// a demon object alone is six words); either side's fix still reaches the other.
TEST(ComparisonsTest, DisequalityWaitsWithoutDemonObjects) {
  ZovManagerI m;
  m.leaveEditMode();
  ZovKSRIntVarI* v[3];  // x, y, z
  for (ZovKSRIntVarI*& e : v) e = ZovKSRIntVar(&m, 0, 1).getImpl();
  ZovKSRConstraintI* xy = ZovKSRNeq(v[0], v[1]);
  ZovKSRConstraintI* zy = ZovKSRNeq(v[2], v[1]);
  // Read after both constraints are made, so the difference below covers only what posting them
  // takes.
  const std::uint64_t before = m.getHeapI()->getIndex();
  m.add(xy);
  m.add(zy);
  // Two words for x, two for z and two plus four for y make ten.
  EXPECT_LE(m.getHeapI()->getIndex() - before, 10u);
  // x = 1 leaves 0 for y, and y = 0 in turn leaves 1 for z, so the fix passes through both
  // constraints and reaches each from a different operand.
  v[0]->setValue(1);
  EXPECT_EQ(v[1]->getValue(), 0);
  EXPECT_EQ(v[2]->getValue(), 1);
}

// What the default search reads of a constraint, and the truth of x == a as an expression of its own.
TEST(ComparisonsTest, DescriptorsAndTheEqualityTruthExpression) {
  ZovManagerI m;
  m.leaveEditMode();
  ZovKSRIntVarI* v = ZovKSRIntVar(&m, 0, 9).getImpl();
  ZovKSRIntVarI* w = ZovKSRIntVar(&m, 0, 9).getImpl();
  // Comparisons with a constant describe themselves by a kind, the variable and the constant. The
  // two-variable equality and the range have kind 0 and hand over the constraint itself instead.
  const struct {
    ZovKSRConstraintI* c;
    std::int64_t kind;
    std::int64_t value;
  } cases[] = {{ZovKSREqCst(v, 4), 1, 4}, {ZovKSRNeqCst(v, 4), 2, 4}, {ZovKSRGeCst(v, 3), 3, 3},
               {ZovKSRLeCst(v, 6), 5, 6}, {ZovKSREq(v, w), 0, 0},     {ZovKSRRange(v, 1, 4), 0, 0}};
  for (const auto& c : cases) {
    ZovConstraintDescriptor d;
    // A value planted beforehand, so that the check for 0 below shows that describe resets this
    // entry rather than leaving it alone.
    d.further[0] = 99;
    c.c->describe(d);
    EXPECT_EQ(d.kind, c.kind);
    EXPECT_EQ(d.value, c.value);
    EXPECT_EQ(d.further[0], 0);
    if (c.kind == 0) {
      EXPECT_EQ(d.constraint, c.c);
      EXPECT_EQ(d.expr, nullptr);
    } else {
      EXPECT_EQ(d.expr, v);
      EXPECT_EQ(d.constraint, nullptr);
    }
    // Of the constraints in the table only the equality with a constant offers its truth as a
    // variable; the others return null, which a caller has to expect.
    EXPECT_EQ(c.c->makeBooleanExpr() != nullptr, c.kind == 1);
  }
  ZovKSRIntVarI* b = ZovKSREqCst(v, 4)->makeBooleanExpr();
  EXPECT_EQ(b->getMin(), 0);
  EXPECT_EQ(b->getMax(), 1);
  // Without 4 in the domain v == 4 cannot hold, so its truth becomes 0 although the constraint was
  // never posted.
  v->removeValue(4);
  EXPECT_TRUE(b->isFixed());
  EXPECT_EQ(b->getValue(), 0);
}

// The strict makers move the constant by one step, and this test pins what happens where that step
// would leave or touch the ends of the engine's range.
TEST(ComparisonsTest, ConstantsSaturateAtTheEngineRange) {
  ZovManagerI m;
  m.leaveEditMode();
  ZovKSRIntVarI* v = ZovKSRIntVar(&m, -ZovIntMax, ZovIntMax).getImpl();
  v->setName("v");
  EXPECT_EQ(text(ZovKSRGtCst(v, ZovIntMax)), "(v[-IntMax..+IntMax] >= 9007199254740991)");
  // The lower end does not move up either: the bound stays at -9007199254740991 instead of rising
  // by one. An ordinary constant does move, as v < 5 becoming v <= 4 shows.
  EXPECT_EQ(text(ZovKSRGtCst(v, -ZovIntMax)), "(v[-IntMax..+IntMax] >= -9007199254740991)");
  EXPECT_EQ(text(ZovKSRLtCst(v, 5)), "(v[-IntMax..+IntMax] <= 4)");
  EXPECT_EQ(ZovSatUp(ZovIntMax), ZovIntMax);
  EXPECT_EQ(ZovSatDown(-ZovIntMax), -ZovIntMax);
  // Both ends stay put in both directions, so stepping up and then down does not always return to
  // the start: from one below the upper end, up reaches the end and down stays there.
  EXPECT_EQ(ZovSatDown(ZovIntMax), ZovIntMax);
  EXPECT_EQ(ZovSatUp(-ZovIntMax), -ZovIntMax);
}

TEST(ComparisonsTest, TwoValuedEqualityIsNotRecordedAndFixesBoth) {
  ZovManagerI m;
  m.leaveEditMode();
  std::int64_t a[] = {0, 1}, b[] = {1, 5};
  ZovKSRIntVarI* x = ZovKSRIntVar(&m, ZovIntValues{a, 2}).getImpl();
  ZovKSRIntVarI* y = ZovKSRIntVar(&m, ZovIntValues{b, 2}).getImpl();
  ZovKSRConstraintI* c = ZovKSREq(x, y);
  // Two domains of two values each get this constraint type, and it is not shared: the second call
  // returns another object while the first still exists, so the addresses must differ.
  EXPECT_EQ(c->getTypeInfo(), ZovTypeIndexOf<ZovKSREqRangeConstraint>());
  EXPECT_NE(ZovKSREq(x, y), c);
  m.add(c);
  // The value sets 0, 1 and 1, 5 have only 1 in common, so posting fixes both variables.
  EXPECT_EQ(x->getValue(), 1);
  EXPECT_EQ(y->getValue(), 1);
}

// Equality of wide domains: bounds only at first, then holes passed on by the demons.
TEST(ComparisonsTest, WideEqualityPassesHolesLater) {
  ZovManagerI m;
  m.leaveEditMode();
  ZovKSRIntVarI* x = ZovKSRIntVar(&m, 0, 4999).getImpl();
  ZovKSRIntVarI* y = ZovKSRIntVar(&m, 10, 5009).getImpl();
  // The hole is made before the constraint is posted, so only posting itself could carry it over
  // to y.
  x->removeValue(100);
  m.add(ZovKSREq(x, y));
  // Posting cuts both variables to the common bounds 10..4999, but y still holds 100: x's older
  // hole is not passed on.
  EXPECT_EQ(y->getMin(), 10);
  EXPECT_EQ(x->getMax(), 4999);
  EXPECT_TRUE(y->isInDomain(100));
  // Holes made after posting do cross, in both directions and at once. The lambda captures
  // nothing, so it gets the variables through the data pointer, and the array behind it must live
  // until the search ends.
  auto step = [](ZovManagerI* mm, void* data) -> ZovKSRGoalI* {
    auto** vars = static_cast<ZovKSRIntVarI**>(data);
    vars[0]->removeValue(2000);
    EXPECT_FALSE(vars[1]->isInDomain(2000));
    vars[1]->removeValue(3000);
    EXPECT_FALSE(vars[0]->isInDomain(3000));
    return ZovGoalTrue(mm);
  };
  ZovKSRIntVarI* vars[] = {x, y};
  EXPECT_EQ(countSolutions(m, makeGoal(&m, step, vars)), 1);
}

TEST(ComparisonsTest, EqualOrEscapeHandsOverToEquality) {
  ZovManagerI m;
  m.leaveEditMode();
  ZovKSRIntVarI* x = ZovKSRIntVar(&m, 1, 2).getImpl();
  ZovKSRIntVarI* y = ZovKSRIntVar(&m, 0, 3).getImpl();
  m.add(ZovKSREqOrEscape(x, y, 0));
  // 3 is neither a value of x nor the escape value 0, so y loses it at once, while 0 stays because
  // it satisfies the constraint by itself.
  EXPECT_FALSE(y->isInDomain(3));
  EXPECT_TRUE(y->isInDomain(0));
  auto step = [](ZovManagerI* mm, void* data) -> ZovKSRGoalI* {
    auto** vars = static_cast<ZovKSRIntVarI**>(data);
    // With the escape value gone only x == y can satisfy the constraint, so fixing x to 2 must fix
    // y to 2 as well.
    vars[1]->removeValue(0);
    vars[0]->setValue(2);
    EXPECT_EQ(vars[1]->getMin(), 2);
    EXPECT_TRUE(vars[1]->isFixed());
    return ZovGoalTrue(mm);
  };
  ZovKSRIntVarI* vars[] = {x, y};
  EXPECT_EQ(countSolutions(m, makeGoal(&m, step, vars)), 1);
}

TEST(ComparisonsTest, RecordedConstraintLeavesTheTableOnBacktrack) {
  ZovManagerI m;
  m.leaveEditMode();
  ZovKSRIntVarI* v = ZovKSRIntVar(&m, 0, 9).getImpl();
  const std::int64_t before = m.getConstraintTable()->getCount();
  // Static because the lambda captures nothing, yet has to hand the count seen during the search
  // back to the test.
  static std::int64_t inside = 0;
  auto inSearch = [](ZovManagerI* mm, void* data) -> ZovKSRGoalI* {
    EXPECT_NE(ZovKSRLeCst(static_cast<ZovKSRIntVarI*>(data), 4), nullptr);
    inside = mm->getConstraintTable()->getCount();
    return nullptr;
  };
  // Both branches succeed, hence two solutions; the null goal returned by the first means there is
  // nothing more to do, not a failure. Going back to the second branch undoes what the first one
  // recorded.
  EXPECT_EQ(countSolutions(m, ZovOr(makeGoal(&m, inSearch, v), ZovGoalTrue(&m))), 2);
  // Recorded during the search, gone after it (the freed constraint's memory may be reused, so
  // its address proves nothing).
  EXPECT_EQ(inside, before + 1);
  EXPECT_EQ(m.getConstraintTable()->getCount(), before);
  // Made outside the search, the same comparison is recorded again and this time stays in the
  // table.
  EXPECT_NE(ZovKSRLeCst(v, 4), nullptr);
  EXPECT_EQ(m.getConstraintTable()->getCount(), before + 1);
}

}  // namespace
