#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "ef_support.h"

namespace ef_search_test {

// The machine left free in a job shop whose other machines are fixed: each of its six operations
// has the window its job's fixed operations leave. A depth-first search ranks the operations, in
// index order at every node: the chosen one goes first among those left (they start at or after
// its earliest end). At a leaf the order is complete and the earliest schedule is read.
struct SearchResult {
  std::int64_t best = INT64_MAX;
  std::int64_t nodes = 0;
};

void efSearchDive(EfFixture& f, std::vector<std::size_t>& left, SearchResult& out) {
  if (left.empty()) {
    std::int64_t end = 0;
    for (ZovsIntervalVarI* x : f.xs) end = std::max(end, x->getEndMin());
    out.best = std::min(out.best, end);
    return;
  }
  for (std::size_t k = 0; k < left.size(); ++k) {
    std::size_t i = left[k];
    ++out.nodes;
    f.m.pushState();
    bool failed = false;
    try {
      for (std::size_t j : left)
        if (j != i) f.xs[j]->setStartMin(f.xs[i]->getEndMin(), 4, 1);
      f.propagate();
    } catch (const ZovKSRFailException&) {
      failed = true;
    }
    if (!failed) {
      std::vector<std::size_t> rest = left;
      rest.erase(rest.begin() + static_cast<std::ptrdiff_t>(k));
      efSearchDive(f, rest, out);
    }
    f.m.popState();
  }
}

SearchResult efSearch(const std::vector<EfTask>& tasks, std::uint64_t mask) {
  EfFixture f;
  f.addAll(tasks);
  SearchResult out;
  if (f.goFails(mask)) return out;
  std::vector<std::size_t> left(tasks.size());
  std::iota(left.begin(), left.end(), 0);
  efSearchDive(f, left, out);
  return out;
}

// The best makespan over the 720 orders, each scheduled as early as its windows allow.
std::int64_t efBestByEnumeration(const std::vector<EfTask>& tasks) {
  std::vector<std::size_t> order(tasks.size());
  std::iota(order.begin(), order.end(), 0);
  std::int64_t best = INT64_MAX;
  do {
    std::int64_t t = 0;
    bool ok = true;
    for (std::size_t i : order) {
      t = std::max(t, tasks[i].est) + tasks[i].p;
      ok = ok && t <= tasks[i].lct;
    }
    if (ok) best = std::min(best, t);
  } while (std::next_permutation(order.begin(), order.end()));
  return best;
}

TEST(EdgeFinderSearch, FreeMachineOfAJobShopReachesTheBestOrder) {
  constexpr std::uint64_t kAll = (1u << 21) | (1u << 15) | (1u << 17) | (1u << 11);
  std::mt19937_64 rng(66);
  std::uniform_int_distribution<int> dur(1, 8), release(0, 12), slack(0, 14), last(0, 2);
  std::int64_t plainNodes = 0, edgeNodes = 0;
  for (int round = 0; round < 20; ++round) {
    std::vector<EfTask> tasks;
    for (int i = 0; i < 6; ++i) {
      EfTask t;
      t.p = dur(rng);
      t.est = release(rng);
      // The last operation of its job has no successor: its window ends at a far horizon.
      t.lct = last(rng) == 0 ? 200 : t.est + t.p + slack(rng);
      tasks.push_back(t);
    }
    std::int64_t best = efBestByEnumeration(tasks);
    SearchResult plain = efSearch(tasks, 0);
    SearchResult edge = efSearch(tasks, kAll);
    std::string what = "round " + std::to_string(round);
    EXPECT_EQ(plain.best, best) << what;
    EXPECT_EQ(edge.best, best) << what;
    EXPECT_LE(edge.nodes, plain.nodes) << what;
    plainNodes += plain.nodes;
    edgeNodes += edge.nodes;
  }
  // Edge finding does cut branches on these machines.
  EXPECT_LT(edgeNodes, plainNodes);
}

}  // namespace ef_search_test
