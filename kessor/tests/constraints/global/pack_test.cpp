/*
 * Checks the packing constraint, the 0-1 scalar product and the subset-sum helpers against answers
 * computed independently by plain enumeration. For the random packings, one drawn case goes both
 * to an exhaustive walk over the items' bins and to a real search, and the two sets of tuples must
 * be equal, so both sides have to list where, loads and used in the same order. Small fixed
 * instances then read domains straight after posting, which tests propagation without any search.
 * The closing tests wrap the same constraints as families, a posting function paired with a
 * predicate, and leave the labelling and posting variations to the shared brute-force harness.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "brute_force.h"
#include "pack_model.h"
#include "zovp/constraints/global/pack.h"
#include "zovp/constraints/global/subset_sum.h"
#include "zovp/kessor.h"

namespace {

using brute::Domain;

// A random packing: where domains over the bins (sometimes reaching outside them), load ranges and
// a domain for the number of used bins.
struct PackCase {
  // weights and where are indexed by item, loads by bin; each load pair is an inclusive [min,
  // max].
  std::vector<std::int64_t> weights;
  std::vector<Domain> where;
  std::vector<std::pair<std::int64_t, std::int64_t>> loads;
  Domain used;
  // Handed to setPackApproximationSize before the constraint is built; it has no influence on the
  // expected solutions.
  std::int64_t approximation;
};

// Draws from the caller's generator, so adding, removing or reordering a draw here changes every
// later case of the run as well.
PackCase randomCase(std::mt19937_64& rng, int items, int bins, std::int64_t maxWeight, std::int64_t approximation) {
  PackCase c;
  c.approximation = approximation;
  std::int64_t total = 0;
  for (int i = 0; i < items; ++i) {
    // The + 1 makes maxWeight itself reachable, and weight 0 is possible too.
    c.weights.push_back(static_cast<std::int64_t>(rng() % static_cast<std::uint64_t>(maxWeight + 1)));
    total += c.weights.back();
  }
  for (int i = 0; i < items; ++i) {
    Domain d;
    for (std::int64_t b = -1; b <= bins; ++b) {
      // With 3 bins the candidates are -1 to 3. The two outside values are kept with probability
      // 5/6 and the real bins with 3/4, so many domains still need their ends cut off by the
      // constraint.
      bool outside = b < 0 || b == bins;
      if (rng() % (outside ? 6 : 4) != 0) d.push_back(b);
    }
    // An empty domain would break enumerate, which reads position 0 of every item's domain; the
    // replacement is a real bin.
    if (d.empty()) d.push_back(static_cast<std::int64_t>(rng() % static_cast<std::uint64_t>(bins)));
    c.where.push_back(d);
  }
  for (int j = 0; j < bins; ++j) {
    // The + 1 keeps the modulus nonzero when all weights are 0. With a total of 20 the minimum
    // lies in 0 to 10 and the maximum at most 20 above it.
    std::int64_t a = static_cast<std::int64_t>(rng() % static_cast<std::uint64_t>(total / 2 + 1));
    std::int64_t b = a + static_cast<std::int64_t>(rng() % static_cast<std::uint64_t>(total + 1));
    // Done after b is derived from a, so the range can only widen and a <= b still holds.
    if (rng() % 3 == 0) a = 0;
    c.loads.push_back({a, b});
  }
  for (std::int64_t u = 0; u <= bins; ++u)
    if (rng() % 3 != 0) c.used.push_back(u);
  // Guarantees a non-empty domain for the used-bin variable; using all bins is the fallback.
  if (c.used.empty()) c.used.push_back(bins);
  return c;
}

using Solution = std::vector<std::int64_t>;  // where..., loads..., used

// Tries every combination of the items' domain values; loads and the used count follow from the
// bins, so only the items are enumerated. Requires each where domain to be non-empty.
std::set<Solution> enumerate(const PackCase& c) {
  std::set<Solution> out;
  std::size_t n = c.weights.size(), m = c.loads.size();
  std::vector<std::size_t> pos(n, 0);
  while (true) {
    Solution s;
    bool ok = true;
    std::vector<std::int64_t> load(m, 0);
    std::set<std::int64_t> usedBins;
    for (std::size_t i = 0; i < n && ok; ++i) {
      std::int64_t b = c.where[i][pos[i]];
      // A value outside the bins is no packing; it must be rejected before it is used as an index
      // into load.
      if (b < 0 || b >= static_cast<std::int64_t>(m)) ok = false;
      if (!ok) break;
      s.push_back(b);
      load[static_cast<std::size_t>(b)] += c.weights[i];
      // A bin counts as used once an item is placed in it, even an item of weight 0 that leaves
      // the load at 0.
      usedBins.insert(b);
    }
    for (std::size_t j = 0; j < m && ok; ++j) {
      ok = c.loads[j].first <= load[j] && load[j] <= c.loads[j].second;
      s.push_back(load[j]);
    }
    auto used = static_cast<std::int64_t>(usedBins.size());
    if (ok && std::find(c.used.begin(), c.used.end(), used) != c.used.end()) {
      s.push_back(used);
      out.insert(s);
    }
    // Advances pos like an odometer whose first digit runs fastest: with domains of sizes 2 and 3
    // it goes (0,0), (1,0), (0,1), (1,1), (0,2), (1,2), then both digits wrap, i reaches n and the
    // walk ends.
    std::size_t i = 0;
    while (i < n && ++pos[i] == c.where[i].size()) pos[i++] = 0;
    if (i == n) break;
  }
  return out;
}

// Builds the case's variables, posts the packing from inside a search goal, labels everything and
// collects each solution. rootFailed ends up true when the goal never got past adding the
// constraint.
std::set<Solution> solveEngine(const PackCase& c, bool& rootFailed) {
  ZovManagerI m;
  m.leaveEditMode();
  m.setPackApproximationSize(c.approximation);
  std::int64_t n = static_cast<std::int64_t>(c.weights.size()), nb = static_cast<std::int64_t>(c.loads.size());
  ZovKSRIntVarArray where(&m, n), loads(&m, nb);
  // Filled in the order items, loads, used, the layout of Solution; another order would make the
  // comparison with enumerate fail.
  std::vector<ZovKSRIntVarI*> all;
  for (std::int64_t i = 0; i < n; ++i) {
    where[i] = brute::makeVar(m, c.where[static_cast<std::size_t>(i)]);
    all.push_back(static_cast<ZovKSRIntVarI*>(where[i]));
  }
  for (std::int64_t j = 0; j < nb; ++j) {
    loads[j] = ZovKSRIntVar(&m, c.loads[static_cast<std::size_t>(j)].first, c.loads[static_cast<std::size_t>(j)].second)
                   .getImpl();
    all.push_back(static_cast<ZovKSRIntVarI*>(loads[j]));
  }
  ZovKSRIntVarI* used = brute::makeVar(m, c.used);
  all.push_back(used);
  ZovKSRConstraintI* pack = ZovPack(loads, where, ZovKSRIntArray(&m, n, c.weights.data()), used);
  // Carries the constraint and the flag through the goal's void pointer. It lives on this stack
  // frame, so the search has to be ended before the function returns.
  struct Context {
    ZovKSRConstraintI* pack;
    bool* rootFailed;
  } context{pack, &rootFailed};
  // Assumed failed until the goal clears it; if adding the constraint fails, the clearing
  // statement is not reached.
  rootFailed = true;
  // Posting within the search turns an infeasible case into a search with no solutions, which
  // compares equal to an empty enumeration, instead of an exception thrown out of add.
  auto post = [](ZovManagerI* mm, void* d) -> ZovKSRGoalI* {
    mm->add(static_cast<Context*>(d)->pack);
    *static_cast<Context*>(d)->rootFailed = false;
    return nullptr;
  };
  // The conjunction posts first and labels second. Loads and used are labelled along with the
  // items, so every variable is bound when its value is read.
  ZovKSRGoalI* goal = ZovAnd(makeGoal(&m, post, &context),
                             ZovKSRGenerate(ZovMakeIntVarArray(&m, static_cast<std::int64_t>(all.size()), all.data())));
  std::set<Solution> out;
  ZovKSRSearchI* s = m.startNewSearch(goal);
  while (s->next()) {
    Solution sol;
    for (ZovKSRIntVarI* v : all) sol.push_back(v->getValue());
    out.insert(sol);
  }
  s->end();
  return out;
}

// Lists the whole instance for the failure message, so that a failing random case can be rebuilt
// by hand.
std::string describe(const PackCase& c) {
  std::ostringstream os;
  os << "weights";
  for (auto w : c.weights) os << " " << w;
  os << " | where";
  for (const Domain& d : c.where) {
    os << " {";
    for (auto v : d) os << " " << v;
    os << " }";
  }
  os << " | loads";
  for (auto& l : c.loads) os << " [" << l.first << "," << l.second << "]";
  os << " | used";
  for (auto u : c.used) os << " " << u;
  os << " | approximation " << c.approximation;
  return os.str();
}

// Small weights (exact subset sums) and large ones (scaled subset sums and the infeasibility rules).
TEST(PackTest, AgreesWithEnumeration) {
  // A row such as {5, 3, 200, 32, 300} means 5 items, 3 bins, weights up to 200, approximation
  // size 32 and 300 instances in a full run, 75 in a quarter run.
  struct Size {
    int items, bins;
    std::int64_t maxWeight, approximation;
    int instances;
  };
  // A quarter of the instances of each size; KIV_LARGE_TESTS=1 runs them all.
  const Size sizes[] = {
      {4, 3, 9, 512, 400}, {5, 2, 6, 512, 200}, {5, 3, 200, 32, 300}, {6, 2, 500, 32, 150}, {4, 4, 300, 32, 150}};
  // One generator serves all sizes, so how many instances run for one size decides which cases the
  // next size gets; a failing k from a full run need not be the same case in a quarter run.
  std::mt19937_64 rng(2026);
  for (const Size& z : sizes)
    for (int k = 0; k < sized(z.instances / 4, z.instances); ++k) {
      PackCase c = randomCase(rng, z.items, z.bins, z.maxWeight, z.approximation);
      std::set<Solution> expected = enumerate(c);
      bool rootFailed = false;
      std::set<Solution> got = solveEngine(c, rootFailed);
      ASSERT_EQ(got, expected) << describe(c);
    }
}

TEST(PackTest, MakerChecksItsArguments) {
  ZovManagerI m;
  m.leaveEditMode();
  ZovKSRIntVarArray loads(&m, 2, 0, 10), where(&m, 2, 0, 1), where3(&m, 3, 0, 1);
  const std::int64_t negative[] = {3, -1};
  // Each weight fits in 64 bits by itself; only the sum goes past the largest integer.
  const std::int64_t huge[] = {INT64_MAX - 1, 5};
  const std::int64_t fine[] = {3, 4};
  // Returns the exception's text, or a sentence that equals none of the expected texts, so a call
  // that fails to throw shows up as a mismatch.
  auto message = [](auto f) {
    try {
      f();
    } catch (const KivCP::Exception& e) {
      return std::string(e.getMessage());
    }
    return std::string("no exception");
  };
  EXPECT_EQ(message([&] { ZovPack(loads, where, ZovKSRIntArray(&m, 2, negative)); }),
            "Negative weights are not supported by ZovPack");
  EXPECT_EQ(message([&] { ZovPack(loads, where3, ZovKSRIntArray(&m, 2, fine)); }),
            "Array size mismatch between where and weight parameters");
  EXPECT_EQ(message([&] { ZovPack(loads, where, ZovKSRIntArray(&m, 2, huge)); }),
            "Weights supplied to ZovPack are too large; their sum must be no greater than ZovIntMax");
  EXPECT_EQ(message([&] { ZovPack(loads, ZovKSRIntVarArray(), ZovKSRIntArray(&m, 2, fine)); }),
            "Empty handle passed to ZovPack");
  // Naming the used-bin variable and passing null is an error, unlike the calls above that leave
  // the argument out and reach the other checks.
  EXPECT_EQ(message([&] { ZovPack(loads, where, ZovKSRIntArray(&m, 2, fine), nullptr); }),
            "Empty handle passed to ZovPack");
}

TEST(PackTest, BinCountBoundFailsThreeBigItemsInTwoBins) {
  ZovManagerI m;
  m.leaveEditMode();
  ZovKSRIntVarArray loads(&m, 2, 0, 7), where(&m, 3, 0, 1);
  // Two items weigh 8 and overfill a bin of 7, so two bins take at most two of the three. The
  // total of 12 is within the combined capacity of 14, so comparing totals would not reveal the
  // failure.
  const std::int64_t w[] = {4, 4, 4};
  EXPECT_THROW(m.add(ZovPack(loads, where, ZovKSRIntArray(&m, 3, w))), ZovKSRFailException);
}

TEST(PackTest, ExactLoadForcesTheOnlySubset) {
  ZovManagerI m;
  m.leaveEditMode();
  ZovKSRIntVarArray loads(&m, 2), where(&m, 3, 0, 1);
  loads[0] = ZovKSRIntVar(&m, 6, 6).getImpl();
  loads[1] = ZovKSRIntVar(&m, 0, 100).getImpl();
  // The subset sums are 0, 2, 3, 4, 5, 6, 7 and 9, and 6 arises only as 4 + 2. Items 0 and 2 must
  // go to bin 0 and item 1 to bin 1, and this has to be known right after posting, without
  // labelling.
  const std::int64_t w[] = {4, 3, 2};
  m.add(ZovPack(loads, where, ZovKSRIntArray(&m, 3, w)));
  EXPECT_EQ(where[0]->getValue(), 0);
  EXPECT_EQ(where[1]->getValue(), 1);
  EXPECT_EQ(where[2]->getValue(), 0);
}

TEST(PackTest, HeavyItemLeavesOnlyTheFullBin) {
  ZovManagerI m;
  m.leaveEditMode();
  ZovKSRIntVarArray loads(&m, 3, 0, 10), where(&m, 2, 0, 2);
  // Replaces the array's own variable before the constraint is built, so that bin 1 alone has the
  // smaller capacity.
  loads[1] = ZovKSRIntVar(&m, 0, 5).getImpl();
  // Weight 7 exceeds bin 1's limit of 5, so the first item loses that bin. Weight 1 fits anywhere,
  // even beside the 7 (8 <= 10), so the second item must lose nothing.
  const std::int64_t w[] = {7, 1};
  m.add(ZovPack(loads, where, ZovKSRIntArray(&m, 2, w)));
  EXPECT_EQ(brute::domainOf(static_cast<ZovKSRIntVarI*>(where[0])), (Domain{0, 2}));
  EXPECT_EQ(brute::domainOf(static_cast<ZovKSRIntVarI*>(where[1])), (Domain{0, 1, 2}));
}

TEST(PackTest, LoadAboveZeroRequiresTheBin) {
  ZovManagerI m;
  m.leaveEditMode();
  ZovKSRIntVarArray loads(&m, 2, 0, 10), where(&m, 2, 0, 1);
  loads[0] = ZovKSRIntVar(&m, 1, 10).getImpl();
  // Bin 0 needs a load of at least 1 and only the first item weighs anything, so it is forced
  // there and the bin becomes a required member of the used set.
  const std::int64_t w[] = {3, 0};
  auto* pack = static_cast<ZovKSRPackI*>(ZovPack(loads, where, ZovKSRIntArray(&m, 2, w)));
  m.add(pack);
  EXPECT_TRUE(pack->getUsedSet()->isRequired(0));
  EXPECT_EQ(where[0]->getValue(), 0);
  // Weight 0 keeps both bins open for the second item.
  EXPECT_EQ(where[1]->getSize(), 2);
}

TEST(PackTest, BinaryScalarProduct) {
  ZovManagerI m;
  m.leaveEditMode();
  ZovKSRIntVarArray x(&m, 3, 0, 1);
  const std::int64_t w[] = {3, 5, 7};
  // Only 3 + 5 makes 8; any choice with the 7 gives 7, 10, 12 or 15. Posting alone must therefore
  // fix all three variables.
  ZovKSRConstraintI* c = ZovKSRMakeBinarySP(ZovKSRIntArray(&m, 3, w), x, 8);
  EXPECT_NE(dynamic_cast<ZovKSRBinarySPI*>(c), nullptr);
  m.add(c);
  EXPECT_EQ(x[0]->getValue(), 1);
  EXPECT_EQ(x[1]->getValue(), 1);
  EXPECT_EQ(x[2]->getValue(), 0);
  // Not 0-1: the general scalar product.
  ZovKSRIntVarArray y(&m, 2, 0, 3);
  // Values up to 3 rule out the 0-1 class, so the maker has to return another type; only the first
  // two weights are read.
  EXPECT_EQ(dynamic_cast<ZovKSRBinarySPI*>(ZovKSRMakeBinarySP(ZovKSRIntArray(&m, 2, w), y, 8)), nullptr);
}

TEST(PackTest, BinaryScalarProductAgreesWithEnumeration) {
  std::mt19937_64 rng(7);
  for (int k = 0; k < 200; ++k) {
    ZovManagerI m;
    m.leaveEditMode();
    int n = 5;
    std::vector<std::int64_t> w;
    for (int i = 0; i < n; ++i) w.push_back(static_cast<std::int64_t>(rng() % 9));
    // The constant can be larger than the sum of the weights, which gives cases without a
    // solution.
    std::int64_t c = static_cast<std::int64_t>(rng() % 25);
    std::set<std::vector<std::int64_t>> expected;
    // Each bit of mask is one variable's value: mask 5 gives 1, 0, 1, 0, 0.
    for (int mask = 0; mask < (1 << n); ++mask) {
      std::int64_t s = 0;
      std::vector<std::int64_t> a;
      for (int i = 0; i < n; ++i) {
        a.push_back((mask >> i) & 1);
        s += a.back() * w[static_cast<std::size_t>(i)];
      }
      if (s == c) expected.insert(a);
    }
    ZovKSRIntVarArray x(&m, n, 0, 1);
    std::vector<ZovKSRIntVarI*> vars;
    for (int i = 0; i < n; ++i) vars.push_back(static_cast<ZovKSRIntVarI*>(x[i]));
    std::set<std::vector<std::int64_t>> got;
    // The constraint is added outside any search, so an infeasible case may throw at once. The
    // handler leaves got empty, and the comparison below still fails if solutions were expected.
    try {
      m.add(ZovKSRMakeBinarySP(ZovKSRIntArray(&m, n, w.data()), x, c));
      ZovKSRSearchI* s = m.startNewSearch(ZovKSRGenerate(ZovMakeIntVarArray(&m, n, vars.data())));
      while (s->next()) {
        std::vector<std::int64_t> a;
        for (ZovKSRIntVarI* v : vars) a.push_back(v->getValue());
        got.insert(a);
      }
      s->end();
    } catch (const ZovKSRFailException&) {
    }
    ASSERT_EQ(got, expected) << "case " << k;
  }
}

// The subset-sum pieces against enumeration of all subsets.
TEST(PackTest, SubsetSumToolsAgreeWithEnumeration) {
  std::mt19937_64 rng(99);
  ZovManagerI m;
  for (int k = 0; k < 400; ++k) {
    int n = 1 + static_cast<int>(rng() % 7);
    // Odd rounds draw weights up to 400 and even rounds up to 20, so that both scaled and exact
    // tables have a chance to occur.
    bool big = k % 2 == 1;
    std::vector<std::int64_t> w;
    for (int i = 0; i < n; ++i) w.push_back(1 + static_cast<std::int64_t>(rng() % (big ? 400 : 20)));
    // Both helpers get the weights in decreasing order and all at least 1; other inputs are not
    // exercised here.
    std::sort(w.begin(), w.end(), std::greater<>());
    std::int64_t total = 0;
    for (auto x : w) total += x;
    std::set<std::int64_t> sums;
    for (int mask = 0; mask < (1 << n); ++mask) {
      std::int64_t s = 0;
      for (int i = 0; i < n; ++i)
        if ((mask >> i) & 1) s += w[static_cast<std::size_t>(i)];
      sums.insert(s);
    }
    // The window starts within the reachable range, but its upper end may go past the total.
    std::int64_t lo = static_cast<std::int64_t>(rng() % static_cast<std::uint64_t>(total + 1));
    std::int64_t hi = lo + static_cast<std::int64_t>(rng() % static_cast<std::uint64_t>(total / 3 + 1));
    auto inWindow = [&](std::int64_t s) { return lo <= s && s <= hi; };
    bool any = std::any_of(sums.begin(), sums.end(), inWindow);
    // No-sum: when it answers, nothing lies between its two reachable sums.
    std::int64_t below = 0, above = 0;
    // Only a positive answer is checked, since a refusal claims nothing. With weights 9 and 5 the
    // sums are 0, 5, 9 and 14; for the window [6, 8] the pair 5 and 9 passes.
    if (lo <= total && ZovKSRNoSum(w.data(), n, lo, hi, below, above)) {
      EXPECT_FALSE(any) << "k " << k;
      EXPECT_TRUE(sums.count(below) && sums.count(above)) << "k " << k;
      for (std::int64_t s : sums) EXPECT_FALSE(below < s && s < above) << "k " << k << " sum " << s;
    }
    // The solver (exact or scaled): a solution set that contains every true solution.
    ZovKSRKnapsackSolver solver(&m, 1, 8);
    bool found = solver.run(w.data(), n, lo, hi);
    // With no true solution the result is left unchecked, because a scaled run may report one that
    // does not exist; missing an existing one is an error.
    if (any) {
      ASSERT_TRUE(found) << "k " << k;
      // The predecessor of the first sum above hi. Since some sum lies in the window, that
      // predecessor exists and is at least lo: for sums 0, 5, 9, 14 and the window [4, 10] it is
      // 9, and the smallest is 5.
      std::int64_t largest = *std::prev(std::upper_bound(sums.begin(), sums.end(), hi));
      std::int64_t smallest = *std::lower_bound(sums.begin(), sums.end(), lo);
      // The reported extremes may be too wide but never too narrow, or a caller pruning with them
      // would lose solutions.
      EXPECT_GE(solver.getLargestSum(), largest);
      EXPECT_LE(solver.getSmallestSum(), smallest);
      for (int i = 0; i < n; ++i) {
        // Finds by enumeration whether some subset in the window contains item i and whether some
        // subset omits it; both can be true.
        bool take = false, leave = false;
        for (int mask = 0; mask < (1 << n); ++mask) {
          std::int64_t s = 0;
          for (int t = 0; t < n; ++t)
            if ((mask >> t) & 1) s += w[static_cast<std::size_t>(t)];
          if (!inWindow(s)) continue;
          ((mask >> i) & 1 ? take : leave) = true;
        }
        // One direction only: a choice that occurs in a true solution must stay allowed, while a
        // scaled table may also allow choices that lead nowhere.
        if (take) {
          EXPECT_TRUE(solver.canTake(i)) << "k " << k;
        }
        if (leave) {
          EXPECT_TRUE(solver.canLeaveOut(i)) << "k " << k;
        }
        // With no shift the sums are exact, so the answers must match in both directions.
        if (solver.getShift() == 0) {
          EXPECT_EQ(solver.canTake(i), take);
          EXPECT_EQ(solver.canLeaveOut(i), leave);
        }
      }
    }
  }
}

}  // namespace

namespace {

// 14 items of total 597 in bins of 100: 7 bins at best (cbc on the assignment model agrees), one
// more than the total weight asks for.
TEST(PackTest, BinPackingOptimum) {
  PackResult r = solveBinPacking({99, 94, 79, 64, 50, 46, 43, 37, 32, 19, 18, 7, 6, 3}, 100, 8);
  EXPECT_EQ(r.bins, 7);
  EXPECT_GE(r.solutions, 1);
}

}  // namespace

namespace {

// A packing of the property checks: the items' bins in [0, bins] (the first item's in [-1, bins - 1]:
// outside the bins at both ends), then one
// variable per bin and the number of used bins. With scale 1 a bin's variable is its load; with a
// larger scale it is the load's class ceil(load / scale) (the load itself a variable of the packing
// that no goal labels), so that heavy items keep a few classes to enumerate. The subset sums of
// the heavy shapes are scaled to a table of 64 bits.
struct PackShape {
  const char* name;
  std::vector<std::int64_t> weights;
  std::int64_t bins, scale;
};

// An upper bound for any single load, reached when all items share one bin.
std::int64_t totalOf(const PackShape& s) {
  std::int64_t total = 0;
  for (std::int64_t w : s.weights) total += w;
  return total;
}

// Pairs the posting of a shape with a predicate that recomputes it. Both index the variables as
// items, then bins, then the used count: four items in two bins give seven variables, with loads
// at 4 and 5 and the count at 6.
brute::Family packFamily(const PackShape& shape) {
  using Cs = std::vector<ZovKSRConstraintI*>;
  const std::int64_t n = static_cast<std::int64_t>(shape.weights.size()), total = totalOf(shape);
  brute::Ranges ranges(static_cast<std::size_t>(n), {0, shape.bins});
  ranges[0] = {-1, shape.bins - 1};
  // The quotient is rounded up: a total of 124 with scale 25 gives classes 0 to 5.
  for (std::int64_t j = 0; j < shape.bins; ++j) ranges.push_back({0, (total + shape.scale - 1) / shape.scale});
  ranges.push_back({0, shape.bins});
  // The shape is captured by value, so the family stays usable after the caller's shape is gone.
  auto post = [shape, n, total](ZovManagerI& m, const brute::Vars& v, const brute::Instance&) {
    Cs cs;
    if (shape.scale > 1) m.setPackApproximationSize(32);
    ZovKSRIntVarArray where(&m, n), loads(&m, shape.bins);
    for (std::int64_t i = 0; i < n; ++i) where[i] = v[static_cast<std::size_t>(i)];
    for (std::int64_t j = 0; j < shape.bins; ++j) {
      ZovKSRIntVarI* given = v[static_cast<std::size_t>(n + j)];
      if (shape.scale == 1) {
        loads[j] = given;
        continue;
      }
      // scale * (class - 1) < load <= scale * class
      ZovKSRIntVarI* load = ZovKSRIntVar(&m, 0, total).getImpl();
      loads[j] = load;
      // The two inequalities leave one class for each load. With scale 25, load 57 gets class 3
      // (50 < 57 <= 75), load 50 gets class 2 and load 0 gets class 0, the same rounding as in the
      // predicate.
      ZovKSRIntExpI* top = ZovKSRIntExp::timesConstant(shape.scale, given);
      cs.push_back(ZovKSRLe(load, top));
      cs.push_back(ZovKSRGt(load, ZovKSRIntExp::minusConstant(top, shape.scale)));
    }
    cs.push_back(ZovPack(loads, where, ZovKSRIntArray(&m, n, shape.weights.data()),
                         v[static_cast<std::size_t>(n + shape.bins)]));
    return cs;
  };
  auto holds = [shape, n](const brute::Assignment& a, const brute::Instance&) {
    std::vector<std::int64_t> load(static_cast<std::size_t>(shape.bins), 0);
    std::set<std::int64_t> used;
    for (std::int64_t i = 0; i < n; ++i) {
      std::int64_t b = a[static_cast<std::size_t>(i)];
      // Must come before the indexing below, since the domains include values outside the bins.
      if (b < 0 || b >= shape.bins) return false;
      load[static_cast<std::size_t>(b)] += shape.weights[static_cast<std::size_t>(i)];
      used.insert(b);
    }
    // With scale 1 the formula reduces to the load itself, so one comparison covers both kinds of
    // shape.
    for (std::int64_t j = 0; j < shape.bins; ++j)
      if (a[static_cast<std::size_t>(n + j)] != (load[static_cast<std::size_t>(j)] + shape.scale - 1) / shape.scale)
        return false;
    return a[static_cast<std::size_t>(n + shape.bins)] == static_cast<std::int64_t>(used.size());
  };
  return brute::Family{shape.name, static_cast<int>(ranges.size()), 0, total, post, holds, brute::Level::None, {},
                       ranges};
}

// Light items (exact subset sums, the loads labelled) and heavy ones (scaled subset sums, classes of
// the loads labelled), under every labelling strategy and posting mode; the domains may be whole.
TEST(PackTest, EveryWay) {
  const PackShape shapes[] = {{"pack 1 2 2 3 in 2 bins", {1, 2, 2, 3}, 2, 1},
                              {"pack 2 1 3 in 3 bins", {2, 1, 3}, 3, 1},
                              {"pack 0 3 1 1 2 in 2 bins", {0, 3, 1, 1, 2}, 2, 1},
                              {"pack 40 25 17 33 9 in 2 bins by 25", {40, 25, 17, 33, 9}, 2, 25},
                              {"pack 61 47 30 52 in 3 bins by 40", {61, 47, 30, 52}, 3, 40}};
  // Incremented before each use, so every shape has its own reproducible seed.
  std::uint64_t seed = 6200;
  for (const PackShape& shape : shapes) {
    SCOPED_TRACE(shape.name);
    brute::checkEveryWay(packFamily(shape), 40, ++seed, 9);
  }
}

// An item's bin, then a bin's load, posted over the whole integer range and tied to its small domain
// after: the item's bounds move over the whole range at the first propagation.
TEST(PackTest, WidestVariableEveryWay) {
  const PackShape shapes[] = {{"pack 1 2 2 3 in 2 bins", {1, 2, 2, 3}, 2, 1},
                              {"pack 2 1 3 in 3 bins", {2, 1, 3}, 3, 1}};
  std::uint64_t seed = 6300;
  for (const PackShape& shape : shapes)
    for (std::size_t i : {std::size_t{0}, std::size_t{1}, shape.weights.size()}) {
      // Index 0 is the item whose range starts at -1, index 1 an item whose range starts at 0, and
      // weights.size() the first bin's load.
      SCOPED_TRACE(std::string(shape.name) + ", variable " + std::to_string(i));
      brute::checkEveryWay(brute::widened(packFamily(shape), i), 6, ++seed, 9);
    }
}

// sum w_i x_i = c over 0-1 variables (some fixed), c one of the instance's constants.
TEST(PackTest, BinaryScalarProductEveryWay) {
  using Cs = std::vector<ZovKSRConstraintI*>;
  // The lists include a zero weight and repeated weights, so different assignments can reach the
  // same sum.
  const std::vector<std::int64_t> weights[] = {{3, 1, 4, 1, 5}, {2, 0, 7, 2}, {6, 6, 3, 9, 1, 2}};
  std::uint64_t seed = 6300;
  for (const std::vector<std::int64_t>& w : weights) {
    std::int64_t total = std::accumulate(w.begin(), w.end(), std::int64_t{0});
    brute::Family f{"binary scalar product",
                    static_cast<int>(w.size()),
                    0,
                    total,
                    [&w](ZovManagerI& m, const brute::Vars& v, const brute::Instance& i) {
                      // The lambdas hold w by reference, which is sound because the family is used
                      // up within this iteration.
                      ZovKSRIntVarArray x(&m, static_cast<std::int64_t>(v.size()));
                      for (std::size_t k = 0; k < v.size(); ++k) x[static_cast<std::int64_t>(k)] = v[k];
                      // The weight array takes its length from x, which relies on the family
                      // having one variable per weight.
                      return Cs{ZovKSRMakeBinarySP(ZovKSRIntArray(&m, x.getSize(), w.data()), x, i.constants[0])};
                    },
                    [&w](const brute::Assignment& a, const brute::Instance& i) {
                      std::int64_t s = 0;
                      for (std::size_t k = 0; k < a.size(); ++k) s += w[k] * a[k];
                      return s == i.constants[0];
                    },
                    brute::Level::None,
                    {},
                    brute::Ranges(w.size(), {0, 1})};
    brute::checkEveryWay(f, 30, ++seed);
  }
}

}  // namespace
