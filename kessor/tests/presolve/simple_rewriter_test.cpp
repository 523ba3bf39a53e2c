// The simple rewriter: each case built, rewritten and read back as the text of the top-level
// constraints.
#include <functional>

#include "presolve_support.h"

namespace {

// The domains matter to the cases: x and y share 0..10, so neither x < y nor its negation is
// decided by the bounds alone, while b in 0..1 can stand for the truth value of a comparison on
// it.
struct RewriterWorld : PresolveWorld {
  ZovLaIntVar* x = var("x", 0, 10);
  ZovLaIntVar* y = var("y", 0, 10);
  ZovLaIntVar* b = var("b", 0, 1);
  // The range reaches below and above the values of the sums that bound() is given, such as x + b
  // in 0..11, so the domains do not settle the comparison.
  ZovLaIntVar* w = var("w", -20, 20);
  // w <= e: a user of e that no rule rewrites.
  void bound(ZovLaObject* e) { add(ZovLaLessOrEqual::make(&m, e, w)); }
};

struct Case {
  const char* what;
  std::function<void(RewriterWorld&)> build;
  // Compared as a whole vector, so the number, order and exact text of the constraints all count.
  // The order is that of constraints(), which need not be the order of adding: the shared distance
  // case adds the comparison with 3 first and expects it last.
  std::vector<std::string> expected;
};

void checkAll(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    // A new world for each case, so that constraints added by one case cannot show up in the text
    // of the next.
    RewriterWorld t;
    c.build(t);
    t.run<ZovLaSimpleRewriter>();
    // A mismatch is reported under the name of the case and the loop goes on, so one run shows all
    // failing cases.
    EXPECT_EQ(t.constraints(), c.expected) << c.what;
  }
}

using L = std::vector<std::string>;

// Where a comparison stands decides its rewriting. Inside an expression it is a 0 or 1 value that
// another such value may replace; on top level the result must still be a constraint.
TEST(SimpleRewriter, ZeroOneComparisons) {
  checkAll({
      {"b == 1 inside a sum is b",
       [](RewriterWorld& t) {
         ZovLaObject* e = ZovLaEqual::make(&t.m, t.b, t.c(1));
         t.bound(ZovLaPlus::make(&t.m, t.x, e));
       },
       L{"LessOrEqual(Plus(x, b), w)"}},
      {"b == 0 inside a sum is 1 - b",
       [](RewriterWorld& t) {
         // With b in 0..1 the comparison is 1 for b = 0 and 0 for b = 1, which is 1 - b in both
         // cases.
         ZovLaObject* e = ZovLaEqual::make(&t.m, t.b, t.c(0));
         t.bound(ZovLaPlus::make(&t.m, t.x, e));
       },
       L{"LessOrEqual(Plus(x, Minus(1, b)), w)"}},
      {"b != 0 inside a sum is b",
       [](RewriterWorld& t) {
         ZovLaObject* e = ZovLaDiff::make(&t.m, t.b, t.c(0));
         t.bound(ZovLaPlus::make(&t.m, t.x, e));
       },
       L{"LessOrEqual(Plus(x, b), w)"}},
      {"b == 1 on top level stays: a variable is no constraint",
       [](RewriterWorld& t) { t.add(ZovLaEqual::make(&t.m, t.b, t.c(1))); }, L{"Equal(b, 1)"}},
      {"(x < y) == 0 is x >= y",
       [](RewriterWorld& t) { t.add(ZovLaEqual::make(&t.m, ZovLaLess::make(&t.m, t.x, t.y), t.c(0))); },
       L{"GreaterOrEqual(x, y)"}},
      {"(x < y) != 0 is x < y",
       [](RewriterWorld& t) { t.add(ZovLaDiff::make(&t.m, ZovLaLess::make(&t.m, t.x, t.y), t.c(0))); },
       L{"Less(x, y)"}},
      {"two fixed sides", [](RewriterWorld& t) { t.add(ZovLaEqual::make(&t.m, t.var("one", 1, 1), t.c(0))); },
       L{"False()"}},
      {"a comparison with 2 stays",
       [](RewriterWorld& t) {
         // The comparison yields 0 or 1 and so cannot equal 2, yet the expected text keeps the
         // constraint as built and not False().
         ZovLaObject* less = ZovLaLess::make(&t.m, t.x, t.y);
         t.add(ZovLaEqual::make(&t.m, less, t.c(2)));
       },
       L{"Equal(Less(x, y), 2)"}},
  });
}

TEST(SimpleRewriter, Negations) {
  checkAll({
      {"not(a || b) is (not a) && (not b), each rewritten",
       [](RewriterWorld& t) {
         // The negation moves onto both operands and is absorbed there: x < y turns into x >= y,
         // and x == 3 into x != 3, so no Not is left in the text.
         ZovLaObject* p = ZovLaLess::make(&t.m, t.x, t.y);
         ZovLaObject* q = ZovLaEqual::make(&t.m, t.x, t.c(3));
         t.add(ZovLaNot::make(&t.m, ZovLaOr::make(&t.m, p, q)));
       },
       L{"And(GreaterOrEqual(x, y), Diff(x, 3))"}},
      {"not(a && b)",
       [](RewriterWorld& t) {
         ZovLaObject* p = ZovLaGreater::make(&t.m, t.x, t.y);
         ZovLaObject* q = ZovLaDiff::make(&t.m, t.x, t.c(3));
         t.add(ZovLaNot::make(&t.m, ZovLaAnd::make(&t.m, p, q)));
       },
       L{"Or(LessOrEqual(x, y), Equal(x, 3))"}},
      {"not(not(p))",
       [](RewriterWorld& t) {
         t.add(ZovLaNot::make(&t.m, ZovLaNot::make(&t.m, ZovLaLessOrEqual::make(&t.m, t.x, t.y))));
       },
       L{"LessOrEqual(x, y)"}},
      {"not of a range", [](RewriterWorld& t) { t.add(ZovLaNot::make(&t.m, ZovLaRange::make(&t.m, t.x, 2, 5))); },
       L{"NotRange(x, 2, 5)"}},
      {"not of a membership",
       [](RewriterWorld& t) {
         t.add(ZovLaNot::make(&t.m, ZovLaIntMember::make(&t.m, t.x, t.ints({1, 4}))));
       },
       L{"NotMember(x, [1 4])"}},
  });
}

TEST(SimpleRewriter, AbsoluteDifferences) {
  // Each call builds a new Abs over a new Minus in the model of the given world. A case that needs
  // one node with two users must therefore keep the result of a single call.
  auto d = [](RewriterWorld& t) { return ZovLaAbs::make(&t.m, ZovLaMinus::make(&t.m, t.x, t.y)); };
  // x and y are integers, so the distance is a whole number of at least 0. Hence > 0 and >= 0.5
  // both mean >= 1, which is x != y; 2.5 and anything <= -1 are out of reach; and == 2 splits into
  // an upper and a lower bound of 2.
  checkAll({
      {"abs(x - y) >= 3", [=](RewriterWorld& t) { t.add(ZovLaGreaterOrEqual::make(&t.m, d(t), t.c(3))); },
       L{"MinDistance(x, y)"}},
      {"abs(x - y) > 0", [=](RewriterWorld& t) { t.add(ZovLaGreater::make(&t.m, d(t), t.c(0))); }, L{"Diff(x, y)"}},
      {"0 < abs(x - y)", [=](RewriterWorld& t) { t.add(ZovLaLess::make(&t.m, t.c(0), d(t))); }, L{"Diff(x, y)"}},
      {"abs(x - y) <= -1", [=](RewriterWorld& t) { t.add(ZovLaLessOrEqual::make(&t.m, d(t), t.c(-1))); }, L{"False()"}},
      {"abs(x - y) == 2.5", [=](RewriterWorld& t) { t.add(ZovLaEqual::make(&t.m, d(t), t.c(2.5))); }, L{"False()"}},
      {"abs(x - y) == 0", [=](RewriterWorld& t) { t.add(ZovLaEqual::make(&t.m, d(t), t.c(0))); }, L{"Equal(x, y)"}},
      {"abs(x - y) == 2", [=](RewriterWorld& t) { t.add(ZovLaEqual::make(&t.m, d(t), t.c(2))); },
       L{"And(MaxDistance(x, y), MinDistance(x, y))"}},
      {"abs(x - y) < 4", [=](RewriterWorld& t) { t.add(ZovLaLess::make(&t.m, d(t), t.c(4))); }, L{"MaxDistance(x, y)"}},
      {"abs(x - y) >= 0.5", [=](RewriterWorld& t) { t.add(ZovLaGreaterOrEqual::make(&t.m, d(t), t.c(0.5))); },
       L{"Diff(x, y)"}},
      {"abs(x - y) used elsewhere becomes the distance",
       [=](RewriterWorld& t) {
         // The same node goes into both constraints. The comparison with 3 becomes MinDistance,
         // while the other user still needs the value and gets Distance in place of the Abs.
         ZovLaObject* a = d(t);
         t.add(ZovLaGreaterOrEqual::make(&t.m, a, t.c(3)));
         t.bound(a);
       },
       L{"LessOrEqual(Distance(x, y), w)", "MinDistance(x, y)"}},
  });
}

// The text of a MinDistance names just x and y, so the cases that compare text would pass with a
// wrong bound. Here the stored number is read from the object itself.
TEST(SimpleRewriter, MinDistanceKeepsItsBound) {
  RewriterWorld t;
  t.add(ZovLaGreaterOrEqual::make(&t.m, ZovLaAbs::make(&t.m, ZovLaMinus::make(&t.m, t.x, t.y)), t.c(3)));
  t.run<ZovLaSimpleRewriter>();
  ZovLaModel::AddedObjectIterator it(t.m, ZovLaOp_MinDistance);
  // Stops the test if the rewriting left no MinDistance, since the next line dereferences the
  // iterator.
  ASSERT_TRUE(it.ok());
  EXPECT_EQ((*it)->getPlainInt(0), 3);
}

TEST(SimpleRewriter, ExtremaAndSums) {
  checkAll({
      {"max(max(a, b), c)",
       [](RewriterWorld& t) {
         // Nested extrema are flattened into one array, with the direct operand ahead of those of
         // the inner node: b comes before x and y here, and x before y and b in the min case.
         ZovLaObject* inner = ZovLaBinaryMax::make(&t.m, t.x, t.y);
         t.bound(ZovLaBinaryMax::make(&t.m, inner, t.b));
       },
       L{"LessOrEqual(Max((b, x, y)), w)"}},
      {"max over [max over [a, b], max over []]",
       [](RewriterWorld& t) {
         ZovLaObject* inner = ZovLaMax::make(&t.m, t.array({t.x, t.y}));
         // A maximum over nothing has no operands to hand up; the expected text keeps it as an
         // operand, while its non-empty neighbour is flattened.
         ZovLaObject* empty = ZovLaMax::make(&t.m, t.array({}));
         t.bound(ZovLaMax::make(&t.m, t.array({inner, empty})));
       },
       L{"LessOrEqual(Max((x, y, Max(()))), w)"}},
      {"min(a, min(b, c))",
       [](RewriterWorld& t) {
         ZovLaObject* inner = ZovLaBinaryMin::make(&t.m, t.y, t.b);
         t.bound(ZovLaBinaryMin::make(&t.m, t.x, inner));
       },
       L{"LessOrEqual(Min((x, y, b)), w)"}},
      {"a sum of booleans >= 1 inside an expression is their maximum",
       [](RewriterWorld& t) {
         // The terms are all 0 or 1, the comparison x < y included, so the sum reaches 1 exactly
         // when at least one term is 1, which is when their maximum is 1.
         ZovLaObject* s = ZovLaSum::make(&t.m, t.array({t.b, t.var("c", 0, 1), ZovLaLess::make(&t.m, t.x, t.y)}));
         t.bound(ZovLaPlus::make(&t.m, t.x, ZovLaGreaterOrEqual::make(&t.m, s, t.c(1))));
       },
       L{"LessOrEqual(Plus(x, Max((b, c, Less(x, y)))), w)"}},
      {"a sum of booleans == 0 inside an expression is 1 - their maximum",
       [](RewriterWorld& t) {
         // The sum is 0 just when both terms are 0. Their maximum is then 0 and 1 - 0 gives 1;
         // with b = 1 the maximum is 1 and the result 0.
         ZovLaObject* s = ZovLaSum::make(&t.m, t.array({t.b, t.var("c", 0, 1)}));
         t.bound(ZovLaPlus::make(&t.m, t.x, ZovLaEqual::make(&t.m, s, t.c(0))));
       },
       L{"LessOrEqual(Plus(x, Minus(1, Max((b, c)))), w)"}},
      {"on top level the comparison stays",
       [](RewriterWorld& t) {
         // The same kind of sum as in the >= 1 case above, but as a constraint of its own, where a
         // maximum would be a mere value.
         ZovLaObject* s = ZovLaSum::make(&t.m, t.array({t.b, t.var("c", 0, 1)}));
         t.add(ZovLaGreaterOrEqual::make(&t.m, s, t.c(1)));
       },
       L{"GreaterOrEqual(Sum((b, c)), 1)"}},
  });
}

}  // namespace
