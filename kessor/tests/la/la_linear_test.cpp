/*
 * Checks that linear forms, a constant plus coefficient and object pairs, are read from
 * expressions correctly and turned back into the expected ones. Results are compared in two ways:
 * as text, which pins the exact shape of the built expression, and by a small interpreter, which
 * checks that the value is the same at random points. A fixture supplies the model and variables
 * with chosen bounds. Much of the detail concerns integers near the engine's limit, where a
 * constant has to be split into parts to stay exact.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "la_test_support.h"
#include "zovp/la/la_constraints.h"
#include "zovp/la/la_expressions.h"
#include "zovp/la/la_linear.h"
#include "zovp/la/la_terms.h"

namespace {

// This is 2^53 - 1. Up to here a double holds every integer exactly; from 2^53 on, odd ones start
// to be lost, for example 2^53 + 1.
constexpr std::int64_t LaLinearMax = 9007199254740991;  // the engine's largest integer

// A La expression written out: variables by name, constants by value, arrays in brackets, calls
// as their op code's name with their operands.
std::string show(const ZovLaModel& model, const ZovLaObject* e) {
  std::ostringstream os;
  // Seventeen digits tell any two doubles apart. With the default six, 9007199254740990 and its
  // neighbours would print the same, and the expected texts could not distinguish them. Whole
  // numbers longer than 17 digits switch to exponent form, hence -1e+18 in a case below.
  os.precision(17);
  // The callback may return a number or a string, so number arrays and nested expressions share
  // this code. Each nested show has its own stream and hands back a finished string.
  auto list = [&](std::int64_t n, auto item) {
    os << '[';
    for (std::int64_t i = 0; i < n; ++i) os << (i ? ", " : "") << item(i);
    os << ']';
  };
  switch (e->getOpCode()) {
    case ZovLaOp_Constant:
      os << static_cast<const ZovLaConstant*>(e)->getValue();
      break;
    case ZovLaOp_IntVar:
    case ZovLaOp_FloatVar:
      os << model.getName(*e);
      break;
    case ZovLaOp_IntArray:
    case ZovLaOp_FloatArray:
      // The prefix makes the array's kind part of the text, since int[2, 3] and float[2, 3] would
      // otherwise look the same.
      os << (e->getOpCode() == ZovLaOp_IntArray ? "int" : "float");
      list(ZovLaElementCount(e), [&](std::int64_t i) { return ZovLaNumberAt(e, i); });
      break;
    case ZovLaOp_ObjectArray:
      list(e->getArgumentCount(), [&](std::int64_t i) { return show(model, e->getArgument(i)); });
      break;
    default:
      os << ZovLaOpCodeName(e->getOpCode()) << '(';
      for (std::int64_t i = 0; i < e->getArgumentCount(); ++i) os << (i ? ", " : "") << show(model, e->getArgument(i));
      os << ')';
  }
  return os.str();
}

// The value of a La expression at the given values of its variables (a small interpreter).
double evaluate(const ZovLaObject* e, const std::map<const ZovLaObject*, double>& at) {
  // Operands are evaluated only when a case asks for them, so a leaf never touches arguments it
  // does not have.
  auto arg = [&](std::int64_t i) { return evaluate(e->getArgument(i), at); };
  switch (e->getOpCode()) {
    case ZovLaOp_Constant:
      return static_cast<const ZovLaConstant*>(e)->getValue();
    case ZovLaOp_IntVar:
    case ZovLaOp_FloatVar:
      // The lookup throws if a variable has no value in the map, so every variable that can occur
      // must be listed in each point.
      return at.at(e);
    case ZovLaOp_Plus:
      return arg(0) + arg(1);
    case ZovLaOp_Minus:
      return arg(0) - arg(1);
    case ZovLaOp_UnaryMinus:
      return -arg(0);
    case ZovLaOp_Times:
      return arg(0) * arg(1);
    case ZovLaOp_FloatDiv:
      return arg(0) / arg(1);
    case ZovLaOp_Not:
      // This agrees with the form's reading of Not as 1 - x only when the operand is 0 or 1. The
      // random expressions contain no Not, and adding one there over variables up to 10 would make
      // the two disagree.
      return arg(0) == 0 ? 1 : 0;
    case ZovLaOp_Sum: {
      double s = 0;
      const ZovLaObject* a = e->getArgument(0);
      for (std::int64_t i = 0; i < a->getArgumentCount(); ++i) s += evaluate(a->getArgument(i), at);
      return s;
    }
    case ZovLaOp_ScalProd: {
      double s = 0;
      const ZovLaObject* c = e->getArgument(0);
      const ZovLaObject* a = e->getArgument(1);
      // The length comes from the expression array, so the coefficient array must have at least as
      // many entries.
      for (std::int64_t i = 0; i < a->getArgumentCount(); ++i)
        s += ZovLaNumberAt(c, i) * evaluate(a->getArgument(i), at);
      return s;
    }
    default:
      // A fatal assertion needs a function returning void, so this records a failure and carries
      // on with 0.
      ADD_FAILURE() << "no value for op code " << e->getOpCode();
      return 0;
  }
}

// Members are initialised in the order they are declared, so the model must stay first: the
// variables are made in it. Each test gets a new fixture and thus new variables.
class LaLinearForm : public ::testing::Test {
protected:
  CountingModel model;
  ZovLaIntVar* x = ZovLaIntVar::make(&model, 0, 10, 0, nullptr, "x");
  ZovLaIntVar* y = ZovLaIntVar::make(&model, 0, 10, 0, nullptr, "y");
  ZovLaIntVar* z = ZovLaIntVar::make(&model, 0, 10, 0, nullptr, "z");
  ZovLaFloatVar* w = ZovLaFloatVar::make(&model, 0, 1, "w");
  // The bounds sit right below the engine's limit, so b alone is a valid integer while 2 b or 5 +
  // b leaves the range. It exists to trigger the forms that avoid such intermediate results.
  ZovLaIntVar* b = ZovLaIntVar::make(&model, LaLinearMax - 2, LaLinearMax, 0, nullptr, "b");

  // Terms go in unprocessed, so a zero coefficient or a constant used as a term's object survives
  // until the code under test deals with it. The cases that count terms and sources depend on
  // this.
  ZovLaLinearExpr form(double constant, std::initializer_list<ZovLaLinearExpr::Term> terms) {
    ZovLaLinearExpr f;
    f.setConstant(constant);
    for (const auto& t : terms) f.appendRawTerm(t.coefficient, t.object);
    return f;
  }
};

TEST_F(LaLinearForm, MakeExprBuildsTheCheapestExpression) {
  // A NaN coefficient compares unequal to everything, itself included; the case using it expects a
  // float array, so it must not pass for an integer.
  const double nan = std::nan("");
  struct Case {
    ZovLaLinearExpr form;
    const char* expected;
  };
  // The cases go from few terms to many. Signs are moved out where that saves work: 4 - x - y - z
  // becomes the negated sum of x, y, z and -4. A large constant is split into parts of
  // 9007199254740990 and a rest, so -L - 3 gives that part negated and -4, and 2 L + 2 gives it
  // twice and 4. For -1e18 this would take over a hundred parts, so it stays whole and the product
  // becomes a float one.
  Case cases[] = {
      {form(3, {}), "3"},
      {form(0, {{2, x}}), "Times(x, 2)"},
      {form(3, {{2, x}}), "Plus(3, Times(x, 2))"},
      {form(0, {{1, x}}), "x"},
      {form(0, {{-1, x}}), "UnaryMinus(x)"},
      {form(-2, {{-1, x}}), "Minus(-2, x)"},
      {form(0, {{1, x}, {-1, y}}), "Minus(x, y)"},
      {form(0, {{-1, x}, {1, y}}), "Minus(y, x)"},
      {form(0, {{1, x}, {1, y}}), "Plus(x, y)"},
      {form(0, {{0.5, x}, {1, y}}), "Plus(y, Times(x, 0.5))"},
      {form(0, {{1, x}, {-3, y}}), "Minus(x, Times(y, 3))"},
      {form(7, {{1, x}, {-1, y}}), "Minus(Plus(x, 7), y)"},
      {form(0, {{1, x}, {1, y}, {1, z}}), "Sum([x, y, z])"},
      {form(2.5, {{1, x}, {1, y}, {1, z}}), "Sum([x, y, z, 2.5])"},
      {form(4, {{-1, x}, {-1, y}, {-1, z}}), "UnaryMinus(Sum([x, y, z, -4]))"},
      {form(0, {{2, x}, {3, y}}), "ScalProd(int[2, 3], [x, y])"},
      {form(5, {{2, x}, {3, y}, {4, z}}), "ScalProd(int[2, 3, 4, 1], [x, y, z, 5])"},
      // A fractional constant makes the product a float one, though every term is integral.
      {form(3.5, {{2, x}, {3, y}, {4, z}}), "ScalProd(float[2, 3, 4, 1], [x, y, z, 3.5])"},
      {form(0, {{2, x}, {3, y}, {4, w}}), "ScalProd(float[2, 3, 4], [x, y, w])"},
      {form(0, {{2, x}, {1.5, y}, {4, z}}), "ScalProd(float[2, 1.5, 4], [x, y, z])"},
      {form(0, {{2, x}, {nan, y}, {4, z}}), "ScalProd(float[2, nan, 4], [x, y, z])"},
      {form(0, {{2, x}, {0, y}, {-1, z}}), "ScalProd(int[2, 0, -1], [x, y, z])"},
      // An integer constant beyond the engine's integers beside integer terms: its parts inside
      // them join the terms, instead of a float constant that made the expression one of floats.
      {form(-LaLinearMax - 3, {{1, x}}), "Sum([x, -9007199254740990, -4])"},
      {form(-LaLinearMax - 3, {{1, x}, {-1, y}}), "ScalProd(int[1, -1, 1, 1], [x, y, -9007199254740990, -4])"},
      {form(2 * LaLinearMax + 2, {{-1, x}, {-1, y}, {-1, z}}),
       "ScalProd(int[-1, -1, -1, 1, 1, 1], [x, y, z, 9007199254740990, 9007199254740990, 4])"},
      {form(-LaLinearMax - 3, {{2, x}, {3, y}}), "ScalProd(int[2, 3, 1, 1], [x, y, -9007199254740990, -4])"},
      // A part of the shorter forms (2 b, or 5 + b) beyond the engine's integers, where the whole
      // may stay inside: the terms make one sum or scalar product.
      {form(0, {{2, b}}), "ScalProd(int[2], [b])"},
      {form(-LaLinearMax, {{2, b}}), "ScalProd(int[2, 1], [b, -9007199254740991])"},
      {form(5, {{1, b}, {1, x}}), "Sum([b, x, 5])"},
      {form(-5, {{1, b}, {-2, x}}), "Minus(Plus(b, -5), Times(x, 2))"},
      // Beside a float term, or in more than 16 parts, the constant stays whole.
      {form(-LaLinearMax - 3, {{1, x}, {1, w}}), "Plus(w, Plus(x, -9007199254740994))"},
      {form(-1e18, {{2, x}, {3, y}}), "ScalProd(float[2, 3, 1], [x, y, -1e+18])"},
  };
  for (Case& c : cases) {
    ZovLaObject* e = c.form.makeExpr(&model);
    // This check is fatal because show would dereference a null result.
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(show(model, e), c.expected);
  }
}

TEST_F(LaLinearForm, ScalarProductArraysAreTypedByTheirElements) {
  ZovLaObject* floats = form(0, {{2, x}, {3, y}, {4, w}}).makeExpr(&model);
  EXPECT_EQ(floats->getArgument(1)->getTypeCode(), ZovLaType_FloatExprArray);
  ZovLaObject* ints = form(0, {{2, x}, {3, y}, {4, z}}).makeExpr(&model);
  EXPECT_EQ(ints->getArgument(0)->getOpCode(), ZovLaOp_IntArray);
  EXPECT_EQ(ints->getArgument(1)->getTypeCode(), ZovLaType_IntExprArray);
  // All three variables are integers here, but the constant is appended to the product as an
  // element of its own, and -0.5 turns both the coefficient array and the expression array into
  // float ones.
  ZovLaObject* shifted = form(-0.5, {{2, x}, {3, y}, {4, z}}).makeExpr(&model);
  EXPECT_EQ(shifted->getArgument(0)->getOpCode(), ZovLaOp_FloatArray);
  EXPECT_EQ(shifted->getArgument(1)->getTypeCode(), ZovLaType_FloatExprArray);
}

TEST_F(LaLinearForm, AddExpandsLinearOperatorsInOperandOrder) {
  ZovLaConstant* two = ZovLaConstant::make(&model, 2);
  ZovLaConstant* four = ZovLaConstant::make(&model, 4);
  ZovLaConstant* zero = ZovLaConstant::make(&model, 0);
  ZovLaObject* xyz[] = {x, two, z};
  ZovLaObject* sum = ZovLaSum::make(&model, model.makeArray(3, xyz));
  std::int64_t coefficients[] = {2, -3};
  ZovLaObject* xy[] = {x, y};
  ZovLaObject* scal =
      ZovLaScalProd::make(&model, ZovLaIntArray::make(&model, 2, coefficients), ZovLaObjectArray::make(&model, 2, xy));
  // A product of two variables and a division by zero cannot be expanded, so each must come back
  // as a single term that refers to the whole expression.
  ZovLaObject* product = ZovLaTimes::make(&model, x, y);
  ZovLaObject* byZero = ZovLaFloatDiv::make(&model, w, zero);
  struct Case {
    double coefficient;
    ZovLaObject* expression;
    double constant;
    std::vector<std::pair<double, ZovLaObject*>> terms;
  };
  // Coefficients multiply on the way down: 2 (x - 4 y) gives 2 x and -8 y, and 2 Not(x) is read as
  // 2 (1 - x), a constant of 2 and the term -2 x. A factor of 0 adds nothing at all. The negated
  // Plus is made from y and x but is expected to yield x first, so the order of terms need not
  // follow the order of the make call.
  const Case cases[] = {
      {2, ZovLaMinus::make(&model, x, ZovLaTimes::make(&model, four, y)), 0, {{2, x}, {-8, y}}},
      {1, ZovLaUnaryMinus::make(&model, ZovLaPlus::make(&model, y, x)), 0, {{-1, x}, {-1, y}}},
      {1, ZovLaFloatDiv::make(&model, w, four), 0, {{0.25, w}}},
      {1, byZero, 0, {{1, byZero}}},
      {3, product, 0, {{3, product}}},
      {1, sum, 2, {{1, x}, {1, z}}},
      {-1, scal, 0, {{-2, x}, {3, y}}},
      {2, ZovLaNot::make(&model, x), 2, {{-2, x}}},
      {0, sum, 0, {}},
      {1.5, two, 3, {}},
  };
  for (const Case& c : cases) {
    ZovLaLinearExpr f;
    f.add(c.coefficient, c.expression);
    EXPECT_EQ(f.getConstant(), c.constant) << show(model, c.expression);
    std::vector<std::pair<double, ZovLaObject*>> terms;
    for (std::int64_t i = 0; i < f.getTermCount(); ++i)
      terms.push_back({f.getTerm(i).coefficient, f.getTerm(i).object});
    // Pairs are compared with their object pointers and in order, so a term on an equal but
    // different object, or a swapped pair, fails.
    EXPECT_EQ(terms, c.terms) << show(model, c.expression);
  }
}

TEST_F(LaLinearForm, FoldConstantsDropsZerosAndCountsSources) {
  ZovLaConstant* three = ZovLaConstant::make(&model, 3);
  ZovLaConstant* half = ZovLaConstant::make(&model, 0.5);
  ZovLaConstant* minusL = ZovLaConstant::make(&model, -LaLinearMax);
  ZovLaConstant* minusThree = ZovLaConstant::make(&model, -3);
  struct Case {
    ZovLaLinearExpr form;
    bool changed;
    double constant;
    std::int64_t terms;
  };
  // The result does not simply say whether the term list shrank. A lone 2 * 3 is folded into the
  // constant 6 and its term goes, yet the answer is false, since one source became one constant.
  // It is true when a zero term is dropped or several sources merge into fewer: 1 and 2 * 3 become
  // 7, and 2 * 3 and 4 * 0.5 become 8.
  Case cases[] = {
      {form(1, {{0, x}, {2, three}, {1, y}}), true, 7, 1},
      {form(0, {{2, three}, {1, y}}), false, 6, 1},
      {form(1, {{2, three}, {1, y}}), true, 7, 1},
      {form(0, {{2, three}, {4, half}}), true, 8, 0},
      {form(0, {{0, x}}), true, 0, 0},
      {form(5, {{1, x}, {1, y}}), false, 5, 2},
      // A constant beyond the engine's integers L is built from as many parts as it needs: two
      // sources of -L - 3 are no more than its two parts, three are.
      {form(0, {{1, minusL}, {1, minusThree}, {1, y}}), false, -LaLinearMax - 3, 1},
      {form(-3, {{1, minusL}, {1, y}}), false, -LaLinearMax - 3, 1},
      {form(0, {{1, minusL}, {1, minusThree}, {-1, minusThree}, {1, minusThree}, {1, y}}), true, -LaLinearMax - 3, 1},
  };
  for (Case& c : cases) {
    // The fold works in place and must run first; the constant and the term count read below are
    // those of the folded form.
    EXPECT_EQ(c.form.foldConstants(), c.changed);
    EXPECT_EQ(c.form.getConstant(), c.constant);
    EXPECT_EQ(c.form.getTermCount(), c.terms);
  }
}

// Random linear expressions: their form and the expression makeExpr builds from it have the value
// of the expression at random points.
TEST_F(LaLinearForm, RandomExpressionsKeepTheirValue) {
  std::mt19937 rng(2026);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  // The order matters: the divisor case picks only from the first five entries, so 0 has to stay
  // after them or the random expressions would divide by zero.
  const double constants[] = {1, -1, 2, -3, 0.5, 0, 4};
  ZovLaObject* leaves[] = {x, y, z, w};
  // The lambda calls itself, which needs a named std::function to capture by reference.
  std::function<ZovLaObject*(int)> grow = [&](int depth) -> ZovLaObject* {
    // Depth 0 forces a leaf, which bounds the recursion; one draw in four stops earlier, so the
    // trees vary in shape.
    if (depth == 0 || pick(0, 3) == 0) {
      if (pick(0, 4) == 0) return ZovLaConstant::make(&model, constants[pick(0, 6)]);
      return leaves[pick(0, 3)];
    }
    switch (pick(0, 6)) {
      case 0:
        // C++ does not fix which of the two grow calls runs first, so the same seed can give
        // different expressions with different compilers. The braced lists further down are
        // evaluated from left to right.
        return ZovLaPlus::make(&model, grow(depth - 1), grow(depth - 1));
      case 1:
        return ZovLaMinus::make(&model, grow(depth - 1), grow(depth - 1));
      case 2:
        return ZovLaUnaryMinus::make(&model, grow(depth - 1));
      case 3:
        return ZovLaTimes::make(&model, ZovLaConstant::make(&model, constants[pick(0, 6)]), grow(depth - 1));
      case 4:
        return ZovLaFloatDiv::make(&model, grow(depth - 1), ZovLaConstant::make(&model, constants[pick(0, 4)]));
      case 5: {
        ZovLaObject* items[] = {grow(depth - 1), grow(depth - 1), grow(depth - 1)};
        return ZovLaSum::make(&model, model.makeArray(3, items));
      }
      default: {
        ZovLaObject* items[] = {grow(depth - 1), grow(depth - 1)};
        double coefficients[] = {constants[pick(0, 6)], constants[pick(0, 6)]};
        return ZovLaScalProd::make(&model, ZovLaFloatArray::make(&model, 2, coefficients), model.makeArray(2, items));
      }
    }
  };
  for (int round = 0; round < 300; ++round) {
    ZovLaObject* e = grow(4);
    ZovLaLinearExpr f;
    f.add(1, e);
    // One expression is built before the fold and one after it, since foldConstants changes the
    // form itself. The value computed from f in the loop below is therefore that of the folded
    // form.
    ZovLaObject* built = f.makeExpr(&model);
    f.foldConstants();
    ZovLaObject* folded = f.makeExpr(&model);
    for (int point = 0; point < 3; ++point) {
      std::map<const ZovLaObject*, double> at{
          {x, pick(0, 10)}, {y, pick(0, 10)}, {z, pick(0, 10)}, {w, pick(0, 100) / 100.0}};
      const double value = evaluate(e, at);
      // The tolerance is relative for large values, but never below 1e-9, so results near zero do
      // not fail from rounding alone.
      const double tolerance = 1e-9 * std::max(1.0, std::fabs(value));
      double formValue = f.getConstant();
      for (std::int64_t i = 0; i < f.getTermCount(); ++i)
        formValue += f.getTerm(i).coefficient * evaluate(f.getTerm(i).object, at);
      EXPECT_NEAR(formValue, value, tolerance) << show(model, e);
      EXPECT_NEAR(evaluate(built, at), value, tolerance) << show(model, e) << " -> " << show(model, built);
      EXPECT_NEAR(evaluate(folded, at), value, tolerance) << show(model, e) << " -> " << show(model, folded);
    }
  }
}

// Constants joined beyond 2^53, where a double misses odd integers: the form keeps them exactly
// (x - L - 2 has the constant -L - 2, not -2^53) and the built expression adds its parts.
TEST_F(LaLinearForm, ConstantsBeyondTheIntegersJoinExactly) {
  auto constant = [&](double v) -> ZovLaObject* { return ZovLaConstant::make(&model, v); };
  // The items summed in their order (a sum's array is not reordered).
  auto sumOf = [&](std::vector<ZovLaObject*> items) {
    return ZovLaSum::make(&model, model.makeArray(static_cast<std::int64_t>(items.size()), items.data()));
  };
  struct Case {
    ZovLaObject* expression;
    const char* expected;
  };
  // In the second case 3 (x + L) + y has the constant 3 L, which is three times 9007199254740990
  // plus 3. The third passes through L + 2 = 2^53 + 1 before the -5 brings it back: rounding in
  // between would give 9007199254740987, while the exact answer, L - 3, ends in 988 and fits in a
  // single constant.
  const Case cases[] = {
      {ZovLaMinus::make(&model, ZovLaMinus::make(&model, x, constant(LaLinearMax)), constant(2)),
       "Sum([x, -9007199254740990, -3])"},
      {ZovLaPlus::make(&model, ZovLaTimes::make(&model, constant(3), ZovLaPlus::make(&model, x, constant(LaLinearMax))),
                       y),
       "ScalProd(int[1, 3, 1, 1, 1, 1], [y, x, 9007199254740990, 9007199254740990, 9007199254740990, 3])"},
      {sumOf({x, constant(LaLinearMax), constant(2), constant(-5)}), "Plus(x, 9007199254740988)"},
  };
  for (const Case& c : cases) {
    ZovLaLinearExpr f;
    f.add(1, c.expression);
    EXPECT_EQ(show(model, f.makeExpr(&model)), c.expected) << show(model, c.expression);
  }
  ZovLaLinearExpr f;
  // The constant is set as an integer because form() would pass it through a double, which rounds
  // -L - 2 to -2^53.
  f.setIntegerConstant(-LaLinearMax - 2);
  f.appendRawTerm(1, x);
  EXPECT_EQ(show(model, f.makeExpr(&model)), "Sum([x, -9007199254740990, -3])");
}

TEST_F(LaLinearForm, AppendTermNamesTheSignOfItsCoefficient) {
  // The sign of the coefficient picks Plus or Minus and only its magnitude is written, so -4 y is
  // subtracted as Times(y, 4). A magnitude of 1 needs no Times at all.
  ZovLaLinearExpr::Term terms[] = {{1, y}, {-1, y}, {2.5, y}, {-4, y}};
  const char* expected[] = {"Plus(x, y)", "Minus(x, y)", "Plus(x, Times(y, 2.5))", "Minus(x, Times(y, 4))"};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(show(model, ZovLaLinearExpr::appendTerm(x, terms[i])), expected[i]);
}

}  // namespace
