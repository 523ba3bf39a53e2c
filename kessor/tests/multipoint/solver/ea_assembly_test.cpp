// The assembly of the evolutionary solver (pools, comparators, operators, chains), its Pareto survivor
// ranking against a brute-force computation, the index quicksort against std::sort, the acceptable
// objective value and what a new best solution adds to "acceptable".
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "../../modelling_runs.h"
#include "extraction/qel/qel_model_support.h"
#include "kiv/modelling.h"
#include "kiv/objective.h"
#include "multipoint/base/multipoint_test_support.h"
#include "search/job_shop_enumeration.h"
#include "zovp/kernel/kernel_goals.h"
#include "zovp/kernel/manager.h"
#include "zovp/kernel/parameter_ids.h"
#include "zovp/kernel/search.h"
#include "zovp/multipoint/model/ea_solution_data.h"
#include "zovp/multipoint/solver/ea_decoder.h"
#include "zovp/multipoint/solver/ea_model.h"
#include "zovp/multipoint/solver/ea_solver.h"
#include "zovp/searchphase/search_api.h"
#include "zovp/solver/cp.h"
#include "zovp/solver/solver.h"
#include "zovp/vars/int_var_goals.h"

namespace {

// Marks the ends of a front. It is a finite value, and adding a small number to it gives the same
// value back after rounding, so a marked end still compares equal to it after further additions.
constexpr double eaAssemblyMax = std::numeric_limits<double>::max();

// ---- Pareto ranking against brute force -----------------------------------------------------------

struct EaAssemblyPoint {
  double x, y;
};

// Both coordinates are minimised. The strict part keeps equal points from dominating each other,
// so duplicates share a front. For example (1, 2) dominates (1, 3), while (1, 3) and (2, 2) do not
// dominate each other.
bool eaAssemblyDominates(const EaAssemblyPoint& a, const EaAssemblyPoint& b) {
  return a.x <= b.x && a.y <= b.y && (a.x < b.x || a.y < b.y);
}

// Fronts by peeling the non-dominated points off, and the crowding of each front by objective:
// ends the largest double; members 1 .. c-3 of the front's order get the spread of their neighbours
// (normalized over those members, or added unless already the largest double).
KivEAParetoRanking eaAssemblyBruteForce(const std::vector<EaAssemblyPoint>& p, int objectives, bool normalized) {
  const std::size_t n = p.size();
  KivEAParetoRanking r;
  // A rank of -1 means "not yet on a front"; the peeling loop below uses it both to skip finished
  // points and to ignore them as dominators.
  r.rank.assign(n, -1);
  r.crowding.assign(n, 0.0);
  std::vector<std::vector<std::size_t>> fronts;
  std::size_t ranked = 0;
  // Ends because dominance is a strict order: among the points still unranked at least one is
  // dominated by no other, so each round ranks one point or more. With n = 0 the loop is not
  // entered and the result is empty.
  while (ranked < n) {
    std::vector<std::size_t> front;
    for (std::size_t i = 0; i < n; ++i) {
      if (r.rank[i] >= 0) continue;
      bool dominated = false;
      for (std::size_t j = 0; j < n && !dominated; ++j)
        dominated = r.rank[j] < 0 && j != i && eaAssemblyDominates(p[j], p[i]);
      if (!dominated) front.push_back(i);
    }
    // Ranks are written only after the whole scan. Written during the scan, a point just put on
    // the front would no longer count as a dominator, and points behind it would slip into the
    // same round. The current size of fronts is the index of the front about to be appended.
    for (std::size_t i : front) r.rank[i] = static_cast<std::int64_t>(fronts.size());
    ranked += front.size();
    fronts.push_back(front);
  }
  for (const std::vector<std::size_t>& front : fronts)
    for (int o = 0; o < objectives; ++o) {
      auto v = [&](std::size_t i) { return o == 0 ? p[i].x : p[i].y; };
      std::vector<std::size_t> s = front;
      // Sorts a copy, so the front keeps its index order for the next objective. Ties may come out
      // in either order, which is why the random test uses distinct values.
      std::sort(s.begin(), s.end(), [&](std::size_t a, std::size_t b) { return v(a) < v(b); });
      const std::size_t c = s.size();
      // The ends are assigned, not added to, so an inner spread collected for an earlier objective
      // is overwritten. A front of one point has the same first and last member.
      r.crowding[s.front()] = eaAssemblyMax;
      r.crowding[s.back()] = eaAssemblyMax;
      std::vector<double> d;
      // Written as k + 3 <= c because c is unsigned and c - 3 would wrap around for short fronts.
      // With five values 0, 1, 3, 6, 10 it visits k = 1 and 2 and stores 3 - 0 = 3 and 6 - 1 = 5.
      // The entry for member k is at d[k - 1].
      for (std::size_t k = 1; k + 3 <= c; ++k) d.push_back(v(s[k + 1]) - v(s[k - 1]));
      // Fronts of up to three members have no spreads, and the minimum and maximum of an empty
      // range cannot be dereferenced.
      if (d.empty()) continue;
      const double lo = *std::min_element(d.begin(), d.end());
      const double hi = *std::max_element(d.begin(), d.end());
      for (std::size_t k = 1; k + 3 <= c; ++k) {
        double& at = r.crowding[s[k]];
        if (normalized) {
          // Equal spreads add nothing, which also avoids dividing by zero; a front of four has a
          // single spread and so always ends here without an addition. Spreads 3 and 5 become 0
          // and 1. The share is at most 1, so adding it to an end marked by another objective
          // leaves that mark unchanged.
          if (hi - lo > 0) at += (d[k - 1] - lo) / (hi - lo);
        } else if (at != eaAssemblyMax) {
          at += d[k - 1];
        }
      }
    }
  return r;
}

// Feeds the points to the ranking under test through callbacks on their indices. The evaluators
// are locals that capture p by reference, so the pointers handed over are valid only until this
// function returns.
KivEAParetoRanking eaAssemblyRank(MpCountingAlloc& alloc, const std::vector<EaAssemblyPoint>& p, int objectives,
                                  bool normalized) {
  MpFunctionEvaluator x(&alloc, [&](long long i) { return p[static_cast<std::size_t>(i)].x; });
  MpFunctionEvaluator y(&alloc, [&](long long i) { return p[static_cast<std::size_t>(i)].y; });
  std::vector<const KivKSREvaluatorI<long long>*> evaluators = {&x, &y};
  // One objective drops y from the crowding only; dominance still looks at both coordinates. The
  // count must be 1 or 2, since a larger one would append null evaluators.
  evaluators.resize(static_cast<std::size_t>(objectives));
  return KivEAParetoRank(
      static_cast<std::int64_t>(p.size()),
      [&](std::int64_t i, std::int64_t j) {
        return eaAssemblyDominates(p[static_cast<std::size_t>(i)], p[static_cast<std::size_t>(j)]);
      },
      evaluators, normalized, &alloc);
}

// In each case x rises as y falls, so no point dominates another and all ranks are 0. That leaves
// the crowding as the only thing that varies between the cases.
TEST(MultipointEaParetoTest, FrontsOfThreeAndFiveGetTheirBoundariesAndInnerSpreads) {
  MpCountingAlloc alloc;
  struct Case {
    std::vector<EaAssemblyPoint> points;
    bool normalized;
    std::vector<double> crowding;  // by the first objective alone
  };
  // For the five-point front the x values 0, 1, 3, 6, 10 give the second and third points the
  // spreads 3 and 5. Normalized over the range 3 to 5 these become 0 and 1. In the shuffled case
  // the same numbers follow the points to their new positions.
  const std::vector<Case> cases = {
      {{{1, 3}, {2, 2}, {3, 1}}, true, {eaAssemblyMax, 0, eaAssemblyMax}},
      {{{1, 3}, {2, 2}, {3, 1}}, false, {eaAssemblyMax, 0, eaAssemblyMax}},
      // The fourth member (second to last) gets nothing.
      {{{0, 9}, {1, 8}, {3, 7}, {6, 6}, {10, 5}}, false, {eaAssemblyMax, 3, 5, 0, eaAssemblyMax}},
      {{{0, 9}, {1, 8}, {3, 7}, {6, 6}, {10, 5}}, true, {eaAssemblyMax, 0, 1, 0, eaAssemblyMax}},
      // Given in another order: the order by value decides.
      {{{6, 6}, {0, 9}, {10, 5}, {3, 7}, {1, 8}}, false, {0, eaAssemblyMax, eaAssemblyMax, 5, 3}},
      {{{2, 2}}, true, {eaAssemblyMax}},
      {{{1, 2}, {2, 1}}, false, {eaAssemblyMax, eaAssemblyMax}},
  };
  for (const Case& c : cases) {
    const KivEAParetoRanking r = eaAssemblyRank(alloc, c.points, 1, c.normalized);
    // Exact comparison is possible here because the expected numbers are small integers or the
    // largest double, all represented exactly.
    EXPECT_EQ(r.crowding, c.crowding) << c.points.size() << " normalized " << c.normalized;
    EXPECT_EQ(r.rank, std::vector<std::int64_t>(c.points.size(), 0));
  }
}

TEST(MultipointEaParetoTest, RanksAndCrowdingMatchABruteForceComputationOnRandomPairs) {
  MpCountingAlloc alloc;
  // The fixed seed makes a failing trial repeatable; the trial number is printed with the failure.
  std::mt19937 random(20270101);
  for (int trial = 0; trial < 200; ++trial) {
    const std::size_t n = 1 + random() % 40;
    std::vector<EaAssemblyPoint> p(n);
    // Distinct values: the order by value is then the same for every sort.
    std::vector<double> xs(n), ys(n);
    for (std::size_t i = 0; i < n; ++i) {
      // The value for i lies between i and i + 0.5, so two different indices are more than 0.5
      // apart and no two values can be equal.
      xs[i] = static_cast<double>(i) + std::uniform_real_distribution<double>(0.0, 0.5)(random);
      ys[i] = static_cast<double>(i) + std::uniform_real_distribution<double>(0.0, 0.5)(random);
    }
    // The two coordinates are shuffled separately. Left in step, every point would dominate all
    // later ones and each front would hold a single point, so no inner spread would be exercised.
    std::shuffle(xs.begin(), xs.end(), random);
    std::shuffle(ys.begin(), ys.end(), random);
    for (std::size_t i = 0; i < n; ++i) p[i] = {xs[i], ys[i]};
    for (bool normalized : {true, false}) {
      const KivEAParetoRanking got = eaAssemblyRank(alloc, p, 2, normalized);
      const KivEAParetoRanking want = eaAssemblyBruteForce(p, 2, normalized);
      EXPECT_EQ(got.rank, want.rank) << trial;
      // Fatal, because the loop below indexes both vectors by the same i.
      ASSERT_EQ(got.crowding.size(), want.crowding.size());
      for (std::size_t i = 0; i < n; ++i) EXPECT_DOUBLE_EQ(got.crowding[i], want.crowding[i]) << trial << " " << i;

      // Survivors: rank ascending, then crowding descending, each element once.
      const std::vector<std::int64_t> order = KivEAParetoOrder(got, &alloc);
      std::vector<std::int64_t> sorted = order;
      std::sort(sorted.begin(), sorted.end());
      // The sorted order being 0, 1, 2 and so on shows that no element is lost or repeated; the
      // ranking order alone would not reveal that.
      for (std::size_t i = 0; i < n; ++i) EXPECT_EQ(sorted[i], static_cast<std::int64_t>(i));
      for (std::size_t k = 1; k < n; ++k) {
        const auto a = static_cast<std::size_t>(order[k - 1]), b = static_cast<std::size_t>(order[k]);
        // Checking neighbours is enough, since the relation is transitive. Equal crowding is
        // allowed, as several ends of one front share the largest double.
        EXPECT_TRUE(got.rank[a] < got.rank[b] || (got.rank[a] == got.rank[b] && got.crowding[a] >= got.crowding[b]))
            << trial;
      }
    }
  }
  // Read after every ranking and ordering has gone out of scope, so a temporary still held from
  // any of the trials would show up here.
  EXPECT_EQ(alloc.held, 0);
}

TEST(MultipointEaParetoTest, IndexQuickSortOrdersLikeStdSortWithDuplicates) {
  MpCountingAlloc alloc;
  std::mt19937 random(7);
  for (std::size_t n : {0u, 1u, 2u, 3u, 17u, 200u, 1000u}) {
    for (int spread : {1, 5, 1000}) {
      std::vector<double> values(n);
      // The spread is the number of possible values: 1 makes all keys equal, 5 makes long runs of
      // duplicates, and 1000 leaves few.
      for (double& v : values) v = static_cast<double>(random() % static_cast<unsigned>(spread));
      MpFunctionEvaluator value(&alloc, [&](long long i) { return values[static_cast<std::size_t>(i)]; });
      KivKSRLessThanComparatorI<long long> byValue(&value);
      std::vector<std::int64_t> indices(n);
      for (std::size_t i = 0; i < n; ++i) indices[i] = static_cast<std::int64_t>(i);
      // Both bounds are inclusive. For n = 0 the range is 0 to -1, so the sort has to accept an
      // empty range and leave the array untouched.
      KivEAIndexQuickSort(indices.data(), 0, static_cast<std::int64_t>(n) - 1, &byValue, nullptr);
      std::vector<std::int64_t> same = indices;
      std::sort(same.begin(), same.end());
      // The indices must still be a permutation of 0 to n - 1; otherwise a sort that copied one
      // index over another could pass the comparison of values when keys repeat.
      for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(same[i], static_cast<std::int64_t>(i)) << n;
      std::vector<double> got, want = values;
      for (std::int64_t i : indices) got.push_back(values[static_cast<std::size_t>(i)]);
      std::sort(want.begin(), want.end());
      // Values are compared, not indices, because the order among equal keys is left open.
      EXPECT_EQ(got, want) << n << " " << spread;
    }
  }
}

// ---- the assembly -------------------------------------------------------------------------------

// A model of variables on [0, 3] in one search phase, with x0 + x1 >= 3 and optionally an
// objective on x0 (sense 1 or -1) or the criteria (x0, x1) (sense 2); the EA solver is assembled inside a search, which
// releases it when it backtracks.
struct EaAssemblyModel : modelling_runs::ModelRun {
  int sense;
  KivObjective objective;
  // The constraint on the first two variables needs n to be at least 2. Sense 0 leaves the
  // objective handle unset, so tests must not use it in that case. Extraction comes last, when
  // constraints, objective and phases are all in place.
  EaAssemblyModel(int n, int objectiveSense) : sense(objectiveSense) {
    KivIntVarArray a = array(n, 0, 3);
    for (KivInt i = 0; i < a.getSize(); ++i) model.add(a[i]);
    model.add(a[0] + a[1] >= 3);
    // Minimises x0 first and x1 second, so an objective exists but it has no single value.
    if (sense == 2) objective = KivMinimize(env, KivStaticLex(env, a[0], a[1]));
    if (sense == 1) objective = KivMinimize(env, a[0]);
    if (sense < 0) objective = KivMaximize(env, a[0]);
    if (sense != 0) model.add(objective);
    KivSearchPhaseArray phases(env, 0);
    phases.add(KivSearchPhase(env, a));
    cp.setSearchPhases(phases);
    cp.getImpl()->extract(model.getImpl());
  }
  KivCPI* solver() const { return cp.getImpl(); }

  // True when the search ran the body to its end.
  bool run(const std::function<void(KivKSREASettings&)>& configure,
           const std::function<void(KivKSREASolverI*, ZovKSRGoalI*)>& body) {
    KivCPI* s = solver();
    ZovManagerI* m = s->getManager();
    // Set only when the action gets to its end. The result of the solve is not enough, because the
    // early return for missing settings also makes the goal succeed.
    bool ran = false;
    const bool found =
        m->solve(ZovMakeActionGoal(m, "EaAssemblyTestBody",
                                   [&](ZovManagerI*) -> ZovKSRGoalI* {
                                     std::vector<ZovKSRIntVarI*> engine;
                                     // The completion goal works on engine variables, so each
                                     // model variable is mapped to the one its extraction created.
                                     for (const KivIntVar& x : vars) engine.push_back(s->getIntVar(x.getImpl()));
                                     ZovKSRGoalI* completion = ZovKSRGenerate(ZovMakeIntVarArray(
                                         m, static_cast<std::int64_t>(engine.size()), engine.data()));
                                     KivKSREASettings* settings =
                                         KivMakeEAModel(s, {completion})->configureForPartialAssignment(s);
                                     EXPECT_NE(settings, nullptr);
                                     // Returning a null goal counts as success, so the solve still
                                     // reports true; run() then returns false because ran was not
                                     // set.
                                     if (!settings) return nullptr;
                                     // The test's changes must come before the solver is
                                     // constructed from the settings and assembled, since assembly
                                     // decides pools, comparators and operators from them.
                                     configure(*settings);
                                     KivGenAlloc* alloc = s->getSolveAlloc();
                                     auto* ea = new (alloc) KivKSREASolverI(alloc, *settings);
                                     s->setCurrentEASolver(ea);
                                     ZovKSRGoalI* loop = ea->assemble();
                                     // The loop goal is handed to the body but not executed here;
                                     // tests inspect the assembled parts or drive single goals by
                                     // hand. A fatal assertion in the body returns from the body
                                     // only, so run() still reports true and the recorded failure
                                     // is what fails the test.
                                     body(ea, loop);
                                     // The solver goes when the search backtracks past its assembly.
                                     ran = true;
                                     return nullptr;
                                   }),
                 true);
    return found && ran;
  }
};

const char* eaAssemblyPoolName(const KivKSRSolutionPoolI* pool) { return KivKSRPoolObjectName(pool); }

// The class of the fitness's third member (the objective order), or "" when it has two.
std::string eaAssemblyFitnessObjective(const KivKSREASolverI* ea) {
  // The cast is unchecked and relies on the fitness being a lexicographic comparator. The mode
  // test looks at its class name before it calls this helper.
  const auto* fitness = static_cast<const KivKSRLexicographicComparatorI<KivSolution>*>(ea->fitness);
  return fitness->getSize() > 2 ? fitness->getMember(2)->getClassName() : "";
}

TEST(MultipointEaAssemblyTest, PoolsComparatorsAndRankingOfEachMode) {
  struct Case {
    int sense;
    std::int64_t usePareto;
    const char* ranking;  // "completion", "objective", "fitness" or "pareto"
    const char* objectiveOrder;
  };
  // Pareto ranking needs an objective: asked for without one, the ranking falls back to
  // completion. With an objective and Pareto switched off, the fitness itself ranks. A null order
  // means that no objective comparator is expected.
  const std::vector<Case> cases = {
      {0, 1, "completion", nullptr},
      {1, 1, "pareto", "KivKSRLessThanComparatorI<KivObject>"},
      {-1, 1, "pareto", "KivKSRGreaterThanComparatorI<KivObject>"},
      {1, 0, "fitness", "KivKSRLessThanComparatorI<KivObject>"},
  };
  for (const Case& c : cases) {
    EaAssemblyModel model(3, c.sense);
    EXPECT_TRUE(model.run([&](KivKSREASettings& s) { s.usePareto = c.usePareto; },
                          [&](KivKSREASolverI* ea, ZovKSRGoalI* loop) {
                            ASSERT_NE(loop, nullptr);
                            std::ostringstream shown;
                            shown << *loop;
                            EXPECT_EQ(shown.str(), "ZovKSREASolverGoal");
                            // No generation has run yet, since only the assembly has taken place.
                            EXPECT_EQ(ea->generation, -1);
                            EXPECT_EQ(ea->restartCount, 0);  // the assembly's own restart
                            EXPECT_EQ(ea->objectiveOpen, c.sense != 0 ? 1 : 0);
                            const std::vector<std::pair<KivKSRSolutionPoolI*, const char*>> pools = {
                                {ea->population, "population"},
                                {ea->archive, "archive"},
                                {ea->acceptable, "acceptable"},
                                {ea->bestSolutions, "bestSolutions"},
                                {ea->previousBestSolutions, "previousBestSolutions"},
                                {ea->partialSolutions, "partialSolutions"},
                                {ea->deads, "deads"},
                                {ea->parents, "parents"},
                                {ea->synthesize, "synthesize"},
                                {ea->birthingPool, "birthingPool"}};
                            for (const auto& [pool, name] : pools) {
                              ASSERT_NE(pool, nullptr) << name;
                              EXPECT_STREQ(eaAssemblyPoolName(pool), name);
                              // Partial solutions are ordered by fitness whatever the mode, while
                              // every other pool listed follows the ranking. The cast gives both
                              // branches of the conditional one common type.
                              EXPECT_EQ(pool->comparator, pool == ea->partialSolutions
                                                              ? static_cast<const KivKSRAnyComparatorI*>(ea->fitness)
                                                              : ea->ranking)
                                  << name;
                              EXPECT_EQ(pool->getSize(), 0) << name;
                            }
                            // The listener and the life monitor's handler watch the population.
                            EXPECT_EQ(ea->population->getListenerCount(), 2);
                            // The archive has one listener fewer than the population.
                            EXPECT_EQ(ea->archive->getListenerCount(), 1);
                            const std::string kind = c.ranking;
                            if (kind == "completion") {
                              EXPECT_EQ(ea->ranking, ea->completionComparator);
                            }
                            if (kind == "fitness") {
                              EXPECT_EQ(ea->ranking, ea->fitness);
                            }
                            if (kind == "pareto") {
                              EXPECT_STREQ(ea->ranking->getClassName(), "KivKSRParetoComparatorI<KivObject>");
                              ASSERT_NE(ea->objectiveEvaluatorNames, nullptr);
                              // Names and evaluators are parallel arrays, so the size is checked
                              // first and position 0 must be the objective in both.
                              ASSERT_EQ(ea->objectiveEvaluatorNames->getSize(), 2);
                              EXPECT_STREQ(ea->objectiveEvaluatorNames->at(0), "objective");
                              EXPECT_STREQ(ea->objectiveEvaluatorNames->at(1), "completion");
                              EXPECT_EQ(ea->objectiveEvaluators->at(0), ea->objectiveEvaluator);
                            } else {
                              EXPECT_EQ(ea->objectiveEvaluators, nullptr);
                            }
                            EXPECT_STREQ(ea->invertedRanking->getClassName(), "KivKSRInvertedComparatorI<KivObject>");
                            EXPECT_STREQ(ea->fitness->getClassName(), "KivKSRLexicographicComparatorI<KivObject>");
                            // Feasibility, completion and the objective by the spans of its criteria.
                            EXPECT_EQ(eaAssemblyFitnessObjective(ea),
                                      c.sense != 0 ? "KivEASolutionObjectiveSpanComparatorI" : "");
                            if (c.objectiveOrder) {
                              ASSERT_NE(ea->objectiveComparator, nullptr);
                              EXPECT_STREQ(ea->objectiveComparator->getClassName(), c.objectiveOrder);
                            } else {
                              EXPECT_EQ(ea->objectiveComparator, nullptr);
                            }
                            EXPECT_NE(ea->partialTemplate, nullptr);
                            ASSERT_NE(ea->completeTemplate, nullptr);
                            // Every model variable, and the objective when there is one.
                            for (const KivIntVar& x : model.vars)
                              EXPECT_NE(ea->completeTemplate->findElement(x.getImpl()), nullptr);
                            // Comparing two booleans checks both directions: a template with an
                            // objective that the model lacks fails as well.
                            EXPECT_EQ(ea->completeTemplate->getObjective() != nullptr, c.sense != 0);
                            EXPECT_EQ(ea->partialTemplate->getObjective() != nullptr, c.sense != 0);
                            EXPECT_NE(ea->birthGoal, nullptr);
                            EXPECT_NE(ea->evolutionGoal, nullptr);
                          }));
  }
}

TEST(MultipointEaAssemblyTest, OperatorsInTheirOrderUnderTheirConditions) {
  struct Case {
    const char* what;
    std::int64_t mutation, xover, learn;
    double lamarckismOff, learningRatio;
    bool firstSolution;
    double reward;
    std::vector<std::string> names;
    std::int64_t synth;
  };
  // The last column is the position of "synth", or -1 when it is absent. It depends on the
  // operators before it: with crossover off it moves from 3 to 2. A first solution alone does not
  // bring it in, as the row with learning ratio 0 shows, and disabling Lamarckism drops both
  // "learn" and "synth" candidates from the list even though the learn switch is 1.
  const std::vector<Case> cases = {
      {"defaults", 1, 1, 1, 0, 1, false, 1.0, {"mutation", "xover", "learn"}, -1},
      {"first solution", 1, 1, 1, 0, 1, true, 1.0, {"mutation", "xover", "learn", "synth"}, 3},
      {"no crossover", 1, 0, 1, 0, 1, true, 1.0, {"mutation", "learn", "synth"}, 2},
      {"Lamarckism disabled", 1, 1, 1, 1, 1, false, 1.0, {"mutation", "xover"}, -1},
      {"no learning ratio", 1, 1, 1, 0, 0, true, 1.0, {"mutation", "xover", "learn"}, -1},
      {"random choice", 0, 1, 0, 0, 1, false, 0.0, {"xover"}, -1},
      {"none", 0, 0, 0, 0, 1, false, 1.0, {}, -1},
  };
  for (const Case& c : cases) {
    EaAssemblyModel model(3, 0);
    // Set before run(), because the settings and the assembly are made inside it and would not see
    // a later change.
    model.solver()->setParameterValue(ZovParamMultiPointDisableLamarckism, c.lamarckismOff);
    model.solver()->setParameterValue(ZovParamMultiPointLearningRatio, c.learningRatio);
    EXPECT_TRUE(model.run(
        [&](KivKSREASettings& s) {
          s.useMutation = c.mutation;
          s.useXover = c.xover;
          s.useLearn = c.learn;
          s.operatorReward = c.reward;
          if (c.firstSolution) s.firstSolution = KivKSREASolutionDataI::makeSolution(model.solver()->getSolveAlloc());
        },
        [&](KivKSREASolverI* ea, ZovKSRGoalI*) {
          ASSERT_NE(ea->operatorNames, nullptr);
          std::vector<std::string> names;
          for (std::int64_t i = 0; i < ea->operatorNames->getSize(); ++i) names.emplace_back(ea->operatorNames->at(i));
          EXPECT_EQ(names, c.names) << c.what;
          EXPECT_EQ(ea->synthOperatorIndex, c.synth) << c.what;
          // The first solution waits in "synthesize".
          EXPECT_EQ(ea->synthesize->getSize(), c.firstSolution ? 1 : 0) << c.what;
          // A learner needs a positive reward and at least one operator to choose from. "random
          // choice" has an operator but reward 0, and "none" has a reward but no operators, so
          // neither gets one.
          const bool learned = c.reward > 0 && !c.names.empty();
          EXPECT_EQ(ea->operatorLearner != nullptr, learned) << c.what;
          if (learned) {
            EXPECT_EQ(ea->operatorLearner->getNames(), c.names);
            EXPECT_EQ(ea->operatorLearner->getName(), "operator");
            ASSERT_NE(ea->delayedLearnerSet, nullptr);
            // The set must return this same learner under the name "operator", the key by which a
            // later test asks for a pick.
            EXPECT_EQ(ea->delayedLearnerSet->getLearnerSet().find("operator"), ea->operatorLearner);
          }
        }))
        << c.what;
  }
}

// The population filled by births, as while initializing: each birth makes one solution in
// "birthingPool".
void eaAssemblyFill(KivKSREASolverI* ea, std::int64_t count) {
  // Must be called from inside a body passed to run(), where the assembly exists. The flag marks
  // the births as filling and is cleared at the end, so later additions count as evolution.
  ZovManagerI* m = ea->getSolver()->getManager();
  ea->initializing = 1;
  for (std::int64_t i = 0; i < count; ++i) {
    ASSERT_TRUE(m->solve(ea->birthGoal, true));
    // The pool is not emptied here between births, so a size of exactly 1 each time shows that the
    // birth goal does not pile up its results.
    ASSERT_EQ(ea->birthingPool->getSize(), 1);
    ea->population->add(ea->birthingPool->getSolution(0));
    // Done after every addition, so that the next birth starts with nothing pending in the life
    // monitor.
    ea->flushLifeMonitor();
  }
  ea->initializing = 0;
}

TEST(MultipointEaAssemblyTest, WithEveryOperatorDisabledTheEvolutionProducesNothing) {
  EaAssemblyModel model(4, 0);
  EXPECT_TRUE(model.run(
      [](KivKSREASettings& s) {
        s.useMutation = s.useXover = s.useLearn = 0;
        s.populationSize = 3;
        s.usePareto = 0;
      },
      [&](KivKSREASolverI* ea, ZovKSRGoalI*) {
        EXPECT_EQ(ea->operatorNames->getSize(), 0);
        eaAssemblyFill(ea, 3);
        EXPECT_EQ(ea->population->getSize(), 3);
        EXPECT_EQ(ea->newSolutionCount, 3);
        ZovManagerI* m = ea->getSolver()->getManager();
        // With no operator to apply, each generation fails. The counts after the loop show that
        // such failures leave the population alone and strand nothing in "deads" or "parents".
        for (int generation = 0; generation < 3; ++generation) EXPECT_FALSE(m->solve(ea->evolutionGoal, true));
        EXPECT_EQ(ea->population->getSize(), 3);
        EXPECT_EQ(ea->newSolutionCount, 3);
        EXPECT_EQ(ea->deads->getSize(), 0);
        EXPECT_EQ(ea->parents->getSize(), 0);
      }));
}

TEST(MultipointEaAssemblyTest, OffspringCountAndOneOffspringPerGeneration) {
  struct Case {
    std::int64_t population;
    double percentage;
    std::int64_t offspring;
  };
  // The count is the percentage of the population, but at least 1: 30 at 10% gives 3, 4 at 50%
  // gives 2, and 3 at 10% would be 0.3 and gives 1, as does 0%.
  for (const Case& c : std::vector<Case>{{30, 0, 1}, {30, 10, 3}, {4, 50, 2}, {3, 10, 1}, {5, 100, 5}}) {
    EaAssemblyModel model(2, 0);
    EXPECT_TRUE(model.run(
        [&](KivKSREASettings& s) {
          s.populationSize = c.population;
          s.offspringPercentage = c.percentage;
        },
        [&](KivKSREASolverI* ea, ZovKSRGoalI*) { EXPECT_EQ(ea->offspringCount, c.offspring) << c.percentage; }));
  }
  // With the default percentage an evolving generation adds at most one offspring (a duplicate is
  // refused), and removes as many parents.
  EaAssemblyModel model(4, 0);
  EXPECT_TRUE(model.run(
      [](KivKSREASettings& s) {
        s.populationSize = 4;
        s.usePareto = 0;
      },
      [&](KivKSREASolverI* ea, ZovKSRGoalI*) {
        eaAssemblyFill(ea, 4);
        ZovManagerI* m = ea->getSolver()->getManager();
        std::int64_t added = 0;
        for (int generation = 0; generation < 10; ++generation) {
          const std::int64_t before = ea->newSolutionCount;
          // The result is ignored on purpose: a generation whose offspring is refused is
          // acceptable here. What it did is read from the change in newSolutionCount.
          m->solve(ea->evolutionGoal, true);
          EXPECT_LE(ea->newSolutionCount - before, 1);
          added += ea->newSolutionCount - before;
          // Holds after each generation whether or not an offspring arrived, so replacement has to
          // be complete by the time the goal returns.
          EXPECT_EQ(ea->population->getSize(), 4);
          EXPECT_EQ(ea->deads->getSize(), 0);
          EXPECT_EQ(ea->parents->getSize(), 0);
          ea->flushLifeMonitor();
        }
        // Without this check an evolution that never adds anything would satisfy all the
        // conditions in the loop.
        EXPECT_GT(added, 0);
      }));
}

// ---- acceptable values and new best solutions ----------------------------------------------------

TEST(MultipointEaAssemblyTest, AcceptableObjectiveValueIsTheBoundOrClampedWithAWarning) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    int sense;
    double acceptable, min, max;
    double expected;
    const char* warning;
  };
  // An infinite acceptable value is replaced by the bound of the objective: 0 when minimising x0,
  // 3 when maximising it. The lower limit acts only when minimising (2 is raised to 5) and the
  // upper one only when maximising (10 is lowered to 7). That is why 7 stays above a maximum of 6,
  // and 1 stays below a minimum of 5. Without an objective nothing changes.
  const std::vector<Case> cases = {
      {1, inf, -inf, inf, 0, ""},  // x0 >= 0
      {1, 2, 5, inf, 5, "WARNING: Acceptable objective value  2 clamped to 5\n"},
      {1, 7, 5, 6, 7, ""},
      {-1, inf, -inf, inf, 3, ""},  // x0 <= 3
      {-1, 10, -inf, 7, 7, "WARNING: Acceptable objective value  10 clamped to 7\n"},
      {-1, 1, 5, inf, 1, ""},
      {0, inf, 5, 6, inf, ""},
  };
  for (const Case& c : cases) {
    EaAssemblyModel model(2, c.sense);
    EXPECT_TRUE(model.run(
        [&](KivKSREASettings& s) {
          s.acceptableObjectiveValue = c.acceptable;
          s.minAcceptableObjectiveValue = c.min;
          s.maxAcceptableObjectiveValue = c.max;
        },
        [&](KivKSREASolverI* ea, ZovKSRGoalI*) {
          // Only one capture of standard output can be active at a time, so it is opened right
          // before the call and closed right after it. This also keeps other output out of the
          // compared text.
          testing::internal::CaptureStdout();
          ea->setUpAcceptableObjectiveValue();
          EXPECT_EQ(testing::internal::GetCapturedStdout(), c.warning) << c.sense << " " << c.acceptable;
          EXPECT_EQ(ea->acceptableObjectiveValue, c.expected) << c.sense << " " << c.acceptable;
        }));
  }
}

TEST(MultipointEaAssemblyTest, NewBestSolutionsEnterAcceptableByTheRules) {
  struct Case {
    const char* what;
    int sense;
    bool feasible, improving;
    double value;
    bool acceptable;
  };
  // The acceptable value is set to 2 below. Minimising, 2 qualifies and 3 does not, unless the
  // solution improves the bound; maximising, 2 qualifies and 1 does not. A list of criteria has no
  // single value to compare, so only an improvement gets in. Without an objective feasibility is
  // enough, and an infeasible solution is kept out even when marked as improving.
  const std::vector<Case> cases = {
      {"infeasible", 1, false, true, 0, false},
      {"improving the bound", 1, true, true, 3, true},
      {"acceptable value", 1, true, false, 2, true},
      {"value too high", 1, true, false, 3, false},
      {"maximised, acceptable", -1, true, false, 2, true},
      {"maximised, too low", -1, true, false, 1, false},
      {"list of criteria", 2, true, false, 0, false},
      {"list of criteria, improving the bound", 2, true, true, 0, true},
      {"no objective", 0, true, false, 0, true},
      {"no objective, infeasible", 0, false, false, 0, false},
  };
  for (const Case& c : cases) {
    EaAssemblyModel model(2, c.sense);
    EXPECT_TRUE(model.run([](KivKSREASettings&) {},
                          [&](KivKSREASolverI* ea, ZovKSRGoalI*) {
                            ea->acceptableObjectiveValue = 2;
                            KivSolutionI* s = KivKSREASolutionDataI::makeSolution(ea->getMemoryManagerImpl());
                            KivKSREASolutionDataI* data = KivKSREASolutionDataI::get(s);
                            data->feasible = c.feasible;
                            data->improving = c.improving;
                            // The objective is attached for every sense but 0, while a value is
                            // stored only for a single criterion; the rows with a list leave it
                            // unset.
                            if (c.sense != 0) s->addObjective(model.objective.getImpl());
                            if (c.sense == 1 || c.sense == -1) s->setObjectiveValue(model.objective.getImpl(), c.value);
                            // Starts away from 0 so that the reset checked at the end is visible.
                            ea->generationsSinceImprovement = 5;
                            // This add is the only trigger. All the counters and pools checked
                            // below are updated by what watches the population.
                            ea->population->add(s);
                            EXPECT_EQ(ea->newSolutionCount, 1) << c.what;
                            // The first solution is a new best even when infeasible, because there
                            // is nothing to compare it with. Only a feasible one counts as an
                            // improvement in the two checks on improvement that follow.
                            EXPECT_EQ(ea->newBestCount, 1) << c.what;
                            EXPECT_EQ(ea->bestSolutions->getSize(), 1) << c.what;
                            EXPECT_EQ(ea->improved, c.feasible ? 1 : 0) << c.what;
                            EXPECT_EQ(ea->improvementsSinceRestart, c.feasible ? 1 : 0) << c.what;
                            EXPECT_EQ(ea->acceptable->getSize(), c.acceptable ? 1 : 0) << c.what;
                            EXPECT_EQ(ea->generationsSinceImprovement, 0) << c.what;
                          }));
  }
}

}  // namespace

namespace {

// The value pair a Pareto survivor selection ranks by: the objective (minimised) and the
// completion (maximised), read from the solution.
struct EaAssemblyScore {
  double objective, completion;
};

// Completion is measured by the number of bound variables, so a solution that leaves variables
// open scores lower.
EaAssemblyScore eaAssemblyScore(KivKSREASolverI* ea, KivSolutionI* s) {
  return {ea->getObjectiveValue(s), static_cast<double>(KivKSREASolutionDataI::get(s)->boundVarCount)};
}

// The two directions are opposite: a lower objective and a higher completion are better. For
// example (2, 4) dominates (3, 4), while (2, 3) and (3, 4) do not dominate each other.
bool eaAssemblyScoreDominates(const EaAssemblyScore& a, const EaAssemblyScore& b) {
  return a.objective <= b.objective && a.completion >= b.completion &&
         (a.objective < b.objective || a.completion > b.completion);
}

TEST(MultipointEaAssemblyTest, ParetoSurvivorsAreTheBestFrontsOfPopulationAndArchive) {
  for (std::int64_t crowding : {0, 1}) {
    EaAssemblyModel model(4, 1);
    EXPECT_TRUE(model.run(
        [&](KivKSREASettings& s) {
          s.populationSize = 3;
          s.usePareto = 1;
          s.useCrowding = crowding;
        },
        [&](KivKSREASolverI* ea, ZovKSRGoalI*) {
          ASSERT_TRUE(ea->isParetoMode());
          // Five solutions against a population size of 3, so the selection has to drop two.
          eaAssemblyFill(ea, 5);
          // One solution goes to the archive so that the selection has to draw on both pools. It
          // is added there before it is removed from the population, so one of the pools holds it
          // throughout.
          ea->archive->add(ea->population->getSolution(4));
          ea->population->removeAt(4);
          // The candidates are collected and ranked before the selection, because it empties one
          // pool and refills the other.
          std::vector<KivSolutionI*> all;
          for (std::int64_t i = 0; i < ea->population->getSize(); ++i)
            all.push_back(ea->population->getSolution(i).getImpl());
          all.push_back(ea->archive->getSolution(0).getImpl());
          // Brute-force ranks: the number of peeling rounds before a solution is non-dominated.
          std::vector<int> rank(all.size(), -1);
          for (int round = 0, left = static_cast<int>(all.size()); left > 0; ++round) {
            std::vector<std::size_t> front;
            for (std::size_t i = 0; i < all.size(); ++i) {
              if (rank[i] >= 0) continue;
              bool dominated = false;
              for (std::size_t j = 0; j < all.size() && !dominated; ++j)
                dominated =
                    rank[j] < 0 && eaAssemblyScoreDominates(eaAssemblyScore(ea, all[j]), eaAssemblyScore(ea, all[i]));
              if (!dominated) front.push_back(i);
            }
            // As in the brute-force ranking above, ranks are written after the scan, so that all
            // candidates of a round are judged against the same remaining set.
            for (std::size_t i : front) rank[i] = round;
            left -= static_cast<int>(front.size());
          }
          ea->paretoSelect();
          EXPECT_EQ(ea->paretoSorts, 1);
          // The survivors all end up in the archive and the population is left empty.
          EXPECT_EQ(ea->population->getSize(), 0);
          ASSERT_EQ(ea->archive->getSize(), 3);
          // The start values are neutral: below any rank for the maximum, and above any rank for
          // the minimum.
          int worstKept = -1, bestDropped = 1 << 30;
          for (std::size_t i = 0; i < all.size(); ++i) {
            const bool kept = ea->archive->lastIndexOf(all[i]) >= 0;
            if (kept) worstKept = std::max(worstKept, rank[i]);
            if (!kept) bestDropped = std::min(bestDropped, rank[i]);
            // The crowding distance is stored with the survivors only when crowding is used.
            if (kept && !crowding) {
              EXPECT_EQ(KivKSREASolutionDataI::get(all[i])->crowdingDistance, 0.0);
            }
          }
          // Equality is allowed because a front may be split. With ranks 0, 0, 1, 1, 1 and three
          // places, one solution of rank 1 is kept and two are dropped, so both numbers are 1.
          EXPECT_LE(worstKept, bestDropped);
          if (crowding) {
            // The first survivor is on the first front at one end of it.
            EXPECT_EQ(KivKSREASolutionDataI::get(ea->archive->getSolution(0).getImpl())->crowdingDistance,
                      eaAssemblyMax);
          }
          ea->flushLifeMonitor();
        }));
  }
}

// The operator picked before a new best arrives is rewarded with the operator reward, after its
// elapsed steps are marked; a solution that is no new best rewards nothing, and nothing is marked
// while the population fills.
TEST(MultipointEaAssemblyTest, NewBestSolutionsRewardThePendingOperatorPick) {
  struct Case {
    const char* what;
    bool initializing;
    bool newBest;
    std::size_t rewards;
  };
  // Each row changes one condition against the first: the quality of the solution, or the phase in
  // which it arrives. Either change alone must suppress the reward.
  const std::vector<Case> cases = {
      {"new best", false, true, 1},
      {"no new best", false, false, 0},
      {"initializing", true, true, 0},
  };
  for (const Case& c : cases) {
    EaAssemblyModel model(2, 1);
    EXPECT_TRUE(model.run([](KivKSREASettings& s) { s.operatorReward = 2.5; },
                          [&](KivKSREASolverI* ea, ZovKSRGoalI*) {
                            ASSERT_NE(ea->operatorLearner, nullptr);
                            KivDelayedLearnerSetI* learners = ea->delayedLearnerSet;
                            KivGenAlloc* m = ea->getMemoryManagerImpl();
                            // Builds a feasible solution with a given objective value. The
                            // objective is minimised, so after a first best of 2 a value of 1 is a
                            // new best and 3 is not.
                            auto solution = [&](double value) {
                              KivSolutionI* s = KivKSREASolutionDataI::makeSolution(m);
                              KivKSREASolutionDataI::get(s)->feasible = true;
                              s->addObjective(model.objective.getImpl());
                              s->setObjectiveValue(model.objective.getImpl(), value);
                              return s;
                            };
                            // A first best, then the pick, then the solution of the case.
                            ea->population->add(solution(2));
                            // The pick must come after the first best, which would otherwise earn
                            // the reward itself. The returned number also serves as the index of
                            // the pick's entry in the learner's history.
                            const auto picked = static_cast<std::int64_t>(learners->next(ea->getSolver(), "operator"));
                            ea->initializing = c.initializing ? 1 : 0;
                            ea->population->add(solution(c.newBest ? 1 : 3));
                            const KivDelayedLearnerSetI::History::Entry& e =
                                learners->getHistory(ea->operatorLearner)->entry(picked);
                            // Fatal, because the first reward and delay are read next.
                            ASSERT_EQ(e.rewards.size(), c.rewards) << c.what;
                            if (c.rewards) {
                              EXPECT_EQ(e.rewards[0], 2.5);
                              EXPECT_GE(e.delays[0], 1.0);  // the steps since the pick, plus one
                              EXPECT_EQ(ea->operatorLearner->getActive(), -1);
                            } else {
                              // Without a reward the pick stays pending, so a later new best could
                              // still be credited to it.
                              EXPECT_EQ(ea->operatorLearner->getActive(), picked);
                            }
                          }));
  }
}

using EaAssemblyTournament = KivDynamicTournamentSelectorI<KivSolution, KivKSRSolutionPool>;
using EaAssemblyRoulette = KivRouletteWheelSelectorI<KivSolution, KivKSRSolutionPool>;

TEST(MultipointEaAssemblyTest, ParentSelectionByDefaultTournamentOrRouletteWheel) {
  EaAssemblyModel model(3, 1);
  EXPECT_TRUE(model.run([](KivKSREASettings&) {},
                        [&](KivKSREASolverI* ea, ZovKSRGoalI*) {
                          KivKSREASettings& s = ea->getSettings();
                          KivGenAlloc* m = ea->getMemoryManagerImpl();
                          const KivKSRPoolProc fallback = makeSelectSolutions(KivMemoryManager(m), nullptr, nullptr);
                          // Population and archive have separate selection functions, and both
                          // must follow the same rules. The settings are put back at the end of
                          // each pass, so the second starts like the first.
                          for (int variant = 0; variant < 2; ++variant) {
                            auto select = [&](ZovKSRGoalI** goal) {
                              return variant == 0 ? ea->selectParentsFromPopulation(2, fallback, ea->population, goal)
                                                  : ea->selectParentsFromArchive(2, fallback, ea->archive, goal);
                            };
                            ZovKSRGoalI* goal = nullptr;
                            s.useTournament = 0;
                            // With tournaments off, the procedure passed in is returned as it is,
                            // and no goal is produced.
                            EXPECT_EQ(select(&goal).getImpl(), fallback.getImpl());
                            EXPECT_EQ(goal, nullptr);

                            s.useTournament = 1;
                            ASSERT_NE(s.tournamentSize, nullptr);  // the learned share of the pool by default
                            auto* tournament = dynamic_cast<KivKSRSelectSolutionsI*>(select(&goal).getImpl());
                            ASSERT_NE(tournament, nullptr);
                            EXPECT_NE(dynamic_cast<const EaAssemblyTournament*>(tournament->selector), nullptr);
                            EXPECT_EQ(tournament->withoutReplacement, reinterpret_cast<const void*>(2));
                            EXPECT_EQ(goal, nullptr);

                            KivKSREvaluatorI<KivKSRSolutionPool>* size = s.tournamentSize;
                            // Tournaments stay switched on, but without a size the choice falls to
                            // the roulette wheel.
                            s.tournamentSize = nullptr;
                            ZovKSRGoalI* earlier = ZovGoalTrue(ea->getSolver()->getManager());
                            // A goal is already present this time. The result must be neither null
                            // nor that same goal, which shows that something was combined with it
                            // instead of replacing or ignoring it.
                            goal = earlier;
                            auto* roulette = dynamic_cast<KivKSRSelectSolutionsI*>(select(&goal).getImpl());
                            ASSERT_NE(roulette, nullptr);
                            EXPECT_NE(dynamic_cast<const EaAssemblyRoulette*>(roulette->selector), nullptr);
                            // The rank update joins the goal already there.
                            EXPECT_NE(goal, nullptr);
                            EXPECT_NE(goal, earlier);
                            s.tournamentSize = size;
                          }
                        }));
}

TEST(MultipointEaAssemblyTest, SharedSolutionImportOutsideAParallelSearchTakesNothing) {
  EaAssemblyModel model(2, 1);
  EXPECT_TRUE(model.run([](KivKSREASettings&) {},
                        [&](KivKSREASolverI* ea, ZovKSRGoalI*) {
                          EXPECT_EQ(ea->importShared, 0);
                          // Called once with nothing waiting and once with a solution waiting, to
                          // show that the import neither adds an entry nor disturbs one already
                          // there.
                          ea->importSharedSolution();
                          EXPECT_EQ(ea->synthesize->getSize(), 0);
                          KivSolutionI* kept = KivKSREASolutionDataI::makeSolution(ea->getMemoryManagerImpl());
                          ea->synthesize->add(kept);
                          ea->importSharedSolution();
                          ASSERT_EQ(ea->synthesize->getSize(), 1);
                          EXPECT_EQ(ea->synthesize->getSolution(0).getImpl(), kept);
                        }));
}

}  // namespace

namespace {

// A 0-1 knapsack searched by the multi-point search type on one worker, over the variables of a
// search phase (the evolutionary model encodes those).
struct EaAssemblyKnapsack : modelling_runs::ModelRun {
  // Weights and values are parallel arrays. All items together weigh 44, more than twice the
  // capacity, so the constraint really limits the choice.
  const std::vector<KivInt> weight = {4, 7, 3, 9, 5, 6, 2, 8};
  const std::vector<KivInt> value = {6, 9, 4, 12, 7, 8, 2, 10};
  const KivInt capacity = 20;
  KivIntVarArray take;

  explicit EaAssemblyKnapsack(int seed) {
    cp.setParameterValue(ZovParamSearchType, ZovMultiPoint);
    cp.setParameterValue(ZovParamRandomSeed, seed);
    // Bounds the run, so a search may stop with a good solution but no proof of optimality;
    // expectSolution() allows for that.
    cp.setParameterValue(ZovParamFailLimit, 20000);
    const auto n = static_cast<KivInt>(weight.size());
    take = array(n, 0, 1);
    // The sums start with item 0, which is why the loop begins at 1.
    KivIntExpr load = take[0] * weight[0], gain = take[0] * value[0];
    for (KivInt i = 1; i < n; ++i) {
      load = load + take[i] * weight[static_cast<std::size_t>(i)];
      gain = gain + take[i] * value[static_cast<std::size_t>(i)];
    }
    model.add(load <= capacity);
    model.add(KivMaximize(env, gain));
    KivSearchPhaseArray phases(env, 0);
    phases.add(KivSearchPhase(env, take));
    cp.setSearchPhases(phases);
    cp.getImpl()->extract(model.getImpl());
  }
  // Tries all 256 subsets, one bit per item. The empty set fits, so the result is at least 0. The
  // best value is 27, reached for instance by the items of weight 4, 7 and 9, which fill the
  // capacity of 20 exactly.
  KivInt optimum() const {
    KivInt best = 0;
    for (unsigned set = 0; set < (1u << weight.size()); ++set) {
      KivInt w = 0, v = 0;
      for (std::size_t i = 0; i < weight.size(); ++i)
        if (set & (1u << i)) {
          w += weight[i];
          v += value[i];
        }
      if (w <= capacity) best = std::max(best, v);
    }
    return best;
  }
  // The solution found fits, its value is the objective's, at most the optimum and equal to it when
  // reported optimal.
  void expectSolution() {
    KivInt w = 0, v = 0;
    for (KivInt i = 0; i < take.getSize(); ++i) {
      const auto x = static_cast<KivInt>(cp.getValue(KivNumVar(take[i])));
      w += x * weight[static_cast<std::size_t>(i)];
      v += x * value[static_cast<std::size_t>(i)];
    }
    EXPECT_LE(w, capacity);
    EXPECT_EQ(static_cast<KivInt>(cp.getObjValue()), v);
    EXPECT_LE(v, optimum());
    // Equality is demanded only when optimality is claimed; otherwise any fitting solution up to
    // the optimum passes.
    if (cp.getStatus() == KivAlgorithm::Optimal) {
      EXPECT_EQ(v, optimum());
    }
  }
};

TEST(MultipointEaAssemblyTest, KnapsackRunsAgainstEnumeration) {
  for (int seed : {1, 2, 3}) {
    EaAssemblyKnapsack k(seed);
    ASSERT_TRUE(k.cp.solve());
    k.expectSolution();
  }
}

// A search ended at its first solution keeps the state of that solution; the next search and the
// end of the solver and its environment then release what the evolutionary solver held.
TEST(MultipointEaAssemblyTest, SearchEndedAtASolutionThenSolvedAgain) {
  EaAssemblyKnapsack k(4);
  k.cp.startNewSearch();
  ASSERT_TRUE(k.cp.next());
  // Checked while the search is still open, because the values are read from the solver's current
  // solution.
  k.expectSolution();
  k.cp.endSearch();
  // Runs on the same solver without a new extraction, so leftovers of the ended search would
  // interfere here.
  ASSERT_TRUE(k.cp.solve());
  k.expectSolution();
}

}  // namespace

namespace {

// 3 x 3 job shops whose intervals form a search phase, searched by the multi-point search type: the
// schedule respects the shop and is optimal only at the enumerated least makespan.
class MultipointEaAssemblyShopTest : public QelModelTest {
protected:
  // The intervals of the map, row by row.
  KivIntervalVarArray intervals(const char* name) {
    // The casts are unchecked: the named element must be a map of maps whose entries are
    // intervals. Entries are read by position, so the index values of the maps do not matter, and
    // the result lists one whole row after another.
    KivIntervalVarArray a(KivEnv(env_.getImpl()), 0);
    auto* rows = static_cast<KivMapI*>(model_->getElement(name)->asIntervalMap().getImpl());
    for (KivInt j = 0; j < rows->getSize(); ++j) {
      auto* row = static_cast<const KivMapI*>(rows->getAtAbsoluteIndex(j).getPointer());
      for (KivInt o = 0; o < row->getSize(); ++o)
        a.add(KivIntervalVar(static_cast<KivIntervalVarI*>(row->getAtAbsoluteIndex(o).getPointer())));
    }
    return a;
  }
};

TEST_F(MultipointEaAssemblyShopTest, JobShopsOverAnIntervalPhaseAgainstEnumeration) {
  // Created once outside the loop, so each round gets a different shop while the whole sequence
  // stays repeatable.
  std::mt19937 rng(111);
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    const TestJobShop shop = testRandomJobShop(rng, 3, 3);
    // Computed from the shop data alone, so it is independent of the solver being checked.
    const int best = testLeastMakespan(shop);
    // Each round begins afresh, and the parameters are therefore set again before the next
    // extraction.
    restart();
    solver().setParameterValue(ZovParamSearchType, ZovMultiPoint);
    solver().setParameterValue(ZovParamFailLimit, 20000);
    extract(testJobShopText(shop));
    // A fatal assertion inside a helper returns only from that helper, so the test has to stop
    // itself before it uses a model that was not built.
    if (HasFatalFailure()) return;
    KivSearchPhaseArray phases(KivEnv(env_.getImpl()), 0);
    phases.add(KivSearchPhase(KivEnv(env_.getImpl()), intervals("itvs")));
    solver().setSearchPhases(phases);
    ASSERT_TRUE(solver().solve());
    // The last argument tells the check whether optimality was claimed, since the fail limit may
    // end the search with a longer schedule.
    testExpectMakespanResult(shop, best, reportedIntervalRows("itvs"), static_cast<long>(solver().getObjValue()),
                             solver().getStatus() == KivAlgorithm::Optimal);
  }
}

}  // namespace
