// Strong inference: which phases get inferencers, the amortised schedule of the bound constructive
// disjunction, its probes and hulls, the custom inferencers' schedule, and whole searches with
// strong inference allowed whose solutions equal enumeration.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "brute_force.h"
#include "zovp/constraints/arith/comparisons.h"
#include "zovp/kernel/manager.h"
#include "zovp/kessor.h"
#include "zovp/search/default_search.h"
#include "zovp/search/phase_goals.h"
#include "zovp/search/restart/restart_search.h"
#include "zovp/search/strong_inference.h"

namespace {

using brute::Assignment;
using brute::Domain;
using E = ZovKSRIntExp;

// Counts its runs; its cost estimate and the work it reports are set by the test.
struct CountingInferencer final : ZovCustomInferencerImplI {
  void infer() override {
    ++runs;
    work = reportedWork;
  }
  void inferAgain() override { ++againRuns; }
  double estimateCost(double budget) override {
    lastBudget = budget;
    return cost;
  }
  bool hasFixedPeriod() const override { return period > 0; }
  double getPeriod() const override { return period; }
  int runs = 0;
  int againRuns = 0;
  double cost = 5;
  double reportedWork = 20;
  double lastBudget = -1;
  double period = 0;
};

struct StrongCase : ::testing::Test {
  KivEnv env;
  KivCP cp{env};
  KivCPI* s = cp.getImpl();
  ZovManagerI* m = s->getManager();
  ZovDefaultSearch* ds = s->getDefaultSearch();
  StrongCase() { m->leaveEditMode(); }
  ~StrongCase() override {
    cp.end();
    env.end();
  }
  ZovKSRIntVarI* var(const Domain& d) { return brute::makeVar(*m, d); }
  // A phase over the variables in order, each bound to its minimum first.
  ZovSearchPhaseGoalI* phase(const std::vector<ZovKSRIntVarI*>& vars) {
    ZovIntVarPtrArray a = ZovMakeIntVarArray(m, static_cast<std::int64_t>(vars.size()), vars.data());
    auto* vc = m->make<ZovVarChooserI>(s, nullptr, a, ZovMakeFixedFirstFilter(s, a), ZovFilterList<ZovKSRVarFilterI>{});
    auto* lc = m->make<ZovValueChooserI>(s, nullptr, a, ZovFilterList<ZovKSRValueFilterI>{});
    return m->make<ZovSearchPhaseGoalI>(s, a, vc, lc);
  }
  // The disjunction of a phase (the last inferencer of its list), null when it has none.
  static ZovBoundConstructiveDisjunction* disjunctionOf(ZovSearchPhaseGoalI* g) {
    ZovStrongInferencer* last = nullptr;
    for (ZovStrongInferencer* x = g->getInferencers() ? g->getInferencers()->head : nullptr; x; x = x->next) last = x;
    return dynamic_cast<ZovBoundConstructiveDisjunction*>(last);
  }
  // Posts the constraints the phases asked for, as the default search does when it prepares.
  void postNotifiers() {
    for (ZovKSRConstraintI* c : ds->getInference().postedConstraints) m->addUncounted(c);
    ds->getInference().postedConstraints.clear();
  }
  // Runs the action in a goal at a node of its own; false when the node failed.
  bool runAt(const std::function<void()>& action) {
    struct Act final : ZovKSRGoalI {
      Act(ZovManagerI* mm, const std::function<void()>* f) : ZovKSRGoalI(mm), f(f) {}
      ZovKSRGoalI* execute() override {
        (*f)();
        return nullptr;
      }
      const std::function<void()>* f;
    };
    return m->solve(m->make<Act>(m, &action), true);
  }
};

TEST_F(StrongCase, InferencerListsByParameters) {
  struct Case {
    double probing, gauss, amortization;
    int custom;
    bool list;
    int wrappers;
    bool disjunction;
  };
  const Case cases[] = {
      {0, 0, 0, 0, false, 0, false}, {-1, 0, 0, 0, true, 0, true},  {1, 0, 0, 0, true, 0, true},
      {0, 1, 1, 0, true, 0, false},  {0, 1, 0, 0, false, 0, false}, {0, 0, 0, 1, true, 1, false},
      {-1, 0, 0, 2, true, 2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.probing << " " << c.gauss << " " << c.amortization << " " << c.custom);
    s->setParameterValue(ZovParamDynamicProbing, c.probing);
    s->setInternalParameterValue(ZovParamGaussAggregator, c.gauss);
    s->setInternalParameterValue(ZovParamGEAmortization, c.amortization);
    ZovSearchInference& inference = ds->getInference();
    inference.customInferencers.clear();
    std::vector<KivInferencer*> masters;
    for (int i = 0; i < c.custom; ++i)
      masters.push_back(inference.addCustomInferencer(std::make_unique<CountingInferencer>()));
    ZovSearchPhaseGoalI* g = phase({var({0, 1, 2}), var({1, 2})});
    ASSERT_EQ(g->getInferencers() != nullptr, c.list);
    if (!c.list) continue;
    // Wrappers come first, the last one added at the head.
    ZovStrongInferencer* x = g->getInferencers()->head;
    for (int i = c.custom - 1; i >= 0; --i, x = x->next) {
      auto* w = dynamic_cast<KivInferencer*>(x);
      ASSERT_NE(w, nullptr);
      EXPECT_EQ(w->master, masters[static_cast<std::size_t>(i)]);
      EXPECT_EQ(w->list, g->getInferencers());
    }
    EXPECT_EQ(x != nullptr, c.disjunction);
    if (x) {
      auto* d = dynamic_cast<ZovBoundConstructiveDisjunction*>(x);
      ASSERT_NE(d, nullptr);
      EXPECT_EQ(d->adaptive, c.probing == -1 ? 1 : 0);
      EXPECT_EQ(d->maxSize, 8);
      EXPECT_EQ(d->slices, 8);
      EXPECT_EQ(d->maxShave, 20);
      EXPECT_DOUBLE_EQ(d->weight, 10);
      EXPECT_DOUBLE_EQ(d->factor, 10);
      EXPECT_EQ(d->next, nullptr);
    }
  }
  ds->getInference().customInferencers.clear();
}

// Only the restart and multi-point searches allow strong inference: under a depth-first search
// type the phases have no disjunction (nor its notifier), and a list only for custom inferencers;
// the next phase built under another type has its disjunction again.
TEST_F(StrongCase, ADepthFirstSearchTypeBuildsNoDisjunction) {
  struct Case {
    std::int64_t type;
    int custom;
    bool list;
    bool disjunction;
  };
  const Case cases[] = {{ZovDepthFirst, 0, false, false}, {ZovRestart, 0, true, true},
                        {ZovDepthFirst, 1, true, false},  {-1, 0, true, true},
                        {ZovMultiPoint, 0, true, true},   {ZovDepthFirst, 0, false, false}};
  s->setParameterValue(ZovParamDynamicProbing, -1);
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.type << " " << c.custom);
    s->setParameterValue(ZovParamSearchType, static_cast<double>(c.type));
    ZovSearchInference& inference = ds->getInference();
    inference.customInferencers.clear();
    inference.postedConstraints.clear();
    for (int i = 0; i < c.custom; ++i) inference.addCustomInferencer(std::make_unique<CountingInferencer>());
    ZovSearchPhaseGoalI* g = phase({var({0, 1, 2}), var({1, 2})});
    EXPECT_EQ(g->getInferencers() != nullptr, c.list);
    EXPECT_EQ(disjunctionOf(g) != nullptr, c.disjunction);
    // The disjunction's notifier is the one constraint a phase asks the default search to post.
    EXPECT_EQ(inference.postedConstraints.size(), c.disjunction ? 1u : 0u);
  }
  ds->getInference().customInferencers.clear();
  ds->getInference().postedConstraints.clear();
}

// 100 open variables of 10 values cost 100 x 8 x 10 = 8000 choice points.
TEST_F(StrongCase, TheDisjunctionIsDueAfterMoreThan8001ChoicePoints) {
  for (double probing : {-1.0, 1.0}) {
    s->setParameterValue(ZovParamDynamicProbing, probing);
    std::vector<ZovKSRIntVarI*> vars;
    for (int i = 0; i < 100; ++i) vars.push_back(var({0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    ZovSearchPhaseGoalI* g = phase(vars);
    ZovBoundConstructiveDisjunction* d = disjunctionOf(g);
    ASSERT_NE(d, nullptr);
    ZovStrongInferencerList* list = g->getInferencers();
    const struct {
      std::int64_t choices;
      bool due;
    } cases[] = {{0, false}, {8001, false}, {8002, true}, {4000, false}, {9000, true}};
    for (const auto& c : cases) {
      list->choices = c.choices;
      EXPECT_EQ(d->isDue(), c.due) << probing << " " << c.choices;
    }
    // Only the open variables count: with 99 of them fixed, 81 choice points are enough.
    ASSERT_TRUE(runAt([&] {
      for (int i = 1; i < 100; ++i) vars[static_cast<std::size_t>(i)]->setValue(0);
      list->choices = 81;
      EXPECT_FALSE(d->isDue());
      list->choices = 82;
      EXPECT_TRUE(d->isDue());
    }));
  }
}

// x in {0, 1}, y and z in {1, 2}, pairwise different: x = 1 is refuted only by a probe.
TEST_F(StrongCase, ATwoValueVariableWhoseMaximumIsRefutedBindsToItsMinimum) {
  ZovKSRIntVarI* x = var({0, 1});
  ZovKSRIntVarI* y = var({1, 2});
  ZovKSRIntVarI* z = var({1, 2});
  m->add(ZovKSRNeq(x, y));
  m->add(ZovKSRNeq(x, z));
  m->add(ZovKSRNeq(y, z));
  ZovSearchPhaseGoalI* g = phase({y, x, z});
  ZovBoundConstructiveDisjunction* d = disjunctionOf(g);
  ASSERT_NE(d, nullptr);
  postNotifiers();
  bool fixedToMin = false;
  const std::int64_t fails = m->getNumberOfFails();
  ASSERT_TRUE(runAt([&] {
    EXPECT_TRUE(d->probeValues(1));
    fixedToMin = x->isFixed() && x->getValue() == 0;
  }));
  EXPECT_TRUE(fixedToMin);
  EXPECT_EQ(d->mode, 1);
  EXPECT_EQ(d->probes, 3);
  // The refuted probe was taken back from the fail count.
  EXPECT_EQ(m->getNumberOfFails(), fails);
}

TEST_F(StrongCase, EveryValueRefutedFailsTheNodeAndTheNextChoicePointRunsAgain) {
  ZovKSRIntVarI* x = var({1, 2, 3});
  ZovKSRIntVarI* y = var({1, 2, 3});
  m->add(ZovKSRNeq(x, y));
  m->add(ZovKSREq(x, y));
  ZovSearchPhaseGoalI* g = phase({x, y});
  ZovBoundConstructiveDisjunction* d = disjunctionOf(g);
  ASSERT_NE(d, nullptr);
  postNotifiers();
  const std::int64_t fails = m->getNumberOfFails();
  EXPECT_FALSE(runAt([&] { d->infer(); }));
  // The probes' failures were taken back; the node's own failure counts.
  EXPECT_EQ(m->getNumberOfFails(), fails + 1);
  EXPECT_EQ(d->fresh, 0);
  EXPECT_TRUE(d->isDue());
  EXPECT_EQ(d->failureRuns, 1);
  d->reset();
  EXPECT_EQ(d->fresh, 1);
}

TEST_F(StrongCase, AProbesFailureLeavesTheFailCountUnchanged) {
  ZovKSRIntVarI* x = var({1, 2, 3, 4});
  ZovKSRIntVarI* y = var({1, 2});
  ZovKSRIntVarI* z = var({1, 2});
  m->add(ZovKSRNeq(x, y));
  m->add(ZovKSRNeq(x, z));
  m->add(ZovKSRNeq(y, z));
  ZovBoundConstructiveDisjunction* d = disjunctionOf(phase({x, y, z}));
  ASSERT_NE(d, nullptr);
  postNotifiers();
  ASSERT_TRUE(runAt([&] {
    const std::int64_t fails = m->getNumberOfFails();
    EXPECT_EQ(d->probe(0, 2, 2), 1);
    EXPECT_EQ(m->getNumberOfFails(), fails);
    EXPECT_NE(d->probe(0, 3, 3), 1);
    EXPECT_EQ(m->getNumberOfFails(), fails);
  }));
}

TEST_F(StrongCase, CustomInferencerScheduleAndLaunch) {
  ZovSearchInference& inference = ds->getInference();
  KivInferencer* master = inference.addCustomInferencer(std::make_unique<CountingInferencer>());
  auto* impl = static_cast<CountingInferencer*>(master->impl);
  ZovSearchPhaseGoalI* g = phase({var({0, 1}), var({0, 1})});
  auto* w = dynamic_cast<KivInferencer*>(g->getInferencers()->head);
  ASSERT_NE(w, nullptr);
  ZovStrongInferencerList* list = g->getInferencers();
  // Budget 100 / (10 x 1) = 10 against a cost of 5: due.
  list->choices = 100;
  EXPECT_TRUE(w->isDue());
  EXPECT_DOUBLE_EQ(impl->lastBudget, 10);
  w->infer();
  EXPECT_EQ(impl->runs, 1);
  // Work 20 over the estimate 5: the weight factor is sqrt(4) and the amortisation doubles.
  EXPECT_DOUBLE_EQ(w->weightFactor, 2);
  EXPECT_DOUBLE_EQ(w->amortisation, 20);
  EXPECT_EQ(w->lastRunChoices, 100);
  list->choices = 150;
  EXPECT_FALSE(w->isDue());  // 50 / 40 is below 5
  // While running, a wrapper is always due and re-entering takes the second entry.
  w->running = 1;
  EXPECT_TRUE(w->isDue());
  EXPECT_EQ(w->dueWhileRunning, 1);
  w->infer();
  EXPECT_EQ(impl->againRuns, 1);
  EXPECT_EQ(w->running, 0);
  // With a fixed period the schedule is the period alone.
  impl->period = 30;
  list->choices = 170;
  EXPECT_FALSE(w->isDue());
  list->choices = 181;
  EXPECT_TRUE(w->isDue());
  impl->period = 0;
  // The launch goal calls the solver's own inferencers.
  const int before = impl->runs;
  EXPECT_TRUE(m->solve(ZovMakeLaunchCustomInferencers(s), true));
  EXPECT_EQ(impl->runs, before + 1);
  inference.customInferencers.clear();
}

// Random models, labelled by a phase with strong inference allowed and the disjunction due at
// almost every choice point: the solutions equal enumeration, each found once.
TEST_F(StrongCase, SearchWithStrongInferenceFindsExactlyTheSolutions) {
  s->setInternalParameterValue(ZovParamRestartProofEmphasis, 1);
  s->setInternalParameterValue(ZovParamDynamicProbingStrength, 1000);
  s->setInternalParameterValue(ZovParamDynamicProbingMaxSize, 4);
  s->setInternalParameterValue(ZovParamDynamicProbingMaxShave, 3);
  std::mt19937_64 rng(515);
  std::int64_t probed = 0;
  for (int round = 0; round < 60; ++round) {
    SCOPED_TRACE(round);
    s->setParameterValue(ZovParamDynamicProbing, round % 2 == 0 ? -1 : 1);
    const int n = 3 + static_cast<int>(rng() % 3);
    const brute::Instance inst = brute::randomInstance(rng, n, 8, 0, 9);
    const std::int64_t c0 = 6 + inst.constants[0];
    const std::int64_t c1 = 3 + inst.constants[1];
    const brute::SolutionSet all = brute::enumerate(inst.domains, [&](const Assignment& a) {
      return a[0] + a[1] <= c0 && a[1] != a[2] && a[2] + a.back() >= c1 && a[0] != a.back() + 1;
    });
    ZovSearchPhaseGoalI* g = nullptr;
    std::vector<ZovKSRIntVarI*> vars;
    brute::SolutionSet found;
    std::int64_t count = 0;
    std::int64_t lastProbes = 0;
    // The model lives in a search of its own, so that each round starts from the same manager.
    struct Build final : ZovKSRGoalI {
      Build(ZovManagerI* mm, StrongCase* t, const brute::Instance* inst, std::vector<ZovKSRIntVarI*>* vars,
            ZovSearchPhaseGoalI** g, std::int64_t c0, std::int64_t c1)
          : ZovKSRGoalI(mm), t(t), inst(inst), vars(vars), g(g), c0(c0), c1(c1) {}
      ZovKSRGoalI* execute() override {
        vars->clear();
        for (const Domain& d : inst->domains) vars->push_back(t->var(d));
        auto& x = *vars;
        manager_->add(ZovKSRLeCst(E::plus(x[0], x[1]), c0));
        manager_->add(ZovKSRNeq(x[1], x[2]));
        manager_->add(ZovKSRGeCst(E::plus(x[2], x.back()), c1));
        manager_->add(ZovKSRNeq(x[0], E::plus(x.back(), manager_->getOneIntConst())));
        // Labelled from the last variable, in an order other than the model's.
        std::vector<ZovKSRIntVarI*> order(x.rbegin(), x.rend());
        *g = t->phase(order);
        t->postNotifiers();
        return ZovAllowStrongInferenceAndExecute(*g);
      }
      StrongCase* t;
      const brute::Instance* inst;
      std::vector<ZovKSRIntVarI*>* vars;
      ZovSearchPhaseGoalI** g;
      std::int64_t c0, c1;
    };
    ZovKSRSearchI* search = m->startNewSearch(m->make<Build>(m, this, &inst, &vars, &g, c0, c1));
    while (search->next()) {
      Assignment a;
      for (ZovKSRIntVarI* v : vars) {
        EXPECT_TRUE(v->isFixed());
        a.push_back(v->getValue());
      }
      found.insert(a);
      ++count;
      // The phase lives in the search's memory: read while the search stands at a solution.
      if (ZovBoundConstructiveDisjunction* d = disjunctionOf(g)) lastProbes = d->probes;
    }
    search->end();
    EXPECT_EQ(found, all);
    EXPECT_EQ(count, static_cast<std::int64_t>(found.size()));
    probed += lastProbes;
  }
  EXPECT_GT(probed, 0);
}

// Without the strong-inference switch a phase never runs its disjunction.
TEST_F(StrongCase, DepthFirstSearchNeverRunsTheDisjunction) {
  s->setInternalParameterValue(ZovParamRestartProofEmphasis, 1);
  s->setInternalParameterValue(ZovParamDynamicProbingStrength, 1000);
  std::vector<ZovKSRIntVarI*> vars;
  for (int i = 0; i < 4; ++i) vars.push_back(var({0, 1, 2, 3}));
  for (int i = 0; i + 1 < 4; ++i)
    m->add(ZovKSRNeq(vars[static_cast<std::size_t>(i)], vars[static_cast<std::size_t>(i + 1)]));
  ZovSearchPhaseGoalI* g = phase(vars);
  postNotifiers();
  ZovKSRSearchI* search = m->startNewSearch(g);
  std::int64_t count = 0;
  while (search->next()) ++count;
  search->end();
  EXPECT_EQ(count, 4 * 3 * 3 * 3);
  EXPECT_EQ(disjunctionOf(g)->probes, 0);
  EXPECT_EQ(g->getInferencers()->choices, 0);
}

}  // namespace
