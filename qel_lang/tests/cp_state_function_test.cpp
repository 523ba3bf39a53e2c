// Models with a state function solved by the CP solver object: the optimal makespan of intervals
// that require states, with and without a transition matrix and stateless windows, against an
// enumeration of the start times of the test's own; the function read back through the solver.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "cp_model_support.h"
#include "kiv/scheduling/interval_var.h"
#include "kiv/scheduling/state_function.h"

namespace {

// Two intervals a (size 4, state 0) and b (size 3, state 1) in 0..20; the function has no state
// over [free, free + freeLength); d is the distance between the two states.
struct StateModelCase {
  const char* name;
  int distance;
  int freeStart, freeLength;
};

// The smallest makespan over every pair of starts.
std::int64_t stateModelOptimum(const StateModelCase& k) {
  std::int64_t best = -1;
  auto clearOfFree = [&](int s, int len) { return s + len <= k.freeStart || s >= k.freeStart + k.freeLength; };
  for (int sa = 0; sa + 4 <= 20; ++sa)
    for (int sb = 0; sb + 3 <= 20; ++sb) {
      int ea = sa + 4, eb = sb + 3;
      if (!clearOfFree(sa, 4) || !clearOfFree(sb, 3)) continue;
      bool apart = ea + k.distance <= sb || eb + k.distance <= sa;
      if (!apart) continue;
      std::int64_t span = std::max(ea, eb);
      if (best < 0 || span < best) best = span;
    }
  return best;
}

class CpStateFunction : public CpModelTest {
protected:
  KivIntervalVar intervalOf(const char* name) {
    return KivIntervalVar(static_cast<KivIntervalVarI*>(model_->getElement(name)->asInterval()));
  }
  // A new solver object with a quiet log.
  void fresh() {
    delete model_;
    model_ = nullptr;
    if (!cp_.isEmpty()) cp_.end();
    cp_ = KivCP(env_);
    cp_.setParameter("LogVerbosity", "Quiet");
  }
};

TEST_F(CpStateFunction, OptimalMakespanMatchesEnumeration) {
  const StateModelCase cases[] = {
      {"plain", 0, 0, 0}, {"transition", 2, 0, 0}, {"stateless start", 0, 0, 2}, {"both", 3, 5, 4}};
  for (const StateModelCase& k : cases) {
    fresh();
    std::string model = "using CP;\n";
    model += "tuple triplet { int id1; int id2; int value; };\n";
    model += "{triplet} M = {<0,1," + std::to_string(k.distance) + ">, <1,0," + std::to_string(k.distance) + ">};\n";
    model += k.distance > 0 ? "stateFunction f with M;\n" : "stateFunction f;\n";
    model += "dvar interval a in 0..20 size 4;\ndvar interval b in 0..20 size 3;\n";
    model += "minimize maxl(endOf(a), endOf(b));\nsubject to {\n  alwaysEqual(f, a, 0);\n  alwaysEqual(f, b, 1);\n";
    if (k.freeLength > 0)
      model += "  alwaysNoState(f, " + std::to_string(k.freeStart) + ", " + std::to_string(k.freeStart + k.freeLength) +
               ");\n";
    model += "}\n";
    ASSERT_TRUE(generate(model)) << k.name << "\n" << out_.str();
    bool solved = false;
    try {
      solved = cp_.solve();
    } catch (const KivException& e) {
      ADD_FAILURE() << k.name << ": " << e.getMessage();
    }
    ASSERT_TRUE(solved) << k.name << "\n" << out_.str();
    EXPECT_EQ(cp_.getObjValue(), stateModelOptimum(k)) << k.name;
    // The function read back while a solution is in force: state 0 over a, 1 over b, no state at
    // the horizon's start.
    auto* f = static_cast<const KivStateFunctionExprI*>(model_->getElement("f")->asStateFunction());
    cp_.startNewSearch();
    ASSERT_TRUE(cp_.next()) << k.name;
    KivInt sa = cp_._getStart(intervalOf("a")), sb = cp_._getStart(intervalOf("b"));
    EXPECT_EQ(cp_._getValue(f, sa), 0) << k.name;
    EXPECT_EQ(cp_._getValue(f, sb + 2), 1) << k.name;
    EXPECT_EQ(cp_._getValue(f, KivIntervalMin), -1) << k.name;
    KivInt n = cp_._getNumberOfSegments(f);
    EXPECT_GE(n, 3) << k.name;
    EXPECT_EQ(cp_._getSegmentStart(f, 0), KivIntervalMin) << k.name;
    EXPECT_EQ(cp_._getSegmentEnd(f, n - 1), KivIntervalMax) << k.name;
    EXPECT_THROW(cp_._getSegmentStart(f, n), KivCP::SolverErrorExceptionInt) << k.name;
    EXPECT_THROW(cp_._getValue(f, KivIntervalMax), KivCP::SolverErrorExceptionInt) << k.name;
    EXPECT_THROW(cp_._getNumberOfSegments(static_cast<const KivStateFunctionExprI*>(nullptr)),
                 KivCP::SolverErrorException);
    cp_.endSearch();
  }
}

}  // namespace
