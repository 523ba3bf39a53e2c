// Display and copy of expressions: the written text of shallow expressions of every kind the walks
// take (linear terms, operators, comparisons, ranges, logical constraints, functions of arrays,
// aggregates over comprehensions, choices by a condition) in both display forms, the same text from
// their copies into another environment, and expressions nested far deeper than the thread's stack
// could hold one call per level, whose text and whose copy's text are checked against the text
// composed level by level from the shallow forms.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "funcs_test_support.h"
#include "kiv/modelling.h"
#include "show_support.h"

namespace deep_expression {

struct Vars {
  KivEnv env;
  KivNumVar x{env, 0, 10, "x"};
  KivNumVar y{env, 0, 10, "y"};
  KivIntVar i{env, 0, 10, "i"};
  KivIntVar j{env, 0, 10, "j"};
};

// An array of the expressions given, in order.
template <class Array, class... Exprs>
Array deepExpressionArray(const KivEnv& env, const Exprs&... exprs) {
  Array array(env, 0);
  (array.add(exprs), ...);
  return array;
}

// The sum of the body over the one value 1 of a new index k.
template <class Body>
KivNumExpr deepExpressionSumOverK(Vars& v, Body body) {
  KivEnvI* env = v.env.getImpl();
  KivIntIndex k(v.env, "k");
  auto* set = new (env) KivIntSetI(env, false);
  set->add(1);
  auto* generator = k.getImpl()->makeGenerator(new (env) KivIntCollectionConstI(env, set, 1));
  KivExtractableArray generators(v.env, 1);
  generators[0] = KivExtractable(generator);
  return KivNumAggregate(KivAggregateSum, new (env) KivComprehensionI(env, generators), body(k));
}

// condition ? then : otherwise.
KivNumExpr deepExpressionChoice(Vars& v, const KivNumExpr& condition, const KivNumExpr& then,
                                const KivNumExpr& otherwise) {
  KivEnvI* env = v.env.getImpl();
  return KivNumExpr(new (env) KivConditionalNumExprI(env, condition.getImpl(), then.getImpl(), otherwise.getImpl()));
}

// A shallow expression, its plain text and its modelling-form text; the plain text of its copy into
// a new environment where that differs (a copied range has no name, a copied variable an id of the
// new environment).
struct Written {
  const char* name;
  std::function<KivExtractable(Vars&)> build;
  const char* plain;
  const char* verbose;
  const char* copied = nullptr;
};

const Written Texts[] = {
    {"Sum", [](Vars& v) { return KivNumExpr(v.x + v.y); }, "x  + y ", "x  + y "},
    {"ScaledSumAndConstant", [](Vars& v) { return KivNumExpr(2 * v.x - 0.5 * v.y + 3); }, "2 * x  + -0.5 * y  + 3 ",
     "2 * x  + -0.5 * y  + 3 "},
    {"Zero", [](Vars& v) { return KivNumExpr(v.env, 0.0); }, "0 ", "0 "},
    {"FloatConstant", [](Vars& v) { return KivNumExpr(v.env, 2.5); }, "2.5 ", "2.5 "},
    {"IntegerSum", [](Vars& v) { return KivIntExpr(v.i + 2 * v.j + 1); }, "i  + 2 * j  + 1 ", "i  + 2 * j  + 1 "},
    {"IntegerZero", [](Vars& v) { return KivIntExpr(v.env, 0); }, "0 ", "0 "},
    {"IntegerNegativeConstant", [](Vars& v) { return KivIntExpr(v.i - 7); }, "i  + -7 ", "i  + -7 "},
    {"ProductOfSum", [](Vars& v) { return KivNumExpr(v.x * (v.y + 1)); }, "x  + (1 * y * x)", "x  + (1 * y * x)"},
    {"IntegerProductOfSum", [](Vars& v) { return KivIntExpr(v.i * (v.j + 1)); }, "i  + (1 * j * i)",
     "i  + (1 * j * i)"},
    {"AbsoluteDifference", [](Vars& v) { return KivNumExpr(KivAbs(v.x - v.y)); }, "abs(x  + -1 * y )",
     "KivAbs(x  + -1 * y ) "},
    {"PartsAndTerms", [](Vars& v) { return KivNumExpr(KivFloor(v.x) + v.y + KivAbs(v.y) + 2); },
     "y  + floor(x[0..10] ) + abs(y[0..10] ) + 2 ", "y  + KivFloor(x[0..10] )  + KivAbs(y[0..10] )  + 2 "},
    {"PartsOnly", [](Vars& v) { return KivNumExpr(KivAbs(v.x) + KivAbs(v.y)); }, "abs(x[0..10] ) + abs(y[0..10] )",
     "KivAbs(x[0..10] )  + KivAbs(y[0..10] ) "},
    {"ScaledPart", [](Vars& v) { return KivNumExpr(3 * KivAbs(v.x + 1)); }, "abs(x  + 1 ) * 3",
     "( KivAbs(x  + 1 ) * 3) "},
    {"PowerOfSum", [](Vars& v) { return KivNumExpr(KivPower(v.x, v.y + 1) * 2); }, "x[0..10]  ^ y  + 1  * 2",
     "( ( x[0..10] ^ y  + 1 ) * 2) "},
    {"QuotientBySum", [](Vars& v) { return KivNumExpr(v.x / (v.y + 2)); }, "x[0..10]  / y  + 2 ",
     "( x[0..10] / y  + 2 ) "},
    {"IntegerQuotientOfSum", [](Vars& v) { return KivIntExpr(KivDiv(v.i + 1, v.j - 2) % 3); }, "i  + 1  / j  + -2  % 3",
     "( ( i  + 1 / j  + -2 ) % 3) "},
    {"Equality", [](Vars& v) { return KivConstraint(v.x + 1 == v.y); }, "x  + 1  == y[0..10] ",
     "(x  + 1  == y[0..10] )"},
    {"EqualityAsTerm", [](Vars& v) { return KivNumExpr((v.x + 1 == v.y) + v.x); }, "x  + x  + 1  == y[0..10] ",
     "x  + (x  + 1  == y[0..10] )"},
    {"LessOrEqual", [](Vars& v) { return KivConstraint(v.x <= v.y + 1); }, "x[0..10]  <= y  + 1 ",
     "(x[0..10]  <= y  + 1 )"},
    {"GreaterOrEqual", [](Vars& v) { return KivConstraint(KivAbs(v.x) >= v.y); }, "abs(x[0..10] ) >= y[0..10] ",
     "(KivAbs(x[0..10] )  >= y[0..10] )"},
    {"Less", [](Vars& v) { return KivConstraint(v.i < v.j); }, "i[0..10]  < j[0..10] ", "(i[0..10]  < j[0..10] )"},
    {"Greater", [](Vars& v) { return KivConstraint(v.i + 1 > v.j); }, "i  + 1  > j[0..10] ", "(i  + 1  > j[0..10] )"},
    {"RangeUpper", [](Vars& v) { return KivConstraint(v.x + v.y <= 3); }, "x  + y  <= 3 ", "( x  + y  <= 3) "},
    {"RangeLower", [](Vars& v) { return KivConstraint(v.x + v.y >= 1.5); }, "1.5 <= x  + y  ", "( 1.5 <= x  + y ) "},
    {"RangeBoth", [](Vars& v) { return KivConstraint(KivRange(v.env, 1, v.x + v.y, 4)); }, "1 <= x  + y  <= 4 ",
     "( 1 <= x  + y  <= 4) "},
    {"RangeEqual", [](Vars& v) { return KivConstraint(v.x * v.y == 3); }, "(1 * y * x) == 3 ", "( (1 * y * x) == 3) "},
    {"NamedRange",
     [](Vars& v) {
       KivRange r(v.env, -1, v.x - v.y, 1);
       r.setName("r");
       return KivConstraint(r);
     },
     "r: -1 <= x  + -1 * y  <= 1 ", "r: ( -1 <= x  + -1 * y  <= 1) ", "-1 <= x  + -1 * y  <= 1 "},
    {"UnnamedVariable",
     [](Vars& v) {
       KivNumVar u(v.env, 0, 1);
       return KivNumExpr(u + 2 * v.x);
     },
     "KivNumVar(4)[0..1]  + 2 * x ", "KivNumVar(4)[0..1]  + 2 * x ", "KivNumVar(1)[0..1]  + 2 * x "},
    {"NestedMix", [](Vars& v) { return KivNumExpr(KivAbs((v.x == v.y) + KivAbs(v.x - 2 * v.y)) * (v.y + 0.25)); },
     "abs(x[0..10]  == y[0..10]  + abs(x  + -2 * y )) * y  + 0.25 ",
     "( KivAbs((x[0..10]  == y[0..10] ) + KivAbs(x  + -2 * y ) )  * y  + 0.25 ) "},
    {"Conjunction", [](Vars& v) { return KivConstraint((v.x <= 3) && (v.i >= 1)); }, "(x  <= 3 ) && (1 <= i  )",
     "KivAnd and8 : {\n( x  <= 3) ( 1 <= i ) }\n"},
    {"NestedDisjunction",
     [](Vars& v) { return KivConstraint(((v.x <= 3) || (v.i >= 1)) || ((v.y >= 2) && (v.j <= 4))); },
     "(x  <= 3 ) || (1 <= i  ) || ((2 <= y  ) && (j  <= 4 ))",
     "KivOr or14 : {\nKivOr or8 : {\n( x  <= 3) ( 1 <= i ) }\nKivAnd and13 : {\n( 2 <= y ) ( j  <= 4) }\n}\n"},
    {"NamedDisjunction",
     [](Vars& v) {
       KivOr d(v.env, "d");
       d.add(v.x == 1);
       d.add(!(v.y == 2));
       return KivConstraint(d);
     },
     "d: (x  == 1 ) || (KivNotI (9)\n  constraint y  == 2 \n)",
     "KivOr d : {\n( x  == 1) KivNotI (9)\n  constraint ( y  == 2) \n}\n",
     "(x  == 1 ) || (KivNotI (7)\n  constraint y  == 2 \n)"},
    {"Negation", [](Vars& v) { return KivConstraint(!(v.x == v.y)); },
     "KivNotI (5)\n  constraint x[0..10]  == y[0..10] \n", "KivNotI (5)\n  constraint (x[0..10]  == y[0..10] )\n",
     "KivNotI (3)\n  constraint x[0..10]  == y[0..10] \n"},
    {"NegationAsTerm", [](Vars& v) { return KivNumExpr(!(v.i <= 2) + v.x); },
     "x  + KivNotI (6)\n  constraint i  <= 2 \n", "x  + KivNotI (6)\n  constraint ( i  <= 2) \n",
     "x  + KivNotI (4)\n  constraint i  <= 2 \n"},
    {"Implication", [](Vars& v) { return KivConstraint(KivIfThen(v.env, v.x >= 1, v.i <= 2)); },
     "KivIfThenI (8)\n  left 1 <= x  \n  right i  <= 2 \n", "KivIfThenI (8)\n  left ( 1 <= x ) \n  right ( i  <= 2) \n",
     "KivIfThenI (6)\n  left 1 <= x  \n  right i  <= 2 \n"},
    {"ConditionalConstraint",
     [](Vars& v) {
       KivConstraint then = v.x <= 2;
       KivConstraint otherwise = v.y >= 1;
       KivIntExpr condition = v.i + 0;
       return KivConstraint(new (v.env.getImpl()) KivConditionalConstraintI(v.env.getImpl(), condition.getImpl(),
                                                                            then.getImpl(), otherwise.getImpl()));
     },
     "if (i ) then (x  <= 2 ) else (1 <= y  )", "if (i ) then (( x  <= 2) ) else (( 1 <= y ) )"},
    {"MaximumOfArray",
     [](Vars& v) { return KivNumExpr(KivMax(deepExpressionArray<KivNumExprArray>(v.env, v.x + 1, v.y))); },
     "max([x  + 1 , y[0..10] ])", "KivMax( [x  + 1 , y[0..10] ]) "},
    {"MinimumOfIntegerArray",
     [](Vars& v) { return KivIntExpr(KivMin(deepExpressionArray<KivIntExprArray>(v.env, v.i, 2 * v.j))); },
     "min([i[0..10] , 2 * j ])", "KivMin( [i[0..10] , 2 * j ]) "},
    {"MaximumAsTerm",
     [](Vars& v) { return KivNumExpr(KivMax(deepExpressionArray<KivNumExprArray>(v.env, v.x, KivAbs(v.y))) + v.y); },
     "y  + max([x[0..10] , abs(y[0..10] )])", "y  + KivMax( [x[0..10] , KivAbs(y[0..10] ) ]) "},
    {"CountOfArray",
     [](Vars& v) { return KivIntExpr(KivCount(deepExpressionArray<KivIntExprArray>(v.env, v.i, v.j + 1), 2)); },
     "count([i[0..10] , j  + 1 ], 2)", "KivCount( [i[0..10] , j  + 1 ], 2) "},
    {"CountDifferentOfArray",
     [](Vars& v) { return KivIntExpr(KivCountDifferent(deepExpressionArray<KivIntExprArray>(v.env, v.i, v.j))); },
     "countDifferent([i[0..10] , j[0..10] ])", "KivCountDifferent( [i[0..10] , j[0..10] ]) "},
    {"MaximumOfElevenTerms",
     [](Vars& v) {
       KivNumExprArray terms(v.env, 0);
       for (int k = 0; k < 11; ++k) terms.add(v.x + k);
       return KivNumExpr(KivMax(terms));
     },
     "max([x[0..10] , x  + 1 , x  + 2 , x  + 3 , x  + 4 , x  + 5 , x  + 6 , x  + 7 , x  + 8 , x  + 9 ,\nx  + 10 ])",
     "KivMax( [x[0..10] , x  + 1 , x  + 2 , x  + 3 , x  + 4 , x  + 5 , x  + 6 , x  + 7 , x  + 8 , x  + 9 ,\nx  + 10 "
     "]) "},
    {"StandardDeviationOfArray",
     [](Vars& v) { return KivNumExpr(KivStandardDeviation(deepExpressionArray<KivIntExprArray>(v.env, v.i, v.j))); },
     "stddev([i[0..10] , j[0..10] ])", "KivStandardDeviation( [i[0..10] , j[0..10] ]) "},
    {"ElementOfArray",
     [](Vars& v) { return KivNumExpr(KivElement(deepExpressionArray<KivNumExprArray>(v.env, v.x, v.y + 1), v.i)); },
     "num-exprs[i[0..10] ]", "KivNumExprArrayIndex(i[0..10] , [x[0..10] , y  + 1 ]) "},
    {"SumOverComprehension",
     [](Vars& v) { return deepExpressionSumOverK(v, [&](const KivIntIndex& k) { return v.x + k; }); },
     "Sum( x  + k | k in KivIntCollectionConstI { 1 } ) ", "Sum( x  + k | k in KivIntCollectionConstI { 1 } ) "},
    {"SumOverComprehensionAsTerm",
     [](Vars& v) { return deepExpressionSumOverK(v, [&](const KivIntIndex&) { return KivAbs(v.x); }) + v.y; },
     "y  + Sum( abs(x[0..10] ) | k in KivIntCollectionConstI { 1 } ) ",
     "y  + Sum( KivAbs(x[0..10] )  | k in KivIntCollectionConstI { 1 } ) "},
    {"Choice", [](Vars& v) { return deepExpressionChoice(v, v.i, v.x + 1, v.y); }, "i[0..10]  ? x  + 1  : y[0..10] ",
     "i[0..10]  ? x  + 1  : y[0..10] "},
    {"ChoiceAsTerm", [](Vars& v) { return deepExpressionChoice(v, v.x <= 2, KivAbs(v.x), v.y * 2) + v.y; },
     "y  + x  <= 2  ? abs(x[0..10] ) : 2 * y ", "y  + ( x  <= 2)  ? KivAbs(x[0..10] )  : 2 * y "},
};

class DeepExpressionTextTest : public ::testing::TestWithParam<Written> {};

TEST_P(DeepExpressionTextTest, WritesTheTextOfBothForms) {
  Vars v;
  const Written& w = GetParam();
  KivExtractable e = w.build(v);
  const std::string plain = Show(e);
  v.env.getImpl()->flags |= 0x20;
  const std::string verbose = Show(e);
  v.env.getImpl()->flags &= ~KivInt(0x20);
  EXPECT_EQ(plain, w.plain);
  EXPECT_EQ(verbose, w.verbose);
  v.env.end();
}

TEST_P(DeepExpressionTextTest, CopiesWriteTheSameText) {
  Vars v;
  KivEnv target;
  KivExtractable e = GetParam().build(v);
  const char* copied = GetParam().copied ? GetParam().copied : GetParam().plain;
  EXPECT_EQ(Show(target.getImpl()->getCopy(e.getImpl())), copied);
  target.end();
  v.env.end();
}

INSTANTIATE_TEST_SUITE_P(Shapes, DeepExpressionTextTest, ::testing::ValuesIn(Texts),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace deep_expression

namespace deep_expression {

// One level of a deep expression: the expression over the level below, and the texts written
// before and after the text below in the plain and the modelling form.
struct Level {
  const char* name;
  std::function<KivNumExpr(const KivNumExpr&, Vars&)> build;
  const char* plainBefore;
  const char* plainAfter;
  const char* verboseBefore;
  const char* verboseAfter;
  // The level's value from the value of the level below, with x, y and i at X, Y and I; null for a
  // level that only a model evaluator evaluates (an aggregate, a conditional constraint).
  KivNum (*value)(KivNum below) = nullptr;
  // The plain text before, in a copy, where that differs (a copied list has no name).
  const char* copiedBefore = nullptr;
};

// The values of x, y and i under which the levels are evaluated.
constexpr KivNum X = 3;
constexpr KivNum Y = 2;
constexpr KivNum I = 1;

const Level Levels[] = {
    {"AbsoluteDifferences", [](const KivNumExpr& e, Vars& v) { return KivAbs(e - v.x); }, "abs(-1 * x  + ", ")",
     "KivAbs(-1 * x  + ", ") ", [](KivNum e) { return std::fabs(e - X); }},
    {"ComparisonsAsTerms", [](const KivNumExpr& e, Vars& v) { return (e == v.x) + v.y; }, "y  + ", " == x[0..10] ",
     "y  + (", " == x[0..10] )", [](KivNum e) { return (e == X) + Y; }},
    {"ProductsOfSums", [](const KivNumExpr& e, Vars& v) { return v.x * (e + 1); }, "x[0..10]  * ", " + 1 ",
     "( x[0..10]  * ", " + 1 ) ", [](KivNum e) { return X * (e + 1); }},
    {"RangesAsTerms", [](const KivNumExpr& e, Vars& v) { return (KivAbs(e) + v.x <= 3) + v.y; }, "y  + x  + abs(",
     ") <= 3 ", "y  + ( x  + KivAbs(", ")  <= 3) ", [](KivNum e) { return (std::fabs(e) + X <= 3) + Y; }},
    {"DisjunctionsAsTerms",
     [](const KivNumExpr& e, Vars& v) {
       KivOr disjunction(v.env, "d");
       disjunction.add(e <= 3);
       disjunction.add(v.x >= 1);
       return disjunction + v.y;
     },
     "y  + d: (", " <= 3 ) || (1 <= x  )", "y  + KivOr d : {\n( ", " <= 3) ( 1 <= x ) }\n",
     [](KivNum e) { return (e <= 3 || X >= 1) + Y; }, "y  + ("},
    {"NegationsAsTerms",
     [](const KivNumExpr& e, Vars& v) {
       KivConstraint negation = !(e == v.x);
       negation.setName("n");
       return negation + v.y;
     },
     "y  + KivNotI (n)\n  constraint ", " == x[0..10] \n", "y  + KivNotI (n)\n  constraint (", " == x[0..10] )\n",
     [](KivNum e) { return (e != X) + Y; }},
    {"ImplicationsAsTerms", [](const KivNumExpr& e, Vars& v) { return KivIfThen(v.env, e >= 1, v.x <= 2, "t") + v.y; },
     "y  + KivIfThenI (t)\n  left 1 <= ", " \n  right x  <= 2 \n", "y  + KivIfThenI (t)\n  left ( 1 <= ",
     ") \n  right ( x  <= 2) \n", [](KivNum e) { return (e < 1 || X <= 2) + Y; }},
    {"ConditionalConstraintsAsTerms",
     [](const KivNumExpr& e, Vars& v) {
       KivConstraint then = e <= 3;
       KivConstraint otherwise = v.x >= 1;
       return KivConstraint(new (v.env.getImpl()) KivConditionalConstraintI(v.env.getImpl(), v.i.getImpl(),
                                                                            then.getImpl(), otherwise.getImpl())) +
              v.y;
     },
     "y  + if (i[0..10] ) then (", " <= 3 ) else (1 <= x  )", "y  + if (i[0..10] ) then (( ",
     " <= 3) ) else (( 1 <= x ) )"},
    {"MaximaOfArrays",
     [](const KivNumExpr& e, Vars& v) { return KivMax(deepExpressionArray<KivNumExprArray>(v.env, e, v.x)) + 1; },
     "max([", ", x[0..10] ]) + 1 ", "KivMax( [", ", x[0..10] ])  + 1 ", [](KivNum e) { return std::max(e, X) + 1; }},
    {"SumsOverComprehensions",
     [](const KivNumExpr& e, Vars& v) {
       return deepExpressionSumOverK(v, [&](const KivIntIndex& k) { return KivAbs(e) + k; }) + v.y;
     },
     "y  + Sum( abs(", ") + k | k in KivIntCollectionConstI { 1 } ) ", "y  + Sum( KivAbs(",
     ")  + k | k in KivIntCollectionConstI { 1 } ) "},
    {"ChoicesAsTerms", [](const KivNumExpr& e, Vars& v) { return deepExpressionChoice(v, v.i, KivAbs(e), v.x) + v.y; },
     "y  + i[0..10]  ? abs(", ") : x[0..10] ", "y  + i[0..10]  ? KivAbs(", ")  : x[0..10] ",
     [](KivNum e) { return (I == 1 ? std::fabs(e) : X) + Y; }},
};

// The expression `depth` levels over abs(y).
KivNumExpr nestedTo(Vars& v, const Level& level, int depth) {
  KivNumExpr e = KivAbs(v.y);
  for (int k = 0; k < depth; ++k) e = level.build(e, v);
  return e;
}

std::string shown(Vars& v, const KivNumExpr& e, bool verbose) {
  if (verbose) v.env.getImpl()->flags |= 0x20;
  std::string text = Show(e);
  v.env.getImpl()->flags &= ~KivInt(0x20);
  return text;
}

// The forms a deep expression's text is checked in: plain, modelling form, plain text of a copy.
enum class DeepExpressionForm { Plain, Verbose, Copied };

// The text composed level by level: every level's text before, abs(y), every level's text after.
std::string composed(const Level& level, int depth, DeepExpressionForm form) {
  const bool verbose = form == DeepExpressionForm::Verbose;
  const char* copiedBefore = level.copiedBefore ? level.copiedBefore : level.plainBefore;
  const std::string before =
      verbose ? level.verboseBefore : (form == DeepExpressionForm::Copied ? copiedBefore : level.plainBefore);
  const std::string after = verbose ? level.verboseAfter : level.plainAfter;
  std::string text;
  text.reserve(static_cast<std::size_t>(depth) * (before.size() + after.size()) + 20);
  for (int k = 0; k < depth; ++k) text += before;
  text += verbose ? "KivAbs(y[0..10] ) " : "abs(y[0..10] )";
  for (int k = 0; k < depth; ++k) text += after;
  return text;
}

// The text of a copy with the id that a copied negation or implication writes in its heading (a copy
// has no name) replaced by the name the levels give the original.
std::string copiedWithLevelNames(const std::string& text) {
  static const std::pair<std::string, std::string> Headings[] = {{"KivNotI (", "n"}, {"KivIfThenI (", "t"}};
  // The next place of each heading at or after `at`, looked up again only once passed.
  std::size_t places[2] = {text.find(Headings[0].first), text.find(Headings[1].first)};
  std::string out;
  out.reserve(text.size());
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t next = std::string::npos;
    int found = -1;
    for (int h = 0; h < 2; ++h) {
      if (places[h] < at) places[h] = text.find(Headings[h].first, at);
      if (places[h] < next) next = places[h], found = h;
    }
    if (found < 0) {
      out.append(text, at, std::string::npos);
      break;
    }
    const std::size_t digits = next + Headings[found].first.size();
    std::size_t end = digits;
    while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
    out.append(text, at, digits - at);
    if (end > digits && end < text.size() && text[end] == ')')
      out += Headings[found].second;
    else
      out.append(text, digits, end - digits);
    at = end;
  }
  return out;
}

class DeepExpressionTest : public ::testing::TestWithParam<Level> {};

TEST_P(DeepExpressionTest, ShallowLevelsComposeTheirTexts) {
  Vars v;
  for (int depth = 0; depth <= 3; ++depth) {
    KivNumExpr e = nestedTo(v, GetParam(), depth);
    EXPECT_EQ(shown(v, e, false), composed(GetParam(), depth, DeepExpressionForm::Plain)) << depth;
    EXPECT_EQ(shown(v, e, true), composed(GetParam(), depth, DeepExpressionForm::Verbose)) << depth;
    KivEnv target;
    EXPECT_EQ(copiedWithLevelNames(Show(target.getImpl()->getCopy(e.getImpl()))),
              composed(GetParam(), depth, DeepExpressionForm::Copied))
        << depth;
    target.end();
  }
  v.env.end();
}

// Each level is a few calls deep in a recursive display: 10^5 levels overflow the thread's stack.
TEST_P(DeepExpressionTest, DeepLevelsWriteTheComposedText) {
  constexpr int Depth = 100000;
  Vars v;
  KivNumExpr e = nestedTo(v, GetParam(), Depth);
  EXPECT_EQ(shown(v, e, false), composed(GetParam(), Depth, DeepExpressionForm::Plain));
  EXPECT_EQ(shown(v, e, true), composed(GetParam(), Depth, DeepExpressionForm::Verbose));
  v.env.end();
}

// A copy request nests one makeClone per level unless the copy walks the levels itself.
TEST_P(DeepExpressionTest, DeepLevelsCopyIntoAnotherEnvironment) {
  constexpr int Depth = 100000;
  Vars v;
  KivEnv target;
  KivNumExpr e = nestedTo(v, GetParam(), Depth);
  EXPECT_EQ(copiedWithLevelNames(Show(target.getImpl()->getCopy(e.getImpl()))),
            composed(GetParam(), Depth, DeepExpressionForm::Copied));
  target.end();
  v.env.end();
}

// The value `depth` levels over abs(y), composed level by level.
KivNum composedValue(const Level& level, int depth) {
  KivNum value = std::fabs(Y);
  for (int k = 0; k < depth; ++k) value = level.value(value);
  return value;
}

// The value of the expression with x, y and i at X, Y and I; the message of what the evaluation
// raised instead.
std::string evaluated(Vars& v, const KivNumExpr& e) {
  funcs_test::ValueAlgorithm algorithm(v.env.getImpl());
  algorithm.set(v.x, X);
  algorithm.set(v.y, Y);
  algorithm.set(v.i, I);
  try {
    std::ostringstream os;
    os << e.getImpl()->eval(&algorithm);
    return os.str();
  } catch (const KivException& error) {
    return error.getMessage();
  }
}

std::string shownValue(KivNum value) {
  std::ostringstream os;
  os << value;
  return os.str();
}

class DeepEvaluationTest : public ::testing::TestWithParam<Level> {};

// Evaluation nests one call per level in the kinds that evaluate their operands themselves: a few
// hundred levels give the composed value, 10^5 levels end in the named error.
TEST_P(DeepEvaluationTest, EvaluatesToTheComposedValueOrEndsInTheNamedError) {
  for (int depth : {0, 1, 2, 3, 300}) {
    Vars v;
    EXPECT_EQ(evaluated(v, nestedTo(v, GetParam(), depth)), shownValue(composedValue(GetParam(), depth))) << depth;
    v.env.end();
  }
  Vars v;
  EXPECT_EQ(evaluated(v, nestedTo(v, GetParam(), 100000)), "Expression nested too deeply to evaluate");
  v.env.end();
}

INSTANTIATE_TEST_SUITE_P(Shapes, DeepExpressionTest, ::testing::ValuesIn(Levels),
                         [](const auto& info) { return std::string(info.param.name); });

// The levels that evaluate without a model evaluator.
std::vector<Level> evaluatedLevels() {
  std::vector<Level> levels;
  for (const Level& level : Levels)
    if (level.value != nullptr) levels.push_back(level);
  return levels;
}

INSTANTIATE_TEST_SUITE_P(Shapes, DeepEvaluationTest, ::testing::ValuesIn(evaluatedLevels()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace deep_expression

namespace deep_expression {

// A disjunction grown as d = d || (x <= k): each list holds the one before, and the plain form
// writes every comparison in one chain, each as a member of a shallow disjunction is written.
TEST(DeepExpressionChainTest, DisjunctionOfDisjunctionsWritesOneChain) {
  constexpr int Depth = 100000;
  Vars v;
  KivConstraint d = v.x <= 0;
  std::string text = "(x  <= 0 )";
  for (int k = 1; k <= Depth; ++k) {
    d = d || (v.x <= k);
    text += " || (x  <= " + std::to_string(k) + " )";
  }
  EXPECT_EQ(Show(d), text);
  KivEnv target;
  EXPECT_EQ(Show(target.getImpl()->getCopy(d.getImpl())), text);
  target.end();
  v.env.end();
}

}  // namespace deep_expression

namespace deep_expression {

// Chains of choices between sets or between symbols: every level is i ? (the level below) : the
// family's other operand, over the family's leaf. Each level writes the condition's text, the
// level below and the other operand's text, as the operands write themselves.
struct ChoiceChain {
  const char* name;
  // The leaf and the other operand, new on the environment.
  std::function<KivExtractableI*(Vars&)> leaf;
  std::function<KivExtractableI*(Vars&)> other;
  // A new choice i ? below : other.
  std::function<KivExtractableI*(Vars&, KivExtractableI*, KivExtractableI*)> level;
};

template <class Choice, class Root>
KivExtractableI* choiceLevel(Vars& v, KivExtractableI* below, KivExtractableI* other) {
  KivEnvI* env = v.env.getImpl();
  return new (env) Choice(env, v.i.getImpl(), static_cast<Root*>(below), static_cast<Root*>(other));
}

KivExtractableI* choiceChainIntSet(Vars& v, KivInt value) {
  KivEnvI* env = v.env.getImpl();
  auto* set = new (env) KivIntSetI(env, false);
  set->add(value);
  return new (env) KivIntCollectionConstI(env, set, 1);
}

KivExtractableI* choiceChainNumSet(Vars& v, KivNum value) {
  KivEnvI* env = v.env.getImpl();
  auto* set = new (env) KivNumSetI(env, false);
  set->add(value);
  return new (env) KivNumCollectionConstI(env, set, 1);
}

KivExtractableI* choiceChainSymbol(Vars& v, const char* text) {
  KivEnvI* env = v.env.getImpl();
  return new (env) KivSymbolConstI(env, env->makeSymbol(text));
}

KivExtractableI* choiceChainSymbolSet(Vars& v) {
  KivEnvI* env = v.env.getImpl();
  return new (env) KivSymbolCollectionConstI(env, new (env) KivAnySetI(env, false), 1);
}

KivExtractableI* choiceChainTupleSet(Vars& v) {
  KivEnvI* env = v.env.getImpl();
  auto* schema = new (env) KivTupleSchemaI(env, nullptr);
  schema->addIntColumn("a");
  return new (env) KivTupleSetConstI(env, new (env) KivTupleSetI(env, schema), 1);
}

const ChoiceChain ChoiceChains[] = {
    {"IntegerSets", [](Vars& v) { return choiceChainIntSet(v, 1); }, [](Vars& v) { return choiceChainIntSet(v, 2); },
     &choiceLevel<KivConditionalIntSetExprI, KivIntExprI>},
    {"FloatSets", [](Vars& v) { return choiceChainNumSet(v, 1.5); }, [](Vars& v) { return choiceChainNumSet(v, 2.5); },
     &choiceLevel<KivConditionalNumSetExprI, KivNumExprI>},
    {"SymbolSets", &choiceChainSymbolSet, &choiceChainSymbolSet,
     &choiceLevel<KivConditionalSymbolSetExprI, KivSymbolCollectionExprI>},
    {"TupleSets", &choiceChainTupleSet, &choiceChainTupleSet,
     &choiceLevel<KivConditionalTupleSetExprI, KivTupleSetExprI>},
    {"Symbols", [](Vars& v) { return choiceChainSymbol(v, "a"); }, [](Vars& v) { return choiceChainSymbol(v, "b"); },
     &choiceLevel<KivConditionalSymbolExprI, KivSymbolExprI>},
};

class DeepChoiceChainTest : public ::testing::TestWithParam<ChoiceChain> {};

// 1, 2, 3 and 10^5 levels: the text, and the text of the copy into another environment, are the
// condition's and the other operand's texts around the leaf's, level by level.
TEST_P(DeepChoiceChainTest, WritesAndCopiesTheComposedText) {
  for (int depth : {1, 2, 3, 100000}) {
    Vars v;
    KivExtractableI* leaf = GetParam().leaf(v);
    KivExtractableI* other = GetParam().other(v);
    const std::string before = Show(v.i) + " ? ";
    const std::string after = " : " + Show(other);
    std::string text;
    for (int k = 0; k < depth; ++k) text += before;
    text += Show(leaf);
    for (int k = 0; k < depth; ++k) text += after;
    KivExtractableI* chain = leaf;
    for (int k = 0; k < depth; ++k) chain = GetParam().level(v, chain, other);
    EXPECT_EQ(Show(chain), text) << depth;
    KivEnv target;
    EXPECT_EQ(Show(target.getImpl()->getCopy(chain)), text) << depth;
    target.end();
    v.env.end();
  }
}

INSTANTIATE_TEST_SUITE_P(Families, DeepChoiceChainTest, ::testing::ValuesIn(ChoiceChains),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace deep_expression
