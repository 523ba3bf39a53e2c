/*
 * Builds small models of interval variables tied by alternative constraints and checks the alleles
 * that pick one candidate of such a constraint. A test first creates its intervals and
 * constraints, then calls start, and does the rest inside run, where the factory is made from the
 * interval arrays of the fixture. Alleles come either directly from makeAllele, or from solutions
 * through synthesize and encode. Their effect is judged by search: an allele runs as a goal inside
 * enumerate, and the schedules that survive are compared with a filtered full enumeration.
 */
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "multipoint/alleles/sequence_allele_fixture.h"
#include "zovp/kernel/propagation_queue.h"
#include "zovp/multipoint/alleles/alternative_alleles.h"
#include "zovp/multipoint/pools/pools.h"
#include "zovp/sched/alternative.h"

namespace {

using AlternativeFactory = MpSchedTestFactory<KivAlternativeFactoryI>;

// A master of phase 2 and three optional candidates of the same length.
struct AlternativeModel : MpSchedFixture {
  ZovsIntervalVarI* master;
  std::vector<ZovsIntervalVarI*> members;
  ZovsAlternativeI* alternative;
  // The master is created first and the candidates follow in order, so candidate k is interval k +
  // 1 of the fixture. The execution test relies on this when it indexes schedules.
  explicit AlternativeModel(bool masterOptional = false, int count = 3) {
    master = interval(0, 3, 2, masterOptional, 2);
    for (int i = 0; i < count; ++i) members.push_back(interval(0, 3, 2, true, 1));
    alternative = m->make<ZovsSingleAlternativeI>(master, static_cast<std::int64_t>(members.size()));
    for (ZovsIntervalVarI* x : members) alternative->addMember(x, false);
  }
  AlternativeFactory* factory() {
    // The interval and phase arrays are passed as bare pointers with one shared length, so all
    // intervals must exist before this is called.
    return new (alloc()) AlternativeFactory(genomes, alloc(), solver, nullptr, encoded.data(), phases.data(),
                                            static_cast<std::int64_t>(xs.size()));
  }
};

TEST(AlternativeAllelesTest, DisplayPhaseAndMutation) {
  AlternativeModel f;
  f.start();
  f.run([&] {
    AlternativeFactory* factory = f.factory();
    ASSERT_EQ(factory->getSize(), 1u);
    EXPECT_EQ(factory->getCandidates(0).getSize(), 3);
    KivSharedObjectHolder<KivAlleleI> a(factory->makeAllele(0, 1));
    EXPECT_EQ(MpShown(a.get()), "alternative(0,1)");
    EXPECT_EQ(a->getPhase(), 2);
    // At probability 0 mutate hands back the very same allele, which the holder above already
    // owns, so the result is compared as a pointer and not put in a second holder.
    f.genomes->setMutationProbability(0);
    EXPECT_EQ(a->mutate(), a.get());
    // With p = 1 the one constraint stays and the candidate changes.
    f.genomes->setMutationProbability(1);
    // The new candidate may be 0 or 2, and repeating the mutation keeps one lucky draw from hiding
    // a return of candidate 1.
    for (int k = 0; k < 20; ++k) {
      KivSharedObjectHolder<KivAlleleI> b(a->mutate());
      auto* c = static_cast<KivAlternativeAlleleI*>(b.get());
      EXPECT_EQ(c->getConstraint(), 0);
      EXPECT_NE(c->getCandidate(), 1);
    }
  });
}

// A constraint whose scan meets a present candidate is not encoded; absent candidates are skipped.
TEST(AlternativeAllelesTest, OnlyOpenChoicesAreEncoded) {
  struct Case {
    int presentMember;  // -1: none
    int absentMember;   // -1: none
    std::uint64_t size;
    // Compared only when size is not 0, so the 0 in the last two rows is never checked.
    std::int64_t candidates;
  };
  // With nothing decided all three candidates remain; with candidate 0 absent two remain. The last
  // row combines both decisions: the absent candidate 0 does not keep the present candidate 2 from
  // removing the constraint.
  const Case cases[] = {{-1, -1, 1, 3}, {-1, 0, 1, 2}, {1, -1, 0, 0}, {2, 0, 0, 0}};
  for (const Case& c : cases) {
    // A fresh model for each row keeps the decisions of one case from narrowing the next.
    AlternativeModel f;
    f.start();
    f.run([&] {
      if (c.absentMember >= 0) f.sched->applyDecision(ZovsDecideSetAbsent, f.members[c.absentMember], nullptr, 0);
      if (c.presentMember >= 0) f.sched->applyDecision(ZovsDecideSetPresent, f.members[c.presentMember], nullptr, 0);
      // The decisions are propagated before the factory is built, so that it meets their
      // consequences as well.
      f.m->getQueue()->propagate();
      AlternativeFactory* factory = f.factory();
      // A failed fatal assertion returns from this lambda, so the candidates of a constraint that
      // is not there are not read.
      ASSERT_EQ(factory->getSize(), c.size);
      if (c.size) {
        EXPECT_EQ(factory->getCandidates(0).getSize(), c.candidates);
      }
    });
  }
}

// A candidate fixed present succeeds without a search, fixed absent fails; an open one is set
// present, keeping exactly the enumerated schedules in which it is present.
TEST(AlternativeAllelesTest, ExecutionAgainstTheEnumeratedSchedules) {
  // The optional master allows schedules without any candidate, which gives the filter below more
  // to reject.
  AlternativeModel f(true);
  f.start();
  f.run([&] {
    AlternativeFactory* factory = f.factory();
    // The reference enumeration is taken before any allele runs, so it covers the whole
    // unrestricted model.
    const std::vector<MpSchedule> all = f.enumerate();
    for (std::int64_t k = 0; k < 3; ++k) {
      KivSharedObjectHolder<KivAlleleI> allele(factory->makeAllele(0, k));
      std::vector<MpSchedule> expected;
      // Entry 0 of a schedule belongs to the master and a negative entry marks an absent interval.
      // For k = 2 the test therefore reads s[3].
      for (const MpSchedule& s : all)
        if (s[static_cast<std::size_t>(k) + 1] >= 0) expected.push_back(s);
      // Without this, two empty lists would compare equal and prove nothing.
      ASSERT_FALSE(expected.empty());
      // A result of 0 from execute makes the goal fail; otherwise the enumeration goes on from the
      // state the allele has left.
      EXPECT_EQ(f.enumerate(f.call([&] { return allele->execute(0) != 0; })), expected);
    }
    // Fixed candidates: absent, and present at a fixed start.
    KivSharedObjectHolder<KivAlleleI> first(factory->makeAllele(0, 0));
    KivSharedObjectHolder<KivAlleleI> second(factory->makeAllele(0, 1));
    // The start value -1 is neither expected result, so a goal that never ran would show up in the
    // checks after the search.
    int results[2] = {-1, -1};
    bool holds[2] = {false, false};
    // This search is used only for its side effects. The goal records its findings through the
    // captured arrays and then returns false, so no schedule is accepted and the decisions are
    // undone on backtracking.
    f.enumerate(f.call([&] {
      f.sched->applyDecision(ZovsDecideSetAbsent, f.members[0], nullptr, 0);
      f.sched->applyDecision(ZovsDecideSetPresent, f.members[1], nullptr, 0);
      f.sched->applyDecision(ZovsDecideSetStart, f.members[1], nullptr, 1);
      f.m->getQueue()->propagate();
      results[0] = first->execute(0);
      results[1] = second->execute(0);
      // The alleles are asked while the decisions are still in force in this branch; after the
      // search the answers could differ.
      holds[0] = first->holds(nullptr);
      holds[1] = second->holds(nullptr);
      return false;
    }));
    EXPECT_EQ(results[0], 0);
    EXPECT_EQ(results[1], 1);
    EXPECT_FALSE(holds[0]);
    EXPECT_TRUE(holds[1]);
  });
}

// Execute, complete, encode and synthesize from the resulting schedule: the alleles made for the
// constraint choose the executed candidate.
TEST(AlternativeAllelesTest, RoundTripThroughASchedule) {
  AlternativeModel f;
  f.start();
  f.run([&] {
    AlternativeFactory* factory = f.factory();
    for (std::int64_t k = 0; k < 3; ++k) {
      KivSharedObjectHolder<KivAlleleI> allele(factory->makeAllele(0, k));
      const std::vector<MpSchedule> schedules = f.enumerate(f.call([&] { return allele->execute(0) != 0; }));
      ASSERT_FALSE(schedules.empty());
      // One schedule is enough, since candidate k is present in whichever one the search kept.
      KivSolution solution = f.solutionOf(schedules.front());
      ZovEADoublingArray<KivGenomeI*> forests[2] = {ZovEADoublingArray<KivGenomeI*>(f.alloc()),
                                                    ZovEADoublingArray<KivGenomeI*>(f.alloc())};
      // The 4 is the locus that the leaf must report below.
      factory->synthesize(solution.getImpl(), forests, 2, 4);
      // One item: the first forest takes it, the second stays empty.
      ASSERT_EQ(forests[0].getSize(), 1);
      EXPECT_EQ(forests[1].getSize(), 0);
      MpTakeLeaves<KivAlternativeAlleleI>(forests[0], [&](KivAlternativeAlleleI* a, KivKSREALeafI* leaf) {
        EXPECT_EQ(leaf->getLocus(), 4);
        EXPECT_EQ(MpShown(a), "alternative(0," + std::to_string(k) + ")");
      });
      KivKSRSolutionPoolI pool(f.alloc());
      // The same solution is added twice, so the pool agrees on candidate k and encoding has no
      // other candidate to offer, whatever it draws in the ten rounds.
      pool.add(solution);
      pool.add(solution);
      for (int round = 0; round < 10; ++round) {
        ZovEADoublingArray<KivGenomeI*> forest(f.alloc());
        factory->encode(&pool, &forest, 0);
        MpTakeLeaves<KivAlternativeAlleleI>(
            forest, [&](KivAlternativeAlleleI* a, KivKSREALeafI*) { EXPECT_EQ(a->getCandidate(), k); });
      }
      pool.clear();
      EXPECT_EQ(f.encodeEmptyPool(factory), 0);
    }
  });
}

// Over a pool, a constraint whose candidate is present in every solution is agreed (its allele
// takes that candidate), one never decided is open (any candidate), a mixed one is never encoded.
TEST(AlternativeAllelesTest, EncodeClassifiesTheConstraints) {
  MpSchedFixture f;
  std::vector<ZovsIntervalVarI*> masters;
  std::vector<std::vector<ZovsIntervalVarI*>> members(3);
  for (int c = 0; c < 3; ++c) {
    // Intervals are laid out as a master followed by its two candidates, so constraint c starts at
    // position 3c. The expected pairs at the end count constraints in this creation order.
    masters.push_back(f.interval(0, 3, 2));
    for (int k = 0; k < 2; ++k) members[c].push_back(f.interval(0, 3, 2, true));
    auto* alternative = f.m->make<ZovsSingleAlternativeI>(masters.back(), 2);
    for (ZovsIntervalVarI* x : members[c]) alternative->addMember(x, false);
  }
  f.start();
  // Solution k: constraint 0 chooses candidate 1, constraint 1 candidate k, constraint 2 is left open.
  auto solution = [&](int k) {
    KivSolution s(f.env);
    // Every interval enters the solution, so the ones of constraint 2 are there too but never get
    // a presence decision.
    for (std::size_t i = 0; i < f.xs.size(); ++i) s.addIntervalVar(KivIntervalVar(f.encoded[i].model), 4095);
    // Finds the modelling variable of an engine interval by position, as xs and encoded run in
    // parallel. An interval that is not found would give an empty handle.
    auto model = [&](ZovsIntervalVarI* x) {
      for (std::size_t i = 0; i < f.xs.size(); ++i)
        if (f.xs[i] == x) return KivIntervalVar(f.encoded[i].model);
      return KivIntervalVar();
    };
    s.setPresent(model(members[0][1]));
    s.setAbsent(model(members[0][0]));
    // Solution 0 takes candidate 0 and solution 1 takes candidate 1, which makes constraint 1 the
    // mixed case over the pool.
    s.setPresent(model(members[1][static_cast<std::size_t>(k)]));
    s.setAbsent(model(members[1][static_cast<std::size_t>(1 - k)]));
    return s;
  };
  f.run([&] {
    auto* factory = new (f.alloc()) AlternativeFactory(f.genomes, f.alloc(), f.solver, nullptr, f.encoded.data(),
                                                       f.phases.data(), static_cast<std::int64_t>(f.xs.size()));
    ASSERT_EQ(factory->getSize(), 3u);
    KivKSRSolutionPoolI pool(f.alloc());
    pool.add(solution(0));
    pool.add(solution(1));
    std::set<std::pair<std::int64_t, std::int64_t>> seen;
    // Both candidates of constraint 2 must turn up at least once for the sets to match, hence the
    // many rounds.
    for (int round = 0; round < 60; ++round) {
      ZovEADoublingArray<KivGenomeI*> forest(f.alloc());
      factory->encode(&pool, &forest, 0);
      MpTakeLeaves<KivAlternativeAlleleI>(forest, [&](KivAlternativeAlleleI* a, KivKSREALeafI*) {
        seen.insert({a->getConstraint(), a->getCandidate()});
      });
    }
    // The pair (0, 1) is the agreed choice and the two pairs of constraint 2 are its open ones. A
    // pair starting with 1 would mean that the mixed constraint was encoded.
    const std::set<std::pair<std::int64_t, std::int64_t>> expected = {{0, 1}, {2, 0}, {2, 1}};
    EXPECT_EQ(seen, expected);
    // The solution handles were temporaries, so only the pool can still reach the solutions here.
    pool.endElements();
  });
}

}  // namespace
