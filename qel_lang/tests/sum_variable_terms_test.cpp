// Sums whose terms read cells of variable arrays and of decision-expression arrays, as the solver's
// expression parser takes them term by term: filters, 0/1 and zero factors, a variable met several
// times, inner ranges whose bounds follow an outer index, arrays over sparse sets, nested sums, and
// the same model generated again with other data. Every variable is fixed to a value of its own,
// so that the optimum is the sum computed here in C++ from the same data.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "small_model_test_support.h"

namespace {

constexpr int SumVariableTermsN = 12;

double factor(int i) { return static_cast<double>((i * 7) % 5 - 2); }  // zeros and negatives among them
double zeroOne(int i) { return static_cast<double>(i % 2); }
double fixed(int i, double shift) { return i + (i % 4) * 0.25 + shift; }

std::string array(const std::function<double(int)>& f) {
  std::ostringstream text;
  text << "[";
  for (int i = 1; i <= SumVariableTermsN; ++i) text << (i > 1 ? ", " : "") << f(i);
  text << "]";
  return text.str();
}

// The data and the fixed variables z[1..N] (z[i] = v[i]) and y over the sparse set S.
std::string declarations(double shift) {
  return "int N = " + std::to_string(SumVariableTermsN) + ";\nfloat c[1..N] = " + array(factor) +
         ";\nint b[1..N] = " + array([](int i) { return zeroOne(i); }) +
         ";\nfloat v[1..N] = " + array([shift](int i) { return fixed(i, shift); }) +
         ";\n{int} S = {1, 3, 4, 9, 11};\n"
         "dvar float z[1..N] in -1000..1000;\ndvar float y[S] in -1000..1000;\n"
         "dvar float t[1..3] in -100000..100000;\n";
}

const std::vector<int> Sparse{1, 3, 4, 9, 11};

struct TermCase {
  const char* name;
  // The objective (after "minimize") and more constraints.
  const char* objective;
  const char* constraints;
  std::function<double(double shift)> expected;
};

double sumOver(const std::function<double(int)>& f) {
  double s = 0;
  for (int i = 1; i <= SumVariableTermsN; ++i) s += f(i);
  return s;
}

const TermCase TermCases[] = {
    {"Filtered", "sum(i in 1..N : i % 3 != 0) c[i] * z[i]", "",
     [](double d) { return sumOver([d](int i) { return i % 3 != 0 ? factor(i) * fixed(i, d) : 0.0; }); }},
    {"ZeroOneFactors", "sum(i in 1..N) b[i] * z[i]", "",
     [](double d) { return sumOver([d](int i) { return zeroOne(i) * fixed(i, d); }); }},
    {"RepeatedInOneTerm", "sum(i in 1..N) (c[i] * z[i] + z[i] + 2 * z[i])", "",
     [](double d) { return sumOver([d](int i) { return (factor(i) + 3) * fixed(i, d); }); }},
    {"RepeatedAcrossTerms", "sum(i in 1..N) c[i] * z[(i % 4) + 1]", "",
     [](double d) { return sumOver([d](int i) { return factor(i) * fixed(i % 4 + 1, d); }); }},
    {"InnerRangeFollowsOuterIndex", "sum(i in 1..N, j in i..N) c[j] * z[j]", "",
     [](double d) { return sumOver([d](int j) { return j * factor(j) * fixed(j, d); }); }},
    {"SparseArray", "sum(s in S) c[s] * y[s]", "forall(s in S) y[s] == 0.5 * s;",
     [](double) {
       double s = 0;
       for (int i : Sparse) s += factor(i) * 0.5 * i;
       return s;
     }},
    {"HolesSkippedByAFilter", "sum(i in 1..N : i in S) (z[i] + y[i])", "forall(s in S) y[s] == 0.5 * s;",
     [](double d) {
       double s = 0;
       for (int i : Sparse) s += fixed(i, d) + 0.5 * i;
       return s;
     }},
    {"NestedSums", "sum(i in 1..N) (z[i] + sum(j in 1..i) c[j] * z[j])", "",
     [](double d) {
       return sumOver([d](int i) {
         double inner = 0;
         for (int j = 1; j <= i; ++j) inner += factor(j) * fixed(j, d);
         return fixed(i, d) + inner;
       });
     }},
    {"Rows", "sum(k in 1..3) k * t[k]", "forall(k in 1..3) t[k] == sum(i in 1..N : i % 3 == k % 3) c[i] * z[i];",
     [](double d) { return sumOver([d](int i) { return (i % 3 == 0 ? 3 : i % 3) * factor(i) * fixed(i, d); }); }},
};

// The decision-expression arrays d, e (of d) and g (of two indexes, of d), and the decision
// expression total over d, read as the terms of sums in the objective and in rows.
const char* const DExprDeclarations =
    "dexpr float d[i in 1..N] = 2 * z[i] + c[i];\n"
    "dexpr float e[i in 1..N] = d[i] - z[i];\n"
    "dexpr float g[i in 1..N][k in 1..3] = k * z[i] - d[i];\n"
    "dexpr float total = sum(i in 1..N) c[i] * d[i];\n";

double dCell(int i, double shift) { return 2 * fixed(i, shift) + factor(i); }
double eCell(int i, double shift) { return dCell(i, shift) - fixed(i, shift); }

const TermCase DExprCases[] = {
    {"DExprCells", "sum(i in 1..N) d[i]", "", [](double d) { return sumOver([d](int i) { return dCell(i, d); }); }},
    {"DExprCellsScaled", "sum(i in 1..N : i != 5) c[i] * d[i]", "",
     [](double d) { return sumOver([d](int i) { return i != 5 ? factor(i) * (2 * fixed(i, d) + factor(i)) : 0.0; }); }},
    {"DExprCellsInRows", "sum(k in 1..3) t[k]", "forall(k in 1..3) t[k] == sum(i in k..N) d[i];",
     [](double d) { return sumOver([d](int i) { return (i >= 3 ? 3 : i) * (2 * fixed(i, d) + factor(i)); }); }},
    {"DExprCellsNegated", "sum(i in 1..N) -d[i]", "",
     [](double d) { return -sumOver([d](int i) { return dCell(i, d); }); }},
    {"DExprCellsScaledOnTheRight", "sum(i in 1..N) d[i] * c[i]", "",
     [](double d) { return sumOver([d](int i) { return dCell(i, d) * factor(i); }); }},
    {"DExprCellsWithConstantsFolded", "sum(i in 1..N) (3 + 2 * d[i] - c[i] + 0 * d[i])", "",
     [](double d) { return sumOver([d](int i) { return 3 + 2 * dCell(i, d) - factor(i); }); }},
    {"DExprOfDExprCells", "sum(i in 1..N) e[i]", "",
     [](double d) { return sumOver([d](int i) { return eCell(i, d); }); }},
    {"DExprCellsInNestedSums", "sum(i in 1..N) (d[i] + sum(j in 1..i) c[j] * e[j])", "",
     [](double d) {
       return sumOver([d](int i) {
         double inner = 0;
         for (int j = 1; j <= i; ++j) inner += factor(j) * eCell(j, d);
         return dCell(i, d) + inner;
       });
     }},
    {"DExprCellsRepeated", "sum(i in 1..N) (d[(i % 4) + 1] - e[i])", "",
     [](double d) { return sumOver([d](int i) { return dCell(i % 4 + 1, d) - eCell(i, d); }); }},
    {"DExprTwoIndexCells", "sum(i in 1..N, k in 1..3) g[i][k]", "",
     [](double d) { return sumOver([d](int i) { return 6 * fixed(i, d) - 3 * dCell(i, d); }); }},
    {"DExprScalarOverCells", "total - sum(i in 1..N) (d[i] + z[i])", "",
     [](double d) { return sumOver([d](int i) { return (factor(i) - 1) * dCell(i, d) - fixed(i, d); }); }},
    {"DExprCellsInRowsScaled", "sum(k in 1..3) t[k]",
     "forall(k in 1..3) t[k] == sum(i in 1..N : i % 3 == k % 3) (k * e[i] - d[i]);",
     [](double d) { return sumOver([d](int i) { return (i % 3 == 0 ? 3 : i % 3) * eCell(i, d) - dCell(i, d); }); }},
};

std::string modelText(const TermCase& c, double shift, bool dexpr) {
  return declarations(shift) + (dexpr ? DExprDeclarations : "") + "minimize " + c.objective +
         ";\nsubject to {\n  forall(i in 1..N) z[i] == v[i];\n  " + c.constraints + "\n}\n";
}

class SumTermTest : public SmallModelTest, public ::testing::WithParamInterface<TermCase> {};

TEST_P(SumTermTest, ReachesTheSumOfTheFixedValues) {
  const TermCase& c = GetParam();
  const bool dexpr = std::string(c.name).rfind("DExpr", 0) == 0;
  ASSERT_TRUE(generate(modelText(c, 0.0, dexpr))) << out_.str();
  EXPECT_EQ(out_.str(), "");
  ASSERT_TRUE(sorvo_.solve());
  EXPECT_NEAR(sorvo_.getObjValue(), c.expected(0.0), 1e-6);
}

std::vector<TermCase> allCases() {
  std::vector<TermCase> cases(std::begin(TermCases), std::end(TermCases));
  cases.insert(cases.end(), std::begin(DExprCases), std::end(DExprCases));
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Cases, SumTermTest, ::testing::ValuesIn(allCases()),
                         [](const ::testing::TestParamInfo<TermCase>& info) { return std::string(info.param.name); });

// The same model text generated again on the same solver with other data: what the parser learnt
// of the first model's nodes serves none of the second's.
TEST_F(SmallModelTest, SumsOfAModelGeneratedAgainWithOtherData) {
  for (const TermCase& c : allCases()) {
    const bool dexpr = std::string(c.name).rfind("DExpr", 0) == 0;
    for (double shift : {0.0, 3.5, -1.25}) {
      ASSERT_TRUE(generate(modelText(c, shift, dexpr))) << c.name << out_.str();
      ASSERT_TRUE(sorvo_.solve()) << c.name;
      EXPECT_NEAR(sorvo_.getObjValue(), c.expected(shift), 1e-6) << c.name << " " << shift;
    }
  }
}

}  // namespace
