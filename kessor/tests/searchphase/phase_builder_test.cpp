// User search phases driving the default search of a solver without goal: each kind of selector
// and evaluator over a small model, whose solutions are enumerated by the search and by brute
// force, and whose first solution is computed independently from the phase's order; the phase
// goals the solver builds, degrees from presolve, and the errors of custom choosers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "kiv/modelling.h"
#include "kiv/sos.h"
#include "zovp/la/la_classes.h"
#include "zovp/la/la_model.h"
#include "zovp/search/default_search.h"
#include "zovp/search/phase_goals.h"
#include "zovp/searchphase/phase_builder.h"
#include "zovp/searchphase/search_api.h"
#include "zovp/solver/cp.h"
#include "zovp/solver/solver.h"

namespace {

constexpr KivInt PhaseBuilderParamSearchType = 13;
constexpr KivInt PhaseBuilderDepthFirst = 24;
constexpr KivInt PhaseBuilderParamWorkers = 25;

using Assignment = std::vector<KivInt>;

// Five variables with ranges of sizes 4, 3, 5, 2 and 3 (in that order), and one constraint
// sum != Forbidden, which prunes only once a single variable is left: the first dive of a phase
// never fails, so its first solution follows the phase's choices on the initial domains.
struct Ranges {
  KivInt lo, hi;
};
const Ranges Domains[] = {{0, 3}, {2, 4}, {1, 5}, {0, 1}, {3, 5}};
constexpr KivInt Forbidden = 10;
constexpr int N = 5;

// A variable evaluator and a value evaluator as the test computes them: the variable's score from
// its index and current domain, the value's score from the variable's index and the value.
struct Order {
  std::function<double(int, const std::vector<KivInt>&)> var;
  bool varLargest = false;
  std::function<double(int, KivInt)> value;
  bool valueLargest = false;
};

// The phase's first dive: the unfixed variable of best score (ties: lowest index), its value of
// best score (ties: smallest value); with one variable left the constraint removes its value.
Assignment expectedFirst(const Order& order) {
  std::vector<std::vector<KivInt>> domains;
  for (const Ranges& r : Domains) {
    domains.emplace_back();
    for (KivInt v = r.lo; v <= r.hi; ++v) domains.back().push_back(v);
  }
  Assignment result(N, 0);
  std::vector<bool> fixed(N, false);
  auto better = [](double a, double b, bool largest) { return largest ? a > b : a < b; };
  for (int step = 0; step < N; ++step) {
    int chosen = -1;
    double best = 0;
    for (int i = 0; i < N; ++i) {
      if (fixed[i]) continue;
      const double s = order.var(i, domains[i]);
      if (chosen < 0 || better(s, best, order.varLargest)) chosen = i, best = s;
    }
    KivInt value = 0;
    bool any = false;
    for (KivInt v : domains[chosen]) {
      const double s = order.value(chosen, v);
      if (!any || better(s, best, order.valueLargest)) value = v, best = s, any = true;
    }
    result[chosen] = value;
    fixed[chosen] = true;
    if (step == N - 2) {
      KivInt sum = 0;
      int last = -1;
      for (int i = 0; i < N; ++i) fixed[i] ? sum += result[i] : last = i;
      auto& d = domains[last];
      d.erase(std::remove(d.begin(), d.end(), Forbidden - sum), d.end());
    }
  }
  return result;
}

std::set<Assignment> enumerated() {
  std::set<Assignment> all;
  Assignment a(N);
  std::function<void(int)> walk = [&](int i) {
    if (i == N) {
      KivInt sum = 0;
      for (KivInt v : a) sum += v;
      if (sum != Forbidden) all.insert(a);
      return;
    }
    for (a[i] = Domains[i].lo; a[i] <= Domains[i].hi; ++a[i]) walk(i + 1);
  };
  walk(0);
  return all;
}

// The user's evaluators and choosers (environment objects: only trivially destructible members).
// Scores by the variable's one-letter name a .. e.
class ScoreByName final : public KivIntVarEvalI {
public:
  ScoreByName(KivEnvI* env, const double* scores) : KivIntVarEvalI(env), scores_(scores) {}
  KivNum eval(const KivCP&, const KivIntVar& var) override { return scores_[var.getName()[0] - 'a']; }

private:
  const double* scores_;
};

class DistanceToTwo final : public KivIntValueEvalI {
public:
  explicit DistanceToTwo(KivEnvI* env) : KivIntValueEvalI(env) {}
  KivNum eval(const KivCP&, const KivIntVar&, KivInt value) override { return std::fabs(value - 2.5); }
};

// The last unfixed variable of the array; `answer` >= -1 replaces the answer to test the checks.
class LastUnfixed final : public KivIntVarChooserI {
public:
  LastUnfixed(KivEnvI* env, KivInt answer = -2) : KivIntVarChooserI(env), answer_(answer) {}
  KivInt choose(const KivCP& cp, const KivIntVarArray& vars) override {
    if (answer_ >= -1) return answer_;
    for (KivInt i = vars.getSize() - 1; i >= 0; --i)
      if (!cp.isFixed(vars[i])) return i;
    return -1;
  }

private:
  KivInt answer_;
};

class LargestValue final : public KivIntValueChooserI {
public:
  LargestValue(KivEnvI* env, KivInt offset = 0) : KivIntValueChooserI(env), offset_(offset) {}
  KivInt choose(const KivCP& cp, const KivIntVarArray& vars, KivInt index) override {
    return static_cast<KivInt>(cp.getMax(vars[index])) + offset_;
  }

private:
  KivInt offset_;
};

struct PhaseSolve : ::testing::Test {
  KivEnv env;
  KivModel model{env};
  KivCP cp{env};
  KivIntVarArray x{env, 0};
  std::vector<KivSearchPhase> phases;

  PhaseSolve() {
    const char* names[] = {"a", "b", "c", "d", "e"};
    for (int i = 0; i < N; ++i) x.add(KivIntVar(env, Domains[i].lo, Domains[i].hi, names[i]));
    KivNumExprArg sum = x[0];
    for (int i = 1; i < N; ++i) sum = sum + x[i];
    model.add(KivDiff(env, sum, KivNumExprArg(env, Forbidden)));
    cp.setParameterValue(PhaseBuilderParamSearchType, PhaseBuilderDepthFirst);
    // The solutions' order and the default search's goals are those of one search thread.
    cp.setParameterValue(PhaseBuilderParamWorkers, 1);
  }
  ~PhaseSolve() override {
    for (KivSearchPhase& p : phases) p.end();
    cp.end();
    env.end();
  }
  // The phase over the variables in the given order, set on the solver.
  void usePhase(const KivSearchPhase& phase) {
    phases.push_back(phase);
    cp.getImpl()->getSearchPhases()->add(phase.getImpl());
  }
  // Every solution of a search without goal, in the order found.
  std::vector<Assignment> solutions() {
    cp.getImpl()->extract(model.getImpl());
    std::vector<Assignment> found;
    cp.startNewSearch();
    while (cp.next()) {
      Assignment a;
      for (KivInt i = 0; i < N; ++i) a.push_back(static_cast<KivInt>(cp.getValue(KivNumVar(x[i]))));
      found.push_back(a);
    }
    cp.endSearch();
    return found;
  }
  std::vector<std::string> goalNames() {
    std::vector<std::string> names;
    for (const auto& goals : cp.getImpl()->getDefaultSearch()->getPhaseGoalArrays())
      for (ZovKSRGoalI* g : goals) names.emplace_back(g->getName());
    return names;
  }
};

double sizeOf(int, const std::vector<KivInt>& d) { return static_cast<double>(d.size()); }
double minOf(int, const std::vector<KivInt>& d) { return static_cast<double>(d.front()); }
double maxOf(int, const std::vector<KivInt>& d) { return static_cast<double>(d.back()); }
double itself(int, KivInt v) { return static_cast<double>(v); }

TEST_F(PhaseSolve, EachSelectorAndEvaluatorKindAgainstEnumeration) {
  const KivInt orderValues[] = {3, 1, 4, 1, 5};
  KivIntArray explicitEvaluations(env, 0), values(env, 0), valueEvaluations(env, 0);
  for (KivInt v : orderValues) explicitEvaluations.add(v);
  // Values 4, 1, 3 listed with scores 0, 1, 2; the others score 5.
  for (KivInt v : {4, 1, 3}) values.add(v);
  for (KivInt v : {0, 1, 2}) valueEvaluations.add(v);
  auto listed = [](int, KivInt v) { return v == 4 ? 0.0 : v == 1 ? 1.0 : v == 3 ? 2.0 : 5.0; };
  auto listedIndex = [](int, KivInt v) { return v == 4 ? 0.0 : v == 1 ? 1.0 : v == 3 ? 2.0 : -1.0; };
  auto byOrderValue = [&](int i, const std::vector<KivInt>&) { return static_cast<double>(orderValues[i]); };
  auto byIndex = [](int i, const std::vector<KivInt>&) { return static_cast<double>(i); };
  static const double customScores[] = {2, 7, 7, 0, 5};
  auto byCustom = [&](int i, const std::vector<KivInt>&) { return customScores[i]; };

  using VarChooserMaker = std::function<KivIntVarChooser()>;
  using ValueChooserMaker = std::function<KivIntValueChooser()>;
  const struct {
    const char* title;
    VarChooserMaker var;
    ValueChooserMaker value;
    Order order;
  } cases[] = {
      {"smallest domain, smallest value",
       [&] { return KivIntVarChooser(KivSelectSmallest(KivDomainSize(env))); },
       [&] { return KivIntValueChooser(KivSelectSmallest(KivValue(env))); },
       {sizeOf, false, itself, false}},
      {"largest domain, largest value",
       [&] { return KivIntVarChooser(KivSelectLargest(KivDomainSize(env))); },
       [&] { return KivIntValueChooser(KivSelectLargest(KivValue(env))); },
       {sizeOf, true, itself, true}},
      {"smallest minimum, largest value",
       [&] { return KivIntVarChooser(KivSelectSmallest(KivDomainMin(env))); },
       [&] { return KivIntValueChooser(KivSelectLargest(KivValue(env))); },
       {minOf, false, itself, true}},
      {"largest maximum, smallest value",
       [&] { return KivIntVarChooser(KivSelectLargest(KivDomainMax(env))); },
       [&] { return KivIntValueChooser(KivSelectSmallest(KivValue(env))); },
       {maxOf, true, itself, false}},
      {"explicit order first, smallest",
       [&] { return KivIntVarChooser(KivSelectSmallest(KivExplicitVarEval(env, x, explicitEvaluations))); },
       [&] { return KivIntValueChooser(KivSelectSmallest(KivValue(env))); },
       {byOrderValue, false, itself, false}},
      {"explicit order first, largest",
       [&] { return KivIntVarChooser(KivSelectLargest(KivExplicitVarEval(env, x, explicitEvaluations))); },
       [&] { return KivIntValueChooser(KivSelectSmallest(KivValue(env))); },
       {byOrderValue, true, itself, false}},
      {"explicit order after the domain size: largest evaluation among the smallest domains",
       [&] {
         KivVarSelectorArray s(env, 0);
         s.add(KivSelectSmallest(KivDomainSize(env)));
         s.add(KivSelectLargest(KivExplicitVarEval(env, x, explicitEvaluations)));
         return KivIntVarChooser(s);
       },
       [&] { return KivIntValueChooser(KivSelectSmallest(KivValue(env))); },
       {[&](int i, const std::vector<KivInt>& d) { return 10.0 * static_cast<double>(d.size()) - orderValues[i]; },
        false, itself, false}},
      {"variable index, largest: the array backwards",
       [&] { return KivIntVarChooser(KivSelectLargest(KivVarIndex(env, x))); },
       [&] { return KivIntValueChooser(KivSelectSmallest(KivValue(env))); },
       {byIndex, true, itself, false}},
      {"explicit value evaluations with a default",
       [&] { return KivIntVarChooser(KivSelectSmallest(KivDomainSize(env))); },
       [&] { return KivIntValueChooser(KivSelectSmallest(KivExplicitValueEval(env, values, valueEvaluations, 5))); },
       {sizeOf, false, listed, false}},
      {"value index, largest, default -1",
       [&] { return KivIntVarChooser(KivSelectSmallest(KivDomainSize(env))); },
       [&] { return KivIntValueChooser(KivSelectLargest(KivValueIndex(env, values))); },
       {sizeOf, false, listedIndex, true}},
      {"user's variable and value evaluators",
       [&] {
         return KivIntVarChooser(
             KivSelectLargest(KivIntVarEval(new (env.getImpl()) ScoreByName(env.getImpl(), customScores))));
       },
       [&] {
         return KivIntValueChooser(
             KivSelectSmallest(KivIntValueEval(new (env.getImpl()) DistanceToTwo(env.getImpl()))));
       },
       {byCustom, true, [](int, KivInt v) { return std::fabs(v - 2.5); }, false}},
      {"user's choosers",
       [&] { return KivIntVarChooser(new (env.getImpl()) LastUnfixed(env.getImpl())); },
       [&] { return KivIntValueChooser(new (env.getImpl()) LargestValue(env.getImpl())); },
       {byIndex, true, itself, true}},
      {"minimum number 1 keeps the single best",
       [&] { return KivIntVarChooser(KivSelectSmallest(1, KivDomainSize(env))); },
       [&] { return KivIntValueChooser(KivSelectLargest(1, KivValue(env))); },
       {sizeOf, false, itself, true}},
  };
  const std::set<Assignment> all = enumerated();
  for (const auto& c : cases) {
    cp.getImpl()->getSearchPhases()->setSize(0);
    // The phase over the variables in an order other than the array's: d, a, e, c, b.
    usePhase(KivSearchPhase(env, x, c.var(), c.value()));
    const std::vector<Assignment> found = solutions();
    ASSERT_FALSE(found.empty()) << c.title;
    EXPECT_EQ(found.front(), expectedFirst(c.order)) << c.title;
    EXPECT_EQ(std::set<Assignment>(found.begin(), found.end()), all) << c.title;
    EXPECT_EQ(found.size(), all.size()) << c.title;
    EXPECT_EQ(goalNames(), std::vector<std::string>{"(?-[User strategy])"}) << c.title;
  }
}

TEST_F(PhaseSolve, RandomSelectorsFindEverySolution) {
  usePhase(
      KivSearchPhase(env, x, KivIntVarChooser(KivSelectRandomVar(env)), KivIntValueChooser(KivSelectRandomValue(env))));
  const std::vector<Assignment> found = solutions();
  const std::set<Assignment> all = enumerated();
  EXPECT_EQ(std::set<Assignment>(found.begin(), found.end()), all);
  EXPECT_EQ(found.size(), all.size());
}

TEST_F(PhaseSolve, PhaseOverSomeVariablesComesFirstAndDefaultPhasesComplete) {
  KivIntVarArray some(env, 0);
  some.add(x[4]);
  some.add(x[2]);
  usePhase(KivSearchPhase(env, some, KivIntVarChooser(KivSelectSmallest(KivVarIndex(env, some))),
                          KivIntValueChooser(KivSelectLargest(KivValue(env)))));
  const std::vector<Assignment> found = solutions();
  EXPECT_EQ(std::set<Assignment>(found.begin(), found.end()), enumerated());
  // e then c at their largest values, then the default phase: smallest domain, smallest value.
  ASSERT_FALSE(found.empty());
  EXPECT_EQ(found.front()[4], 5);
  EXPECT_EQ(found.front()[2], 5);
  std::vector<std::string> names = goalNames();
  ASSERT_GE(names.size(), 2u);
  EXPECT_EQ(names[0], "(?-[User strategy])");
  EXPECT_EQ(names[1], "(?-Std-)");
  for (std::size_t i = 1; i < names.size(); ++i) EXPECT_EQ(names[i].rfind("(?-", 0), 0u) << names[i];
  // The default phase covers a, b and d.
  const auto& arrays = cp.getImpl()->getDefaultSearch()->getPhaseGoalArrays();
  ASSERT_EQ(arrays.size(), 2u);
  EXPECT_EQ(ZovArraySize(static_cast<ZovSearchPhaseGoalI*>(arrays[1][0])->getVars()), 3);
}

TEST_F(PhaseSolve, PhaseIgnoreLeavesTheDefaultPhase) {
  cp.getImpl()->setInternalParameterValue(1055, 1);
  usePhase(KivSearchPhase(env, x, KivIntVarChooser(KivSelectLargest(KivVarIndex(env, x))),
                          KivIntValueChooser(KivSelectLargest(KivValue(env)))));
  const std::vector<Assignment> found = solutions();
  EXPECT_EQ(std::set<Assignment>(found.begin(), found.end()), enumerated());
  const std::vector<std::string> names = goalNames();
  ASSERT_FALSE(names.empty());
  EXPECT_EQ(names.front(), "(?-Std-)");
}

TEST_F(PhaseSolve, ObjectiveCriterionIsLeftToTheObjective) {
  // Minimise e: the phase over a, the default phase over b, c and d, e left to the objective.
  model.add(KivMinimize(env, x[4]));
  KivIntVarArray first(env, 0);
  first.add(x[0]);
  usePhase(KivSearchPhase(env, first));
  cp.getImpl()->extract(model.getImpl());
  ASSERT_TRUE(cp.solve());
  EXPECT_EQ(cp.getObjValue(), 3);
  const auto& arrays = cp.getImpl()->getDefaultSearch()->getPhaseGoalArrays();
  ASSERT_EQ(arrays.size(), 2u);
  EXPECT_EQ(ZovArraySize(static_cast<ZovSearchPhaseGoalI*>(arrays[0][0])->getVars()), 1);
  EXPECT_EQ(ZovArraySize(static_cast<ZovSearchPhaseGoalI*>(arrays[1][0])->getVars()), 3);
}

TEST_F(PhaseSolve, ErrorsOfUsersChoosersAndOfVariablesOutsideTheModel) {
  const struct {
    std::function<KivSearchPhase()> phase;
    const char* message;
  } cases[] = {
      {[&] {
         return KivSearchPhase(env, x, KivIntVarChooser(new (env.getImpl()) LastUnfixed(env.getImpl(), -1)),
                               KivIntValueChooser(KivSelectSmallest(KivValue(env))));
       },
       "KivInt KivIntVarChooser::choose(...) : unfixed variables remains while the function return -1"},
      {[&] {
         return KivSearchPhase(env, x, KivIntVarChooser(new (env.getImpl()) LastUnfixed(env.getImpl(), N)),
                               KivIntValueChooser(KivSelectSmallest(KivValue(env))));
       },
       "KivInt KivIntVarChooser::choose(...) : index returned is outside of range"},
      {[&] {
         return KivSearchPhase(env, x, KivIntVarChooser(KivSelectSmallest(KivDomainSize(env))),
                               KivIntValueChooser(new (env.getImpl()) LargestValue(env.getImpl(), 1)));
       },
       "KivInt KivIntValueChooser::choose(...) : value returned is outside of domain"},
  };
  for (const auto& c : cases) {
    cp.getImpl()->getSearchPhases()->setSize(0);
    usePhase(c.phase());
    cp.getImpl()->extract(model.getImpl());
    std::string message = "<nothing raised>";
    try {
      cp.solve();
    } catch (const KivCP::Exception& e) {
      message = e.getMessage();
    }
    EXPECT_EQ(message, c.message);
  }
}

TEST_F(PhaseSolve, VariablesOfPhasesOutsideTheModelAreSearchedAndUnconvertedOnesRefused) {
  // A phase variable the model does not hold is extracted with the phase and searched.
  KivIntVarArray outside(env, 0);
  KivIntVar extra(env, 0, 3, "outside");
  outside.add(extra);
  usePhase(KivSearchPhase(env, outside, KivIntVarChooser(KivSelectSmallest(KivDomainSize(env))),
                          KivIntValueChooser(KivSelectLargest(KivValue(env)))));
  cp.getImpl()->extract(model.getImpl());
  ASSERT_TRUE(cp.solve());
  EXPECT_EQ(cp.getValue(KivNumVar(extra)), 3);
  // A La variable without engine variable is refused.
  ZovLaModel* la = cp.getImpl()->getLaModel();
  ZovLaObject* unconverted = la->addIntVar(0, 3);
  ZovLaObject* array = ZovLaObjectArray::make(la, 1, &unconverted);
  std::string message = "<nothing raised>";
  try {
    cp.getImpl()->getDefaultSearch()->getPhaseBuilder().getEngineVars(array);
  } catch (const KivCP::ObjectNotExtracted& e) {
    message = e.getMessage();
  }
  EXPECT_EQ(message,
            "Extractable not found for search phase (a variable is present in a search phase but not in the model?)");
}

TEST(PhaseSolveFloats, FloatDecisionVariablesReachTheDefaultSearch) {
  KivEnv env;
  KivModel model(env);
  KivIntVar i(env, 0, 3, "i");
  KivNumVar f(env, 0, 1, "f");
  model.add(f + i >= 2);
  KivCP cp(env);
  cp.setParameterValue(PhaseBuilderParamSearchType, PhaseBuilderDepthFirst);
  // The default search of this solver's own thread.
  cp.setParameterValue(PhaseBuilderParamWorkers, 1);
  cp.getImpl()->extract(model.getImpl());
  ASSERT_TRUE(cp.solve());
  ZovDefaultSearch* search = cp.getImpl()->getDefaultSearch();
  EXPECT_EQ(search->getFloatDecisionVars().size(), 1u);
  EXPECT_EQ(search->getDecisionVars().size(), 1u);
  cp.end();
  env.end();
}

TEST(PhaseSolveDegrees, DegreesFromPresolveRankTheVariables) {
  KivEnv env;
  KivModel model(env);
  KivIntVar p(env, 0, 3, "p"), q(env, 0, 3, "q"), r(env, 0, 3, "r");
  // q occurs in three constraints, r in two, p in one.
  model.add(q + r >= 1);
  model.add(q - r <= 2);
  model.add(q + p <= 5);
  KivCP cp(env);
  cp.setParameterValue(PhaseBuilderParamSearchType, PhaseBuilderDepthFirst);
  // The degrees of this solver's own default search.
  cp.setParameterValue(PhaseBuilderParamWorkers, 1);
  KivIntVarArray vars(env, 0);
  for (const KivIntVar& v : {p, q, r}) vars.add(v);
  KivSearchPhase phase(env, vars, KivIntVarChooser(KivSelectLargest(KivDegree(env))),
                       KivIntValueChooser(KivSelectLargest(KivValue(env))));
  cp.getImpl()->getSearchPhases()->add(phase.getImpl());
  cp.getImpl()->extract(model.getImpl());
  ASSERT_TRUE(cp.solve());
  ZovDefaultSearch* search = cp.getImpl()->getDefaultSearch();
  const std::int64_t dp = search->getDegree(cp.getImpl()->getIntVar(p.getImpl()));
  const std::int64_t dq = search->getDegree(cp.getImpl()->getIntVar(q.getImpl()));
  const std::int64_t dr = search->getDegree(cp.getImpl()->getIntVar(r.getImpl()));
  EXPECT_GT(dq, dr);
  EXPECT_GT(dr, dp);
  EXPECT_GT(dp, 0);
  // Largest degree first, largest value: q = 3, then r = 3 is refused by q - r <= 2... r = 3 is
  // allowed (3 - 3 = 0); then p at most 2.
  EXPECT_EQ(cp.getValue(KivNumVar(q)), 3);
  EXPECT_EQ(cp.getValue(KivNumVar(r)), 3);
  EXPECT_EQ(cp.getValue(KivNumVar(p)), 2);
  phase.end();
  cp.end();
  env.end();
}

}  // namespace
