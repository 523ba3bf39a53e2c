// The solutions of scheduling elements as language values after a CP solve: an interval as its
// solution tuple, an array of intervals as a tuple map, a sequence as the tuple set of its order,
// cumul and state functions (and arrays of them) as the step functions of their segments; each
// against the solver's own accessors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cp_model_support.h"
#include "kiv/map.h"
#include "kiv/scheduling/cumul_function.h"
#include "kiv/scheduling/interval_var.h"
#include "kiv/scheduling/piecewise_function.h"
#include "kiv/scheduling/segmented_function.h"
#include "kiv/scheduling/sequence_var.h"
#include "kiv/scheduling/state_function.h"
#include "kiv/tuple.h"
#include "kiv/tuple_collection.h"
#include "kiv/tuple_map.h"
#include "kivqel/data_serializer.h"
#include "kivqel/element.h"
#include "kivqel/private/element_table.h"

namespace {

const char* const ScheduleSolutionValuesModel = R"(using CP;
int d[1..2] = [3, 2];
int ty[1..2] = [7, 9];
dvar interval t[i in 1..2] in 0..10 size d[i];
dvar interval o optional in 0..10 size 1;
dvar sequence s in all(i in 1..2) t[i] types ty;
cumulFunction u = pulse(t[1], 2) + pulse(t[2], 3);
cumulFunction w[k in 1..2] = pulse(t[k], k);
stateFunction f;
minimize endOf(t[2]) + presenceOf(o);
subject to {
  endBeforeStart(t[1], t[2], 1);
  noOverlap(s);
  u <= 5;
  w[2] <= 4;
  alwaysEqual(f, t[1], 4);
}
)";

class CpScheduleSolutionValues : public CpModelTest {
protected:
  void SetUp() override {
    CpModelTest::SetUp();
    cp_ = KivCP(env_);
    cp_.setParameter("LogVerbosity", "Quiet");
    cp_.setParameter("Workers", 1);
    ASSERT_TRUE(generate(ScheduleSolutionValuesModel)) << out_.str();
    ASSERT_TRUE(cp_.solve());
  }
  KivIntervalVar interval(const char* sequence, KivInt i) {
    auto* seq = static_cast<KivIntervalSequenceVarI*>(model_->getElement(sequence)->asSequence());
    return KivIntervalVar(static_cast<KivIntervalVarI*>(seq->getInterval(i)));
  }
  // The solver's values of an interval in the columns' order.
  std::vector<KivInt> solverTuple(const KivIntervalVar& v) {
    if (!cp_._isPresent(v)) return {0, 0, 0, 0};
    return {1, cp_._getStart(v), cp_._getEnd(v), cp_._getSize(v)};
  }
  static std::vector<KivInt> tupleValues(const KivTuple& tuple, KivInt from, KivInt count) {
    std::vector<KivInt> values;
    for (KivInt c = from; c < from + count; ++c) values.push_back(tuple.getIntValue(c));
    return values;
  }
  // The step function of a solution against the solver's segments of the function: one value per
  // segment, read in the segment's middle and at its start, and the value before the first.
  void expectSegments(KivExtractableI* solution, const KivCumulFunctionExpr& function) {
    auto* steps = dynamic_cast<KivAdvPiecewiseFunctionI*>(solution);
    ASSERT_NE(steps, nullptr);
    EXPECT_TRUE(steps->isStepFunction());
    KivSegmentedFunctionI* segments = steps->getSegmentedFunction();
    const KivInt n = cp_._getNumberOfSegments(function);
    ASSERT_GE(n, 2);
    EXPECT_EQ(segments->getValue(-1e9), static_cast<double>(cp_._getSegmentValue(function, 0)));
    for (KivInt i = 1; i + 1 < n; ++i) {
      const KivInt start = cp_._getSegmentStart(function, i);
      EXPECT_EQ(segments->getValue(static_cast<double>(start)), static_cast<double>(cp_._getSegmentValue(function, i)))
          << i;
      EXPECT_EQ(segments->getValue(static_cast<double>(start)), static_cast<double>(cp_._getValue(function, start)))
          << i;
    }
    EXPECT_EQ(segments->getValue(1e9), static_cast<double>(cp_._getSegmentValue(function, n - 1)));
  }
};

TEST_F(CpScheduleSolutionValues, IntervalsAreTuplesOfTheirSolution) {
  // An absent interval: 0 in every column.
  KivTuple absent = model_->getElement("o")->asTuple();
  EXPECT_EQ(tupleValues(absent, 0, 4), (std::vector<KivInt>{0, 0, 0, 0}));
  // The same tuple again until the solution changes.
  EXPECT_EQ(model_->getElement("o")->asTuple().getImpl(), absent.getImpl());
  KivExtractableMap map = model_->getElement("t")->asTupleMap();
  auto* tuples = dynamic_cast<KivTupleMapI*>(static_cast<KivAbstractMapI*>(map.getImpl()));
  ASSERT_NE(tuples, nullptr);
  EXPECT_STREQ(tuples->getName(), "t.solutionValue");
  for (KivInt i = 0; i < 2; ++i) {
    KivIntFixedArray positions(env_.getImpl(), 1);
    positions[0] = i;
    KivTupleI* cell = tuples->makeTuple();
    tuples->getAt(positions, cell);
    EXPECT_EQ(tupleValues(KivTuple(cell), 0, 4), solverTuple(interval("s", i))) << i;
    delete cell;
    positions.end();
  }
  // t[2] follows t[1] by at least one unit.
  EXPECT_GE(cp_._getStart(interval("s", 1)), cp_._getEnd(interval("s", 0)) + 1);
}

TEST_F(CpScheduleSolutionValues, SequenceIsTheTupleSetOfItsOrder) {
  KivTupleSet set = model_->getElement("s")->asTupleSet();
  ASSERT_EQ(set.getSize(), 2);
  const KivInt types[] = {7, 9};
  for (KivInt position = 0; position < 2; ++position) {
    KivTuple tuple(set.getImpl()->makeTuple(position));
    // The order of the solution is the declared one, which the precedence forces.
    EXPECT_EQ(tupleValues(tuple, 1, 3), (std::vector<KivInt>{position, position, types[position]})) << position;
    const std::vector<KivInt> solver = solverTuple(interval("s", position));
    EXPECT_EQ(tupleValues(tuple, 4, 3), std::vector<KivInt>(solver.begin() + 1, solver.end())) << position;
    delete tuple.getImpl();
  }
}

TEST_F(CpScheduleSolutionValues, FunctionsAreStepFunctionsOfTheirSegments) {
  auto* u = static_cast<KivCumulFunctionExprI*>(model_->getElement("u")->asCumulFunction());
  expectSegments(model_->getElement("u")->asFunction(), KivCumulFunctionExpr(u));
  // The state function holds 4 over t[1] and no state elsewhere.
  auto* steps = dynamic_cast<KivAdvPiecewiseFunctionI*>(model_->getElement("f")->asFunction());
  ASSERT_NE(steps, nullptr);
  const KivIntervalVar first = interval("s", 0);
  KivSegmentedFunctionI* segments = steps->getSegmentedFunction();
  EXPECT_EQ(segments->getValue(static_cast<double>(cp_._getStart(first))), 4.0);
  EXPECT_EQ(segments->getValue(static_cast<double>(cp_._getEnd(first) + 1)), -1.0);
  EXPECT_EQ(segments->getValue(-1e9), -1.0);
  // An array of cumul functions: a map of step functions, one per cell.
  KivExtractableMap map = model_->getElement("w")->asFunctionMap();
  auto* functions = static_cast<KivMapI*>(map.getImpl());
  ASSERT_NE(functions, nullptr);
  ASSERT_EQ(functions->getSize(), 2);
  auto* w = static_cast<KivMapI*>(model_->getElement("w")->asCumulFunctionMap().getImpl());
  // w[2] is constrained, the solver answers its segments; w[1] is in no constraint: its pulse of 1
  // over t[1] is read from the schedule.
  auto* constrained = static_cast<KivCumulFunctionExprI*>(w->getAtAbsoluteIndex(1).getExtractable());
  expectSegments(static_cast<KivExtractableI*>(functions->getAtAbsoluteIndex(1).getExtractable()),
                 KivCumulFunctionExpr(constrained));
  auto* free = dynamic_cast<KivAdvPiecewiseFunctionI*>(
      static_cast<KivExtractableI*>(functions->getAtAbsoluteIndex(0).getExtractable()));
  ASSERT_NE(free, nullptr);
  for (KivInt x = 0; x < 12; ++x) {
    const bool during = x >= cp_._getStart(first) && x < cp_._getEnd(first);
    EXPECT_EQ(free->getSegmentedFunction()->getValue(static_cast<double>(x)), during ? 1.0 : 0.0) << x;
  }
}

// Written in data syntax: an array of intervals as its solution tuples, an array of cumul
// functions and a cumul function as the step functions of their solutions.
TEST_F(CpScheduleSolutionValues, DataWritersWriteTheSolutions) {
  auto written = [&](const char* name, bool asElement) {
    KivQelElementI* element = model_->getElement(name);
    KivQelDataSerializerI serializer(env_.getImpl(), -1);
    if (asElement) {
      element->writeData(serializer);
    } else {
      serializer.printElementValue(*element);
    }
    // Blanks as the separators put them, one for each run.
    std::string text;
    for (char c : serializer.getText())
      if (c != ' ' || text.empty() || text.back() != ' ') text += c;
    return text;
  };
  std::string tuples;
  for (KivInt i = 0; i < 2; ++i) {
    const std::vector<KivInt> v = solverTuple(interval("s", i));
    tuples += " <" + std::to_string(v[0]) + " " + std::to_string(v[1]) + " " + std::to_string(v[2]) + " " +
              std::to_string(v[3]) + ">";
  }
  EXPECT_EQ(written("t", true), " [" + tuples + "]");
  const KivIntervalVar first = interval("s", 0);
  const std::string pulse = "stepwise{ 0 -> " + std::to_string(cp_._getStart(first)) + "; 1 -> " +
                            std::to_string(cp_._getEnd(first)) + "; 0 }";
  EXPECT_NE(written("w", true).find(pulse), std::string::npos) << written("w", true);
  // t[2] starts at least one unit after t[1] ends: the level falls back to 0 in between.
  const KivIntervalVar second = interval("s", 1);
  EXPECT_EQ(written("u", false), "stepwise{ 0 -> " + std::to_string(cp_._getStart(first)) + "; 2 -> " +
                                     std::to_string(cp_._getEnd(first)) + "; 0 -> " +
                                     std::to_string(cp_._getStart(second)) + "; 3 -> " +
                                     std::to_string(cp_._getEnd(second)) + "; 0 }");
}

}  // namespace
