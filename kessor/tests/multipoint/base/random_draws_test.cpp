/*
 * Checks the random draws that turn uniform numbers into a binomial count, a member of a set or a
 * value of a variable's domain. Expected results come from hand-worked rows, from a slow direct
 * summation, or from reseeding a generator and replaying the same calls. Scripted generators fix
 * the uniforms and count how many are used; a seeded Mersenne Twister feeds the long frequency
 * runs. The last test ties each memory manager to the generator that its draws must come from.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>
#include <vector>

#include "kiv/env.h"
#include "multipoint/base/multipoint_test_support.h"
#include "zovp/kernel/callback_list.h"
#include "zovp/kernel/manager.h"
#include "zovp/multipoint/base/random_draws.h"
#include "zovp/solver/cp.h"
#include "zovp/solver/solver.h"

namespace {

// A generator over std::mt19937_64 for reproducible long runs.
class RandomDrawsTestSeeded : public KivRandomBaseI {
public:
  explicit RandomDrawsTestSeeded(unsigned seed) : rng_(seed) {}
  // The distribution is built anew per call, so the whole state is in rng_ and the seed alone
  // fixes the sequence.
  KivNum nextDouble() override { return std::uniform_real_distribution<double>(0.0, 1.0)(rng_); }

private:
  std::mt19937_64 rng_;
};

// The smallest i with P(X <= i) >= u, summing the probabilities directly.
std::int64_t randomDrawsTestQuantile(std::int64_t n, double p, double u) {
  double cdf = 0.0;
  for (std::int64_t i = 0; i <= n; ++i) {
    // Each term is computed in logarithms so that large factorials cannot overflow. This needs 0 <
    // p < 1: at p = 0 the term i = 0 would be 0 times minus infinity, which is not a number.
    cdf += std::exp(std::lgamma(static_cast<double>(n + 1)) - std::lgamma(static_cast<double>(i + 1)) -
                    std::lgamma(static_cast<double>(n - i + 1)) + static_cast<double>(i) * std::log(p) +
                    static_cast<double>(n - i) * std::log1p(-p));
    if (cdf >= u) return i;
  }
  // Rounding can leave the full sum slightly below a u close to 1; the answer is then the largest
  // outcome.
  return n;
}

TEST(MultipointRandomDrawsTest, BinomialQuantileInvertsTheDistribution) {
  struct Row {
    std::int64_t n;
    double p, u;
    std::int64_t expected;
  } rows[] = {{1, 0.5, 0.6, 1},    {1, 0.5, 0.4, 0}, {10, 0.3, 0.0, 0}, {10, 0.0, 0.99, 0},
              {10, 1.0, 0.01, 10}, {0, 0.5, 0.9, 0}, {5, 0.5, 1.0, 5}};
  // With n = 1 and p = 0.5, P(X <= 0) is 0.5, so u = 0.4 gives 0 and u = 0.6 gives 1. The rows
  // also hold p = 0 and p = 1, which the summing helper cannot take.
  for (const Row& r : rows) EXPECT_EQ(binomialQuantile(r.n, r.p, r.u), r.expected) << r.n << " " << r.p << " " << r.u;
  std::mt19937_64 rng(1301);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (int k = 0; k < 300; ++k) {
    // n falls in 1 to 40 and p stays within 0.01 to 0.99, inside the helper's valid range.
    std::int64_t n = 1 + static_cast<std::int64_t>(unit(rng) * 40);
    double p = 0.01 + 0.98 * unit(rng);
    double u = unit(rng);
    EXPECT_EQ(binomialQuantile(n, p, u), randomDrawsTestQuantile(n, p, u)) << n << " " << p << " " << u;
  }
}

TEST(MultipointRandomDrawsTest, SetMembersByRejectionOrByWalk) {
  ZovManagerI m;
  m.leaveEditMode();
  std::int64_t single[] = {3};
  MpScriptedGenerator once({0.7});
  EXPECT_EQ(randomSetMember(ZovKSRIntSet(&m, single, 1, false), &once), 3);
  // Even a set with one member uses up one uniform.
  EXPECT_EQ(once.draws, 1u);
  // {0, 1000}: s x s = 4 < 1001, so the k-th member is taken.
  std::int64_t apart[] = {0, 1000};
  ZovKSRIntSet far(&m, apart, 2, true);
  // With two members the index is the whole part of 2u: 0.0 gives 0, while 0.5 and 0.99 both give
  // 1.
  MpScriptedGenerator walk({0.0, 0.5, 0.99});
  EXPECT_EQ(randomSetMember(far, &walk), 0);
  EXPECT_EQ(randomSetMember(far, &walk), 1000);
  EXPECT_EQ(randomSetMember(far, &walk), 1000);
  EXPECT_EQ(walk.draws, 3u);
  // Dense sets reject values outside the set: 2 is not a member, 4 is.
  std::int64_t dense[] = {1, 3, 4, 5};
  // The range 1 to 5 has five values: 0.25 x 5 = 1.25 gives 1 + 1 = 2, which is rejected, and 0.7
  // x 5 = 3.5 gives 1 + 3 = 4.
  MpScriptedGenerator reject({0.25, 0.7});
  EXPECT_EQ(randomSetMember(ZovKSRIntSet(&m, dense, 4, false), &reject), 4);
  EXPECT_EQ(reject.draws, 2u);
}

// Every member of each set is drawn with about equal frequency.
TEST(MultipointRandomDrawsTest, SetMembersAndDomainValuesAreUniform) {
  ZovManagerI m;
  m.leaveEditMode();
  std::vector<std::vector<std::int64_t>> sets = {{5, 6, 7, 9}, {0, 1000, 5000}, {-3, 2, 40, 41, 42, 43, 44}};
  RandomDrawsTestSeeded generator(7);
  for (const auto& values : sets) {
    ZovKSRIntSet set(&m, values.data(), static_cast<std::int64_t>(values.size()), true);
    std::map<std::int64_t, int> seen;
    const int draws = 7000;
    for (int i = 0; i < draws; ++i) ++seen[randomSetMember(set, &generator)];
    // This must precede the loop below, because seen[v] inserts a zero entry for a member never
    // drawn and would hide it from the size.
    EXPECT_EQ(seen.size(), values.size());
    for (std::int64_t v : values) EXPECT_NEAR(seen[v], draws / static_cast<double>(values.size()), draws * 0.05) << v;
  }
  // Domains: a variable with holes (rejection) and a sparse one (walk).
  ZovKSRIntVar dense(&m, 0, 9);
  // Eight values remain, so each is expected 1000 times in 8000 draws, give or take 400.
  dense.removeValue(4);
  dense.removeValue(5);
  std::int64_t sparseValues[] = {-50, 0, 700};
  ZovKSRIntVar sparse(&m, ZovIntValues{sparseValues, 3});
  for (ZovKSRIntVar var : {dense, sparse}) {
    std::map<std::int64_t, int> seen;
    const int draws = 8000;
    for (int i = 0; i < draws; ++i) ++seen[randomDomainValue(var, &generator)];
    EXPECT_EQ(static_cast<std::int64_t>(seen.size()), var.getSize());
    for (const auto& [v, count] : seen) {
      EXPECT_TRUE(var.isInDomain(v)) << v;
      EXPECT_NEAR(count, draws / static_cast<double>(var.getSize()), draws * 0.05) << v;
    }
  }
}

TEST(MultipointRandomDrawsTest, MemoryManagersDrawFromTheirOwnersGenerator) {
  MpEnv guard;
  KivCP cp(guard.env);
  KivCPI* solver = cp.getImpl();
  struct Source {
    KivGenAlloc* memoryManager;
    KivRandomBaseI* generator;
  } sources[] = {{guard.alloc(), guard.env.getImpl()->getRandom()},
                 {solver->getSolveAlloc(), solver->getRandom()},
                 {solver->getGeneralAllocator(), solver->getRandom()}};
  for (const Source& s : sources) {
    s.generator->reSeed(11);
    double f = KivKSRRandomFloat(s.memoryManager);
    std::int64_t k = KivKSRRandomInt(s.memoryManager, 1000);
    // Reseeding rewinds the stream, so the replay must ask for the double first and the integer
    // second, as above.
    s.generator->reSeed(11);
    EXPECT_EQ(f, s.generator->nextDouble());
    EXPECT_EQ(k, s.generator->getInt(1000));
  }
  solver->getRandom()->reSeed(3);
  std::int64_t b = randomBinomial(solver, 0.5, 20);
  solver->getRandom()->reSeed(3);
  // The binomial draw takes one uniform and inverts it; note that the two functions take n and p
  // in opposite orders.
  EXPECT_EQ(b, binomialQuantile(20, 0.5, solver->getRandom()->nextDouble()));
  // An allocator tied to neither an environment nor a solver has no generator to draw from, so the
  // call throws.
  MpCountingAlloc other;
  try {
    KivKSRRandomInt(&other, 5);
    FAIL();
  } catch (const KivException& e) {
    EXPECT_STREQ(e.getMessage(), "KivCP is an empty handle");
  }
  EXPECT_THROW(randomBinomial(nullptr, 0.5, 3), KivException);
  cp.end();
}

}  // namespace
