// The language's expression and constraint classes (ground values, generator indexes, tuple cells,
// conditional expressions, membership, ranges with expression bounds, aggregates over ground
// generators) in small models written in the modelling language, extracted through the language's
// La extractor and solved: the solutions against enumeration.
#include <cmath>

#include "../extraction_test_support.h"
#include "qel_model_support.h"

namespace {

using Values = std::vector<KivInt>;

// A model over the variables x in 0..4 and y in 0..4 and the predicate its solutions satisfy.
struct SolvedCase {
  // Becomes the test's name through the generators below, so it must be made of letters and digits
  // and be unique within its table.
  const char* what;
  const char* data;         // declarations before the variables
  const char* constraints;  // the body of subject to, after the declarations
  // v[0] is x and v[1] is y. This is a plain function pointer, so the lambdas in the tables cannot
  // capture anything.
  bool (*accept)(const Values& v);
};

class QelClassesTest : public QelModelTest, public ::testing::WithParamInterface<SolvedCase> {};

// The case's text is completed to a full model, extracted and solved, and its set of (x, y) pairs
// must equal those of the 25 candidates that accept allows. A missing solution fails as surely as
// an extra one.
TEST_P(QelClassesTest, SolutionsAgreeWithEnumeration) {
  const SolvedCase& c = GetParam();
  // The data goes before the variables and the constraints after them. x + y >= 0 holds for every
  // pair, so it removes no solution, but it makes both variables occur in the model even when a
  // case constrains just one.
  const std::string text = std::string("using CP;\n") + c.data + "dvar int x in 0..4; dvar int y in 0..4;\n" +
                           "subject to {\n  x + y >= 0;\n" + c.constraints + "\n}\n";
  extract(text);
  // A fatal assertion inside a helper returns from the helper alone, so the test has to stop
  // itself before solving a model that was not extracted.
  if (HasFatalFailure()) return;
  EXPECT_EQ(solutions({"x", "y"}), enumerate({{0, 4}, {0, 4}}, c.accept)) << text;
}

// The predicates are the aggregates worked out by hand. For example, sum(i in 1..3) i * x is 6 *
// x, so 6 * x + y == 8 leaves only (1, 2). The minimum of x + i is reached at i = 1 and the
// maximum of y - i at i = 2, which gives x >= 2 and y == 0. An empty sum counts as 0, an empty
// conjunction as true and an empty disjunction as false, so in those cases the rest of the
// constraints decides. Zero coefficients must drop their term without disturbing the others: [2,
// 0, 1] adds up to 3 * x.
const SolvedCase Aggregates[] = {
    {"IntegerSumWithTheIndexAsCoefficient", "", "sum(i in 1..3) i * x + y == 8;",
     [](const Values& v) { return 6 * v[0] + v[1] == 8; }},
    {"IntegerSumOverAnEmptyGenerator", "", "sum(i in 1..0) i * x + y == 2;", [](const Values& v) { return v[1] == 2; }},
    {"ProductOfExpressionsOverTheIndex", "", "prod(i in 1..2) (x + i) <= 12;",
     [](const Values& v) { return (v[0] + 1) * (v[0] + 2) <= 12; }},
    {"MinimumAndMaximum", "", "min(i in 1..3) (x + i) >= 3; max(i in 2..4) (y - i) <= -2;",
     [](const Values& v) { return v[0] + 1 >= 3 && v[1] - 2 <= -2; }},
    {"FloatSum", "", "sum(i in 1..2) 0.5 * i * x == 3;", [](const Values& v) { return 1.5 * v[0] == 3; }},
    {"ConjunctionAndDisjunction", "", "and(i in 1..3) (x != i); or(i in 1..2) (y == 2 * i);",
     [](const Values& v) { return v[0] != 1 && v[0] != 2 && v[0] != 3 && (v[1] == 2 || v[1] == 4); }},
    {"ConjunctionOverAnEmptyGenerator", "", "and(i in 1..0) (x == i); x + y == 1;",
     [](const Values& v) { return v[0] + v[1] == 1; }},
    {"SumsInsideAForall", "", "forall(i in 1..2) sum(j in 1..i) j * x + y <= 4;",
     [](const Values& v) { return v[0] + v[1] <= 4 && 3 * v[0] + v[1] <= 4; }},
    {"DisjunctionOverAnEmptyGenerator", "", "or(i in 1..0) (x == i) || x == y;",
     [](const Values& v) { return v[0] == v[1]; }},
    {"ZeroCoefficientsOfAScalarProduct", "int c[1..3] = [2, 0, 1];\n", "sum(i in 1..3) c[i] * x + y == 6;",
     [](const Values& v) { return 3 * v[0] + v[1] == 6; }},
    {"ZeroCoefficientOfATerm", "int c[1..2] = [0, 3];\n", "c[1] * x + c[2] * y == 6;",
     [](const Values& v) { return 3 * v[1] == 6; }},
    {"ZeroIndexCoefficient", "", "sum(i in 0..2) i * x + 0 * y == 3;", [](const Values& v) { return 3 * v[0] == 3; }},
    {"ZeroFloatCoefficient", "float c[1..2] = [0.0, 1.5];\n", "c[1] * x + c[2] * y == 3;",
     [](const Values& v) { return v[1] == 2; }},
    {"AllZeroCoefficients", "int c[1..2] = [0, 0];\n", "c[1] * x + c[2] * y == 0; x == y;",
     [](const Values& v) { return v[0] == v[1]; }},
};
INSTANTIATE_TEST_SUITE_P(Aggregates, QelClassesTest, ::testing::ValuesIn(Aggregates),
                         [](const auto& info) { return std::string(info.param.what); });

// Here the generator's data must be known at extraction. The tuple cells sum to 1 + 2 = 3 and 2 +
// 3 = 5, so 3 * x + 5 * y == 5 leaves (0, 1). The two ranges 1..3 and 2..4 on x + y meet in 2..3.
// card gives 1 and then 2, again a coefficient of 3. For the strings, "b" satisfies its
// disjunction by itself and "a" forces x == 1.
const SolvedCase KnownValues[] = {
    {"TupleCellsInABody", "tuple p { int a; int b; }\n{p} P = {<1, 2>, <2, 3>};\n",
     "sum(t in P) t.a * x + sum(t in P) t.b * y == 5;", [](const Values& v) { return 3 * v[0] + 5 * v[1] == 5; }},
    {"FloatIndex", "{float} F = {0.5, 1.5};\n", "sum(f in F) f * x == 4;", [](const Values& v) { return v[0] == 2; }},
    {"ConditionalOverADecisionVariable", "", "y == (x > 2 ? 1 : 0);",
     [](const Values& v) { return v[1] == (v[0] > 2 ? 1 : 0); }},
    {"ConditionalOverData", "int k = 3;\n", "y == (k > 2 ? x : 4);", [](const Values& v) { return v[1] == v[0]; }},
    {"MembershipInASet", "{int} S = {1, 3};\n{int} T = {k + 1 | k in S};\n", "x in S; y in T;",
     [](const Values& v) { return (v[0] == 1 || v[0] == 3) && (v[1] == 2 || v[1] == 4); }},
    {"RangesWithBoundsOverTheIndex", "", "and(i in 1..2) (i <= x + y <= i + 2);",
     [](const Values& v) { return 2 <= v[0] + v[1] && v[0] + v[1] <= 3; }},
    {"PiecewiseLinearOverAGenerator", "", "piecewise(i in 1..2) { i -> 2 * i; 0 } (0, 0) x == y;",
     [](const Values& v) {
       // Slope 1 applies up to 2, slope 2 up to 4 and slope 0 beyond, through (0, 0). For x = 0..4
       // this gives 0, 1, 2, 4, 6, so x = 4 has no solution because 6 is outside y's range.
       const KivInt f = v[0] <= 2 ? v[0] : v[0] <= 4 ? 2 + 2 * (v[0] - 2) : 6;
       return f == v[1];
     }},
    {"ANumericExpressionWithoutExtractorIsAConstant", "", "sum(i in 1..2) card({j | j in 1..i}) * x + y == 6;",
     [](const Values& v) { return 3 * v[0] + v[1] == 6; }},
    {"AConstraintWithoutExtractorIsAConstant", "{string} L = {\"a\", \"b\"};\n", "and(s in L) (s != \"a\" || x == 1);",
     [](const Values& v) { return v[0] == 1; }},
};
INSTANTIATE_TEST_SUITE_P(KnownValues, QelClassesTest, ::testing::ValuesIn(KnownValues),
                         [](const auto& info) { return std::string(info.param.what); });

// The La objects the classes make, as shapes of the La model's members (v0 is x, v1 is y).
struct ShapeCase {
  const char* what;
  const char* constraint;
  // Compared with the last member of the La model only, so a case must consist of a single
  // constraint.
  const char* shape;
};

class QelClassShapesTest : public QelModelTest, public ::testing::WithParamInterface<ShapeCase> {};

TEST_P(QelClassShapesTest, LaObjectsMade) {
  const ShapeCase& c = GetParam();
  // The leading constraint names x and then y, which fixes them as v0 and v1 whatever order the
  // case's own constraint uses. k is data, there for the conditional case.
  extract(std::string("using CP;\nint k = 3;\ndvar int x in 0..4; dvar int y in 0..4;\nsubject to {\n  x + y >= 0;\n") +
          c.constraint + "\n}\n");
  if (HasFatalFailure()) return;
  std::vector<std::string> shapes;
  for (ZovLaModel::AddedObjectIterator it(*solver().getImpl()->getLaExtractor()->getModel()); it.ok(); ++it)
    shapes.push_back(shapeOf(*it));
  // Calling back() on an empty vector is undefined, so an empty La model has to stop the test
  // here.
  ASSERT_FALSE(shapes.empty());
  EXPECT_EQ(shapes.back(), c.shape);
}

// Over integers x > 2 is written as x >= 3. The index enters as a constant but its arithmetic is
// not folded: x - i gives Plus(v0, -1) for i = 1 and Plus(v0, Times(2, -1)) for i = 2.
const ShapeCase Shapes[] = {
    {"AConditionalOverDataIsTheChosenBranch", "y == (k > 2 ? x : 4);", "Equal(v0, v1)"},
    {"AConditionalOverAVariableIsALaConditional", "y == (x > 2 ? 1 : 0);",
     "Equal(v1, Conditional(GreaterOrEqual(v0, 3), 1, 0))"},
    {"AnEmptySumIsASumOverNoTerm", "sum(i in 1..0) i * x == y;", "Equal(v1, Sum(ObjectArray()))"},
    {"AnEmptyConjunctionIsTrue", "and(i in 1..0) (x == i);", "True()"},
    {"AnEmptyDisjunctionIsFalse", "or(i in 1..0) (x == i) || x == y;", "Or(False(), Equal(v0, v1))"},
    {"TheIndexIsAConstantOfEachCombination", "max(i in 1..2) (x - i) >= 1;",
     "GreaterOrEqual(Max(ObjectArray(Plus(v0, -1), Plus(v0, Times(2, -1)))), 1)"},
};
INSTANTIATE_TEST_SUITE_P(Shapes, QelClassShapesTest, ::testing::ValuesIn(Shapes),
                         [](const auto& info) { return std::string(info.param.what); });

class QelRefusedTest : public QelModelTest {};

// Interval variables and precedences extract, and so does an isomorphism between interval arrays
// (its engine object exists now).
TEST_F(QelRefusedTest, SchedulingConstraintsWithEngineObjectsExtract) {
  ASSERT_TRUE(
      load("using CP;\ndvar interval a size 2; dvar interval b size 3;\n"
           "subject to { endBeforeStart(a, b); }\n"))
      << out_.str();
  // No expectation follows the extraction: an exception escaping from this call is what fails the
  // test.
  solver().getImpl()->extract(model_->getGeneratedModel());
  extract(
      "using CP;\ndvar interval a[1..2] size 2; dvar interval b[1..2] size 2;\n"
      "subject to { endBeforeStart(a[1], a[2]); isomorphism(a, b); }\n");
}

// Throws whatever it is given, so registering it for a type makes the extraction of any member of
// that type fail.
ZovLaObject* failing(KivLaQelExtractorI&, KivExtractableI*) { throw KivAlgorithm::ExtractFailure(); }

TEST_F(QelRefusedTest, AFailedMemberFailsTheExtraction) {
  ASSERT_TRUE(load("using CP;\ndvar int x in 0..3;\nsubject to { and(i in 1..2) (x != i); x >= 1; }\n")) << out_.str();
  // The cast relies on the solver's La extractor being the language's own, whose function set can
  // be changed by type index.
  auto* qel = static_cast<KivLaQelExtractorI*>(solver().getImpl()->getLaExtractor());
  // The and(...) of the model is the member that reaches this function; x >= 1 is not an
  // aggregate. The ExtractFailure thrown inside must come out of extract as
  // CannotExtractException.
  qel->getQelExtractorSet()->registerQelFunction<&failing>(KivAggregateConstraintI::GetTypeIndex());
  EXPECT_THROW(solver().getImpl()->extract(model_->getGeneratedModel()), KivAlgorithm::CannotExtractException);
  // The solver is left ready for another extraction of the model.
  qel->getQelExtractorSet()->registerQelFunction<&KivLaQelExtractorSet::extractKivAggregateConstraintI>(
      KivAggregateConstraintI::GetTypeIndex());
  // The same generated model is extracted again without a new load, so anything left over from the
  // failed attempt would show here.
  solver().getImpl()->extract(model_->getGeneratedModel());
  // x != 1, x != 2 and x >= 1 over 0..3 leave 3 alone, which shows that both the restored
  // aggregate and the plain constraint are in force.
  EXPECT_EQ(solutions({"x"}), enumerate({{0, 3}}, [](const Values& v) { return v[0] == 3; }));
}

}  // namespace
