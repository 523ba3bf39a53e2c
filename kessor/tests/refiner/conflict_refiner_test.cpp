// The conflict refiner over modelling-layer models: conflicts checked by enumeration of the
// variables' values (the reported set has no solution, dropping any member gives one), the
// candidate and background rules, limits, the log's texts and the untouched main model.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../sched/placements.h"
#include "../solver/random_cp_models.h"
#include "kiv/modelling.h"
#include "kiv/scheduling/interval_constraints.h"
#include "kiv/scheduling/interval_var.h"
#include "kiv/scheduling/precedences.h"
#include "kiv/scheduling/sequence_var.h"
#include "sweep_seeds.h"
#include "zovp/kernel/parameter_ids.h"
#include "zovp/la/la_classes.h"
#include "zovp/la/la_constraints.h"
#include "zovp/la/la_model.h"
#include "zovp/refiner/conflict_refiner.h"

namespace {

constexpr KivInt ParamIterationLimit = 61;
constexpr KivInt ParamOnVariables = 64;
constexpr KivInt ParamAlgorithm = 66;
constexpr KivInt ParamDefinition = 102;
constexpr KivInt ConflictRefinerParamTimeLimit = 1012;

// A constraint a.x <= c over the test's variables, with its own evaluation for enumeration.
struct Linear {
  std::vector<int> a;
  int c;
  bool holds(const std::vector<int>& x) const {
    long s = 0;
    for (std::size_t i = 0; i < a.size(); ++i) s += static_cast<long>(a[i]) * x[i];
    return s <= c;
  }
};

struct Refine : ::testing::Test {
  KivEnv env;
  KivModel model{env};
  KivCP cp{env};
  std::ostringstream log;
  std::vector<KivIntVar> vars;
  std::vector<KivConstraint> cts;
  std::vector<Linear> linear;
  int lo = 0, hi = 20;

  Refine() { cp.getImpl()->setOut(log); }
  ~Refine() override {
    cp.end();
    env.end();
  }
  ZovConflictRefiner* refiner() { return cp.getImpl()->getConflictRefiner(); }
  void variables(int n, int l, int h) {
    lo = l;
    hi = h;
    for (int i = 0; i < n; ++i) vars.emplace_back(env, l, h, ("x" + std::to_string(i)).c_str());
  }
  KivConstraint make(const Linear& l) {
    KivIntExpr sum = vars[0] * l.a[0];
    for (std::size_t i = 1; i < l.a.size(); ++i) sum = sum + vars[i] * l.a[i];
    return sum <= l.c;
  }
  void add(const Linear& l) {
    linear.push_back(l);
    cts.push_back(make(l));
    model.add(cts.back());
  }
  // The four constraints of the two-variable example: x + y >= 15, x <= 3, y <= 4, x + y <= 20.
  void example() {
    variables(2, 0, 20);
    add({{-1, -1}, -15});
    add({{1, 0}, 3});
    add({{0, 1}, 4});
    add({{1, 1}, 20});
  }
  void extract() { cp.getImpl()->extract(model.getImpl()); }
  bool feasible(const std::vector<std::size_t>& members) const {
    std::vector<int> x(vars.size(), lo);
    for (;;) {
      bool ok = true;
      for (std::size_t m : members) ok = ok && linear[m].holds(x);
      if (ok) return true;
      std::size_t i = 0;
      while (i < x.size() && x[i] == hi) x[i++] = lo;
      if (i == x.size()) return false;
      ++x[i];
    }
  }
  // The constraints reported, as positions in cts, with their statuses.
  std::vector<std::pair<std::size_t, KivInt>> conflict() {
    KivConstraintArray found(env, 0);
    KivIntArray statuses(env, 0);
    refiner()->getConflict(found, statuses);
    std::vector<std::pair<std::size_t, KivInt>> r;
    for (KivInt i = 0; i < found.getSize(); ++i)
      for (std::size_t k = 0; k < cts.size(); ++k)
        if (cts[k].getImpl() == found[i].getImpl()) r.push_back({k, statuses[i]});
    EXPECT_EQ(r.size(), static_cast<std::size_t>(found.getSize()));
    return r;
  }
  void expectMinimal(const std::vector<std::pair<std::size_t, KivInt>>& found) {
    std::vector<std::size_t> members;
    for (auto [k, status] : found) members.push_back(k);
    EXPECT_FALSE(feasible(members));
    for (std::size_t i = 0; i < members.size(); ++i) {
      std::vector<std::size_t> less(members);
      less.erase(less.begin() + static_cast<std::ptrdiff_t>(i));
      EXPECT_TRUE(feasible(less)) << "member " << members[i] << " is not needed";
    }
  }
  KivConstraintArray array(const std::vector<std::size_t>& which) {
    KivConstraintArray a(env, 0);
    for (std::size_t k : which) a.add(cts[k]);
    return a;
  }
};

TEST_F(Refine, EveryAlgorithmFindsTheOnlyMinimalConflict) {
  example();
  extract();
  for (KivInt algorithm : {3, 0, 1, 2}) {
    SCOPED_TRACE(algorithm);
    cp.getImpl()->setParameterValue(ParamAlgorithm, algorithm);
    log.str("");
    ASSERT_TRUE(refiner()->refineConflict());
    auto found = conflict();
    ASSERT_EQ(found.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(found[i].first, i);
      EXPECT_EQ(found[i].second, 1);
    }
    expectMinimal(found);
    EXPECT_EQ(refiner()->getStatus(cts[3].getImpl()), 2);
    const std::string text = log.str();
    EXPECT_EQ(text.rfind(" ! ----------------------------------------------------------------------------\n"
                         " ! Conflict refining - 4 constraints\n",
                         0),
              0u)
        << text;
    EXPECT_NE(text.find(" ! Conflict status           : Terminated normally, conflict found\n"
                        " ! Conflict size             : 3 constraints\n"),
              std::string::npos)
        << text;
  }
  // The solver's own model is as it was: it still has its four constraints and no solution.
  EXPECT_EQ(cp.getImpl()->getLaModel()->countTopLevelConstraints(), 4);
  EXPECT_FALSE(cp.solve());
}

TEST_F(Refine, RandomModelsGiveMinimalConflicts) {
  std::mt19937 rng(424242);
  int refined = 0;
  for (int round = 0; round < 40 && refined < 12; ++round) {
    variables(3, 0, 3);
    for (int k = 0; k < 6; ++k) {
      Linear l{{static_cast<int>(rng() % 5) - 2, static_cast<int>(rng() % 5) - 2, static_cast<int>(rng() % 5) - 2},
               static_cast<int>(rng() % 7) - 4};
      linear.push_back(l);
    }
    std::vector<std::size_t> all = {0, 1, 2, 3, 4, 5};
    bool infeasible = !feasible(all);
    if (infeasible) {
      KivModel m(env);
      for (const Linear& l : linear) {
        cts.push_back(make(l));
        m.add(cts.back());
      }
      KivCP sub(env);
      sub.getImpl()->setOut(log);
      sub.getImpl()->setParameterValue(ParamAlgorithm, round % 4);
      sub.getImpl()->extract(m.getImpl());
      ZovConflictRefiner* r = sub.getImpl()->getConflictRefiner();
      ASSERT_TRUE(r->refineConflict());
      KivConstraintArray found(env, 0);
      KivIntArray statuses(env, 0);
      r->getConflict(found, statuses);
      std::vector<std::pair<std::size_t, KivInt>> members;
      for (KivInt i = 0; i < found.getSize(); ++i)
        for (std::size_t k = 0; k < cts.size(); ++k)
          if (cts[k].getImpl() == found[i].getImpl()) members.push_back({k, statuses[i]});
      ASSERT_EQ(members.size(), static_cast<std::size_t>(found.getSize()));
      SCOPED_TRACE(round);
      expectMinimal(members);
      sub.end();
      ++refined;
    }
    vars.clear();
    cts.clear();
    linear.clear();
  }
  EXPECT_GE(refined, 5);
}

TEST_F(Refine, ConstraintNeverAddedIsRefused) {
  example();
  extract();
  KivConstraint stray = vars[0] >= 7;
  KivConstraintArray given = array({0, 1});
  given.add(stray);
  try {
    refiner()->refineConflict(&given);
    FAIL() << "nothing raised";
  } catch (const KivCP::ConflictRefinerNotAddedCt& e) {
    EXPECT_STREQ(e.getMessage(), "Constraint was not added to the model: ");
    EXPECT_EQ(e.getConstraint(), stray.getImpl());
    std::ostringstream printed;
    e.print(printed);
    EXPECT_EQ(printed.str().rfind("Constraint was not added to the model: ", 0), 0u);
    EXPECT_GT(printed.str().size(), std::strlen("Constraint was not added to the model: "));
  }
  EXPECT_FALSE(refiner()->isConflictFound());
}

TEST_F(Refine, LimitsNotPositiveWriteTheNotRunBlock) {
  example();
  extract();
  struct Case {
    KivInt id;
    double value;
    const char* line;
  } cases[] = {{ParamIterationLimit, 0, " ! ConflictRefinerIterationLimit = 0\n"},
               {ConflictRefinerParamTimeLimit, 0, " ! ConflictRefinerTimeLimit = 0\n"}};
  for (const Case& c : cases) {
    const double before = cp.getImpl()->getParameterValue(c.id);
    cp.getImpl()->setParameterValue(c.id, c.value);
    log.str("");
    EXPECT_FALSE(refiner()->refineConflict());
    const std::string r = " ! ----------------------------------------------------------------------------\n";
    EXPECT_EQ(log.str(), r + " ! Conflict refining not run\n" + c.line + r +
                             " ! Conflict status           : Terminated by limit, no conflict\n" + r);
    KivConstraintArray found(env, 0);
    KivIntArray statuses(env, 0);
    refiner()->getConflict(found, statuses);
    EXPECT_EQ(found.getSize(), 0);
    cp.getImpl()->setParameterValue(c.id, before);
  }
}

TEST_F(Refine, BackgroundAloneConflicting) {
  example();
  extract();
  // Only c4 is a candidate: the other three form the background, which conflicts by itself.
  KivConstraintArray given = array({3});
  ASSERT_TRUE(refiner()->refineConflict(&given));
  EXPECT_EQ(refiner()->getIterations(), 1);
  EXPECT_EQ(refiner()->getStatus(cts[3].getImpl()), 2);
  for (std::size_t k : {0u, 1u, 2u}) EXPECT_EQ(refiner()->getStatus(cts[k].getImpl()), 0) << k;
}

TEST_F(Refine, IterationLimitOneReportsTheWholeSetAsPossible) {
  example();
  extract();
  cp.getImpl()->setParameterValue(ParamIterationLimit, 1);
  KivConstraintArray given = array({2, 0, 3, 1});
  ASSERT_TRUE(refiner()->refineConflict(&given));
  EXPECT_EQ(refiner()->getIterations(), 1);
  auto found = conflict();
  ASSERT_EQ(found.size(), 4u);
  for (auto [k, status] : found) EXPECT_EQ(status, 0) << k;
  EXPECT_NE(log.str().find("Terminated by limit, conflict found"), std::string::npos) << log.str();
}

TEST_F(Refine, Preferences) {
  example();
  extract();
  KivConstraintArray given = array({0, 1, 2, 3});
  {
    // Without c1 the others have a solution: a constraint with preference -1 is in no test.
    KivNumArray prefs(env, 0);
    for (double p : {-1.0, 1.0, 1.0, 1.0}) prefs.add(p);
    EXPECT_FALSE(refiner()->refineConflict(&given, &prefs));
    EXPECT_EQ(refiner()->getStatus(cts[0].getImpl()), 2);
  }
  {
    // Preference 0: always present, a possible member; c4 (-1) takes no part.
    KivNumArray prefs(env, 0);
    for (double p : {2.0, 0.0, 1.0, -1.0}) prefs.add(p);
    ASSERT_TRUE(refiner()->refineConflict(&given, &prefs));
    auto found = conflict();
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0], (std::pair<std::size_t, KivInt>{0, 1}));
    EXPECT_EQ(found[1], (std::pair<std::size_t, KivInt>{1, 0}));
    EXPECT_EQ(found[2], (std::pair<std::size_t, KivInt>{2, 1}));
    EXPECT_EQ(refiner()->getStatus(cts[3].getImpl()), 2);
  }
}

TEST_F(Refine, HardDefinitionRunsTwoPasses) {
  example();
  extract();
  cp.getImpl()->setParameterValue(ParamDefinition, 41);
  ASSERT_TRUE(refiner()->refineConflict());
  // The full test of the whole set, then each pass checks at least once.
  EXPECT_GE(refiner()->getIterations(), 3);
  EXPECT_EQ(refiner()->getIterations(), 1 + refiner()->getChecks());
  auto found = conflict();
  ASSERT_EQ(found.size(), 3u);
  expectMinimal(found);
}

// With a background (preference 0), every definition but the complementary one finds the same
// members: under Hard no test is decided by propagation alone.
TEST_F(Refine, BackgroundUnderEveryDefinitionOfAConflict) {
  example();
  extract();
  KivConstraintArray given = array({0, 1, 2, 3});
  KivNumArray prefs(env, 0);
  for (double p : {1.0, 1.0, 1.0, 0.0}) prefs.add(p);
  for (KivInt definition : {40, 41}) {
    SCOPED_TRACE(definition);
    cp.getImpl()->setParameterValue(ParamDefinition, definition);
    ASSERT_TRUE(refiner()->refineConflict(&given, &prefs));
    auto found = conflict();
    ASSERT_EQ(found.size(), 4u);
    for (std::size_t k = 0; k < 4; ++k) EXPECT_EQ(found[k], (std::pair<std::size_t, KivInt>{k, k < 3 ? 1 : 0}));
  }
}

TEST_F(Refine, NeededDomainsThroughTheStatusQuery) {
  // x0 + x1 <= -5 has no solution only because both variables are at least 0.
  variables(3, 0, 10);
  add({{1, 1, 0}, -5});
  add({{0, 0, 1}, 4});
  extract();
  cp.getImpl()->setParameterValue(ParamOnVariables, 1);
  ASSERT_TRUE(refiner()->refineConflict());
  auto found = conflict();
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].first, 0u);
  EXPECT_EQ(refiner()->getStatus(vars[0].getImpl()), 1);
  EXPECT_EQ(refiner()->getStatus(vars[1].getImpl()), 1);
  EXPECT_EQ(refiner()->getStatus(vars[2].getImpl()), 2);
  EXPECT_NE(log.str().find(" ! Focus on refining variables domain, Time = "), std::string::npos) << log.str();
  EXPECT_NE(log.str().find(" ! Conflict size             : 1 constraint, 2 variables\n"), std::string::npos)
      << log.str();
}

TEST_F(Refine, FeasibleModelHasNoConflict) {
  example();
  model.remove(cts[1]);
  extract();
  EXPECT_FALSE(refiner()->refineConflict());
  EXPECT_TRUE(conflict().empty());
  EXPECT_NE(log.str().find("Terminated normally, no conflict"), std::string::npos) << log.str();
  EXPECT_TRUE(cp.solve());
}

// A feasible model whose budget runs out in the background test: the quick test that follows
// is stopped by the limit at its start, which proves nothing, so no conflict is reported.
TEST_F(Refine, LimitStoppingTheQuickTestFindsNoConflict) {
  // x0 + x1 == 3 over [0, 3]: the background test branches to find its solution.
  variables(2, 0, 3);
  add({{1, 1}, 3});
  add({{-1, -1}, -3});
  extract();
  const std::pair<KivInt, double> limits[] = {{ZovParamConflictRefinerBranchLimit, 1},
                                              {ConflictRefinerParamTimeLimit, 1e-9}};
  for (auto [id, value] : limits) {
    SCOPED_TRACE(id);
    const double before = cp.getImpl()->getParameterValue(id);
    cp.getImpl()->setParameterValue(id, value);
    KivNumArray prefs(env, 0);
    for (double p : {0.0, 1.0}) prefs.add(p);
    KivConstraintArray given = array({0, 1});
    log.str("");
    EXPECT_FALSE(refiner()->refineConflict(&given, &prefs));
    EXPECT_TRUE(conflict().empty());
    EXPECT_NE(log.str().find("Terminated by limit, no conflict\n"), std::string::npos) << log.str();
    cp.getImpl()->setParameterValue(id, before);
  }
}

// A conjunction added to the model is split into its members; given to the refiner it stands for
// them: left out with preference -1, a member of the conflict otherwise.
TEST_F(Refine, GivenConjunctionStandsForItsMembers) {
  variables(1, 0, 9);
  KivConstraint both = vars[0] <= 3 && vars[0] >= 5;
  KivConstraint other = vars[0] >= 4;
  model.add(both);
  model.add(other);
  extract();
  KivConstraintArray given(env, 0);
  given.add(both);
  given.add(other);
  struct Case {
    double first, second;
    bool found;
    KivInt bothStatus, otherStatus;
  } cases[] = {{-1, 1, false, 2, 2}, {1, -1, true, 1, 2}, {1, 1, true, 1, 2}, {1, 0, true, 1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.first) + " " + std::to_string(c.second));
    KivNumArray prefs(env, 0);
    prefs.add(c.first);
    prefs.add(c.second);
    EXPECT_EQ(cp.refineConflict(given, prefs), c.found);
    EXPECT_EQ(cp.getConflict(both), c.bothStatus);
    EXPECT_EQ(cp.getConflict(other), c.otherStatus);
    KivConstraintArray found(env, 0);
    KivIntArray statuses(env, 0);
    cp.getConflict(found, statuses);
    // Every constraint of preference 0 is a possible member.
    EXPECT_EQ(found.getSize(), !c.found ? 0 : c.second == 0 ? 2 : 1);
    if (found.getSize() >= 1) {
      EXPECT_EQ(found[0].getImpl(), both.getImpl());
    }
  }
}

}  // namespace

// The refiner through the solver handle: the whole model, a given list with preferences, the
// statuses of single objects, the conflict's arrays and its text, and the refusals.
TEST_F(Refine, ThroughTheSolverHandle) {
  example();
  extract();
  KivConstraintArray found(env, 0);
  KivIntArray statuses(env, 0);
  // Before any refinement nothing is known.
  EXPECT_EQ(cp.getConflict(cts[1]), KivCP::ConflictExcluded);
  cp.getConflict(found, statuses);
  EXPECT_EQ(found.getSize(), 0);

  ASSERT_TRUE(cp.refineConflict());
  EXPECT_EQ(cp.getImpl()->refineConflict(), 3);
  cp.getConflict(found, statuses);
  ASSERT_EQ(found.getSize(), 3);
  for (KivInt i = 0; i < 3; ++i) {
    EXPECT_EQ(found[i].getImpl(), cts[static_cast<std::size_t>(i)].getImpl());
    EXPECT_EQ(statuses[i], KivCP::ConflictMember);
  }
  EXPECT_EQ(cp.getConflict(cts[0]), KivCP::ConflictMember);
  EXPECT_EQ(cp.getConflict(cts[3]), KivCP::ConflictExcluded);
  EXPECT_EQ(cp.getConflict(vars[0]), KivCP::ConflictExcluded);
  std::ostringstream text;
  cp.writeConflict(text);
  EXPECT_EQ(text.str(), "-x0 - x1 <= -15;\nx0 <= 3;\nx1 <= 4;\n");

  // A list in another order, c3 as background (preference 0): a possible member.
  KivConstraintArray given = array({3, 2, 0, 1});
  KivNumArray preferences(env, 0);
  for (KivNum p : {1.0, 0.0, 2.0, 1.0}) preferences.add(p);
  ASSERT_TRUE(cp.refineConflict(given, preferences));
  EXPECT_EQ(cp.getConflict(cts[2]), KivCP::ConflictPossibleMember);
  EXPECT_EQ(cp.getConflict(cts[0]), KivCP::ConflictMember);
  EXPECT_EQ(cp.getConflict(cts[1]), KivCP::ConflictMember);
  EXPECT_EQ(cp.getConflict(cts[3]), KivCP::ConflictExcluded);
  ASSERT_TRUE(cp.refineConflict(array({1, 0, 2})));
  EXPECT_EQ(cp.getImpl()->refineConflict(&given, &preferences), 3);

  // Without c1 (left out) the model has a solution: no conflict, and no statuses.
  KivNumArray leaveOut(env, 0);
  for (KivNum p : {-1.0, 1.0, 1.0, 1.0}) leaveOut.add(p);
  EXPECT_FALSE(cp.refineConflict(array({0, 1, 2, 3}), leaveOut));
  leaveOut.end();
  EXPECT_EQ(cp.getConflict(cts[0]), KivCP::ConflictExcluded);
  std::ostringstream none;
  cp.writeConflict(none);
  EXPECT_EQ(none.str(), "");
  cp.getConflict(found, statuses);
  EXPECT_EQ(found.getSize(), 0);

  // Refusals.
  auto message = [](const std::function<void()>& call) -> std::string {
    try {
      call();
    } catch (const KivCP::EmptyHandle& e) {
      return e.getMessage();
    }
    return "<nothing raised>";
  };
  KivCP empty;
  EXPECT_EQ(message([&] { empty.refineConflict(); }), "KivCP is an empty handle");
  EXPECT_EQ(message([&] { empty.getConflict(cts[0]); }), "KivCP is an empty handle");
  EXPECT_EQ(message([&] { empty.writeConflict(); }), "KivCP is an empty handle");
  EXPECT_EQ(message([&] { cp.refineConflict(KivConstraintArray()); }), "KivConstraintArray is an empty handle");
  EXPECT_EQ(message([&] { cp.refineConflict(given, KivNumArray()); }), "KivNumArray is an empty handle");
  EXPECT_EQ(message([&] { cp.getConflict(KivExtractable()); }), "KivExtractable is an empty handle");
  KivIntArray noStatuses;
  EXPECT_EQ(message([&] { cp.getConflict(found, noStatuses); }), "KivIntArray is an empty handle");
  KivConstraint stray = vars[1] >= 2;
  KivConstraintArray withStray = array({0});
  withStray.add(stray);
  EXPECT_THROW(cp.refineConflict(withStray), KivCP::ConflictRefinerNotAddedCt);
  EXPECT_EQ(cp.getConflict(cts[0]), KivCP::ConflictExcluded);
  given.end();
  preferences.end();
  withStray.end();
  found.end();
  statuses.end();
}

// A failure explained over the solver's model with two decisions added to it (x0 == 3, x1 != 12
// and x1 == 4): the members are the model constraint they contradict and the decisions needed.
TEST_F(Refine, FailureExplanationWritesItsSections) {
  variables(2, 0, 20);
  add({{-1, -1}, -15});
  add({{1, 1}, 20});
  extract();
  ZovLaModel* la = cp.getImpl()->getLaModel();
  auto decide = [&](std::size_t var, double value, bool equal) {
    ZovLaObject* v = cp.getImpl()->getLaObject(vars[var].getImpl());
    ZovLaObject* c = ZovLaConstant::make(la, value);
    ZovLaObject* d = equal ? static_cast<ZovLaObject*>(ZovLaEqual::make(la, v, c))
                           : static_cast<ZovLaObject*>(ZovLaDiff::make(la, v, c));
    la->addObject(d);
    return d;
  };
  std::vector<ZovLaObject*> decisions = {decide(0, 3, true), decide(1, 12, false), decide(1, 4, true)};
  std::set<std::int64_t> branches;
  for (ZovLaObject* d : decisions) branches.insert(d->getIndex());
  log.str("");
  ASSERT_TRUE(refiner()->explainFailure());
  // Quiet: nothing in the log.
  EXPECT_EQ(log.str(), "");
  // The full tests of an explanation make no branch, so the subsets that stay open are undecided
  // and the members found are possible members.
  for (std::size_t k : {0, 1}) EXPECT_EQ(refiner()->getStatus(cts[k].getImpl()), k == 0 ? 0 : 2);
  std::ostringstream text;
  refiner()->writeConflict(text, branches, nullptr);
  EXPECT_EQ(text.str(),
            "-- Possible conflict explaining failure\n// Model constraints\n-x0 - x1 <= -15;\n"
            "// Branch constraints\nx0 == 3;\nx1 == 4;\n");
  // The same with the third decision as the objective cut.
  std::ostringstream cut;
  refiner()->writeConflict(cut, {decisions[0]->getIndex()}, decisions[2]);
  EXPECT_EQ(cut.str(),
            "-- Possible conflict explaining failure\n// Model constraints\n-x0 - x1 <= -15;\n"
            "// Objective improvement constraint\nx1 == 4;\n// Branch constraints\nx0 == 3;\n");
  // Write mode 0 writes nothing.
  cp.getImpl()->setParameterValue(101, 0);
  ASSERT_TRUE(refiner()->explainFailure());
  std::ostringstream silent;
  refiner()->writeConflict(silent, branches, nullptr);
  EXPECT_EQ(silent.str(), "");
  cp.getImpl()->setParameterValue(101, 1);
  // No budget: the not-run block, no conflict.
  cp.getImpl()->setParameterValue(ParamIterationLimit, 0);
  log.str("");
  EXPECT_FALSE(refiner()->explainFailure());
  EXPECT_NE(log.str().find(" ! Conflict refining not run\n"), std::string::npos) << log.str();
  for (ZovLaObject* d : decisions) la->removeObject(d);
}

// The refiner over rich random models (global constraints, element with indexes out of range,
// tables, divisions and remainders, logic) under a table of settings: every answer against the
// enumeration of the boxes of the model's variables.
namespace conflict_refiner_rich {

using namespace random_cp_models;

// One setting of a refinement: the algorithm, the conflict definition, the main solver's workers
// and parallel mode, whether the constraints are given (with preferences -1, 0, 1 or 2 drawn), and
// the limit in force (none, iteration, fail, branch or time).
struct Setting {
  KivInt algorithm;
  KivInt definition;
  KivInt workers;
  KivInt mode;
  int given;  // 0: no list, 1: the list, 2: the list with preferences
  KivInt limitId;
  double limit;
};

std::string describe(const Setting& s) {
  std::ostringstream os;
  os << "algorithm " << s.algorithm << ", definition " << s.definition << ", workers " << s.workers << ", mode "
     << s.mode << ", given " << s.given << ", limit " << s.limitId << " = " << s.limit;
  return os.str();
}

std::vector<Setting> settings() {
  std::vector<Setting> out;
  const std::pair<KivInt, double> limits[] = {{0, 0},
                                              {ParamIterationLimit, 1},
                                              {ParamIterationLimit, 3},
                                              {ZovParamConflictRefinerFailLimit, 2},
                                              {ZovParamConflictRefinerBranchLimit, 3},
                                              {ConflictRefinerParamTimeLimit, 1e-4},
                                              // The solver's own limits, which every test inherits.
                                              {ZovParamFailLimit, 1},
                                              {ZovParamBranchLimit, 0},
                                              {ZovParamTimeLimit, 1e-4}};
  int k = 0;
  for (KivInt algorithm : {3, 0, 1, 2})
    for (KivInt definition : {40, 41, 42})
      for (int given : {0, 1, 2}) {
        const KivInt workers = KivInt{1} << (k % 3);
        // Limits under the Infeasible definition only: under the other two a stopped test counts
        // as a conflict or a complement's solution that was never proved.
        const auto limit = definition == 40 ? limits[k % std::size(limits)] : limits[0];
        out.push_back(
            {algorithm, definition, workers, static_cast<KivInt>(k / 3 % 2), given, limit.first, limit.second});
        ++k;
      }
  return out;
}

// A model of 4 to 7 rich constraints over the boxes of a rich random model, with no point kept
// feasible: most of them have no solution.
Model conflictModel(std::uint64_t seed) {
  Model m = randomModel(seed, Draw::Rich);
  m.constraints.clear();
  m.objective = 0;
  m.cost.clear();
  Gen g(seed * 7919 + 13);
  const int count = static_cast<int>(g.in(4, 7));
  for (int tries = 0; static_cast<int>(m.constraints.size()) < count && tries < 40; ++tries) {
    Constraint c = drawConstraint(g, m, Draw::Rich);
    if (!withinRelaxation(m, c)) m.constraints.push_back(c);
  }
  return m;
}

// Whether the listed constraints of the model have a common solution in its boxes.
// What the refiner may report: a constraint of the model, or, when the whole model is refined, a
// member of a conjunction of the model, which the solver splits into its members and a marker
// that stands for the conjunction itself (it never conflicts, but a limit may leave it possible).
struct Atom {
  const Constraint* meaning;
  KivExtractableI* object;
  std::size_t top;
  bool marker = false;
};

bool feasibleSet(const Model& m, const std::vector<const Constraint*>& set) {
  bool found = false;
  forEachAssignment(m, [&](const Values& x) {
    found = std::all_of(set.begin(), set.end(), [&](const Constraint* c) { return holds(*c, x); });
    return !found;
  });
  return found;
}

struct RichRun {
  const Model& m;
  // Before the model: the ending of the solver may still write to it.
  std::ostringstream log;
  Built b;
  std::vector<KivConstraint> cts;
  explicit RichRun(const Model& model) : m(model) {
    for (const auto& [lo, hi] : m.boxes) b.vars.add(KivIntVar(b.env, static_cast<KivInt>(lo), static_cast<KivInt>(hi)));
    b.model.add(b.vars);
    for (const Constraint& c : m.constraints) {
      cts.push_back(constraintOf(b, c));
      b.model.add(cts.back());
    }
    b.cp = KivCP(b.env);
    b.cp.getImpl()->setOut(log);
  }
  static void split(const Constraint& c, KivExtractableI* object, std::size_t top, std::vector<Atom>& out) {
    if (c.kind == Kind::Logic && c.value == 0) {
      const KivExtractableList::Node* n = static_cast<KivAndI*>(object)->getMembers().getFirst();
      for (const Constraint& sub : c.subs) {
        split(sub, n->member, top, out);
        n = n->next;
      }
      out.push_back({&c, object, top, true});
      return;
    }
    out.push_back({&c, object, top});
  }
  // The constraints as the refiner sees them: conjunctions split when the whole model is refined.
  std::vector<Atom> atoms(bool whole) const {
    std::vector<Atom> out;
    for (std::size_t k = 0; k < cts.size(); ++k)
      if (whole)
        split(m.constraints[k], cts[k].getImpl(), k, out);
      else
        out.push_back({&m.constraints[k], cts[k].getImpl(), k});
    return out;
  }
};

// The answer of a refinement against the enumeration. `weights` holds each constraint's
// preference (-1: left out); `whole` says that the whole model was refined; `limited` that a
// limit may have ended the refinement.
void expectAnswer(RichRun& run, const std::vector<double>& weights, bool whole, KivInt definition, bool found,
                  bool limited) {
  const Model& m = run.m;
  const std::vector<Atom> atoms = run.atoms(whole);
  std::vector<const Constraint*> candidates, kept, members, reported, rest;
  std::vector<KivInt> statuses;
  for (const Atom& a : atoms) {
    const KivInt status = run.b.cp.getConflict(KivConstraint(static_cast<KivConstraintI*>(a.object)));
    statuses.push_back(status);
    const double weight = weights[a.top];
    SCOPED_TRACE(a.top);
    if (a.marker) {
      if (status != KivCP::ConflictExcluded) reported.push_back(a.meaning);
      EXPECT_NE(status, KivCP::ConflictMember) << "a conjunction's marker reported as a member";
      continue;
    }
    if (weight >= 0) candidates.push_back(a.meaning);
    if (weight == 0) kept.push_back(a.meaning);
    if (status == KivCP::ConflictMember) members.push_back(a.meaning);
    if (status != KivCP::ConflictExcluded) reported.push_back(a.meaning);
    if (weight >= 0 && status == KivCP::ConflictExcluded) rest.push_back(a.meaning);
    if (weight < 0) {
      EXPECT_EQ(status, KivCP::ConflictExcluded) << "left out, reported";
    }
    if (weight == 0 && definition != 42 && status != KivCP::ConflictExcluded && !limited) {
      EXPECT_EQ(status, KivCP::ConflictPossibleMember) << "background reported as a member";
    }
    if (weight > 0 && !limited && status != KivCP::ConflictExcluded) {
      EXPECT_EQ(status, KivCP::ConflictMember) << "only a possible member";
    }
  }
  // The constraint array holds the same, in the model's order.
  KivConstraintArray array(run.b.env, 0);
  KivIntArray arrayStatuses(run.b.env, 0);
  run.b.cp.getConflict(array, arrayStatuses);
  std::vector<std::pair<KivExtractableI*, KivInt>> expected, got;
  for (std::size_t i = 0; i < atoms.size(); ++i)
    if (statuses[i] != KivCP::ConflictExcluded) expected.push_back({atoms[i].object, statuses[i]});
  for (KivInt i = 0; i < array.getSize(); ++i) got.push_back({array[i].getImpl(), arrayStatuses[i]});
  EXPECT_EQ(got, expected);
  array.end();
  arrayStatuses.end();
  auto trace = [&] {
    std::ostringstream os;
    for (std::size_t i = 0; i < atoms.size(); ++i) os << " " << weights[atoms[i].top] << ":" << statuses[i];
    return os.str() + "\n" + run.log.str();
  };
  const bool infeasible = !feasibleSet(m, candidates);
  if (definition == 42) {
    // A conflict is a set whose removal restores feasibility, each member needed for that. The
    // constraints of preference 0 stay in every test: without a solution of their own, no
    // removal restores feasibility.
    if (!infeasible || !feasibleSet(m, kept)) {
      EXPECT_TRUE(members.empty()) << trace();
      return;
    }
    if (!found) {
      EXPECT_TRUE(limited) << "no conflict found in an infeasible model" << trace();
      return;
    }
    EXPECT_TRUE(feasibleSet(m, rest)) << "the model without the conflict has no solution" << trace();
    for (const Constraint* c : members) {
      std::vector<const Constraint*> back(rest);
      back.push_back(c);
      EXPECT_FALSE(feasibleSet(m, back)) << "a member need not be removed" << trace();
    }
    return;
  }
  if (!infeasible) {
    EXPECT_FALSE(found) << "conflict reported in a feasible model" << trace();
    EXPECT_TRUE(reported.empty());
    EXPECT_NE(run.log.str().find("no conflict\n"), std::string::npos) << run.log.str();
    return;
  }
  if (!found) {
    EXPECT_TRUE(limited) << "no conflict found in an infeasible model" << trace();
    EXPECT_NE(run.log.str().find("Terminated by limit, no conflict\n"), std::string::npos) << run.log.str();
    return;
  }
  // The members and possible members together have no solution; each member is needed.
  EXPECT_FALSE(feasibleSet(m, reported)) << "the conflict has a solution" << trace();
  for (const Constraint* c : members) {
    std::vector<const Constraint*> less(reported);
    less.erase(std::find(less.begin(), less.end(), c));
    EXPECT_TRUE(feasibleSet(m, less)) << "a member is not needed" << trace();
  }
}

TEST(RefineRich, ConflictsOfRichModelsAgreeWithEnumeration) {
  const std::vector<Setting> table = settings();
  int refined = 0;
  const auto [first, models] = sweepSeeds(1, static_cast<std::uint32_t>(10 * table.size()));
  for (std::uint64_t seed = first; seed < first + models; ++seed) {
    const Model m = conflictModel(seed);
    const Setting& s = table[seed % table.size()];
    SCOPED_TRACE("seed " + std::to_string(seed) + ", " + describe(s) + "\n" + describe(m));
    RichRun run(m);
    KivCPI* cp = run.b.cp.getImpl();
    cp->setParameterValue(ParamAlgorithm, s.algorithm);
    cp->setParameterValue(ParamDefinition, s.definition);
    cp->setParameterValue(ZovParamWorkers, s.workers);
    cp->setParameterValue(ZovParamParallelMode, s.mode);
    if (s.limitId) cp->setParameterValue(s.limitId, s.limit);
    run.b.ending = static_cast<Ending>(seed % 3);
    cp->extract(run.b.model.getImpl());
    std::vector<double> weights(m.constraints.size(), 1.0);
    Gen g(seed);
    bool found;
    if (s.given == 0) {
      found = run.b.cp.refineConflict();
    } else {
      KivConstraintArray given(run.b.env, 0);
      KivNumArray preferences(run.b.env, 0);
      for (std::size_t k = 0; k < run.cts.size(); ++k) {
        given.add(run.cts[k]);
        if (s.given == 2) weights[k] = static_cast<double>(g.in(-1, 2));
        preferences.add(weights[k]);
      }
      found = s.given == 1 ? run.b.cp.refineConflict(given) : run.b.cp.refineConflict(given, preferences);
      given.end();
      preferences.end();
    }
    refined += found;
    expectAnswer(run, weights, s.given == 0, s.definition, found, s.limitId != 0);
    if (::testing::Test::HasFailure() || !found || s.limitId != 0 || s.definition == 42) continue;
    // The first constraint reported taken out of the model: the same solver solves the rest, and
    // refines it again as a whole.
    std::size_t removed = 0;
    while (run.b.cp.getConflict(run.cts[removed]) == KivCP::ConflictExcluded && removed + 1 < run.cts.size()) ++removed;
    run.b.model.remove(run.cts[removed]);
    std::vector<const Constraint*> left;
    for (std::size_t k = 0; k < m.constraints.size(); ++k)
      if (k != removed) left.push_back(&m.constraints[k]);
    std::fill(weights.begin(), weights.end(), 1.0);
    weights[removed] = -1;
    EXPECT_EQ(run.b.cp.solve(), feasibleSet(m, left)) << "solved after the change";
    run.log.str("");
    const bool again = run.b.cp.refineConflict();
    expectAnswer(run, weights, true, s.definition, again, false);
  }
  EXPECT_GE(refined, static_cast<int>(table.size()) / 2);
}

// What a refinement with the domains of the variables as members reported: the constraints, and
// which variables have their domains in the conflict.
struct DomainsConflict {
  bool found = false;
  std::vector<const Constraint*> reported;
  std::vector<bool> domains;
};

// Refines the model with its variables' domains as members. The answer against the enumeration:
// a conflict exactly when the model has no solution, and the constraints reported, with the
// domains reported and the others widened by 3 each way, still without a solution.
DomainsConflict refineWithDomains(const Model& m) {
  RichRun run(m);
  run.b.cp.getImpl()->setParameterValue(ParamOnVariables, 1);
  // Widened variables can make a proof endless: a budget of fails bounds the refinement.
  run.b.cp.getImpl()->setParameterValue(ZovParamConflictRefinerFailLimit, 2000);
  run.b.cp.getImpl()->extract(run.b.model.getImpl());
  DomainsConflict answer;
  answer.found = run.b.cp.refineConflict();
  std::vector<const Constraint*> all;
  for (const Atom& a : run.atoms(true)) {
    if (a.marker) continue;
    all.push_back(a.meaning);
    if (run.b.cp.getConflict(KivConstraint(static_cast<KivConstraintI*>(a.object))) != KivCP::ConflictExcluded)
      answer.reported.push_back(a.meaning);
  }
  EXPECT_EQ(answer.found, !feasibleSet(m, all));
  if (!answer.found) return answer;
  Model wide = m;
  for (std::size_t i = 0; i < m.boxes.size(); ++i) {
    answer.domains.push_back(run.b.cp.getConflict(run.b.vars[static_cast<KivInt>(i)]) != KivCP::ConflictExcluded);
    if (!answer.domains.back()) wide.boxes[i] = {m.boxes[i].first - 3, m.boxes[i].second + 3};
  }
  EXPECT_FALSE(feasibleSet(wide, answer.reported)) << run.log.str();
  return answer;
}

// With the domains of the variables as members: the constraints reported, with the domains of the
// variables reported and the others widened, still have no solution in boxes wider by 3 each way.
TEST(RefineRich, ConflictsWithVariableDomainsKeepNoSolution) {
  int withDomains = 0;
  const auto [first, models] = sweepSeeds(1, 60);
  for (std::uint64_t seed = first; seed < first + models; ++seed) {
    const Model m = conflictModel(seed);
    if (m.boxes.size() > 4) continue;
    SCOPED_TRACE("seed " + std::to_string(seed) + "\n" + describe(m));
    const DomainsConflict answer = refineWithDomains(m);
    withDomains += static_cast<int>(std::count(answer.domains.begin(), answer.domains.end(), true));
  }
  EXPECT_GT(withDomains, 0);
}

// Quotients and remainders whose conflicts the variable phase proves over the widest domains of
// the variables left out: x % x is 0 and x / x is 1, whatever x; a remainder has the sign of its
// dividend and is smaller than its divisor in magnitude. Each answer is a conflict by the
// enumeration, and each of its members is needed: without a reported constraint, or with a
// reported domain widened by 3, the rest has a solution.
TEST(RefineRich, QuotientsAndRemaindersOverTheWidestDomains) {
  auto var = [](int v) { return Node{Op::Var, v, {}, {}}; };
  const auto expression = expressionOf;
  constexpr double Huge = 1e30;
  const Constraint atMost0 = expression({var(0)}, -Huge, 0);
  struct Case {
    const char* name;
    std::vector<std::pair<std::int64_t, std::int64_t>> boxes;
    std::vector<Constraint> constraints;
  } cases[] = {
      {"min(x % x, y) <= -1",
       {{1, 3}, {0, 2}},
       {expression({var(0), {Op::Mod, 0, {0, 0}, {}}, var(1), {Op::Min, 0, {1, 2}, {}}}, -Huge, -1)}},
      {"max(x % x, y) >= 1",
       {{1, 3}, {-2, 0}},
       {expression({var(0), {Op::Mod, 0, {0, 0}, {}}, var(1), {Op::Max, 0, {1, 2}, {}}}, 1, Huge)}},
      {"min(x / x, y) >= 2",
       {{1, 3}, {2, 4}},
       {expression({var(0), {Op::Div, 0, {0, 0}, {}}, var(1), {Op::Min, 0, {1, 2}, {}}}, 2, Huge)}},
      {"x % 2 <= -1", {{0, 4}}, {expression({var(0), {Op::ModByConst, 2, {0}, {}}}, -Huge, -1)}},
      {"x % 2 >= 1, x <= 0", {{-4, 0}}, {expression({var(0), {Op::ModByConst, 2, {0}, {}}}, 1, Huge), atMost0}},
      {"x % y >= 1", {{1, 4}, {-1, 1}}, {expression({var(0), var(1), {Op::Mod, 0, {0, 1}, {}}}, 1, Huge)}},
      {"x / (x * y) == 0",
       {{-1, 2}, {0, 1}},
       {expression({var(0), var(0), var(1), {Op::Product, 0, {1, 2}, {}}, {Op::Div, 0, {0, 3}, {}}}, 0, 0)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Model m;
    m.boxes = c.boxes;
    m.constraints = c.constraints;
    const DomainsConflict answer = refineWithDomains(m);
    ASSERT_TRUE(answer.found);
    Model wide = m;
    for (std::size_t i = 0; i < m.boxes.size(); ++i)
      if (!answer.domains[i]) wide.boxes[i] = {m.boxes[i].first - 3, m.boxes[i].second + 3};
    for (std::size_t k = 0; k < answer.reported.size(); ++k) {
      std::vector<const Constraint*> less(answer.reported);
      less.erase(less.begin() + static_cast<std::ptrdiff_t>(k));
      EXPECT_TRUE(feasibleSet(wide, less)) << "constraint " << k << " is not needed";
    }
    for (std::size_t i = 0; i < m.boxes.size(); ++i) {
      if (!answer.domains[i]) continue;
      Model wider = wide;
      wider.boxes[i] = {m.boxes[i].first - 3, m.boxes[i].second + 3};
      EXPECT_TRUE(feasibleSet(wider, answer.reported)) << "the domain of x" << i << " is not needed";
    }
  }
  // Models of the sweep whose refinement did not end, without a solution: over a widened x2,
  // (k·x2) % 2 == 1 with k fixed at 2 moved x2 by 1 a round; over widened x1 and x2,
  // x1 % max(x2, x2, x1) == 1 with 2·x1 >= 3 did, over widened x0 and x1,
  // |x0·x1| % (x0·x1) == 1 did, and over widened x0 and x3, once the search had fixed x1 and x2,
  // x1 - x0 - x3 + 2·x2 == -2 and -x0 - x3 == 2 traded unit steps. Then three whose sub-solves
  // creep where no row is read, which the propagation's end stops as a limit does: over a widened
  // x3, x3 / (x3 / 3) and a remainder of it; over widened x0, x1 and x2, x1 % max(x1, x2, x0)
  // below 0; and a quotient of maxima and minima over domains with holes. Their conflicts keep no
  // solution (refineWithDomains).
  for (std::uint64_t seed : {39229, 40245, 40689, 41071, 45665, 46242, 49878}) {
    const Model m = conflictModel(seed);
    SCOPED_TRACE("seed " + std::to_string(seed) + "\n" + describe(m));
    EXPECT_TRUE(refineWithDomains(m).found);
  }
}

// Two constraints whose proof creeps once the refiner widens their variables: x == y + 1 with
// y == |x| + 1 moves a bound by one a round, and no comparison of linear rows sees through |x|.
// The refiner's own time limit, and the solver's time limit that every sub-solve inherits, stop
// the propagation of a sub-solve over the widened domains, presolve's among them: the refinement
// ends, with a conflict that has no solution.
TEST(RefineRich, TimeLimitsStopASubSolveWhosePropagationCreeps) {
  const Model m = shiftAndAbsolute(3);
  ASSERT_FALSE(feasibleSet(m, {&m.constraints[0], &m.constraints[1]}));
  for (KivInt limit : {ConflictRefinerParamTimeLimit, KivInt{ZovParamTimeLimit}}) {
    SCOPED_TRACE(limit);
    RichRun run(m);
    run.b.cp.getImpl()->setParameterValue(ParamOnVariables, 1);
    run.b.cp.getImpl()->setParameterValue(limit, 0.3);
    run.b.cp.getImpl()->extract(run.b.model.getImpl());
    EXPECT_TRUE(run.b.cp.refineConflict()) << run.log.str();
    std::vector<const Constraint*> reported;
    for (std::size_t k = 0; k < run.cts.size(); ++k)
      if (run.b.cp.getConflict(run.cts[k]) != KivCP::ConflictExcluded) reported.push_back(&m.constraints[k]);
    EXPECT_FALSE(feasibleSet(m, reported)) << run.log.str();
  }
}

}  // namespace conflict_refiner_rich

// The refiner over small scheduling models: optional and present intervals of fixed sizes in
// windows, precedences of every kind with delays, no-overlaps, presence relations, presence
// constraints, alternatives and spans; every answer against the enumeration of every presence and
// start.
namespace conflict_refiner_sched {

constexpr int Horizon = 6;
constexpr bool AlternativesInTheSweep = true;

using sched_placements::Box;
using sched_placements::Schedule;
using Holds = std::function<bool(const Schedule&)>;

struct SchedRun {
  // Before the solver: its ending may still write to it.
  std::ostringstream log;
  KivEnv env;
  KivModel model{env};
  KivCP cp{env};
  std::vector<Box> boxes;
  std::vector<KivIntervalVar> intervals;
  std::vector<KivConstraint> cts;
  std::vector<Holds> meanings;
  std::vector<std::string> names;
  SchedRun() {
    cp.getImpl()->setOut(log);
    cp.setParameter("WarningLevel", 0);
  }
  ~SchedRun() {
    cp.end();
    env.end();
  }
  void add(KivConstraintI* c, Holds h, std::string name) {
    cts.emplace_back(c);
    model.add(cts.back());
    meanings.push_back(std::move(h));
    names.push_back(std::move(name));
  }
  // Every schedule of the boxes until the visitor answers false.
  bool anySchedule(const std::vector<std::size_t>& members) const {
    return sched_placements::anySchedule(boxes, [&](const Schedule& x) {
      return std::all_of(members.begin(), members.end(), [&](std::size_t k) { return meanings[k](x); });
    });
  }
};

// The box as the next interval of the model, t0, t1, ... in order.
void addBox(SchedRun& r, const Box& b) {
  KivIntervalVar v(r.env, ("t" + std::to_string(r.boxes.size())).c_str());
  r.boxes.push_back(b);
  v.getImpl()->setStartEndRange(b.from, b.to);
  v.getImpl()->setSizeRange(b.size, b.size);
  if (b.optional) v.getImpl()->setOptional();
  r.model.add(v.getImpl());
  r.intervals.push_back(v);
}

// The precedence of the given type (bit 0: a's start, else its end; bit 1: equal, else at most;
// bit 2: b's start, else its end) from a to b at the delay, holding when either is absent.
void addPrecedence(SchedRun& r, std::size_t a, KivInt type, std::size_t b, int delay) {
  r.add(
      new (r.env.getImpl())
          KivPrecedenceI(r.env.getImpl(), r.intervals[a].getImpl(), type, r.intervals[b].getImpl(), KivInt{delay}),
      [=](const Schedule& x) {
        if (!x[a].present || !x[b].present) return true;
        const int pa = (type & 1 ? x[a].start : x[a].end) + delay;
        const int pb = type & 4 ? x[b].start : x[b].end;
        return type & 2 ? pa == pb : pa <= pb;
      },
      "precedence " + std::to_string(type) + " delay " + std::to_string(delay) + " t" + std::to_string(a) + " t" +
          std::to_string(b));
}

// a over the others: one of them coinciding with it (alternative), or covering the present ones
// (span).
void addCover(SchedRun& r, bool alternative, std::size_t a, const std::vector<std::size_t>& subs) {
  KivExtractableArray members(r.env, 0);
  std::string name = alternative ? "alternative t" : "span t";
  name += std::to_string(a) + " of";
  for (std::size_t i : subs) {
    members.add(r.intervals[i].getImpl());
    name += " t" + std::to_string(i);
  }
  KivIntervalExprI* ia = r.intervals[a].getImpl();
  KivConstraintI* c =
      alternative ? static_cast<KivConstraintI*>(new (r.env.getImpl()) KivAlternativeI(r.env.getImpl(), ia, members))
                  : new (r.env.getImpl()) KivSpanI(r.env.getImpl(), ia, members);
  r.add(
      c,
      [=](const Schedule& x) {
        int present = 0, start = Horizon + 10, end = -10;
        for (std::size_t i : subs) {
          if (!x[i].present) continue;
          ++present;
          start = std::min(start, x[i].start);
          end = std::max(end, x[i].end);
          if (alternative && x[a].present && (x[i].start != x[a].start || x[i].end != x[a].end)) return false;
        }
        if (alternative) return present == (x[a].present ? 1 : 0);
        if (!x[a].present) return present == 0;
        return present > 0 && start == x[a].start && end == x[a].end;
      },
      name);
  members.end();
}

void randomModel(SchedRun& r, std::mt19937_64& rng) {
  auto in = [&](int lo, int hi) { return lo + static_cast<int>(rng() % static_cast<std::uint64_t>(hi - lo + 1)); };
  const int n = in(3, 4);
  for (int i = 0; i < n; ++i) {
    Box b{in(0, 1) == 1, in(1, 3), 0, Horizon};
    b.from = in(0, 2);
    b.to = std::max(b.from + b.size, in(Horizon - 2, Horizon));
    addBox(r, b);
  }
  const int count = in(4, 6);
  for (int k = 0; k < count; ++k) {
    const std::size_t a = static_cast<std::size_t>(in(0, n - 1));
    std::size_t b = static_cast<std::size_t>(in(0, n - 2));
    if (b >= a) ++b;
    KivIntervalExprI* ia = r.intervals[a].getImpl();
    KivIntervalExprI* ib = r.intervals[b].getImpl();
    switch (in(0, 5)) {
      case 0: {
        const KivInt type = in(0, 7);
        const int delay = in(-1, 2);
        addPrecedence(r, a, type, b, delay);
        break;
      }
      case 1: {
        std::vector<std::size_t> items = {a, b};
        const std::size_t c = static_cast<std::size_t>(in(0, n - 1));
        if (c != a && c != b && in(0, 1)) items.push_back(c);
        KivExtractableArray members(r.env, 0);
        KivIntArray types(r.env, 0);
        std::string name = "no-overlap";
        for (std::size_t i : items) {
          members.add(r.intervals[i].getImpl());
          types.add(0);
          name += " t" + std::to_string(i);
        }
        auto* sequence = new (r.env.getImpl()) KivIntervalSequenceVarI(r.env.getImpl(), members, types);
        r.add(
            new (r.env.getImpl()) KivNoOverlapI(r.env.getImpl(), sequence),
            [=](const Schedule& x) {
              for (std::size_t i : items)
                for (std::size_t j : items)
                  if (i < j && x[i].present && x[j].present && x[i].end > x[j].start && x[j].end > x[i].start)
                    return false;
              return true;
            },
            name);
        members.end();
        types.end();
        break;
      }
      case 2: {
        const std::int32_t kind = in(0, 4);
        r.add(
            new (r.env.getImpl()) KivStatusRelationI(r.env.getImpl(), kind, ia, ib),
            [=](const Schedule& x) {
              const bool p = x[a].present, q = x[b].present;
              switch (kind) {
                case KivImplies:
                  return !p || q;
                case KivImpliesNot:
                  return !p || !q;
                case KivOrWith:
                  return p || q;
                case KivEquivalentTo:
                  return p == q;
                default:
                  return p != q;
              }
            },
            "presence relation " + std::to_string(kind) + " t" + std::to_string(a) + " t" + std::to_string(b));
        break;
      }
      case 4:
      case 5: {
        const bool alternative = in(0, 1) == 0 && AlternativesInTheSweep;
        std::vector<std::size_t> subs;
        for (std::size_t i = 0; i < static_cast<std::size_t>(n); ++i)
          if (i != a && (i == b || in(0, 1))) subs.push_back(i);
        addCover(r, alternative, a, subs);
        break;
      }
      default:
        r.add(
            new (r.env.getImpl()) KivExecuteI(r.env.getImpl(), ia), [=](const Schedule& x) { return x[a].present; },
            "present t" + std::to_string(a));
    }
  }
}

std::string describe(const SchedRun& r) {
  std::ostringstream os;
  for (std::size_t i = 0; i < r.boxes.size(); ++i)
    os << "t" << i << (r.boxes[i].optional ? " optional" : "") << " size " << r.boxes[i].size << " in ["
       << r.boxes[i].from << ", " << r.boxes[i].to << ")\n";
  for (std::size_t k = 0; k < r.names.size(); ++k) os << "c" << k << ": " << r.names[k] << "\n";
  return os.str();
}

// With the domains of the variables as members, the windows of two intervals that cannot both fit
// are reported through the status query, the no-overlap in the constraint array.
TEST(RefineSched, IntervalDomainsAsMembers) {
  struct Case {
    const char* what;
    bool secondOptional;
    bool presence;  // a presence constraint on the second interval
    bool found;
  } cases[] = {{"two present intervals", false, false, true},
               {"the second optional", true, false, false},
               {"the second optional, but made present", true, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SchedRun run;
    for (int i = 0; i < 3; ++i) {
      KivIntervalVar v(run.env, ("t" + std::to_string(i)).c_str());
      v.getImpl()->setStartEndRange(0, i < 2 ? 4 : 20);
      v.getImpl()->setSizeRange(3, 3);
      if (i == 1 && c.secondOptional) v.getImpl()->setOptional();
      run.model.add(v.getImpl());
      run.intervals.push_back(v);
    }
    KivExtractableArray members(run.env, 0);
    KivIntArray types(run.env, 0);
    for (int i = 0; i < 2; ++i) {
      members.add(run.intervals[static_cast<std::size_t>(i)].getImpl());
      types.add(0);
    }
    auto* sequence = new (run.env.getImpl()) KivIntervalSequenceVarI(run.env.getImpl(), members, types);
    run.add(new (run.env.getImpl()) KivNoOverlapI(run.env.getImpl(), sequence), {}, "no-overlap");
    run.add(new (run.env.getImpl()) KivPrecedenceI(run.env.getImpl(), run.intervals[0].getImpl(), KivEndBeforeStart,
                                                   run.intervals[2].getImpl(), KivInt{0}),
            {}, "precedence");
    if (c.presence) run.add(new (run.env.getImpl()) KivExecuteI(run.env.getImpl(), run.intervals[1].getImpl()), {}, "");
    members.end();
    types.end();
    run.cp.getImpl()->setParameterValue(ParamOnVariables, 1);
    run.cp.getImpl()->extract(run.model.getImpl());
    EXPECT_EQ(run.cp.refineConflict(), c.found) << run.log.str();
    if (!c.found) continue;
    EXPECT_EQ(run.cp.getConflict(run.cts[0]), KivCP::ConflictMember);
    EXPECT_EQ(run.cp.getConflict(run.cts[1]), KivCP::ConflictExcluded);
    EXPECT_EQ(run.cp.getConflict(run.intervals[0]), KivCP::ConflictMember) << run.log.str();
    EXPECT_EQ(run.cp.getConflict(run.intervals[1]), KivCP::ConflictMember);
    EXPECT_EQ(run.cp.getConflict(run.intervals[2]), KivCP::ConflictExcluded);
    KivConstraintArray found(run.env, 0);
    KivIntArray statuses(run.env, 0);
    run.cp.getConflict(found, statuses);
    EXPECT_GE(found.getSize(), 1);
    if (c.presence) {
      EXPECT_EQ(run.cp.getConflict(run.cts[2]), KivCP::ConflictMember);
    }
    const std::string size = c.presence ? "2 constraints" : "1 constraint";
    EXPECT_NE(run.log.str().find(" ! Conflict size             : " + size + ", 2 variables\n"), std::string::npos)
        << run.log.str();
  }
}

TEST(RefineSched, ConflictsOfSchedulingModelsAgreeWithEnumeration) {
  int refined = 0;
  const auto [first, models] = sweepSeeds(1, 240);
  for (std::uint64_t seed = first; seed < first + models; ++seed) {
    std::mt19937_64 rng(seed);
    SchedRun run;
    randomModel(run, rng);
    const KivInt algorithm = static_cast<KivInt>(seed % 4);
    const KivInt workers = KivInt{1} << (seed % 3);
    // 0: the whole model, 1: the list, 2: the list with preferences -1 to 2; limits under the
    // fifth seeds: a fail or a time budget.
    const int given = static_cast<int>(seed / 4 % 3);
    const bool limited = seed % 5 == 0;
    const KivInt definition = seed % 7 == 3 ? 41 : 40;
    SCOPED_TRACE("seed " + std::to_string(seed) + ", algorithm " + std::to_string(algorithm) + ", workers " +
                 std::to_string(workers) + ", given " + std::to_string(given) + ", limited " + std::to_string(limited) +
                 ", definition " + std::to_string(definition) + "\n" + describe(run));
    KivCPI* cp = run.cp.getImpl();
    cp->setParameterValue(ParamAlgorithm, algorithm);
    cp->setParameterValue(ZovParamWorkers, workers);
    cp->setParameterValue(ZovParamParallelMode, static_cast<KivInt>(seed / 3 % 2));
    cp->setParameterValue(ParamDefinition, limited ? 40 : definition);
    if (limited) {
      if (seed % 10 == 0)
        cp->setParameterValue(ZovParamConflictRefinerFailLimit, static_cast<double>(seed % 4 + 1));
      else
        cp->setParameterValue(ConflictRefinerParamTimeLimit, 1e-4);
    }
    cp->extract(run.model.getImpl());
    std::vector<double> weights(run.cts.size(), 1.0);
    std::vector<std::size_t> candidates;
    bool found;
    if (given == 0) {
      found = run.cp.refineConflict();
    } else {
      KivConstraintArray list(run.env, 0);
      KivNumArray preferences(run.env, 0);
      for (std::size_t k = 0; k < run.cts.size(); ++k) {
        list.add(run.cts[k]);
        if (given == 2) weights[k] = static_cast<double>(static_cast<int>(rng() % 4) - 1);
        preferences.add(weights[k]);
      }
      found = given == 1 ? run.cp.refineConflict(list) : run.cp.refineConflict(list, preferences);
      list.end();
      preferences.end();
    }
    for (std::size_t k = 0; k < run.cts.size(); ++k)
      if (weights[k] >= 0) candidates.push_back(k);
    const bool infeasible = !run.anySchedule(candidates);
    if (!limited) {
      EXPECT_EQ(found, infeasible) << run.log.str();
    } else if (!infeasible) {
      EXPECT_FALSE(found) << run.log.str();
    }
    if (!found) continue;
    ++refined;
    std::vector<std::size_t> reported, members;
    for (std::size_t k = 0; k < run.cts.size(); ++k) {
      const KivInt status = run.cp.getConflict(run.cts[k]);
      if (status != KivCP::ConflictExcluded) reported.push_back(k);
      if (status == KivCP::ConflictMember) members.push_back(k);
      if (weights[k] < 0) {
        EXPECT_EQ(status, KivCP::ConflictExcluded) << "c" << k << " left out, reported";
      }
      if (!limited && status != KivCP::ConflictExcluded) {
        EXPECT_EQ(status, weights[k] > 0 ? KivCP::ConflictMember : KivCP::ConflictPossibleMember) << "c" << k;
      }
    }
    EXPECT_FALSE(run.anySchedule(reported)) << "the conflict has a schedule\n" << run.log.str();
    for (std::size_t k : members) {
      std::vector<std::size_t> less(reported);
      less.erase(std::find(less.begin(), less.end(), k));
      EXPECT_TRUE(run.anySchedule(less)) << "c" << k << " is not needed";
    }
    // The solver still solves its own model as before.
    std::vector<std::size_t> all;
    for (std::size_t k = 0; k < run.cts.size(); ++k) all.push_back(k);
    cp->setParameterValue(ZovParamWorkers, 1);
    EXPECT_EQ(run.cp.solve(), run.anySchedule(all));
  }
  EXPECT_GT(refined, 40);
}

// With interval domains as members: the constraints reported, with the intervals reported in their
// windows and the others optional in windows wider by 3 each way, have no schedule.
TEST(RefineSched, ConflictsWithIntervalDomainsKeepNoSchedule) {
  int withDomains = 0;
  const auto [first, models] = sweepSeeds(1, 80);
  for (std::uint64_t seed = first; seed < first + models; ++seed) {
    std::mt19937_64 rng(seed);
    SchedRun run;
    randomModel(run, rng);
    SCOPED_TRACE("seed " + std::to_string(seed) + "\n" + describe(run));
    run.cp.getImpl()->setParameterValue(ParamOnVariables, 1);
    run.cp.getImpl()->extract(run.model.getImpl());
    std::vector<std::size_t> all;
    for (std::size_t k = 0; k < run.cts.size(); ++k) all.push_back(k);
    const bool found = run.cp.refineConflict();
    EXPECT_EQ(found, !run.anySchedule(all));
    if (!found) continue;
    std::vector<std::size_t> reported;
    for (std::size_t k = 0; k < run.cts.size(); ++k)
      if (run.cp.getConflict(run.cts[k]) != KivCP::ConflictExcluded) reported.push_back(k);
    for (std::size_t i = 0; i < run.boxes.size(); ++i) {
      if (run.cp.getConflict(run.intervals[i]) != KivCP::ConflictExcluded) {
        ++withDomains;
        continue;
      }
      Box& b = run.boxes[i];
      b = {true, b.size, b.from - 3, b.to + 3};
    }
    EXPECT_FALSE(run.anySchedule(reported)) << run.log.str();
  }
  EXPECT_GT(withDomains, 0);
}

// Solves the run's model under the search type, presolve, workers and parallel mode: a schedule is
// found and meets the meaning of every constraint.
void expectScheduleUnder(SchedRun& run, KivInt type, bool presolve, KivInt workers, KivInt mode) {
  KivCPI* cp = run.cp.getImpl();
  cp->setParameterValue(ZovParamSearchType, type);
  cp->setParameterValue(ZovParamWorkers, workers);
  cp->setParameterValue(ZovParamParallelMode, mode);
  cp->setParameterValue(ZovParamPresolve, presolve ? ZovValueOn : ZovValueOff);
  cp->extract(run.model.getImpl());
  const bool solved = run.cp.solve();
  EXPECT_TRUE(solved) << run.log.str();
  if (!solved) return;
  Schedule found;
  for (const KivIntervalVar& v : run.intervals) {
    const bool present = run.cp._isPresent(v);
    found.push_back({present, present ? static_cast<int>(run.cp._getStart(v)) : 0,
                     present ? static_cast<int>(run.cp._getEnd(v)) : 0});
  }
  for (std::size_t k = 0; k < run.meanings.size(); ++k) EXPECT_TRUE(run.meanings[k](found)) << run.names[k];
}

// A present interval put off at its least start whose end an optional interval ties at a fixed
// delay: once present, the optional one pushes the put-off one on through its end. t0 spans t1 and
// the optional t3; t1 alone cannot cover t0, so t3 is present at [2, 5) and t2 ends at 3; the
// set-times search puts t2 off at 0 and must keep it until t3's presence is decided. Every search
// type, 1, 2 and 4 workers in both parallel modes, presolve on and off, against the enumeration.
TEST(RefineSched, IntervalPutOffUntilAPresencePushesItsEndIsKept) {
  struct Case {
    const char* what;
    int lastEndOfT3;
  } cases[] = {{"t3 in [2, 6)", 6}, {"t3 in [2, 5)", 5}};
  for (const Case& c : cases)
    for (KivInt type :
         {static_cast<KivInt>(ZovDepthFirst), static_cast<KivInt>(ZovRestart), static_cast<KivInt>(ZovValueAuto)})
      for (bool presolve : {true, false})
        for (KivInt workers : {1, 2, 4})
          for (KivInt mode : {0, 1}) {
            if (workers == 1 && mode == 1) continue;
            SCOPED_TRACE(std::string(c.what) + ", search type " + std::to_string(type) + ", presolve " +
                         std::to_string(presolve) + ", workers " + std::to_string(workers) + ", mode " +
                         std::to_string(mode));
            SchedRun run;
            for (const Box& b :
                 {Box{false, 3, 2, 5}, Box{false, 2, 2, 6}, Box{false, 2, 0, 5}, Box{true, 3, 2, c.lastEndOfT3}})
              addBox(run, b);
            addCover(run, false, 0, {1, 3});
            addPrecedence(run, 2, KivEndAtEnd, 3, 2);
            ASSERT_TRUE(run.anySchedule({0, 1}));
            expectScheduleUnder(run, type, presolve, workers, mode);
          }
}

// The model of t0 size 2 in [0, 6), t1 size 2 in [0, 6), t2 size 3 in [2, 6) (all present) under
// start(t2) <= end(t1), start(t2) - 1 == start(t0) and a no-overlap of t0 and t1: the tie makes t0
// follow t2, one before it. Set-times puts t1 off at 0 (t0 would start at 2, t2 at 3, t1 end by
// 3); t2 at 2 then places t0 at 1, which pushes t1 past it. The put-off t1 must wait for that push,
// though the interval that gives it is not one the search chooses.
void addTiedAheadModel(SchedRun& run, int lastEndOfT0) {
  for (const Box& b : {Box{false, 2, 0, lastEndOfT0}, Box{false, 2, 0, 6}, Box{false, 3, 2, 6}}) addBox(run, b);
  addPrecedence(run, 2, KivStartBeforeEnd, 1, 0);
  addPrecedence(run, 2, KivStartAtStart, 0, -1);
  KivExtractableArray members(run.env, 0);
  KivIntArray types(run.env, 0);
  for (std::size_t i : {0, 1}) {
    members.add(run.intervals[i].getImpl());
    types.add(0);
  }
  auto* sequence = new (run.env.getImpl()) KivIntervalSequenceVarI(run.env.getImpl(), members, types);
  run.add(
      new (run.env.getImpl()) KivNoOverlapI(run.env.getImpl(), sequence),
      [](const Schedule& x) { return x[0].end <= x[1].start || x[1].end <= x[0].start; }, "no-overlap t0 t1");
  members.end();
  types.end();
}

TEST(RefineSched, PutOffIntervalWaitsForAnIntervalPlacedAheadThroughATie) {
  for (int lastEndOfT0 : {6, 4})
    for (KivInt type : {static_cast<KivInt>(ZovDepthFirst), static_cast<KivInt>(ZovRestart)})
      for (bool presolve : {true, false})
        for (KivInt workers : {1, 2, 4})
          for (KivInt mode : {0, 1}) {
            if (workers == 1 && mode == 1) continue;
            SCOPED_TRACE("t0 in [0, " + std::to_string(lastEndOfT0) + "), search type " + std::to_string(type) +
                         ", presolve " + std::to_string(presolve) + ", workers " + std::to_string(workers) + ", mode " +
                         std::to_string(mode));
            SchedRun run;
            addTiedAheadModel(run, lastEndOfT0);
            ASSERT_TRUE(run.anySchedule({0, 1, 2}));
            expectScheduleUnder(run, type, presolve, workers, mode);
          }
}

// The model of t0 size 1 in [0, 6), t1 size 1 in [2, 5), the optional t2 size 2 in [1, 5) and t3
// size 1 in [0, 6) under end(t3) - 1 <= end(t0), start(t1) <= start(t2) and span(t2, [t1, t3]): t2
// starts with t1, so t3 must end it, one after t1. Set-times puts t0 off at 1 (t3 would end by 3,
// t1 and t2 start at 2 and t2 end at 3); t1 at 2 then pushes t3 to [3, 4) and, through the
// precedence into t0's end, t0 past 1. The put-off t0 must wait for t3, present and placed after
// its least start. Depth first and restart, presolve on and off, 1, 2 and 4 workers in both modes.
TEST(RefineSched, PutOffIntervalWaitsForAPredecessorPlacedAfterItsLeastTime) {
  for (int delay : {-1, 0})
    for (KivInt type : {static_cast<KivInt>(ZovDepthFirst), static_cast<KivInt>(ZovRestart)})
      for (bool presolve : {true, false})
        for (KivInt workers : {1, 2, 4})
          for (KivInt mode : {0, 1}) {
            if (workers == 1 && mode == 1) continue;
            SCOPED_TRACE("delay " + std::to_string(delay) + ", search type " + std::to_string(type) + ", presolve " +
                         std::to_string(presolve) + ", workers " + std::to_string(workers) + ", mode " +
                         std::to_string(mode));
            SchedRun run;
            for (const Box& b : {Box{false, 1, 0, 6}, Box{false, 1, 2, 5}, Box{true, 2, 1, 5}, Box{false, 1, 0, 6}})
              addBox(run, b);
            addPrecedence(run, 3, KivEndBeforeEnd, 0, delay);
            addPrecedence(run, 1, KivStartBeforeStart, 2, 0);
            addCover(run, false, 2, {1, 3});
            ASSERT_TRUE(run.anySchedule({0, 1, 2}));
            expectScheduleUnder(run, type, presolve, workers, mode);
          }
}

// The drawn model of seed 2002031 holds the model above (as its t0, t2 and t3, beside a t1 at
// [2, 5)), a presence constraint on t1, an alternative of t3 over t0 and t2 (which no schedule
// meets) and a presence constraint on t2, left out. With its drawn preferences and the definition
// Hard, the refiner reported the three constraints of the model above with the one on t1, which
// have a schedule, as a conflict. Every algorithm, 1, 2 and 4 workers in both modes: the conflict
// has no schedule and each member is needed.
TEST(RefineSched, ConflictOfTheModelWithAnIntervalTiedAheadHasNoSchedule) {
  for (KivInt algorithm : {0, 1, 2, 3})
    for (KivInt workers : {1, 2, 4})
      for (KivInt mode : {0, 1}) {
        if (workers == 1 && mode == 1) continue;
        SCOPED_TRACE("algorithm " + std::to_string(algorithm) + ", workers " + std::to_string(workers) + ", mode " +
                     std::to_string(mode));
        std::mt19937_64 rng(2002031);
        SchedRun run;
        randomModel(run, rng);
        KivConstraintArray list(run.env, 0);
        KivNumArray preferences(run.env, 0);
        std::vector<double> weights;
        for (const KivConstraint& c : run.cts) {
          list.add(c);
          weights.push_back(static_cast<double>(static_cast<int>(rng() % 4) - 1));
          preferences.add(weights.back());
        }
        KivCPI* cp = run.cp.getImpl();
        cp->setParameterValue(ParamAlgorithm, algorithm);
        cp->setParameterValue(ParamDefinition, 41);
        cp->setParameterValue(ZovParamWorkers, workers);
        cp->setParameterValue(ZovParamParallelMode, mode);
        cp->extract(run.model.getImpl());
        const bool found = run.cp.refineConflict(list, preferences);
        list.end();
        preferences.end();
        std::vector<std::size_t> given, reported;
        for (std::size_t k = 0; k < run.cts.size(); ++k) {
          if (weights[k] >= 0) given.push_back(k);
          if (run.cp.getConflict(run.cts[k]) != KivCP::ConflictExcluded) reported.push_back(k);
        }
        ASSERT_FALSE(run.anySchedule(given)) << describe(run);
        ASSERT_TRUE(found) << run.log.str();
        EXPECT_FALSE(run.anySchedule(reported)) << "the conflict has a schedule\n" << describe(run) << run.log.str();
        for (std::size_t k : reported) {
          if (run.cp.getConflict(run.cts[k]) != KivCP::ConflictMember) continue;
          std::vector<std::size_t> less(reported);
          less.erase(std::find(less.begin(), less.end(), k));
          EXPECT_TRUE(run.anySchedule(less)) << "c" << k << " is not needed";
        }
      }
}

}  // namespace conflict_refiner_sched
