// The language's expression and constraint classes (ground values, generator indexes, tuple cells,
// conditional expressions, membership, ranges with expression bounds, aggregates over ground
// generators) in small models written in the modelling language, extracted through the language's
// La extractor and solved: the solutions against enumeration.
#include <cmath>

#include "qel_model_support.h"

namespace {

using Values = std::vector<KivInt>;

// A model over the variables x in 0..4 and y in 0..4 and the predicate its solutions satisfy.
struct SolvedCase {
  const char* what;
  const char* data;         // declarations before the variables
  const char* constraints;  // the body of subject to, after the declarations
  bool (*accept)(const Values& v);
};

class QelClassesTest : public QelModelTest, public ::testing::WithParamInterface<SolvedCase> {};

TEST_P(QelClassesTest, SolutionsAgreeWithEnumeration) {
  const SolvedCase& c = GetParam();
  const std::string text = std::string("using CP;\n") + c.data + "dvar int x in 0..4; dvar int y in 0..4;\n" +
                           "subject to {\n  x + y >= 0;\n" + c.constraints + "\n}\n";
  extract(text);
  if (HasFatalFailure()) return;
  EXPECT_EQ(solutions({"x", "y"}), enumerate({{0, 4}, {0, 4}}, c.accept)) << text;
}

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
    {"DisjunctionOverAnEmptyGenerator", "", "or(i in 1..0) (x == i) || x == y;",
     [](const Values& v) { return v[0] == v[1]; }},
};
INSTANTIATE_TEST_SUITE_P(Aggregates, QelClassesTest, ::testing::ValuesIn(Aggregates),
                         [](const auto& info) { return std::string(info.param.what); });

}  // namespace
