#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "kiv/array.h"
#include "kiv/model.h"
#include "kiv/modelling.h"
#include "kiv/objective.h"
#include "kiv/solution.h"
#include "kiv/variables.h"
#include "multipoint/base/multipoint_test_support.h"
#include "zovp/kernel/kernel_goals.h"
#include "zovp/kernel/manager.h"
#include "zovp/multipoint/decoders/ea_features.h"
#include "zovp/multipoint/evaluators/evaluators.h"
#include "zovp/multipoint/model/ea_solution_data.h"
#include "zovp/multipoint/solver/ea_decoder.h"
#include "zovp/multipoint/solver/ea_solver.h"
#include "zovp/solver/cp.h"
#include "zovp/solver/solver.h"
#include "zovp/vars/int_handles.h"

namespace {

// The engine twin of the test encoding.
struct EaFeaturesTestEngine : ZovEAEncodingI {
  using ZovEAEncodingI::ZovEAEncodingI;
  void post() override {}
  void propagate() override {}
};

// A parameter the test encoding contributes after the decoder's features.
class EaFeaturesTestParam : public KivEAParamI {
public:
  explicit EaFeaturesTestParam(KivGenAlloc* m) : KivEAParamI(m, "encodingParam") {}
  double evaluate(const KivCP&) const override { return 0.0; }
};

// An encoding that counts its extractions and has one parameter of its own.
class EaFeaturesTestEncoding : public KivEAEncodingI {
public:
  explicit EaFeaturesTestEncoding(KivGenAlloc* m) : KivEAEncodingI(m, "enc"), param(m) {}
  ZovEAEncodingI* extract(KivKSREASolverI* ea) override {
    ++extractions;
    return ea->getSolver()->getManager()->make<EaFeaturesTestEngine>(ea->getSolver()->getManager(), this);
  }
  KivKSRPoolOperator makeRandomOperator(KivGenAlloc*) override { return {}; }
  KivKSRPoolOperator makeMutationOperator(KivGenAlloc*) override { return {}; }
  KivKSRPoolOperator makeCrossoverOperator(KivGenAlloc*) override { return {}; }
  KivKSRPoolOperator makeLamarckOperator(KivGenAlloc*) override { return {}; }
  KivKSRPoolOperator makeSynthesizeOperator(KivGenAlloc*, std::int64_t) override { return {}; }
  void collectParameters(KivArrayI* parameters) override { parameters->add(static_cast<void*>(&param)); }
  void prepareSolution(KivKSREASolverI*, KivSolutionI*, bool) override {}
  KivKSRGoalI* makeExecuteGoal(KivKSREASolverI*) override { return nullptr; }
  void displaySolution(std::ostream&, KivSolutionI*) const override {}
  std::int64_t getNumberOfGenes(KivKSREASolverI* ea) const override { return ea ? 7 : -1; }
  double distance(KivSolutionI*, KivSolutionI*) const override { return 0.0; }
  std::int64_t getGenomeSize(KivSolutionI*) const override { return 0; }
  EaFeaturesTestParam param;
  int extractions = 0;
};

// A model of n variables on [0, 3], optionally with an objective on the first, and an EA solver
// made inside a search.
struct EaFeaturesSetup {
  MpEnv guard;
  KivModel model{guard.env};
  std::vector<KivIntVar> vars;
  KivCP cp{guard.env};
  KivCPI* solver = nullptr;
  KivKSREASolverI* ea = nullptr;
  EaFeaturesTestEncoding* encoding = nullptr;
  EaFeaturesSetup(int n, int objectiveSense) {
    for (int i = 0; i < n; ++i) {
      vars.emplace_back(guard.env, 0, 3);
      model.add(vars.back() >= 0);
    }
    if (objectiveSense > 0) model.add(KivMinimize(guard.env, vars[0]));
    if (objectiveSense < 0) model.add(KivMaximize(guard.env, vars[0]));
    solver = cp.getImpl();
    solver->extract(model.getImpl());
  }
  ~EaFeaturesSetup() {
    if (ea) {
      ea->getSettings().encoding = nullptr;
      delete ea;
    }
    cp.end();
  }
  // Runs the body in a nested search with a fresh EA solver made current.
  void inSearch(const std::function<void(KivGenAlloc*)>& body) {
    ZovManagerI* m = solver->getManager();
    EXPECT_TRUE(m->solve(ZovMakeActionGoal(m, "EaFeaturesTestBody",
                                           [&](ZovManagerI*) -> ZovKSRGoalI* {
                                             KivGenAlloc* alloc = solver->getSolveAlloc();
                                             KivKSREASettings settings(alloc);
                                             settings.cp = solver;
                                             encoding = new (alloc) EaFeaturesTestEncoding(alloc);
                                             settings.encoding = encoding;
                                             ea = new (alloc) KivKSREASolverI(alloc, settings);
                                             solver->setCurrentEASolver(ea);
                                             body(alloc);
                                             return nullptr;
                                           }),
                         true));
  }
};

// An objective value evaluator answering 11 for every solution.
class EaFeaturesTestObjective : public KivKSREvaluatorI<KivSolution> {
public:
  using KivKSREvaluatorI<KivSolution>::KivKSREvaluatorI;
  using KivKSREvaluatorI<KivSolution>::compute;
  double compute(const KivSolution&, void*, KivKSRCacheSet*) const override { return 11.0; }
};

std::vector<std::string> eaFeatureNames(const KivArrayI& parameters) {
  std::vector<std::string> names;
  for (KivInt i = 0; i < parameters.getSize(); ++i)
    names.emplace_back(static_cast<KivEAParamI*>(parameters.get<void*>(i))->getName());
  return names;
}

// Without an objective the decoder has eight features, then the encoding's parameters; with one
// (minimised or maximised) the objective feature comes fifth. Class names match the classes.
TEST(MultipointEaFeaturesTest, FeaturesInOrderWithTheObjectiveOnlyForAModelWithOne) {
  const std::vector<std::string> eight = {"completion",  "unbound",      "feasible",      "failCount",
                                          "intronGenes", "failingGenes", "reducingGenes", "searchSpace"};
  for (int sense : {0, 1, -1}) {
    EaFeaturesSetup s(2, sense);
    s.inSearch([&](KivGenAlloc* alloc) {
      KivEADecoderFeatures features(alloc, &s.ea->getSettings());
      KivArrayI parameters(alloc, 0, sizeof(void*));
      features.collect(&parameters);
      s.encoding->collectParameters(&parameters);
      // The decoder collects the same list.
      KivEAIncompleteDecoderI decoder(alloc, s.encoding, &s.ea->getSettings());
      KivArrayI fromDecoder(alloc, 0, sizeof(void*));
      decoder.collectParameters(&fromDecoder);
      EXPECT_EQ(eaFeatureNames(fromDecoder), eaFeatureNames(parameters));
      std::vector<std::string> expected = eight;
      if (sense != 0) expected.insert(expected.begin() + 4, "objective");
      expected.emplace_back("encodingParam");
      EXPECT_EQ(eaFeatureNames(parameters), expected) << sense;
      EXPECT_EQ(features.get(KivEADecoderFeatures::ObjectiveIndex) != nullptr, sense != 0);
      const char* classes[] = {"KivEANumberOfBoundVarsFeatureI",
                               "KivEANumberOfUnboundVarsFeatureI",
                               "KivEAFeasibleFeatureI",
                               "KivEANumberOfFailsFeatureI",
                               "KivEAObjectiveFeatureI",
                               "KivEANumberOfIntronGenesFeatureI",
                               "KivEANumberOfFailingGenesFeatureI",
                               "KivEANumberOfReducingGenesFeatureI",
                               "KivEALogSearchSpaceReductionI"};
      for (int i = 0; i < KivEADecoderFeatures::Count; ++i)
        if (features.get(i)) {
          EXPECT_STREQ(features.get(i)->getClassName(), classes[i]);
        }
    });
  }
}

// The stored values of each feature from the counts of a solution's record.
TEST(MultipointEaFeaturesTest, StoredValuesFromTheRecordedCounts) {
  MpEnv guard;
  KivGenAlloc* m = guard.alloc();
  KivEADecoderFeatures features(m, nullptr);
  struct Case {
    std::int64_t bound, unbound;
    bool feasible;
    std::int64_t fails, intron, failing, reducing;
    double reduction;
    // completion, unbound, feasible, failCount, -, intron, failing, reducing, searchSpace
    double expected[9];
  };
  const double nan = std::nan("");
  const Case cases[] = {
      {3, 1, false, 5, 1, 2, 1, 2.5, {0.75, 0.25, 0, 5, 0, 0.25, 0.5, 0.25, 2.5}},
      {4, 0, true, 0, 0, 0, 0, 0.0, {1, 0, 1, 0, 0, nan, nan, nan, 0}},
      {0, 0, false, 0, 0, 3, 0, -1.0, {nan, nan, 0, 0, 0, 0, 1, 0, -1}},
  };
  for (const Case& c : cases) {
    KivSolutionI* solution = KivKSREASolutionDataI::makeSolution(m);
    KivKSREASolutionDataI* r = KivKSREASolutionDataI::get(solution);
    r->boundVarCount = c.bound;
    r->unboundVarCount = c.unbound;
    r->feasible = c.feasible;
    r->failCount = c.fails;
    r->intronGeneCount = c.intron;
    r->failingGeneCount = c.failing;
    r->reducingGeneCount = c.reducing;
    r->logSearchSpaceReduction = c.reduction;
    for (int i = 0; i < KivEADecoderFeatures::Count; ++i) {
      if (i == KivEADecoderFeatures::ObjectiveIndex) continue;
      const double v = features.get(i)->getStoredValue(solution);
      if (std::isnan(c.expected[i])) {
        EXPECT_TRUE(std::isnan(v)) << i << " " << c.bound;
      } else {
        EXPECT_DOUBLE_EQ(v, c.expected[i]) << i << " " << c.bound;
      }
    }
    KivEAFeasibilityEvaluatorI* feasibility = KivEAFeasibilityEvaluator::create(m);
    EXPECT_EQ(feasibility->evaluate(KivSolution(solution), nullptr, nullptr), c.feasible ? 1.0 : 0.0);
    EXPECT_STREQ(feasibility->getClassName(), "KivEAFeasibilityEvaluatorI");
    delete feasibility;
    delete solution;
  }
  // A solution without a record measures nothing.
  KivSolution bare(guard.env);
  EXPECT_TRUE(std::isnan(features.get(0)->getStoredValue(bare.getImpl())));
  bare.end();
}

// Live values during a decoding: 3 of 4 variables bound give completion 0.75 and unbound 0.25;
// the gene shares follow the EA solver's counters (not-a-number before any gene ran), the fails
// count from the completion's start; the completion evaluator reads 3.0 from the stored record.
TEST(MultipointEaFeaturesTest, LiveValuesFollowTheDecodingUnderWay) {
  EaFeaturesSetup s(4, 0);
  s.inSearch([&](KivGenAlloc* alloc) {
    KivEADecoderFeatures features(alloc, &s.ea->getSettings());
    auto value = [&](int i) { return features.get(i)->evaluate(s.cp); };
    s.ea->failsAtCompletionStart = s.solver->getNumberOfFails();
    EXPECT_DOUBLE_EQ(value(0), 0.0);
    EXPECT_DOUBLE_EQ(value(1), 1.0);
    for (int i : {5, 6, 7}) EXPECT_TRUE(std::isnan(value(i))) << i;
    for (KivInt i = 0; i < 3; ++i) s.solver->getIntVar(s.vars[i].getImpl())->setValue(1);
    EXPECT_DOUBLE_EQ(value(0), 0.75);
    EXPECT_DOUBLE_EQ(value(1), 0.25);
    EXPECT_DOUBLE_EQ(value(3), 0.0);
    s.ea->feasible = 1;
    EXPECT_DOUBLE_EQ(value(2), 1.0);
    KivAlleleExecutionCounters* counters = s.ea->getGeneCounters();
    counters->intronGenes = 1;
    counters->failingGenes = 1;
    counters->reducingGenes = 2;
    EXPECT_DOUBLE_EQ(value(5), 0.25);
    EXPECT_DOUBLE_EQ(value(6), 0.25);
    EXPECT_DOUBLE_EQ(value(7), 0.5);
    s.ea->logSearchSpaceAtDecode = s.solver->getLogSearchSpace() + 3.0;
    EXPECT_DOUBLE_EQ(value(8), 3.0);

    KivEAIncompleteDecoderI decoder(alloc, s.encoding, &s.ea->getSettings());
    KivSolutionI* stored = KivKSREASolutionDataI::makeSolution(alloc);
    KivKSREASolutionDataI::get(stored)->fill(s.ea);
    EXPECT_DOUBLE_EQ(features.get(0)->getStoredValue(stored), 0.75);
    EXPECT_DOUBLE_EQ(features.get(1)->getStoredValue(stored), 0.25);
    KivEACompletionEvaluatorI* completion = KivEACompletionEvaluator::create(alloc, &decoder);
    EXPECT_EQ(completion->evaluate(KivSolution(stored), nullptr, nullptr), 3.0);
    KivKSRClonableObjectI* clone = completion->makeClone(alloc);
    EXPECT_EQ(static_cast<KivEACompletionEvaluatorI*>(clone)->evaluate(KivSolution(stored), nullptr, nullptr), 3.0);
    delete clone;
    delete completion;
    delete stored;
  });
}

// The extract visitor extracts each component once per EA solver; the genes evaluator asks the
// encoding under the CP solver's current EA solver.
TEST(MultipointEaFeaturesTest, ExtractVisitorExtractsEachComponentOnceAndGenesEvaluatorAsksTheEncoding) {
  EaFeaturesSetup s(2, 0);
  s.inSearch([&](KivGenAlloc* alloc) {
    for (int round = 0; round < 2; ++round) {
      KivEAExtractVisitorI visitor(s.ea);
      s.encoding->accept(&visitor);
    }
    EXPECT_EQ(s.encoding->extractions, 1);
    EXPECT_NE(s.ea->findComponent(s.encoding), nullptr);
    KivEAEncodingGetNumberOfGenesI* genes = KivEAEncodingGetNumberOfGenes::create(alloc, s.encoding);
    EXPECT_EQ(genes->evaluate(s.cp, nullptr, nullptr), 7.0);
    EXPECT_STREQ(genes->getClassName(), "KivEAEncodingGetNumberOfGenesI");
    delete genes;
  });
}

// The objective of a stored solution is its saved value under either sense (the solver's value
// vector holds it times the sense, and the sense is undone); the settings' objective value
// evaluator replaces it when set. The objective feature reads the saved value too; a solution that
// saved no objective value has none.
TEST(MultipointEaFeaturesTest, SolutionObjectiveValueBySenseAndEvaluator) {
  for (int sense : {1, -1}) {
    EaFeaturesSetup s(2, sense);
    s.inSearch([&](KivGenAlloc* alloc) {
      KivObjective objective = sense > 0 ? KivMinimize(s.guard.env, s.vars[0]) : KivMaximize(s.guard.env, s.vars[0]);
      KivSolution solution(s.guard.env);
      solution.add(objective);
      solution.setObjectiveValue(objective, 4);
      KivEASolutionObjectiveEvaluatorI* value = KivEASolutionObjectiveEvaluator::create(alloc, s.ea);
      EXPECT_EQ(value->evaluate(solution, nullptr, nullptr), 4.0);
      KivEADecoderFeatures features(alloc, &s.ea->getSettings());
      EXPECT_EQ(features.get(KivEADecoderFeatures::ObjectiveIndex)->getStoredValue(solution.getImpl()), 4.0);
      EaFeaturesTestObjective override(alloc);
      s.ea->getSettings().objectiveValueEvaluator = &override;
      EXPECT_EQ(value->evaluate(solution, nullptr, nullptr), 11.0);
      EXPECT_EQ(features.get(KivEADecoderFeatures::ObjectiveIndex)->getStoredValue(solution.getImpl()), 11.0);
      s.ea->getSettings().objectiveValueEvaluator = nullptr;
      KivSolution bare(s.guard.env);
      EXPECT_TRUE(std::isnan(value->evaluate(bare, nullptr, nullptr)));
      bare.end();
      delete value;
      solution.end();
    });
  }
}

// A comparator of solutions answering a fixed result, counting its calls.
class EaFeaturesTestByValue : public KivKSRComparatorI<KivSolution> {
public:
  EaFeaturesTestByValue(KivGenAlloc* m, int result) : KivKSRComparatorI<KivSolution>(m), result_(result) {}
  using KivKSRComparatorI<KivSolution>::compare;
  int compare(const KivSolution&, const KivSolution&, void*, KivKSRCacheSet*) const override {
    ++calls;
    return result_;
  }
  mutable int calls = 0;

private:
  int result_;
};

// The objective order by spans: criterion by criterion, a span wholly below the other's first, spans
// that meet (a value reached again over another rounding step) a tie; the criteria beyond the count
// are not read; a solution without spans (or with too few) is ordered by value. Each case also
// compared the other way round.
TEST(MultipointEaFeaturesTest, SolutionObjectiveSpansDecideOnlyWhereApart) {
  struct Span {
    std::vector<double> low, high;
  };
  struct Case {
    const char* what;
    std::int64_t count;
    Span a, b;
    int expected;
    bool byValue;
  };
  const Span none{{}, {}};
  const std::vector<Case> cases = {
      {"apart", 1, {{1.0}, {2.0}}, {{3.0}, {4.0}}, -1, false},
      {"apart, the other way", 1, {{3.0}, {4.0}}, {{1.0}, {2.0}}, 1, false},
      {"4.1 reached again a step lower",
       1,
       {{4.0999999999999996}, {4.1000000000000068}},
       {{4.0999999999999996}, {4.1000000000000041}},
       0,
       false},
      {"meeting at an end", 1, {{1.0}, {3.0}}, {{3.0}, {4.0}}, 0, false},
      {"one point each, equal", 1, {{5.0}, {5.0}}, {{5.0}, {5.0}}, 0, false},
      {"the second criterion decides", 2, {{1.0, 7.0}, {2.0, 7.0}}, {{1.5, 6.0}, {2.5, 6.0}}, 1, false},
      {"the second criterion beyond the count", 1, {{1.0, 7.0}, {2.0, 7.0}}, {{1.5, 6.0}, {2.5, 6.0}}, 0, false},
      {"the first criterion apart decides", 2, {{1.0, 9.0}, {1.0, 9.0}}, {{2.0, 0.0}, {2.0, 0.0}}, -1, false},
      {"one without spans", 1, {{1.0}, {2.0}}, none, 1, true},
      {"fewer spans than criteria", 2, {{1.0}, {2.0}}, {{3.0}, {4.0}}, 1, true},
  };
  MpCountingAlloc alloc;
  for (const Case& c : cases) {
    EaFeaturesTestByValue byValue(&alloc, 1);
    KivEASolutionObjectiveSpanComparatorI spans(&alloc, &byValue, c.count);
    KivSolutionI* a = KivKSREASolutionDataI::makeSolution(&alloc);
    KivSolutionI* b = KivKSREASolutionDataI::makeSolution(&alloc);
    KivKSREASolutionDataI::get(a)->objectiveLow = c.a.low;
    KivKSREASolutionDataI::get(a)->objectiveHigh = c.a.high;
    KivKSREASolutionDataI::get(b)->objectiveLow = c.b.low;
    KivKSREASolutionDataI::get(b)->objectiveHigh = c.b.high;
    EXPECT_EQ(spans.compare(KivSolution(a), KivSolution(b), nullptr, nullptr), c.expected) << c.what;
    EXPECT_EQ(spans.compare(KivSolution(b), KivSolution(a), nullptr, nullptr), c.byValue ? 1 : -c.expected) << c.what;
    EXPECT_EQ(byValue.calls, c.byValue ? 2 : 0) << c.what;
    // A clone keeps the order; a clone of the record keeps its spans.
    auto* clone = static_cast<KivEASolutionObjectiveSpanComparatorI*>(spans.makeClone(&alloc));
    KivSolutionI* copy = KivKSREASolutionDataI::cloneSolution(a, &alloc);
    EXPECT_EQ(clone->compare(KivSolution(copy), KivSolution(b), nullptr, nullptr), c.expected) << c.what;
    delete copy;
    delete clone;
    delete a;
    delete b;
  }
  EXPECT_EQ(alloc.held, 0);
}

}  // namespace
