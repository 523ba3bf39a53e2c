// Small random models written through the modelling layer (mixed-sign linear rows over 0-1 and
// integer variables with large, fractional, repeated and opposite terms, counts, all-different,
// element with indexes out of range, tables, minimised and maximised objectives, pure
// satisfaction), solved by the CP solver object under a table of settings (search types, workers,
// parallel modes, presolve, phases). Every status, optimum and solution count is compared with an
// enumeration of every assignment, and every reported solution is checked against the model.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <typeinfo>
#include <vector>

#include <unistd.h>

#include "kiv/solution.h"
#include "kiv/sos.h"
#include "random_cp_models.h"
#include "search_support.h"
#include "sweep_seeds.h"

namespace differential_test {

using namespace random_cp_models;

// ---- settings -----------------------------------------------------------------------------------

struct Setting {
  KivInt searchType;  // ZovDepthFirst, ZovRestart, ZovMultiPoint or ZovValueAuto
  KivInt workers;
  KivInt mode;      // parallel mode: 0 synchronized, 1 opportunistic
  KivInt presolve;  // ZovValueOn or ZovValueOff
  int phases;       // 0: the default; 1: fixed order, smallest value; 2: smallest domain, smallest value
};

std::string describe(const Setting& s) {
  std::ostringstream os;
  os << "SearchType " << s.searchType << ", Workers " << s.workers << ", ParallelMode " << s.mode << ", Presolve "
     << s.presolve << ", phases " << s.phases;
  return os.str();
}

std::vector<Setting> settings() {
  std::vector<Setting> out;
  forEachSearchSetting([&](KivInt type, KivInt workers, KivInt mode, KivInt presolve) {
    for (int phases : {0, 1, 2}) out.push_back({type, workers, mode, presolve, phases});
  });
  return out;
}

// The inference levels of a setting: DefaultInferenceLevel and the levels of the constraint
// families, each a parameter id and its value; the parameters not listed keep their defaults.
using Levels = std::vector<std::pair<KivInt, KivNum>>;

const KivInt levelParameters[] = {ZovParamDefaultInferenceLevel,    ZovParamAllDiffInferenceLevel,
                                  ZovParamDistributeInferenceLevel, ZovParamCountInferenceLevel,
                                  ZovParamSequenceInferenceLevel,   ZovParamAllMinDistanceInferenceLevel,
                                  ZovParamElementInferenceLevel,    ZovParamCountDifferentInferenceLevel};

// Random levels: DefaultInferenceLevel Low to Extended, each family's level Default to Extended,
// one family in three left out.
Levels randomLevels(std::uint64_t seed) {
  Gen g(seed * 104729 + 11);
  Levels out;
  for (KivInt id : levelParameters) {
    if (g.chance(33)) continue;
    const KivNum lowest = id == ZovParamDefaultInferenceLevel ? ZovValueLow : ZovValueDefault;
    out.emplace_back(id, static_cast<KivNum>(g.in(static_cast<std::int64_t>(lowest), ZovValueExtended)));
  }
  return out;
}

std::string describe(const Levels& levels) {
  std::ostringstream os;
  os << "levels";
  for (const auto& [id, value] : levels) os << " " << id << "=" << value;
  return os.str();
}

void apply(Built& b, const Setting& s, const Levels& levels = {}) {
  KivCP& cp = b.cp;
  // Only the levels that change are set: setting a level marks the model for a new extraction.
  for (KivInt id : levelParameters) {
    KivNum value = cp.getParameterDefault(id);
    for (const auto& [listed, v] : levels)
      if (listed == id) value = v;
    if (cp.getParameterValue(id) != value) cp.setParameterValue(id, value);
  }
  cp.setParameterValue(ZovParamSearchType, static_cast<KivNum>(s.searchType));
  cp.setParameterValue(ZovParamWorkers, static_cast<KivNum>(s.workers));
  cp.getImpl()->restoreParameterValue(ZovParamParallelMode, static_cast<double>(s.mode));
  cp.setParameterValue(ZovParamPresolve, static_cast<KivNum>(s.presolve));
  cp.setParameterValue(ZovParamRelativeOptimalityTolerance, 0);
  for (KivInt limit : {ZovParamBranchLimit, ZovParamSolutionLimit, ZovParamTimeLimit})
    cp.setParameterValue(limit, cp.getParameterDefault(limit));
  // The multi-point search is not complete: a limit ends it.
  cp.setParameterValue(ZovParamFailLimit, s.searchType == ZovMultiPoint ? 3000 : 1e9);
  if (s.phases == 0)
    cp.clearSearchPhases();
  else if (s.phases == 1)
    cp.setSearchPhases(KivSearchPhase(b.env, b.vars, KivIntVarChooser(KivSelectSmallest(KivVarIndex(b.env, b.vars))),
                                      KivIntValueChooser(KivSelectSmallest(KivValue(b.env)))));
  else
    cp.setSearchPhases(KivSearchPhase(b.env, b.vars, KivIntVarChooser(KivSelectSmallest(KivDomainSize(b.env))),
                                      KivIntValueChooser(KivSelectSmallest(KivValue(b.env)))));
}

Values valuesOf(const Built& b) {
  Values x;
  for (KivInt i = 0; i < b.vars.getSize(); ++i)
    x.push_back(static_cast<std::int64_t>(b.cp.getValue(KivNumVar(b.vars[i]))));
  return x;
}

// The solution in force after a successful solve: a solution of the model with its objective
// value, no better than the optimum, and the optimum when the search was complete or says so.
void checkSolved(const Built& b, const Model& m, const Reference& ref, bool complete) {
  const Values x = valuesOf(b);
  ASSERT_TRUE(feasible(m, x)) << "a reported assignment breaks the model: " << broken(m, x);
  if (m.objective == 0) return;
  const double cost = costOf(m, x);
  EXPECT_NEAR(b.cp.getObjValue(), cost, 1e-6) << "the objective value is not that of the solution";
  EXPECT_GE(cost * m.objective, ref.best * m.objective - 1e-6);
  if (complete || b.cp.getStatus() == KivAlgorithm::Optimal) {
    EXPECT_NEAR(cost, ref.best, 1e-6) << (complete ? "not the optimum" : "reported optimal");
  }
}

// One model under one setting: the solve's verdict and optimum, and for the complete searches of a
// model without objective, every solution once.
void check(Built& b, const Model& m, const Reference& ref, const Setting& s, bool stepped = false,
           const Levels& levels = {}) {
  SCOPED_TRACE(describe(s) + ", " + describe(levels) + (stepped ? ", solution by solution" : ""));
  apply(b, s, levels);
  const bool complete = s.searchType != ZovMultiPoint;
  // An optimisation stepped solution by solution: each one better than the one before, the last
  // the optimum.
  if (m.objective != 0 && complete && stepped) {
    std::vector<double> costs;
    b.cp.startNewSearch();
    while (b.cp.next()) {
      const Values x = valuesOf(b);
      EXPECT_TRUE(feasible(m, x)) << "a reported assignment breaks the model: " << broken(m, x);
      costs.push_back(costOf(m, x));
      if (costs.size() > 1) {
        EXPECT_LT(costs.back() * m.objective, costs[costs.size() - 2] * m.objective) << "no improvement";
      }
      if (costs.size() > 100000) break;
    }
    b.cp.endSearch();
    EXPECT_EQ(costs.empty(), ref.solutions.empty());
    if (!costs.empty()) {
      EXPECT_NEAR(costs.back(), ref.best, 1e-6) << "the last solution is not the optimum";
    }
    return;
  }
  if (m.objective == 0 && complete) {
    std::vector<Values> found;
    b.cp.startNewSearch();
    while (b.cp.next()) {
      found.push_back(valuesOf(b));
      EXPECT_TRUE(feasible(m, found.back())) << "a reported assignment breaks the model: " << broken(m, found.back());
      if (found.size() > 100000) break;
    }
    b.cp.endSearch();
    const std::set<Values> distinct(found.begin(), found.end());
    EXPECT_EQ(distinct.size(), found.size()) << "a solution came twice";
    EXPECT_EQ(distinct, ref.solutions);
    return;
  }
  const bool found = b.cp.solve();
  if (!found) {
    if (complete) {
      EXPECT_TRUE(ref.solutions.empty()) << "a feasible model reported infeasible";
      EXPECT_EQ(b.cp.getStatus(), KivAlgorithm::Infeasible);
    }
    return;
  }
  checkSolved(b, m, ref, complete);
}

struct Limit {
  KivInt parameter;
  KivNum value;
};

// One model under one setting with a limit that may end the search anywhere: what it reports are
// solutions of the model, none twice, no better than the optimum, and a verdict only when proven.
void checkLimited(Built& b, const Model& m, const Reference& ref, const Setting& s, const Limit& limit,
                  const Levels& levels = {}) {
  SCOPED_TRACE(testing::Message() << describe(s) << ", " << describe(levels) << ", limit " << limit.parameter << " = "
                                  << limit.value);
  apply(b, s, levels);
  b.cp.setParameterValue(limit.parameter, limit.value);
  if (m.objective == 0 && s.searchType != ZovMultiPoint) {
    std::set<Values> found;
    b.cp.startNewSearch();
    while (b.cp.next()) {
      const Values x = valuesOf(b);
      EXPECT_TRUE(feasible(m, x)) << "a reported assignment breaks the model: " << broken(m, x);
      EXPECT_TRUE(found.insert(x).second) << "a solution came twice";
      if (found.size() > 100000) break;
    }
    b.cp.endSearch();
    if (limit.parameter == ZovParamSolutionLimit) {
      EXPECT_EQ(found.size(), std::min(ref.solutions.size(), static_cast<std::size_t>(limit.value)));
    }
    return;
  }
  if (!b.cp.solve()) {
    if (!ref.solutions.empty()) {
      EXPECT_NE(b.cp.getStatus(), KivAlgorithm::Infeasible) << "a feasible model reported infeasible";
    }
    return;
  }
  checkSolved(b, m, ref, false);
}

// A time limit on a parallel search with presolve is left out, so that the draws of the seeded
// sweeps stay as they are; the test of a time limit during the presolve of a parallel search
// covers it.
Limit randomLimit(std::uint64_t seed, const Setting& s) {
  Gen g(seed * 7919 + 3);
  const bool timed = s.workers == 1 || s.presolve == ZovValueOff;
  switch (g.in(0, timed ? 3 : 2)) {
    case 0:
      return {ZovParamFailLimit, static_cast<KivNum>(g.in(0, 20))};
    case 1:
      return {ZovParamBranchLimit, static_cast<KivNum>(g.in(1, 40))};
    case 2:
      return {ZovParamSolutionLimit, static_cast<KivNum>(g.in(1, 3))};
    default:
      return {ZovParamTimeLimit, 0.001};
  }
}

// The failures of the running test so far.
int failures() { return testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count(); }

// The rich models go with the complete searches only, each search at random inference levels.
void sweep(std::uint64_t firstSeed, int models, int settingsPerModel, int firstK = 0, Draw draw = Draw::Rows) {
  std::vector<Setting> table = settings();
  if (draw != Draw::Rows)
    table.erase(
        std::remove_if(table.begin(), table.end(), [](const Setting& s) { return s.searchType == ZovMultiPoint; }),
        table.end());
  auto levels = [&](std::uint64_t seed) { return draw == Draw::Rows ? Levels() : randomLevels(seed); };
  for (int k = firstK; k < firstK + models; ++k) {
    const std::uint64_t seed = firstSeed + static_cast<std::uint64_t>(k);
    const Model m = randomModel(seed, draw);
    SCOPED_TRACE(testing::Message() << "seed " << seed << "\n" << describe(m));
    const Reference ref = enumerate(m);
    const int before = failures();
    Built b;
    std::string where = "building";
    try {
      prepare(b, m);
      for (int j = 0; j < settingsPerModel; ++j) {
        const Setting& s = table[(static_cast<std::size_t>(k) * 7 + static_cast<std::size_t>(j) * 13) % table.size()];
        const Levels l = levels(seed * 8 + static_cast<std::uint64_t>(j));
        where = describe(s) + ", " + describe(l);
        check(b, m, ref, s, (seed + static_cast<std::uint64_t>(j)) % 3 == 0, l);
        if (failures() > before) break;
      }
      // Then a limit, and the work ended in one of the orders a user may choose.
      const Setting& limited = table[(static_cast<std::size_t>(k) * 11 + 5) % table.size()];
      const Limit limit = randomLimit(seed, limited);
      where =
          describe(limited) + " with limit " + std::to_string(limit.parameter) + " = " + std::to_string(limit.value);
      if (failures() == before) checkLimited(b, m, ref, limited, limit, levels(seed * 8 + 6));
      // A constraint added to the model after its searches, then searched again on the same solver.
      if (failures() == before) {
        Model more = m;
        Gen g(seed * 31 + 17);
        more.constraints.push_back(drawConstraint(g, more, draw));
        if (!withinRelaxation(more, more.constraints.back())) {
          addConstraint(b, more.constraints.back());
          const Setting& s = table[(static_cast<std::size_t>(k) * 5 + 3) % table.size()];
          where = describe(s) + " after a model change";
          SCOPED_TRACE("after adding the last constraint of\n" + describe(more));
          check(b, more, enumerate(more), s, false, levels(seed * 8 + 7));
        }
      }
      b.ending = static_cast<Ending>(seed % 3);
    } catch (const KivQuietException& e) {
      std::ostringstream os;
      e.print(os);
      ADD_FAILURE() << where << " raised " << typeid(e).name() << ": " << os.str();
    }
    if (failures() > before) return;
  }
}

TEST(Differential, RandomModelsAgreeWithEnumerationUnderEverySetting) {
  const auto [first, models] = sweepSeeds(1, 500);
  sweep(first, static_cast<int>(models), 4);
}

// Models as users write them with the global constraints (distribute, sequence, pack, inverse,
// lexicographic order, minimum distances, counts, all-different, element and tables), reified
// constraints in sums and logic, divisions, modulo, absolute values, minima and maxima, nested and
// shared sub-expressions, under the complete searches at random inference levels.
TEST(Differential, RichModelsAgreeWithEnumerationAtEveryInferenceLevel) {
  const auto [richFirst, richModels] = sweepSeeds(700001, 300);
  sweep(richFirst, static_cast<int>(richModels), 4, 0, Draw::Rich);
  const auto [wideFirst, wideModels] = sweepSeeds(800001, 60);
  if (!HasFailure()) sweep(wideFirst, static_cast<int>(wideModels), 3, 0, Draw::Wide);
}

}  // namespace differential_test

namespace differential_test {
// The settings in turns on one solver.
void inTurns(const Model& m, const std::vector<Setting>& turns) {
  const Reference ref = enumerate(m);
  Built b;
  prepare(b, m);
  for (const Setting& s : turns) {
    check(b, m, ref, s);
    if (testing::Test::HasFailure()) return;
  }
}

Constraint row(std::vector<Term> terms, double lo, double hi) {
  Constraint c;
  c.terms = std::move(terms);
  c.lo = lo;
  c.hi = hi;
  return c;
}

Constraint table(Kind kind, std::vector<Term> vars, std::vector<Values> tuples) {
  Constraint c;
  c.kind = kind;
  c.terms = std::move(vars);
  c.tuples = std::move(tuples);
  return c;
}

// A forbidden table whose tuple the rows fix: a second search of the model on the same solver
// posts the table again, which must not skip the first narrowing of its tuples.
TEST(Differential, ForbiddenTableSearchedAgainOnTheSameSolver) {
  Model m;
  m.boxes = {{0, 1}, {-2, 2}, {0, 1}};
  m.constraints.push_back(row({{1, 0}}, 1, 1));
  m.constraints.push_back(row({{1, 2}}, 1, 1));
  m.constraints.push_back(table(Kind::ForbiddenTable, {{1, 2}, {1, 0}}, {{1, 1}}));
  const Setting depthFirst{ZovDepthFirst, 1, 0, ZovValueOff, 0};
  inTurns(m, {depthFirst, depthFirst, {ZovMultiPoint, 1, 0, ZovValueOff, 2}, {ZovRestart, 4, 0, ZovValueOff, 1}});
  // The same with a large row fixing both, duplicate and out-of-domain tuples and an objective.
  m.constraints = {row({{-536870912, 0}, {-715827882, 2}, {1073741824, 0}}, -178956970, -178956970),
                   table(Kind::ForbiddenTable, {{1, 2}, {1, 0}}, {{-1, 1}, {0, -1}, {1, 0}, {1, 1}, {1, 0}, {0, 0}})};
  m.objective = 1;
  m.cost = {{-5, 0}, {-5, 1}};
  inTurns(m, {{ZovRestart, 4, 0, ZovValueOff, 1}, {ZovMultiPoint, 1, 0, ZovValueOff, 2}, depthFirst});
}
}  // namespace differential_test
namespace differential_test {
// An optimisation that a limit ends at its only solution: the replay of that solution meets a
// failure on its way and must not be stopped by the limit reached before.
TEST(Differential, ALimitReachedBeforeTheReplayDoesNotStopIt) {
  Model m;
  m.boxes = {{0, 1}, {0, 1}, {0, 1}};
  Constraint element;
  element.kind = Kind::VarElement;
  element.terms = {{1, 0}};
  element.index = 2;
  element.value = 0;
  m.constraints.push_back(element);
  m.constraints.push_back(row(
      {{-1, 0}, {1, 2}, {-1, 0}, {-1, 0}, {-1, 0}, {1, 0}, {1, 2},  {1, 0}, {-1, 0}, {-1, 0}, {1, 2}, {1, 0}, {-1, 0},
       {-1, 0}, {1, 2}, {1, 2},  {-1, 0}, {1, 2},  {1, 1}, {-1, 0}, {1, 1}, {-1, 0}, {-1, 1}, {1, 1}, {1, 2}},
      -7, -3));
  m.objective = -1;
  m.cost = {{-2, 0}, {3, 2}};
  const Reference ref = enumerate(m);
  for (const Limit limit : {Limit{ZovParamSolutionLimit, 1}, Limit{ZovParamFailLimit, 1}})
    for (KivInt type : {KivInt{ZovDepthFirst}, KivInt{ZovRestart}})
      for (int phases : {0, 1, 2}) {
        Built b;
        prepare(b, m);
        EXPECT_NO_THROW(checkLimited(b, m, ref, {type, 1, 0, ZovValueOff, phases}, limit));
      }
}
}  // namespace differential_test
namespace differential_test {
// An enumeration by restarts whose dives leave no-goods that fail when posted at the loop's level
// (the rest of the tree holds no solution): the search ends with the model's only solution.
TEST(Differential, TheRestartLoopEndsWhenTheNoGoodsOfItsDiveFail) {
  Model m;
  m.boxes = {{0, 1}, {0, 1}, {1, 4}};
  m.constraints.push_back(row({{2, 1}, {-1, 2}, {1, 0}}, 0, 0));
  Constraint count;
  count.kind = Kind::Count;
  count.terms = {{1, 2}, {1, 0}, {1, 1}};
  count.value = 1;
  count.lo = -1e30;
  count.hi = 1;
  m.constraints.push_back(count);
  for (KivInt type : {KivInt{ZovRestart}, KivInt{ZovValueAuto}})
    for (KivInt presolve : {KivInt{ZovValueOn}, KivInt{ZovValueOff}})
      inTurns(m, {{type, 1, 0, presolve, 0}, {type, 2, 0, presolve, 0}, {type, 2, 1, presolve, 0}});
}
}  // namespace differential_test

namespace differential_test {
// A multi-point search on two synchronized workers with presolve and search phases, whose time
// limit may end the master's presolve early: the solve ends at the limit, with the best found or
// none, and never raises "The worker's model does not match the master's" (a worker presolves its
// copy to the end). Presolve once tested the solver's total time, so that a presolve cut short
// could still be converted and searched, about one run in twenty-five.
TEST(Differential, ATimeLimitDuringThePresolveOfAParallelSearchEndsIt) {
  Model m;
  m.boxes = {{0, 1}, {1, 3}, {1, 3}, {-1, 0}, {1, 4}};
  Constraint distinct;
  distinct.kind = Kind::AllDiff;
  distinct.terms = {{1, 1}, {1, 2}};
  m.constraints.push_back(distinct);
  m.constraints.push_back(
      row({{-536870911, 1}, {536870911, 1}, {-1073741821, 3}, {-1073741821, 3}, {536870912, 0}, {1073741821, 1}}, -1e30,
          2147483642));
  m.constraints.push_back(row({{-1, 2},
                               {-1, 1},
                               {-1, 3},
                               {1, 4},
                               {-1, 2},
                               {-1, 2},
                               {-1, 2},
                               {1, 0},
                               {1, 3},
                               {-1, 4},
                               {1, 1},
                               {1, 1},
                               {-1, 1},
                               {-1, 1},
                               {1, 4},
                               {1, 2},
                               {1, 3},
                               {1, 3},
                               {-1, 0}},
                              -5.5, -5.5));
  m.constraints.push_back(row({{-1, 0}, {-1, 4}, {1, 4}, {-1, 4}, {-1, 1}, {-1, 0}, {-1, 0}, {1, 3}}, -6.5, 1e30));
  const Reference ref = enumerate(m);
  for (int run = 0; run < 200; ++run) {
    Built b;
    prepare(b, m);
    ASSERT_NO_THROW(checkLimited(b, m, ref, {ZovMultiPoint, 2, 0, ZovValueOn, 2}, {ZovParamTimeLimit, 0.001}));
  }
}
}  // namespace differential_test
namespace differential_test {
// A model searched in turns and last by two opportunistic workers under a fail limit, whose solver
// is then ended with its search open: a worker that ends its solver while the other still checks
// the limits (which read every worker's counters) once made the other call into a destroyed
// solver, about one run in six hundred. Its settings are those of the sweep's 108th model.
TEST(Differential, ASolverEndedWithItsParallelSearchOpenParksEveryWorkerFirst) {
  for (int run = 0; run < 20; ++run) sweep(56000, 1, 6, 107);
}
}  // namespace differential_test
namespace differential_test {
// A maximisation by restarts whose objective (fractional coefficients over a row with fractional
// coefficients) is fixed within its precision at a lower bound a rounding below its value on some
// dives: the same solution found again once counted as an improvement, was reported a second time
// and its replay failed ("KivCP internal error: cannot replay solution").
TEST(Differential, ARoundingOfAFloatObjectiveIsNoImprovement) {
  Model m;
  m.boxes = {{0, 1}, {0, 1}, {-1, 0}, {0, 1}};
  m.constraints.push_back(row({{1.25, 0}, {-1.5, 2}, {1, 1}}, 2.25, 2.25));
  m.objective = -1;
  m.cost = {{-2.75, 0}, {1.25, 1}, {-0.25, 2}, {-1.25, 3}};
  const Reference ref = enumerate(m);
  for (KivInt type : {KivInt{ZovRestart}, KivInt{ZovValueAuto}})
    for (KivInt presolve : {KivInt{ZovValueOff}, KivInt{ZovValueOn}})
      for (bool stepped : {false, true}) {
        Built b;
        prepare(b, m);
        EXPECT_NO_THROW(check(b, m, ref, {type, 1, 0, presolve, 0}, stepped));
      }
}
}  // namespace differential_test
namespace differential_test {
// An element over an array holding a count (whose card variable spans the 64-bit integers) at the
// domain levels: the lost values of the element and of the result were walked one by one over the
// card's whole range, and the first search never ended.
TEST(Differential, AnElementOverACountAtTheDomainLevelsWalksOnlyTheResultsValues) {
  Model m;
  m.boxes = {{-1, 2}, {-1, 2}, {-2, 2}};
  Constraint c;
  c.kind = Kind::Expression;
  c.nodes = {{Op::Var, 1, {}, {}},
             {Op::Var, 0, {}, {}},
             {Op::Count, -1, {1}, {}},
             {Op::Var, 2, {}, {}},
             {Op::VarElement, 0, {0, 2, 3}, {}}};
  c.lo = -2;
  c.hi = 0;
  m.constraints.push_back(c);
  const Reference ref = enumerate(m);
  for (const Levels& levels : {Levels{{ZovParamElementInferenceLevel, ZovValueMedium}},
                               Levels{{ZovParamElementInferenceLevel, ZovValueExtended}},
                               Levels{{ZovParamDefaultInferenceLevel, ZovValueExtended}}})
    for (KivInt presolve : {KivInt{ZovValueOff}, KivInt{ZovValueOn}}) {
      Built b;
      prepare(b, m);
      check(b, m, ref, {ZovDepthFirst, 1, 0, presolve, 0}, false, levels);
    }
}
}  // namespace differential_test
namespace differential_test {
// A maximisation of a float objective (fractional coefficients) by depth first: the replay bounded
// the objective to the recorded value, the middle of the bounds that fixed it within its precision,
// which the replay's propagation left a rounding outside ("KivCP internal error: cannot replay
// solution").
TEST(Differential, TheReplayOfAFloatObjectiveKeepsItsRecordedBounds) {
  Model m;
  m.boxes = {{0, 1}, {0, 1}, {-2, -1}, {1, 3}};
  m.objective = -1;
  m.cost = {{0.25, 0}, {-0.75, 1}, {-0.75, 2}, {-1.25, 3}};
  const Reference ref = enumerate(m);
  for (KivInt workers : {1, 2, 4})
    for (int phases : {0, 1})
      for (bool stepped : {false, true}) {
        Built b;
        prepare(b, m);
        EXPECT_NO_THROW(check(b, m, ref, {ZovDepthFirst, workers, 0, ZovValueOff, phases}, stepped));
      }
}
}  // namespace differential_test
namespace differential_test {
// The 38th wide model of the sweep, whose inference levels change between its searches. Resetting
// its manager for the new extraction once read the queued handlers of the search before after
// freeing the heap that held them (seen without the memory manager's pools). Its time-limited
// search may also be stopped during the new extraction, which the search the ending opens must then
// make again whole.
TEST(Differential, ANewExtractionAfterASearchEndedWithEventsQueuedResetsTheQueueFirst) {
  sweep(800001, 1, 3, 37, Draw::Wide);
}

// A search whose time limit is spent before the model is extracted gives no solution; the next
// search on the same solver, without that limit, extracts the whole model and agrees with the
// enumeration, for each kind of phases, with and without presolve, with one and two workers, the
// stopped search run whole or step by step.
TEST(Differential, AnExtractionStoppedByTheTimeLimitIsMadeAgainForTheNextSearch) {
  std::vector<Setting> table = settings();
  table.erase(std::remove_if(table.begin(), table.end(),
                             [](const Setting& s) { return s.searchType != ZovDepthFirst || s.mode != 0; }),
              table.end());
  for (std::uint64_t seed = 800001; seed < 800007; ++seed) {
    const Model m = randomModel(seed, Draw::Wide);
    SCOPED_TRACE(testing::Message() << "seed " << seed << "\n" << describe(m));
    const Reference ref = enumerate(m);
    for (const Setting& s : table)
      for (bool stepped : {false, true}) {
        SCOPED_TRACE(describe(s) + (stepped ? ", the stopped search step by step" : ""));
        Built b;
        prepare(b, m);
        apply(b, s);
        b.cp.setParameterValue(ZovParamTimeLimit, 0);
        if (stepped) {
          b.cp.startNewSearch();
          EXPECT_FALSE(b.cp.next());
          b.cp.endSearch();
        } else {
          EXPECT_FALSE(b.cp.solve());
        }
        EXPECT_EQ(b.cp.getStatus(), KivAlgorithm::Unknown);
        ASSERT_NO_THROW(check(b, m, ref, s, stepped));
        if (HasFailure()) return;
      }
  }
}
}  // namespace differential_test
namespace differential_test {

// ---- the solver driven by sequences of calls ---------------------------------------------------

// One model driven through calls drawn at random, as users make them: searches stepped to their
// end or left half way, propagations, model changes (constraints added and removed, bounds, the
// objective, new variables), solutions stored and restored or made starting points, values read
// after searches ended, exports, aborts from another thread, further solvers on the model and
// solvers ended and made again. After every call the answers agree with an enumeration of the
// model as it then is.
struct Driver {
  Built& b;
  Model m;
  Reference ref;
  Gen g;
  std::vector<Setting> table = settings();
  std::vector<KivCP> others;
  std::string calls;
  int files = 0;

  Driver(Built& built, const Model& model, std::uint64_t seed)
      : b(built), m(model), ref(enumerate(model)), g(seed * 6364136223846793005ULL + 1442695040888963407ULL) {}

  const Setting& anySetting() {
    return table[static_cast<std::size_t>(g.in(0, static_cast<std::int64_t>(table.size()) - 1))];
  }
  const Setting& completeSetting() {
    for (;;) {
      const Setting& s = anySetting();
      if (s.searchType != ZovMultiPoint) return s;
    }
  }
  void note(const std::string& call) {
    calls += call;
    calls += "; ";
  }

  // A search left open refuses most parameter changes: it is ended before the next setting.
  bool open = false;
  void closeOpenSearch() {
    if (!open) return;
    EXPECT_EQ(::messageOf<KivCP::Exception>([&] { b.cp.setParameterValue(ZovParamLogVerbosity, ZovValueQuiet); }),
              "This parameter cannot be changed during search");
    note("endSearch");
    b.cp.endSearch();
    open = false;
  }

  // A value read from the solver: that of the last solution, when one is given, and one that every
  // solution of the model shares, when strict; or the refusal of a variable that is not fixed.
  void expectReadable(bool strict, const std::optional<Values>& last = std::nullopt) {
    for (KivInt i = 0; i < b.vars.getSize(); ++i) {
      const auto at = static_cast<std::size_t>(i);
      try {
        const KivNum v = b.cp.getValue(KivNumVar(b.vars[i]));
        if (last && at < last->size()) {
          EXPECT_EQ(static_cast<KivNum>((*last)[at]), v) << "x" << i << " read after the last solution";
        }
        if (strict)
          for (const Values& x : ref.solutions)
            if (static_cast<KivNum>(x[at]) != v) {
              ADD_FAILURE() << "x" << i << " read as fixed to " << v << ", a solution has " << x[at];
              break;
            }
      } catch (const KivAlgorithm::NotExtractedException&) {
      } catch (const KivCP::Exception& e) {
        EXPECT_STREQ(e.getMessage(), "KivCP::getValue - variable is not fixed");
      }
    }
  }

  // A complete answer under a setting drawn: every solution, or the improving ones to the optimum.
  void searchAll() {
    closeOpenSearch();
    const Setting& s = anySetting();
    note("search " + describe(s));
    check(b, m, ref, s, g.chance(50));
  }

  // A search stepped a few solutions and left open or ended, then another one.
  void halfWay() {
    closeOpenSearch();
    const Setting& s = anySetting();
    note("half way " + describe(s));
    apply(b, s);
    b.cp.startNewSearch();
    std::set<Values> seen;
    std::optional<double> last;
    for (std::int64_t k = g.in(0, 3); k > 0 && b.cp.next(); --k) {
      const Values x = valuesOf(b);
      EXPECT_TRUE(feasible(m, x)) << "a reported assignment breaks the model: " << broken(m, x);
      // The multi-point search may meet a solution again; the tree searches never do.
      EXPECT_TRUE(seen.insert(x).second || s.searchType == ZovMultiPoint) << "a solution came twice";
      if (m.objective != 0) {
        if (last) {
          EXPECT_LT(costOf(m, x) * m.objective, *last * m.objective) << "no improvement";
        }
        last = costOf(m, x);
      }
    }
    if (g.chance(50)) {
      note("endSearch");
      b.cp.endSearch();
    } else {
      open = true;
    }
    searchAll();
  }

  void propagateThenSolve() {
    closeOpenSearch();
    const Setting& s = anySetting();
    note("propagate then solve " + describe(s));
    apply(b, s);
    if (!b.cp.getImpl()->propagate()) {
      EXPECT_TRUE(ref.solutions.empty()) << "the propagation of a feasible model failed";
    }
    check(b, m, ref, s, false);
  }

  // One change of the model, followed by the enumeration.
  void change() {
    switch (g.in(0, 4)) {
      case 0: {
        const Constraint c = drawConstraint(g, m, Draw::Rows);
        if (withinRelaxation(m, c)) return;
        std::ostringstream os;
        describe(os, c, "");
        note("add " + os.str());
        addConstraint(b, c);
        m.constraints.push_back(c);
        break;
      }
      case 1: {
        if (b.rows.empty()) return;
        const auto i = static_cast<std::size_t>(g.in(0, static_cast<std::int64_t>(b.rows.size()) - 1));
        note("remove constraint " + std::to_string(i));
        b.model.remove(b.rows[i]);
        b.rows.erase(b.rows.begin() + static_cast<std::ptrdiff_t>(i));
        m.constraints.erase(m.constraints.begin() + static_cast<std::ptrdiff_t>(i));
        break;
      }
      case 2: {
        const auto i = static_cast<std::size_t>(g.in(0, static_cast<std::int64_t>(m.boxes.size()) - 1));
        auto [lo, hi] = m.boxes[i];
        const std::int64_t oldHi = hi;
        lo += g.in(-1, 1);
        hi = std::max(lo, hi + g.in(-1, 1));
        // A wider box may reach an assignment that a row of fractional coefficients admits within
        // the engine's precision but not exactly: such a model has no exact answer to compare with,
        // and it is left as it is, as a row drawn so is left out.
        Model wider = m;
        wider.boxes[i] = {lo, hi};
        for (const Constraint& c : wider.constraints)
          if (withinRelaxation(wider, c)) return;
        note("x" + std::to_string(i) + " in " + std::to_string(lo) + ".." + std::to_string(hi));
        const KivIntVar x = b.vars[static_cast<KivInt>(i)];
        if (lo > oldHi) x.setUB(static_cast<KivNum>(hi));
        x.setLB(static_cast<KivNum>(lo));
        x.setUB(static_cast<KivNum>(hi));
        m.boxes[i] = {lo, hi};
        break;
      }
      case 3: {
        if (!b.objective.isEmpty()) {
          b.model.remove(b.objective);
          b.objective = KivObjective();
        }
        m.objective = static_cast<int>(g.in(-1, 1));
        m.cost.clear();
        m.costKind = 0;
        if (m.objective != 0) {
          for (std::size_t i = 0; i < m.boxes.size(); ++i)
            if (g.chance(60)) m.cost.push_back({static_cast<double>(g.in(-5, 5)), static_cast<int>(i)});
          if (m.cost.empty()) m.cost.push_back({1, 0});
          if (g.chance(20)) m.costKind = static_cast<int>(g.in(1, 2));
        }
        note("new objective " + std::to_string(m.objective));
        addObjective(b, m);
        break;
      }
      default: {
        if (m.boxes.size() >= 6) return;
        const std::int64_t lo = g.in(-2, 1), hi = lo + g.in(1, 3);
        note("new variable in " + std::to_string(lo) + ".." + std::to_string(hi));
        const KivIntVar x(b.env, static_cast<KivNum>(lo), static_cast<KivNum>(hi));
        b.vars.add(x);
        b.model.add(x);
        m.boxes.emplace_back(lo, hi);
        break;
      }
    }
    ref = enumerate(m);
    if (g.chance(30)) expectReadable(false);
  }

  // A solution stored, the model changed or not, the solution restored or made the starting point.
  void storeAndRestore() {
    closeOpenSearch();
    const Setting& s = completeSetting();
    note("solve, store " + describe(s));
    apply(b, s);
    if (!b.cp.solve()) {
      EXPECT_TRUE(ref.solutions.empty()) << "a feasible model reported infeasible";
      return;
    }
    const Values stored = valuesOf(b);
    ASSERT_TRUE(feasible(m, stored)) << broken(m, stored);
    KivSolution solution(b.env);
    for (KivInt i = 0; i < b.vars.getSize(); ++i) solution.add(b.vars[i]);
    if (!b.objective.isEmpty() && g.chance(50)) solution.add(b.objective);
    solution.store(b.cp.getImpl());
    for (KivInt i = 0; i < b.vars.getSize(); ++i)
      EXPECT_EQ(solution.getIntValue(b.vars[i]), stored[static_cast<std::size_t>(i)]);
    if (g.chance(60)) change();
    if (g.chance(50)) {
      note("restore");
      bool extends = false;
      for (const Values& x : ref.solutions) extends = extends || std::equal(stored.begin(), stored.end(), x.begin());
      const bool restored = b.cp.getImpl()->restore(solution);
      EXPECT_EQ(restored, extends) << "the restore of a stored solution";
      if (restored) {
        const Values x = valuesOf(b);
        EXPECT_TRUE(std::equal(stored.begin(), stored.end(), x.begin())) << "the values restored";
        EXPECT_TRUE(feasible(m, x)) << broken(m, x);
      }
      solution.end();
      return;
    }
    note("starting point");
    b.cp.setStartingPoint(solution);
    if (g.chance(50)) solution.end();
    searchAll();
    if (!solution.isEmpty()) solution.end();
    if (g.chance(50)) b.cp.clearStartingPoint();
  }

  // A starting point at any point of the boxes, feasible or not, over some of the variables.
  void anyStartingPoint() {
    note("any starting point");
    KivSolution point(b.env);
    for (KivInt i = 0; i < b.vars.getSize(); ++i)
      if (g.chance(70)) {
        point.add(b.vars[i]);
        const auto& [lo, hi] = m.boxes[static_cast<std::size_t>(i)];
        point.setValue(b.vars[i], static_cast<KivInt>(g.in(lo, hi)));
      }
    b.cp.setStartingPoint(point);
    point.end();
    searchAll();
  }

  // A search to its end, the values read then, after it ended and after the solver is ended.
  void readAfterTheEnd() {
    closeOpenSearch();
    const Setting& s = completeSetting();
    note("read after the end " + describe(s));
    apply(b, s);
    b.cp.startNewSearch();
    std::optional<Values> last;
    for (int found = 0; found < 100000 && b.cp.next(); ++found) last = valuesOf(b);
    const bool replayed = last && b.cp.getParameterValue(ZovParamAutomaticReplay) == static_cast<KivNum>(ZovValueOn);
    // Without a replay, what a sequential search leaves fixed is what the model implies.
    const bool implied = s.searchType == ZovDepthFirst && s.workers == 1 && m.objective == 0 && !replayed;
    if (replayed) {
      // The replay puts the last solution back, the best one of an optimisation.
      EXPECT_EQ(valuesOf(b), *last) << "the replayed solution is not the last one";
      if (m.objective != 0) {
        EXPECT_NEAR(costOf(m, *last), ref.best, 1e-6) << "the last solution is not the optimum";
      }
    } else {
      expectReadable(implied, last);
    }
    note("endSearch");
    b.cp.endSearch();
    expectReadable(implied, last);
    if (g.chance(25)) {
      note("end the solver, make another");
      b.cp.end();
      EXPECT_EQ(::messageOf<KivCP::EmptyHandle>([&] { b.cp.getValue(KivNumVar(b.vars[0])); }),
                "KivCP is an empty handle");
      EXPECT_EQ(::messageOf<KivCP::EmptyHandle>([&] { b.cp.next(); }), "KivCP is an empty handle");
      b.cp = KivCP(b.env);
      b.cp.setParameterValue(ZovParamLogVerbosity, ZovValueQuiet);
      // Nothing extracted yet: nothing to step, nothing to export.
      EXPECT_EQ(::messageOf<KivCP::WrongContext>([&] { b.cp.next(); }), "There is no active search");
      const std::string fresh = testing::TempDir() + "driven_fresh_" + std::to_string(::getpid()) + ".ksr";
      EXPECT_EQ(::messageOf<KivErrorNoModel>([&] { b.cp.exportModel(fresh.c_str()); }), "No model specified");
      std::remove(fresh.c_str());
      b.cp.getImpl()->extract(b.model.getImpl());
    }
  }

  // The model exported, with a search open or not, and searched again.
  void exportModel() {
    const bool open = g.chance(50);
    note(open ? "export with a search open" : "export");
    if (open) {
      b.cp.startNewSearch();
      b.cp.next();
    }
    const std::string name =
        testing::TempDir() + "driven_" + std::to_string(::getpid()) + "_" + std::to_string(files++) + ".ksr";
    if (g.chance(50))
      b.cp.exportModel(name.c_str());
    else
      b.cp.dumpModel(name.c_str());
    std::ifstream in(name);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_FALSE(text.str().empty()) << "nothing written to " << name;
    std::remove(name.c_str());
    EXPECT_EQ(::messageOf<KivErrorFileNameNotKSR>([&] { b.cp.exportModel("model.KSR"); }),
              "File name must have .ksr extension.");
    if (open && g.chance(50)) b.cp.next();
    this->open = open;
    searchAll();
  }

  // A search of several workers aborted from another thread; the model extracted again answers.
  void abortFromAnotherThread() {
    closeOpenSearch();
    const Setting* s = &anySetting();
    while (s->workers == 1) s = &anySetting();
    note("abort " + describe(*s));
    apply(b, *s);
    const auto delay = std::chrono::microseconds(g.in(0, 300));
    KivCP cp = b.cp;
    std::thread aborting([cp, delay] {
      std::this_thread::sleep_for(delay);
      cp.abortSearch();
    });
    bool found = false;
    try {
      found = b.cp.solve();
    } catch (...) {
      aborting.join();
      throw;
    }
    aborting.join();
    if (found) {
      // An abort during the replay of the best solution leaves it out of force.
      try {
        const Values x = valuesOf(b);
        EXPECT_TRUE(feasible(m, x)) << broken(m, x);
      } catch (const KivCP::Exception& e) {
        EXPECT_TRUE(b.cp.getImpl()->isAborted()) << e.getMessage();
      }
    } else if (b.cp.getStatus() == KivAlgorithm::Infeasible) {
      EXPECT_TRUE(ref.solutions.empty()) << "an aborted search reported a feasible model infeasible";
    }
    b.cp.getImpl()->extract(b.model.getImpl());
    searchAll();
  }

  // Another solver on the model: made and searched, searched again, or ended with a search open.
  void anotherSolver() {
    if (others.empty() || (others.size() < 2 && g.chance(30))) {
      note("another solver");
      others.emplace_back(b.env);
      others.back().setParameterValue(ZovParamLogVerbosity, ZovValueQuiet);
      others.back().getImpl()->extract(b.model.getImpl());
    }
    const auto i = static_cast<std::size_t>(g.in(0, static_cast<std::int64_t>(others.size()) - 1));
    if (g.chance(25)) {
      note("end another solver");
      if (g.chance(50)) {
        others[i].startNewSearch();
        others[i].next();
      }
      others[i].end();
      others.erase(others.begin() + static_cast<std::ptrdiff_t>(i));
      return;
    }
    note("on another solver");
    const bool wasOpen = open;
    open = false;
    std::swap(b.cp, others[i]);
    try {
      searchAll();
    } catch (...) {
      std::swap(b.cp, others[i]);
      throw;
    }
    std::swap(b.cp, others[i]);
    open = wasOpen;
  }

  // Calls out of order on a solver that has nothing open.
  void outOfOrder() {
    note("out of order");
    b.cp.endSearch();
    open = false;
    EXPECT_EQ(::messageOf<KivCP::WrongContext>([&] { b.cp.next(); }), "There is no active search");
    KivCP empty(b.env);
    const std::string name = testing::TempDir() + "driven_empty_" + std::to_string(::getpid()) + ".ksr";
    EXPECT_EQ(::messageOf<KivErrorNoModel>([&] { empty.exportModel(name.c_str()); }), "No model specified");
    std::remove(name.c_str());
    empty.end();
    // The conflict of an infeasible model refined between two searches.
    if (ref.solutions.empty()) {
      note("refineConflict");
      EXPECT_TRUE(b.cp.refineConflict()) << "no conflict in an infeasible model";
    }
  }

  void step() {
    switch (g.in(0, 10)) {
      case 0:
        return halfWay();
      case 1:
        return propagateThenSolve();
      case 2:
      case 3:
        change();
        return searchAll();
      case 4:
        return storeAndRestore();
      case 5:
        return anyStartingPoint();
      case 6:
        return readAfterTheEnd();
      case 7:
        return exportModel();
      case 8:
        return abortFromAnotherThread();
      case 9:
        return anotherSolver();
      default:
        outOfOrder();
        return searchAll();
    }
  }
};

void drive(std::uint64_t firstSeed, int models, int steps) {
  for (int k = 0; k < models; ++k) {
    const std::uint64_t seed = firstSeed + static_cast<std::uint64_t>(k);
    const Model m = randomModel(seed);
    const int before = failures();
    Built b;
    Driver d(b, m, seed);
    try {
      prepare(b, m);
      for (int j = 0; j < steps && failures() == before; ++j) d.step();
      b.ending = static_cast<Ending>(seed % 5);
    } catch (const KivQuietException& e) {
      std::ostringstream os;
      e.print(os);
      ADD_FAILURE() << "raised " << typeid(e).name() << ": " << os.str();
    }
    if (failures() > before) {
      ADD_FAILURE() << "seed " << seed << "\n"
                    << describe(m) << "calls: " << d.calls << "\nthe model then:\n"
                    << describe(d.m);
      return;
    }
  }
}

TEST(Differential, RandomCallSequencesAgreeWithEnumeration) {
  const auto [first, models] = sweepSeeds(900001, 150);
  drive(first, static_cast<int>(models), 6);
}

}  // namespace differential_test
namespace differential_test {
// An element whose index may leave its array bounds the index with constraints of their own when
// it is converted: removed after a search, it took them along only once they counted as its own,
// and the index kept its bounds (the model lost every solution outside them).
TEST(Differential, AnElementRemovedTakesTheBoundsOfItsIndexAlong) {
  Constraint element;
  element.kind = Kind::Element;
  element.index = 1;
  element.value = 0;
  element.array = {0, 1};
  Constraint picked;
  picked.kind = Kind::VarElement;
  picked.terms = {{1, 0}, {1, 0}};
  picked.index = 1;
  picked.value = 0;
  for (const Constraint& c : {element, picked})
    for (KivInt presolve : {KivInt{ZovValueOff}, KivInt{ZovValueOn}}) {
      Model m;
      m.boxes = {{0, 1}, {-2, 1}};
      Built b;
      prepare(b, m);
      const Setting s{ZovDepthFirst, 1, 0, presolve, 0};
      apply(b, s);
      addConstraint(b, c);
      EXPECT_TRUE(b.cp.solve());
      b.model.remove(b.rows.back());
      check(b, m, enumerate(m), s);
    }
}
}  // namespace differential_test
namespace differential_test {
// A row with fractional coefficients removed after a run of searches under changing settings (the
// sequence of calls drawn for the model of seed 900409: a constraint added, searches with and
// without presolve and phases, starting points, an export, a search left half way and a
// propagation, then the first row removed and a parallel search): the row's sum, extracted with
// it, stayed extracted to an object the model collected, and the parallel search read it.
TEST(Differential, ARowRemovedLeavesNoLinkToItsCollectedSum) { drive(900409, 1, 8); }
}  // namespace differential_test
namespace differential_test {
// The calls drawn for the model of seed 9253692 widen x3 to -1..2, after which the row
// -2.75 x1 - 2.5 x3 + 0.5 x1 - 1.5 x2 <= 3221225475.75 reaches 3221225476 (x1 = -2, x2 = -2147483646,
// x3 = -1): 0.25 past its side, within the engine's precision there (0.32), a solution under every
// setting but not an exact one. The widening is left out, as such a row is when it is drawn.
TEST(Differential, ABoxWideningThatBringsARowWithinThePrecisionIsLeftOut) { drive(9253692, 1, 6); }
}  // namespace differential_test
namespace differential_test {
// The sequence of calls drawn for the model of seed 910134 (a starting point that breaks the model
// once a row is added, searches under changing settings, a stored solution restored, then a restart
// search of four opportunistic workers without presolve) missed the model's only solution: the
// paths of the dives under the starting point's values were posted as no-goods without them.
TEST(Differential, ARestartSearchAfterTheSequenceOfSeed910134FindsTheOnlySolution) { drive(910134, 1, 8); }
}  // namespace differential_test
namespace differential_test {
// The model the calls of seed 910134 leave, searched by restarts from every starting point over its
// variables (a value or none each), one worker and four: the dives under a starting point's values
// must not leave their paths behind as no-goods.
TEST(Differential, ARestartSearchFromAnyStartingPointAfterTheSequenceOfSeed910134FindsTheOnlySolution) {
  const std::uint64_t seed = 910134;
  const Model m = randomModel(seed);
  Built b;
  Driver d(b, m, seed);
  prepare(b, m);
  for (int j = 0; j < 7; ++j) d.step();
  ASSERT_EQ(d.m.boxes.size(), 3U);
  const Reference ref = enumerate(d.m);
  for (int code = 0; code < 27; ++code) {
    SCOPED_TRACE("starting point " + std::to_string(code));
    KivSolution point(b.env);
    for (KivInt i = 0, c = code; i < 3; ++i, c /= 3)
      if (c % 3 != 2) {
        point.add(b.vars[i]);
        point.setValue(b.vars[i], c % 3);
      }
    b.cp.setStartingPoint(point);
    point.end();
    for (const Setting& s : {Setting{ZovRestart, 1, 0, ZovValueOff, 2}, Setting{ZovRestart, 4, 1, ZovValueOff, 2}})
      check(b, d.m, ref, s);
  }
}
}  // namespace differential_test
namespace differential_test {
// Two equal constraints (or two whose engine constraints are one: equal comparisons are made once,
// and a disjunction with a side that cannot hold is its other side) after a search, one removed or
// ended, then the other: the one left stays in force. The model of seed 9104972 of the sequences
// of calls once reported every assignment after the first `x1 != 0` of two was removed. With them
// other kinds of twins: equal rows of one and of several terms, a comparison of two variables, a
// negated equality or a difference beside a modulo (whose divisor's condition is the same
// comparison as the difference), an expression in two constraints, and a row shared with the
// objective. Each is checked under one, two and four workers, both parallel modes, presolve on and
// off, the first or the second twin going first, removed or ended, and the work ended in each of
// the orders users choose.
TEST(Differential, AConstraintRemovedLeavesItsTwinInForce) {
  Constraint notZero;
  notZero.kind = Kind::NotEqual;
  notZero.index = 1;
  notZero.value = 0;
  Constraint notZeroNegated;
  notZeroNegated.kind = Kind::Logic;
  notZeroNegated.value = 3;
  notZeroNegated.subs = {row({{1, 1}}, 0, 0)};
  Constraint modulo;
  modulo.kind = Kind::Expression;
  modulo.nodes = {{Op::Var, 0, {}, {}}, {Op::Var, 1, {}, {}}, {Op::Mod, 0, {0, 1}, {}}};
  modulo.lo = -1e30;
  modulo.hi = 5;
  Constraint largest;
  largest.kind = Kind::Expression;
  largest.nodes = {{Op::Var, 0, {}, {}}, {Op::Var, 1, {}, {}}, {Op::Max, 0, {0, 1}, {}}};
  largest.lo = 1;
  largest.hi = 1e30;
  Constraint largestPlus = largest;
  largestPlus.nodes.push_back({Op::Var, 2, {}, {}});
  largestPlus.nodes.push_back({Op::Sum, 0, {2, 3}, {1, 1}});
  largestPlus.lo = -1e30;
  largestPlus.hi = 1;
  const Constraint sweepRow = row({{-3, 1}, {2, 1}, {2, 1}, {-4, 0}, {-3, 2}}, -4, 1e30);
  struct Twins {
    const char* name;
    std::vector<std::pair<std::int64_t, std::int64_t>> boxes;
    Constraint first, second;
    std::vector<Term> cost;   // minimised when given
    bool everySetting;        // or one case in four
    bool difference = false;  // the first twin, x1 != 0, written as a difference
  };
  const std::vector<Twins> kinds = {
      {"x1 != 0 twice", {{0, 1}, {0, 1}, {0, 1}}, notZero, notZero, {}, true},
      {"x1 != 0 twice, x1 in -1..1", {{0, 1}, {-1, 1}, {0, 1}}, notZero, notZero, {}, false},
      {"x1 >= 1 twice", {{0, 1}, {0, 1}, {0, 1}}, row({{1, 1}}, 1, 1e30), row({{1, 1}}, 1, 1e30), {}, true},
      {"the row of the sweep twice", {{0, 1}, {0, 1}, {0, 1}}, sweepRow, sweepRow, {}, false},
      {"x0 - x1 <= 0 twice",
       {{0, 2}, {0, 2}, {0, 1}},
       row({{1, 0}, {-1, 1}}, -1e30, 0),
       row({{1, 0}, {-1, 1}}, -1e30, 0),
       {},
       false},
      {"not x1 == 0 and x0 mod x1", {{-2, 2}, {-1, 1}, {0, 1}}, notZeroNegated, modulo, {}, false},
      {"x1 != 0 as a difference and x0 mod x1", {{-2, 2}, {-1, 1}, {0, 1}}, notZero, modulo, {}, true, true},
      {"max(x0, x1) >= 1 and max(x0, x1) + x2 <= 1", {{0, 2}, {0, 1}, {0, 1}}, largest, largestPlus, {}, false},
      {"x0 + x1 >= 1 twice, min x0 + x1",
       {{0, 1}, {0, 1}, {0, 1}},
       row({{1, 0}, {1, 1}}, 1, 1e30),
       row({{1, 0}, {1, 1}}, 1, 1e30),
       {{1, 0}, {1, 1}},
       false},
  };
  int run = 0, skipped = 0;
  for (const Twins& twins : kinds)
    forEachSearchSetting([&](KivInt type, KivInt workers, KivInt mode, KivInt presolve) {
      if (type != ZovDepthFirst) return;
      for (int first : {0, 1}) {
        if (!twins.everySetting && ++skipped % 4 != 0) continue;
        // A search by restarts one case in three, the twins ended two cases in five, and each
        // ending of the work in turn.
        const int k = run++;
        const Setting s{k % 3 == 2 ? KivInt{ZovRestart} : type, workers, mode, presolve, 0};
        const bool ended = k % 5 % 2 == 1;
        SCOPED_TRACE(testing::Message() << twins.name << ", " << describe(s) << ", twin " << first << " first, "
                                        << (ended ? "ended" : "removed"));
        Model m;
        m.boxes = twins.boxes;
        m.constraints = {twins.first, twins.second};
        if (!twins.cost.empty()) {
          m.objective = 1;
          m.cost = twins.cost;
        }
        Built b;
        b.ending = static_cast<Ending>(k / 2 % 5);
        build(b, m);
        if (twins.difference) {
          b.model.remove(b.rows[0]);
          b.rows[0] = KivDiff(b.env, b.vars[1], KivNumExprArg(b.env, 0));
          b.model.add(b.rows[0]);
        }
        b.cp = KivCP(b.env);
        b.cp.setParameterValue(ZovParamLogVerbosity, ZovValueQuiet);
        b.cp.getImpl()->extract(b.model.getImpl());
        // Every solution enumerated, then a search to the first one, or the optimum.
        const Reference ref = enumerate(m);
        check(b, m, ref, s);
        EXPECT_EQ(b.cp.solve(), !ref.solutions.empty());
        while (!b.rows.empty()) {
          // The first twin chosen, then the one left.
          const auto at = static_cast<std::size_t>(b.rows.size() == 2 ? first : 0);
          if (ended)
            b.rows[at].end();
          else
            b.model.remove(b.rows[at]);
          b.rows.erase(b.rows.begin() + static_cast<std::ptrdiff_t>(at));
          m.constraints.erase(m.constraints.begin() + static_cast<std::ptrdiff_t>(at));
          check(b, m, enumerate(m), s);
        }
        if (HasFailure()) return;
      }
    });
}
}  // namespace differential_test
