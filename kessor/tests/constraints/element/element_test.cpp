/*
 * Tests constraints and expressions that pick an entry of an array by a variable index, for arrays
 * of constants and arrays of variables, together with the conditional expressions built on
 * constraints. The first tests describe families of random instances by a maker and a predicate
 * and let the brute-force helpers compare both; the variable numbers used in the two must match.
 * The edge tests mostly build single constraints or expressions outside edit mode, change a
 * variable and read what is left. Class choice, sharing, printed text and reported errors are
 * checked there too.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "brute_force.h"
#include "zovp/constraints/arith/comparisons.h"
#include "zovp/constraints/element/element.h"
#include "zovp/constraints/element/var_element.h"

namespace {

using brute::Assignment;
using brute::Family;
using brute::Instance;
using brute::Level;
using brute::Vars;
using Cs = std::vector<ZovKSRConstraintI*>;
using Values = std::vector<std::int64_t>;

template <class T>
std::string text(const T& object) {
  std::ostringstream os;
  object.display(os);
  return os.str();
}

ZovKSRIntArray elementArrayOf(ZovManagerI& m, const Values& values) {
  return ZovKSRIntArray(&m, static_cast<std::int64_t>(values.size()), values.data());
}

// The predicates test this before calling at, which has no check of its own: an index of -1 would
// turn into a huge unsigned position.
bool inRange(std::int64_t i, const Values& a) { return i >= 0 && i < static_cast<std::int64_t>(a.size()); }
std::int64_t at(const Values& a, std::int64_t i) { return a[static_cast<std::size_t>(i)]; }

// Arrays of the constant-element families: 5 values (the static equality) and 9 (the incremental
// one), with repeated values.
const Values small = {2, -1, 2, 4, 0};
const Values large = {3, 0, 3, 1, 4, 3, 0, 2, 4};

// Variables 0 (the index) and 1 (y) over -1 .. 9, so that the index can leave the array.
Family equality(const char* name, const Values* a) {
  // The lambdas keep the pointer, so the array must outlive the family; the namespace constants
  // do.
  return {name,
          2,
          -1,
          9,
          [a](ZovManagerI& m, const Vars& v, const Instance&) {
            return Cs{ZovKSRElementEq(v[1], elementArrayOf(m, *a), v[0])};
          },
          [a](const Assignment& s, const Instance&) { return inRange(s[0], *a) && at(*a, s[0]) == s[1]; },
          Level::Domain,
          {}};
}

// An index outside the array is no solution here either, so this isn't the plain complement of the
// equality: with small, index 5 is refused by both.
Family disequality(const char* name, const Values* a) {
  return {name,
          2,
          -1,
          9,
          [a](ZovManagerI& m, const Vars& v, const Instance&) {
            return Cs{ZovKSRElementNeq(v[1], elementArrayOf(m, *a), v[0])};
          },
          [a](const Assignment& s, const Instance&) { return inRange(s[0], *a) && at(*a, s[0]) != s[1]; },
          Level::None,
          {}};
}

TEST(ElementTest, ConstantArrayConstraintsAgreeWithEnumeration) {
  const Family families[] = {
      equality("y == small[x]", &small),
      equality("y == large[x]", &large),
      disequality("y != small[x]", &small),
      disequality("y != large[x]", &large),
      {"c == large[x]",
       1,
       -1,
       9,
       [](ZovManagerI& m, const Vars& v, const Instance& i) {
         // The remainder brings the constant near the array's values 0 .. 4, and the predicate
         // must apply the same remainder or the two sides would describe different constraints.
         return Cs{ZovKSRElementEq(ZovKSRIntConst(&m, i.constants[0] % 5), elementArrayOf(m, large), v[0])};
       },
       [](const Assignment& s, const Instance& i) {
         return inRange(s[0], large) && at(large, s[0]) == i.constants[0] % 5;
       },
       Level::Domain,
       {}},
      {"c != small[x]",
       1,
       -1,
       9,
       [](ZovManagerI& m, const Vars& v, const Instance& i) {
         return Cs{ZovKSRElementNeq(ZovKSRIntConst(&m, i.constants[0] % 5), elementArrayOf(m, small), v[0])};
       },
       [](const Assignment& s, const Instance& i) {
         return inRange(s[0], small) && at(small, s[0]) != i.constants[0] % 5;
       },
       Level::Domain,
       {}},
  };
  for (const Family& f : families) {
    SCOPED_TRACE(f.name);
    brute::check(f, 150, 4711);
    brute::checkEveryWay(f, 8, 4711 + 90001);
    brute::check(f, 40, 4712, true);
  }
}

// Opposites and reification need the index inside the array (both sides keep it there).
TEST(ElementTest, OppositesAndTruthVariablesAgreeWithEnumeration) {
  struct Case {
    const char* name;
    const Values* array;
    bool equal;
  };
  for (const Case& c : {Case{"not (y == small[x])", &small, true}, Case{"not (y != small[x])", &small, false},
                        Case{"not (y == large[x])", &large, true}, Case{"not (y != large[x])", &large, false}}) {
    SCOPED_TRACE(c.name);
    const Values* a = c.array;
    bool equal = c.equal;
    auto make = [a, equal](ZovManagerI& m, const Vars& v) {
      return equal ? ZovKSRElementEq(v[1], elementArrayOf(m, *a), v[0])
                   : ZovKSRElementNeq(v[1], elementArrayOf(m, *a), v[0]);
    };
    // One upper bound serves for each variable, since a family has a single domain: 0 .. 4 for
    // small, 0 .. 8 for large, which keeps the index inside the array.
    std::int64_t top = static_cast<std::int64_t>(a->size()) - 1;
    // The predicate flips the case. For small with index 0 and y = 2 the entries match, so the
    // equality's opposite rejects the pair and the disequality's opposite accepts it.
    Family opposite{c.name,
                    2,
                    0,
                    top,
                    [make](ZovManagerI& m, const Vars& v, const Instance&) { return Cs{make(m, v)->getOpposite()}; },
                    [a, equal](const Assignment& s, const Instance&) { return (at(*a, s[0]) == s[1]) != equal; },
                    Level::None,
                    {}};
    brute::check(opposite, 120, 99);
    brute::checkEveryWay(opposite, 8, 99 + 90001);
    // b == truth of the constraint.
    Family truth{
        c.name,
        3,
        0,
        top,
        [make](ZovManagerI& m, const Vars& v, const Instance&) {
          // The third variable ranges up to top as well, so the equation with the truth variable
          // also has to remove its values above 1.
          return Cs{ZovKSREq(v[2], make(m, v)->getBooleanVar())};
        },
        [a, equal](const Assignment& s, const Instance&) { return s[2] == ((at(*a, s[0]) == s[1]) == equal ? 1 : 0); },
        Level::None,
        {}};
    brute::check(truth, 120, 98);
    brute::checkEveryWay(truth, 8, 98 + 90001);
  }
}

// The variable of an element expression made by a goal inside a search: its values are those of the
// array at the indexes left, and an index that leaves the array fails the branch (the fail jumps out of
// the frame that sorted the values).
TEST(ElementTest, ExpressionVariableMadeInsideASearch) {
  struct Case {
    std::int64_t lo, hi;
    bool found;
    Values values;
  };
  // The index range 1 .. 3 reaches -1, 2 and 4. In 3 .. 9 the positions 3 and 4 remain, giving 4
  // and 0, which the upward scan stores as {0, 4}.
  const Case cases[] = {{5, 8, false, {}}, {-3, -1, false, {}}, {1, 3, true, {-1, 2, 4}}, {3, 9, true, {0, 4}}};
  for (const Case& c : cases) {
    ZovManagerI m;
    m.leaveEditMode();
    struct Run {
      ZovKSRIntExpI* index;
      Values seen;
    } run{ZovKSRIntVar(&m, c.lo, c.hi).getImpl(), {}};
    auto make = [](ZovManagerI* mgr, void* data) -> ZovKSRGoalI* {
      auto* r = static_cast<Run*>(data);
      // With no index left in the array, the failure happens before anything is stored, so seen
      // stays empty.
      ZovKSRIntVarI* y = elementArrayOf(*mgr, small).elementAt(r->index)->getIntVar();
      for (std::int64_t v = y->getMin(); v <= y->getMax(); ++v)
        if (y->isInDomain(v)) r->seen.push_back(v);
      return nullptr;
    };
    SCOPED_TRACE(std::to_string(c.lo) + ".." + std::to_string(c.hi));
    EXPECT_EQ(m.solve(makeGoal(&m, make, &run), false), c.found);
    EXPECT_EQ(run.seen, c.values);
  }
}

TEST(ElementTest, ExpressionsAgreeWithEnumerationBothWays) {
  // Where a case has a third lambda, it tells at which assignments the expression is defined; the
  // value lambda reads the array unchecked and is meaningless elsewhere. The conditionals have a
  // value everywhere and leave it out.
  const brute::ExprCase cases[] = {
      {"small[x]", 1, -1, 6,
       [](const Vars& v, const Instance&) { return elementArrayOf(*v[0]->getManager(), small).elementAt(v[0]); },
       [](const Assignment& s, const Instance&) { return at(small, s[0]); },
       [](const Assignment& s, const Instance&) { return inRange(s[0], small); }},
      {"large[x - 1]", 1, -1, 10,
       [](const Vars& v, const Instance&) {
         // Shifting makes the valid range 1 .. 9, so the domain -1 .. 10 overshoots the array on
         // both sides.
         return elementArrayOf(*v[0]->getManager(), large).elementAt(ZovKSRIntExp::shifted(v[0], -1));
       },
       [](const Assignment& s, const Instance&) { return at(large, s[0] - 1); },
       [](const Assignment& s, const Instance&) { return inRange(s[0] - 1, large); }},
      {"x <= y ? a : e", 4, -2, 3,
       [](const Vars& v, const Instance&) { return ZovKSRConstraintConditional(ZovKSRLe(v[0], v[1]), v[2], v[3]); },
       [](const Assignment& s, const Instance&) { return s[0] <= s[1] ? s[2] : s[3]; }},
      {"x == c ? 5 : -3", 1, -2, 3,
       [](const Vars& v, const Instance& i) {
         return ZovKSRConstraintConditional(ZovKSREqCst(v[0], i.constants[2]), std::int64_t{5}, std::int64_t{-3});
       },
       [](const Assignment& s, const Instance& i) -> std::int64_t { return s[0] == i.constants[2] ? 5 : -3; }},
  };
  for (const brute::ExprCase& c : cases) {
    SCOPED_TRACE(c.name);
    brute::checkExpression(c, sized(30, 120), 777);
    brute::checkExpressionEveryWay(c, sized(2, 6), 777 + 90001);
  }
}

// The elements are variables 2 .. n+1; the index is variable 0 and y variable 1.
ZovKSRIntVarArray elementsOf(ZovManagerI& m, const Vars& v, std::int64_t n) {
  ZovKSRIntVarArray a(&m, n);
  for (std::int64_t i = 0; i < n; ++i) a[i] = v[static_cast<std::size_t>(i + 2)];
  return a;
}

// Each variable in turn posted over the whole integer range, then tied to its small domain: the
// index's bound moves over the whole range at once.
TEST(ElementTest, ConstraintsOverTheWidestVariableAgreeWithEnumeration) {
  for (int level : {ZovElementBasic, ZovElementLow, ZovElementMedium, ZovElementDefault}) {
    // Rebuilt for each level because the variable-array lambda copies it; the two constant-array
    // families don't depend on the level.
    const Family families[] = {
        equality("y == large[x]", &large),
        disequality("y != small[x]", &small),
        {"y == [e0, e1, e2][x]",
         5,
         -1,
         3,
         [level](ZovManagerI& m, const Vars& v, const Instance&) {
           return Cs{ZovKSRVarElementEq(v[1], elementsOf(m, v, 3), v[0], nullptr, level)};
         },
         [](const Assignment& s, const Instance&) { return s[0] >= 0 && s[0] < 3 && s[s[0] + 2] == s[1]; },
         Level::None,
         {}}};
    // At most the first three variables are widened: index, y and the first element. The
    // constant-array families have two, so the limit stops there.
    for (const Family& f : families)
      for (std::size_t i = 0; i < static_cast<std::size_t>(std::min(f.vars, 3)); ++i) {
        SCOPED_TRACE(std::string(f.name) + ", level " + std::to_string(level) + ", variable " + std::to_string(i));
        brute::check(brute::widened(f, i), 30, 8081 + i);
      }
  }
}

TEST(ElementTest, VariableArrayConstraintsAgreeWithEnumeration) {
  struct Case {
    const char* name;
    int level;
    Level reach;
  };
  for (const Case& c :
       {Case{"bounds (Basic)", ZovElementBasic, Level::None}, Case{"bounds (Low)", ZovElementLow, Level::None},
        Case{"domain (Medium)", ZovElementMedium, Level::Domain},
        Case{"domain (no solver)", ZovElementDefault, Level::Domain}}) {
    SCOPED_TRACE(c.name);
    int level = c.level;
    // The shared domain -1 .. 3 passes the three elements by one on each side, so bad indexes are
    // part of the enumeration.
    Family f{c.name,
             5,
             -1,
             3,
             [level](ZovManagerI& m, const Vars& v, const Instance&) {
               return Cs{ZovKSRVarElementEq(v[1], elementsOf(m, v, 3), v[0], nullptr, level)};
             },
             [](const Assignment& s, const Instance&) { return s[0] >= 0 && s[0] < 3 && s[s[0] + 2] == s[1]; },
             c.reach,
             {0, 1}};
    brute::check(f, sized(50, 150), 2024);
    brute::checkEveryWay(f, sized(3, 8), 2024 + 90001);
    brute::check(f, sized(15, 40), 2025, true);
    // With the index held to 0 .. 2 the predicate needs no range check, and the opposite differs
    // from the constraint in the comparison alone.
    Family opposite{c.name,
                    5,
                    0,
                    2,
                    [level](ZovManagerI& m, const Vars& v, const Instance&) {
                      return Cs{ZovKSRVarElementEq(v[1], elementsOf(m, v, 3), v[0], nullptr, level)->getOpposite()};
                    },
                    [](const Assignment& s, const Instance&) { return s[static_cast<std::size_t>(s[0] + 2)] != s[1]; },
                    Level::None,
                    {}};
    // The opposite is tried for the two bounds forms. Default is named separately so that it stays
    // out whatever its numeric value is.
    if (level < ZovElementMedium && level != ZovElementDefault) brute::check(opposite, sized(40, 100), 2026);
  }
}

TEST(ElementTest, VariableArrayExpressionsAgreeWithEnumerationBothWays) {
  struct Case {
    const char* name;
    std::int64_t n;
    int level;
  };
  for (const Case& c :
       {Case{"expression of 3 (Basic)", 3, ZovElementBasic}, Case{"variable of 5 (Basic)", 5, ZovElementBasic},
        Case{"variable of 3 (Medium)", 3, ZovElementMedium}}) {
    SCOPED_TRACE(c.name);
    // Statics can be read by lambdas that capture nothing, like the ones below. They are assigned
    // anew in each round, so a case must be checked before the next round starts.
    static std::int64_t n;
    static int level;
    n = c.n;
    level = c.level;
    // The index is 2x - 1 so that it covers -3 .. 3 over x in -1 .. 2.
    brute::ExprCase e{c.name,
                      static_cast<int>(n) + 1,
                      -1,
                      2,
                      [](const Vars& v, const Instance&) {
                        ZovManagerI& m = *v[0]->getManager();
                        ZovKSRIntVarArray a(&m, n);
                        for (std::int64_t i = 0; i < n; ++i) a[i] = v[static_cast<std::size_t>(i + 1)];
                        // Element i is variable i + 1, so the value at index 2x - 1 is variable
                        // 2x. For x = 1 that is index 1 and variable 2; x = 2 gives index 3, which
                        // exists with five elements but not with three.
                        return a.elementAt(ZovKSRIntExp::shifted(ZovKSRIntExp::timesConstant(2, v[0]), -1), level);
                      },
                      [](const Assignment& s, const Instance&) { return s[static_cast<std::size_t>(2 * s[0])]; },
                      [](const Assignment& s, const Instance&) { return 2 * s[0] - 1 >= 0 && 2 * s[0] - 1 < n; }};
    brute::checkExpression(e, 60, 31);
    brute::checkExpressionEveryWay(e, 6, 31 + 90001);
  }
}

// ---------------------------------------------------------------------------------------------
// Edge cases

class ElementEdgeTest : public ::testing::Test {
protected:
  ElementEdgeTest() { m.leaveEditMode(); }
  ZovManagerI m;
};

TEST_F(ElementEdgeTest, ExpressionBoundsAndNarrowing) {
  TestIntVar x(&m, 0, 2);
  ZovKSRIntExpI* e = elementArrayOf(m, {5, 7, 5}).elementAt(&x);
  EXPECT_EQ(e->getMin(), 5);
  EXPECT_EQ(e->getMax(), 7);
  // Value 7 stands at position 1 alone, so asking for 6 .. 7 leaves no other index.
  e->setRange(6, 7);
  EXPECT_TRUE(x.isFixed());
  EXPECT_EQ(x.getValue(), 1);

  // While the index can still leave the array, the expression gives the widest bounds instead of 5
  // .. 7; once no index is valid, asking for a bound fails.
  TestIntVar wide(&m, -1, 2);
  ZovKSRIntExpI* f = elementArrayOf(m, {5, 7, 5}).elementAt(&wide);
  EXPECT_EQ(f->getMin(), -ZovIntMax);
  EXPECT_EQ(f->getMax(), ZovIntMax);
  TestIntVar outside(&m, 3, 4);
  ZovKSRIntExpI* g = elementArrayOf(m, {5, 7, 5}).elementAt(&outside);
  EXPECT_THROW(g->getMin(), ZovKSRFailException);
}

TEST_F(ElementEdgeTest, ExpressionsAreSharedAndFoldFixedIndexes) {
  TestIntVar x(&m, 0, 2);
  ZovKSRIntExpI* e = elementArrayOf(m, {1, 2, 3}).elementAt(&x);
  // Sharing goes by content: the two arrays are built separately, yet the same index and values
  // give the same expression object.
  EXPECT_EQ(e, elementArrayOf(m, {1, 2, 3}).elementAt(&x));
  EXPECT_NE(e, elementArrayOf(m, {1, 2, 4}).elementAt(&x));
  TestIntVar fixed(&m, 1, 1);
  ZovKSRIntExpI* c = elementArrayOf(m, {1, 2, 3}).elementAt(&fixed);
  EXPECT_TRUE(c->isFixed());
  EXPECT_EQ(c->getValue(), 2);
}

TEST_F(ElementEdgeTest, ExpressionDisplay) {
  Values holes = {0, 2};
  TestIntVar x(&m, ZovIntValues{holes.data(), 2});
  TestIntVar one(&m, 0, 2);
  TestIntVar bad(&m, 5, 6, "x");
  ZovKSRIntExpI* withHoles = elementArrayOf(m, {1, 2, 3}).elementAt(&x);
  ZovKSRIntExpI* fixedLater = elementArrayOf(m, {1, 2, 3}).elementAt(&one);
  // The index is fixed after the expression was made, since one fixed beforehand would be folded
  // into a fixed expression, as the test above shows.
  one.setValue(1);
  // Positions 0 and 2 give 1 and 3, and the gap between them shows as two separate numbers.
  EXPECT_EQ(text(*withHoles), "ZovElem [1 3]");
  EXPECT_EQ(text(*fixedLater), "ZovElem 2");
  EXPECT_EQ(text(*elementArrayOf(m, {1, 2, 3}).elementAt(&bad)), "ZovElem Bad Index:" + text(bad) + ")");
}

TEST_F(ElementEdgeTest, MakerChoosesTheClassBySize) {
  TestIntVar x(&m, 0, 9), y(&m, 0, 9);
  EXPECT_TRUE(ZovKSRElementEq(&y, elementArrayOf(m, {}), &x)->isFalse());
  // Six entries are the last size for the static class and seven the first for the incremental
  // one, so the tests of incremental behaviour need arrays of seven or more.
  EXPECT_EQ(ZovKSRElementEq(&y, elementArrayOf(m, {1, 2, 3, 4, 5, 6}), &x)->getTypeInfo(),
            ZovTypeIndexOf<ZovKSRStaticElementEqI>());
  EXPECT_EQ(ZovKSRElementEq(&y, elementArrayOf(m, {1, 2, 3, 4, 5, 6, 7}), &x)->getTypeInfo(),
            ZovTypeIndexOf<ZovKSRIncrementalStaticElementEqI>());
  ZovKSRConstraintI* c = ZovKSRElementEq(&y, elementArrayOf(m, {3, 5, 7}), &x);
  EXPECT_EQ(text(*c), text(y) + " == [3 5 7 ][" + text(x) + "]");
}

TEST_F(ElementEdgeTest, IncrementalEqualityFollowsRings) {
  const Values a = {4, 9, 4, 4, 9, 1, 4};
  Values yValues = {4, 9};
  struct Step {
    const char* what;
    void (*act)(TestIntVar& x, TestIntVar& y);
    Values x, y;
  };
  // Value 4 stands at 0, 2, 3 and 6, and value 9 at 1 and 4. The first two steps go from y to x by
  // different changes; the third goes from x to y, which loses 4 when its last position is
  // removed.
  const Step steps[] = {
      {"y fixed to 4", [](TestIntVar&, TestIntVar& y) { y.setValue(4); }, {0, 2, 3, 6}, {4}},
      {"9 removed from y", [](TestIntVar&, TestIntVar& y) { y.removeValue(9); }, {0, 2, 3, 6}, {4}},
      {"positions of 4 removed",
       [](TestIntVar& x, TestIntVar&) {
         for (std::int64_t p : {0, 2, 3, 6}) x.removeValue(p);
       },
       {1, 4},
       {9}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    ZovManagerI local;
    local.leaveEditMode();
    TestIntVar x(&local, 0, 6);
    TestIntVar y(&local, ZovIntValues{yValues.data(), 2});
    local.add(ZovKSRElementEq(&y, elementArrayOf(local, a), &x));
    // Position 5 holds 1, which y can't take, so it goes at post.
    EXPECT_EQ(brute::domainOf(&x), (Values{0, 1, 2, 3, 4, 6}));
    s.act(x, y);
    EXPECT_EQ(brute::domainOf(&x), s.x);
    EXPECT_EQ(brute::domainOf(&y), s.y);
  }
}

TEST_F(ElementEdgeTest, AbsentValueLeavesAtFirstPropagation) {
  TestIntVar x(&m, 0, 6), y(&m, 0, 10);
  m.add(ZovKSRElementEq(&y, elementArrayOf(m, {4, 9, 4, 4, 9, 1, 4}), &x));
  EXPECT_EQ(brute::domainOf(&y), (Values{1, 4, 9}));
  y.removeValue(0);  // already gone: nothing changes
  EXPECT_EQ(x.getSize(), 7);
}

TEST_F(ElementEdgeTest, DisequalityWithFixedSides) {
  TestIntVar x(&m, 0, 2), y(&m, 5, 5);
  m.add(ZovKSRElementNeq(&y, elementArrayOf(m, {5, 6, 5}), &x));
  // Positions 0 and 2 hold the fixed 5 and are removed. In the second part the index is the fixed
  // side, and y2 loses the 5 at position 2 from the middle of its domain.
  EXPECT_EQ(brute::domainOf(&x), (Values{1}));
  TestIntVar x2(&m, 2, 2), y2(&m, 4, 6);
  m.add(ZovKSRElementNeq(&y2, elementArrayOf(m, {5, 6, 5}), &x2));
  EXPECT_EQ(brute::domainOf(&y2), (Values{4, 6}));
}

TEST_F(ElementEdgeTest, ConditionalOfAConstraintWithoutOppositeIsReported) {
  // This class defines no opposite, which the conditional needs in order to state when its second
  // branch applies.
  struct Plain : ZovKSRConstraintI {
    using ZovKSRConstraintI::ZovKSRConstraintI;
    void post() override {}
    void propagate() override {}
  };
  ThrowingReporter reporter;
  m.setErrorReporter(&reporter);
  TestIntVar a(&m, 0, 3), e(&m, 0, 3);
  // The report also writes to stderr; capturing it keeps the text for the check below, and each
  // capture must be closed by fetching the text.
  testing::internal::CaptureStderr();
  EXPECT_THROW(ZovKSRConstraintConditional(m.make<Plain>(&m), &a, &e), ReportedError);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("constraint without opposite"), std::string::npos);
}

// A class whose token equals a number that the equality-to-1 constraint once answered: the
// conditional maker must tell them apart by their run-time types.
TEST_F(ElementEdgeTest, ConditionalTellsConstraintClassesApartByTheirTypes) {
  struct Colliding : ZovKSRConstraintI {
    Colliding(ZovManagerI* m, ZovKSRIntVarI* x) : ZovKSRConstraintI(m), x(x) {}
    void post() override { x->whenValue(this); }
    // The class acts as x == 1: this sets the value, and makeOpposite supplies x == 0, so the
    // conditional has both sides.
    void propagate() override { x->setValue(1); }
    ZovKSRConstraintI* makeOpposite() override { return ZovKSREqCst(x, 0); }
    std::int64_t getTypeInfo() const override { return ZovTypeIndexOf<ZovEqOneI>() * 2 + 1; }
    ZovKSRIntVarI* x;
  };
  TestIntVar b(&m, 0, 1), y(&m, 0, 9);
  ZovKSRIntExpI* e = ZovKSRConstraintConditional(m.make<Colliding>(&m, &b), 7, 2);
  ASSERT_NE(e, nullptr);
  m.add(ZovKSREq(e, &y));
  // With b open either branch may hold, so y keeps 2 and 7; b = 1 settles the first branch and 7.
  EXPECT_EQ(brute::domainOf(&y), (Values{2, 7}));
  b.setValue(1);
  EXPECT_EQ(brute::domainOf(&y), (Values{7}));
}

// Without a reporter of its own the manager raises a constraint it cannot state to the caller.
TEST(ElementReportTest, ConditionalWithoutOppositeRaisesToTheCaller) {
  struct Plain : ZovKSRConstraintI {
    using ZovKSRConstraintI::ZovKSRConstraintI;
    void post() override {}
    void propagate() override {}
  };
  ZovManagerI m;
  m.leaveEditMode();
  TestIntVar a(&m, 0, 3), e(&m, 0, 3);
  testing::internal::CaptureStderr();
  try {
    ZovKSRConstraintConditional(m.make<Plain>(&m), &a, &e);
    // This doesn't leave the test as FAIL would, so the capture is still closed at the end.
    ADD_FAILURE() << "no exception";
  } catch (const KivCP::SolverErrorException& x) {
    EXPECT_EQ(x.getNumber(), 40);
    EXPECT_STREQ(x.getContext(), "constraint without opposite");
  }
  testing::internal::GetCapturedStderr();
}

// ---------------------------------------------------------------------------------------------
// Arrays of variables

TEST_F(ElementEdgeTest, VariableArrayElementAtChoosesByLevelAndSize) {
  ZovKSRIntVarArray three(&m, 3, 0, 9);
  TestIntVar two(&m, 2, 2), beyond(&m, 3, 3), x(&m, 0, 4);
  // A fixed index inside the array returns the element itself, with no new expression.
  EXPECT_EQ(three.elementAt(&two), three[2]);
  ZovKSRIntExpI* bad = three.elementAt(&beyond, ZovElementBasic);
  EXPECT_EQ(bad->getTypeInfo(), ZovTypeIndexOf<ZovGenElem>());
  EXPECT_THROW(bad->getMin(), ZovKSRFailException);
  // At Basic four elements stay an expression and five become a variable; at Medium even two
  // become one.
  EXPECT_EQ(ZovKSRIntVarArray(&m, 4, 0, 9).elementAt(&x, ZovElementBasic)->getTypeInfo(), ZovTypeIndexOf<ZovGenElem>());
  EXPECT_TRUE(ZovKSRIntVarArray(&m, 5, 0, 9).elementAt(&x, ZovElementBasic)->isVar());
  EXPECT_TRUE(ZovKSRIntVarArray(&m, 2, 0, 9).elementAt(&x, ZovElementMedium)->isVar());
  TestIntVar y(&m, 0, 9);
  EXPECT_EQ(ZovKSRVarElementEq(&y, three, &x, nullptr, ZovElementBasic)->getTypeInfo(),
            ZovTypeIndexOf<ZovRangeGenElemI>());
  EXPECT_EQ(ZovKSRVarElementEq(&y, three, &x, nullptr, ZovElementExtended)->getTypeInfo(),
            ZovTypeIndexOf<ZovGenElemI>());
  EXPECT_EQ(ZovKSRVarElementEq(&y, three, &x)->getTypeInfo(), ZovTypeIndexOf<ZovGenElemI>());
}

TEST_F(ElementEdgeTest, BoundsFormFixesTheOnlyMeetingPosition) {
  TestIntVar e0(&m, 0, 3), e1(&m, 5, 9), e2(&m, 2, 6), x(&m, 0, 2), y(&m, 7, 20);
  ZovKSRIntVarArray a(&m, 3);
  a[0] = &e0, a[1] = &e1, a[2] = &e2;
  m.add(ZovKSRVarElementEq(&y, a, &x, nullptr, ZovElementBasic));
  // y starts at 7, above the maxima 3 of e0 and 6 of e2, so position 1 is left. Then y and e1 are
  // both cut to their common part: 7 .. 20 with 5 .. 9 gives 7 .. 9.
  EXPECT_EQ(brute::domainOf(&x), (Values{1}));
  EXPECT_EQ(y.getMin(), 7);
  EXPECT_EQ(y.getMax(), 9);
  EXPECT_EQ(e1.getMin(), 7);
  EXPECT_EQ(e1.getMax(), 9);
}

TEST_F(ElementEdgeTest, DomainFormRepairsSupports) {
  Values d0 = {1, 3}, d1 = {2, 4}, dy = {3, 4};
  TestIntVar e0(&m, ZovIntValues{d0.data(), 2}), e1(&m, ZovIntValues{d1.data(), 2}), x(&m, 0, 1);
  TestIntVar y(&m, ZovIntValues{dy.data(), 2});
  ZovKSRIntVarArray a(&m, 2);
  a[0] = &e0, a[1] = &e1;
  m.add(ZovKSRVarElementEq(&y, a, &x, nullptr, ZovElementMedium));
  // Value 3 is met by e0 and 4 by e1, so each index supports one value of y. Removing 3 takes away
  // what index 0 rested on, which fixes x to 1 and cuts e1 to 4.
  EXPECT_EQ(brute::domainOf(&x), (Values{0, 1}));
  EXPECT_EQ(brute::domainOf(&y), (Values{3, 4}));
  y.removeValue(3);
  EXPECT_EQ(brute::domainOf(&x), (Values{1}));
  EXPECT_EQ(brute::domainOf(&e1), (Values{4}));
}

TEST_F(ElementEdgeTest, FixedIndexInTheDomainFormJoinsTheDomains) {
  Values d0 = {1, 3, 5, 7}, dy = {0, 1, 2, 3, 5};
  TestIntVar e0(&m, ZovIntValues{d0.data(), 4}), e1(&m, 0, 9), x(&m, 0, 1);
  TestIntVar y(&m, ZovIntValues{dy.data(), 5});
  ZovKSRIntVarArray a(&m, 2);
  a[0] = &e0, a[1] = &e1;
  m.add(ZovKSRVarElementEq(&y, a, &x, nullptr, ZovElementMedium));
  // Until now e1, open over 0 .. 9, supported each value of y. With index 0 chosen y must equal
  // e0, and both shrink to the common {1, 3, 5}.
  x.setValue(0);
  EXPECT_EQ(brute::domainOf(&y), (Values{1, 3, 5}));
  EXPECT_EQ(brute::domainOf(&e0), (Values{1, 3, 5}));
  y.removeValue(3);
  EXPECT_EQ(brute::domainOf(&e0), (Values{1, 5}));
}

TEST_F(ElementEdgeTest, OppositeOfTheBoundsFormIsADisequalityWithANewElement) {
  ZovKSRIntVarArray a(&m, 3, 0, 4);
  TestIntVar x(&m, 0, 2), y(&m, 0, 9);
  ZovKSRConstraintI* c = ZovKSRVarElementEq(&y, a, &x, nullptr, ZovElementBasic);
  ZovKSRConstraintI* o = c->getOpposite();
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(o->getTypeInfo(), ZovTypeIndexOf<ZovKSRNeqConstraint>());
}

}  // namespace
