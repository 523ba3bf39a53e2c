#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "multipoint/alleles/sequence_allele_fixture.h"
#include "zovp/kernel/parameter_ids.h"
#include "zovp/kernel/propagation_queue.h"
#include "zovp/multipoint/alleles/precedence_alleles.h"
#include "zovp/multipoint/pools/pools.h"
#include "zovp/sched/demand.h"
#include "zovp/sched/resource.h"
#include "zovp/sched/temporal_relations.h"

namespace {

template <class Store>
using PrecedenceFactory = MpSchedTestFactory<KivPrecedenceAlleleFactoryI<Store>>;

template <class Store>
PrecedenceFactory<Store>* precedenceFactory(MpSchedFixture& f, bool fromEnd = true) {
  return new (f.alloc()) PrecedenceFactory<Store>(f.genomes, f.alloc(), f.solver, nullptr, f.encoded.data(),
                                                  f.phases.data(), static_cast<std::int64_t>(f.xs.size()), fromEnd);
}

template <class Store>
struct PrecedenceAllelesTest : ::testing::Test {};
using PrecedenceStores = ::testing::Types<ZovEAIntSetPrecedences, ZovEATreePrecedences>;
TYPED_TEST_SUITE(PrecedenceAllelesTest, PrecedenceStores);

// The display takes both indices modulo n; the phase is the smaller one; a mutation with p = 0 is
// the allele itself.
TYPED_TEST(PrecedenceAllelesTest, DisplayPhaseAndUnchangedMutation) {
  MpSchedFixture f;
  for (int i = 0; i < 10; ++i) f.interval(0, 20, 2, false, i == 3 ? 2 : (i == 5 ? 0 : 1));
  f.start();
  f.run([&] {
    auto* factory = precedenceFactory<TypeParam>(f);
    EXPECT_EQ(factory->getSize(), 10u);
    KivSharedObjectHolder<KivAlleleI> a(factory->makeAllele(3, 5));
    KivSharedObjectHolder<KivAlleleI> b(factory->makeAllele(13, 5));
    EXPECT_EQ(MpShown(a.get()), "startsAfterEnd(3,5)");
    EXPECT_EQ(MpShown(b.get()), "startsAfterEnd(3,5)");
    EXPECT_EQ(a->getPhase(), 0);
    EXPECT_FALSE(a->holds(nullptr));
    EXPECT_EQ(a->getAlleleFlag(), 1);
    f.genomes->setMutationProbability(0);
    EXPECT_EQ(a->mutate(), a.get());
    for (std::int64_t i = 0; i < 10; ++i)
      for (std::int64_t j = 0; j < 10; ++j) EXPECT_EQ(factory->mutatePair(i, j, 0.0), std::make_pair(i, j));
  });
}

// With the reduction on, random alleles and mutations never relate an interval to itself; the
// diagonal index n x n - 1 is gone and (n-1, n-2), (n-2, n-1) stay candidates.
TYPED_TEST(PrecedenceAllelesTest, ReductionRemovesTheDiagonal) {
  for (double reduce : {0.0, 1.0}) {
    MpSchedFixture f;
    f.cp.setParameterValue(ZovParamMultiPointReduceIntervalPrecedences, reduce);
    const std::int64_t n = 6;
    for (int i = 0; i < n; ++i) f.interval(0, 50, 3);
    f.start();
    f.run([&] {
      auto* factory = precedenceFactory<TypeParam>(f);
      ASSERT_EQ(factory->hasCandidates(), reduce != 0.0);
      if (factory->hasCandidates()) {
        EXPECT_FALSE(factory->isCandidate(n * n - 1));
        EXPECT_TRUE(factory->isCandidate((n - 1) + (n - 2) * n));
        EXPECT_TRUE(factory->isCandidate((n - 2) + (n - 1) * n));
        EXPECT_EQ(factory->getCandidateCount(), n * n - n);
      }
      f.genomes->setMutationProbability(1.0);
      for (int k = 0; k < 300; ++k) {
        KivSharedObjectHolder<KivAlleleI> a(factory->makeRandomAllele());
        auto* p = static_cast<KivPrecedenceAlleleI<TypeParam>*>(a.get());
        EXPECT_NE(p->getFirst() % n, p->getSecond() % n);
        KivSharedObjectHolder<KivAlleleI> b(a->mutate());
        auto* q = static_cast<KivPrecedenceAlleleI<TypeParam>*>(b.get());
        EXPECT_NE(q->getFirst() % n, q->getSecond() % n);
      }
    });
  }
}

// The reduction drops the pairs the network implies or rules out and those of intervals that share
// no resource.
TYPED_TEST(PrecedenceAllelesTest, ReductionFollowsTheNetworkAndTheResources) {
  MpSchedFixture f;
  f.cp.setParameterValue(ZovParamMultiPointReduceIntervalPrecedences, 1);
  ZovsIntervalVarI* a = f.interval(0, 10, 5);
  ZovsIntervalVarI* b = f.interval(0, 30, 5);
  ZovsIntervalVarI* c = f.interval(0, 30, 5);
  a->addPrecedence(ZovsTemporalRelations::EndBeforeStart, b, 0);
  f.start();
  f.run([&] {
    auto* factory = precedenceFactory<TypeParam>(f);
    const std::int64_t n = 3;
    auto pair = [&](std::int64_t i, std::int64_t j) { return i + j * n; };
    // a before b is implied; b before a is impossible.
    EXPECT_FALSE(factory->isCandidate(pair(0, 1)));
    EXPECT_FALSE(factory->isCandidate(pair(1, 0)));
    EXPECT_TRUE(factory->isCandidate(pair(0, 2)));
    EXPECT_TRUE(factory->isCandidate(pair(2, 0)));
    EXPECT_TRUE(factory->isCandidate(pair(1, 2)));
    EXPECT_TRUE(factory->isCandidate(pair(2, 1)));
    (void)c;
  });
}

// Executing (i, j) keeps exactly the schedules in which j starts at or after the end of i.
TYPED_TEST(PrecedenceAllelesTest, ExecutionKeepsTheEnumeratedSchedulesOfThePrecedence) {
  MpSchedFixture f;
  f.interval(0, 4, 2);
  f.interval(0, 4, 3, true);
  f.interval(1, 5, 1);
  f.start();
  f.run([&] {
    auto* factory = precedenceFactory<TypeParam>(f);
    const std::vector<MpSchedule> all = f.enumerate();
    ASSERT_FALSE(all.empty());
    for (std::int64_t i = 0; i < 3; ++i)
      for (std::int64_t j = 0; j < 3; ++j) {
        if (i == j) continue;
        KivSharedObjectHolder<KivAlleleI> allele(factory->makeAllele(i, j));
        std::vector<MpSchedule> expected;
        for (const MpSchedule& s : all) {
          const bool both = s[i] >= 0 && s[j] >= 0;
          if (!both || s[i] + f.xs[i]->getLengthMin() <= s[j]) expected.push_back(s);
        }
        bool executed = true;
        const std::vector<MpSchedule> kept = f.enumerate(f.call([&] { return executed = allele->execute(0) != 0; }));
        EXPECT_EQ(kept, expected) << i << " " << j;
        if (!expected.empty()) {
          EXPECT_TRUE(executed);
        }
        // The propagation limit of the enclosing search is back, after a success or a failure.
        const std::int64_t limit = f.m->getQueue()->getLimit();
        allele->execute(1);
        EXPECT_EQ(f.m->getQueue()->getLimit(), limit);
      }
  });
}

// The pool generator: from one schedule, alleles of the after pool hold in it, those of the before
// pool contradict it, and no pair holds an interval that is absent in the schedule.
TYPED_TEST(PrecedenceAllelesTest, PoolGeneratorReproducesOrContradictsTheSchedule) {
  for (bool fromEnd : {true, false}) {
    MpSchedFixture f;
    for (int i = 0; i < 5; ++i) f.interval(0, 40, 3, i == 4);
    f.start();
    f.run([&] {
      auto* factory = precedenceFactory<TypeParam>(f, fromEnd);
      // 0 and 2 overlap: from the end 0 is before 2 only in part, from the start it is before.
      const MpSchedule s = {0, 10, 2, 20, -1};
      KivSolution solution = f.solutionOf(s);
      KivKSRSolutionPoolI pool(f.alloc());
      pool.add(solution);
      int holds = 0;
      int contradicts = 0;
      for (int round = 0; round < 50; ++round) {
        ZovEADoublingArray<KivGenomeI*> forest(f.alloc());
        factory->encode(&pool, &forest, 0);
        MpTakeLeaves<KivPrecedenceAlleleI<TypeParam>>(forest, [&](auto* p, KivKSREALeafI*) {
          const std::int64_t i = p->getFirst();
          const std::int64_t j = p->getSecond();
          EXPECT_NE(i, 4);
          EXPECT_NE(j, 4);
          // From the end of the first interval, or from its start.
          if ((fromEnd ? s[i] + 3 : s[i]) <= s[j])
            ++holds;
          else
            ++contradicts;
        });
      }
      // Alleles come only while both pools have pairs, taken alternately.
      EXPECT_GT(holds, 0);
      EXPECT_GT(contradicts, 0);
      pool.clear();
      // An empty pool sends every pair to the after pool: no allele.
      EXPECT_EQ(f.encodeEmptyPool(factory), 0);
    });
  }
}

// Over 600 intervals the tree store holds the 360,000 - 600 candidate pairs.
TEST(PrecedenceAllelesTreeTest, TheTreeStoreAboveTheCompressionThreshold) {
  MpSchedFixture f;
  f.cp.setParameterValue(ZovParamMultiPointReduceIntervalPrecedences, 1);
  const std::int64_t n = 600;
  for (std::int64_t i = 0; i < n; ++i) f.interval(0, 10000, 1);
  f.start();
  f.run([&] {
    auto* factory = precedenceFactory<ZovEATreePrecedences>(f);
    ASSERT_EQ(factory->getCandidates().getKind(), ZovEAAnyIntSet::Tree);
    EXPECT_EQ(factory->getCandidateCount(), n * n - n);
    for (int k = 0; k < 100; ++k) {
      const std::int64_t a = factory->randomPair();
      EXPECT_NE(a % n, a / n);
    }
  });
}

}  // namespace
