// Functions of the language (piecewise-linear and step functions) applied to decision
// expressions, extracted through the language's La extractor and solved by the CP solver: the
// solutions against enumeration of the functions' values.
#include <cmath>
#include <string>

#include "qel_model_support.h"

namespace {

using Values = std::vector<KivInt>;

struct QelPiecewiseFunctionCase {
  const char* what;
  const char* data;         // the functions, before the variables
  const char* constraints;  // over x in -2..5 and y in -3..6
  bool (*accept)(const Values& v);
};

class QelPiecewiseFunctionTest : public QelModelTest, public ::testing::WithParamInterface<QelPiecewiseFunctionCase> {};

TEST_P(QelPiecewiseFunctionTest, SolutionsAgreeWithEnumeration) {
  const QelPiecewiseFunctionCase& c = GetParam();
  const std::string text = std::string("using CP;\n") + c.data + "dvar int x in -2..5; dvar int y in -3..6;\n" +
                           "subject to {\n" + c.constraints + "\n}\n";
  extract(text);
  if (HasFatalFailure()) return;
  EXPECT_EQ(solutions({"x", "y"}), enumerate({{-2, 5}, {-3, 6}}, c.accept)) << text;
}

// The values by hand: f(x) with its slopes and anchor, every piece closed on the left.
const QelPiecewiseFunctionCase Functions[] = {
    {"RisingThenFlat", "pwlFunction f = piecewise{ 1 -> 2; 0 }(0, 0);\n", "y == f(x);",
     [](const Values& v) { return v[1] == std::min<KivInt>(v[0], 2); }},
    {"HalfSlopes", "pwlFunction f = piecewise{ 0.5 -> 2; 0 }(0, 1);\n", "y == f(x);",
     [](const Values& v) { return 2 * v[1] == 2 + std::min<KivInt>(v[0], 2); }},
    {"JumpTakesTheValueOnItsRight", "pwlFunction f = piecewise{ 1 -> 2; 2 -> 2; -1 }(0, 0);\n", "y == f(x);",
     [](const Values& v) { return v[1] == (v[0] < 2 ? v[0] : 4 - (v[0] - 2)); }},
    {"BoundOnTheFunction", "pwlFunction f = piecewise{ -1 -> 0; 2 -> 3; 0 }(0, 1);\n", "f(x) <= y;",
     [](const Values& v) {
       return v[1] >= (v[0] <= 0 ? 1 - v[0] : v[0] <= 3 ? 1 + 2 * v[0] : 7);
     }},
    {"StepFunction", "stepFunction g = stepwise{ 1 -> 2; 3 -> 4; -1 };\n", "y == g(x) + x;",
     [](const Values& v) {
       return v[1] == (v[0] < 2 ? 1 : v[0] < 4 ? 3 : -1) + v[0];
     }},
    {"TwoFunctionsOfOneVariable",
     "pwlFunction f = piecewise{ 1 -> 1; -1 }(1, 1);\nstepFunction g = stepwise{ 0 -> 0; 2 };\n", "y == f(x) + g(x);",
     [](const Values& v) { return v[1] == (v[0] <= 1 ? v[0] : 2 - v[0]) + (v[0] < 0 ? 0 : 2); }},
};
INSTANTIATE_TEST_SUITE_P(Functions, QelPiecewiseFunctionTest, ::testing::ValuesIn(Functions),
                         [](const auto& info) { return std::string(info.param.what); });

}  // namespace
