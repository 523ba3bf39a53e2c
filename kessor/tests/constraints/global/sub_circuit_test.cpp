#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>

#include "brute_force.h"
#include "var_arrays.h"
#include "zovp/constraints/global/sub_circuit.h"

namespace {

using brute::Assignment;
using brute::Domain;
using Cs = std::vector<ZovKSRConstraintI*>;

// The nodes with next_i != i form one cycle (or there are none); every successor is a node.
bool isSubCircuit(const Assignment& next) {
  std::int64_t n = static_cast<std::int64_t>(next.size());
  std::int64_t inCircuit = 0, first = -1;
  for (std::int64_t i = 0; i < n; ++i) {
    if (next[static_cast<std::size_t>(i)] < 0 || next[static_cast<std::size_t>(i)] >= n) return false;
    if (next[static_cast<std::size_t>(i)] != i) {
      ++inCircuit;
      if (first < 0) first = i;
    }
  }
  if (inCircuit == 0) return true;
  std::int64_t length = 0, k = first;
  do {
    k = next[static_cast<std::size_t>(k)];
    ++length;
  } while (k != first && length <= n);
  return k == first && length == inCircuit;
}

// n successors with values in [-1, n] (some outside the nodes).
brute::Family subCircuitFamily(int n) {
  return brute::Family{"sub-circuit",
                       n,
                       -1,
                       n,
                       [](ZovManagerI& m, const brute::Vars& v, const brute::Instance&) {
                         return Cs{ZovSubCircuit(makeArray(m, v, 0, v.size()))};
                       },
                       [](const Assignment& a, const brute::Instance&) { return isSubCircuit(a); },
                       brute::Level::None,
                       {}};
}

TEST(SubCircuitTest, SolutionsAgreeWithEnumeration) {
  for (int n : {3, 4, 5}) {
    brute::Family f = subCircuitFamily(n);
    brute::check(f, 80, 60 + static_cast<std::uint64_t>(n));
    brute::check(f, 20, 70 + static_cast<std::uint64_t>(n), true);
  }
}

// Two to six nodes under every labelling strategy and posting mode.
TEST(SubCircuitTest, EveryWay) {
  for (int n : {2, 3, 4, 5, 6}) {
    SCOPED_TRACE(n);
    brute::checkEveryWay(subCircuitFamily(n), n <= 4 ? 30 : 12, 6100 + static_cast<std::uint64_t>(n));
  }
}

class SubCircuitCases : public ::testing::Test {
protected:
  SubCircuitCases() {
    m.leaveEditMode();
    for (int i = 0; i < 4; ++i) next.push_back(m.make<TestIntVar>(&m, -2, 6));
    m.add(ZovSubCircuit(makeArray(m, next, 0, 4)));
  }
  ZovManagerI m;
  brute::Vars next;
};

TEST_F(SubCircuitCases, SuccessorsAreNodes) {
  for (ZovKSRIntVarI* x : next) EXPECT_EQ(brute::domainOf(x), (Domain{0, 1, 2, 3}));
}

TEST_F(SubCircuitCases, ClosedCycleLeavesTheOtherNodesOut) {
  next[0]->setValue(1);
  next[1]->setValue(0);
  EXPECT_EQ(next[2]->getValue(), 2);
  EXPECT_EQ(next[3]->getValue(), 3);
}

TEST_F(SubCircuitCases, TwoChainsCannotCloseOnThemselves) {
  next[0]->setValue(1);
  next[2]->setValue(3);
  EXPECT_FALSE(next[1]->isInDomain(0));
  EXPECT_FALSE(next[3]->isInDomain(2));
}

// next_i = j costs d[i][j]; d[i][i] is the price of leaving node i out.
using Matrix = std::vector<std::vector<std::int64_t>>;

std::int64_t costOf(const Matrix& d, const Assignment& next) {
  std::int64_t cost = 0;
  for (std::size_t i = 0; i < next.size(); ++i) cost += d[i][static_cast<std::size_t>(next[i])];
  return cost;
}

// Minimises the cost through the search goals and the objective filter; the depot 0 is visited,
// and with tour every node is.
std::int64_t solveByEngine(const Matrix& d, bool tour) {
  ZovManagerI m;
  m.leaveEditMode();
  std::int64_t n = static_cast<std::int64_t>(d.size());
  brute::Vars next;
  for (std::int64_t i = 0; i < n; ++i) next.push_back(ZovKSRIntVar(&m, 0, n - 1).getImpl());
  m.add(ZovSubCircuit(makeArray(m, next, 0, next.size())));
  for (std::int64_t i = 0; i < n; ++i)
    if (tour || i == 0) next[static_cast<std::size_t>(i)]->removeValue(i);
  // cost = sum of d[i][j] (next_i == j).
  ZovKSRIntVarArray arcs(&m, n * n);
  std::vector<std::int64_t> weights;
  for (std::int64_t i = 0; i < n; ++i)
    for (std::int64_t j = 0; j < n; ++j) {
      arcs[i * n + j] = ZovKSREqCst(next[static_cast<std::size_t>(i)], j)->getBooleanVar();
      weights.push_back(d[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)]);
    }
  ZovKSRIntExpI* cost = ZovKSRIntVarArray::scalProd(arcs, makeValues(m, weights));
  ZovKSRIntExpI* criteria[] = {cost};
  auto* objective = m.make<ZovKSRObjective>(&m, ZovKSRObjective::Simple, 1, 1, criteria, nullptr);
  ZovKSRSearchI* s = m.startNewSearch(ZovKSRGenerate(ZovMakeIntVarArray(&m, n, next.data())));
  s->addObjectiveFilter(objective);
  std::int64_t best = -1;
  while (s->next()) {
    Assignment a;
    for (ZovKSRIntVarI* x : next) a.push_back(x->getValue());
    EXPECT_TRUE(isSubCircuit(a));
    EXPECT_EQ(cost->getValue(), costOf(d, a));
    best = cost->getValue();
  }
  s->end();
  return best;
}

Matrix randomMatrix(std::mt19937_64& rng, std::size_t n) {
  Matrix d(n, std::vector<std::int64_t>(n));
  for (auto& row : d)
    for (auto& v : row) v = 1 + static_cast<std::int64_t>(rng() % 40);
  return d;
}

// Successors fixed by constraints that run before the sub-circuit is posted (in edit mode they run
// after it is prepared): the first n - 1 successors of every permutation, each fixed by an
// equality added before the sub-circuit, the last successor free, over domains with values outside
// the nodes, posted at the root, in edit mode and inside a search, against the enumeration (an
// assignment with two cycles was a solution when the successors fixed in edit mode were all of a
// cycle's).
TEST(SubCircuitTest, SuccessorsFixedBeforeThePostAgreeWithEnumeration) {
  for (int n : {4, 5}) {
    brute::Instance inst;
    inst.domains.assign(static_cast<std::size_t>(n), Domain{});
    for (Domain& d : inst.domains)
      for (std::int64_t v = -1; v <= n; ++v) d.push_back(v);
    Assignment prefix(static_cast<std::size_t>(n));
    std::iota(prefix.begin(), prefix.end(), 0);
    do {
      const Assignment fixed(prefix.begin(), prefix.end() - 1);
      auto post = [&fixed](ZovManagerI& m, const brute::Vars& v, const brute::Instance&) {
        Cs cs;
        for (std::size_t i = 0; i < fixed.size(); ++i) cs.push_back(ZovKSREqCst(v[i], fixed[i]));
        cs.push_back(ZovSubCircuit(makeArray(m, v, 0, v.size())));
        return cs;
      };
      // The enumeration of the last successor's values (the others are fixed).
      brute::SolutionSet expected;
      for (std::int64_t v : inst.domains.back()) {
        Assignment a = fixed;
        a.push_back(v);
        if (isSubCircuit(a)) expected.insert(a);
      }
      for (brute::Posting posting : brute::allPostings) {
        SCOPED_TRACE(testing::Message() << brute::describe(brute::SolutionSet{fixed}) << " fixed, posted "
                                        << brute::nameOf(posting));
        EXPECT_EQ(brute::solveWith(inst, post, brute::Strategy::InputOrderMin, posting, 1).solutions, expected);
      }
    } while (std::next_permutation(prefix.begin(), prefix.end()));
  }
}

TEST(SubCircuitTest, TravellingSalesmanOptimumMatchesEveryTour) {
  std::mt19937_64 rng(5);
  for (int round = 0; round < 3; ++round) {
    Matrix d = randomMatrix(rng, 6);
    // Every tour through all nodes, node 0 first.
    std::vector<std::size_t> order = {1, 2, 3, 4, 5};
    std::int64_t best = INT64_MAX;
    do {
      Assignment next(6);
      std::size_t at = 0;
      for (std::size_t k : order) {
        next[at] = static_cast<std::int64_t>(k);
        at = k;
      }
      next[at] = 0;
      best = std::min(best, costOf(d, next));
    } while (std::next_permutation(order.begin(), order.end()));
    EXPECT_EQ(solveByEngine(d, true), best);
  }
}

TEST(SubCircuitTest, PrizeCollectingOptimumMatchesEverySubCircuit) {
  std::mt19937_64 rng(9);
  for (int round = 0; round < 3; ++round) {
    Matrix d = randomMatrix(rng, 6);
    std::int64_t best = INT64_MAX;
    Assignment next(6, 0);
    // Every successor function over six nodes.
    for (std::int64_t code = 0; code < 6 * 6 * 6 * 6 * 6 * 6; ++code) {
      for (std::int64_t i = 0, c = code; i < 6; ++i, c /= 6) next[static_cast<std::size_t>(i)] = c % 6;
      if (next[0] != 0 && isSubCircuit(next)) best = std::min(best, costOf(d, next));
    }
    EXPECT_EQ(solveByEngine(d, false), best);
  }
}

}  // namespace
