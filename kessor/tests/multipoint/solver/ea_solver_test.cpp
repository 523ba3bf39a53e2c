/*
 * Runs the evolutionary search classes against small hand-made models and compares their state,
 * results and error texts with values worked out by hand. The test doubles declared first (a
 * counted clonable value, an encoding, a factory and two comparators) replace real components, so
 * that distances, rankings and gene counts are plain numbers. Two fixtures own the environment and
 * the CP solver, and end the solver in their destructors before the environment goes. Much of the
 * work happens inside a nested search: a goal built from a lambda runs the checks, and the search
 * state is restored afterwards. What must outlive such a search is copied into locals of the test,
 * or allocated on the environment.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "kiv/comparison.h"
#include "kiv/model.h"
#include "kiv/modelling.h"
#include "kiv/operators.h"
#include "kiv/scheduling/interval_var.h"
#include "kiv/variables.h"
#include "multipoint/base/multipoint_test_support.h"
#include "zovp/kernel/kernel_goals.h"
#include "zovp/kernel/manager.h"
#include "zovp/kernel/parameter_ids.h"
#include "zovp/kernel/search.h"
#include "zovp/multipoint/alleles/allele_rules.h"
#include "zovp/multipoint/encoding/var_encoding_factory.h"
#include "zovp/multipoint/evaluators/evaluators.h"
#include "zovp/multipoint/learners/delayed_learners.h"
#include "zovp/multipoint/model/ea_solution_data.h"
#include "zovp/multipoint/solver/ea_decoder.h"
#include "zovp/multipoint/solver/ea_model.h"
#include "zovp/multipoint/solver/ea_pool_operators.h"
#include "zovp/multipoint/solver/ea_solver.h"
#include "zovp/search/restart/learners.h"
#include "zovp/solver/allocators.h"
#include "zovp/solver/cp.h"
#include "zovp/solver/solver.h"
#include "zovp/vars/int_handles.h"

namespace {

// A clonable value kept in the settings' extra entries, counting its clones.
class EaSolverTestValue : public KivKSRClonableObjectI {
public:
  // The counter belongs to the test and must outlive the value and its clones, since the value
  // keeps a bare pointer to it.
  EaSolverTestValue(KivGenAlloc* m, int* clones) : KivKSRClonableObjectI(m), clones_(clones) {}
  KivKSRClonableObjectI* makeClone(KivGenAlloc* m) const override {
    // The clone receives the same counter pointer, so a clone made from a clone adds to the same
    // total.
    ++*clones_;
    return new (m) EaSolverTestValue(m, clones_);
  }

private:
  int* clones_;
};

// An evolvable encoding whose distance is the difference of the solutions' stored fail counts.
class EaSolverTestEncoding : public KivEAEvolvableEncodingI {
public:
  // The gene count is the one input a test can vary; the mutation rate under the constant kind is
  // derived from it, so 8 genes give a rate of 1/8.
  EaSolverTestEncoding(KivGenAlloc* m, std::int64_t genes) : KivEAEvolvableEncodingI(m, "enc"), genes_(genes) {}
  // The tests using this encoding register an engine by hand or need none, so extraction yields
  // nothing.
  ZovEAEncodingI* extract(KivKSREASolverI*) override { return nullptr; }
  // The five operator makers return empty handles: they satisfy the interface, but no search can
  // breed offspring with this encoding.
  KivKSRPoolOperator makeRandomOperator(KivGenAlloc*) override { return {}; }
  KivKSRPoolOperator makeMutationOperator(KivGenAlloc*) override { return {}; }
  KivKSRPoolOperator makeCrossoverOperator(KivGenAlloc*) override { return {}; }
  KivKSRPoolOperator makeLamarckOperator(KivGenAlloc*) override { return {}; }
  KivKSRPoolOperator makeSynthesizeOperator(KivGenAlloc*, std::int64_t) override { return {}; }
  void prepareSolution(KivKSREASolverI*, KivSolutionI*, bool) override {}
  KivKSRGoalI* makeExecuteGoal(KivKSREASolverI*) override { return nullptr; }
  void displaySolution(std::ostream&, KivSolutionI*) const override {}
  std::int64_t getNumberOfGenes(KivKSREASolverI*) const override { return genes_; }
  // Both solutions must carry attached solution data, as the fail counts are read from it without
  // a null check. Fail counts 6 and 9 give 3.0, in either argument order, and equal counts give 0.
  // A test can therefore place solutions on a line and predict the closest one.
  double distance(KivSolutionI* a, KivSolutionI* b) const override {
    return std::fabs(
        static_cast<double>(KivKSREASolutionDataI::get(a)->failCount - KivKSREASolutionDataI::get(b)->failCount));
  }
  std::int64_t getGenomeSize(KivSolutionI*) const override { return 0; }

private:
  std::int64_t genes_;
};

// A factory making the test encoding, or none.
class EaSolverTestFactory : public KivEAEncodingFactoryI {
public:
  EaSolverTestFactory(KivGenAlloc* m, bool makes) : KivEAEncodingFactoryI(m, "factory"), makes_(makes) {}
  // The product lives on the allocator passed in, not on the factory's own one. A null result
  // stands for a factory that finds nothing to encode, which the run configuration must accept.
  KivEAEncodingI* makeEncoding(KivGenAlloc* allocator, void*, const KivCP&) override {
    return makes_ ? new (allocator) EaSolverTestEncoding(allocator, 8) : nullptr;
  }

private:
  bool makes_;
};

// Member order matters here: the environment precedes the CP handle built on it, and the counting
// allocator precedes the settings that allocate from it. Members are destroyed in reverse, so the
// settings are gone before their allocator.
struct EaSolverSetup {
  MpEnv guard;
  KivCP cp{guard.env};
  KivCPI* solver = cp.getImpl();
  MpCountingAlloc alloc;
  // The destructor body runs before the members are destroyed, so the solver ends while its
  // environment still exists.
  ~EaSolverSetup() { cp.end(); }
  KivKSREASettings settings{&alloc};
  // The settings start without a solver; an evolutionary solver built from them finds it through
  // this field.
  EaSolverSetup() { settings.cp = solver; }
  // Runs the body as the goal of a nested search (restored afterwards); true when it succeeded.
  bool inSearch(const std::function<void()>& body) {
    ZovManagerI* m = solver->getManager();
    // The body is captured by reference, which is sufficient because the solve finishes before
    // this method returns. The final argument asks for the state to be restored, so trailed
    // changes made by the body are undone on return.
    return m->solve(ZovMakeActionGoal(m, "EaSolverTestBody",
                                      [&body](ZovManagerI*) -> ZovKSRGoalI* {
                                        body();
                                        // No follow-up goal is returned, so the search succeeds as
                                        // soon as the body has run without failing or throwing.
                                        return nullptr;
                                      }),
                    true);
  }
};

// Turns the outcome of a call into text that can be compared: the message of a KivException, or
// "none" when nothing was thrown. An exception of another type passes through and fails the test.
std::string eaSolverTestMessage(const std::function<void()>& f) {
  try {
    f();
  } catch (const KivException& e) {
    return e.getMessage();
  }
  return "none";
}

// The settings and their copy live in nested scopes so that both are destroyed before the last
// line looks at the allocator. An entry added to the first list needs its expected value at the
// same position of the second.
TEST(MultipointEaSettingsTest, DefaultsAndCopyKeepEveryFieldAndCloneTheExtraEntries) {
  MpCountingAlloc alloc;
  int clones = 0;
  {
    KivKSREASettings s(&alloc);
    const std::vector<std::pair<const char*, double>> numbers = {
        {"allowDuplicates", static_cast<double>(s.allowDuplicates)},
        {"offspringPercentage", s.offspringPercentage},
        {"populationSize", static_cast<double>(s.populationSize)},
        {"maxGenerations", static_cast<double>(s.maxGenerations)},
        {"restartPercentage", s.restartPercentage},
        {"birthsPerGeneration", static_cast<double>(s.birthsPerGeneration)},
        {"useMutation", static_cast<double>(s.useMutation)},
        {"bestSolutionsCapacity", static_cast<double>(s.bestSolutionsCapacity)},
        {"usePareto", static_cast<double>(s.usePareto)},
        {"selectionSize", static_cast<double>(s.selectionSize)},
        {"precedenceFromEnd", static_cast<double>(s.precedenceFromEnd)},
        {"operatorReward", s.operatorReward},
        {"encodingPercentage", s.encodingPercentage},
        {"monitorBits", static_cast<double>(s.getMonitorBits())},
    };
    // The values pair with the names above by index. 9007199254740991 is 2^53 - 1, so its
    // conversion to double is exact and plain equality holds.
    const std::vector<double> expected = {0, 0, 30, 9007199254740991.0, 100, 1, 1, 1, 1, 1, 1, 1.0, 100, 35};
    for (std::size_t i = 0; i < numbers.size(); ++i) EXPECT_EQ(numbers[i].second, expected[i]) << numbers[i].first;
    // The acceptable objective range is unbounded on both sides by default, so these two cannot
    // join the table of finite numbers.
    EXPECT_EQ(s.acceptableObjectiveValue, std::numeric_limits<double>::infinity());
    EXPECT_EQ(s.minAcceptableObjectiveValue, -std::numeric_limits<double>::infinity());
    EXPECT_STREQ(s.tournamentKind, "QLearning");
    EXPECT_STREQ(s.evaluatorKindOverride, "");
    const std::vector<std::string> kinds = {"QLearning", "QLearning", "QLearning", "Constant",  "Constant", "Constant",
                                            "QLearning", "QLearning", "QLearning", "QLearning", "Constant"};
    // The table must hold at least as many texts as there are kinds, because operator[] on a
    // vector does not check the index. A new kind needs a row here.
    for (int k = 0; k < static_cast<int>(KivEAKindText::Count); ++k) EXPECT_EQ(s.kindTexts[k], kinds[k]) << k;

    EaSolverTestFactory factory(&alloc, false);
    s.encodingFactories.push(&factory);
    s.populationSize = 7;
    // Setting the flag at index 3 adds 16 to the default mask of 35, so the copy is expected to
    // report 35 | 16 = 51. The index is not the bit position, which would have given 8.
    s.monitorFlags[3] = 1;
    s.tournamentKind = "5";
    s.extraEntries.push({"x", new (&alloc) EaSolverTestValue(&alloc, &clones)});
    {
      KivKSREASettings copy(&alloc, s);
      EXPECT_EQ(copy.populationSize, 7);
      EXPECT_EQ(copy.getMonitorBits(), 35 | 16);
      EXPECT_STREQ(copy.tournamentKind, "5");
      ASSERT_EQ(copy.encodingFactories.getSize(), 1);
      // Factories are shared between original and copy: the same pointer is expected. Extra
      // entries behave differently and are cloned, as the next checks show.
      EXPECT_EQ(copy.encodingFactories.at(0), &factory);
      ASSERT_EQ(copy.extraEntries.getSize(), 1);
      EXPECT_NE(copy.extraEntries.at(0).value, s.extraEntries.at(0).value);
      // A single clone for a single entry shows that copying does not clone twice through some
      // intermediate list.
      EXPECT_EQ(clones, 1);
      // The test deletes the cloned value itself, and the original one after it. Both have to go
      // before the allocator balance is read.
      delete copy.extraEntries.at(0).value;
    }
    delete s.extraEntries.at(0).value;
  }
  // Zero bytes held means that the settings, their copy and both values gave back what they took.
  EXPECT_EQ(alloc.held, 0);
}

TEST(MultipointEaSolverTest, ConstructionStateComponentTableAndReleaseOfItsObjects) {
  EaSolverSetup s;
  EaSolverTestEncoding encoding(&s.alloc, 3);
  // The baseline is read after the fixture and the encoding exist, so the comparison at the end
  // covers the evolutionary solver and what was made after it.
  const long long before = s.alloc.held;
  auto* ea = new (&s.alloc) KivKSREASolverI(&s.alloc, s.settings);
  // The -1 values mark counters and measures that have not started yet, which keeps them apart
  // from a real 0 such as the first generation.
  EXPECT_EQ(ea->generation, -1);
  EXPECT_EQ(ea->restartCount, -1);
  EXPECT_EQ(ea->logSearchSpaceAtDecode, -1.0);
  EXPECT_EQ(ea->failsAtCompletionStart, -1);
  EXPECT_EQ(ea->synthOperatorIndex, -1);
  EXPECT_NE(ea->populationListener, nullptr);
  EXPECT_EQ(ea->getSolver(), s.solver);
  EXPECT_FALSE(ea->isParetoMode());
  // Pareto mode needs more than the usePareto setting, which is 1 by default: the mode is off
  // until an objective is marked open.
  ea->objectiveOpen = 1;
  EXPECT_TRUE(ea->isParetoMode());

  // The two lookups differ on an unregistered encoding: getComponent throws, findComponent returns
  // null. Code that may run before extraction has to use the second.
  EXPECT_EQ(eaSolverTestMessage([&] { ea->getComponent(&encoding); }), "EA: NotExtractedException");
  EXPECT_EQ(ea->findComponent(&encoding), nullptr);
  // A minimal engine with empty propagation, needed because the component table maps a model
  // encoding to an engine object. It sits on the stack and outlives the solver, which is deleted
  // earlier in this test.
  struct Engine : ZovEAEncodingI {
    using ZovEAEncodingI::ZovEAEncodingI;
    void post() override {}
    void propagate() override {}
  } engine(s.solver->getManager(), &encoding);
  // Registers the pair by hand, in place of an extraction.
  ea->setComponent(&encoding, &engine);
  EXPECT_EQ(ea->getComponent(&encoding), &engine);
  EXPECT_EQ(engine.getModelComponent(), &encoding);

  // The pools go with the solver, their listeners told of it.
  ea->population = new (&s.alloc) KivKSRSolutionPoolI(&s.alloc);
  ea->population->addListener(ea->populationListener);
  KivSolutionI* member = KivKSREASolutionDataI::makeSolution(&s.alloc);
  ea->population->add(member);
  // The count was raised by the listener attached above, not by the pool, so a pool without that
  // listener leaves it alone.
  EXPECT_EQ(ea->newSolutionCount, 1);
  // The pool is emptied before the member is deleted, so that it does not keep a pointer to a
  // destroyed solution when the solver releases it.
  ea->population->clear();
  delete member;
  // Two calls must give the same pool, since callers fill and read it through separate calls.
  EXPECT_EQ(ea->getPartialSolutions(), ea->getPartialSolutions());
  EXPECT_TRUE(ea->isSynthesizePoolEmpty());
  delete ea;
  EXPECT_EQ(s.alloc.held, before);
}

// The current evolutionary solver is saved on the trail: a nested search that sets it leaves the
// old one behind; the learner host and the allele context follow it.
TEST(MultipointEaSolverTest, CurrentSolverSlotIsRestoredOnBacktrackAndServesLearnersAndAlleles) {
  EaSolverSetup s;
  auto* ea = new (&s.alloc) KivKSREASolverI(&s.alloc, s.settings);
  // Without a current solver the lookups give null, and the allele context has null counters,
  // instead of raising an error.
  EXPECT_EQ(KivCurrentEASolver(s.solver), nullptr);
  EXPECT_EQ(KivEALearnerHostOf(s.solver), nullptr);
  EXPECT_EQ(KivEAAlleleContextOf(s.solver).counters, nullptr);
  bool ran = s.inSearch([&] {
    KivSetCurrentEASolver(s.solver, ea);
    EXPECT_EQ(KivCurrentEASolver(s.solver), ea);
    // The cast makes both sides the same pointer type; a base-class pointer may differ in address
    // from the derived one.
    EXPECT_EQ(KivEALearnerHostOf(s.solver), static_cast<KivEALearnerHostI*>(ea));
    const KivAlleleContext context = KivEAAlleleContextOf(s.solver);
    EXPECT_EQ(context.counters, ea->getGeneCounters());
    // A successful execution that lowered the measure counts as reducing, one that did not as
    // intron, a failure as failing.
    const double before = KivAlleleSearchMeasure(s.solver) + 1.0;
    KivCountAlleleExecution(context, true, before);
    KivCountAlleleExecution(context, true, KivAlleleSearchMeasure(s.solver));
    KivCountAlleleExecution(context, false, before);
  });
  EXPECT_TRUE(ran);
  // The slot went back to empty with the search, while the three counts read next survive it: the
  // counters are not part of the restored state.
  EXPECT_EQ(KivCurrentEASolver(s.solver), nullptr);
  EXPECT_EQ(ea->getReducingGeneCount(), 1);
  EXPECT_EQ(ea->getIntronGeneCount(), 1);
  EXPECT_EQ(ea->getFailingGeneCount(), 1);
  ea->clearGeneCounters();
  EXPECT_EQ(ea->getReducingGeneCount() + ea->getIntronGeneCount() + ea->getFailingGeneCount(), 0);
  delete ea;
}

// Every ending order: the evolutionary solver, the CP solver and the environment.
TEST(MultipointEaSolverTest, EndingOrdersOfEaSolverSolverAndEnvironment) {
  // The first order checks the emptied slot; the other two have no expectation of their own and
  // pass by ending without a crash or an error.
  for (int order = 0; order < 3; ++order) {
    // Held by pointer so that the environment can be ended at a chosen moment, not at the close of
    // the scope.
    auto guard = std::make_unique<MpEnv>();
    KivCP cp(guard->env);
    KivCPI* solver = cp.getImpl();
    ZovSolveAlloc* alloc = solver->getSolveAlloc();
    // Settings and solver both live on the CP solver's own allocator, which ties their memory to
    // that solver when nobody deletes them.
    auto* settings = new (alloc) KivKSREASettings(alloc);
    settings->cp = solver;
    auto* ea = new (alloc) KivKSREASolverI(alloc, *settings);
    // Filling the slot is what makes the order matter: whichever side ends first must cope with
    // the link to the other.
    solver->setCurrentEASolver(ea);
    ea->population = new (alloc) KivKSRSolutionPoolI(alloc, "population");
    if (order == 0) {  // the EA solver first: it leaves the slot empty
      delete ea;
      delete settings;
      EXPECT_EQ(solver->getCurrentEASolver(), nullptr);
      cp.end();
    } else if (order == 1) {  // the solver ends; the EA solver's memory goes with the solve allocator
      cp.end();
    }
    guard.reset();  // order 2: the environment ends the solver
  }
}

TEST(MultipointEaModelTest, CompletionGoalOfNoneOneAndSeveralAlternatives) {
  EaSolverSetup s;
  ZovManagerI* m = s.solver->getManager();
  // An empty list still has to give a completion goal, but there is no choice to learn, hence no
  // learner table.
  KivEAModelI* none = KivMakeEAModel(s.solver, {});
  ASSERT_NE(none->getSettings()->completionGoal, nullptr);
  EXPECT_EQ(none->getSettings()->learners, nullptr);
  ZovKSRGoalI* a = ZovGoalTrue(m);
  a->setName("a");
  ZovKSRGoalI* b = ZovGoalTrue(m);
  b->setName("b");
  // Left unnamed on purpose: the learner has to invent a name for it from its position, "goal#2"
  // for index 2.
  ZovKSRGoalI* third = ZovGoalTrue(m);
  // A lone alternative is used directly, without a choice wrapped around it, so the same pointer
  // comes back.
  EXPECT_EQ(KivMakeEAModel(s.solver, {a})->getSettings()->completionGoal, a);
  KivEAModelI* three = KivMakeEAModel(s.solver, {a, b, third});
  ASSERT_NE(three->getSettings()->learners, nullptr);
  KivLearnerI* learner = three->getSettings()->learners->find("goal");
  ASSERT_NE(learner, nullptr);
  EXPECT_EQ(learner->getNames(), (std::vector<std::string>{"a", "b", "goal#2"}));
  // The learned values are the positions of the alternatives, 0 to 2, in the order in which they
  // were passed.
  EXPECT_EQ(learner->getValues(), (std::vector<double>{0, 1, 2}));
  // Running the completion goal runs one of the alternatives (the model is made in the search:
  // a search starts on an empty solve allocator).
  EXPECT_TRUE(
      m->solve(ZovMakeActionGoal(m, "EaSolverTestModel",
                                 [&](ZovManagerI*) -> ZovKSRGoalI* {
                                   return KivMakeEAModel(s.solver, {a, b, third})->getSettings()->completionGoal;
                                 }),
               true));
  // One null alternative is enough to refuse the list, even beside a valid goal; a null solver
  // raises its own handle error.
  EXPECT_EQ(eaSolverTestMessage([&] { KivMakeEAModel(s.solver, {a, nullptr}); }), "ZovGoal: using empty handle");
  EXPECT_EQ(eaSolverTestMessage([&] { KivMakeEAModel(nullptr, {}); }), "KivCP: using empty handle");
}

TEST(MultipointEaModelTest, ModelReadsTheMultiPointParameters) {
  EaSolverSetup s;
  // Catching here turns a solver exception, for instance over a parameter value, into a failure
  // that shows the solver's message.
  try {
    s.solver->restoreParameterValue(ZovParamMultiPointNumberOfSearchPoints, 12);
    s.solver->restoreParameterValue(ZovParamMultiPointEncodingPercentage, 40);
    s.solver->restoreParameterValue(ZovParamMultiPointUseParetoComparator, 0);
    // The parameters are set before the model is made, because the settings take their values at
    // that point.
    KivKSREASettings* settings = KivMakeEAModel(s.solver, {})->getSettings();
    EXPECT_EQ(settings->populationSize, 12);
    EXPECT_EQ(settings->encodingPercentage, 40.0);
    EXPECT_EQ(settings->usePareto, 0);
    EXPECT_EQ(settings->traceLearners, 0);
    // The variable-encoding factory is the single encoding factory.
    ASSERT_EQ(settings->encodingFactories.getSize(), 1);
    EXPECT_NE(dynamic_cast<KivEAVarEncodingFactoryI*>(settings->encodingFactories.at(0)), nullptr);
  } catch (const KivException& e) {
    FAIL() << e.getMessage();
  }
}

// The fail ladders start from three times the model size, capped by the maximum and raised to 32,
// and are halved while the result is at least 32. Size 34 gives 102 and 51, as 25.5 is too small;
// size 21 gives 63 alone, as 31.5 is too small; size 0 gives 32. With size 1000 and maximum 100,
// the start is 100 and the ladder 100, 50.
TEST(MultipointEaModelTest, ValueLadders) {
  struct Case {
    std::int64_t modelSize;
    std::int64_t maximum;
    std::vector<double> ladder;
  };
  const std::vector<Case> cases = {
      {1000, 1024, {1024, 512, 256, 128, 64, 32}},
      {1000, 40, {40}},
      {1000, 0, {32}},
      {34, 1024, {102, 51}},
      {21, 1024, {63}},
      {0, 1024, {32}},
      {1000, 100, {100, 50}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(KivEAValueLadders::failLimit(c.modelSize, c.maximum), c.ladder) << c.modelSize << " " << c.maximum;
  const std::vector<double> mutation = KivEAValueLadders::mutation();
  // Asserted, not just expected, because front() and back() are undefined on an empty vector.
  ASSERT_EQ(mutation.size(), 10u);
  EXPECT_DOUBLE_EQ(mutation.front(), std::exp(-10.0));
  EXPECT_DOUBLE_EQ(mutation.back(), std::exp(-1.0));
  EXPECT_DOUBLE_EQ(KivEAValueLadders::crossover().back(), 0.5);
  EXPECT_DOUBLE_EQ(KivEAValueLadders::crossover().front(), 0.05);
  EXPECT_DOUBLE_EQ(KivEAValueLadders::tenths().back(), 1.0);
}

// A kind text that is a number gives a constant, a known word gives the matching evaluator, and
// other text is an error. The override "Random" replaces both a word and a number, whereas the
// override "7" changes neither: "QLearning" still learns and "0.25" still gives 0.25.
TEST(MultipointEaModelTest, KindTextsGiveNumbersConstantsRandomOrLearnedValues) {
  EaSolverSetup s;
  KivEAModelI* model = KivMakeEAModel(s.solver, {});
  KivKSREASettings* settings = model->getSettings();
  // This evaluator is handed in as the answer for the "Constant" kind. Its value of 0.5 differs
  // from the 0.25 in the cases, so the two cannot be confused.
  KivKSREvaluatorI<KivCP>* constant = KivConstantSolverEvaluator::create(&s.alloc, 0.5);
  const std::vector<double> ladder = {1.0, 2.0, 3.0};
  struct Case {
    const char* override;
    const char* kind;
    const char* expected;  // class name, or the error text
  };
  const std::vector<Case> cases = {
      {"", "0.25", "KivConstantSolverEvaluatorI"},
      {"", "abc", "EA: UnknownParameterEvaluatorException"},
      {"", "Constant", "constant"},
      {"", "Random", "KivEvaluateRandomElementI"},
      {"", "QLearning", "KivEASolverLearnerEvaluatorI"},
      {"Random", "QLearning", "KivEvaluateRandomElementI"},
      {"Random", "0.25", "KivEvaluateRandomElementI"},
      {"7", "QLearning", "KivEASolverLearnerEvaluatorI"},
      {"7", "0.25", "KivConstantSolverEvaluatorI"},
  };
  int learned = 0;
  for (const Case& c : cases) {
    settings->evaluatorKindOverride = c.override;
    std::string got;
    // A fresh name for each case keeps the learners apart in the shared table, so the lookup below
    // finds the one made by this case.
    const std::string name = "v" + std::to_string(learned++);
    try {
      KivKSREvaluatorI<KivCP>* e = model->makeEvaluator(settings, s.solver, name.c_str(), c.kind, ladder, constant);
      // Identity is tested before the class name, to tell the evaluator that was passed in from a
      // constant made for a number.
      got = e == constant ? "constant" : e->getClassName();
      if (got == "KivConstantSolverEvaluatorI") {
        EXPECT_EQ(e->evaluate(s.cp, nullptr, nullptr), 0.25);
      }
      if (got == "KivEvaluateRandomElementI") {
        // The draw is random, so the test accepts whichever ladder value comes out and does not
        // depend on a seed.
        const double v = e->evaluate(s.cp, nullptr, nullptr);
        EXPECT_TRUE(v == 1.0 || v == 2.0 || v == 3.0) << v;
      }
      if (got == "KivEASolverLearnerEvaluatorI") {
        KivLearnerI* l = settings->learners->find(name.c_str());
        ASSERT_NE(l, nullptr);
        // Learner entries are named after the value with six decimals, so 1.0 appears as
        // "v5=1.000000" for the evaluator v5.
        EXPECT_EQ(l->getNames(),
                  (std::vector<std::string>{name + "=1.000000", name + "=2.000000", name + "=3.000000"}));
      }
    } catch (const KivException& e) {
      // An error text takes the place of the class name, which lets failing and working cases
      // share one table.
      got = e.getMessage();
    }
    EXPECT_EQ(got, c.expected) << c.override << " " << c.kind;
  }
  // The last case left "7" in the override; clearing it makes the next result depend on the ladder
  // alone.
  settings->evaluatorKindOverride = "";
  // With a single ladder value there is nothing to learn, so even the "QLearning" kind gives a
  // constant, here 40.
  KivKSREvaluatorI<KivCP>* single = model->makeEvaluator(settings, s.solver, "one", "QLearning", {40.0}, constant);
  EXPECT_STREQ(single->getClassName(), "KivConstantSolverEvaluatorI");
  EXPECT_EQ(single->evaluate(s.cp, nullptr, nullptr), 40.0);
  delete constant;
}

TEST(MultipointEaModelTest, ConfigurationOfARunAndTheTournamentKinds) {
  EaSolverSetup s;
  s.solver->setParameterValue(ZovParamMultiPointMaximumFailLimit, 40);
  KivEAModelI* model = KivMakeEAModel(s.solver, {});
  // The variable-encoding factory finds no variable in an empty model: no settings.
  EXPECT_EQ(model->configureForPartialAssignment(s.solver), nullptr);
  EaSolverTestFactory none(&s.alloc, false);
  // The factory is swapped in place, so the list keeps one entry and the model needs no rebuilding
  // between the steps. Both test factories stay alive until the test ends.
  model->getSettings()->encodingFactories.at(0) = &none;
  EXPECT_EQ(model->configureForPartialAssignment(s.solver), nullptr);  // no encoding
  EaSolverTestFactory makes(&s.alloc, true);
  model->getSettings()->encodingFactories.at(0) = &makes;

  struct Case {
    const char* kind;
    const char* expected;  // class of the tournament evaluator, "roulette", or the error
  };
  // An empty text and the unknown word "tiny" both mean roulette, seen as a null tournament size.
  // Unknown text is thus accepted here, unlike in makeEvaluator, which raises an error for "abc".
  // "EA" is refused with an error of its own.
  const std::vector<Case> cases = {
      {"", "roulette"},
      {"5", "KivConstantSolutionPoolEvaluatorI"},
      {"QLearning", "KivMultEvaluatorI<KivObject>"},
      {"EA", "MultiPoint search: cannot encode tournament size"},
      {"tiny", "roulette"},
  };
  for (const Case& c : cases) {
    model->getSettings()->tournamentKind = c.kind;
    std::string got;
    try {
      KivKSREASettings* run = model->configureForPartialAssignment(s.solver);
      ASSERT_NE(run, nullptr);
      // A run gets settings of its own, so what is filled in for it, such as encoding and decoder,
      // does not end up in the model's settings.
      EXPECT_NE(run, model->getSettings());
      EXPECT_EQ(run->cp, s.solver);
      ASSERT_NE(run->encoding, nullptr);
      ASSERT_NE(run->decoder, nullptr);
      // Decoder and encoding must belong together, as the decoder works on solutions laid out by
      // that encoding.
      EXPECT_EQ(run->decoder->getEncoding(), run->encoding);
      EXPECT_EQ(run->birthsPerGeneration, 1);
      // The fail ladder of an empty model is raised to 32 whatever the maximum: one value, a
      // constant.
      ASSERT_NE(run->failLimit, nullptr);
      EXPECT_EQ(run->failLimit->evaluate(s.cp, nullptr, nullptr), 32.0);
      auto* evolvable = static_cast<KivEAEvolvableEncodingI*>(run->encoding);
      EXPECT_NE(evolvable->mutationRate, nullptr);
      EXPECT_NE(evolvable->crossoverRate, nullptr);
      EXPECT_NE(evolvable->learningRate, nullptr);
      EXPECT_EQ(run->bestImp, nullptr);  // no objective
      got = run->tournamentSize ? run->tournamentSize->getClassName() : "roulette";
      if (std::string(c.kind) == "5") {
        // The constant needs no members to work on, but its evaluate call takes a pool; the handle
        // does not own the pool, so the test deletes it.
        KivKSRSolutionPool pool(&s.alloc, "p");
        EXPECT_EQ(run->tournamentSize->evaluate(pool, nullptr, nullptr), 5.0);
        delete pool.getImpl();
      }
    } catch (const KivException& e) {
      got = e.getMessage();
    }
    EXPECT_EQ(got, c.expected) << c.kind;
  }
  // With the constant kind, the mutation rate is 1 / the number of genes of the encoding in the
  // running search (everything made in the search: a search starts on an empty solve allocator).
  EXPECT_TRUE(s.inSearch([&] {
    KivEAModelI* inner = KivMakeEAModel(s.solver, {});
    inner->getSettings()->encodingFactories.at(0) = &makes;
    inner->getSettings()->setKindText(KivEAKindText::Mutate, "Constant");
    KivKSREASettings* run = inner->configureForPartialAssignment(s.solver);
    auto* ea = new (&s.alloc) KivKSREASolverI(&s.alloc, *run);
    // The solver has to be in the slot before the rate is evaluated, since the rate asks the
    // encoding of the running search for its gene count.
    KivSetCurrentEASolver(s.solver, ea);
    EXPECT_DOUBLE_EQ(
        static_cast<KivEAEvolvableEncodingI*>(run->encoding)->mutationRate->evaluate(s.cp, nullptr, nullptr), 1.0 / 8);
    ea->getSettings().encoding = nullptr;  // made on the solve allocator, not owned here
    delete ea;
  }));
}

// The propagation limit of a completion search: the factor times the model size; -1 is 30 with
// intervals and no limit with integer variables alone.
TEST(MultipointEaCompletionTest, PropagationLimitFactor) {
  // The expected limits follow from the model size: with intervals it is 3, so factor -1 gives 90
  // and factor 5 gives 15; without them it is 2, so factor 2 gives 4. A factor of 0 gives a limit
  // of 0, which is not the same as the -1 for no limit.
  struct Case {
    bool intervals;
    double factor;
    std::int64_t timesModelSize;  // -1: no limit
  };
  const std::vector<Case> cases = {{true, -1, 30}, {false, -1, -1}, {false, 2, 2}, {true, 0, 0}, {true, 5, 5}};
  for (const Case& c : cases) {
    MpEnv guard;
    KivModel model(guard.env);
    KivIntVar x(guard.env, 0, 10, "x"), y(guard.env, 0, 10, "y");
    model.add(x + y >= 3);
    if (c.intervals) {
      KivIntervalVar a(guard.env, "a");
      a.getImpl()->setBoundMin(KivIntervalVarI::StartMin, 0);
      model.add(a);
    }
    KivCP cp(guard.env);
    cp.getImpl()->extract(model.getImpl());
    cp.getImpl()->restoreParameterValue(ZovParamMultiPointPropagationLimitFactor, c.factor);
    const std::int64_t size = KivEAModelSize(cp.getImpl());
    // Two integer variables make a size of 2, and the interval variable adds one more; the
    // constraint does not count.
    EXPECT_EQ(size, c.intervals ? 3 : 2);
    EXPECT_EQ(KivEACompletionPropagationLimit(cp.getImpl()), c.timesModelSize < 0 ? -1 : c.timesModelSize * size)
        << c.intervals << " " << c.factor;
    cp.end();
  }
}

// Feasible solutions first.
class EaSolverTestFeasibleFirst : public KivKSRComparatorI<KivSolution> {
public:
  // No allocator is passed because the comparator lives on the stack of the test that uses it.
  EaSolverTestFeasibleFirst() : KivKSRComparatorI<KivSolution>(nullptr) {}
  using KivKSRComparatorI<KivSolution>::compare;
  int compare(const KivSolution& a, const KivSolution& b, void*, KivKSRCacheSet*) const override {
    const bool fa = KivKSREASolutionDataI::get(a.getImpl())->feasible;
    const bool fb = KivKSREASolutionDataI::get(b.getImpl())->feasible;
    // A negative result ranks the first argument ahead. Two solutions with equal feasibility tie,
    // which leaves their order to the pool.
    return fa == fb ? 0 : (fa ? -1 : 1);
  }
};

// The evolutionary solver, decoder and encoding stay null until make() runs, so the destructor has
// to work for a fixture that never entered a search.
struct EaCompletionSetup {
  MpEnv guard;
  KivModel model{guard.env};
  std::vector<KivIntVar> vars;
  KivCP cp{guard.env};
  KivCPI* solver = nullptr;
  KivKSREASolverI* ea = nullptr;
  KivEAIncompleteDecoderI* decoder = nullptr;
  EaSolverTestEncoding* encoding = nullptr;
  explicit EaCompletionSetup(int n) {
    for (int i = 0; i < n; ++i) {
      vars.emplace_back(guard.env, 0, 3);
      // The constraint holds for the whole domain 0 to 3. It is there to bring the variable into
      // the model, and it prunes nothing.
      model.add(vars.back() >= 0);
    }
    solver = cp.getImpl();
    solver->extract(model.getImpl());
  }
  ~EaCompletionSetup() {
    if (ea) {
      // The encoding came from the solve allocator, so the link is cut before the solver is
      // deleted, and the delete does not reach it.
      ea->getSettings().encoding = nullptr;
      delete ea;
    }
    cp.end();
  }
  // The EA solver and decoder of a run whose completion goal is the given one (made in the
  // search, on the solve allocator of the running solve).
  void make(ZovKSRGoalI* completion) {
    KivGenAlloc* alloc = solver->getSolveAlloc();
    KivKSREASettings settings(alloc);
    settings.cp = solver;
    settings.completionGoal = completion;
    // The limit of 30 is what the monitor of the incomplete search reports back in a later test.
    settings.failLimit = KivConstantSolverEvaluator::create(alloc, 30);
    encoding = new (alloc) EaSolverTestEncoding(alloc, 4);
    settings.encoding = encoding;
    ea = new (alloc) KivKSREASolverI(alloc, settings);
    // The decoder needs the address of the solver's own settings, not of the local ones, which end
    // with this method. That is why it is made after the solver and put into the settings
    // afterwards.
    decoder = new (alloc) KivEAIncompleteDecoderI(alloc, encoding, &ea->getSettings());
    ea->getSettings().decoder = decoder;
    KivSolution partial(guard.env);
    for (const KivIntVar& v : vars) partial.add(v);
    // Partial and complete template are the same solution here, so a decoded partial assignment
    // has the same variables as a complete one.
    ea->partialTemplate = partial.getImpl();
    ea->completeTemplate = partial.getImpl();
    solver->setCurrentEASolver(ea);
  }
};

// The stored record of a partial solution: 3 bound and 1 unbound variables give a completion of
// 0.75 of the model.
TEST(MultipointEaCompletionTest, StoredPartialSolutionRecordsTheCompletionMeasures) {
  EaCompletionSetup s(4);
  KivSolutionI* stored = nullptr;
  try {
    EXPECT_TRUE(s.solver->getManager()->solve(
        ZovMakeActionGoal(s.solver->getManager(), "EaSolverTestFix",
                          [&](ZovManagerI*) -> ZovKSRGoalI* {
                            s.make(nullptr);
                            // Fails are counted from this mark, so with no fail in between the
                            // stored record shows 0, whatever the solver had counted before.
                            s.ea->failsAtCompletionStart = s.solver->getNumberOfFails();
                            s.ea->feasible = 0;
                            // Three of the four variables are bound; the fourth keeps its domain 0
                            // to 3 and is counted as unbound.
                            for (KivInt i = 0; i < 3; ++i) s.solver->getIntVar(s.vars[i].getImpl())->setValue(1);
                            // The clone goes on the environment's allocator, because the solution
                            // is read and deleted after the search has ended.
                            stored = KivKSREASolutionDataI::cloneSolution(s.ea->partialTemplate, s.guard.alloc());
                            // The record is attached first, as storing the partial solution writes
                            // its measures into it.
                            KivKSREASolutionDataI::attach(stored);
                            KivKSREASolutionDataI::storePartialSolution(stored, s.cp);
                            return nullptr;
                          }),
        true));
    const KivKSREASolutionDataI* data = KivKSREASolutionDataI::get(stored);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->boundVarCount, 3);
    EXPECT_EQ(data->unboundVarCount, 1);
    EXPECT_DOUBLE_EQ(static_cast<double>(data->boundVarCount) / (data->boundVarCount + data->unboundVarCount), 0.75);
    EXPECT_EQ(data->failCount, 0);
    EXPECT_FALSE(data->feasible);
    // The decoder gives the number of bound variables, 3, and not the ratio of 0.75.
    EXPECT_EQ(s.decoder->getCompletion(stored), 3);
    EXPECT_EQ(s.decoder->isFeasible(stored), 0);
    delete stored;
  } catch (const KivException& e) {
    FAIL() << e.getMessage();
  }
}

// A completion that fails at once keeps the starting assignment; one that succeeds keeps a
// feasible solution; with no partial solution either the decode fails.
TEST(MultipointEaCompletionTest, IncompleteSearchKeepsTheDeepestPartialAssignment) {
  // The loop index doubles as the expected feasibility: 0 runs a goal that fails, 1 a goal that
  // succeeds.
  for (int outcome = 0; outcome < 2; ++outcome) {
    EaCompletionSetup s(3);
    EaSolverTestFeasibleFirst feasibleFirst;
    ZovManagerI* m = s.solver->getManager();
    // The -1 starting values match none of the expected results, so the test also fails if the
    // reading goal was not reached.
    std::int64_t partials = -1;
    std::int64_t feasible = -1;
    std::int64_t searches = -1;
    std::int64_t completion = -1;
    std::int64_t failLimit = -1;
    const bool decoded = m->solve(
        ZovMakeActionGoal(
            m, "EaSolverTestDecode",
            [&](ZovManagerI*) -> ZovKSRGoalI* {
              ZovKSRGoalI* completionGoal = outcome == 0 ? ZovGoalFail(m) : ZovGoalTrue(m);
              s.make(completionGoal);
              // The comparator is a local declared before the solve, so it outlives the search
              // that uses it.
              s.ea->getPartialSolutions()->comparator = &feasibleFirst;
              auto* monitor = m->make<ZovKSRIncompleteSearchMonitorI>(s.ea, s.decoder);
              // A lambda that returns a goal can use the EXPECT macros but not the ASSERT ones,
              // which expand to a plain return.
              EXPECT_EQ(monitor->getFlags(), 35);
              EXPECT_EQ(monitor->getLastEvent(), 2);
              ZovKSRGoalI* g = ZovInvokeWithFailLimit(s.solver, completionGoal, s.ea->getSettings().failLimit, monitor);
              // The reset comes first in the conjunction, so the measures are clean when the
              // completion goal starts.
              g = ZovAnd(ZovEAResetCompletionMeasures(s.solver, s.ea), g);
              return ZovAnd(ZovKSRIncompleteSearch(s.solver, s.ea, g, monitor),
                            ZovMakeActionGoal(m, "EaSolverTestRead", [&, monitor](ZovManagerI*) -> ZovKSRGoalI* {
                              partials = s.ea->getPartialSolutions()->getSize();
                              KivSolutionI* first = s.ea->getPartialSolutions()->getSolution(0).getImpl();
                              feasible = s.decoder->isFeasible(first);
                              completion = s.decoder->getCompletion(first);
                              searches = s.ea->incompleteSearchCount;
                              failLimit = monitor->getFailLimit();
                              return nullptr;
                            }));
            }),
        true);
    // True for the failing goal as well: the incomplete search succeeds once it holds a partial
    // assignment, even an empty one.
    EXPECT_TRUE(decoded) << outcome;
    EXPECT_EQ(partials, 1) << outcome;
    EXPECT_EQ(feasible, outcome) << outcome;
    EXPECT_EQ(completion, 0) << outcome;  // nothing bound: the completion goals assign nothing
    EXPECT_EQ(searches, 1);
    EXPECT_EQ(failLimit, 30);
    // The stored partial solutions are ended here, while the solver that owns the pool still
    // exists.
    s.ea->getPartialSolutions()->endElements();
  }
}

// Offspring equal to a member are refused unless duplicates are allowed; a replaced member is the
// closest one, the best member being protected when it ranks first.
TEST(MultipointEaPoolOperatorsTest, AddOffspringAndReplaceParent) {
  EaCompletionSetup s(2);
  ZovManagerI* m = s.solver->getManager();
  EXPECT_TRUE(m->solve(
      ZovMakeActionGoal(m, "EaSolverTestPools",
                        [&](ZovManagerI*) -> ZovKSRGoalI* {
                          s.make(ZovGoalTrue(m));
                          KivGenAlloc* a = s.solver->getSolveAlloc();
                          // Makes a solution described by its fail count alone, which is what the
                          // test encoding measures distance by.
                          auto solution = [&](std::int64_t fails) {
                            KivSolutionI* x = KivKSREASolutionDataI::makeSolution(a);
                            KivKSREASolutionDataI::get(x)->failCount = fails;
                            return x;
                          };
                          s.ea->population = new (a) KivKSRSolutionPoolI(a, "population");
                          s.ea->archive = new (a) KivKSRSolutionPoolI(a, "archive");
                          s.ea->parents = new (a) KivKSRSolutionPoolI(a, "parents");
                          KivSolutionI* member = solution(10);
                          // The equal member sits in the archive and the population is empty, so a
                          // refusal shows that the archive is searched too.
                          s.ea->archive->add(member);
                          // The loop value also serves as the expected population size: 0 refuses
                          // the offspring and reports it, 1 lets it in and reports nothing.
                          for (std::int64_t allow : {0, 1}) {
                            s.ea->getSettings().allowDuplicates = allow;
                            s.ea->population->clear();
                            KivKSRSolutionPool offspring(a, "offspring");
                            offspring.getImpl()->add(solution(10));  // equal to the archived member
                            KivKSRAddOffspringToPopulationI add(a, s.ea);
                            KivSolution rejected;
                            const bool reported = add.select(rejected, offspring, nullptr, nullptr);
                            EXPECT_EQ(reported, allow == 0);
                            EXPECT_EQ(s.ea->population->getSize(), allow);
                            // Emptying the pool before deleting it leaves the offspring alive, as
                            // the population may hold it by now.
                            offspring.getImpl()->clear();
                            delete offspring.getImpl();
                          }
                          // Victims: distance is the difference of fail counts.
                          s.ea->getSettings().allowDuplicates = 1;
                          s.ea->population->clear();
                          KivSolutionI* p1 = solution(1);
                          KivSolutionI* p5 = solution(5);
                          KivSolutionI* p9 = solution(9);
                          for (KivSolutionI* p : {p1, p5, p9}) s.ea->population->add(p);
                          KivKSREASolverReplaceParentI replace(a, s.ea);
                          // Fail count 6 lies 5 from p1, 1 from p5 and 3 from p9, so p5 is the
                          // closest.
                          EXPECT_EQ(replace.findVictim(solution(6), s.ea->population),
                                    p5);  // equally ranked: the closest
                          EXPECT_EQ(replace.findVictim(solution(5), s.ea->population), p5);  // distance 0 at once
                          // Without a pool there is no victim, and the answer is null instead of
                          // an error.
                          EXPECT_EQ(replace.findVictim(solution(5), nullptr), nullptr);
                          // With the parents holding one candidate, a single offspring replaces it.
                          s.ea->parents->add(p9);
                          KivKSRSolutionPool one(a, "one");
                          KivSolutionI* child = solution(8);
                          one.getImpl()->add(child);
                          KivSolution selected;
                          // The selected solution is the member that was pushed out, p9, not the
                          // child that took its place.
                          EXPECT_TRUE(replace.select(selected, one, nullptr, nullptr));
                          EXPECT_EQ(selected.getImpl(), p9);
                          EXPECT_EQ(s.ea->population->lastIndexOf(p9), -1);
                          EXPECT_GE(s.ea->population->lastIndexOf(child), 0);
                          auto* clone = static_cast<KivKSREASolverReplaceParentI*>(replace.makeClone(a));
                          EXPECT_STREQ(clone->getClassName(), "KivKSREASolverReplaceParentI");
                          return nullptr;
                        }),
      true));
}

TEST(MultipointEaPoolOperatorsTest, InvokeGoalOperatorPartialFactoryAndTranslationContext) {
  EaCompletionSetup s(1);
  ZovManagerI* m = s.solver->getManager();
  EXPECT_TRUE(m->solve(
      ZovMakeActionGoal(m, "EaSolverTestOperator",
                        [&](ZovManagerI*) -> ZovKSRGoalI* {
                          s.make(ZovGoalTrue(m));
                          KivGenAlloc* a = s.solver->getSolveAlloc();
                          ZovKSRGoalI* goal = ZovGoalTrue(m);
                          // A model-side operator around a ready goal; it must be extracted into
                          // an engine operator before it can run.
                          auto* model = new (a) KivKSRIIMKivInvokeZovGoalOperatorI(a, goal);
                          EXPECT_STREQ(model->getDefaultName(), "KivInvokeZovGoalOperator");
                          ZovKSRPoolOperatorI* engine = KivKSRIIM::get(s.solver).extract(KivKSRPoolOperator(model));
                          EXPECT_STREQ(engine->getName(), "KivInvokeZovGoalOperator");
                          EXPECT_EQ(engine->getRequiredInput(3), -1);
                          // Operating hands back the very goal that was wrapped, so no copy is
                          // made on the way through extraction.
                          EXPECT_EQ(engine->operate(), goal);
                          EXPECT_EQ(engine->getPrototype(), nullptr);
                          EXPECT_EQ(engine->getModelOperator(), model);
                          // Repeated requests must lead to one translation context per solver;
                          // with a fresh one each time, what was extracted before would be lost.
                          EXPECT_EQ(KivKSRIIM::get(s.solver).getImpl(), KivKSRIIM::get(s.solver).getImpl());
                          EXPECT_EQ(KivKSRIIM::get(s.solver).getImpl()->getSolver(), s.solver);

                          KivEAPartialSolutionFactoryI factory(s.ea);
                          // With no stored partial solution the factory returns an empty handle,
                          // which callers have to test for.
                          EXPECT_EQ(factory.makeSolution().getImpl(), nullptr);
                          KivSolutionI* partial = KivKSREASolutionDataI::makeSolution(a);
                          s.ea->getPartialSolutions()->add(partial);
                          // The factory returns the stored solution itself, not a clone, so
                          // changes made through the result reach the pool.
                          EXPECT_EQ(factory.makeSolution(KivSolution(), s.solver).getImpl(), partial);
                          s.ea->getPartialSolutions()->clear();
                          delete partial;
                          return nullptr;
                        }),
      true));
}

// Fitness by two scores (lower is better on both, a member beats another when no worse on either
// and better on one).
class EaSolverTestScores : public KivKSRIsBetterThanComparatorI<KivSolution> {
public:
  EaSolverTestScores() : KivKSRIsBetterThanComparatorI<KivSolution>(nullptr) {}
  using KivKSRIsBetterThanComparatorI<KivSolution>::isBetterThan;
  bool isBetterThan(const KivSolution& a, const KivSolution& b, void*, KivKSRCacheSet*) const override {
    // Scores must be registered before a solution is compared, because at() throws for an unknown
    // key.
    auto x = scores.at(a.getImpl()), y = scores.at(b.getImpl());
    // (5,5) beats (6,6); (5,5) and (3,7) beat neither one the other, as each is better on one
    // score. The last condition keeps a solution from beating one with the same scores.
    return x.first <= y.first && x.second <= y.second && x != y;
  }
  std::map<KivSolutionI*, std::pair<int, int>> scores;
};

// Arrivals into "bestSolutions" under a capacity: each newcomer has its scores, its completion
// (solutions with the same completion are equal, having the same content) and its feasibility; the
// result and the pool afterwards (by the newcomers' letters, in pool order) are worked out by hand.
TEST(MultipointEaSolverTest, BestSolutionInsertionAndTrimming) {
  // The results in the table read as follows: 0, a member beats the newcomer; 1, an equal solution
  // is already there; 2, it was admitted beside members it does not beat; 3, the pool was empty or
  // it beat all members. Trimming comes after admission, so a result of 2 does not mean the
  // newcomer stayed: at capacity 1 the infeasible c gets 2 and the pool still reads "b".
  struct Arrival {
    char name;
    std::pair<int, int> score;
    std::int64_t completion;
    bool feasible;
    int result;
    std::string pool;
  };
  // Beyond the capacity, infeasible members leave first, in pool order, and the oldest feasible
  // ones follow. At capacity 2, a and c push out the infeasible b; when the feasible e arrives no
  // infeasible member is left, so a goes and "ce" remains.
  struct Case {
    const char* what;
    std::int64_t capacity;
    std::vector<Arrival> arrivals;
  } cases[] = {
      {"results 0 to 3",
       5,
       {{'a', {5, 5}, 0, true, 3, "a"},
        {'b', {6, 6}, 1, true, 0, "a"},
        {'c', {5, 5}, 0, true, 1, "a"},
        {'d', {5, 5}, 1, true, 2, "ad"},
        {'e', {3, 7}, 2, true, 2, "ade"},
        {'f', {4, 4}, 3, true, 2, "ef"},
        {'g', {3, 3}, 4, true, 3, "g"}}},
      // r beats p and equals q: p goes all the same, r is not added.
      {"equal to a later member",
       5,
       {{'p', {5, 5}, 0, true, 3, "p"}, {'q', {3, 7}, 1, true, 2, "pq"}, {'r', {4, 4}, 1, true, 1, "q"}}},
      {"the oldest go first",
       2,
       {{'a', {5, 5}, 0, true, 3, "a"},
        {'b', {3, 7}, 1, true, 2, "ab"},
        {'c', {7, 3}, 2, true, 2, "bc"},
        {'d', {4, 6}, 3, true, 2, "cd"},
        {'e', {2, 8}, 4, true, 2, "de"},
        {'f', {1, 1}, 5, true, 3, "f"}}},
      {"infeasible members first",
       2,
       {{'a', {5, 5}, 0, true, 3, "a"},
        {'b', {3, 7}, 1, false, 2, "ab"},
        {'c', {7, 3}, 2, true, 2, "ac"},
        {'d', {4, 6}, 3, false, 2, "ac"},
        {'e', {6, 4}, 4, true, 2, "ce"}}},
      // Only as many infeasible members leave as the capacity needs, in pool order.
      {"infeasible members in pool order",
       3,
       {{'a', {5, 5}, 0, false, 3, "a"},
        {'b', {3, 7}, 1, false, 2, "ab"},
        {'c', {7, 3}, 2, true, 2, "abc"},
        {'d', {4, 6}, 3, true, 2, "bcd"},
        {'e', {6, 4}, 4, false, 2, "cde"},
        {'f', {2, 8}, 5, true, 2, "cdf"}}},
      {"capacity 1",
       1,
       {{'a', {5, 5}, 0, true, 3, "a"},
        {'b', {3, 7}, 1, true, 2, "b"},
        {'c', {7, 3}, 2, false, 2, "b"},
        {'d', {2, 2}, 3, false, 3, "d"},
        {'e', {1, 3}, 4, false, 2, "e"},
        {'f', {3, 1}, 5, true, 2, "f"},
        {'g', {0, 9}, 6, true, 2, "g"}}},
  };
  for (const Case& c : cases) {
    EaSolverSetup s;
    EaSolverTestEncoding encoding(&s.alloc, 3);
    // The capacity is set before the solver is built from these settings.
    s.settings.bestSolutionsCapacity = c.capacity;
    auto* ea = new (&s.alloc) KivKSREASolverI(&s.alloc, s.settings);
    auto* decoder = new (&s.alloc) KivEAIncompleteDecoderI(&s.alloc, &encoding, &ea->getSettings());
    ea->getSettings().decoder = decoder;
    EaSolverTestScores scores;
    ea->fitness = &scores;
    ea->bestSolutions = new (&s.alloc) KivKSRSolutionPoolI(&s.alloc, "bestSolutions");
    std::map<KivSolutionI*, char> names;
    // Keeps the solutions that the pool refuses or drops, so that they can be deleted at the end.
    std::vector<KivSolutionI*> made;
    for (const Arrival& a : c.arrivals) {
      KivSolutionI* solution = KivKSREASolutionDataI::makeSolution(&s.alloc);
      made.push_back(solution);
      // The decoder reads completion from the bound count, so this sets the content by which two
      // solutions are judged equal.
      KivKSREASolutionDataI::get(solution)->boundVarCount = a.completion;
      KivKSREASolutionDataI::get(solution)->feasible = a.feasible;
      scores.scores[solution] = a.score;
      names[solution] = a.name;
      EXPECT_EQ(ea->insertBestSolution(solution), a.result) << c.what << ": " << a.name;
      std::string pool;
      for (std::int64_t i = 0; i < ea->bestSolutions->getSize(); ++i)
        pool += names.at(ea->bestSolutions->getSolution(i).getImpl());
      EXPECT_EQ(pool, a.pool) << c.what << ": " << a.name;
    }
    // The pool lets go of its members before they are deleted below.
    ea->bestSolutions->clear();
    for (KivSolutionI* solution : made) delete solution;
    delete decoder;
    delete ea;
  }
}

// Without its pool the insertion raises the empty-handle error; without a fitness comparator the
// pool's default one (the solutions' own objective order) serves.
TEST(MultipointEaSolverTest, BestSolutionInsertionWithoutPoolOrFitness) {
  EaSolverSetup s;
  auto* ea = new (&s.alloc) KivKSREASolverI(&s.alloc, s.settings);
  KivSolutionI* first = KivKSREASolutionDataI::makeSolution(&s.alloc);
  KivSolutionI* second = KivKSREASolutionDataI::makeSolution(&s.alloc);
  EXPECT_EQ(eaSolverTestMessage([&] { ea->insertBestSolution(first); }), "KivKSRSolutionPool: using empty handle");
  // The pool is created only now, after the failed insertion, and the same solution is then
  // accepted with result 3, so the error left it usable.
  ea->bestSolutions = new (&s.alloc) KivKSRSolutionPoolI(&s.alloc, "bestSolutions");
  EXPECT_EQ(ea->insertBestSolution(first), 3);
  // No objective: neither beats the other; equal content makes them the same solution.
  EXPECT_EQ(ea->insertBestSolution(second), 1);
  EXPECT_EQ(ea->bestSolutions->getSize(), 1);
  ea->bestSolutions->clear();
  delete first;
  delete second;
  delete ea;
}

}  // namespace
