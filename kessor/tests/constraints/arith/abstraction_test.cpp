/*
 * Checks constraints that tie a target variable to a source: the target repeats the source's value
 * when that lies in a given set and otherwise takes one abstract value, or, in the 0-1 form, tells
 * whether the source lies in the set. The first two tests compare the constraints with plain
 * predicates over enumerated assignments. The others post them on small domains and read what is
 * left. The managers have left edit mode before anything is posted, so the expectations read the
 * narrowed domains right after add, without a search.
 */
#include <gtest/gtest.h>

#include "brute_force.h"
#include "var_arrays.h"
#include "zovp/constraints/arith/abstraction.h"

namespace {

using brute::Assignment;
using brute::Domain;
using brute::Instance;
using Cs = std::vector<ZovKSRConstraintI*>;

// The value set is the instance's last two constants, the abstract value its first (it may lie in
// the set).
std::vector<std::int64_t> setOf(const Instance& i) { return {i.constants[1], i.constants[2]}; }
bool inSet(std::int64_t v, const Instance& i) { return v == i.constants[1] || v == i.constants[2]; }

TEST(AbstractionTest, TargetsAgreeWithEnumeration) {
  brute::Family f{"abstraction",
                  4,
                  -1,
                  4,
                  [](ZovManagerI& m, const brute::Vars& v, const Instance& i) {
                    // Variables 0 and 1 are the targets, 2 and 3 their sources, so target k pairs
                    // with variable k + 2 here and in the predicate below.
                    return Cs{ZovKSRMakeEqAbstraction(makeArray(m, v, 0, 2), makeArray(m, v, 2, 2),
                                                      makeValues(m, setOf(i)), i.constants[0])};
                  },
                  [](const Assignment& a, const Instance& i) {
                    // With constants 0, 2, 3 a source of 2 demands a target of 2, while a source
                    // of 4 is outside the set and demands 0.
                    for (std::size_t k = 0; k < 2; ++k)
                      if (a[k] != (inSet(a[k + 2], i) ? a[k + 2] : i.constants[0])) return false;
                    return true;
                  },
                  brute::Level::None,
                  {}};
  brute::check(f, 150, 11);
  brute::checkEveryWay(f, 8, 11 + 90001);
  brute::check(f, 40, 12, true);
}

TEST(AbstractionTest, BooleansAgreeWithEnumeration) {
  brute::Family f{
      "0-1 abstraction",
      4,
      -1,
      3,
      [](ZovManagerI& m, const brute::Vars& v, const Instance& i) {
        // The family gives its variables -1..3, but the predicate accepts only 0 and 1 for a
        // target, so both targets are cut to that range before the constraint is made.
        v[0]->setRange(0, 1);
        v[1]->setRange(0, 1);
        return Cs{ZovKSRMakeEqIntAbstraction(makeArray(m, v, 0, 2), makeArray(m, v, 2, 2), makeValues(m, setOf(i)))};
      },
      [](const Assignment& a, const Instance& i) {
        for (std::size_t k = 0; k < 2; ++k)
          if (a[k] != (inSet(a[k + 2], i) ? 1 : 0)) return false;
        return true;
      },
      brute::Level::Domain,
      {0, 1}};
  brute::check(f, 150, 21);
  brute::checkEveryWay(f, 8, 21 + 90001);
}

// Most cases share this manager; those that loop over several setups build a fresh one per round,
// so nothing posted in one round narrows the next.
class AbstractionCases : public ::testing::Test {
protected:
  AbstractionCases() {
    m.leaveEditMode();
    m.setErrorReporter(&reporter);
  }
  // The set is made on the fixture's manager, so cases with a manager of their own call the maker
  // directly instead.
  ZovKSRIntSetI* set(std::vector<std::int64_t> values) {
    return ZovKSRMakeAbstractionSet(&m, static_cast<std::int64_t>(values.size()), values.data());
  }
  // Declared before the manager because members are destroyed in reverse order: the pointer handed
  // over in the constructor stays valid until the manager is gone.
  ThrowingReporter reporter;
  ZovManagerI m;
};

// Sources 1, 2 and 3 map to themselves, 4 and 5 both map to 0, which gives 0..3. Once the source
// stops at 3 no value maps to 0 any more, so 0 leaves the target.
TEST_F(AbstractionCases, TargetKeepsTheSetAndTheAbstractValue) {
  TestIntVar x(&m, 1, 5), y(&m, 0, 9);
  m.add(ZovKSRMakeAbstractVar(&y, &x, set({1, 2, 3}), 0));
  EXPECT_EQ(brute::domainOf(&y), (Domain{0, 1, 2, 3}));
  x.setMax(3);
  EXPECT_EQ(brute::domainOf(&y), (Domain{1, 2, 3}));
}

// A source over the engine's widest integers: the links read the few members of the set, never
// the whole domain.
TEST_F(AbstractionCases, WidestSourceIsReadThroughTheSet) {
  constexpr std::int64_t wide = 9007199254740991;
  TestIntVar x(&m, -wide, wide), y(&m, 0, 9), b(&m, 0, 1);
  m.add(ZovKSRMakeAbstractVar(&y, &x, set({1, 2, 3}), 7));
  m.add(ZovKSRMakeAbstractIntVar(&b, &x, set({1, 2, 3})));
  EXPECT_EQ(brute::domainOf(&y), (Domain{1, 2, 3, 7}));
  // Only x = 2 can give y = 2, as the abstract value is 7, so the removal goes back to the source
  // while its bounds stay where they were.
  y.removeValue(2);
  EXPECT_FALSE(x.isInDomain(2));
  EXPECT_EQ(x.getMin(), -wide);
  // The source loses almost all of its values at once: the target follows through the set.
  x.setMax(wide - 1);
  x.setMin(-wide + 1);
  x.setRange(0, 5);
  // Of the source values left, 1 and 3 stand for themselves and 0, 4 and 5 all give 7; 2 is
  // already gone.
  EXPECT_EQ(brute::domainOf(&y), (Domain{1, 3, 7}));
  x.removeValue(1);
  EXPECT_EQ(brute::domainOf(&y), (Domain{3, 7}));
  // A true boolean demands a member of the set, and with 1 and 2 removed only 3 is left.
  b.setValue(1);
  EXPECT_EQ(brute::domainOf(&x), (Domain{3}));
}

// The target value 2 differs from the abstract value 0, so it has a single origin, x = 2. A target
// fixed to 0 would still leave 4 and 5 open.
TEST_F(AbstractionCases, FixingTheTargetFixesTheSource) {
  TestIntVar x(&m, 1, 5), y(&m, 0, 9);
  m.add(ZovKSRMakeAbstractVar(&y, &x, set({1, 2, 3}), 0));
  y.setValue(2);
  EXPECT_TRUE(x.isFixed());
  EXPECT_EQ(x.getValue(), 2);
}

TEST_F(AbstractionCases, SourceLosingMembersNarrowsTheTarget) {
  TestIntVar x(&m, 1, 5), y(&m, 0, 9);
  m.add(ZovKSRMakeAbstractVar(&y, &x, set({1, 2, 3}), 0));
  x.removeValue(2);
  EXPECT_EQ(brute::domainOf(&y), (Domain{0, 1, 3}));
  // Without 0 no source value outside the set has a target, so 4 and 5 go and only the members 1
  // and 3 stay.
  y.removeValue(0);
  EXPECT_EQ(brute::domainOf(&x), (Domain{1, 3}));
}

// The three rows cover a source that misses the set, one that lies inside it and one that overlaps
// it; only the last leaves the boolean open.
TEST_F(AbstractionCases, BooleanFollowsTheSource) {
  struct Row {
    std::int64_t lo, hi;
    Domain b;
  } rows[] = {{4, 9, {0}}, {2, 3, {1}}, {0, 9, {0, 1}}};
  for (const Row& r : rows) {
    ZovManagerI mm;
    mm.leaveEditMode();
    TestIntVar x(&mm, r.lo, r.hi);
    ZovKSRIntVarI* b = ZovKSRIntVar(&mm, 0, 1).getImpl();
    std::int64_t values[] = {1, 2, 3};
    mm.add(ZovKSRMakeAbstractIntVar(b, &x, ZovKSRMakeAbstractionSet(&mm, 3, values)));
    EXPECT_EQ(brute::domainOf(b), r.b) << r.lo << ".." << r.hi;
  }
}

TEST_F(AbstractionCases, FixedBooleanFiltersTheSource) {
  for (std::int64_t value : {0, 1}) {
    ZovManagerI mm;
    mm.leaveEditMode();
    TestIntVar x(&mm, 0, 5);
    ZovKSRIntVarI* b = ZovKSRIntVar(&mm, 0, 1).getImpl();
    std::int64_t values[] = {1, 2, 3};
    mm.add(ZovKSRMakeAbstractIntVar(b, &x, ZovKSRMakeAbstractionSet(&mm, 3, values)));
    b->setValue(value);
    // True keeps the members of the set, false keeps the rest of 0..5.
    EXPECT_EQ(brute::domainOf(&x), value ? (Domain{1, 2, 3}) : (Domain{0, 4, 5}));
  }
}

TEST_F(AbstractionCases, DenseOrListedSets) {
  ZovKSRIntSetI* sparse = set({1, 100});
  EXPECT_TRUE(sparse->isExplicit());
  EXPECT_TRUE(sparse->containsValue(100));
  EXPECT_FALSE(sparse->containsValue(50));
  ZovKSRIntSetI* dense = set({1, 2, 5});
  EXPECT_FALSE(dense->isExplicit());
  // The count matches the span 1..5, gaps included, while the size is the three members; 3 lies in
  // the span but is not a member.
  EXPECT_EQ(dense->getCount(), 5);
  EXPECT_EQ(dense->getSize(), 3);
  EXPECT_FALSE(dense->containsValue(3));
}

// Targets and sources pair by position, so one target against two sources is reported, in the
// abstract value form and in the 0-1 form alike.
TEST_F(AbstractionCases, ArraysOfDifferentSizesAreReported) {
  TestIntVar x(&m, 0, 3), y(&m, 0, 3), z(&m, 0, 3);
  EXPECT_THROW(ZovKSRMakeEqAbstraction(makeArray(m, {&x}), makeArray(m, {&y, &z}), makeValues(m, {1}), 0),
               ReportedError);
  EXPECT_THROW(ZovKSRMakeEqIntAbstraction(makeArray(m, {&x}), makeArray(m, {&y, &z}), makeValues(m, {1})),
               ReportedError);
}

TEST_F(AbstractionCases, AbstractVarsTakeTheValuesAndTheAbstractValue) {
  TestIntVar x(&m, 0, 9), z(&m, 7, 8);
  ZovKSRIntVarArray ys = ZovKSRMakeAbstractVars(makeArray(m, {&x, &z}), makeValues(m, {1, 2}), 10);
  ASSERT_EQ(ys.getSize(), 2);
  // The result lines up with the sources by position. Here x can be 1 or 2, and its other values
  // all give 10.
  EXPECT_EQ(brute::domainOf(ys[0]->getIntVar()), (Domain{1, 2, 10}));
  // z never takes a listed value: its abstraction is the abstract value.
  EXPECT_EQ(brute::domainOf(ys[1]->getIntVar()), (Domain{10}));
}

// The abstract value in the set: y = (x in S) ? x : a with a in S, so x = a gives y = a, through
// the abstraction variables, the equality form and the link itself.
TEST_F(AbstractionCases, AbstractValueInTheSetKeepsItsSolution) {
  for (int form = 0; form < 3; ++form) {
    ZovManagerI local;
    local.leaveEditMode();
    TestIntVar x(&local, 3, 3);
    ZovKSRIntVarI* y = nullptr;
    TestIntVar target(&local, 0, 9);
    if (form == 0) {
      y = ZovKSRMakeAbstractVars(makeArray(local, {&x}), makeValues(local, {3, 4}), 3)[0]->getIntVar();
    } else if (form == 1) {
      local.add(
          ZovKSRMakeEqAbstraction(makeArray(local, {&target}), makeArray(local, {&x}), makeValues(local, {3, 4}), 3));
      y = &target;
    } else {
      // The temporary vector lives to the end of the whole statement, so the pointer from data()
      // is valid while the set and the link are made and added.
      local.add(ZovKSRMakeAbstractVar(&target, &x,
                                      ZovKSRMakeAbstractionSet(&local, 2, std::vector<std::int64_t>{3, 4}.data()), 3));
      y = &target;
    }
    // No source value lies outside the set, yet 3 must stay: it is the abstract value and also
    // what x itself gives. Dropping it for the first reason alone would empty the target.
    EXPECT_EQ(brute::domainOf(y), (Domain{3})) << form;
  }
}

}  // namespace
