// The parts of the restart search taken one by one: the solution pool, the strategy choice, the
// restart loop's extension balance, the singleton pass and the solution record.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <set>
#include <tuple>
#include <vector>

#include "test_support.h"
#include "zovp/constraints/arith/comparisons.h"
#include "zovp/kernel/callback_list.h"
#include "zovp/search/default_search.h"
#include "zovp/search/float_goals.h"
#include "zovp/search/phase_goals.h"
#include "zovp/search/restart/decision_recorder.h"
#include "zovp/search/restart/no_good_store.h"
#include "zovp/search/restart/restart_goals.h"
#include "zovp/search/restart/restart_search.h"
#include "zovp/search/restart/strategy_set.h"
#include "zovp/search/restart_limit.h"
#include "zovp/search/search_goals.h"
#include "zovp/solver/parameters.h"
#include "zovp/vars/float_expr.h"

namespace {

struct PoolCase : ::testing::Test {
  ZovManagerI m;
  ZovKSRRandomI* random = ZovMakeRandom(&m, 7);
  ZovRestartPoolSettings settings(std::int64_t maxSize, bool objective) {
    ZovRestartPoolSettings s;
    s.entries = 3;
    s.hasObjective = objective;
    s.maxSize = maxSize;
    s.random = random;
    return s;
  }
  static ZovRestartSolution* add(ZovRestartSolutionPool& pool, std::int64_t unfixed, double objective,
                                 std::int64_t tag) {
    ZovRestartSolution* r = pool.newRecord({objective});
    r->unfixed = unfixed;
    r->values[0] = tag;
    pool.insert(r);
    return r;
  }
};

TEST_F(PoolCase, OrderByUnfixedThenObjectiveThenInsertion) {
  ZovRestartSolutionPool pool(settings(100, true));
  // Inserted out of order; equal keys keep their order of insertion.
  add(pool, 0, 5, 1);
  add(pool, 2, 1, 2);
  add(pool, 0, 3, 3);
  add(pool, 0, 5, 4);
  add(pool, 1, 9, 5);
  std::vector<std::int64_t> tags;
  for (std::int64_t i = 0; i < pool.size(); ++i) tags.push_back(pool.at(i)->values[0]);
  EXPECT_EQ(tags, (std::vector<std::int64_t>{3, 1, 4, 5, 2}));
}

TEST_F(PoolCase, EqualRecordIsNotInsertedTwice) {
  ZovRestartSolutionPool pool(settings(100, true));
  add(pool, 0, 5, 1);
  add(pool, 0, 5, 2);
  EXPECT_EQ(pool.size(), 2);
  add(pool, 0, 5, 2);
  EXPECT_EQ(pool.size(), 2);
  EXPECT_EQ(pool.inUseCount(), 3);
}

TEST_F(PoolCase, MaxSizeOneKeepsTheBest) {
  ZovRestartSolutionPool pool(settings(1, true));
  for (double v : {7.0, 3.0, 9.0, 2.0, 4.0}) {
    add(pool, 0, v, static_cast<std::int64_t>(v));
    ASSERT_EQ(pool.size(), 1);
  }
  EXPECT_EQ(pool.at(0)->objective[0], 2.0);
  EXPECT_EQ(pool.inUseCount(), 1);
}

TEST_F(PoolCase, TrimAndThinActAbove110) {
  for (int size : {110, 111, 150}) {
    SCOPED_TRACE(size);
    ZovRestartSolutionPool a(settings(1000, true)), b(settings(1000, true));
    for (int i = size - 1; i >= 0; --i) {
      add(a, 0, i, i);
      add(b, 0, i, i);
    }
    a.trim();
    b.thin();
    if (size <= 110) {
      EXPECT_EQ(a.size(), size);
      EXPECT_EQ(b.size(), size);
      continue;
    }
    ASSERT_EQ(a.size(), 90);
    for (std::int64_t i = 0; i < a.size(); ++i) EXPECT_EQ(a.at(i)->values[0], i);
    EXPECT_LE(b.size(), 90);
    for (std::int64_t i = 1; i < b.size(); ++i) EXPECT_LT(b.at(i - 1)->values[0], b.at(i)->values[0]);
    EXPECT_EQ(a.inUseCount(), 90);
  }
}

TEST_F(PoolCase, TournamentNeverPicksTheFirst) {
  for (int size : {2, 3, 100}) {
    ZovRestartSolutionPool pool(settings(1000, true));
    for (int i = 0; i < size; ++i) add(pool, 0, i, i);
    for (int k = 0; k < 200; ++k) EXPECT_NE(pool.pickByTournament(), pool.at(0)) << size;
  }
  ZovRestartSolutionPool one(settings(1000, true));
  ZovRestartSolution* r = add(one, 0, 1, 1);
  EXPECT_EQ(one.pickByTournament(), r);
}

TEST_F(PoolCase, BestIsTheLeastUsedOfTheLeading) {
  ZovRestartSolutionPool pool(settings(100, true));
  ZovRestartSolution* a = add(pool, 0, 4, 1);
  ZovRestartSolution* b = add(pool, 0, 4, 2);
  add(pool, 0, 6, 3);
  EXPECT_EQ(pool.best(), a);
  a->useCount = 3;
  EXPECT_EQ(pool.best(), b);
  pool.dropPartial();
  EXPECT_EQ(pool.size(), 3);
  add(pool, 5, 0, 4);
  pool.dropPartial();
  EXPECT_EQ(pool.size(), 3);
}

// ---- strategy choice -------------------------------------------------------------------------------

struct GroupCase : ::testing::Test {
  ZovManagerI m;
  ZovKSRRandomI* random = ZovMakeRandom(&m, 11);
  ZovRestartStrategyGroup group;
  void strategies(int n, std::int64_t evaporation) {
    for (int i = 0; i < n; ++i) group.addStrategy(nullptr, evaporation);
  }
};

TEST_F(GroupCase, ASingleStrategyIsChosenWithoutDrawing) {
  strategies(1, 50);
  const double before = ZovMakeRandom(&m, 11)->getFloat();
  EXPECT_EQ(group.chooseStrategy(true, 50, random), 0);
  EXPECT_EQ(group.chooseStrategy(false, 50, random), 0);
  EXPECT_EQ(random->getFloat(), before);
}

TEST_F(GroupCase, ChoicesAreUniformWithoutLearningAndBeforeThirtyDives) {
  strategies(4, 50);
  group.strategies[2]->dives = 29;
  group.strategies[2]->depthSum = 29 * 40;
  group.worstDepth = 40;
  for (bool learn : {false, true}) {
    std::vector<int> counts(4);
    for (int k = 0; k < 4000; ++k) ++counts[static_cast<std::size_t>(group.chooseStrategy(learn, 50, random))];
    for (int c : counts) EXPECT_NEAR(c, 1000, 150) << learn;
  }
  // From 30 dives on, the shallow strategies are preferred.
  group.strategies[0]->dives = 1;
  group.strategies[0]->depthSum = 0;
  std::vector<int> counts(4);
  for (int k = 0; k < 4000; ++k) ++counts[static_cast<std::size_t>(group.chooseStrategy(true, 50, random))];
  EXPECT_LT(counts[2], 100);
}

TEST(RestartStrategy, Scores) {
  struct Case {
    std::int64_t parameter, evaporation, starts, exits;
    double score;
  };
  const std::int64_t exact = ZovLargestExactInt;
  const Case cases[] = {
      {50, 50, 0, 0, 0.5},    {50, 50, 25, 0, 0.25},  {50, 50, 50, 0, 0.0},
      {50, 50, 60, 0, -0.1},  {50, 50, 60, 3, 3.0},   {50, std::numeric_limits<std::int64_t>::max(), 9, 0, 0.5},
      {exact, 50, 9, 4, 0.5}, {exact, 50, 0, 0, 1.0},
  };
  for (const Case& c : cases) {
    ZovRestartStrategy s;
    s.evaporationLimit = c.evaporation;
    s.starts = c.starts;
    s.exits = c.exits;
    EXPECT_DOUBLE_EQ(s.score(c.parameter), c.score) << c.starts << " " << c.exits;
  }
}

TEST_F(GroupCase, ACompletedStrategyIsDrawnByScore) {
  strategies(2, 50);
  group.strategies[0]->exits = 1;
  group.strategies[1]->starts = 50;
  for (int k = 0; k < 200; ++k) EXPECT_EQ(group.chooseStrategy(true, 50, random), 0);
}

// Long evaporated strategies (scores -9.5 and -4.5) are never drawn, and the others keep draws in
// proportion to their scores (1 and 3): the negative scores do not count in the total.
TEST_F(GroupCase, EvaporatedStrategiesWeighNothing) {
  strategies(4, 50);
  group.strategies[0]->exits = 1;
  group.strategies[1]->starts = 1000;
  group.strategies[2]->exits = 3;
  group.strategies[3]->starts = 500;
  std::vector<int> counts(4);
  for (int k = 0; k < 4000; ++k) ++counts[static_cast<std::size_t>(group.chooseStrategy(true, 50, random))];
  EXPECT_EQ(counts[1] + counts[3], 0);
  EXPECT_NEAR(counts[0], 1000, 120);
  EXPECT_NEAR(counts[2], 3000, 120);
}

// ---- the solver-level parts ------------------------------------------------------------------------

struct RestartCase : ::testing::Test {
  KivEnv env;
  KivCP cp{env};
  KivCPI* s = cp.getImpl();
  ZovManagerI* m = s->getManager();
  ZovDefaultSearch* ds = s->getDefaultSearch();
  RestartCase() {
    m->leaveEditMode();
    s->setParameterValue(ZovParamSearchType, ZovRestart);
  }
  ~RestartCase() override {
    cp.end();
    env.end();
  }
  ZovKSRIntVarI* var(std::int64_t lo, std::int64_t hi) { return ZovKSRIntVar(m, lo, hi).getImpl(); }
  void prepare(const std::vector<ZovKSRIntVarI*>& vars) {
    ZovSearchSetup setup;
    setup.decisionVars = vars;
    ds->prepare(setup);
  }
};

TEST_F(RestartCase, ExtensionBalance) {
  prepare({var(0, 3), var(0, 3)});
  ZovRestartSearch* rs = ds->getRestartSearch();
  ASSERT_NE(rs, nullptr);
  struct Case {
    double proportion;
    std::int64_t restartFails, extendFails;
    bool extend;
    bool startsExtending;
  };
  const Case cases[] = {{-1, 0, 0, false, false},    {-1, 100, 0, true, false},    {-1, 100, 100, false, false},
                        {0.3, 100, 20, true, false}, {0.3, 100, 50, false, false}, {1.0, 0, 0, true, true},
                        {0.0, 100, 0, false, false}};
  for (const Case& c : cases) {
    s->setInternalParameterValue(ZovParamRestartExtendProportion, c.proportion);
    ZovRestartExtendState state;
    state.init(rs, {ZovGoalTrue(m)});
    EXPECT_EQ(state.autoProportion, c.proportion < 0 ? 1 : 0);
    EXPECT_EQ(state.extending != 0, c.startsExtending) << c.proportion;
    state.restartFails = c.restartFails;
    state.extendFails = c.extendFails;
    EXPECT_EQ(state.shouldExtend(), c.extend) << c.proportion << " " << c.restartFails << " " << c.extendFails;
  }
}

// A fragment fixed as a tree of choices: of 100 variables at proportion 0.5 (RestartFragProp 0.5)
// and two levels (RestartTreeFix 2), each level fixes 25 of them to the current record's values,
// and fixing stops when at most 50 candidates remain.
TEST_F(RestartCase, TreeFixFixesItsFragmentByLevels) {
  s->setInternalParameterValue(ZovParamRestartTreeFix, 2);
  std::vector<ZovKSRIntVarI*> vars;
  for (int i = 0; i < 100; ++i) vars.push_back(var(0, 3));
  s->setInternalParameterValue(ZovParamRestartFragProp, 0.5);
  prepare(vars);
  ZovRestartSearch* rs = ds->getRestartSearch();
  ASSERT_NE(rs, nullptr);
  ZovRestartSolution* record = rs->getPool().newRecord({});
  for (std::int64_t i = 0; i < 100; ++i) record->values[static_cast<std::size_t>(i)] = i % 4;
  rs->setCurrent(record);
  struct Levels : ZovKSRGoalI {
    Levels(ZovManagerI* mm, ZovRestartSearch* r, const std::vector<ZovKSRIntVarI*>* v, std::vector<std::int64_t>* out)
        : ZovKSRGoalI(mm), rs(r), vars(v), out(out) {}
    ZovKSRGoalI* execute() override {
      std::int64_t a = 0, b = 0;
      rs->treeFixSetUp(a, b);
      out->assign({a, b});
      for (int level = 0; level < 4; ++level) {
        const bool fixed = rs->fixSome(a, b);
        std::int64_t count = 0;
        for (std::size_t i = 0; i < vars->size(); ++i)
          if ((*vars)[i]->isFixed()) {
            ++count;
            if ((*vars)[i]->getValue() != static_cast<std::int64_t>(i % 4)) return ZovGoalFail(manager_);
          }
        out->push_back(fixed ? count : -count);
      }
      return nullptr;
    }
    ZovRestartSearch* rs;
    const std::vector<ZovKSRIntVarI*>* vars;
    std::vector<std::int64_t>* out;
  };
  std::vector<std::int64_t> levels;
  EXPECT_TRUE(m->solve(m->make<Levels>(m, rs, &vars, &levels), true));
  EXPECT_EQ(levels, (std::vector<std::int64_t>{25, 50, 25, 50, -50, -50}));
}

TEST_F(RestartCase, ReseedOfCycleIsCyclePlusSeedPlusOne) {
  for (std::int64_t seed : {0, 5, 41}) {
    s->setParameterValue(ZovParamRandomSeed, static_cast<double>(seed));
    prepare({var(0, 3)});
    for (std::int64_t n : {0, 1, 7}) EXPECT_EQ(ds->getRestartSearch()->restartSeed(n), n + seed + 1);
  }
}

// A worker's cycle n draws the master's seed plus n times the number of workers plus its index: the
// workers of one search never share a cycle's seed, whatever seed each solver holds of its own.
TEST_F(RestartCase, ReseedOfAWorkersCycleSpreadsTheMastersSeedOverTheWorkers) {
  KivEnv masterEnv;
  KivCP master{masterEnv};
  struct Case {
    std::int64_t seed, workers, index;
  };
  for (const Case& c : {Case{0, 4, 1}, Case{0, 4, 4}, Case{41, 2, 2}, Case{7, 3, 1}}) {
    master.getImpl()->setParameterValue(ZovParamRandomSeed, static_cast<double>(c.seed));
    master.getImpl()->setParameterValue(ZovParamWorkers, static_cast<double>(c.workers));
    s->setParameterValue(ZovParamRandomSeed, static_cast<double>(c.seed + 1000 * (c.index - 1)));
    s->setParallelWorker(c.index, c.workers, master.getImpl(), false);
    prepare({var(0, 3)});
    for (std::int64_t n : {0, 1, 7})
      EXPECT_EQ(ds->getRestartSearch()->restartSeed(n), c.seed + n * c.workers + c.index)
          << c.seed << " " << c.workers << " " << c.index << " " << n;
  }
  s->setParallelWorker(0, 0, nullptr, false);
  master.end();
  masterEnv.end();
}

TEST_F(RestartCase, StrategyGoalsOfAPhase) {
  prepare({var(0, 3), var(0, 3), var(0, 5)});
  ZovRestartStrategySet& set = ds->getRestartSearch()->getStrategySet();
  ASSERT_EQ(set.groupCount(), 1);
  std::int64_t applicable = 0, permanent = 0;
  for (const auto& c : ds->getCompletionStrategies())
    if (c->isApplicable()) {
      ++applicable;
      permanent += c->permanent;
    }
  EXPECT_EQ(set.getGroup(0)->size(), applicable);
  EXPECT_EQ(static_cast<std::int64_t>(set.getGoals().size()), applicable);
  EXPECT_EQ(static_cast<std::int64_t>(set.getPermanentGoals().size()), permanent);
  // Each strategy goal counts a start and, once the group is instantiated, an exit.
  for (ZovKSRGoalI* g : set.getGoals()) EXPECT_TRUE(m->solve(g, true));
  std::int64_t starts = 0, exits = 0;
  for (const auto& st : set.getGroup(0)->strategies) {
    starts += st->starts;
    exits += st->exits;
  }
  EXPECT_EQ(starts, applicable);
  EXPECT_EQ(exits, applicable);
}

// x, y in {1, 2} and z in {1, 2, 3}, pairwise different: z = 1 and z = 2 fail once tried.
// A dive that failed before its first decision comes with the recorder's mark of no depth, the
// largest integer: it is not booked, and a booked dive's depth counts as it is.
TEST_F(RestartCase, ADiveWithoutDepthIsNotBooked) {
  prepare({var(0, 3), var(0, 3), var(0, 5)});
  ZovRestartStrategySet& set = ds->getRestartSearch()->getStrategySet();
  ASSERT_EQ(set.groupCount(), 1);
  const ZovRestartStrategy& first = *set.getGroup(0)->strategies[0];
  const std::vector<std::int64_t> choices = {0};
  set.book(choices, 4, 2);
  for (int i = 0; i < 2; ++i) set.book(choices, std::numeric_limits<std::int64_t>::max(), 0);
  set.book(choices, 6, 3);
  EXPECT_EQ(first.dives, 2);
  EXPECT_EQ(first.depthSum, 10);
  EXPECT_EQ(first.bestDepth, 4);
  EXPECT_EQ(first.branchSum, 5);
  EXPECT_EQ(set.getGroup(0)->worstDepth, 6);
}

TEST_F(RestartCase, SingletonPassRemovesValuesWhoseTrialFails) {
  struct Case {
    std::int64_t limit;
    std::int64_t zSize;
  };
  for (const Case& c : {Case{3, 1}, Case{2, 3}}) {
    ZovKSRIntVarI* x = var(1, 2);
    ZovKSRIntVarI* y = var(1, 2);
    ZovKSRIntVarI* z = var(1, 3);
    m->add(ZovKSRNeq(x, y));
    m->add(ZovKSRNeq(x, z));
    m->add(ZovKSRNeq(y, z));
    prepare({z, x, y});
    std::int64_t size = -1;
    struct Probe : ZovKSRGoalI {
      Probe(ZovManagerI* mm, std::int64_t* out, ZovKSRIntVarI* v) : ZovKSRGoalI(mm), out(out), v(v) {}
      ZovKSRGoalI* execute() override {
        *out = v->getSize();
        return nullptr;
      }
      std::int64_t* out;
      ZovKSRIntVarI* v;
    };
    const std::int64_t fails = m->getNumberOfFails();
    EXPECT_TRUE(m->solve(ZovAnd(ZovPerformSAC(m, ds->getRestartSearch(), c.limit), m->make<Probe>(m, &size, z)), true));
    EXPECT_EQ(size, c.zSize) << c.limit;
    EXPECT_EQ(m->getNumberOfFails(), fails) << c.limit;
    if (c.zSize == 1) {
      EXPECT_EQ(z->getSize(), 3);
    }
  }
}

// The initialisation goal exists only when asked for and with an impact estimator; run alone it
// fails, leaves every domain as it was and leaves measured impacts behind.
TEST_F(RestartCase, ImpactInitialisationGoal) {
  struct Case {
    double init;
    double measures;
    bool made;
  };
  for (const Case& c : {Case{1, 1, true}, Case{0, 1, false}, Case{1, 0, false}, Case{2, 1, true}}) {
    SCOPED_TRACE(testing::Message() << "init " << c.init << " measures " << c.measures);
    std::vector<ZovKSRIntVarI*> vars{var(0, 7), var(0, 7), var(0, 7)};
    m->add(ZovKSRNeq(vars[0], vars[1]));
    m->add(ZovKSRNeq(vars[1], vars[2]));
    s->setParameterValue(ZovParamImpactMeasures, c.measures);
    s->setInternalParameterValue(ZovParamRestartInitImpact, c.init);
    prepare({vars[2], vars[0], vars[1]});
    ZovKSRGoalI* goal = ds->makeImpactInitGoal();
    EXPECT_EQ(goal != nullptr, c.made);
    if (!goal) continue;
    EXPECT_FALSE(m->solve(goal, true));
    for (ZovKSRIntVarI* x : vars) {
      EXPECT_EQ(x->getSize(), 8);
      // Never measured, the impact would be 1 - 8 x 1e-11.
      EXPECT_GT(std::abs(ds->varImpact(x) - (1 - 8e-11)), 1e-6);
    }
  }
}

TEST_F(RestartCase, RestartLimitOfZeroIsReachedAtOnce) {
  std::int64_t cell = 5;
  ZovKSRRestartLimitI limit(m, 0, &cell);
  limit.start();
  EXPECT_TRUE(limit.isBoundReached());
  EXPECT_EQ(cell, 1);
  ZovKSRRestartLimitI wide(m, 10, &cell);
  wide.start();
  EXPECT_FALSE(wide.isBoundReached());
  EXPECT_EQ(cell, 0);
}

}  // namespace

// ---- no-goods --------------------------------------------------------------------------------------

struct NoGoodCase : RestartCase {
  ZovKSRIntVarI* x = var(0, 5);
  ZovKSRIntVarI* y = var(0, 5);
  ZovKSRIntVarI* z = var(0, 5);
  ZovKSRIntVarI* w = var(0, 5);
  using Decision = std::tuple<ZovKSRIntVarI*, std::int64_t, std::int64_t>;
  // Records the decisions inside a search, as the branching hooks do, then turns the path into
  // no-goods: the path of a node that failed, or of one the dive was cut on before it failed.
  void path(const std::vector<Decision>& decisions, bool failed = true) {
    record(decisions);
    if (failed) ds->getDecisionRecorder()->noteFailure();
    ds->getDecisionRecorder()->toNoGoods(ds->getNoGoodStore());
  }
  void record(const std::vector<Decision>& decisions) {
    struct Record : ZovKSRGoalI {
      Record(ZovManagerI* mm, ZovDefaultSearch* d, const std::vector<Decision>* list)
          : ZovKSRGoalI(mm), ds(d), list(list) {}
      ZovKSRGoalI* execute() override {
        for (const auto& [v, value, kind] : *list) ds->getDecisionRecorder()->recordDecision(v, value, kind);
        return nullptr;
      }
      ZovDefaultSearch* ds;
      const std::vector<Decision>* list;
    };
    EXPECT_TRUE(m->solve(m->make<Record>(m, ds, &decisions), true));
  }
  std::vector<std::pair<ZovKSRIntVarI*, std::int64_t>> noGood(std::int64_t i) {
    return ds->getNoGoodStore()->describe(i);
  }
};

TEST_F(NoGoodCase, PathsBecomeNoGoods) {
  using P = std::vector<std::pair<ZovKSRIntVarI*, std::int64_t>>;
  struct Case {
    std::vector<Decision> path;
    std::vector<P> expected;
  };
  const Case cases[] = {
      {{{x, 1, 1}, {w, 4, 1}}, {P{{x, 1}, {w, 4}}}},
      {{{x, 1, 1}, {y, 2, 0}, {z, 3, 0}}, {P{{x, 1}, {y, 2}}}},
      {{{x, 1, 1}, {y, 2, 0}, {y, 3, 1}}, {P{{x, 1}, {y, 2}}, P{{x, 1}, {y, 3}}}},
      // Nothing is said at or below a bound decision but the refutations above it.
      {{{x, 1, 1}, {y, 2, 0}, {z, 3, ZovBoundDecision}, {w, 4, 1}}, {P{{x, 1}, {y, 2}}}},
      {{{z, 3, ZovBoundDecision}, {x, 1, 1}, {w, 4, 1}}, {}},
  };
  for (const Case& c : cases) {
    prepare({x, y, z, w});
    path(c.path);
    ASSERT_EQ(ds->getNoGoodStore()->getCount(), static_cast<std::int64_t>(c.expected.size())) << c.path.size();
    for (std::size_t i = 0; i < c.expected.size(); ++i) EXPECT_EQ(noGood(static_cast<std::int64_t>(i)), c.expected[i]);
    EXPECT_EQ(ds->getDecisionRecorder()->getLastPathLength(), 0);
  }
}

// The branching hooks on two-value domains: a removal binds the other bound, and the recorder holds
// the removal before that equality, so the refuted left branches become no-goods. Path b1 = 1,
// b2 != 0, b3 != 1 on a failed node: {b1 = 1, b2 = 0}, {b1 = 1, b2 = 1, b3 = 1} and the whole path.
TEST_F(NoGoodCase, RemovalsOnTwoValueDomainsAreRecordedBeforeTheirEquality) {
  using P = std::vector<std::pair<ZovKSRIntVarI*, std::int64_t>>;
  ZovKSRIntVarI* b1 = var(0, 1);
  ZovKSRIntVarI* b2 = var(0, 1);
  ZovKSRIntVarI* b3 = var(0, 1);
  prepare({b1, b2, b3});
  struct Branch : ZovKSRGoalI {
    Branch(ZovManagerI* mm, ZovDefaultSearch* d, ZovKSRIntVarI* a, ZovKSRIntVarI* b, ZovKSRIntVarI* c,
           std::vector<ZovDecisionEntry>* out)
        : ZovKSRGoalI(mm), ds(d), a(a), b(b), c(c), out(out) {}
    ZovKSRGoalI* execute() override {
      ds->branchSetValue(a, 1);
      ds->branchRemoveValue(b, 0);
      ds->branchRemoveValue(c, 1);
      EXPECT_EQ(b->getValue(), 1);
      EXPECT_EQ(c->getValue(), 0);
      const std::vector<ZovDecisionEntry>& path = ds->getDecisionRecorder()->getPath();
      out->assign(path.begin(), path.begin() + ds->getDecisionRecorder()->getPathLength());
      return nullptr;
    }
    ZovDefaultSearch* ds;
    ZovKSRIntVarI *a, *b, *c;
    std::vector<ZovDecisionEntry>* out;
  };
  std::vector<ZovDecisionEntry> recorded;
  EXPECT_TRUE(m->solve(m->make<Branch>(m, ds, b1, b2, b3, &recorded), true));
  const std::vector<std::tuple<ZovKSRIntVarI*, std::int64_t, std::int64_t>> expectedPath = {
      {b1, 1, 1}, {b2, 0, 0}, {b2, 1, 1}, {b3, 1, 0}, {b3, 0, 1}};
  ASSERT_EQ(recorded.size(), expectedPath.size());
  for (std::size_t i = 0; i < recorded.size(); ++i) {
    EXPECT_EQ(recorded[i].var, std::get<0>(expectedPath[i])) << i;
    EXPECT_EQ(recorded[i].value, std::get<1>(expectedPath[i])) << i;
    EXPECT_EQ(recorded[i].isEquality, std::get<2>(expectedPath[i])) << i;
  }
  ds->getDecisionRecorder()->noteFailure();
  ds->getDecisionRecorder()->toNoGoods(ds->getNoGoodStore());
  ASSERT_EQ(ds->getNoGoodStore()->getCount(), 3);
  EXPECT_EQ(noGood(0), (P{{b1, 1}, {b2, 0}}));
  EXPECT_EQ(noGood(1), (P{{b1, 1}, {b2, 1}, {b3, 1}}));
  EXPECT_EQ(noGood(2), (P{{b1, 1}, {b2, 1}, {b3, 0}}));
}

// A path whose node did not fail gives only the refutations of its removals: the node itself, and
// so the whole path, was never explored.
TEST_F(NoGoodCase, PathOfANodeThatDidNotFailKeepsTheNode) {
  using P = std::vector<std::pair<ZovKSRIntVarI*, std::int64_t>>;
  struct Case {
    std::vector<Decision> path;
    std::vector<P> expected;
  };
  const Case cases[] = {
      {{{x, 1, 1}, {w, 4, 1}}, {}},
      {{{x, 1, 1}, {y, 2, 0}, {y, 3, 1}}, {P{{x, 1}, {y, 2}}}},
      {{{z, 2, 1}, {x, 3, 0}, {w, 0, 0}, {x, 1, 1}}, {P{{x, 3}, {z, 2}}}},
  };
  for (const Case& c : cases) {
    prepare({x, y, z, w});
    path(c.path, false);
    ASSERT_EQ(ds->getNoGoodStore()->getCount(), static_cast<std::int64_t>(c.expected.size())) << c.path.size();
    for (std::size_t i = 0; i < c.expected.size(); ++i) EXPECT_EQ(noGood(static_cast<std::int64_t>(i)), c.expected[i]);
    EXPECT_EQ(ds->getDecisionRecorder()->getLastPathLength(), 0);
  }
  // A decision after a failure leaves its node open again.
  prepare({x, y, z, w});
  record({{x, 1, 1}});
  ds->getDecisionRecorder()->noteFailure();
  record({{x, 1, 1}, {w, 4, 1}});
  ds->getDecisionRecorder()->toNoGoods(ds->getNoGoodStore());
  EXPECT_EQ(ds->getNoGoodStore()->getCount(), 0);
}

// Under a restart search, a member's success stops the members left in its cycle at their first
// check, and the next cycle runs without a practical limit: there the first member's failing tree
// (51 values, the first ones refuted in the first cycle and kept as no-goods) is explored to its
// end, which ends the portfolio. Fail limit 10, growth 1, two cycles: with the limit kept, each
// member would fail about 10 times a cycle and the portfolio would end on its limit.
TEST_F(NoGoodCase, PortfolioAfterASuccessStopsTheCycleAndLiftsTheLimit) {
  struct CountedFail : ZovKSRGoalI {
    CountedFail(ZovManagerI* mm, int* count) : ZovKSRGoalI(mm), count(count) {}
    ZovKSRGoalI* execute() override {
      ++*count;
      return ZovGoalFail(manager_);
    }
    int* count;
  };
  ZovKSRIntVarI* first = var(0, 50);
  ZovKSRIntVarI* second = var(0, 50);
  prepare({first, second});
  int firstFails = 0, secondFails = 0;
  ZovKSRGoalI* members[] = {
      ZovOr(ZovGoalTrue(m), ZovAnd(ZovKSRInstantiate(first), m->make<CountedFail>(m, &firstFails))),
      ZovAnd(ZovKSRInstantiate(second), m->make<CountedFail>(m, &secondFails))};
  std::int64_t cell = 1;
  ZovKSRSearchI* search = m->startNewSearch(ZovMakePortfolio(m, members, 2, 10, 1.0, 2, &cell));
  int solutions = 0;
  while (search->next()) ++solutions;
  search->end();
  EXPECT_EQ(solutions, 2);
  EXPECT_LE(secondFails, 1);
  EXPECT_EQ(firstFails, 51);
  EXPECT_EQ(cell, 0);
}

// A portfolio keeps the refuted path of the run that just ended before it starts the next one.
TEST_F(NoGoodCase, PortfolioTurnsTheEndedRunIntoNoGoods) {
  using P = std::vector<std::pair<ZovKSRIntVarI*, std::int64_t>>;
  for (double useNoGoods : {1.0, 0.0}) {
    SCOPED_TRACE(useNoGoods);
    s->setInternalParameterValue(ZovParamRestartUseNoGoods, useNoGoods);
    prepare({x, y, z, w});
    record({{z, 2, 1}, {x, 3, 0}, {x, 1, 1}});
    ds->getDecisionRecorder()->noteFailure();
    ZovKSRGoalI* members[] = {ZovGoalTrue(m)};
    EXPECT_TRUE(m->solve(ZovMakePortfolio(m, members, 1, 10, 1.0, 1), true));
    EXPECT_EQ(ds->getDecisionRecorder()->getLastPathLength(), useNoGoods == 1 ? 0 : 3);
    if (useNoGoods == 0) {
      EXPECT_EQ(ds->getNoGoodStore()->getCount(), 0);
      continue;
    }
    ASSERT_EQ(ds->getNoGoodStore()->getCount(), 2);
    EXPECT_EQ(noGood(0), (P{{x, 3}, {z, 2}}));
    EXPECT_EQ(noGood(1), (P{{x, 1}, {z, 2}}));
  }
}

// A dive cut by its limit on a node that did not fail, here at the choice point right after the
// failures of a nested search, leaves that node unexplored: no no-good may forbid its path. Binary
// variables, so each right branch is recorded as its removal followed by the equality it becomes.
// At the root of every run each assignment a stored no-good forbids has been reached before, and
// over all runs every assignment is reached.
TEST_F(NoGoodCase, ADiveCutBeforeItsNodeFailedKeepsThatNode) {
  struct Branch : ZovKSRGoalI {
    Branch(ZovManagerI* mm, NoGoodCase* t, const std::vector<ZovKSRIntVarI*>* v, std::mt19937* r,
           std::set<std::vector<int>>* seen)
        : ZovKSRGoalI(mm), test(t), vars(v), rng(r), seen(seen) {}
    ZovKSRGoalI* execute() override {
      if (!(*vars)[0]->isFixed()) checkNoGoods();
      ZovKSRIntVarI* next = nullptr;
      for (ZovKSRIntVarI* v : *vars)
        if (!v->isFixed()) {
          next = v;
          break;
        }
      if (!next) {
        std::vector<int> a;
        for (ZovKSRIntVarI* v : *vars) a.push_back(static_cast<int>(v->getValue()));
        seen->insert(a);
        return nullptr;
      }
      // Failures that the dive counts without any node of its own failing.
      EXPECT_FALSE(manager_->solve(ZovGoalFail(manager_), true));
      const std::int64_t value = static_cast<std::int64_t>((*rng)() % 2);
      return ZovAnd(ZovOr(ZovKSRSetValue(next, value), ZovKSRRemoveValue(next, value)), this);
    }
    void checkNoGoods() {
      ZovNoGoodStore* store = test->ds->getNoGoodStore();
      for (std::int64_t i = 0; i < store->getCount(); ++i) {
        const auto pairs = test->noGood(i);
        for (unsigned mask = 0; mask < 64; ++mask) {
          std::vector<int> a;
          for (unsigned k = 0; k < 6; ++k) a.push_back(static_cast<int>((mask >> k) & 1));
          bool forbidden = true;
          for (const auto& [v, value] : pairs) {
            for (std::size_t k = 0; k < vars->size(); ++k) {
              if ((*vars)[k] == v && a[k] != value) forbidden = false;
            }
          }
          if (forbidden) {
            EXPECT_TRUE(seen->count(a)) << "no-good " << i;
          }
        }
      }
    }
    NoGoodCase* test;
    const std::vector<ZovKSRIntVarI*>* vars;
    std::mt19937* rng;
    std::set<std::vector<int>>* seen;
  };
  for (std::int64_t limit : {2, 1}) {
    for (unsigned seed : {3u, 0u}) {
      SCOPED_TRACE(testing::Message() << "limit " << limit << " seed " << seed);
      std::vector<ZovKSRIntVarI*> vars;
      for (int i = 0; i < 6; ++i) vars.push_back(var(0, 1));
      prepare(vars);
      std::mt19937 rng(seed);
      std::set<std::vector<int>> seen;
      ZovKSRGoalI* members[] = {m->make<Branch>(m, this, &vars, &rng, &seen)};
      ZovKSRSearchI* search = m->startNewSearch(ZovMakePortfolio(m, members, 1, limit, 1.15, -1));
      while (search->next()) {
      }
      search->end();
      EXPECT_EQ(seen.size(), 64u);
    }
  }
}

TEST_F(NoGoodCase, ANoGoodOfOnePairRemovesItsValueAtEveryRoot) {
  prepare({x, y, z, w});
  path({{y, 2, 0}});
  EXPECT_EQ(ds->getNoGoodStore()->getCount(), 0);
  EXPECT_EQ(ds->getNoGoodStore()->getUnitCount(), 1);
  struct Check : ZovKSRGoalI {
    Check(ZovManagerI* mm, ZovDefaultSearch* d, ZovKSRIntVarI* v, bool* in) : ZovKSRGoalI(mm), ds(d), v(v), in(in) {}
    ZovKSRGoalI* execute() override {
      ds->applyRootUnits();
      *in = v->isInDomain(2);
      return nullptr;
    }
    ZovDefaultSearch* ds;
    ZovKSRIntVarI* v;
    bool* in;
  };
  bool in = true;
  EXPECT_TRUE(m->solve(m->make<Check>(m, ds, y, &in), true));
  EXPECT_FALSE(in);
}

TEST_F(NoGoodCase, ConflictLimitZeroAddsNothing) {
  s->setParameterValue(ZovParamConflictLimit, 0);
  prepare({x, y, z, w});
  path({{x, 1, 1}, {w, 4, 1}});
  path({{y, 2, 0}});
  EXPECT_EQ(ds->getNoGoodStore()->getCount(), 0);
  EXPECT_EQ(ds->getNoGoodStore()->getUnitCount(), 0);
}

// A float split is a decision that no pair states: x = 1 then the splits of f, on a failed node, say
// nothing of x = 1 alone (a split's other branch may hold a solution). The path is x = 1 and bound
// decisions, and it gives no no-good.
TEST_F(NoGoodCase, AFloatSplitIsABoundDecision) {
  prepare({x, y, z, w});
  ZovKSRFloatExpI* f = ZovKSRFloatVar(m, 0, 1);
  struct Capture : ZovKSRGoalI {
    Capture(ZovManagerI* mm, ZovDefaultSearch* d, std::vector<ZovDecisionEntry>* out)
        : ZovKSRGoalI(mm), ds(d), out(out) {}
    ZovKSRGoalI* execute() override {
      const std::vector<ZovDecisionEntry>& p = ds->getDecisionRecorder()->getPath();
      out->assign(p.begin(), p.begin() + ds->getDecisionRecorder()->getPathLength());
      return nullptr;
    }
    ZovDefaultSearch* ds;
    std::vector<ZovDecisionEntry>* out;
  };
  struct Branch : ZovKSRGoalI {
    Branch(ZovManagerI* mm, ZovDefaultSearch* d, ZovKSRIntVarI* v, ZovKSRGoalI* next)
        : ZovKSRGoalI(mm), ds(d), v(v), next(next) {}
    ZovKSRGoalI* execute() override {
      ds->branchSetValue(v, 1);
      return next;
    }
    ZovDefaultSearch* ds;
    ZovKSRIntVarI* v;
    ZovKSRGoalI* next;
  };
  std::vector<ZovDecisionEntry> recorded;
  ZovKSRGoalI* split = ZovAnd(ZovKSRFloatVarInstantiate(f), m->make<Capture>(m, ds, &recorded));
  EXPECT_TRUE(m->solve(m->make<Branch>(m, ds, x, split), true));
  // One bound decision per split, until f is fixed.
  ASSERT_GE(recorded.size(), 2u);
  EXPECT_EQ(recorded[0].var, x);
  EXPECT_EQ(recorded[0].isEquality, 1);
  for (std::size_t i = 1; i < recorded.size(); ++i) EXPECT_EQ(recorded[i].isEquality, ZovBoundDecision) << i;
  ds->getDecisionRecorder()->noteFailure();
  ds->getDecisionRecorder()->toNoGoods(ds->getNoGoodStore());
  EXPECT_EQ(ds->getNoGoodStore()->getCount(), 0);
}

// When every pair of a stored no-good holds, propagation fails and one conflict is counted; with
// one pair left open, its value is removed.
TEST_F(NoGoodCase, StoredNoGoodsPropagate) {
  prepare({x, y, z, w});
  path({{x, 1, 1}, {w, 4, 1}});
  ASSERT_EQ(ds->getNoGoodStore()->getCount(), 1);
  struct Assign : ZovKSRGoalI {
    Assign(ZovManagerI* mm, ZovKSRIntVarI* a, ZovKSRIntVarI* b, bool together, bool* open)
        : ZovKSRGoalI(mm), a(a), b(b), together(together), open(open) {}
    ZovKSRGoalI* execute() override {
      if (together) manager_->getQueue()->freeze();
      a->setValue(1);
      if (!together) *open = b->isInDomain(4);
      b->setValue(4);
      if (together) manager_->getQueue()->unfreeze();
      return nullptr;
    }
    ZovKSRIntVarI *a, *b;
    bool together;
    bool* open;
  };
  bool open = true;
  EXPECT_FALSE(m->solve(m->make<Assign>(m, x, w, false, &open), true));
  EXPECT_FALSE(open);
  EXPECT_EQ(ds->getNoGoodStore()->getConflicts(), 0);
  EXPECT_FALSE(m->solve(m->make<Assign>(m, x, w, true, &open), true));
  EXPECT_EQ(ds->getNoGoodStore()->getConflicts(), 1);
  // A second preparation releases the store and registers the variables again: whichever demons
  // tell it of a fixing, the new no-good is what propagates.
  prepare({x, y, z, w});
  EXPECT_EQ(ds->getNoGoodStore()->getCount(), 0);
  open = true;
  EXPECT_TRUE(m->solve(m->make<Assign>(m, x, w, false, &open), true));
  EXPECT_TRUE(open);
  path({{x, 1, 1}, {w, 4, 1}});
  ASSERT_EQ(ds->getNoGoodStore()->getCount(), 1);
  EXPECT_FALSE(m->solve(m->make<Assign>(m, x, w, false, &open), true));
  EXPECT_FALSE(open);
  EXPECT_FALSE(m->solve(m->make<Assign>(m, x, w, true, &open), true));
  EXPECT_EQ(ds->getNoGoodStore()->getConflicts(), 1);
}

// Random no-goods over four variables of 0..2 and random fixings, one by one or several under a
// frozen queue: the domains the store leaves (or its failure) are those of the fixpoint of the
// no-goods, computed here by sweeping every no-good until nothing changes.
TEST_F(NoGoodCase, PropagationReachesTheFixpointOfItsNoGoods) {
  const std::vector<ZovKSRIntVarI*> vars = {var(0, 2), var(0, 2), var(0, 2), var(0, 2)};
  using Domains = std::vector<std::set<std::int64_t>>;
  using Assignment = std::vector<std::pair<std::size_t, std::int64_t>>;
  struct Fix : ZovKSRGoalI {
    Fix(ZovManagerI* mm, const std::vector<ZovKSRIntVarI*>* v, const std::vector<Assignment>* steps, Domains* out)
        : ZovKSRGoalI(mm), vars(v), steps(steps), out(out) {}
    ZovKSRGoalI* execute() override {
      for (const Assignment& step : *steps) {
        manager_->getQueue()->freeze();
        for (const auto& [i, value] : step) (*vars)[i]->setValue(value);
        manager_->getQueue()->unfreeze();
      }
      out->assign(vars->size(), {});
      for (std::size_t i = 0; i < vars->size(); ++i)
        for (std::int64_t value = 0; value <= 2; ++value)
          if ((*vars)[i]->isInDomain(value)) (*out)[i].insert(value);
      return nullptr;
    }
    const std::vector<ZovKSRIntVarI*>* vars;
    const std::vector<Assignment>* steps;
    Domains* out;
  };
  std::mt19937 random(20270103);
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    prepare(vars);
    // Each no-good: two or three pairs on distinct variables, none unit at the root.
    std::vector<Assignment> noGoods;
    const int count = 1 + static_cast<int>(random() % 8);
    for (int k = 0; k < count; ++k) {
      std::vector<std::size_t> order = {0, 1, 2, 3};
      std::shuffle(order.begin(), order.end(), random);
      Assignment g;
      const std::size_t size = 2 + random() % 2;
      std::vector<std::int64_t> values(vars.size(), ZovNoValue);
      for (std::size_t j = 0; j < size; ++j) {
        g.emplace_back(order[j], static_cast<std::int64_t>(random() % 3));
        values[order[j]] = g.back().second;
      }
      ds->forbidAssignment(vars, values);
      noGoods.push_back(g);
    }
    ASSERT_EQ(ds->getNoGoodStore()->getCount(), count);
    std::vector<Assignment> steps;
    for (std::size_t i = 0, n = 1 + random() % 4; i < n; ++i) {
      Assignment step;
      for (std::size_t j = 0, together = 1 + random() % 2; j < together; ++j)
        step.emplace_back(random() % vars.size(), static_cast<std::int64_t>(random() % 3));
      steps.push_back(step);
    }
    // The reference: the fixings applied to plain sets, each followed by the sweeps.
    Domains reference(vars.size(), {0, 1, 2});
    auto sweep = [&]() {
      for (bool changed = true; changed;) {
        changed = false;
        for (const Assignment& g : noGoods) {
          std::size_t open = 0, openAt = 0;
          bool satisfied = false;
          for (std::size_t j = 0; j < g.size(); ++j) {
            const std::set<std::int64_t>& d = reference[g[j].first];
            if (!d.count(g[j].second)) {
              satisfied = true;
            } else if (d.size() > 1) {
              ++open;
              openAt = j;
            }
          }
          if (satisfied || open > 1) continue;
          if (open == 0) return false;
          reference[g[openAt].first].erase(g[openAt].second);
          changed = true;
        }
      }
      return true;
    };
    bool feasible = true;
    for (const Assignment& step : steps) {
      for (const auto& [i, value] : step) {
        if (!reference[i].count(value)) feasible = false;
        reference[i] = {value};
      }
      if (!feasible || !sweep()) {
        feasible = false;
        break;
      }
    }
    Domains domains;
    EXPECT_EQ(m->solve(m->make<Fix>(m, &vars, &steps, &domains), true), feasible);
    if (feasible) {
      EXPECT_EQ(domains, reference);
    }
  }
}

// ---- discrepancy search around the current record ---------------------------------------------------

// Three variables in 0..2, no constraint, first unfixed variable and smallest value first, the
// restart search's current record (1, 1, 1). With SlimLNSProb 1 the phase searches by discrepancies:
// the first pass reaches exactly the assignments within one change of the record, deviations before
// the record's own values, the record itself last; the second pass those within two changes. With
// SlimLNSProb 0 (the default) the phase enumerates in plain order, whatever the record.
TEST_F(RestartCase, PhaseSearchesByDiscrepanciesAroundTheCurrentRecord) {
  struct Smallest : ZovValueChooserI {
    Smallest(KivCPI* solver, ZovIntVarPtrArray v)
        : ZovValueChooserI(solver, nullptr, v, ZovFilterList<ZovKSRValueFilterI>{}) {}
    std::int64_t chooseValue(std::int64_t i) override { return vars[i]->getMin(); }
  };
  using Point = std::vector<std::int64_t>;
  const Point reference = {1, 1, 1};
  auto within = [&](int changes) {
    std::set<Point> out;
    for (std::int64_t a = 0; a < 27; ++a) {
      const Point p = {a / 9, a / 3 % 3, a % 3};
      int d = 0;
      for (int i = 0; i < 3; ++i) d += p[static_cast<std::size_t>(i)] != reference[static_cast<std::size_t>(i)];
      if (d <= changes) out.insert(p);
    }
    return out;
  };
  for (double probability : {1.0, 0.0}) {
    SCOPED_TRACE(probability);
    std::vector<ZovKSRIntVarI*> x = {var(0, 2), var(0, 2), var(0, 2)};
    prepare(x);
    ZovRestartSearch* rs = ds->getRestartSearch();
    ASSERT_NE(rs, nullptr);
    ZovRestartSolution record;
    record.values.assign(rs->getVars().size(), ZovNoValue);
    for (std::size_t j = 0; j < rs->getVars().size(); ++j)
      for (std::size_t i = 0; i < x.size(); ++i)
        if (rs->getVars()[j] == x[i]) record.values[j] = reference[i];
    rs->setCurrent(&record);
    s->setInternalParameterValue(ZovParamSlimLNSProb, probability);
    ZovIntVarPtrArray v = ZovMakeIntVarArray(m, 3, x.data());
    Smallest values(s, v);
    ZovVarChooserI chooser(s, nullptr, v, ZovMakeFixedFirstFilter(s, v), ZovFilterList<ZovKSRVarFilterI>{});
    ZovKSRSearchI* search = m->startNewSearch(m->make<ZovSearchPhaseGoalI>(s, v, &chooser, &values));
    std::vector<Point> found;
    while (found.size() < 26 && search->next()) found.push_back({x[0]->getValue(), x[1]->getValue(), x[2]->getValue()});
    search->end();
    rs->setCurrent(nullptr);
    if (probability == 0) {
      ASSERT_EQ(found.size(), 26u);
      for (std::size_t a = 0; a < found.size(); ++a)
        EXPECT_EQ(found[a], (Point{static_cast<std::int64_t>(a / 9), static_cast<std::int64_t>(a / 3 % 3),
                                   static_cast<std::int64_t>(a % 3)}));
      continue;
    }
    ASSERT_EQ(found.size(), 26u);
    const std::set<Point> first(found.begin(), found.begin() + 7), second(found.begin() + 7, found.begin() + 26);
    EXPECT_EQ(first, within(1));
    EXPECT_EQ(second, within(2));
    EXPECT_EQ(found.front(), (Point{0, 1, 1}));
    EXPECT_EQ(found[6], reference);
  }
}
