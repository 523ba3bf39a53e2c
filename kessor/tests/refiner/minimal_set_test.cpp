#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <vector>

#include "zovp/refiner/minimal_set.h"

namespace {

using Indices = ZovMinimalSetAlgo::Indices;
using Family = std::vector<std::set<std::int64_t>>;

// A monotone oracle: a set is a conflict when it holds every element of one of the given sets.
// It records each probe and raises the stop flag once `stopAfter` probes have been made.
class FamilyChecker : public ZovMinimalSetAlgo::SubsetChecker {
public:
  explicit FamilyChecker(Family family) : family_(std::move(family)) {}

  bool isConflict(const Indices& subset) override {
    probes.push_back(subset);
    if (stopAfter >= 0 && static_cast<std::int64_t>(probes.size()) >= stopAfter) stop = 1;
    return holdsConflict(subset);
  }

  bool holdsConflict(const Indices& subset) const {
    std::set<std::int64_t> s(subset.begin(), subset.end());
    return std::any_of(family_.begin(), family_.end(), [&](const std::set<std::int64_t>& c) {
      return std::includes(s.begin(), s.end(), c.begin(), c.end());
    });
  }

  std::vector<Indices> probes;
  std::int64_t stopAfter = -1;

private:
  std::vector<std::set<std::int64_t>> family_;
};

struct MinimalSetOutcome {
  Indices background, rest;
  std::int64_t checks;
};

MinimalSetOutcome runAlgo(std::int64_t kind, Indices candidates, FamilyChecker& checker, Indices background = {}) {
  auto algo = ZovMakeMinimalSetAlgo(kind);
  MinimalSetOutcome r{std::move(background), {}, 0};
  r.checks = algo->run(candidates, checker, r.background, r.rest);
  EXPECT_EQ(r.checks, static_cast<std::int64_t>(checker.probes.size()));
  return r;
}

Indices iota(std::int64_t n) {
  Indices v(static_cast<std::size_t>(n));
  for (std::int64_t i = 0; i < n; ++i) v[static_cast<std::size_t>(i)] = i;
  return v;
}

Indices without(const Indices& s, std::size_t i) {
  Indices r(s);
  r.erase(r.begin() + static_cast<std::ptrdiff_t>(i));
  return r;
}

constexpr std::int64_t kinds[] = {0, 1, 2, 3};

TEST(MinimalSetAlgo, KindsOfTheParameter) {
  for (std::int64_t k : kinds) EXPECT_NE(ZovMakeMinimalSetAlgo(k), nullptr);
  EXPECT_EQ(ZovMakeMinimalSetAlgo(-1), nullptr);
  EXPECT_EQ(ZovMakeMinimalSetAlgo(4), nullptr);
}

// Random families over shuffled candidates, with and without a background: the result is a
// conflict, every element appended is needed, and background elements stay in front.
TEST(MinimalSetAlgo, RandomFamiliesGiveMinimalConflicts) {
  std::mt19937_64 rng(20261229);
  for (int round = 0; round < 300; ++round) {
    std::int64_t m = 1 + static_cast<std::int64_t>(rng() % 12);
    std::vector<std::set<std::int64_t>> family(1 + rng() % 3);
    for (auto& c : family) {
      for (std::int64_t e = 0; e < m; ++e)
        if (rng() % 3 == 0) c.insert(e);
      if (c.empty()) c.insert(static_cast<std::int64_t>(rng() % static_cast<std::uint64_t>(m)));
    }
    Indices all = iota(m);
    std::shuffle(all.begin(), all.end(), rng);
    // A background of a few leading elements, kept only when it is not a conflict by itself.
    std::size_t bsize = round % 2 ? rng() % static_cast<std::uint64_t>(m) : 0;
    Indices background(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(bsize));
    Indices candidates(all.begin() + static_cast<std::ptrdiff_t>(bsize), all.end());
    if (FamilyChecker(family).holdsConflict(background)) continue;
    for (std::int64_t k : kinds) {
      FamilyChecker checker(family);
      MinimalSetOutcome r = runAlgo(k, candidates, checker, background);
      SCOPED_TRACE(testing::Message() << "round " << round << " algorithm " << k);
      EXPECT_TRUE(r.rest.empty());
      ASSERT_TRUE(checker.holdsConflict(r.background));
      ASSERT_TRUE(std::equal(background.begin(), background.end(), r.background.begin()));
      for (std::size_t i = bsize; i < r.background.size(); ++i)
        EXPECT_FALSE(checker.holdsConflict(without(r.background, i))) << "member " << r.background[i];
    }
  }
}

TEST(MinimalSetAlgo, AllAlgorithmsFindTheOnlyMinimalConflict) {
  std::mt19937_64 rng(7);
  for (int round = 0; round < 50; ++round) {
    std::int64_t n = 2 + static_cast<std::int64_t>(rng() % 30);
    std::set<std::int64_t> conflict;
    for (std::int64_t e = 0; e < n; ++e)
      if (rng() % 4 == 0) conflict.insert(e);
    if (conflict.empty()) conflict.insert(n - 1);
    Indices candidates = iota(n);
    std::shuffle(candidates.begin(), candidates.end(), rng);
    for (std::int64_t k : kinds) {
      FamilyChecker checker(Family{conflict});
      MinimalSetOutcome r = runAlgo(k, candidates, checker);
      EXPECT_EQ(std::set<std::int64_t>(r.background.begin(), r.background.end()), conflict) << "algorithm " << k;
    }
  }
}

TEST(MinimalSetAlgo, EmptyCandidatesMakeNoCheck) {
  for (std::int64_t k : kinds) {
    FamilyChecker checker(Family{{0}});
    MinimalSetOutcome r = runAlgo(k, {}, checker, {0});
    EXPECT_EQ(r.checks, 0);
    EXPECT_EQ(r.background, Indices{0});
  }
}

TEST(MinimalSetAlgo, OneCandidate) {
  {
    FamilyChecker checker(Family{{5}});
    MinimalSetOutcome r = runAlgo(1, {5}, checker);
    EXPECT_EQ(r.background, Indices{5});
    ASSERT_EQ(r.checks, 1);
    EXPECT_EQ(checker.probes[0], Indices{5});
  }
  {
    FamilyChecker checker(Family{{5}});
    EXPECT_EQ(runAlgo(0, {5}, checker).checks, 0);
  }
  {
    FamilyChecker checker(Family{{2, 5}});
    MinimalSetOutcome r = runAlgo(0, {5}, checker, {2});
    EXPECT_EQ(r.background, (Indices{2, 5}));
    ASSERT_EQ(r.checks, 1);
    EXPECT_EQ(checker.probes[0], Indices{2});
  }
}

TEST(MinimalSetAlgo, OnlyTheLastCandidateNeededTakesLogarithmicProbes) {
  for (std::int64_t n : {16, 64, 1000}) {
    FamilyChecker checker(Family{{n - 1}});
    MinimalSetOutcome r = runAlgo(1, iota(n), checker);
    EXPECT_EQ(r.background, Indices{n - 1});
    std::int64_t log2n = 0;
    while ((std::int64_t{1} << (log2n + 1)) <= n) ++log2n;
    // Steps double up to half the remaining distance, then halve it; the probe past the end is
    // free and the background with u(n-1) gets the last check.
    EXPECT_LE(r.checks, 2 * log2n + 2) << n;
    for (const Indices& p : checker.probes) EXPECT_FALSE(p.empty());
  }
}

// Every variant stops at the check of the background that finds it a conflict.
TEST(MinimalSetAlgo, BackgroundConflictEndsTheRun) {
  for (std::int64_t k : kinds) {
    FamilyChecker checker(Family{{3}});
    Indices candidates = {3, 0, 1, 2, 4, 5, 6, 7};
    MinimalSetOutcome r = runAlgo(k, candidates, checker);
    EXPECT_EQ(r.background, Indices{3}) << k;
    EXPECT_EQ(checker.probes.back(), Indices{3}) << k;
  }
}

// With all of 8 candidates needed, LSAAD checks the background alone after its first four
// transitions only; the probe past the end then becomes the fifth.
TEST(MinimalSetAlgo, LsaadBackgroundBudget) {
  std::set<std::int64_t> all;
  for (std::int64_t e = 0; e < 8; ++e) all.insert(e);
  FamilyChecker checker(Family{all});
  ZovMinimalSetAlgoLSAAD algo;
  Indices candidates = iota(8), background, rest;
  algo.run(candidates, checker, background, rest);
  EXPECT_EQ(background, iota(8));
  auto alone = std::count_if(checker.probes.begin(), checker.probes.end(),
                             [](const Indices& p) { return std::find(p.begin(), p.end(), 7) == p.end(); });
  EXPECT_EQ(alone, 5);
  // SAAD checks the background after every transition but the last two.
  FamilyChecker saadChecker(Family{all});
  MinimalSetOutcome saad = runAlgo(2, iota(8), saadChecker);
  auto saadAlone = std::count_if(saadChecker.probes.begin(), saadChecker.probes.end(),
                                 [](const Indices& p) { return std::find(p.begin(), p.end(), 7) == p.end(); });
  EXPECT_EQ(saadAlone, 7);
  EXPECT_EQ(saad.background, iota(8));
}

// A stop after any number of probes: no probe after it, the undecided candidates in R, and the
// found elements with R still a conflict (nothing needed was lost).
TEST(MinimalSetAlgo, StopLeavesUndecidedInRest) {
  std::vector<std::set<std::int64_t>> family = {{1, 6, 9}, {2, 6, 11}};
  Indices candidates = {11, 4, 9, 0, 6, 3, 10, 2, 7, 1, 5, 8};
  for (std::int64_t k : kinds) {
    FamilyChecker full(family);
    std::int64_t total = runAlgo(k, candidates, full).checks;
    for (std::int64_t stopAfter = 1; stopAfter <= total; ++stopAfter) {
      FamilyChecker checker(family);
      checker.stopAfter = stopAfter;
      MinimalSetOutcome r = runAlgo(k, candidates, checker);
      SCOPED_TRACE(testing::Message() << "algorithm " << k << " stop after " << stopAfter);
      EXPECT_EQ(r.checks, stopAfter);
      Indices both = r.background;
      both.insert(both.end(), r.rest.begin(), r.rest.end());
      EXPECT_TRUE(checker.holdsConflict(both));
      for (std::int64_t e : r.rest) EXPECT_EQ(std::count(r.background.begin(), r.background.end(), e), 0);
    }
  }
}

}  // namespace
