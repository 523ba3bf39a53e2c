/*
 * Runs one mixed workload of pools, selectors, shared objects and genomes alone, then on four
 * threads at once, and expects the same numbers every time. A run builds its own environment and
 * solver from a given seed and boils its results down to a list of places and allele values. State
 * leaking from one thread to another could therefore show up as a differing list. The list depends
 * on the order of the random draws, so steps that draw must not depend on addresses or timing.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <thread>
#include <vector>

#include "multipoint/base/multipoint_test_support.h"
#include "multipoint/genomes/genome_test_support.h"
#include "zovp/multipoint/base/shared_objects.h"
#include "zovp/multipoint/evaluators/evaluators.h"
#include "zovp/multipoint/evaluators/selectors.h"
#include "zovp/multipoint/genomes/genomes.h"
#include "zovp/multipoint/pools/pools.h"
#include "zovp/solver/cp.h"
#include "zovp/solver/solver.h"

namespace {

struct WorkersTestNode : KivSharedObjectI {
  WorkersTestNode(KivSharedObjectMakerI* maker, WorkersTestNode* child) : KivSharedObjectI(maker), child(child) {}
  void display(std::ostream& os) const override { os << "node"; }
  KivSharedObjectHolder<WorkersTestNode> child;
};

// The value of a solution: its place in the worker's list, folded.
class WorkersTestValues : public KivKSREvaluatorI<KivSolution> {
public:
  WorkersTestValues(KivGenAlloc* m, const std::vector<KivSolution>* order)
      : KivKSREvaluatorI<KivSolution>(m), order_(order) {}
  using KivKSREvaluatorI<KivSolution>::compute;
  double compute(const KivSolution& s, void*, KivKSRCacheSet*) const override {
    // As 41 is prime, the 40 places get 40 different values, none below 1: place 0 gives 1, place
    // 1 gives 38 and place 2 gives 34, since 74 mod 41 is 33.
    for (std::size_t i = 0; i < order_->size(); ++i)
      if ((*order_)[i].getImpl() == s.getImpl()) return static_cast<double>((i * 37) % 41 + 1);
    return 0;
  }

private:
  const std::vector<KivSolution>* order_;
};

// An allele holding a number; it mutates to the next number on a coin of its worker's solver.
class WorkersTestAllele : public KivAlleleI {
public:
  WorkersTestAllele(KivAlleleFactoryI* factory, std::int64_t value) : KivAlleleI(factory), value(value) {}
  void display(std::ostream& os) const override { os << value; }
  KivAlleleI* mutate() override;
  int execute(int) override { return 1; }
  bool holds(KivSolutionI*) const override { return true; }
  const std::int64_t value;
};

class WorkersTestAlleles : public KivAlleleFactoryI {
public:
  explicit WorkersTestAlleles(KivGenomeFactoryI* genomes)
      : KivAlleleFactoryI(genomes->getMemoryManagerImpl(), genomes->getSolver()), genomes_(genomes) {}
  KivGenomeFactoryI* getGenomeFactory() const override { return genomes_; }
  KivAlleleI* makeRandomAllele() override {
    return new (this) WorkersTestAllele(this, static_cast<std::int64_t>(mutateRandom(0, 1.0) % 1000));
  }
  void encode(void*, ZovEADoublingArray<KivGenomeI*>*, std::int64_t) override {}
  void synthesize(KivSolutionI*, ZovEADoublingArray<KivGenomeI*>*, std::int64_t, std::int64_t) override {}
  std::uint64_t getSize() const override { return 4; }

private:
  KivGenomeFactoryI* genomes_;
};

KivAlleleI* WorkersTestAllele::mutate() {
  KivAlleleFactoryI* factory = getFactory();
  // The value is const, so a change needs a new allele from the factory; returning this one means
  // nothing changed.
  return factory->coin() ? new (factory) WorkersTestAllele(factory, value + 1) : this;
}

// The allele values of a genome, left to right.
void workersTestLeaves(const KivGenomeI* g, std::vector<std::size_t>& out) {
  mpForEachLeaf(g, [&](const KivKSREALeafI* leaf) {
    out.push_back(static_cast<std::size_t>(static_cast<const WorkersTestAllele*>(leaf->getAllele())->value));
  });
}

// One worker: its own environment, solver, pools, selectors, shared objects and genomes; only the
// stateless static instances are common. Returns the places of the selected solutions, then the
// leaves of the genomes it made, mutated and crossed.
std::vector<std::size_t> workersTestRun(int seed) {
  MpEnv guard;
  KivCP cp(guard.env);
  KivGenAlloc* m = cp.getImpl()->getSolveAlloc();
  // Reseeded before anything draws, which makes two runs with the same seed comparable.
  cp.getImpl()->getRandom()->reSeed(seed);
  std::vector<std::size_t> picked;
  // Declared outside the block, so that the solutions outlive the pool, evaluators and selectors
  // that refer to them.
  std::vector<KivSolution> solutions;
  {
    KivKSRSolutionPoolI pool(m);
    for (int i = 0; i < 40; ++i) {
      solutions.emplace_back(guard.env);
      pool.add(solutions.back());
    }
    WorkersTestValues values(m, &solutions);
    KivKSRGreaterThanComparatorI<KivSolution> larger(&values);
    KivKSRLexicographicComparatorI<KivSolution> order(m);
    order.add(&larger);
    // Decides only where the first comparator sees a tie, which does not happen among the 40
    // distinct values.
    order.add(&KivKSRDefaultSolutionIdentityComparator);
    pool.sort(&order, nullptr);
    KivKSRSolutionPool handle(&pool);
    KivRouletteWheelSelectorI<KivSolution, KivKSRSolutionPool> roulette(m, &values, nullptr);
    KivConstantSolutionPoolEvaluatorI three(m, 3.0);
    KivDynamicTournamentSelectorI<KivSolution, KivKSRSolutionPool> tournament(m, &three, &larger, nullptr);
    // Records places instead of addresses, because addresses differ from run to run. A solution
    // that is not in the list would give 40.
    auto place = [&](const KivSolution& s) {
      for (std::size_t i = 0; i < solutions.size(); ++i)
        if (solutions[i].getImpl() == s.getImpl()) return i;
      return solutions.size();
    };
    for (int i = 0; i < 200; ++i) {
      KivSolution s;
      roulette.select(s, handle, nullptr, nullptr);
      picked.push_back(place(s));
      tournament.select(s, handle, nullptr, nullptr);
      picked.push_back(place(s));
    }
    for (std::int64_t i = 0; i < pool.getSize(); ++i) picked.push_back(place(pool.getSolution(i)));
    // Shared objects of this worker's solver.
    MpSolverMaker maker(cp.getImpl());
    KivSharedObjectHolder<WorkersTestNode> chain;
    // Each new node takes the old head as its child before the holder moves on to it, so the whole
    // chain of 1000 hangs on one holder.
    for (int i = 0; i < 1000; ++i) chain = new (&maker) WorkersTestNode(&maker, chain.get());
    chain = nullptr;
    // Genomes of this worker's solver: random trees, mutated (restructuring included) and crossed.
    ZovWorkMemoryManagerI work(cp.getImpl());
    auto* genomes = new (m) KivGenomeFactoryI(m, cp.getImpl(), &work);
    genomes->addAlleleFactory(new (m) WorkersTestAlleles(genomes));
    genomes->setMutationProbability(0.3);
    KivGenomeHolder parent(genomes->randomTree(0));
    for (int i = 0; i < 50; ++i) {
      KivGenomeHolder other(genomes->randomTree(0));
      KivGenomeMutator mutator(cp.getImpl());
      KivGenomeHolder mutated(mutator.mutate(parent.get()));
      KivGenomeHolder childA, childB;
      genomes->crossover(mutated.get(), other.get(), &childA, &childB, false);
      workersTestLeaves(mutated.get(), picked);
      workersTestLeaves(childA.get(), picked);
      workersTestLeaves(childB.get(), picked);
      // The next round continues from the first child, which parent must hold before childA goes
      // out of scope.
      parent = childA.get();
    }
    // Lets go of the last tree before the memory manager is flushed; the holders of the loop are
    // gone already.
    parent = nullptr;
    KivSharedObjectMemoryManagerI::get(cp.getImpl())->flush();
    pool.clear();
  }
  for (KivSolution& s : solutions) s.end();
  cp.end();
  return picked;
}

TEST(MultipointWorkersTest, FourWorkersWithTheirOwnObjectsAgreeWithOneAlone) {
  const std::vector<std::size_t> alone = workersTestRun(5);
  // Sized in advance, so that each thread writes an element of its own and the vector does not
  // change meanwhile.
  std::vector<std::vector<std::size_t>> results(4);
  std::vector<std::thread> workers;
  for (int w = 0; w < 4; ++w)
    workers.emplace_back([&results, w] { results[static_cast<std::size_t>(w)] = workersTestRun(5); });
  // All threads must be joined before the results are read.
  for (std::thread& t : workers) t.join();
  for (const auto& r : results) EXPECT_EQ(r, alone);
}

}  // namespace
