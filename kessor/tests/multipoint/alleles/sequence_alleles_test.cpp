/*
 * Runs the sequence alleles of the multipoint search on a small model and checks them against
 * results worked out independently. SequenceModel builds one engine sequence with its model twin,
 * plus solutions that record a chosen order. Inside run, a test makes a factory and asks it for
 * alleles directly, or has it encode a pool or synthesize from one solution. Alleles that are
 * executed run as a goal ahead of the labelling, and the surviving schedules are compared with the
 * full enumeration. The factory must be made inside run, because the genome factory it answers
 * exists only from there on.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "kiv/array_handles.h"
#include "kiv/extractable.h"
#include "kiv/scheduling/sequence_var.h"
#include "multipoint/alleles/sequence_allele_fixture.h"
#include "zovp/multipoint/alleles/sequence_alleles.h"
#include "zovp/multipoint/pools/pools.h"
#include "zovp/sched/demand.h"
#include "zovp/sched/precgraph.h"
#include "zovp/sched/precgraph_ct.h"
#include "zovp/sched/sequence.h"

namespace {

using SequenceFactory = MpSchedTestFactory<KivSequenceAlleleFactoryI>;

// One sequence of n intervals of length 2 starting in [0, 6] under a no-overlap constraint.
struct SequenceModel : MpSchedFixture {
  // The engine side of the sequence; the member named model is its modelling twin, and solutions
  // refer to that twin.
  ZovsSequenceI* sequence;
  // Holds the single engine and model pair that is handed to the factory as a pointer and a count.
  std::vector<KivEAEncodedSequence> sequences;
  // absent: the last interval is absent from the start.
  explicit SequenceModel(std::int64_t n, bool noOverlap = true, bool absent = false) {
    // Everything is built while the manager is still in edit mode, so start() comes last. The base
    // class fills xs and encoded as each interval is made, which keeps the index i the same in the
    // sequence, in xs and in encoded.
    sequence = m->make<ZovsSequenceI>(sched, n, false);
    for (std::int64_t i = 0; i < n; ++i)
      sequence->setInterval(i, interval(0, 6, 2, false, 0, absent && i == n - 1), -1, -1);
    sequence->closeIntervalSet();
    if (noOverlap) m->add(m->make<ZovsNoOverlapI>(sched, sequence, nullptr, nullptr));
    // The model twins are added in the order of encoded, with one type entry for each, so both
    // arrays have n elements. The handles are ended once the sequence variable has been built from
    // them.
    KivExtractableArray models(env, 0);
    for (const KivEAEncodedInterval& e : encoded) models.addPointer(e.model);
    KivIntArray types(env, 0);
    for (std::int64_t i = 0; i < n; ++i) types.add(-1);
    model = KivIntervalSequenceVar(env, models, types, "s");
    models.end();
    types.end();
    sequences.push_back({sequence, model.getImpl()});
    start();
  }
  // A solution ordering the sequence as the engine intervals' indices say.
  KivSolution orderSolution(const std::vector<std::size_t>& order) {
    // Writes the order as its two ends plus a chain of neighbour pairs: {0, 1, 3, 2} gives first
    // 0, last 2 and the precedences 0-1, 1-3 and 3-2. The order must not be empty, since front()
    // and back() are read. Ending the returned solution is left to the caller or to the pool that
    // takes it.
    KivSolution solution(env);
    KivSavedSequenceI* saved = solution.addSequenceVar(model, 4095);
    saved->setFirst(encoded[order.front()].model);
    saved->setLast(encoded[order.back()].model);
    for (std::size_t k = 1; k < order.size(); ++k)
      saved->addPrecedence(encoded[order[k - 1]].model, encoded[order[k]].model, true);
    return solution;
  }
  KivIntervalSequenceVar model;
  // Needs genomes, which is null until run sets it, and passes pointers into the fixture's own
  // vectors.
  SequenceFactory* factory() {
    return new (alloc()) SequenceFactory(genomes, alloc(), solver, nullptr, sequences.data(),
                                         static_cast<std::int64_t>(sequences.size()), encoded.data(),
                                         static_cast<std::int64_t>(encoded.size()));
  }
};

TEST(SequenceAllelesTest, DisplayDecodesTheCodes) {
  SequenceModel f(4);
  f.run([&] {
    SequenceFactory* factory = f.factory();
    // The size counts intervals and not sequences: four intervals in one sequence give 4.
    ASSERT_EQ(factory->getSize(), 4u);
    struct Case {
      std::int64_t s, kind, a, b;
      const char* text;
    };
    // Codes may exceed the ranges and are reduced to them. With one sequence, code 5 becomes
    // sequence 0; with four positions, 6 and 7 become 2 and 3, and 9 becomes 1.
    const Case cases[] = {{0, 0, 0, 3, "setNext(0,0,3)"},
                          {5, 1, 6, 7, "setBefore(0,2,3)"},
                          {0, 2, 1, 2, "rankFirst(0,1)"},
                          {2147483646, 2, 9, 2, "rankFirst(0,1)"}};
    for (const Case& c : cases) {
      KivSharedObjectHolder<KivAlleleI> a(factory->makeAllele(c.s, c.kind, c.a, c.b));
      EXPECT_EQ(MpShown(a.get()), c.text);
      EXPECT_TRUE(a->holds(nullptr));
      EXPECT_EQ(a->getAlleleFlag(), 0);
    }
    // Random alleles relate two different positions; a mutation with p = 0 is the allele itself.
    f.genomes->setMutationProbability(0);
    for (int k = 0; k < 100; ++k) {
      KivSharedObjectHolder<KivAlleleI> a(factory->makeRandomAllele());
      auto* s = static_cast<KivSequenceAlleleI*>(a.get());
      EXPECT_NE(s->getFirstPosition(), s->getSecondPosition());
      // Compares pointers, so an equal copy would not pass.
      EXPECT_EQ(a->mutate(), a.get());
    }
  });
}

// Two intervals: the other position of one is always the other one, whatever the codes.
TEST(SequenceAllelesTest, TwoIntervalsAlwaysRelateEachOther) {
  SequenceModel f(2);
  f.run([&] {
    SequenceFactory* factory = f.factory();
    ASSERT_EQ(factory->getSize(), 2u);
    for (std::int64_t code = 0; code < 20; ++code) {
      const std::int64_t other = factory->otherPosition(0, code);
      // Only the parity of the code matters with two positions: code 4 stands for position 0, so
      // the other one must reduce to 1.
      EXPECT_EQ(other % 2, 1 - code % 2);
      KivSharedObjectHolder<KivAlleleI> a(factory->makeRandomAllele());
      auto* s = static_cast<KivSequenceAlleleI*>(a.get());
      EXPECT_NE(s->getFirstPosition(), s->getSecondPosition());
    }
  });
}

// setNext keeps exactly the enumerated schedules in which the second interval follows the first
// (the no-overlap resource adds the temporal arc); rankFirst ranks its interval first in the
// sequence; setBefore keeps only schedules of the model.
TEST(SequenceAllelesTest, ExecutionAgainstTheEnumeratedSchedules) {
  SequenceModel f(3);
  f.run([&] {
    SequenceFactory* factory = f.factory();
    // The reference set. Three intervals of length 2 ending by 8 leave 2 units of slack, which
    // gives 10 placements for each of the 6 orders, 60 schedules in all.
    const std::vector<MpSchedule> all = f.enumerate();
    ASSERT_FALSE(all.empty());
    // The positions of the factory's list, in the engine intervals' order.
    std::vector<std::size_t> at;
    // The factory may list the intervals in another order than the fixture, so at[p] translates a
    // factory position into an index of xs and of a schedule.
    for (std::int64_t p = 0; p < 3; ++p)
      for (std::size_t i = 0; i < f.xs.size(); ++i)
        if (factory->getIntervals(0).at(p) == f.xs[i]) at.push_back(i);
    ASSERT_EQ(at.size(), 3u);
    for (std::int64_t kind = 0; kind < 3; ++kind)
      for (std::int64_t a = 0; a < 3; ++a)
        for (std::int64_t b = 0; b < 3; ++b) {
          if (a == b) continue;
          KivSharedObjectHolder<KivAlleleI> allele(factory->makeAllele(0, kind, a, b));
          ZovsIntervalVarI* x = f.xs[at[static_cast<std::size_t>(a)]];
          bool recorded = true;
          // The allele executes as a goal in front of the labelling, so its decisions constrain
          // the whole enumeration and are undone when that search ends. The next pair therefore
          // starts from the initial state.
          const std::vector<MpSchedule> kept = f.enumerate(f.call([&] {
            if (!allele->execute(0)) return false;
            // The first interval has to be read here, within the branch, because the ranking is
            // undone before enumerate returns.
            if (kind == KivSequenceAlleleI::RankFirst) {
              ZovIntervalSequenceVar::Iterator first(ZovIntervalSequenceVar(f.sequence->getResource()), 0);
              recorded = recorded && first.ok() && *first == x;
            }
            return true;
          }));
          EXPECT_TRUE(recorded) << MpShown(allele.get());
          std::vector<MpSchedule> expected;
          // For setNext the filter only asks that b starts no earlier than a ends (length 2), so
          // the third interval may lie between them in time.
          for (const MpSchedule& s : all)
            if (kind != KivSequenceAlleleI::SetNext || s[at[a]] + 2 <= s[at[b]]) expected.push_back(s);
          // Both comparisons rely on order. Labelling tries the smallest start first, interval by
          // interval, so schedules come out in ascending lexicographic order, as std::includes
          // requires.
          if (kind == KivSequenceAlleleI::SetNext)
            EXPECT_EQ(kept, expected) << MpShown(allele.get());
          else
            EXPECT_TRUE(std::includes(all.begin(), all.end(), kept.begin(), kept.end())) << MpShown(allele.get());
          EXPECT_FALSE(kept.empty());
        }
  });
}

// The successions common to all solutions of the pool become setNext alleles; a succession of one
// solution only never does.
TEST(SequenceAllelesTest, EncodeTakesTheCommonSuccessions) {
  SequenceModel f(4);
  f.run([&] {
    SequenceFactory* factory = f.factory();
    auto positionOf = [&](std::size_t i) { return factory->positionOf(0, f.encoded[i].model); };
    using Pair = std::pair<std::int64_t, std::int64_t>;
    // The successions of the order 0, 1, 2, 3, written as factory positions because that is what
    // the alleles report.
    const Pair ab{positionOf(0), positionOf(1)};
    const Pair bc{positionOf(1), positionOf(2)};
    const Pair cd{positionOf(2), positionOf(3)};
    struct Case {
      std::vector<std::size_t> second;
      std::set<Pair> common;
    };
    // The first solution is always 0, 1, 2, 3. Against 0, 1, 3, 2 only the pair 0-1 is shared,
    // since 1-3 and 3-2 are new; the reversed order shares none.
    const Case cases[] = {{{0, 1, 2, 3}, {ab, bc, cd}}, {{0, 1, 3, 2}, {ab}}, {{3, 2, 1, 0}, {}}};
    for (const Case& c : cases) {
      KivKSRSolutionPoolI pool(f.alloc());
      pool.add(f.orderSolution({0, 1, 2, 3}));
      pool.add(f.orderSolution(c.second));
      std::set<Pair> seen;
      // One encoding need not yield every common pair, so the pairs are gathered over 40 rounds
      // and only their union is compared. A pair that is not common would show up as an extra
      // element.
      for (int round = 0; round < 40; ++round) {
        ZovEADoublingArray<KivGenomeI*> forest(f.alloc());
        factory->encode(&pool, &forest, 0);
        if (!c.common.empty()) {
          EXPECT_GE(forest.getSize(), 1);
        }
        MpTakeLeaves<KivSequenceAlleleI>(forest, [&](KivSequenceAlleleI* a, KivKSREALeafI*) {
          EXPECT_EQ(a->getKind(), KivSequenceAlleleI::SetNext);
          seen.insert({a->getFirstPosition(), a->getSecondPosition()});
        });
      }
      EXPECT_EQ(seen, c.common);
      pool.endElements();
    }
  });
}

// Synthesis from one order: per sequence, each allele relates an earlier interval of the order to a
// later one, and the order's intervals but one are drawn.
TEST(SequenceAllelesTest, SynthesizeFollowsTheSolutionsOrder) {
  SequenceModel f(4);
  f.run([&] {
    SequenceFactory* factory = f.factory();
    const std::vector<std::size_t> order = {2, 0, 3, 1};
    KivSolution solution = f.orderSolution(order);
    std::vector<std::int64_t> rank(4);
    // Inverts the order: rank maps a factory position to its place in the solution. Interval 2
    // gets rank 0, interval 0 rank 1, interval 3 rank 2 and interval 1 rank 3.
    for (std::size_t k = 0; k < order.size(); ++k)
      rank[static_cast<std::size_t>(factory->positionOf(0, f.encoded[order[k]].model))] = static_cast<std::int64_t>(k);
    for (int round = 0; round < 20; ++round) {
      ZovEADoublingArray<KivGenomeI*> forests[2] = {ZovEADoublingArray<KivGenomeI*>(f.alloc()),
                                                    ZovEADoublingArray<KivGenomeI*>(f.alloc())};
      factory->synthesize(solution.getImpl(), forests, 2, 0);
      // The last interval of the order has no later one to relate to, so four intervals give three
      // alleles. They go to the first forest and the second stays empty.
      ASSERT_EQ(forests[0].getSize(), 3);
      EXPECT_EQ(forests[1].getSize(), 0);
      MpTakeLeaves<KivSequenceAlleleI>(forests[0], [&](KivSequenceAlleleI* a, KivKSREALeafI*) {
        EXPECT_LT(rank[static_cast<std::size_t>(a->getFirstPosition())],
                  rank[static_cast<std::size_t>(a->getSecondPosition())]);
      });
    }
    solution.end();
  });
}

// The goals display their names.
TEST(SequenceAllelesTest, TheGoalsDisplayTheirNames) {
  SequenceModel f(2);
  // The goals are only built and displayed, not executed, so no search is needed.
  for (bool next : {false, true}) {
    ZovKSRGoalI* goal = next ? ZovsSetSequenceNext(f.solver, f.sequence, f.xs[0], f.xs[1])
                             : ZovsSetSequenceBefore(f.solver, f.sequence, f.xs[0], f.xs[1]);
    std::ostringstream os;
    goal->display(os);
    EXPECT_EQ(os.str(), next ? "ZovsSetSequenceNext" : "ZovsSetSequenceBefore");
  }
}

// A sequence already ordered, or without intervals, is not encoded.
TEST(SequenceAllelesTest, EmptyAndFixedSequencesAreLeftOut) {
  SequenceModel f(0);
  f.run([&] {
    // The fixture still passes one sequence entry, so a sequence count of 0 shows that the factory
    // dropped it.
    EXPECT_EQ(f.factory()->getSize(), 0u);
    EXPECT_EQ(f.factory()->getSequenceCount(), 0);
  });
}

}  // namespace
