// Scheduling functions declared without value, alone and in arrays, in models loaded by a model
// object without solver: the zero of each kind, a new function per cell named after its keys, the
// "with" clause of an array of state functions evaluated for each cell, and the item codes of the
// arrays.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cp_model_load_support.h"
#include "kiv/map.h"
#include "kiv/qel_object.h"
#include "kiv/scheduling/adv_constraints.h"
#include "kiv/scheduling/adv_cumul_constraints.h"
#include "kiv/scheduling/adv_functions.h"
#include "kiv/scheduling/cumul_function.h"
#include "kiv/scheduling/interval_var.h"
#include "kiv/scheduling/state_function.h"
#include "kiv/tuple_collection.h"
#include "kiv/tuple_set_const.h"

namespace {

class FunctionElementsTest : public CpModelLoadTest {
protected:
  KivMapI* map(const char* name) const { return element<KivMapI>(name); }
  // The cell at the absolute positions.
  KivExtractableI* cell(const char* name, std::initializer_list<KivInt> positions) const {
    KivMapI* level = map(name);
    void* item = nullptr;
    for (KivInt p : positions) {
      item = level->getAtAbsoluteIndex(p).getPointer();
      level = static_cast<KivMapI*>(item);
    }
    return static_cast<KivExtractableI*>(item);
  }
  // The values of the constant expressions of an array.
  static std::vector<KivNum> constants(const KivNumExprArray& array) {
    std::vector<KivNum> values;
    for (KivInt i = 0; i < array.getSize(); ++i) values.push_back(array[i].getImpl()->eval(nullptr));
    return values;
  }
  // A zero piecewise or step function: breakpoint (or step) 0, the two values 0, origin (0, 0)
  // for a piecewise function.
  static void expectZeroFunction(KivExtractableI* object, bool step) {
    auto* function = dynamic_cast<KivAdvPiecewiseExprFunctionI*>(object);
    ASSERT_NE(function, nullptr);
    EXPECT_EQ(function->isStepFunction(), step);
    EXPECT_EQ(constants(function->getX()), std::vector<KivNum>{0});
    EXPECT_EQ(constants(function->getY()), (std::vector<KivNum>{0, 0}));
    if (step) return;
    ASSERT_NE(function->getX0(), nullptr);
    ASSERT_NE(function->getY0(), nullptr);
    EXPECT_EQ(function->getX0()->eval(nullptr), 0);
    EXPECT_EQ(function->getY0()->eval(nullptr), 0);
  }
  // An empty cumul function: a fixed pulse of height 0.
  static void expectEmptyCumul(KivExtractableI* object) {
    auto* atom = dynamic_cast<KivCumulAtomI*>(object);
    ASSERT_NE(atom, nullptr);
    EXPECT_EQ(atom->getInterval(), nullptr);
    EXPECT_EQ(atom->getHeightMin(), 0);
    EXPECT_EQ(atom->getHeightMax(), 0);
  }
};

const char* const Functions =
    "using CP;\n"
    "tuple Move { int s1; int s2; int d; }\n"
    "{Move} M[i in 1..3] = {<j, j + 1, i> | j in 1..i};\n"
    "cumulFunction c;\n"
    "stepFunction f;\n"
    "pwlFunction g;\n"
    "cumulFunction cs[1..3];\n"
    "stepFunction fs[2..3][1..2];\n"
    "pwlFunction gs[{\"a\", \"b\"}];\n"
    "stateFunction sf[i in 1..3] with M[i];\n"
    "stateFunction plain[1..2];\n"
    "cumulFunction none[1..0];\n"
    "dvar interval a size 2;\n"
    "subject to {\n"
    "  c + pulse(a, 1) <= 2;\n"
    "  forall(i in 1..3) cs[i] + pulse(a, i) <= i;\n"
    "  alwaysIn(sf[2], a, 0, 1);\n"
    "  forall(i in 1..2) alwaysNoState(plain[i], 0, 1);\n"
    "}\n";

TEST_F(FunctionElementsTest, FunctionsWithoutValueAreTheZeroOfTheirKind) {
  ASSERT_TRUE(load(Functions)) << out_.str();
  expectEmptyCumul(element<KivCumulFunctionExprI>("c"));
  EXPECT_STREQ(element<KivCumulFunctionExprI>("c")->getName(), "c");
  expectZeroFunction(element<KivAdvPiecewiseFunctionExprI>("f"), true);
  expectZeroFunction(element<KivAdvPiecewiseFunctionExprI>("g"), false);
  EXPECT_STREQ(element<KivAdvPiecewiseFunctionExprI>("g")->getName(), "g");
}

TEST_F(FunctionElementsTest, ArraysHoldAFunctionPerCellUnderTheirKindsItemCode) {
  ASSERT_TRUE(load(Functions)) << out_.str();
  // The item codes of the modelling layer's map builders.
  const struct {
    const char* name;
    std::int32_t code;
  } codes[] = {{"cs", 0x80001}, {"fs", 0x20001}, {"gs", 0x20001}, {"sf", 0x100001}, {"plain", 0x100001}};
  for (const auto& c : codes) {
    ASSERT_NE(map(c.name), nullptr) << c.name;
    EXPECT_EQ(map(c.name)->getItemType(), c.code) << c.name;
  }
  EXPECT_EQ(map("none")->getTotalSize(), 0);
  // A new function per cell, each named after its keys.
  std::vector<KivExtractableI*> seen;
  for (KivInt i = 0; i < 3; ++i) {
    expectEmptyCumul(cell("cs", {i}));
    EXPECT_EQ(cell("cs", {i})->getName(), "cs(" + std::to_string(i + 1) + ")");
    seen.push_back(cell("cs", {i}));
  }
  for (KivInt i = 0; i < 2; ++i) {
    for (KivInt j = 0; j < 2; ++j) {
      expectZeroFunction(cell("fs", {i, j}), true);
      EXPECT_EQ(cell("fs", {i, j})->getName(), "fs(" + std::to_string(i + 2) + ")(" + std::to_string(j + 1) + ")");
      seen.push_back(cell("fs", {i, j}));
    }
    expectZeroFunction(cell("gs", {i}), false);
    seen.push_back(cell("gs", {i}));
  }
  EXPECT_EQ(cell("gs", {1})->getName(), std::string("gs(b)"));
  for (std::size_t i = 0; i < seen.size(); ++i)
    for (std::size_t j = i + 1; j < seen.size(); ++j) EXPECT_NE(seen[i], seen[j]);
  // Each state function over the table of its own cell: M[i] holds i moves.
  for (KivInt i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    auto* function = dynamic_cast<KivStateFunctionI*>(cell("sf", {i}));
    ASSERT_NE(function, nullptr);
    auto* table = dynamic_cast<KivTupleSetConstI*>(function->getTransitionTable());
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->getSet()->getSize(), i + 1);
  }
  for (KivInt i = 0; i < 2; ++i) {
    auto* function = dynamic_cast<KivStateFunctionI*>(cell("plain", {i}));
    ASSERT_NE(function, nullptr);
    EXPECT_EQ(function->getTransitionTable(), nullptr);
    EXPECT_EQ(function->getTransitionDistance(), nullptr);
  }
  // The constraints read the cells.
  std::vector<KivAdvStateAlwaysVarI*> states = membersOrBelow<KivAdvStateAlwaysVarI>();
  ASSERT_EQ(states.size(), 1u);
  EXPECT_EQ(states[0]->getFunction(), cell("sf", {1}));
}

// An array of functions given by a value keeps its item code too, and its functions work as
// intensities.
TEST_F(FunctionElementsTest, ArraysWithValuesTakeTheItemCodeOfTheirKind) {
  ASSERT_TRUE(
      load("using CP;\n"
           "stepFunction cals[i in 1..2] = stepwise{ 100 -> i; 10 * i };\n"
           "pwlFunction costs[i in 1..2] = piecewise{ 1 -> i; 0 }(0, 0);\n"
           "dvar interval t[i in 1..2] size 3 intensity cals[i];\n"
           "subject to {\n}\n"))
      << out_.str();
  EXPECT_EQ(map("cals")->getItemType(), 0x20001);
  EXPECT_EQ(map("costs")->getItemType(), 0x20001);
  auto* t = static_cast<KivIntervalVarI*>(cell("t", {1}));
  ASSERT_NE(t->getIntensity(), nullptr);
}

}  // namespace
