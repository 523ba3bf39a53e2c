// The presolve passes, one table of cases per pass.
#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <random>

#include "presolve_support.h"
#include "zovp/la/la_search.h"

using Passes = PresolveFixture;

namespace {
// Gives null for anything but a constant, so that a test can assert on the result before reading a
// value. The operation code is what makes the cast valid.
const ZovLaConstant* constantOf(const ZovLaObject* o) {
  return o->getOpCode() == ZovLaOp_Constant ? static_cast<const ZovLaConstant*>(o) : nullptr;
}
}  // namespace

// ---- linear normaliser ----------------------------------------------------------------------

TEST_F(Passes, NormaliserDecidesConstantComparisons) {
  ZovLaIntVar* x = var("x", 0, 10);
  // x + 2 >= x + 5 reads (x + 5) - (x + 2) <= 0: the constant 3, no term.
  add(ZovLaGreaterOrEqual::make(&m, ZovLaPlus::make(&m, x, c(2)), ZovLaPlus::make(&m, x, c(5))));
  run<ZovLaLinearConstraintNormalizer>();
  // 3 <= 0 cannot hold, so the comparison is replaced by False() and the model is also marked
  // inconsistent; both effects are checked.
  EXPECT_EQ(constraints(), (std::vector<std::string>{"False()"}));
  EXPECT_FALSE(m.isConsistent());
}

// The zero coefficient removes the product, although x * y is not linear, and 1 == 1 remains. The
// constraint disappears altogether instead of leaving a True() behind.
TEST_F(Passes, NormaliserDropsAComparisonThatAlwaysHolds) {
  ZovLaIntVar* x = var("x", 0, 10);
  ZovLaIntVar* y = var("y", 0, 10);
  // 0 * (x * y) + 1 == 1
  add(ZovLaEqual::make(&m, ZovLaPlus::make(&m, ZovLaTimes::make(&m, c(0), ZovLaTimes::make(&m, x, y)), c(1)), c(1)));
  run<ZovLaLinearConstraintNormalizer>();
  EXPECT_TRUE(constraints().empty());
  EXPECT_TRUE(m.isConsistent());
}

// Bounds are rounded inwards for integers: 2x + 3 <= 10 gives x <= 3.5, so 3, and 1 <= 2w <= 5
// gives 0.5 <= w <= 2.5, so [1..2]. Removing 4 works for e, whose domain is a list of values, but
// r is an interval with 4 strictly inside it, so its Diff has to stay.
TEST_F(Passes, NormaliserTurnsOneVariableConstraintsIntoDomains) {
  ZovLaIntVar* x = var("x", 0, 100);
  ZovLaIntVar* e = var("e", {1, 4, 6});
  ZovLaIntVar* r = var("r", 0, 10);
  ZovLaIntVar* w = var("w", -10, 10);
  add(ZovLaLessOrEqual::make(&m, ZovLaPlus::make(&m, ZovLaTimes::make(&m, c(2), x), c(3)), c(10)));
  add(ZovLaDiff::make(&m, e, c(4)));
  add(ZovLaDiff::make(&m, r, c(4)));
  add(ZovLaRange::make(&m, ZovLaTimes::make(&m, c(2), w), 1, 5));
  run<ZovLaLinearConstraintNormalizer>();
  EXPECT_EQ(domain(x), "[0..3]");
  EXPECT_EQ(domain(e), "{1 6}");
  EXPECT_EQ(domain(r), "[0..10]");
  EXPECT_EQ(domain(w), "[1..2]");
  EXPECT_EQ(constraints(), (std::vector<std::string>{"Diff(r, 4)"}));
  EXPECT_TRUE(m.isConsistent());
}

TEST_F(Passes, NormaliserRebuildsLinearForms) {
  ZovLaIntVar* x = var("x", 0, 9);
  ZovLaIntVar* y = var("y", 0, 9);
  ZovLaIntVar* z = var("z", 0, 9);
  ZovLaIntVar* w = var("w", 0, 9);
  ZovLaIntVar* a = var("a", 0, 1);
  ZovLaIntVar* b = var("b", 0, 1);
  ZovLaIntVar* d = var("d", 0, 1);
  auto times = [&](double k, ZovLaObject* o) { return ZovLaTimes::make(&m, c(k), o); };
  // Each operand is made before the next, so that the constant comes last.
  ZovLaObject* sum = times(3, x);
  // Nesting these calls would leave the order in which the operands are made to the compiler,
  // because C++ does not fix the order of evaluation of arguments, and the expected texts depend
  // on that order.
  sum = ZovLaPlus::make(&m, sum, times(3, y));
  sum = ZovLaPlus::make(&m, sum, times(3, z));
  sum = ZovLaPlus::make(&m, sum, w);
  add(ZovLaEqual::make(&m, sum, c(7)));
  ZovLaObject* pb = times(2, a);
  pb = ZovLaPlus::make(&m, pb, times(3, b));
  pb = ZovLaPlus::make(&m, pb, d);
  add(ZovLaLessOrEqual::make(&m, pb, c(4)));
  run<ZovLaLinearConstraintNormalizer>();
  std::vector<std::string> out = constraints();
  // A fatal assertion, because the lines below index out and would read past its end if a
  // constraint were missing. The other tests guard their indexing in the same way.
  ASSERT_EQ(out.size(), 2u);
  // w + 3 * (x + y + z) == 7, the three equal coefficients in one sum.
  EXPECT_EQ(out[0], "Equal(Plus(w, Times(Sum((z, y, x)), 3)), 7)");
  // A scalar product over the 0-1 variables in the order the expansion met them.
  EXPECT_EQ(out[1], "LessOrEqual(ScalProd([3 2 1], (b, a, d)), 4)");
}

// A knapsack as users write it: the weight a row over the 0-1 variables, the value maximised a
// shared linear expression rebuilt with the items of one value summed (three or more of them), the
// others kept one by one, the coefficients ascending.
TEST_F(Passes, NormaliserRebuildsAKnapsack) {
  const int weights[] = {4, 5, 6, 7, 8, 9};
  // The value 10 occurs three times (a, c, e), 20 twice (d, f) and 30 once (b), so just one group
  // is large enough for a Sum and the 20 appears twice in the expected coefficients.
  const int values[] = {10, 30, 10, 20, 10, 20};
  const char* names[] = {"a", "b", "c", "d", "e", "f"};
  ZovLaObject* weight = nullptr;
  ZovLaObject* value = nullptr;
  for (int i = 0; i < 6; ++i) {
    ZovLaIntVar* x = var(names[i], 0, 1);
    ZovLaObject* w = ZovLaTimes::make(&m, c(weights[i]), x);
    ZovLaObject* v = ZovLaTimes::make(&m, c(values[i]), x);
    // Null marks the first item, which starts the sum by itself; adding it to a constant 0 would
    // put an extra term into the expression.
    weight = weight ? ZovLaPlus::make(&m, weight, w) : w;
    value = value ? ZovLaPlus::make(&m, value, v) : v;
  }
  add(ZovLaLessOrEqual::make(&m, weight, c(20)));
  add(ZovLaObjective::makeSimple(&m, 0, value));
  run<ZovLaLinearConstraintNormalizer>();
  const std::vector<std::string> out = constraints();
  ASSERT_EQ(out.size(), 2u);
  // The objective keeps its place; the row is a new constraint. The expansion meets the terms
  // last first.
  EXPECT_EQ(out[0], "Objective(ScalProd([10 20 20 30], (Sum((e, c, a)), f, d, b)))");
  EXPECT_EQ(out[1], "LessOrEqual(ScalProd([9 8 7 6 5 4], (f, e, d, c, b, a)), 20)");
}

// A comparison already in its normal form is kept as it is (the same object at the same index,
// nothing new made); one in another order, under another operator or with a name of its own is
// rebuilt, as before.
TEST_F(Passes, NormaliserKeepsAComparisonInNormalForm) {
  // One comparison over x and y: how to make it, whether it gets a name, whether the pass must
  // keep the object, and the text expected afterwards. The text alone does not decide the matter,
  // since a rebuilt Diff(x, y) prints like a kept one.
  struct Case {
    const char* text;
    std::function<ZovLaObject*(ZovLaModel&, ZovLaObject*, ZovLaObject*)> make;
    bool named;
    bool kept;
    const char* after;
  };
  const Case cases[] = {
      {"x != y", [](ZovLaModel& m, ZovLaObject* x, ZovLaObject* y) { return ZovLaDiff::make(&m, x, y); }, false, true,
       "Diff(x, y)"},
      {"x == y", [](ZovLaModel& m, ZovLaObject* x, ZovLaObject* y) { return ZovLaEqual::make(&m, x, y); }, false, true,
       "Equal(x, y)"},
      {"x >= y", [](ZovLaModel& m, ZovLaObject* x, ZovLaObject* y) { return ZovLaGreaterOrEqual::make(&m, x, y); },
       false, true, "GreaterOrEqual(x, y)"},
      {"y != x in that order",
       [](ZovLaModel& m, ZovLaObject* x, ZovLaObject* y) { return ZovLaDiff::makeInOrder(&m, y, x); }, false, false,
       "Diff(x, y)"},
      {"x <= y", [](ZovLaModel& m, ZovLaObject* x, ZovLaObject* y) { return ZovLaLessOrEqual::make(&m, x, y); }, false,
       false, "GreaterOrEqual(y, x)"},
      {"x != y named", [](ZovLaModel& m, ZovLaObject* x, ZovLaObject* y) { return ZovLaDiff::make(&m, x, y); }, true,
       false, "Diff(x, y)"},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.text);
    // Each case needs its own model, since the object indices and user counts checked below would
    // otherwise include earlier cases.
    PresolveWorld w;
    ZovLaIntVar* x = w.var("x", 0, 3);
    ZovLaIntVar* y = w.var("y", 0, 3);
    ZovLaObject* k = w.add(t.make(w.m, x, y));
    if (t.named) w.m.setName(k, "k");
    // Both numbers are taken before the pass: the index finds the object again without following a
    // pointer that may be stale, and the next index shows whether anything new was made.
    const std::int64_t index = k->getIndex();
    const std::int64_t next = w.m.getNextIndex();
    w.run<ZovLaLinearConstraintNormalizer>();
    EXPECT_EQ(w.constraints(), (std::vector<std::string>{t.after}));
    // Kept: the object stays at its index and no object was made after it.
    const ZovLaObject* there = w.m.getObject(index);
    EXPECT_EQ(there != nullptr && there->isAdded() && w.m.getNextIndex() == next, t.kept);
    // One use of x and one of y. A replaced comparison that still held on to its operands would
    // raise the total above 2.
    EXPECT_EQ(x->getUserCount() + y->getUserCount(), 2);
  }
}

// For an integer, x < 2.5 is the same as x <= 2. A float has no largest value below 2.5, so the
// bound stays at 2.5 and just the strictness is dropped. Inside the Or neither comparison has to
// hold, so neither may be moved into a domain.
TEST_F(Passes, NormaliserRoundsStrictComparisonsInsideExpressions) {
  ZovLaIntVar* x = var("x", 0, 9);
  ZovLaFloatVar* f = m.addFloatVar(0, 9, "f");
  ZovLaObject* onX = ZovLaLess::make(&m, x, c(2.5));
  ZovLaObject* onF = ZovLaLess::make(&m, f, c(2.5));
  add(ZovLaOr::make(&m, onX, onF));
  run<ZovLaLinearConstraintNormalizer>();
  EXPECT_EQ(constraints(), (std::vector<std::string>{"Or(LessOrEqual(x, 2), LessOrEqual(f, 2.5))"}));
}

// Treating f / 0 as f times a coefficient would need 1 / 0 and bring an infinity into the linear
// form. The division therefore has to survive as a term of its own.
TEST_F(Passes, NormaliserNeverDividesByZero) {
  ZovLaFloatVar* f = m.addFloatVar(0, 9, "f");
  ZovLaFloatVar* g = m.addFloatVar(0, 9, "g");
  add(ZovLaLessOrEqual::make(&m, ZovLaPlus::make(&m, ZovLaFloatDiv::make(&m, f, c(0)), g), c(4)));
  run<ZovLaLinearConstraintNormalizer>();
  std::vector<std::string> out = constraints();
  ASSERT_EQ(out.size(), 1u);
  EXPECT_NE(out[0].find("FloatDiv(f, 0)"), std::string::npos) << out[0];
  EXPECT_EQ(out[0].find("inf"), std::string::npos) << out[0];
}

// ---- bound reduction and equality concentration ---------------------------------------------

TEST_F(Passes, BoundReductionMovesTopLevelBoundsIntoDomains) {
  ZovLaIntVar* x = var("x", 0, 10);
  ZovLaIntVar* y = var("y", 0, 10);
  ZovLaIntVar* d = var("d", 0, 10);
  ZovLaIntVar* u = var("u", 0, 5);
  ZovLaIntVar* i = var("i", -5, 5);
  ZovLaIntVar* v = var("v", 0, 10);
  ZovLaFloatVar* f = m.addFloatVar(0, 10, "f");
  add(ZovLaGreaterOrEqual::make(&m, x, c(2.5)));
  add(ZovLaGreater::make(&m, c(7), y));
  add(ZovLaDiff::make(&m, d, c(3)));
  add(ZovLaIntMember::make(&m, u, ints({4, 1, 4, 9})));
  add(ZovLaEqual::make(&m, ZovLaIntElement::make(&m, i, ints({5, 3, 5})), v));
  add(ZovLaLess::make(&m, f, c(2.5)));
  run<ZovLaBoundReductionTransformer>();
  EXPECT_EQ(domain(x), "[3..10]");
  EXPECT_EQ(domain(y), "[0..6]");
  EXPECT_EQ(domain(u), "{1 4}");
  EXPECT_EQ(domain(v), "{3 5}");
  EXPECT_EQ(domain(i), "[0..2]");
  EXPECT_EQ(f->getMax(), 2.5);
  // The element constraint stays although both domains were narrowed, since the domains do not say
  // which index goes with which value. The Diff stays because 3 lies inside the interval of d.
  EXPECT_EQ(constraints(), (std::vector<std::string>{"Diff(d, 3)", "Equal(v, IntElement(i, [5 3 5]))"}));
}

// The table narrows the bounds alone: x takes 1 or 3, yet its domain becomes [1..3] with 2 still
// inside. The two counts of the distribute lie in [0..2] because two variables are counted, and t
// has three entries to choose from.
TEST_F(Passes, BoundReductionNarrowsTableDistributeAndTableElementVariables) {
  ZovLaIntVar* x = var("x", -10, 10);
  ZovLaIntVar* y = var("y", -10, 10);
  add(ZovLaAllowedAssignments::make(&m, array({x, y}), tuples({{1, 7}, {3, -2}})));
  ZovLaIntVar* n0 = var("n0", -3, 9);
  ZovLaIntVar* n1 = var("n1", -3, 9);
  add(ZovLaDistribute::make(&m, array({n0, n1}), array({x, y})));
  ZovLaIntVar* t = var("t", 0, 9);
  ZovLaIntVar* j = var("j", -4, 9);
  add(ZovLaTableElement::make(&m, t, ints({2, 8, 2}), j));
  run<ZovLaBoundReductionTransformer>();
  EXPECT_EQ(domain(x), "[1..3]");
  EXPECT_EQ(domain(y), "[-2..7]");
  EXPECT_EQ(domain(n0), "[0..2]");
  EXPECT_EQ(domain(n1), "[0..2]");
  EXPECT_EQ(domain(t), "[0..2]");
  EXPECT_EQ(domain(j), "{2 8}");
  // None of the three constraints may go, because the narrowed domains allow more combinations
  // than the constraints do.
  EXPECT_EQ(constraints().size(), 3u);
}

// x cannot exceed 10, so x >= 11 leaves no value. The pass has to report that through the
// consistency flag.
TEST_F(Passes, BoundReductionThatEmptiesADomainMakesTheModelInconsistent) {
  ZovLaIntVar* x = var("x", 0, 10);
  add(ZovLaGreaterOrEqual::make(&m, x, c(11)));
  run<ZovLaBoundReductionTransformer>();
  EXPECT_FALSE(m.isConsistent());
}

// The survivor must satisfy both domains: [0..10] and [3..20] meet in [3..10]. The equality itself
// disappears, and the constraints that already used x are left as they are.
TEST_F(Passes, EqualityConcentrationKeepsOneOfTwoEqualVariables) {
  ZovLaIntVar* x = freeVar("x", 0, 10);
  ZovLaIntVar* y = freeVar("y", 3, 20);
  add(ZovLaEqual::make(&m, x, y));
  add(ZovLaLessOrEqual::make(&m, x, c(8)));
  add(ZovLaGreaterOrEqual::make(&m, x, c(1)));
  // The index is read now because y is expected to be gone after the pass, so y itself must not be
  // used then.
  std::int64_t yIndex = y->getIndex();
  run<ZovLaEqualityConcentrator>();
  EXPECT_EQ(m.getObject(yIndex), nullptr);
  EXPECT_EQ(domain(x), "[3..10]");
  EXPECT_EQ(constraints(), (std::vector<std::string>{"LessOrEqual(x, 8)", "GreaterOrEqual(x, 1)"}));
}

TEST_F(Passes, EqualityConcentrationKeepsTheKeptVariableAndTurnsXEqualsXTrue) {
  ZovLaIntVar* x = freeVar("x", 0, 10);
  ZovLaIntVar* y = freeVar("y", 3, 20);
  // This reverses the choice made in the test above: y is marked to be kept, so x is the one
  // replaced and y takes the common domain.
  m.keepObject(y);
  std::int64_t xIndex = x->getIndex();
  add(ZovLaEqual::make(&m, x, y));
  ZovLaIntVar* z = var("z", 0, 4);
  // An equality between a variable and itself says nothing. It becomes True() and stays in the
  // list, whereas x == y leaves no constraint.
  add(ZovLaEqual::make(&m, z, z));
  run<ZovLaEqualityConcentrator>();
  EXPECT_EQ(m.getObject(xIndex), nullptr);
  EXPECT_EQ(domain(y), "[3..10]");
  EXPECT_EQ(constraints(), (std::vector<std::string>{"True()"}));
}

// ---- table-constraint reifier ---------------------------------------------------------------

TEST_F(Passes, TableUsedInsideASumBecomesAZeroOneVariableTiedByExtendedTables) {
  ZovLaIntVar* x = var("x", 0, 9);
  ZovLaIntVar* y = var("y", 0, 9);
  ZovLaIntVar* w = var("w", 0, 9);
  ZovLaObject* table = ZovLaAllowedAssignments::make(&m, array({x, y}), tuples({{1, 2}, {3, 4}}));
  add(ZovLaGreaterOrEqual::make(&m, ZovLaPlus::make(&m, table, w), c(1)));
  run<ZovLaTableCtReifier>();
  std::vector<std::string> out = constraints();
  ASSERT_EQ(out.size(), 5u);
  EXPECT_EQ(out[0], "GreaterOrEqual(Plus(w, var[0..1]), 1)");
  EXPECT_EQ(out[1], "AllowedAssignments((var{0 1 3}, var{1 2 4}, var[0..1]), TupleSet([1 2 1], [3 4 1], [0 1 0]))");
  // The auxiliary variable holds the values of its column and the escape: column 1, 3 with escape
  // 0 here, and column 2, 4 with escape 1 on the next line.
  EXPECT_EQ(out[2], "EqualOrEscape(x, var{0 1 3}, 0)");
  EXPECT_EQ(out[3], "EqualOrEscape(y, var{1 2 4}, 1)");
  EXPECT_EQ(out[4], "ForbiddenAssignments((x, y, var[0..1]), TupleSet([1 2 0], [3 4 0]))");
  // One variable b throughout.
  ZovLaObject* b = nullptr;
  for (ZovLaModel::AddedObjectIterator it(m, ZovLaOp_ForbiddenAssignments); it.ok(); ++it)
    b = (*it)->getArgument(0)->getArgument(2);
  ASSERT_NE(b, nullptr);
  // The three users are the sum and the variable arrays of the two tables. A second variable made
  // for one of them would lower this count.
  EXPECT_EQ(b->getUserCount(), 3);
}

// Nothing belongs to an empty set, so the allowed table is false and its variable is fixed to 0,
// while the forbidden table holds and its variable is fixed to 1. No tables or auxiliary variables
// are needed, which leaves two sums and two equalities.
TEST_F(Passes, ReifiedTablesOverEmptySetsAreFixed) {
  ZovLaIntVar* x = var("x", 0, 9);
  ZovLaIntVar* w = var("w", 0, 9);
  ZovLaObject* none = tuples({});
  ZovLaObject* allowed = ZovLaAllowedAssignments::make(&m, array({x}), none);
  ZovLaObject* forbidden = ZovLaForbiddenAssignments::make(&m, array({x}), none);
  add(ZovLaGreaterOrEqual::make(&m, ZovLaPlus::make(&m, allowed, w), c(1)));
  add(ZovLaGreaterOrEqual::make(&m, ZovLaPlus::make(&m, forbidden, w), c(1)));
  run<ZovLaTableCtReifier>();
  std::vector<std::string> out = constraints();
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(out[2], "Equal(var[0..1], 0)");
  EXPECT_EQ(out[3], "Equal(var[0..1], 1)");
}

TEST_F(Passes, TablesOverOneSetShareTheExtendedSets) {
  ZovLaIntVar* x = var("x", 0, 9);
  ZovLaIntVar* y = var("y", 0, 9);
  ZovLaIntVar* w = var("w", 0, 9);
  ZovLaObject* set = tuples({{1, 2}, {3, 4}});
  ZovLaObject* t1 = ZovLaAllowedAssignments::make(&m, array({x, y}), set);
  // The variables are in another order, so the two tables are different constraints; what they
  // have in common is the tuple set object.
  ZovLaObject* t2 = ZovLaAllowedAssignments::make(&m, array({y, x}), set);
  add(ZovLaGreaterOrEqual::make(&m, ZovLaPlus::make(&m, t1, w), c(1)));
  add(ZovLaGreaterOrEqual::make(&m, ZovLaPlus::make(&m, t2, w), c(1)));
  run<ZovLaTableCtReifier>();
  // The given set went with the reified constraints; T0 and T1 were made once.
  EXPECT_EQ(m.getOpCodeCount(ZovLaOp_TupleSet), 2u);
}

// A table on top level simply has to hold, and no expression asks for its truth value, so there is
// no reason for a 0-1 variable.
TEST_F(Passes, TablesOnlyOnTopLevelAreLeftAlone) {
  ZovLaIntVar* x = var("x", 0, 9);
  ZovLaIntVar* y = var("y", 0, 9);
  add(ZovLaAllowedAssignments::make(&m, array({x, y}), tuples({{1, 2}})));
  run<ZovLaTableCtReifier>();
  EXPECT_EQ(constraints(), (std::vector<std::string>{"AllowedAssignments((x, y), TupleSet([1 2]))"}));
}

// ---- Boolean and neutral-element passes -----------------------------------------------------

TEST_F(Passes, MaximumOfTenZeroOneTermsBecomesAVariableWithTwoLinks) {
  struct Case {
    int op;
    int n;
    bool rewritten;
  };
  for (Case k : {Case{ZovLaOp_Max, 10, true}, Case{ZovLaOp_Max, 9, false}, Case{ZovLaOp_Min, 12, true}}) {
    SCOPED_TRACE(testing::Message() << ZovLaFunctionCodeNames[k.op] << " over " << k.n);
    PresolveWorld f;
    std::vector<ZovLaObject*> terms;
    for (int i = 0; i < k.n; ++i) terms.push_back(f.var(("b" + std::to_string(i)).c_str(), 0, 1));
    ZovLaObject* terms_array = f.array(terms);
    // Both branches are cast to the base class because the conditional operator needs one common
    // type.
    ZovLaObject* extremum = k.op == ZovLaOp_Max ? static_cast<ZovLaObject*>(ZovLaMax::make(&f.m, terms_array))
                                                : static_cast<ZovLaObject*>(ZovLaMin::make(&f.m, terms_array));
    ZovLaIntVar* w = f.var("w", 0, 9);
    f.add(ZovLaLessOrEqual::make(&f.m, ZovLaPlus::make(&f.m, extremum, w), f.c(5)));
    f.run<ZovLaBooleanTransformer>();
    std::vector<std::string> out = f.constraints();
    if (!k.rewritten) {
      // The untouched case in the table is a maximum, so looking for Max( is enough here.
      EXPECT_EQ(out.size(), 1u);
      EXPECT_NE(out[0].find("Max("), std::string::npos);
      continue;
    }
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0], "LessOrEqual(Plus(var[0..1], w), 5)");
    // This sum is made after the pass and never added. It serves to print the same array as the
    // links do, so the long list of names need not be written out.
    std::string sum = f.describe(ZovLaSum::make(&f.m, terms_array));
    std::string n = std::to_string(k.n);
    if (k.op == ZovLaOp_Max) {
      EXPECT_EQ(out[1], "GreaterOrEqual(" + sum + ", var[0..1])");
      EXPECT_EQ(out[2], "LessOrEqual(" + sum + ", Times(var[0..1], " + n + "))");
    } else {
      EXPECT_EQ(out[1], "Less(" + sum + ", Plus(var[0..1], " + n + "))");
      EXPECT_EQ(out[2], "GreaterOrEqual(" + sum + ", Times(var[0..1], " + n + "))");
    }
  }
}

TEST_F(Passes, MaximumWithATermBeyondZeroOneIsLeftAlone) {
  std::vector<ZovLaObject*> terms;
  for (int i = 0; i < 9; ++i) terms.push_back(var(("b" + std::to_string(i)).c_str(), 0, 1));
  // The tenth term brings the array up to the required length, so its domain is what prevents the
  // rewriting. With t = 2 the maximum is 2, which no 0-1 variable can stand for.
  terms.push_back(var("t", 0, 2));
  add(ZovLaGreaterOrEqual::make(&m, ZovLaMax::make(&m, array(terms)), c(1)));
  run<ZovLaBooleanTransformer>();
  ASSERT_EQ(constraints().size(), 1u);
  // Searching backwards from position 0 can match just at the start, so a result of 0 means that
  // the text begins with this prefix.
  EXPECT_EQ(constraints()[0].rfind("GreaterOrEqual(Max(", 0), 0u);
}

TEST_F(Passes, AggregatesOverEmptyArraysBecomeTheirNeutralValues) {
  constexpr double Infinity = std::numeric_limits<double>::infinity();
  ZovLaIntVar* x = var("x", 0, 9);
  ZovLaObject* noInts = array({});
  // Also empty, but typed as an array of float expressions. The type decides which neutral value
  // appears: infinities for floats, the largest and smallest integers for integer arrays.
  ZovLaObject* noFloats = ZovLaObjectArray::makeTyped(&m, 0, nullptr, ZovLaType_FloatExprArray);
  ZovLaObject* parts[] = {
      ZovLaMin::make(&m, noInts),   ZovLaMin::make(&m, noFloats), ZovLaMax::make(&m, noInts),
      ZovLaMax::make(&m, noFloats), ZovLaSum::make(&m, noInts),   ZovLaScalProd::make(&m, ints({}), noInts),
  };
  // The comparisons are remembered as objects, since the pass is expected to replace their first
  // argument in place.
  std::vector<ZovLaObject*> comparisons;
  for (ZovLaObject* part : parts) comparisons.push_back(add(ZovLaLessOrEqual::make(&m, part, x)));
  run<ZovLaNeutralElementTransformer>();
  // In the same order as parts. The minimum of nothing is the largest value, so that combining it
  // with another number gives that number; a maximum is the reverse, and sums give 0.
  const double expected[] = {9007199254740991.0, Infinity, -9007199254740991.0, -Infinity, 0, 0};
  for (std::size_t i = 0; i < comparisons.size(); ++i) {
    const ZovLaConstant* constant = constantOf(comparisons[i]->getArgument(0));
    ASSERT_NE(constant, nullptr) << i;
    EXPECT_EQ(constant->getValue(), expected[i]) << i;
  }
}

// ---- degrees --------------------------------------------------------------------------------

TEST_F(Passes, DegreesCountThePathsFromTheTopLevel) {
  ZovLaIntVar* x = var("x", 0, 9);
  ZovLaIntVar* y = var("y", 0, 9);
  ZovLaIntVar* z = var("z", 0, 9);
  ZovLaIntVar* lonely = var("lonely", 0, 9);
  add(ZovLaLessOrEqual::make(&m, ZovLaPlus::make(&m, x, y), c(3)));
  add(ZovLaGreaterOrEqual::make(&m, ZovLaMinus::make(&m, x, y), c(0)));
  add(ZovLaEqual::make(&m, ZovLaTimes::make(&m, z, z), c(4)));
  run<ZovLaDegreeCalculator>();
  // There is one entry more than there are objects indices in use.
  EXPECT_EQ(stats.valueCount, m.getNextIndex() + 1);
  EXPECT_EQ(stats.getDegree(x->getIndex()), 2);
  EXPECT_EQ(stats.getDegree(y->getIndex()), 2);
  EXPECT_EQ(stats.getDegree(z->getIndex()), 2);
  EXPECT_EQ(stats.getDegree(lonely->getIndex()), 1);
}

// The sum s has three users, each worth 1. x and y have s as their single user and take over its
// degree, so they get 3 and not 1.
TEST_F(Passes, DegreesOfASharedSubExpression) {
  ZovLaIntVar* x = var("x", 0, 9);
  ZovLaIntVar* y = var("y", 0, 9);
  ZovLaObject* s = ZovLaPlus::make(&m, x, y);
  add(ZovLaLessOrEqual::make(&m, s, c(3)));
  add(ZovLaGreaterOrEqual::make(&m, s, c(1)));
  add(ZovLaDiff::make(&m, s, c(2)));
  run<ZovLaDegreeCalculator>();
  EXPECT_EQ(stats.getDegree(s->getIndex()), 3);
  EXPECT_EQ(stats.getDegree(x->getIndex()), 3);
  EXPECT_EQ(stats.getDegree(y->getIndex()), 3);
}

TEST_F(Passes, DegreesOfAModelWithoutTopLevelObjectsAreZero) {
  // A free variable is not added to the top level, unlike one made by var, so no path reaches it.
  freeVar("x", 0, 9);
  run<ZovLaDegreeCalculator>();
  ASSERT_EQ(stats.valueCount, 2);
  for (std::int64_t i = 0; i < stats.valueCount; ++i) EXPECT_EQ(stats.getDegree(i), 0);
}

namespace {
// Degrees by their definition, walking up the users lists: an added object without users counts 1;
// another object is done when it has users and all of them are done, and then its degree is the sum
// of theirs, one per entry of its users list; an object never done has degree 0.
struct PassesDegreeReference {
  std::map<const ZovLaObject*, std::int64_t> memo;  // -1: never done
  // Works recursively from an object to its users and stores each result, so a shared expression
  // is computed once. It ends because an expression is made after its operands, so no object can
  // be its own user.
  std::int64_t of(const ZovLaObject* o) {
    if (auto found = memo.find(o); found != memo.end()) return found->second;
    std::int64_t d = 0;
    if (o->getUserCount() == 0) {
      // An object that is neither used nor stated starts the -1, which then passes down to its
      // operands.
      d = o->isAdded() ? 1 : -1;
    } else {
      // One user that is never done is enough to settle the result, so the loop stops as soon as d
      // is negative. An operand used twice by one expression meets that user twice and adds its
      // degree twice.
      for (std::int64_t u = 0; u < o->getUserCount() && d >= 0; ++u) {
        const std::int64_t du = of(o->getUser(u));
        d = du < 0 ? -1 : d + du;
      }
    }
    memo[o] = d;
    return d;
  }
};
}  // namespace

// Random shared expressions over a few variables, some stated, some left without a user that is
// ever done (an expression nobody states, or a user of one): the degree of every object is the one
// its definition gives.
TEST_F(Passes, DegreesOfRandomSharedExpressionsFollowTheirDefinition) {
  // The fixed seed, with remainders in place of a library distribution, gives the same models on
  // every platform, so a failure reported with its round can be repeated.
  std::mt19937 random(23);
  for (int round = 0; round < 40; ++round) {
    PresolveWorld w;
    std::vector<ZovLaObject*> pool;
    for (int i = 0; i < 4; ++i) pool.push_back(w.var(nullptr, 0, 9));
    const int made = 3 + static_cast<int>(random() % 8);
    for (int k = 0; k < made; ++k) {
      // Both operands come from the whole pool, including earlier expressions, which creates the
      // sharing. They may be the same object, which tests repeated entries in a users list.
      ZovLaObject* a = pool[random() % pool.size()];
      ZovLaObject* b = pool[random() % pool.size()];
      ZovLaObject* e = random() % 2 ? static_cast<ZovLaObject*>(ZovLaPlus::make(&w.m, a, b))
                                    : static_cast<ZovLaObject*>(ZovLaTimes::make(&w.m, a, b));
      pool.push_back(e);
      // About one expression in three is stated; the others are left to their users, if any.
      if (random() % 3 == 0) w.add(ZovLaLessOrEqual::make(&w.m, e, w.c(static_cast<double>(random() % 20))));
    }
    // Taken before the pass, so that the expected degrees describe the model the pass is given. An
    // index without an object yields a null pointer, for which 0 is expected.
    const std::int64_t n = w.m.getNextIndex();
    std::vector<const ZovLaObject*> objects;
    for (std::int64_t i = 0; i < n; ++i) objects.push_back(w.m.getObject(i));
    PassesDegreeReference reference;
    std::vector<std::int64_t> expected;
    // The -1 of an object never done becomes 0, which is how the pass reports it.
    for (const ZovLaObject* o : objects) expected.push_back(o ? std::max<std::int64_t>(reference.of(o), 0) : 0);
    // The pass alone: the collection that follows it in a presolve would take the expressions
    // nobody states.
    w.run<ZovLaDegreeCalculator>(false);
    ASSERT_EQ(w.stats.valueCount, n + 1) << round;
    for (std::int64_t i = 0; i < n; ++i)
      EXPECT_EQ(w.stats.getDegree(i), expected[i]) << "round " << round << ", object " << i;
    EXPECT_EQ(w.stats.getDegree(n), 0) << round;
  }
}

// The table must hold anyway, so its other uses need no 0-1 variable: the truth value becomes 1 in
// the sum and True() in the Or. The table on top level has to stay, since it is what justifies
// these replacements.
TEST_F(Passes, TableOnTopLevelAndInsideAnExpressionStaysAndItsUsesSeeTrue) {
  ZovLaIntVar* x = var("x", 0, 9);
  ZovLaIntVar* y = var("y", 0, 9);
  ZovLaIntVar* w = var("w", 0, 9);
  ZovLaObject* table = add(ZovLaAllowedAssignments::make(&m, array({x, y}), tuples({{1, 2}})));
  add(ZovLaGreaterOrEqual::make(&m, ZovLaPlus::make(&m, table, w), c(1)));
  ZovLaObject* other = ZovLaEqual::make(&m, w, c(3));
  add(ZovLaOr::make(&m, table, other));
  run<ZovLaTableCtReifier>();
  EXPECT_EQ(constraints(), (std::vector<std::string>{"AllowedAssignments((x, y), TupleSet([1 2]))",
                                                     "GreaterOrEqual(Plus(w, 1), 1)", "Or(True(), Equal(w, 3))"}));
}

TEST_F(Passes, MaximumInATopLevelComparisonIsRewrittenInsideIt) {
  std::vector<ZovLaObject*> terms;
  for (int i = 0; i < 10; ++i) terms.push_back(var(("b" + std::to_string(i)).c_str(), 0, 1));
  // Here the maximum is a direct operand of the constraint and not nested in a sum. The comparison
  // must stay, now on the new variable, with the two links added after it.
  add(ZovLaGreaterOrEqual::make(&m, ZovLaMax::make(&m, array(terms)), c(1)));
  run<ZovLaBooleanTransformer>();
  std::vector<std::string> out = constraints();
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0], "GreaterOrEqual(var[0..1], 1)");
}

TEST_F(Passes, DefaultListRunsTheBuiltPassesOfTheChosenRows) {
  ZovLaModelPresolver presolver(solver, &stats);
  // The number returned has to agree with the number of factories the presolver then holds, which
  // the next line checks.
  EXPECT_EQ(ZovLaRegisterTransformers(presolver, 1, 5, 2147483647), 27);
  EXPECT_EQ(presolver.getFactoryCount(), 27);
  ZovLaModelPresolver off(solver, &stats);
  EXPECT_EQ(ZovLaRegisterTransformers(off, 0, 5, 2147483647), 9);
  // The scheduling checker, the interval domains, the cumul function aggregator, the forbidden
  // times, the no-overlap transformer, neutral elements, table reification, degrees and the
  // set-times check run with presolve off.
  EXPECT_EQ(off.getFactoryCount(), 9);

  ZovLaIntVar* x = var("x", 0, 10);
  ZovLaIntVar* y = var("y", 0, 10);
  add(ZovLaGreaterOrEqual::make(&m, x, c(2.5)));
  add(ZovLaLessOrEqual::make(&m, ZovLaPlus::make(&m, x, y), ZovLaSum::make(&m, array({}))));
  CountingAllocator allocator;
  // Presolve hands back a separate model and leaves m as it was; the run with presolve off further
  // down starts from m again and still finds x >= 2.5 in it.
  ZovLaModel* presolved = ZovLaPresolve(*solver, stats, m, allocator);
  // The empty sum is 0 and x >= 2.5 went into x's domain; then propagation finds x + y <= 0
  // impossible with x >= 3 and y >= 0, and presolve stops.
  EXPECT_FALSE(presolved->isConsistent());
  EXPECT_EQ(constraintsOf(*presolved), (std::vector<std::string>{"LessOrEqual(Plus(x, y), 0)", "False()"}));
  // The index from the original model finds the same variable in the presolved one. The pointer x
  // itself still refers to the original.
  EXPECT_EQ(domain(static_cast<const ZovLaIntVar*>(presolved->getObject(x->getIndex()))), "[3..10]");
  ZovDeleteLaModel(allocator, presolved);
  {
    // With y free to be negative the model holds: x + y <= 0 has its two-sided form.
    PresolveWorld w;
    ZovLaIntVar* wx = w.var("x", 0, 10);
    ZovLaIntVar* wy = w.var("y", -10, 10);
    w.add(ZovLaGreaterOrEqual::make(&w.m, wx, w.c(2.5)));
    w.add(ZovLaLessOrEqual::make(&w.m, ZovLaPlus::make(&w.m, wx, wy), ZovLaSum::make(&w.m, w.array({}))));
    ZovLaModel* feasible = ZovLaPresolve(*w.solver, w.stats, w.m, allocator);
    EXPECT_TRUE(feasible->isConsistent());
    EXPECT_EQ(w.constraintsOf(*feasible), (std::vector<std::string>{"LessOrEqual(y, UnaryMinus(x))"}));
    EXPECT_EQ(domain(static_cast<const ZovLaIntVar*>(feasible->getObject(wx->getIndex()))), "[3..10]");
    // From y <= -x and x >= 3 follows y <= -3, while the lower bound -10 still allows x to reach
    // 10.
    EXPECT_EQ(domain(static_cast<const ZovLaIntVar*>(feasible->getObject(wy->getIndex()))), "[-10..-3]");
    ZovDeleteLaModel(allocator, feasible);
  }
  solver->setParameterValue(ZovParamPresolve, 0);
  presolved = ZovLaPresolve(*solver, stats, m, allocator);
  // Presolve off: the empty sum became 0 and the degrees were computed, the rest stays.
  EXPECT_TRUE(presolved->isConsistent());
  EXPECT_EQ(constraintsOf(*presolved),
            (std::vector<std::string>{"GreaterOrEqual(x, 2.5)", "LessOrEqual(Plus(x, y), 0)"}));
  // x is used by its own bound, which stays a constraint this time, and by the sum with y, so two
  // paths lead to it.
  EXPECT_EQ(stats.getDegree(x->getIndex()), 2);
  ZovDeleteLaModel(allocator, presolved);
  // Each presolved model was deleted through the allocator that made it, so anything still live
  // here would be a leak.
  EXPECT_EQ(allocator.live, 0);
}

// The column holds the smallest and the largest integer as well as 0, so there is no value below
// or above the column to use as escape. One has to be found between them that no tuple uses.
TEST_F(Passes, EscapeValueOfAColumnSpanningEveryIntegerIsDrawnOutsideIt) {
  constexpr std::int64_t Max = 9007199254740991;
  ZovLaIntVar* x = var("x", -Max, Max);
  ZovLaIntVar* w = var("w", 0, 9);
  ZovLaObject* table = ZovLaAllowedAssignments::make(&m, array({x}), tuples({{-Max}, {Max}, {0}}));
  add(ZovLaGreaterOrEqual::make(&m, ZovLaPlus::make(&m, table, w), c(1)));
  run<ZovLaTableCtReifier>();
  const ZovLaObject* escape = nullptr;
  for (ZovLaModel::AddedObjectIterator it(m, ZovLaOp_EqualOrEscape); it.ok(); ++it) escape = *it;
  ASSERT_NE(escape, nullptr);
  // The checks name no particular value, because any unused integer in the range will do. An
  // escape equal to a column value could not be told apart from a real tuple.
  std::int64_t e = escape->getPlainInt(0);
  EXPECT_NE(e, -Max);
  EXPECT_NE(e, Max);
  EXPECT_NE(e, 0);
  EXPECT_GT(e, -Max);
  EXPECT_LT(e, Max);
  // The escape is the auxiliary variable's fourth value.
  const auto* z = static_cast<const ZovLaIntVar*>(escape->getArgument(1));
  EXPECT_EQ(z->getValueCount(), 4);
}

// The terms are equalities, not variables. Each is 0 or 1 as an expression although v itself
// ranges over [0..5], and that is enough for the rewriting to apply.
TEST_F(Passes, MinimumOfTwelveBooleanExpressionsBecomesAVariable) {
  std::vector<ZovLaObject*> terms;
  for (int i = 0; i < 12; ++i) {
    ZovLaIntVar* v = var(("v" + std::to_string(i)).c_str(), 0, 5);
    terms.push_back(ZovLaEqual::make(&m, v, c(2)));
  }
  ZovLaObject* all = array(terms);
  ZovLaIntVar* w = var("w", 0, 9);
  add(ZovLaLessOrEqual::make(&m, ZovLaPlus::make(&m, ZovLaMin::make(&m, all), w), c(5)));
  run<ZovLaBooleanTransformer>();
  std::vector<std::string> out = constraints();
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0], "LessOrEqual(Plus(w, var[0..1]), 5)");
  // The sum prints twelve comparisons, so just the start of the text and the part with the new
  // variable and the count are compared.
  EXPECT_EQ(out[1].rfind("Less(Sum(", 0), 0u) << out[1];
  EXPECT_NE(out[1].find("Plus(var[0..1], 12)"), std::string::npos) << out[1];
  EXPECT_NE(out[2].find("Times(var[0..1], 12)"), std::string::npos) << out[2];
}
