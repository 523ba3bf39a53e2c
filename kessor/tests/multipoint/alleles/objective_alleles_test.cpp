/*
 * Checks alleles that bound an objective from above or below, on a model that minimises a single
 * integer variable. The factory divides the range of the objective into steps, and an allele holds
 * a step code and a direction; codeOf turns a value into a code and getValue turns it back. The
 * tests follow this mapping, run the resulting cut as a search goal and compare the values left in
 * the domain, and finally derive alleles from solutions with a known objective value.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "kiv/objective.h"
#include "kiv/solution.h"
#include "kiv/variables.h"
#include "multipoint/alleles/sequence_allele_fixture.h"
#include "zovp/kernel/objective.h"
#include "zovp/kernel/propagation_queue.h"
#include "zovp/multipoint/alleles/objective_alleles.h"
#include "zovp/multipoint/model/ea_solution_data.h"
#include "zovp/multipoint/pools/pools.h"
#include "zovp/vars/int_handles.h"
#include "zovp/vars/int_var.h"

namespace {

using ObjectiveFactory = MpSchedTestFactory<KivObjectiveAlleleFactoryI>;

// An objective minimising one integer variable of domain [lo, hi].
struct ObjectiveModel : MpSchedFixture {
  ZovKSRIntVarI* x;
  ZovKSRObjective* objective;
  // The single criterion is given as an integer expression, with a null entry in the parallel
  // float array. Edit mode is left only after the objective exists, and the tests then go straight
  // to run.
  ObjectiveModel(std::int64_t lo, std::int64_t hi) {
    x = ZovKSRIntVar(m, lo, hi).getImpl();
    ZovKSRIntExpI* criteria[] = {x};
    ZovKSRFloatExpI* floats[] = {nullptr};
    objective = m->make<ZovKSRObjective>(m, ZovKSRObjective::Simple, 1, 1, criteria, floats);
    m->leaveEditMode();
  }
  ObjectiveFactory* factory() { return new (alloc()) ObjectiveFactory(genomes, alloc(), solver, nullptr, objective); }
};

// Range [0, 10] with the default tolerance 1e-9: 10^10 steps; the code 5 x 10^9 is the value 5;
// values are written truncated.
TEST(ObjectiveAllelesTest, StepsCodesAndDisplay) {
  ObjectiveModel f(0, 10);
  f.run([&] {
    ObjectiveFactory* factory = f.factory();
    ASSERT_EQ(factory->getSize(), 1u);
    EXPECT_EQ(factory->stepsOf(0), 10000000000ull);
    KivSharedObjectHolder<KivAlleleI> five(factory->makeAllele(0, 5000000000ull, KivObjectiveAlleleI::AtMost));
    EXPECT_DOUBLE_EQ(static_cast<KivObjectiveAlleleI*>(five.get())->getValue(), 5.0);
    EXPECT_EQ(MpShown(five.get()), "objective(0, 5)@0");
    // A code past the step count wraps around: 15 x 10^9 modulo 10^10 is 5 x 10^9, which is again
    // the value 5.
    KivSharedObjectHolder<KivAlleleI> near5(factory->makeAllele(0, 15000000000ull, KivObjectiveAlleleI::AtMost));
    EXPECT_DOUBLE_EQ(static_cast<KivObjectiveAlleleI*>(near5.get())->getValue(), 5.0);
    // The value 4.9 tells truncation from rounding, which would show 5.
    KivSharedObjectHolder<KivAlleleI> x49(
        factory->makeAllele(0, factory->codeOf(0, 4.9), KivObjectiveAlleleI::AtLeast));
    EXPECT_EQ(MpShown(x49.get()), "objective(0, 4)@0");
    EXPECT_EQ(five->getPhase(), 0);
    EXPECT_TRUE(five->holds(nullptr));
    f.genomes->setMutationProbability(0);
    EXPECT_EQ(five->mutate(), five.get());
    // With p = 1 (one objective) every code bit below 63 and the direction flip.
    f.genomes->setMutationProbability(1);
    KivSharedObjectHolder<KivAlleleI> flipped(five->mutate());
    auto* g = static_cast<KivObjectiveAlleleI*>(flipped.get());
    EXPECT_EQ(g->getObjective(), 0);
    // The mask sets all 63 low bits, so the flipped code is 2^63 - 1 - 5 x 10^9. It is stored as
    // it is, although it lies far above the step count.
    EXPECT_EQ(g->getCode(), 5000000000ull ^ 0x7FFFFFFFFFFFFFFFull);
    EXPECT_EQ(g->getDirection(), KivObjectiveAlleleI::AtLeast);
    std::ostringstream os;
    // The goal writes its bare name, without the allele it carries.
    ZovObjectiveCutGoal(f.solver, static_cast<KivObjectiveAlleleI*>(five.get()))->display(os);
    EXPECT_EQ(os.str(), "ZovObjectiveCutGoal");
  });
}

// A fixed first expression leaves the factory empty.
TEST(ObjectiveAllelesTest, AFixedObjectiveIsNotEncoded) {
  // Equal bounds leave no range to divide into steps.
  ObjectiveModel f(3, 3);
  f.run([&] { EXPECT_EQ(f.factory()->getSize(), 0u); });
}

// The cut keeps exactly the values at most (at least) the allele's value.
TEST(ObjectiveAllelesTest, TheCutAgainstTheEnumeratedValues) {
  ObjectiveModel f(0, 10);
  f.run([&] {
    ObjectiveFactory* factory = f.factory();
    // The thresholds cover both ends of the range, a whole number inside it, and fractions. At 4.0
    // the value 4 survives in both directions, because both comparisons are inclusive.
    for (double t : {0.0, 2.5, 4.0, 9.99, 10.0})
      for (std::int64_t direction : {0, 1}) {
        KivSharedObjectHolder<KivAlleleI> allele(factory->makeAllele(0, factory->codeOf(0, t), direction));
        // The expectation uses the decoded value and not t, since going through a whole step code
        // may move it.
        const double value = static_cast<KivObjectiveAlleleI*>(allele.get())->getValue();
        std::vector<std::int64_t> kept;
        std::vector<std::int64_t> expected;
        // Direction 1 is at most and 0 is at least. For 2.5 the first keeps 0 to 2 and the second
        // keeps 3 to 10.
        for (std::int64_t v = 0; v <= 10; ++v)
          if (direction == 1 ? v <= value : v >= value) expected.push_back(v);
        // The second goal runs only if the allele succeeds, and reads the domain while the cut is
        // in force. If the cut fails, the kept list stays empty.
        ZovKSRSearchI* search = f.m->startNewSearch(ZovAnd(f.call([&] { return allele->execute(0) != 0; }), f.call([&] {
          for (std::int64_t v = f.x->getMin(); v <= f.x->getMax(); ++v)
            if (f.x->isInDomain(v)) kept.push_back(v);
          return true;
        })));
        // The loop body is empty because the goals do the work. A second solution would append the
        // values again and break the comparison.
        while (search->next()) {
        }
        search->end();
        EXPECT_EQ(kept, expected) << t << " " << direction;
      }
  });
}

// A pool of one feasible solution of value 4 on the range [0, 10]: each forest gets one at-most
// allele whose value lies in [0, 4]; an infeasible one gives at-least alleles below its value.
TEST(ObjectiveAllelesTest, PoolGeneratorNarrowsTheRange) {
  ObjectiveModel f(0, 10);
  f.run([&] {
    ObjectiveFactory* factory = f.factory();
    // This modelling variable is separate from the engine variable of the fixture; it serves to
    // give the solution an objective that can carry the value 4.
    KivIntVar y(f.env, 0, 10);
    KivObjective model = KivMinimize(f.env, y);
    for (bool feasible : {true, false}) {
      KivSolution solution(f.env);
      solution.add(model);
      solution.setObjectiveValue(model, 4);
      // Feasibility is kept in data attached to the solution, so it must be set before synthesize
      // reads it.
      KivKSREASolutionDataI::attach(solution.getImpl())->feasible = feasible;
      for (int round = 0; round < 20; ++round) {
        ZovEADoublingArray<KivGenomeI*> forests[3] = {ZovEADoublingArray<KivGenomeI*>(f.alloc()),
                                                      ZovEADoublingArray<KivGenomeI*>(f.alloc()),
                                                      ZovEADoublingArray<KivGenomeI*>(f.alloc())};
        factory->synthesize(solution.getImpl(), forests, 3, 1);
        for (auto& forest : forests) {
          ASSERT_EQ(forest.getSize(), 1);
          MpTakeLeaves<KivObjectiveAlleleI>(forest, [&](KivObjectiveAlleleI* a, KivKSREALeafI*) {
            // A feasible solution of value 4 asks for a result at least as good, so its bound is
            // at most some value up to 4. An infeasible one gives a lower bound from the same
            // interval.
            EXPECT_EQ(a->getDirection(), feasible ? KivObjectiveAlleleI::AtMost : KivObjectiveAlleleI::AtLeast);
            EXPECT_GE(a->getValue(), 0.0);
            EXPECT_LE(a->getValue(), 4.0);
          });
        }
      }
      // The solution is ended only after all rounds have read it.
      solution.end();
    }
    EXPECT_EQ(f.encodeEmptyPool(factory), 0);
  });
}

}  // namespace
