/*
 * Checks three ways of picking a solution from a pool: uniformly at random, by a roulette wheel
 * over weights, and by a tournament under a comparator. All of them draw from the random generator
 * of the environment, so a test can set a seed, select, set the same seed again and replay the
 * draws by hand. An empty pool makes select return false and leaves the output alone. The tests
 * also fix how many numbers a selection draws, since an extra draw would shift every later choice.
 */
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "multipoint/base/multipoint_test_support.h"
#include "zovp/multipoint/evaluators/selectors.h"

namespace {

using SelectorsTestPoolSelector = KivSelectorI<KivSolution, KivKSRSolutionPool>;

// Values per solution: weights for the roulette and the order of the tournament (smaller better).
class SelectorsTestValues : public KivKSREvaluatorI<KivSolution> {
public:
  explicit SelectorsTestValues(KivGenAlloc* m) : KivKSREvaluatorI<KivSolution>(m) {}
  using KivKSREvaluatorI<KivSolution>::compute;
  double compute(const KivSolution& s, void*, KivKSRCacheSet*) const override { return values.at(s.getImpl()); }
  std::map<KivSolutionI*, double> values;
};

// Gives the tournament its number of contestants as a double, so that fractional sizes can be
// tried as well.
class SelectorsTestSize : public KivKSREvaluatorI<KivKSRSolutionPool> {
public:
  SelectorsTestSize(KivGenAlloc* m, double size) : KivKSREvaluatorI<KivKSRSolutionPool>(m), size(size) {}
  using KivKSREvaluatorI<KivKSRSolutionPool>::compute;
  double compute(const KivKSRSolutionPool&, void*, KivKSRCacheSet*) const override { return size; }
  double size;
};

// The order of the members matters: the allocator comes from guard, and the pool and the values
// are built with that allocator. The solutions are ended in the destructor body, while guard still
// exists.
struct SelectorsTestPool {
  MpEnv guard;
  KivGenAlloc* m = guard.alloc();
  KivKSRSolutionPool pool{m, nullptr};
  std::vector<KivSolution> solutions;
  SelectorsTestValues values{m};
  void add(double value) {
    solutions.emplace_back(guard.env);
    values.values[solutions.back().getImpl()] = value;
    pool.getImpl()->add(solutions.back());
  }
  // Two handles are the same solution if they share the implementation pointer. A miss returns the
  // number of solutions, which is out of range, so the counting code below throws on it.
  std::size_t indexOf(const KivSolution& s) const {
    for (std::size_t i = 0; i < solutions.size(); ++i)
      if (solutions[i].getImpl() == s.getImpl()) return i;
    return solutions.size();
  }
  KivRandomBaseI* generator() const { return guard.env.getImpl()->getRandom(); }
  ~SelectorsTestPool() {
    delete pool.getImpl();
    for (KivSolution& s : solutions) s.end();
  }
};

TEST(MultipointSelectorsTest, EmptyPoolsSelectNothing) {
  SelectorsTestPool p;
  SelectorsTestSize three(p.m, 3.0);
  KivKSRLessThanComparatorI<KivSolution> smaller(&p.values);
  KivRandomSelectorI<KivSolution, KivKSRSolutionPool> random(p.m, nullptr);
  KivRouletteWheelSelectorI<KivSolution, KivKSRSolutionPool> roulette(p.m, &p.values, nullptr);
  KivDynamicTournamentSelectorI<KivSolution, KivKSRSolutionPool> tournament(p.m, &three, &smaller, nullptr);
  // A non-null marker made from an unrelated address. The test just compares the pointer, to show
  // that a failed selection does not write to the output.
  KivSolution untouched(reinterpret_cast<KivSolutionI*>(&p));
  for (const SelectorsTestPoolSelector* s : {static_cast<const SelectorsTestPoolSelector*>(&random),
                                             static_cast<const SelectorsTestPoolSelector*>(&roulette),
                                             static_cast<const SelectorsTestPoolSelector*>(&tournament)}) {
    KivSolution out = untouched;
    EXPECT_FALSE(s->select(out, p.pool, nullptr, nullptr));
    EXPECT_EQ(out.getImpl(), untouched.getImpl());
    EXPECT_STREQ(s->getClassName(), "KivSelectorI<KivObject,KivCollection>");
    EXPECT_FALSE(s->clearCache(nullptr, nullptr));
  }
  // Passing a null visitor to the constructor selects the default visitor for solution pools.
  EXPECT_EQ(random.getVisitor(), getDefaultSolutionPoolVisitor());
}

TEST(MultipointSelectorsTest, RandomChoicesAreUniformAndReproducible) {
  SelectorsTestPool p;
  for (int i = 0; i < 4; ++i) p.add(i);
  KivRandomSelectorI<KivSolution, KivKSRSolutionPool> random(p.m, nullptr);
  std::vector<std::size_t> first, again;
  // Seeding right before each of the two series makes them start from the same state, so they must
  // match choice by choice.
  p.generator()->reSeed(42);
  for (int i = 0; i < 4000; ++i) {
    KivSolution s;
    ASSERT_TRUE(random.select(s, p.pool, nullptr, nullptr));
    first.push_back(p.indexOf(s));
  }
  p.generator()->reSeed(42);
  for (int i = 0; i < 4000; ++i) {
    KivSolution s;
    random.select(s, p.pool, nullptr, nullptr);
    again.push_back(p.indexOf(s));
  }
  EXPECT_EQ(first, again);
  std::vector<int> counts(4);
  for (std::size_t i : first) ++counts.at(i);
  // 4000 draws over 4 solutions give 1000 each on average, with a standard deviation of about 27,
  // so a tolerance of 150 is wide.
  for (int c : counts) EXPECT_NEAR(c, 1000, 150);
  // One draw per selection: the generator moved by exactly one integer.
  p.generator()->reSeed(7);
  KivSolution s;
  random.select(s, p.pool, nullptr, nullptr);
  // The next double shows the state of the generator after one selection. It is compared below
  // with the state after a single getInt(4) from the same seed.
  double next = p.generator()->nextDouble();
  p.generator()->reSeed(7);
  p.generator()->getInt(4);
  EXPECT_EQ(next, p.generator()->nextDouble());
  auto* clone = static_cast<KivRandomSelectorI<KivSolution, KivKSRSolutionPool>*>(random.makeClone(p.m));
  EXPECT_EQ(clone->getVisitor(), random.getVisitor());
  delete clone;
}

TEST(MultipointSelectorsTest, RouletteFollowsTheWeights) {
  // A null error marks weights that can be selected from. The two rows with a negative weight both
  // add up to 4, so looking at the total would not reveal them, and the negative weight stands
  // once at the end and once at the start.
  struct Row {
    std::vector<double> weights;
    const char* error;
  } rows[] = {{{0, 0, 5}, nullptr},
              {{1, 2, 3, 4}, nullptr},
              {{0, 0, 0}, "KivRouletteWheelSelector: all evaluations are zero"},
              {{5, 0, -1}, "KivRouletteWheelSelector: negative evaluations are illegal"},
              {{-1, 5}, "KivRouletteWheelSelector: negative evaluations are illegal"}};
  for (const Row& r : rows) {
    SCOPED_TRACE(::testing::PrintToString(r.weights));
    SelectorsTestPool p;
    for (double w : r.weights) p.add(w);
    KivRouletteWheelSelectorI<KivSolution, KivKSRSolutionPool> roulette(p.m, &p.values, nullptr);
    p.generator()->reSeed(3);
    if (r.error) {
      KivSolution out;
      try {
        roulette.select(out, p.pool, nullptr, nullptr);
        FAIL();
      } catch (const KivKSRIIM::RawException& e) {
        EXPECT_STREQ(e.getMessage(), r.error);
      }
      // The error leaves the output as it was, an empty handle.
      EXPECT_EQ(out.getImpl(), nullptr);
      continue;
    }
    double total = 0;
    for (double w : r.weights) total += w;
    std::vector<int> counts(r.weights.size());
    const int draws = 10000;
    for (int i = 0; i < draws; ++i) {
      KivSolution s;
      ASSERT_TRUE(roulette.select(s, p.pool, nullptr, nullptr));
      ++counts.at(p.indexOf(s));
    }
    for (std::size_t i = 0; i < counts.size(); ++i) {
      // A weight of 0 must not be drawn even once. For weights 1, 2, 3, 4 the total is 10, so
      // 10000 draws should give about 1000, 2000, 3000 and 4000, each within 300.
      if (r.weights[i] == 0)
        EXPECT_EQ(counts[i], 0);
      else
        EXPECT_NEAR(counts[i], draws * r.weights[i] / total, draws * 0.03);
    }
  }
}

// The tournament against a direct simulation on the same draws: the best contestant under the
// comparator, among equals the one drawn first.
TEST(MultipointSelectorsTest, TournamentWinnerAgreesWithTheDraws) {
  SelectorsTestPool p;
  std::mt19937_64 rng(121);
  // Seven solutions share three possible values, so at least two of them tie and the rule for
  // equals is put to use.
  for (int i = 0; i < 7; ++i) p.add(static_cast<double>(rng() % 3));
  KivKSRLessThanComparatorI<KivSolution> smaller(&p.values);
  // The sizes become 1, 1, 3 and 12 contestants: fractions are cut off and anything below 1 is
  // raised to 1. Twelve exceeds the pool of 7, which works because a solution can be drawn more
  // than once.
  for (double size : {0.7, 1.0, 3.9, 12.0}) {
    SCOPED_TRACE(size);
    SelectorsTestSize sizer(p.m, size);
    KivDynamicTournamentSelectorI<KivSolution, KivKSRSolutionPool> tournament(p.m, &sizer, &smaller, nullptr);
    const std::int64_t k = size < 1 ? 1 : static_cast<std::int64_t>(size);
    for (int seed = 1; seed <= 60; ++seed) {
      p.generator()->reSeed(seed);
      std::vector<std::int64_t> drawn;
      for (std::int64_t j = 0; j < k; ++j) drawn.push_back(p.generator()->getInt(7));
      // Taken right after the k draws, this value shows where the generator should stand once the
      // tournament is over.
      double after = p.generator()->nextDouble();
      std::size_t expected = static_cast<std::size_t>(drawn[0]);
      for (std::int64_t j = 1; j < k; ++j) {
        std::size_t c = static_cast<std::size_t>(drawn[static_cast<std::size_t>(j)]);
        // The strict comparison keeps the earlier contestant when values are equal.
        if (p.values.values.at(p.solutions[c].getImpl()) < p.values.values.at(p.solutions[expected].getImpl()))
          expected = c;
      }
      // Back to the same seed, so the selector sees the draws that were just recorded.
      p.generator()->reSeed(seed);
      KivSolution winner;
      ASSERT_TRUE(tournament.select(winner, p.pool, nullptr, nullptr));
      EXPECT_EQ(p.indexOf(winner), expected) << seed;
      // Exactly k integers were drawn.
      EXPECT_EQ(p.generator()->nextDouble(), after);
    }
  }
  SelectorsTestSize one(p.m, 1.0);
  KivDynamicTournamentSelectorI<KivSolution, KivKSRSolutionPool> tournament(p.m, &one, &smaller, nullptr);
  // The clone keeps the visitor of the selector it was made from, and the test deletes it
  // separately.
  auto* clone = static_cast<KivDynamicTournamentSelectorI<KivSolution, KivKSRSolutionPool>*>(tournament.makeClone(p.m));
  EXPECT_EQ(clone->getVisitor(), tournament.getVisitor());
  delete clone;
}

}  // namespace
