// The conflict refiner over modelling-layer models: conflicts checked by enumeration of the
// variables' values (the reported set has no solution, dropping any member gives one), the
// candidate and background rules, limits, the log's texts and the untouched main model.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "kiv/modelling.h"
#include "zovp/la/la_model.h"
#include "zovp/refiner/conflict_refiner.h"

namespace {

constexpr KivInt ParamIterationLimit = 61;
constexpr KivInt ParamOnVariables = 64;
constexpr KivInt ParamAlgorithm = 66;
constexpr KivInt ParamDefinition = 102;
constexpr KivInt ParamTimeLimit = 1012;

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
               {ParamTimeLimit, 0, " ! ConflictRefinerTimeLimit = 0\n"}};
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

}  // namespace
