#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <numeric>
#include <random>
#include <vector>

#include "zovp/sched/ef_trees.h"

namespace ef_trees_test {

constexpr std::int64_t kGarbage = 777'777'777'777;

// The arrays a tree reads, in one orientation: est, duration, energy, the est order and each task's
// position in it.
struct EfTreesArrays {
  std::vector<std::int64_t> est, duration, energy, order, rank;
};

EfTreesArrays efTreesArrays(std::vector<std::int64_t> est, std::vector<std::int64_t> duration,
                            std::vector<std::int64_t> height) {
  EfTreesArrays a;
  std::size_t n = est.size();
  a.est = std::move(est);
  a.duration = std::move(duration);
  for (std::size_t i = 0; i < n; ++i) a.energy.push_back(a.duration[i] * height[i]);
  a.order.resize(n);
  std::iota(a.order.begin(), a.order.end(), 0);
  std::stable_sort(a.order.begin(), a.order.end(),
                   [&a](std::int64_t x, std::int64_t y) { return a.est[x] < a.est[y]; });
  a.rank.resize(n);
  for (std::size_t r = 0; r < n; ++r) a.rank[a.order[r]] = static_cast<std::int64_t>(r);
  return a;
}

// A random resource of up to ten tasks in both orientations (the mirrored est is minus the lct).
struct EfTreesInstance {
  std::int64_t capacity;
  EfTreesArrays forward, mirrored;
};

EfTreesInstance efTreesDraw(std::mt19937& rng, std::int64_t maxTasks, std::int64_t minDuration) {
  auto pick = [&rng](std::int64_t a, std::int64_t b) { return std::uniform_int_distribution<std::int64_t>(a, b)(rng); };
  std::int64_t n = pick(0, maxTasks);
  std::vector<std::int64_t> est, lct, dur, height;
  for (std::int64_t i = 0; i < n; ++i) {
    est.push_back(pick(-5, 15));
    dur.push_back(pick(minDuration, 6));
    lct.push_back(est.back() + dur.back() + pick(0, 12));
    height.push_back(pick(1, 3));
  }
  std::vector<std::int64_t> negLct;
  for (std::int64_t v : lct) negLct.push_back(-v);
  return {pick(1, 4), efTreesArrays(est, dur, height), efTreesArrays(negLct, dur, height)};
}

// Enumeration over subsets: the largest base(min over the subset) + sum of amounts, where base is est
// times the scale (1 for completion times, the capacity for envelopes); minus infinity for an empty
// set.
struct EfTreesReference {
  std::int64_t minusInfinity;
  std::vector<std::int64_t> minBase, sum;

  EfTreesReference(const std::vector<std::int64_t>& base, const std::vector<std::int64_t>& amount,
                   std::int64_t minusInf)
      : minusInfinity(minusInf) {
    std::size_t n = base.size();
    minBase.assign(std::size_t{1} << n, 0);
    sum.assign(std::size_t{1} << n, 0);
    for (std::size_t mask = 1; mask < minBase.size(); ++mask) {
      std::size_t low = static_cast<std::size_t>(__builtin_ctzll(mask));
      std::size_t rest = mask & (mask - 1);
      minBase[mask] = rest == 0 ? base[low] : std::min(minBase[rest], base[low]);
      sum[mask] = sum[rest] + amount[low];
    }
  }

  std::int64_t best(std::size_t set) const {
    std::int64_t v = minusInfinity;
    for (std::size_t sub = set; sub != 0; sub = (sub - 1) & set) v = std::max(v, minBase[sub] + sum[sub]);
    return v;
  }
};

std::vector<std::int64_t> efTreesScratch(std::int64_t words) { return std::vector<std::int64_t>(words + 8, kGarbage); }

// Theta tree: random insertion orders; after every insertion the root and the ect without each task
// equal the enumeration.
void efTreesCheckTheta(const EfTreesArrays& a, std::mt19937& rng) {
  std::int64_t n = static_cast<std::int64_t>(a.est.size());
  EfTreesReference ref(a.est, a.duration, ZovsEFUnaryMinusInfinity);
  auto scratch = efTreesScratch(ZovsThetaTree::wordsFor(n));
  ZovsThetaTree tree(scratch.data(), n, a.est.data(), a.duration.data(), a.rank.data());
  tree.reset();
  std::vector<std::int64_t> order(n);
  std::iota(order.begin(), order.end(), 0);
  std::shuffle(order.begin(), order.end(), rng);
  order.resize(std::uniform_int_distribution<std::size_t>(0, order.size())(rng));
  std::size_t theta = 0;
  EXPECT_EQ(tree.ect(), ZovsEFUnaryMinusInfinity);
  for (std::int64_t i : order) {
    tree.insert(i);
    theta |= std::size_t{1} << i;
    ASSERT_EQ(tree.ect(), ref.best(theta));
    ASSERT_EQ(tree.sumP(), ref.sum[theta]);
    for (std::int64_t j = 0; j < n; ++j) {
      ASSERT_EQ(tree.contains(j), ((theta >> j) & 1) != 0);
      ASSERT_EQ(tree.ectWithout(j), ref.best(theta & ~(std::size_t{1} << j))) << "without " << j;
    }
  }
}

// Theta-Lambda trees: leaves filled white, gray or left empty, then a random script of gray moves,
// gray removals (the responsible task or another) and tail drops; after each step the root, the bar
// values and the responsible task agree with the enumeration (the bar value, where it exceeds the
// root value, is the best completion of Theta with one candidate). With durations that may be zero the bar
// value is only bounded by the enumeration.
template <typename Tree, typename Fill>
void efTreesCheckThetaLambda(const EfTreesArrays& a, const std::vector<std::int64_t>& base,
                             const std::vector<std::int64_t>& amount, Tree& tree, Fill fill, std::mt19937& rng,
                             bool positiveAmounts) {
  auto pick = [&rng](std::int64_t lo, std::int64_t hi) {
    return std::uniform_int_distribution<std::int64_t>(lo, hi)(rng);
  };
  std::int64_t n = static_cast<std::int64_t>(base.size());
  EfTreesReference ref(base, amount, Tree::kMinusInfinity);
  std::size_t theta = 0, lambda = 0;
  tree.reset();
  for (std::int64_t i = 0; i < n; ++i) {
    std::int64_t kind = pick(0, 5);
    if (kind == 0) continue;
    bool gray = kind == 1;
    fill(i, gray);
    (gray ? lambda : theta) |= std::size_t{1} << i;
  }
  if (lambda != 0 || pick(0, 1) == 0)
    tree.build();
  else
    tree.buildWhite();
  std::int64_t limit = n;  // tasks at est positions from here on no longer take part
  for (int step = 0; step < 3 * n + 2; ++step) {
    SCOPED_TRACE(step);
    ASSERT_EQ(tree.rootValue(), ref.best(theta));
    ASSERT_EQ(tree.rootAmount(), ref.sum[theta]);
    if (lambda != 0) {
      std::int64_t bar = Tree::kMinusInfinity, amountBar = 0;
      for (std::int64_t g = 0; g < n; ++g)
        if ((lambda >> g) & 1) {
          bar = std::max(bar, ref.best(theta | std::size_t{1} << g));
          amountBar = std::max(amountBar, ref.sum[theta] + amount[g]);
        }
      // Below the root value the bar value carries no meaning: only a bar value above it counts.
      if (positiveAmounts) {
        ASSERT_EQ(std::max(tree.rootValueBar(), tree.rootValue()), bar);
        ASSERT_EQ(tree.rootAmountBar(), amountBar);
      } else {
        ASSERT_LE(tree.rootValueBar(), bar);
      }
      if (tree.rootValueBar() > tree.rootValue()) {
        std::int64_t x = tree.responsibleGray();
        ASSERT_TRUE((lambda >> x) & 1) << "responsible " << x;
        ASSERT_EQ(ref.best(theta | std::size_t{1} << x), tree.rootValueBar());
      }
    } else {
      ASSERT_LE(tree.rootValueBar(), tree.rootValue());
      ASSERT_LE(tree.rootAmountBar(), tree.rootAmount());
    }
    // The next step, among those that apply.
    std::vector<std::int64_t> whites, grays, tails;
    for (std::int64_t i = 0; i < n; ++i) {
      if ((theta >> i) & 1) whites.push_back(i);
      if ((lambda >> i) & 1) grays.push_back(i);
    }
    // A tail drop is for a task whose own value is the root's and has no Theta task to its right (with
    // positive amounts the first implies the second).
    for (std::int64_t i : whites) {
      bool last = std::none_of(whites.begin(), whites.end(), [&](std::int64_t k) { return a.rank[k] > a.rank[i]; });
      if (base[i] + amount[i] == tree.rootValue() && (last || positiveAmounts)) tails.push_back(i);
    }
    std::int64_t kind = pick(0, 3);
    if (kind == 0 && !tails.empty()) {
      std::int64_t j = tails[pick(0, static_cast<std::int64_t>(tails.size()) - 1)];
      tree.dropTail(j);
      theta &= ~(std::size_t{1} << j);
      limit = a.rank[j];
      for (std::int64_t i = 0; i < n; ++i)
        if (a.rank[i] > limit) {
          ASSERT_FALSE((theta >> i) & 1);
          lambda &= ~(std::size_t{1} << i);
        }
    } else if (kind <= 1 && !grays.empty()) {
      std::int64_t x = pick(0, 1) == 0 && tree.rootValueBar() > tree.rootValue()
                           ? tree.responsibleGray()
                           : grays[pick(0, static_cast<std::int64_t>(grays.size()) - 1)];
      tree.removeGray(x);
      lambda &= ~(std::size_t{1} << x);
    } else if (!whites.empty()) {
      std::int64_t j = whites[pick(0, static_cast<std::int64_t>(whites.size()) - 1)];
      tree.makeGray(j);
      theta &= ~(std::size_t{1} << j);
      lambda |= std::size_t{1} << j;
    }
  }
}

void efTreesCheckUnaryThetaLambda(const EfTreesArrays& a, std::mt19937& rng, bool positive) {
  std::int64_t n = static_cast<std::int64_t>(a.est.size());
  auto scratch = efTreesScratch(ZovsThetaLambdaTree::wordsFor(n));
  ZovsThetaLambdaTree tree(scratch.data(), n, a.est.data(), a.duration.data(), a.rank.data(), a.order.data());
  auto fill = [&tree](std::int64_t i, bool gray) { gray ? tree.fillGray(i) : tree.fillWhite(i); };
  efTreesCheckThetaLambda(a, a.est, a.duration, tree, fill, rng, positive);
}

void efTreesCheckEnergyThetaLambda(const EfTreesArrays& a, std::int64_t capacity, std::mt19937& rng) {
  std::int64_t n = static_cast<std::int64_t>(a.est.size());
  std::vector<std::int64_t> base;
  for (std::int64_t v : a.est) base.push_back(capacity * v);
  auto scratch = efTreesScratch(ZovsEnergyThetaLambdaTree::wordsFor(n));
  ZovsEnergyThetaLambdaTree tree(scratch.data(), n, a.energy.data(), a.rank.data(), a.order.data());
  auto fill = [&](std::int64_t i, bool gray) {
    std::int64_t env = base[i] + a.energy[i];
    gray ? tree.fillGray(i, env) : tree.fillWhite(i, env);
  };
  efTreesCheckThetaLambda(a, base, a.energy, tree, fill, rng, true);
}

TEST(EFTrees, LayoutHasAtLeastTwoLeaves) {
  struct Case {
    std::int64_t n, leaves, depth, lastNode;
  };
  for (Case c : {Case{0, 2, 1, 2}, Case{1, 2, 1, 3}, Case{2, 2, 1, 4}, Case{3, 4, 2, 7}, Case{4, 4, 2, 8},
                 Case{5, 8, 3, 13}, Case{8, 8, 3, 16}, Case{9, 16, 4, 25}}) {
    ZovsEFTreeLayout layout = ZovsEFTreeLayoutFor(c.n);
    EXPECT_EQ(layout.leaves, c.leaves) << c.n;
    EXPECT_EQ(layout.depth, c.depth) << c.n;
    EXPECT_EQ(layout.lastNode, c.lastNode) << c.n;
    EXPECT_EQ(ZovsThetaLambdaTree::wordsFor(c.n), (c.lastNode + 1) * 4);
    EXPECT_EQ(ZovsThetaTree::wordsFor(c.n), (c.lastNode + 1) * 2);
    // A pass's scratch holds 50 words per task slot plus 50.
    EXPECT_LE(ZovsThetaLambdaTree::wordsFor(c.n), (c.n + 1) * 50);
  }
}

TEST(EFTrees, ThetaTreeAgreesWithEnumeration) {
  std::mt19937 rng(4101);
  for (int round = 0; round < 150; ++round) {
    EfTreesInstance in = efTreesDraw(rng, 10, 0);
    efTreesCheckTheta(in.forward, rng);
    efTreesCheckTheta(in.mirrored, rng);
  }
}

TEST(EFTrees, ThetaLambdaTreeAgreesWithEnumeration) {
  std::mt19937 rng(4102);
  for (int round = 0; round < 300; ++round) {
    EfTreesInstance in = efTreesDraw(rng, 10, 1);
    efTreesCheckUnaryThetaLambda(in.forward, rng, true);
    efTreesCheckUnaryThetaLambda(in.mirrored, rng, true);
  }
}

TEST(EFTrees, ThetaLambdaTreeWithZeroDurationsNeverOverstates) {
  std::mt19937 rng(4103);
  for (int round = 0; round < 200; ++round) {
    EfTreesInstance in = efTreesDraw(rng, 8, 0);
    efTreesCheckUnaryThetaLambda(in.forward, rng, false);
    efTreesCheckUnaryThetaLambda(in.mirrored, rng, false);
  }
}

TEST(EFTrees, EnergyThetaLambdaTreeAgreesWithEnumeration) {
  std::mt19937 rng(4104);
  for (int round = 0; round < 300; ++round) {
    EfTreesInstance in = efTreesDraw(rng, 10, 1);
    efTreesCheckEnergyThetaLambda(in.forward, in.capacity, rng);
    efTreesCheckEnergyThetaLambda(in.mirrored, in.capacity, rng);
  }
}

// Hand-computed trees: est, duration and whether each leaf is gray; the expected root and the
// responsible task.
TEST(EFTrees, WorkedTrees) {
  struct Case {
    const char* name;
    std::vector<std::int64_t> est, duration;
    std::vector<bool> gray;
    std::int64_t ect, sumP, ectBar, sumPBar, responsible;
  };
  const std::int64_t none = ZovsEFUnaryMinusInfinity;
  std::vector<Case> cases = {
      {"one task", {4}, {3}, {false}, 7, 3, 7, 3, -1},
      {"two tasks", {0, 1}, {2, 3}, {false, false}, 5, 5, 5, 5, -1},
      // Three leaves of four: the last leaf is a left child with an empty sibling.
      {"last leaf left child", {0, 2, 3}, {2, 2, 4}, {false, false, false}, 8, 8, 8, 8, -1},
      // Equal bar values on both sides: the search goes right.
      {"tie goes right", {0, 3}, {5, 2}, {true, true}, none, 0, 5, 5, 1},
      {"tie goes right over theta", {0, 3, 4, 5}, {5, 2, 1, 1}, {true, true, false, false}, 6, 2, 7, 7, 1},
      // The bar value is Theta on the left plus the right candidate.
      {"left theta right candidate", {0, 1}, {4, 3}, {false, true}, 4, 4, 7, 7, 1},
      // A node whose bar amount equals its Theta amount takes the Theta value as its bar value: a
      // zero-length candidate over an empty Theta is not counted.
      {"zero-length candidate", {4}, {0}, {true}, none, 0, none, 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EfTreesArrays a = efTreesArrays(c.est, c.duration, std::vector<std::int64_t>(c.est.size(), 1));
    std::int64_t n = static_cast<std::int64_t>(c.est.size());
    auto scratch = efTreesScratch(ZovsThetaLambdaTree::wordsFor(n));
    ZovsThetaLambdaTree tree(scratch.data(), n, a.est.data(), a.duration.data(), a.rank.data(), a.order.data());
    tree.reset();
    bool anyGray = false;
    for (std::int64_t i = 0; i < n; ++i) {
      c.gray[i] ? tree.fillGray(i) : tree.fillWhite(i);
      anyGray = anyGray || c.gray[i];
    }
    anyGray ? tree.build() : tree.buildWhite();
    EXPECT_EQ(tree.layout().leaves, std::max<std::int64_t>(2, std::bit_ceil(static_cast<std::uint64_t>(n))));
    EXPECT_EQ(tree.ect(), c.ect);
    EXPECT_EQ(tree.sumP(), c.sumP);
    EXPECT_EQ(tree.ectBar(), c.ectBar);
    EXPECT_EQ(tree.sumPBar(), c.sumPBar);
    if (c.responsible >= 0) {
      EXPECT_EQ(tree.responsibleGray(), c.responsible);
    }
  }
}

TEST(EFTrees, DroppingTheLastThetaTaskForgetsTheLeavesToItsRight) {
  // A [0, +3), B [5, +2) white, C [6, +4) gray: the root ect is B's own.
  EfTreesArrays a = efTreesArrays({0, 5, 6}, {3, 2, 4}, {1, 1, 1});
  auto scratch = efTreesScratch(ZovsThetaLambdaTree::wordsFor(3));
  ZovsThetaLambdaTree tree(scratch.data(), 3, a.est.data(), a.duration.data(), a.rank.data(), a.order.data());
  tree.reset();
  tree.fillWhite(0);
  tree.fillWhite(1);
  tree.fillGray(2);
  tree.build();
  EXPECT_EQ(tree.ect(), 7);
  EXPECT_EQ(tree.ectBar(), 11);
  EXPECT_EQ(tree.responsibleGray(), 2);
  tree.dropTail(1);
  EXPECT_EQ(tree.ect(), 3);
  EXPECT_EQ(tree.sumP(), 3);
  EXPECT_EQ(tree.ectBar(), 3);
  // Moving it to Lambda instead keeps it as a candidate.
  tree.reset();
  tree.fillWhite(0);
  tree.fillWhite(1);
  tree.fillGray(2);
  tree.build();
  tree.makeGray(1);
  EXPECT_EQ(tree.ect(), 3);
  EXPECT_EQ(tree.ectBar(), 10);
  EXPECT_EQ(tree.responsibleGray(), 2);
  tree.removeGray(2);
  EXPECT_EQ(tree.ectBar(), 7);
  EXPECT_EQ(tree.responsibleGray(), 1);
}

TEST(EFTrees, EnergyTreeUsesTheEnergyMinusInfinity) {
  // Capacity 2: X est 1 energy 6 white, Y est 2 energy 4 gray.
  std::vector<std::int64_t> energy = {6, 4}, rank = {0, 1}, order = {0, 1};
  auto scratch = efTreesScratch(ZovsEnergyThetaLambdaTree::wordsFor(2));
  ZovsEnergyThetaLambdaTree tree(scratch.data(), 2, energy.data(), rank.data(), order.data());
  tree.reset();
  EXPECT_EQ(tree.env(), ZovsEFEnergyMinusInfinity);
  tree.fillWhite(0, 2 * 1 + 6);
  tree.fillGray(1, 2 * 2 + 4);
  tree.build();
  EXPECT_EQ(tree.env(), 8);
  EXPECT_EQ(tree.e(), 6);
  EXPECT_EQ(tree.envBar(), 12);
  EXPECT_EQ(tree.eBar(), 10);
  EXPECT_EQ(tree.responsibleGray(), 1);
  tree.removeGray(1);
  EXPECT_EQ(tree.envBar(), 8);
  tree.makeGray(0);
  EXPECT_EQ(tree.env(), ZovsEFEnergyMinusInfinity);
  EXPECT_EQ(tree.envBar(), 8);
  EXPECT_EQ(tree.responsibleGray(), 0);
}

}  // namespace ef_trees_test
