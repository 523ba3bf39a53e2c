// The neighbour expressions of a sequence (typeOfNext, typeOfPrev, endOfPrev, startOfNext) in a QEL
// model that declares the CP engine, solved to optimality and checked against the enumeration of
// every order of every set of present intervals.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <vector>

#include "cp_model_support.h"
#include "kiv/scheduling/interval_var.h"

namespace {

const char* const SeqExprModel = R"(using CP;
int ty[1..5] = [2, 1, 3, 1, 2];
int w[1..5] = [3, 1, 2, 4, 1];
dvar interval a[1..5] optional in 0..10 size 2;
dvar sequence s in a types ty;
minimize sum(i in 1..5) w[i] * typeOfNext(s, a[i], 0, 7) + 3 * typeOfPrev(s, a[3], 0, 5) - 6 * presenceOf(a[5]);
subject to {
  noOverlap(s);
  forall(i in 1..4) presenceOf(a[i]) == 1;
  typeOfPrev(s, a[2], 9) != 3;
  endOfPrev(s, a[4], -1) <= 3;
  startOfNext(s, a[1], 1000) >= endOf(a[1]);
}
)";

// The best objective over every order of the present intervals; intervals of size 2 in 0..10
// fit any order, so an order is feasible when a[4] is first or second (the interval before it
// ends by 3) and the interval before a[2] is not of type 3.
const long SeqExprTypes[5] = {2, 1, 3, 1, 2};
const long SeqExprWeights[5] = {3, 1, 2, 4, 1};

// The objective of an order of the present intervals (a[5] present when the order holds it).
long seqExprCost(const std::vector<int>& order) {
  const long* ty = SeqExprTypes;
  const long* w = SeqExprWeights;
  bool fifth = std::find(order.begin(), order.end(), 4) != order.end();
  auto pos = [&](int i) { return std::find(order.begin(), order.end(), i) - order.begin(); };
  long cost = fifth ? -6 : 0;
  for (int i = 0; i < 5; ++i) {
    if (i == 4 && !fifth) {
      cost += w[i] * 7;
      continue;
    }
    auto k = pos(i);
    cost += w[i] * (k + 1 < static_cast<long>(order.size()) ? ty[order[k + 1]] : 0);
  }
  return cost + 3 * (pos(2) > 0 ? ty[order[pos(2) - 1]] : 0);
}

long seqExprBest() {
  const long* ty = SeqExprTypes;
  long best = LONG_MAX;
  for (int fifth = 0; fifth < 2; ++fifth) {
    std::vector<int> order = {0, 1, 2, 3};
    if (fifth) order.push_back(4);
    std::sort(order.begin(), order.end());
    do {
      auto pos = [&](int i) { return std::find(order.begin(), order.end(), i) - order.begin(); };
      if (pos(3) > 1) continue;
      if (pos(1) > 0 && ty[order[pos(1) - 1]] == 3) continue;
      best = std::min(best, seqExprCost(order));
    } while (std::next_permutation(order.begin(), order.end()));
  }
  return best;
}

class CpSequenceExpr : public CpModelTest {};

TEST_F(CpSequenceExpr, OptimumOfTheNeighbourTypesIsTheEnumeratedOne) {
  ASSERT_TRUE(generate(SeqExprModel)) << out_.str();
  cp_.setParameter("Workers", 1);
  if (!std::getenv("SEQ_EXPR_LOG")) cp_.setParameter("LogVerbosity", "Quiet");
  cp_.setParameter("TimeLimit", 20);
  bool solved = false;
  try {
    solved = cp_.solve();
  } catch (const KivException& e) {
    FAIL() << "raised " << e.getMessage();
  }
  ASSERT_TRUE(solved) << out_.str();
  EXPECT_EQ(cp_.getImpl()->getStatus(), KivAlgorithm::Optimal);
  EXPECT_EQ(static_cast<long>(cp_.getObjValue()), seqExprBest());
  // The solution's order gives the objective the solver reports.
  model_->clearCaches(false);
  auto* map = static_cast<KivMapI*>(model_->getElement("a")->asIntervalMap().getImpl());
  ASSERT_NE(map, nullptr);
  std::vector<std::pair<long, int>> starts;
  for (KivInt i = 0; i < map->getSize(); ++i) {
    KivIntervalVar x(static_cast<KivIntervalVarI*>(map->getAtAbsoluteIndex(i).getPointer()));
    if (cp_._isPresent(x)) starts.push_back({static_cast<long>(cp_._getStart(x)), static_cast<int>(i)});
  }
  std::sort(starts.begin(), starts.end());
  std::vector<int> order;
  for (const auto& p : starts) order.push_back(p.second);
  EXPECT_EQ(seqExprCost(order), static_cast<long>(cp_.getObjValue()));
}

// Two machines that must process the jobs in one order (sameSequence) and two that keep the order
// of the jobs present on both (sameCommonSubsequence); the job after j on machine 1 costs next[j].
const char* const SameSeqModel = R"(using CP;
int ty[1..4] = [1, 2, 3, 4];
int cost[1..4] = [5, 1, 4, 2];
dvar interval a[1..4] in 0..8 size 2;
dvar interval b[1..4] in 0..8 size 2;
dvar interval c[1..4] optional in 0..8 size 2;
dvar sequence s in a types ty;
dvar sequence t in b types ty;
dvar sequence u in c types ty;
minimize sum(i in 1..4) cost[i] * typeOfNext(s, a[i], 0) - sum(i in 1..4) presenceOf(c[i]);
subject to {
  noOverlap(s);
  noOverlap(t);
  noOverlap(u);
  sameSequence(s, t);
  sameCommonSubsequence(t, u, b, c);
  startOf(b[2]) == 0;
  first(u, c[3]);
}
)";

// The present intervals of an interval array of the solution, by start.
std::vector<int> seqExprOrder(KivCP& cp, KivQelModelI* model, const char* name) {
  model->clearCaches(false);
  auto* map = static_cast<KivMapI*>(model->getElement(name)->asIntervalMap().getImpl());
  std::vector<std::pair<long, int>> starts;
  for (KivInt i = 0; map && i < map->getSize(); ++i) {
    KivIntervalVar x(static_cast<KivIntervalVarI*>(map->getAtAbsoluteIndex(i).getPointer()));
    if (cp._isPresent(x)) starts.push_back({static_cast<long>(cp._getStart(x)), static_cast<int>(i)});
  }
  std::sort(starts.begin(), starts.end());
  std::vector<int> order;
  for (const auto& p : starts) order.push_back(p.second);
  return order;
}

TEST_F(CpSequenceExpr, SameSequencesSolveToTheEnumeratedOptimum) {
  ASSERT_TRUE(generate(SameSeqModel)) << out_.str();
  cp_.setParameter("Workers", 1);
  if (!std::getenv("SEQ_EXPR_LOG")) cp_.setParameter("LogVerbosity", "Quiet");
  bool solved = false;
  try {
    solved = cp_.solve();
  } catch (const KivException& e) {
    FAIL() << "raised " << e.getMessage();
  }
  ASSERT_TRUE(solved) << out_.str();
  // Every order of the four jobs with job 2 first (b[2] starts at 0 and so a[2]): the present
  // jobs of u keep that order, and job 3, when present on u, comes first there: either the jobs
  // from 3 on are present on u, or every job but 3.
  const long cost[4] = {5, 1, 4, 2};
  long best = LONG_MAX;
  std::vector<int> order = {0, 1, 2, 3};
  do {
    if (order[0] != 1) continue;
    long value = 0;
    for (int k = 0; k < 4; ++k) value += cost[order[k]] * (k + 1 < 4 ? order[k + 1] + 1 : 0);
    auto pos3 = std::find(order.begin(), order.end(), 2) - order.begin();
    value -= std::max<long>(4 - pos3, 3);
    best = std::min(best, value);
  } while (std::next_permutation(order.begin(), order.end()));
  EXPECT_EQ(cp_.getImpl()->getStatus(), KivAlgorithm::Optimal);
  EXPECT_EQ(static_cast<long>(cp_.getObjValue()), best);
  std::vector<int> s = seqExprOrder(cp_, model_, "a");
  std::vector<int> t = seqExprOrder(cp_, model_, "b");
  std::vector<int> u = seqExprOrder(cp_, model_, "c");
  EXPECT_EQ(s, t);
  ASSERT_FALSE(u.empty());
  if (std::find(u.begin(), u.end(), 2) != u.end()) {
    EXPECT_EQ(u[0], 2);
  }
  // u is a subsequence of t.
  std::size_t k = 0;
  for (int j : t)
    if (k < u.size() && u[k] == j) ++k;
  EXPECT_EQ(k, u.size());
}

}  // namespace
