// The model tree encoding with a running evolutionary solver: the engine twin found through it, the
// saved tree and the genome-size parameter, the preparation, display and distance of solutions, and
// the five operators.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "encoding_test_support.h"
#include "kiv/array.h"
#include "zovp/kernel/parameter_ids.h"
#include "zovp/multipoint/alleles/execution_alleles.h"
#include "zovp/multipoint/processors/engine_pool_operators.h"
#include "zovp/multipoint/solver/ea_solver.h"

namespace {

// An evolutionary solver of the model's CP solver that knows the encoding's twin and is current.
struct TreeEncodingTestRun {
  // The comma expression sets settings.cp before the settings reach the solver's constructor.
  // Swapping the two steps would hand over settings that have no CP solver yet. The new object is
  // placed in the CP solver's solve allocator.
  explicit TreeEncodingTestRun(EncodingTestModel& m)
      : settings(m.solver()->getSolveAlloc()),
        eaSolver((settings.cp = m.solver(),
                  new (m.solver()->getSolveAlloc()) KivKSREASolverI(m.solver()->getSolveAlloc(), settings))) {
    // This pairs the model encoding with its engine twin. The encoding calls below that take this
    // solver find the twin through the pair.
    eaSolver->setComponent(m.encoding, m.engine);
    KivSetCurrentEASolver(m.solver(), eaSolver);
  }
  // Must stay declared before eaSolver: members are initialised in declaration order, and the
  // solver's initialiser writes to and passes on these settings.
  KivKSREASettings settings;
  // There is no destructor, so each test deletes this itself, after it has reset the current
  // solver to null.
  KivKSREASolverI* eaSolver;
};

TEST(MultipointTreeEncodingSolutionsTest, SavedTreesParametersAndSolutions) {
  EncodingTestModel m;
  KivIntVar x = m.var(0, 9);
  KivIntVar y = m.var(0, 9);
  m.interval({0, 20, 3, true});
  EXPECT_TRUE(m.run([&]() {
    // Before the twin is known to an evolutionary solver, looking it up fails.
    EXPECT_THROW(m.encoding->makeExecuteGoal(nullptr), KivEAConstants::NotExtractedException);
    // Has to follow the check above, which needs the twin to be still unknown.
    TreeEncodingTestRun run(m);
    KivGenomeFactoryI* genomes = m.engine->getGenomeFactory();
    EXPECT_EQ(m.encoding->getNumberOfGenes(run.eaSolver), m.engine->getNumberOfGenes());
    // The parameter list gets the genome size parameter.
    KivArrayI params(m.env.getImpl()->getAllocator(), 0, sizeof(void*));
    m.encoding->collectParameters(&params);
    ASSERT_EQ(params.getSize(), 1);
    EXPECT_EQ(params.get<KivEAGenomeSizeParamI*>(0), m.encoding->getGenomeSizeParam());
    EXPECT_STREQ(m.encoding->getGenomeSizeParam()->getName(), "genomeSize");
    // A random genome becomes current; the saved tree stores it.
    m.engine->setCurrentGenome(genomes->makeRandomGenome());
    // The count is taken now because the twin's genome is replaced further down, and the clone is
    // then compared with this older number.
    const std::int64_t leaves = m.engine->getCurrentGenome()->getNumberOfLeaves();
    EXPECT_EQ(m.encoding->getGenomeSizeParam()->evaluate(KivCP(m.solver())), static_cast<double>(leaves));
    KivSolution sol(m.env);
    // This call puts both variables and the interval into the solution, as the three lookups show.
    // A second call on the same solution throws, even with the other flag.
    m.encoding->prepareSolution(run.eaSolver, sol.getImpl(), true);
    EXPECT_NE(sol.getImpl()->getSavedNumVar(x.getImpl()), nullptr);
    EXPECT_NE(sol.getImpl()->getSavedNumVar(y.getImpl()), nullptr);
    EXPECT_NE(KivEASavedIntervalOf(sol.getImpl(), m.encodedIntervals[0]), nullptr);
    // Registered once only.
    EXPECT_THROW(m.encoding->prepareSolution(run.eaSolver, sol.getImpl(), false),
                 KivEASolutionConstants::AlreadyPresentException);
    // The data object belongs to the solution, and the saved element is made from that object's
    // memory manager.
    KivKSREASolutionDataI* data = KivKSREASolutionDataI::get(sol.getImpl());
    KivEASavedElementI* saved = m.encoding->makeSavedElement(data->getMemoryManagerImpl());
    // The store call copies nothing into the solution by itself. The element takes the twin's
    // current genome here, and setSavedElement then files it under this encoding, where
    // getGenomeSize can find it.
    saved->store(run.eaSolver, m.encoding);
    data->setSavedElement(m.encoding, saved);
    EXPECT_EQ(m.encoding->getGenomeSize(sol.getImpl()), leaves);
    EXPECT_EQ(m.encoding->getGenomeSizeParam()->getStoredValue(sol.getImpl()), static_cast<double>(leaves));
    std::ostringstream shown;
    m.encoding->displaySolution(shown, sol.getImpl());
    std::ostringstream expected;
    m.engine->getCurrentGenome()->display(expected);
    EXPECT_EQ(shown.str(), expected.str() + "\n");
    // A clone of the solution shares the genome; the genome outlives the twin's next one.
    KivSolutionI* clone = KivKSREASolutionDataI::cloneSolution(sol.getImpl(), m.env.getImpl()->getAllocator());
    // Replacing the twin's genome shows that the clone reads its own saved tree and not the twin:
    // its size must still be the earlier count.
    m.engine->setCurrentGenome(genomes->makeRandomGenome());
    EXPECT_EQ(m.encoding->getGenomeSize(clone), leaves);
    // The distance over the integer variables' bounds.
    sol.setMin(x, 1);
    sol.setMax(x, 4);
    sol.setMin(y, 2);
    sol.setMax(y, 2);
    KivSolution other(m.env);
    other.add(x);
    other.add(y);
    other.setMin(x, 0);
    other.setMax(x, 9);
    other.setMin(y, 5);
    other.setMax(y, 6);
    // The distance is a sum of squared differences of bounds. For x the maxima give (4 - 9)^2 = 25
    // and the minima (1 - 0)^2 = 1; for y they give (2 - 6)^2 = 16 and (2 - 5)^2 = 9, so 51 in
    // all. The interval is only in the first solution and adds nothing.
    EXPECT_EQ(m.encoding->distance(sol.getImpl(), other.getImpl()), 25.0 + 1.0 + 16.0 + 9.0);
    EXPECT_EQ(m.encoding->distance(sol.getImpl(), sol.getImpl()), 0.0);
    // The execute goal replays the current genome.
    KivKSRGoalI* goal = m.encoding->makeExecuteGoal(run.eaSolver);
    std::ostringstream name;
    // The model goal has to be turned into its engine goal first, since the name expected here is
    // the engine's.
    goal->makeEngineGoal(m.manager())->display(name);
    EXPECT_EQ(name.str(), "ZovEAExecuteGenome");
    delete goal;
    delete clone;
    other.end();
    sol.end();
    // Reset before the delete, so that the CP solver is not left with a pointer to a destroyed
    // evolutionary solver.
    KivSetCurrentEASolver(m.solver(), nullptr);
    delete run.eaSolver;
  }));
}

TEST(MultipointTreeEncodingSolutionsTest, OperatorsAndTheirEngineWork) {
  EncodingTestModel m;
  m.var(0, 9);
  m.var(0, 9);
  EXPECT_TRUE(m.run([&]() {
    TreeEncodingTestRun run(m);
    KivGenAlloc* alloc = m.env.getImpl()->getAllocator();
    // Each pair holds a default name and the number of parents the operator requires from input
    // pool 0.
    const std::vector<std::pair<const char*, std::int64_t>> expected = {{"KivTreeRandom", 0},
                                                                        {"KivTreeMutation", 1},
                                                                        {"KivTreeXover", 2},
                                                                        {"KivTreeLamarck", 2},
                                                                        {"KivTreeSynthesize", 0}};
    // The order must match the table above, as the loop pairs them by index. Further down, made[0]
    // is used as the random operator and made[1] as the mutation.
    const std::vector<KivKSRPoolOperator> made = {
        m.encoding->makeRandomOperator(alloc), m.encoding->makeMutationOperator(alloc),
        m.encoding->makeCrossoverOperator(alloc), m.encoding->makeLamarckOperator(alloc),
        m.encoding->makeSynthesizeOperator(alloc, 3)};
    for (std::size_t k = 0; k < made.size(); ++k) {
      KivKSRPoolOperatorI* op = made[k].getImpl();
      EXPECT_STREQ(op->getDefaultName(), expected[k].first);
      // No name was given, so getName is null, while the extracted engine operator carries the
      // default name.
      EXPECT_EQ(op->getName(), nullptr);
      ZovKSRPoolOperatorI* engine = op->extract(m.solver());
      EXPECT_STREQ(engine->getName(), expected[k].first);
      EXPECT_EQ(engine->getRequiredInput(0), expected[k].second);
    }
    // Random leaves a genome of 4 to 8 leaves as the twin's current genome.
    m.solver()->setParameterValue(ZovParamMultiPointRandomOperatorEncodingFactor, 0);
    // Extracted afresh after the factor is set to 0, so the setting is in place whether it is read
    // here or in operate.
    ZovKSRPoolOperatorI* random = made[0].getImpl()->extract(m.solver());
    EXPECT_EQ(random->operate(), nullptr);
    ASSERT_NE(m.engine->getCurrentGenome(), nullptr);
    EXPECT_GE(m.engine->getCurrentGenome()->getNumberOfLeaves(), 4);
    EXPECT_LE(m.engine->getCurrentGenome()->getNumberOfLeaves(), 8);
    // Mutation under probability 0 of a one-leaf parent fails.
    KivSolution parent(m.env);
    // Must come before the lookup of the solution's data, and makes this solution usable as a
    // parent.
    m.encoding->prepareSolution(run.eaSolver, parent.getImpl(), true);
    KivKSREASolutionDataI* data = KivKSREASolutionDataI::get(parent.getImpl());
    auto* tree = static_cast<KivEASavedTreeI*>(m.encoding->makeSavedElement(data->getMemoryManagerImpl()));
    // The genome is set directly instead of through store, which would take the twin's random
    // genome of at least 4 leaves.
    tree->setGenome(m.engine->getGenomeFactory()->makeRandomLeaf());
    data->setSavedElement(m.encoding, tree);
    ZovKSRPoolOperatorI* mutation = made[1].getImpl()->extract(m.solver());
    mutation->getInputPool()->add(parent);
    // Running operate inside a goal turns its failure into a false result of solve.
    std::function<void()> step = [&]() { mutation->operate(); };
    m.encoding->mutationRate = nullptr;
    m.engine->getGenomeFactory()->setMutationProbability(0.0);
    EXPECT_FALSE(m.manager()->solve(m.manager()->make<EncodingTestGoal>(m.manager(), &step), true));
    // The pool is emptied before the parent ends, so it does not keep an entry for a solution that
    // is gone.
    mutation->getInputPool()->clear();
    parent.end();
    KivSetCurrentEASolver(m.solver(), nullptr);
    delete run.eaSolver;
  }));
}

}  // namespace
