// The forward search over state functions, end to end: intervals that each hold one state of a
// range on a state function with transition distances, solved without a goal under the depth-first
// and the automatic search. Each reported schedule is checked by the test (the function read back
// is fixed, constant over every interval, within its range, and far enough from a different state),
// and the least makespan and the feasibility under a deadline against an enumeration of every start
// and every state.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "extraction/qel/qel_model_support.h"
#include "kiv/scheduling/interval_var.h"
#include "kiv/scheduling/state_function.h"
#include "kivqel/element.h"

namespace {

struct ForwardTask {
  int size, lo, hi;
};

struct ForwardModel {
  const char* name;
  std::vector<ForwardTask> tasks;
  // Distances between the states 0 .. k-1 (0 on the diagonal, triangle inequality holds).
  std::vector<std::vector<int>> distance;
  int horizon;
};

std::string forwardModelText(const ForwardModel& k, int deadline) {
  std::ostringstream os;
  os << "using CP;\ntuple triplet { int id1; int id2; int value; };\n{triplet} M = {";
  bool first = true;
  for (std::size_t i = 0; i < k.distance.size(); ++i)
    for (std::size_t j = 0; j < k.distance.size(); ++j) {
      os << (first ? "" : ", ") << "<" << i << "," << j << "," << k.distance[i][j] << ">";
      first = false;
    }
  os << "};\nstateFunction f with M;\n";
  for (std::size_t i = 0; i < k.tasks.size(); ++i)
    os << "dvar interval x" << i << " in 0.." << k.horizon << " size " << k.tasks[i].size << ";\n";
  if (deadline < 0) {
    os << "minimize maxl(";
    for (std::size_t i = 0; i < k.tasks.size(); ++i) os << (i ? ", " : "") << "endOf(x" << i << ")";
    os << ");\n";
  }
  os << "subject to {\n";
  for (std::size_t i = 0; i < k.tasks.size(); ++i) {
    os << "  alwaysIn(f, x" << i << ", " << k.tasks[i].lo << ", " << k.tasks[i].hi << ");\n";
    os << "  alwaysConstant(f, x" << i << ");\n";
    if (deadline >= 0) os << "  endOf(x" << i << ") <= " << deadline << ";\n";
  }
  os << "}\n";
  return os.str();
}

// Whether the placed tasks (starts and states) can share the function.
bool forwardCompatible(const ForwardModel& k, const std::vector<int>& start, const std::vector<int>& state) {
  for (std::size_t i = 0; i < k.tasks.size(); ++i)
    for (std::size_t j = 0; j < k.tasks.size(); ++j) {
      if (i == j || state[i] == state[j]) continue;
      const int endI = start[i] + k.tasks[i].size;
      const int endJ = start[j] + k.tasks[j].size;
      const bool iFirst = endI <= start[j];
      if (!iFirst && !(endJ <= start[i])) return false;
      if (iFirst &&
          start[j] - endI < k.distance[static_cast<std::size_t>(state[i])][static_cast<std::size_t>(state[j])])
        return false;
    }
  return true;
}

// The least makespan over every start and state of every task (-1 when there is none).
int forwardLeastMakespan(const ForwardModel& k) {
  const std::size_t n = k.tasks.size();
  std::vector<int> start(n, 0), state(n, 0);
  int best = -1;
  auto rec = [&](auto&& self, std::size_t i) -> void {
    if (i == n) {
      if (!forwardCompatible(k, start, state)) return;
      int span = 0;
      for (std::size_t t = 0; t < n; ++t) span = std::max(span, start[t] + k.tasks[t].size);
      if (best < 0 || span < best) best = span;
      return;
    }
    for (int s = 0; s + k.tasks[i].size <= k.horizon; ++s)
      for (int v = k.tasks[i].lo; v <= k.tasks[i].hi; ++v) {
        start[i] = s;
        state[i] = v;
        self(self, i + 1);
      }
  };
  rec(rec, 0);
  return best;
}

const std::vector<ForwardModel>& forwardModels() {
  static const std::vector<ForwardModel> models = {
      {"two states, one choice", {{3, 0, 0}, {2, 1, 1}, {2, 0, 1}}, {{0, 2}, {2, 0}}, 16},
      {"asymmetric distances", {{2, 0, 1}, {3, 1, 2}, {2, 0, 2}}, {{0, 1, 3}, {2, 0, 1}, {3, 2, 0}}, 16},
      {"every task free", {{2, 0, 2}, {2, 0, 2}, {3, 1, 2}}, {{0, 4, 4}, {4, 0, 1}, {4, 1, 0}}, 16},
      {"far apart", {{1, 0, 0}, {2, 1, 1}, {2, 0, 1}, {1, 1, 1}}, {{0, 3}, {3, 0}}, 16},
  };
  return models;
}

class StateForward : public QelModelTest {
protected:
  KivIntervalVar task(std::size_t i) {
    const std::string name = "x" + std::to_string(i);
    return KivIntervalVar(static_cast<KivIntervalVarI*>(model_->getElement(name.c_str())->asInterval()));
  }
  void searchType(int type, int seed) {
    solver().setParameterValue(ZovParamSearchType, type);
    solver().setParameterValue(ZovParamRandomSeed, seed);
  }
  // The reported schedule satisfies the model; its makespan.
  int expectFeasible(const ForwardModel& k, int deadline) {
    auto* f = static_cast<const KivStateFunctionExprI*>(model_->getElement("f")->asStateFunction());
    std::vector<int> start, state;
    int span = 0;
    for (std::size_t i = 0; i < k.tasks.size(); ++i) {
      const KivIntervalVar x = task(i);
      const int s = static_cast<int>(solver()._getStart(x)), e = static_cast<int>(solver()._getEnd(x));
      EXPECT_EQ(e - s, k.tasks[i].size) << i;
      EXPECT_GE(s, 0);
      if (deadline >= 0) {
        EXPECT_LE(e, deadline) << i;
      }
      span = std::max(span, e);
      const int v = static_cast<int>(solver()._getValue(f, s));
      for (int t = s; t < e; ++t) EXPECT_EQ(solver()._getValue(f, t), v) << "task " << i << " at " << t;
      EXPECT_GE(v, k.tasks[i].lo) << i;
      EXPECT_LE(v, k.tasks[i].hi) << i;
      start.push_back(s);
      state.push_back(v);
    }
    EXPECT_TRUE(forwardCompatible(k, start, state));
    return span;
  }
};

TEST_F(StateForward, LeastMakespanAgainstEnumeration) {
  for (const ForwardModel& k : forwardModels()) {
    const int best = forwardLeastMakespan(k);
    ASSERT_GT(best, 0) << k.name;
    for (int type : {static_cast<int>(ZovDepthFirst), static_cast<int>(ZovValueAuto)})
      for (int seed : {0, 3}) {
        SCOPED_TRACE(testing::Message() << k.name << " type " << type << " seed " << seed << " optimum " << best);
        restart();
        searchType(type, seed);
        extract(forwardModelText(k, -1));
        if (HasFatalFailure()) return;
        ASSERT_TRUE(solver().solve());
        EXPECT_EQ(solver().getStatus(), KivAlgorithm::Optimal);
        EXPECT_EQ(solver().getObjValue(), best);
        EXPECT_EQ(expectFeasible(k, -1), best);
      }
  }
}

// Under a deadline without objective: a schedule at the least makespan (checked), none below it.
TEST_F(StateForward, DeadlineFeasibilityAgainstEnumeration) {
  for (const ForwardModel& k : forwardModels()) {
    const int best = forwardLeastMakespan(k);
    for (int type : {static_cast<int>(ZovDepthFirst), static_cast<int>(ZovValueAuto)})
      for (int deadline : {best, best - 1}) {
        SCOPED_TRACE(testing::Message() << k.name << " type " << type << " deadline " << deadline << " of " << best);
        restart();
        searchType(type, 1);
        extract(forwardModelText(k, deadline));
        if (HasFatalFailure()) return;
        const bool found = solver().solve();
        EXPECT_EQ(found, deadline == best);
        if (found) expectFeasible(k, deadline);
      }
  }
}

// Every schedule next() reports has the function settled and valid, under a deadline and while
// minimizing; the last one of a minimization is at the enumerated optimum.
TEST_F(StateForward, NextReportsSettledFunctions) {
  for (const ForwardModel& k : forwardModels()) {
    const int best = forwardLeastMakespan(k);
    for (int type : {static_cast<int>(ZovDepthFirst), static_cast<int>(ZovValueAuto)})
      for (int deadline : {-1, best}) {
        SCOPED_TRACE(testing::Message() << k.name << " type " << type << " deadline " << deadline << " of " << best);
        restart();
        searchType(type, 2);
        extract(forwardModelText(k, deadline));
        if (HasFatalFailure()) return;
        solver().startNewSearch();
        int count = 0, last = -1;
        while (count < 8 && solver().next()) {
          ++count;
          last = expectFeasible(k, deadline);
        }
        solver().endSearch();
        EXPECT_GE(count, 1);
        if (deadline < 0 && count < 8) {
          EXPECT_EQ(last, best);
        }
      }
  }
}

}  // namespace
