// Exact printed forms of expressions and constraints, and the deep-object guard of the printer.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "kiv/arith_expr.h"
#include "kiv/constraint.h"
#include "kiv/linear_expr.h"
#include "kiv/logical_constraints.h"
#include "kiv/numeric_functions.h"
#include "kiv/operators.h"
#include "kiv/range_constraint.h"
#include "kiv/sos.h"
#include "kiv/variables.h"
#include "kivqel/printer.h"
#include "qel_test_support.h"

namespace {

// Builds expressions and constraints directly as solver objects and compares the text
// KivQelPrinterI writes for them character by character. Each table entry holds a callback that
// receives the running fixture, so its objects are made in that test's environment, and one loop
// prints and compares the whole table. The fixture creates its variables on first use and caches
// them. Separate tests cover constraint labels, the cut-off of long sums and the error for nesting
// that goes too deep.
constexpr KivNum PrinterFormsInf = std::numeric_limits<KivNum>::infinity();

// The table's callbacks are lambdas outside the class, so the builders they call are public, and
// env is re-exported for the same reason.
class PrinterFormsTest : public QelEnvTest {
public:
  using QelEnvTest::env;
  // The default bounds 0 and 10 leave the variable unfixed. With equal bounds, as in the case with
  // 4 and 4, the printer writes the value in place of the name.
  KivNumVarI* var(const char* name, KivNum lb = 0, KivNum ub = 10) {
    return KivNumVar(env_, lb, ub, 2, name).getImpl();
  }
  // Made on the first call and returned from the cache afterwards, so two uses in one expression
  // are the same variable.
  KivNumVarI* x() { return x_ != nullptr ? x_ : (x_ = var("x")); }
  KivNumVarI* y() { return y_ != nullptr ? y_ : (y_ = var("y")); }
  KivNumVarI* z() { return z_ != nullptr ? z_ : (z_ = var("z")); }
  // Shares its name with x() but is a separate object, so an x in an expected text does not tell
  // which of the two was printed.
  KivNumVarI* ix() { return ix_ != nullptr ? ix_ : (ix_ = KivNumVar(env_, 0, 10, 1, "x").getImpl()); }
  KivNumVarI* iy() { return iy_ != nullptr ? iy_ : (iy_ = KivNumVar(env_, 0, 10, 1, "y").getImpl()); }
  // Takes a reference of its own before handing out the raw pointer, so the expression does not
  // depend on the argument handle, often a temporary, to stay alive.
  KivNumExprI* sum(const KivNumExprArg& e) {
    KivNumExprI* impl = e.getImpl();
    impl->incrementReferenceCount();
    return impl;
  }
  // An infinite bound drops its side from the printed form, and equal bounds turn into an
  // equality: (-inf, x, 10) prints x <= 10, (3, x, 3) prints x == 3, and two infinite bounds leave
  // just x.
  KivConstraintI* range(KivNum lb, KivNumExprI* e, KivNum ub, const char* name = nullptr) {
    return new (env()) KivRangeI(env(), lb, e, ub, name);
  }

protected:
  // Uses a new printer for each call, so the label setting of one call cannot carry over into the
  // next.
  std::string print(const KivRttiEnvObjectI* object, KivBool labels = 0) {
    KivQelPrinterI printer(env());
    printer.setLabelConstraints(labels);
    std::ostringstream os;
    printer.print(os, object);
    return os.str();
  }

public:
  // Null until the matching accessor is first called.
  KivNumVarI* x_ = nullptr;
  KivNumVarI* y_ = nullptr;
  KivNumVarI* z_ = nullptr;
  KivNumVarI* ix_ = nullptr;
  KivNumVarI* iy_ = nullptr;
};

// The std::function converts the concrete pointer a lambda returns to the common base, which lets
// expressions and constraints share one table. The name serves only to identify a failing case.
struct FormCase {
  const char* name;
  std::function<const KivRttiEnvObjectI*(PrinterFormsTest&)> make;
  const char* expected;
};

using T = PrinterFormsTest;

// The static table is built once and holds callbacks, not objects, so it keeps no pointer into a
// test's environment.
const std::vector<FormCase>& formCases() {
  static const std::vector<FormCase> cases = {
      {"SumOfVariables", [](T& t) { return t.sum(KivNumExprArg(t.x()) + KivNumExprArg(t.y())); }, "x+y"},
      {"IntegerSumWithConstant",
       [](T& t) { return t.sum(2 * KivIntExprArg(t.ix()) + 3 * KivIntExprArg(t.iy()) - KivInt(4)); }, "2*x+3*y+(-4)"},
      {"Difference", [](T& t) { return t.sum(KivNumExprArg(t.x()) - KivNumExprArg(t.y())); }, "x+(-1)*y"},
      {"ConstantOnly", [](T& t) { return new (t.env()) KivNumLinTermI(t.env(), 5.0); }, "5"},
      {"ZeroConstant", [](T& t) { return new (t.env()) KivNumLinTermI(t.env(), 0.0); }, "0"},
      {"NegativeFraction", [](T& t) { return t.sum(-2.5 * KivNumExprArg(t.x()) + 0.1); }, "(-2.5)*x+0.1"},
      {"SumTimesConstant",
       [](T& t) {
         // The constant follows its operand here, unlike the coefficient of a linear term, which
         // comes first as in 2*x. The sum binds less tightly than the product and so needs its
         // parentheses.
         return new (t.env()) KivNumTimesCstI(t.env(), t.sum(KivNumExprArg(t.x()) + KivNumExprArg(t.y())), 2.0);
       },
       "(x+y)*2"},
      {"ProductOfProducts",
       [](T& t) {
         // A product inside a product keeps its parentheses although the precedence is equal, so
         // this case and the next, nested on the other side, print differently.
         auto* xy = new (t.env()) KivNumTimesI(t.env(), t.x(), t.y());
         return new (t.env()) KivNumTimesI(t.env(), xy, t.z());
       },
       "(x*y)*z"},
      {"ProductOnTheRight",
       [](T& t) {
         auto* yz = new (t.env()) KivNumTimesI(t.env(), t.y(), t.z());
         return new (t.env()) KivNumTimesI(t.env(), t.x(), yz);
       },
       "x*(y*z)"},
      {"QuotientOfConstant", [](T& t) { return new (t.env()) KivNumRecDivCstI(t.env(), t.x(), 3.0); }, "3 / x"},
      {"IntegerDivision", [](T& t) { return new (t.env()) KivIntDivCstI(t.env(), t.ix(), 2); }, "x div 2"},
      {"Remainder", [](T& t) { return new (t.env()) KivIntModuloI(t.env(), t.ix(), t.iy()); }, "x%y"},
      {"SquareRoot", [](T& t) { return new (t.env()) KivNumPowerCstI(t.env(), t.x(), 0.5); }, "sqrt(x)"},
      {"Square", [](T& t) { return new (t.env()) KivNumPowerCstI(t.env(), t.x(), 2.0); }, "x^2"},
      {"AbsoluteValueOfSum",
       [](T& t) { return new (t.env()) KivNumAbsI(t.env(), t.sum(KivNumExprArg(t.x()) + KivNumExprArg(t.y()))); },
       "abs(x+y)"},
      {"Logarithm", [](T& t) { return new (t.env()) KivLogI(t.env(), t.x()); }, "ln(x)"},
      {"FunctionsOfFunctions",
       [](T& t) { return new (t.env()) KivSgnI(t.env(), new (t.env()) KivNumFloorI(t.env(), t.x())); },
       "sgn(floor(x))"},
      {"FixedVariableIsItsValue", [](T& t) { return t.var("four", 4, 4); }, "4"},
      {"RangeFromZero", [](T& t) { return t.range(0, t.sum(KivNumExprArg(t.x())), PrinterFormsInf); }, "0 <= x"},
      {"RangeToTen", [](T& t) { return t.range(-PrinterFormsInf, t.sum(KivNumExprArg(t.x())), 10); }, "x <= 10"},
      {"RangeEquality", [](T& t) { return t.range(3, t.sum(KivNumExprArg(t.x())), 3); }, "x == 3"},
      {"RangeBothBounds", [](T& t) { return t.range(-1, t.sum(KivNumExprArg(t.x()) + KivNumExprArg(t.y())), 2.5); },
       "(-1) <= x+y <= 2.5"},
      {"RangeWithoutBounds",
       [](T& t) { return t.range(-PrinterFormsInf, t.sum(KivNumExprArg(t.x())), PrinterFormsInf); }, "x"},
      {"Disequality", [](T& t) { return new (t.env()) KivDiffI(t.env(), t.x(), t.y()); }, "x != y"},
      {"Implication",
       [](T& t) {
         // Comparisons bind tighter than =>, so neither side gets parentheses. The second range
         // has only a lower bound, which is why it reads 2 <= y.
         return new (t.env()) KivIfThenI(t.env(), t.range(-PrinterFormsInf, t.sum(KivNumExprArg(t.x())), 3),
                                         t.range(2, t.sum(KivNumExprArg(t.y())), PrinterFormsInf));
       },
       "x <= 3 => 2 <= y"},
      {"Negation",
       [](T& t) { return new (t.env()) KivNotI(t.env(), t.range(-PrinterFormsInf, t.sum(KivNumExprArg(t.x())), 3)); },
       "!(x <= 3)"},
      {"Conjunction",
       [](T& t) {
         auto* both = new (t.env()) KivAndI(t.env());
         both->add(t.range(-PrinterFormsInf, t.sum(KivNumExprArg(t.x())), 3));
         both->add(t.range(1, t.sum(KivNumExprArg(t.y())), 1));
         return both;
       },
       "x <= 3 && y == 1"},
      {"DisjunctionInsideConjunction",
       [](T& t) {
         // The disjunction binds less tightly than the conjunction around it, so it is the one
         // operand that is parenthesized.
         auto* either = new (t.env()) KivOrI(t.env());
         either->add(t.range(-PrinterFormsInf, t.sum(KivNumExprArg(t.x())), 3));
         either->add(t.range(-PrinterFormsInf, t.sum(KivNumExprArg(t.y())), 3));
         auto* both = new (t.env()) KivAndI(t.env());
         both->add(either);
         both->add(t.range(-PrinterFormsInf, t.sum(KivNumExprArg(t.z())), 3));
         return both;
       },
       "(x <= 3 || y <= 3) && z <= 3"},
      {"ConstantConstraints", [](T& t) { return new (t.env()) KivConstConstraintI(t.env(), 0); }, "false"},
  };
  return cases;
}

// The cases run in one fixture and share its cached variables. EXPECT lets the remaining cases run
// after a mismatch.
TEST_F(PrinterFormsTest, ExpressionsAndConstraints) {
  for (const FormCase& c : formCases()) {
    EXPECT_EQ(print(c.make(*this)), c.expected) << c.name;
  }
}

// The name is stored in the constraint either way; only the printer's label setting decides
// whether it is written.
TEST_F(PrinterFormsTest, LabelsAndNamesPrecedeConstraints) {
  KivConstraintI* named = range(-PrinterFormsInf, sum(KivNumExprArg(x())), 3, "ct");
  EXPECT_EQ(print(named, 1), "ct= x <= 3");
  EXPECT_EQ(print(named, 0), "x <= 3");
}

// The ellipsis appears already at exactly 500 variables, where none is left out. With 600, v500 to
// v599 are missing from the text, and the constant still follows the ellipsis.
TEST_F(PrinterFormsTest, LongSumsStopAfterFiveHundredTerms) {
  for (const KivInt n : {KivInt(500), KivInt(600)}) {
    // The constant enters the sum first but is printed last, as +7.
    KivNumExprArg total(env_, 7.0);
    std::string expected;
    for (KivInt i = 0; i < n; ++i) {
      const std::string name = "v" + std::to_string(i);
      total = total + KivNumExprArg(var(name.c_str()));
      if (i < 500) expected += (i > 0 ? "+" : "") + name;
    }
    EXPECT_EQ(print(sum(total)), expected + " ... +7") << n;
  }
}

TEST_F(PrinterFormsTest, DeepObjectsEndWithANamedError) {
  KivNumExprI* e = x();
  // Each level wraps the previous one, so printing has to descend through 100000 nested objects
  // unless the guard stops it.
  for (int i = 0; i < 100000; ++i) e = new (env()) KivNumAbsI(env(), e);
  KivQelPrinterI printer(env());
  std::ostringstream os;
  EXPECT_THROW(printer.print(os, e), KivQelPrintTooDeep);
  // A chain of functions below the limit prints whole.
  KivNumExprI* shallow = x();
  // This chain goes through the printer that has just thrown, so it also shows that the printer
  // still works after the error.
  for (int i = 0; i < 100; ++i) shallow = new (env()) KivNumAbsI(env(), shallow);
  std::ostringstream ok;
  printer.print(ok, shallow);
  // The 400 blanks are a placeholder of the same length as 100 times "abs(", which replaces them
  // entirely. The expected text is those 400 characters, x, and 100 closing parentheses.
  EXPECT_EQ(ok.str(), std::string(100 * 4, ' ').replace(0, 400, [] {
    std::string text;
    for (int i = 0; i < 100; ++i) text += "abs(";
    return text;
  }()) + "x" + std::string(100, ')'));
}

}  // namespace
