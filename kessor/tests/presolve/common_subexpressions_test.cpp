// The common sub-expression factorizer.
#include "presolve_support.h"

#include <functional>
#include <string>
#include <vector>

namespace {

using CommonSubExpressions = PresolveFixture;
using L = std::vector<std::string>;

// The two sums are separate objects with equal operands. After the pass one Plus is left, defined
// by an equality added behind the constraints that use it; the variable's domain is that of the
// sum, 0 + 0 to 5 + 5.
TEST_F(CommonSubExpressions, ASumBuiltTwiceIsSharedAndNamedByAVariable) {
  ZovLaIntVar* a = var("a", 0, 5);
  ZovLaIntVar* b = var("b", 0, 5);
  add(ZovLaLessOrEqual::make(&m, ZovLaPlus::make(&m, a, b), c(5)));
  add(ZovLaGreaterOrEqual::make(&m, ZovLaPlus::make(&m, a, b), c(2)));
  run<ZovLaCommonSubExpressionFactorizer>();
  EXPECT_EQ(constraints(),
            (L{"LessOrEqual(var[0..10], 5)", "GreaterOrEqual(var[0..10], 2)", "Equal(Plus(a, b), var[0..10])"}));
  EXPECT_EQ(m.getOpCodeCount(ZovLaOp_Plus), 1u);
  EXPECT_TRUE(m.isConsistent());
}

// x + 3 involves one variable and a constant, so both uses point at one Plus and no equality is
// added. The product x * y has two variables and is named like any other shared expression.
TEST_F(CommonSubExpressions, SimpleChainsAreSharedWithoutAVariable) {
  ZovLaIntVar* x = var("x", 0, 5);
  ZovLaIntVar* y = var("y", 0, 5);
  ZovLaIntVar* w = var("w", -50, 50);
  add(ZovLaLessOrEqual::make(&m, ZovLaPlus::make(&m, x, c(3)), w));
  add(ZovLaGreaterOrEqual::make(&m, ZovLaPlus::make(&m, x, c(3)), y));
  add(ZovLaLessOrEqual::make(&m, ZovLaTimes::make(&m, x, y), w));
  add(ZovLaGreaterOrEqual::make(&m, ZovLaTimes::make(&m, x, y), c(1)));
  run<ZovLaCommonSubExpressionFactorizer>();
  EXPECT_EQ(m.getOpCodeCount(ZovLaOp_Plus), 1u);
  EXPECT_EQ(m.getOpCodeCount(ZovLaOp_Times), 1u);
  // The product got a variable, narrowed to [0, 25]; the chain x + 3 did not.
  EXPECT_EQ(constraints(),
            (L{"LessOrEqual(Plus(x, 3), w)", "GreaterOrEqual(Plus(x, 3), y)", "LessOrEqual(var[0..25], w)",
               "GreaterOrEqual(var[0..25], 1)", "Equal(Times(x, y), var[0..25])"}));
}

// The constant 3.5 is built twice and 4.5 once, so three objects become two. x and twin have equal
// domains but are separate decisions: merging them would turn x <= twin into x <= x and lose the
// constraint.
TEST_F(CommonSubExpressions, ConstantsMergeByValueAndVariablesNever) {
  ZovLaIntVar* x = var("x", 0, 5);
  ZovLaIntVar* twin = var("twin", 0, 5);
  ZovLaFloatVar* f = m.addFloatVar(0, 10, "f");
  add(ZovLaLessOrEqual::make(&m, f, c(3.5)));
  add(ZovLaGreaterOrEqual::make(&m, f, c(3.5)));
  add(ZovLaDiff::make(&m, f, c(4.5)));
  add(ZovLaLessOrEqual::make(&m, x, twin));
  run<ZovLaCommonSubExpressionFactorizer>();
  std::int64_t constants = 0;
  for (ZovLaModel::ObjectIterator it(m, ZovLaOp_Constant); it.ok(); ++it) ++constants;
  EXPECT_EQ(constants, 2);
  EXPECT_EQ(m.getOpCodeCount(ZovLaOp_IntVar), 2u);
  EXPECT_EQ(constraints(),
            (L{"LessOrEqual(f, 3.5)", "GreaterOrEqual(f, 3.5)", "Diff(f, 4.5)", "LessOrEqual(x, twin)"}));
}

// The comparison x < y is used as a number in both sums, so a variable over [0..1] can stand
// directly in its place, and one equality ties it to the comparison.
TEST_F(CommonSubExpressions, ASharedBooleanInsideSumsBecomesA01Variable) {
  ZovLaIntVar* x = var("x", 0, 5);
  ZovLaIntVar* y = var("y", 0, 5);
  ZovLaIntVar* w = var("w", 0, 5);
  add(ZovLaLessOrEqual::make(&m, ZovLaPlus::make(&m, ZovLaLess::make(&m, x, y), w), c(4)));
  add(ZovLaGreaterOrEqual::make(&m, ZovLaPlus::make(&m, ZovLaLess::make(&m, x, y), x), c(1)));
  run<ZovLaCommonSubExpressionFactorizer>();
  EXPECT_EQ(constraints(), (L{"LessOrEqual(Plus(w, var[0..1]), 4)", "GreaterOrEqual(Plus(x, var[0..1]), 1)",
                              "Equal(Less(x, y), var[0..1])"}));
}

TEST_F(CommonSubExpressions, TheTableStartsWith1024BucketsAndGrowsWithTheModel) {
  ZovLaModelPresolver presolver(solver, &stats);
  ZovLaCommonSubExpressionFactorizer pass(&presolver);
  // The initial size is there before the pass has been given a model.
  EXPECT_EQ(pass.getBucketCount(), 1024);
  ZovLaIntVar* x = var("x", 0, 5);
  // Each round builds four objects: the constant i, the sum, the constant 100 and the comparison,
  // which makes 3200 in 800 rounds.
  for (int i = 0; i < 800; ++i) add(ZovLaLessOrEqual::make(&m, ZovLaPlus::make(&m, x, c(i)), c(100)));
  pass.setModel(&m);
  pass.transform(m);
  pass.setModel(nullptr);
  // About 3200 objects: the least power of two doubled from 1024 that is at least 4800.
  EXPECT_EQ(pass.getBucketCount(), 8192);
  // The sums x + 0 to x + 799 all differ, so no two constraints may be merged.
  EXPECT_EQ(m.getOpCodeCount(ZovLaOp_LessOrEqual), 800u);
}

// A shared float expression of integer variables alone keeps its form: a float variable in its
// place would stand for a float decision, whose strict comparisons the normalizer makes
// non-strict. With a float variable below, the expression gets an auxiliary float variable.
TEST_F(CommonSubExpressions, AFloatVariableNamesOnlyAFloatExpressionOverAFloatVariable) {
  struct Case {
    const char* what;
    // Selects whether the second term is over the float variable f or the integer variable y.
    bool floatBelow;
    L expected;
  };
  const Case cases[] = {
      {"over integers", false,
       L{"Less(Plus(Times(y, 2.125), Times(x, 1.75)), 3.875)",
         "GreaterOrEqual(Plus(Times(y, 2.125), Times(x, 1.75)), 0)"}},
      {"over a float variable", true,
       L{"Less(FloatVar(), 3.875)", "GreaterOrEqual(FloatVar(), 0)",
         "Equal(Plus(Times(f, 2.125), Times(x, 1.75)), FloatVar())"}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    PresolveWorld w;
    ZovLaIntVar* x = w.var("x", -1, 3);
    // The cast gives both branches of the conditional the common base type.
    ZovLaObject* y = test.floatBelow ? static_cast<ZovLaObject*>(w.m.addFloatVar(-1, 3, "f")) : w.var("y", -1, 3);
    // Each call builds a new tree, so the two constraints hold equal but separate expressions and
    // the pass has something to merge.
    auto e = [&] {
      return ZovLaPlus::make(&w.m, ZovLaTimes::make(&w.m, w.c(1.75), x), ZovLaTimes::make(&w.m, w.c(2.125), y));
    };
    w.add(ZovLaLess::make(&w.m, e(), w.c(3.875)));
    w.add(ZovLaGreaterOrEqual::make(&w.m, e(), w.c(0)));
    w.run<ZovLaCommonSubExpressionFactorizer>();
    // Sharing happens in both cases; only the naming by a variable differs.
    EXPECT_EQ(w.m.getOpCodeCount(ZovLaOp_Plus), 1u);
    // With a float below there are two float variables, f and the auxiliary one. Over integers
    // there must be none at all.
    EXPECT_EQ(w.m.getOpCodeCount(ZovLaOp_FloatVar), test.floatBelow ? 2u : 0u);
    EXPECT_EQ(w.constraints(), test.expected);
  }
}

// A deep float expression of integers, shared: the search for a float variable below it needs no
// recursion.
TEST_F(CommonSubExpressions, ADeepSharedFloatExpressionIsWalkedWithoutRecursion) {
  // All leaves are the integer variable x or constants, so a search for a float variable finds
  // none and has to visit the whole chain.
  ZovLaIntVar* x = var("x", 0, 1);
  ZovLaObject* e = x;
  // The chain is 200000 sums deep. A walk with one call per level would need as many stack frames
  // and could exhaust the stack.
  for (int i = 0; i < 200000; ++i) e = ZovLaPlus::make(&m, ZovLaTimes::make(&m, c(0.5), x), e);
  // Both constraints take the same object e, so the expression is shared before the pass starts.
  add(ZovLaLessOrEqual::make(&m, e, c(1e9)));
  add(ZovLaGreaterOrEqual::make(&m, e, c(-1e9)));
  run<ZovLaCommonSubExpressionFactorizer>();
  // Without a float variable below, the shared expression keeps its form and gets no auxiliary
  // variable.
  EXPECT_EQ(m.getOpCodeCount(ZovLaOp_FloatVar), 0u);
  EXPECT_EQ(m.getOpCodeCount(ZovLaOp_LessOrEqual), 1u);
}

// Nesting depth does not matter, the number of variables below does: x + 3 and 2 * x - 1 are
// chains over x alone, while 2 * |x + y| - 1 and x * y + 3 reach two variables.
TEST_F(CommonSubExpressions, SimpleChainTest) {
  ZovLaIntVar* x = var("x", 0, 5);
  ZovLaIntVar* y = var("y", 0, 5);
  EXPECT_TRUE(ZovLaCommonSubExpressionFactorizer::isSimpleChain(ZovLaPlus::make(&m, x, c(3))));
  EXPECT_FALSE(ZovLaCommonSubExpressionFactorizer::isSimpleChain(
      ZovLaMinus::make(&m, ZovLaTimes::make(&m, c(2), ZovLaAbs::make(&m, ZovLaPlus::make(&m, x, y))), c(1))));
  EXPECT_TRUE(
      ZovLaCommonSubExpressionFactorizer::isSimpleChain(ZovLaMinus::make(&m, ZovLaTimes::make(&m, c(2), x), c(1))));
  EXPECT_FALSE(
      ZovLaCommonSubExpressionFactorizer::isSimpleChain(ZovLaPlus::make(&m, ZovLaTimes::make(&m, x, y), c(3))));
}

// A shared boolean met many times in the same array: each place takes the 0-1 variable where the
// array's record accepts an integer, else the variable reads as b == 1.
struct SharedInArrays {
  // Becomes the suffix of the test's name, so it has to be unique and made of letters and digits.
  const char* name;
  // Adds the constraints over x, y and the shared o = x < y.
  std::function<void(PresolveFixture&, ZovLaIntVar* x, ZovLaIntVar* y, ZovLaObject* o)> build;
  // The expected constraints in model order, with the equalities that define the new variables at
  // the end.
  std::vector<std::string> presolved;
};

class CommonSubExpressionsInArrays : public PresolveFixture, public ::testing::WithParamInterface<SharedInArrays> {};

// The builders receive one object o, so every use of it is a use of the same node. Sums accept the
// 0-1 variable as it is; Or and Not need a condition and get Equal(var[0..1], 1).
const SharedInArrays SharedInArraysCases[] = {
    {"OneSumManyTimes",
     [](PresolveFixture& f, ZovLaIntVar* x, ZovLaIntVar*, ZovLaObject* o) {
       ZovLaIntVar* w = f.var("w", 0, 5);
       // Three places of one array hold o, and a second sum uses it again. All four must read the
       // same variable, while w and x keep their positions.
       f.add(ZovLaLessOrEqual::make(&f.m, ZovLaSum::make(&f.m, f.array({o, o, o, w})), f.c(2)));
       f.add(ZovLaGreaterOrEqual::make(&f.m, ZovLaSum::make(&f.m, f.array({o, x})), f.c(1)));
     },
     {"LessOrEqual(Sum((var[0..1], var[0..1], var[0..1], w)), 2)", "GreaterOrEqual(Sum((var[0..1], x)), 1)",
      "Equal(Less(x, y), var[0..1])"}},
    {"SpreadAmongOthers",
     [](PresolveFixture& f, ZovLaIntVar* x, ZovLaIntVar* y, ZovLaObject* o) {
       // The places of o alternate with other members, so the replacement may not rely on them
       // being adjacent.
       f.add(ZovLaLessOrEqual::make(&f.m, ZovLaSum::make(&f.m, f.array({o, x, o, y, o})), f.c(7)));
       f.add(ZovLaOr::make(&f.m, o, ZovLaLess::make(&f.m, y, x)));
     },
     {"LessOrEqual(Sum((var[0..1], x, var[0..1], y, var[0..1])), 7)", "Or(Equal(var[0..1], 1), Less(y, x))",
      "Equal(Less(x, y), var[0..1])"}},
    {"TwoSharedInOneArray",
     [](PresolveFixture& f, ZovLaIntVar* x, ZovLaIntVar* y, ZovLaObject* o) {
       // Two comparisons, each used twice within a single array and nowhere else. That is enough
       // to count as shared, and each one gets its own variable and its own equality.
       ZovLaObject* other = ZovLaLess::make(&f.m, y, x);
       f.add(ZovLaLessOrEqual::make(&f.m, ZovLaSum::make(&f.m, f.array({o, other, o, other})), f.c(3)));
     },
     {"LessOrEqual(Sum((var[0..1], var[0..1], var[0..1], var[0..1])), 3)", "Equal(Less(x, y), var[0..1])",
      "Equal(Less(y, x), var[0..1])"}},
    {"BesideAFloat",
     [](PresolveFixture& f, ZovLaIntVar*, ZovLaIntVar*, ZovLaObject* o) {
       // A float member beside o does not stop the array from taking the integer variable.
       ZovLaFloatVar* g = f.m.addFloatVar(0, 10, "g");
       f.add(ZovLaLessOrEqual::make(&f.m, ZovLaSum::make(&f.m, f.array({o, g, o})), f.c(2.5)));
       f.add(ZovLaNot::make(&f.m, o));
     },
     {"LessOrEqual(Sum((var[0..1], g, var[0..1])), 2.5)", "Not(Equal(var[0..1], 1))", "Equal(Less(x, y), var[0..1])"}},
    {"RefusedTwiceInOneUser",
     [](PresolveFixture& f, ZovLaIntVar* x, ZovLaIntVar* y, ZovLaObject* o) {
       // Both operands of one Or refuse the plain variable, so both are rewritten to the equality.
       // The sum posted afterwards still takes the variable itself.
       f.add(ZovLaOr::make(&f.m, o, o));
       f.add(ZovLaLessOrEqual::make(&f.m, ZovLaSum::make(&f.m, f.array({x, o, y, o})), f.c(4)));
     },
     {"Or(Equal(var[0..1], 1), Equal(var[0..1], 1))", "LessOrEqual(Sum((x, var[0..1], y, var[0..1])), 4)",
      "Equal(Less(x, y), var[0..1])"}},
};

TEST_P(CommonSubExpressionsInArrays, EachPlaceTakesTheVariableWhereAccepted) {
  ZovLaIntVar* x = var("x", 0, 5);
  ZovLaIntVar* y = var("y", 0, 5);
  // The comparison is made once and handed to the builder, which posts the constraints before the
  // pass runs.
  GetParam().build(*this, x, y, ZovLaLess::make(&m, x, y));
  run<ZovLaCommonSubExpressionFactorizer>();
  EXPECT_EQ(constraints(), GetParam().presolved);
  EXPECT_TRUE(m.isConsistent());
}

// Every term of a long sum is the same comparison: each of its places takes the variable.
TEST_F(CommonSubExpressions, EveryTermOfALongSumTakesTheVariable) {
  // Large enough that handling the places one by one with a fresh search of the array each time
  // would show in the running time.
  constexpr int Terms = 20000;
  ZovLaIntVar* x = var("x", 0, 5);
  ZovLaIntVar* y = var("y", 0, 5);
  ZovLaIntVar* w = var("w", 0, 5);
  ZovLaObject* o = ZovLaLess::make(&m, x, y);
  // The vector repeats one pointer, so the array has 20000 places for a single node, followed by
  // w.
  std::vector<ZovLaObject*> terms(Terms, o);
  terms.push_back(w);
  add(ZovLaLessOrEqual::make(&m, ZovLaSum::make(&m, array(terms)), c(2)));
  add(ZovLaGreaterOrEqual::make(&m, ZovLaSum::make(&m, array({o, x})), c(1)));
  run<ZovLaCommonSubExpressionFactorizer>();
  // The expected text is assembled the same way: 20000 times the variable, then w, so a single
  // place left out would fail the comparison.
  std::string sum = "LessOrEqual(Sum((";
  for (int k = 0; k < Terms; ++k) sum += "var[0..1], ";
  sum += "w)), 2)";
  EXPECT_EQ(constraints(), (L{sum, "GreaterOrEqual(Sum((var[0..1], x)), 1)", "Equal(Less(x, y), var[0..1])"}));
  EXPECT_TRUE(m.isConsistent());
}

// The generator names each test after its case instead of its index.
INSTANTIATE_TEST_SUITE_P(Shapes, CommonSubExpressionsInArrays, ::testing::ValuesIn(SharedInArraysCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
