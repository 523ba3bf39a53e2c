#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "multipoint/base/multipoint_test_support.h"
#include "zovp/kernel/parameter_ids.h"
#include "zovp/multipoint/genomes/genome_execution.h"
#include "zovp/multipoint/genomes/genomes.h"
#include "zovp/solver/cp.h"
#include "zovp/solver/solver.h"

namespace {

// An allele of a fixed phase that records its executions by name.
class GenomeExecAllele : public KivAlleleI {
public:
  GenomeExecAllele(KivAlleleFactoryI* factory, char name, std::int64_t phase, std::string* log)
      : KivAlleleI(factory), name(name), phase(phase), log(log) {}
  void display(std::ostream& os) const override { os << name; }
  KivAlleleI* mutate() override { return this; }
  int execute(int) override {
    log->push_back(name);
    return 1;
  }
  bool holds(KivSolutionI*) const override { return true; }
  std::int64_t getPhase() const override { return phase; }
  const char name;
  const std::int64_t phase;
  std::string* log;
};

class GenomeExecFactory : public KivAlleleFactoryI {
public:
  explicit GenomeExecFactory(KivGenomeFactoryI* genomes)
      : KivAlleleFactoryI(genomes->getMemoryManagerImpl(), genomes->getSolver()), genomes(genomes) {}
  KivGenomeFactoryI* getGenomeFactory() const override { return genomes; }
  KivAlleleI* makeRandomAllele() override { return nullptr; }
  void encode(void*, ZovEADoublingArray<KivGenomeI*>*, std::int64_t) override {}
  void synthesize(KivSolutionI*, ZovEADoublingArray<KivGenomeI*>*, std::int64_t, std::int64_t) override {}
  std::uint64_t getSize() const override { return 1; }
  KivGenomeFactoryI* genomes;
};

// The goal with a given number of search phases.
class GenomeExecFixedPhases : public ZovEAExecuteGenomeI {
public:
  GenomeExecFixedPhases(KivCPI* solver, KivGenomeHolder* current, std::int64_t phases)
      : ZovEAExecuteGenomeI(solver, current), phases_(phases) {}

protected:
  std::int64_t getPhaseCount() const override { return phases_; }

private:
  std::int64_t phases_;
};

struct GenomeExecSolver {
  MpEnv guard;
  KivCP cp{guard.env};
  KivCPI* solver = cp.getImpl();
  ZovWorkMemoryManagerI work{solver};
  KivGenomeFactoryI* genomes = nullptr;
  GenomeExecFactory* alleles = nullptr;
  std::string log;
  GenomeExecSolver() {
    genomes = new (solver->getSolveAlloc()) KivGenomeFactoryI(solver->getSolveAlloc(), solver, &work);
    alleles = new (solver->getSolveAlloc()) GenomeExecFactory(genomes);
    genomes->addAlleleFactory(alleles);
  }
  ~GenomeExecSolver() { cp.end(); }
  KivKSREALeafI* leaf(char name, std::int64_t phase) {
    return genomes->makeLeaf(0, new (alleles) GenomeExecAllele(alleles, name, phase, &log));
  }
  // A left comb of leaves named a, b, c, ... with the given phases: ((a . b) . c) ...
  KivGenomeI* comb(const std::vector<std::int64_t>& phases) {
    KivGenomeI* g = leaf('a', phases[0]);
    for (std::size_t i = 1; i < phases.size(); ++i)
      g = genomes->makeNode(g, leaf(static_cast<char>('a' + i), phases[i]));
    return g;
  }
};

TEST(MultipointGenomeExecutionTest, AppliesAllelesPhaseByPhaseInScanOrder) {
  struct Case {
    std::vector<std::int64_t> phases;  // of a, b, c, ... in a left comb (scanned from the right)
    std::int64_t phaseCount;
    bool ignorePhases;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {{1, 0, 1}, 2, false, "bca"},         // phase 0 first, then the phase-1 alleles in scan order
      {{1, 0, 1}, 2, true, "cba"},          // everything in pass 0, scan order
      {{3}, 3, false, "a"},                 // phase P: the last pass
      {{5, 0, -1, 2, 1}, 2, false, "bed"},  // beyond P and negative phases never run
      {{5, 0, -1}, 2, true, "cba"},         // ... unless phases are ignored
      {{0, 1}, -1, false, ""},              // no phases at all: nothing runs
      {{0, 1}, -1, true, ""},
      {{2, 1, 0}, 1, false, "cb"},
  };
  for (const Case& c : cases) {
    GenomeExecSolver s;
    s.solver->setParameterValue(ZovParamMultiPointIgnorePhases, c.ignorePhases ? 1 : 0);
    KivGenomeHolder current(s.comb(c.phases));
    GenomeExecFixedPhases goal(s.solver, &current, c.phaseCount);
    EXPECT_EQ(goal.execute(), nullptr);
    EXPECT_EQ(s.log, c.expected) << c.phases.size() << " " << c.phaseCount << " " << c.ignorePhases;
    // Running again on the same genome applies the same alleles again.
    s.log.clear();
    goal.execute();
    EXPECT_EQ(s.log, c.expected);
  }
}

TEST(MultipointGenomeExecutionTest, SharedLeavesOnceSharedAllelesTwiceAndNoGenome) {
  GenomeExecSolver s;
  // One leaf object twice: its allele once.
  KivKSREALeafI* shared = s.leaf('x', 0);
  KivGenomeHolder sameLeaf(s.genomes->makeNode(shared, shared));
  GenomeExecFixedPhases onLeaf(s.solver, &sameLeaf, 1);
  onLeaf.execute();
  EXPECT_EQ(s.log, "x");
  // One allele object in two leaves: applied twice.
  s.log.clear();
  auto* allele = new (s.alleles) GenomeExecAllele(s.alleles, 'y', 1, &s.log);
  KivGenomeHolder sameAllele(s.genomes->makeNode(s.genomes->makeLeaf(0, allele), s.genomes->makeLeaf(0, allele)));
  GenomeExecFixedPhases onAllele(s.solver, &sameAllele, 1);
  onAllele.execute();
  EXPECT_EQ(s.log, "yy");
  // No current genome: nothing happens, no failure.
  s.log.clear();
  KivGenomeHolder none;
  ZovKSRGoalI* empty = ZovEAExecuteGenome(s.solver, &none);
  EXPECT_EQ(empty->execute(), nullptr);
  EXPECT_EQ(s.log, "");
  EXPECT_EQ(static_cast<ZovKSRGoalI*>(empty)->getName(), nullptr);
}

TEST(MultipointGenomeExecutionTest, MakerReadsThePhasesOfTheSolver) {
  GenomeExecSolver s;
  // A model without search phases: only pass 0 runs.
  KivGenomeHolder current(s.comb({1, 0, 0}));
  ZovKSRGoalI* goal = ZovEAExecuteGenome(s.solver, &current);
  goal->execute();
  EXPECT_EQ(s.log, "cb");
  std::ostringstream os;
  goal->display(os);
  EXPECT_EQ(os.str(), "ZovEAExecuteGenome");
}

}  // namespace
