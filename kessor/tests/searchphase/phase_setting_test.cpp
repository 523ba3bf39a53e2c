// Search phases given to the solver handle: set on the solver, cleared, or given to one solve or
// search; each takes effect at the next search, also after the model was extracted and searched.
// The solutions of a depth-first search come in the order of a brute-force enumeration in the
// phase's variable order, values from the largest down.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "kiv/modelling.h"
#include "zovp/searchphase/search_api.h"
#include "zovp/solver/cp.h"
#include "zovp/solver/solver.h"

namespace {

constexpr KivInt PhaseSettingParamSearchType = 13;
constexpr KivInt PhaseSettingDepthFirst = 24;
constexpr KivInt PhaseSettingParamWorkers = 25;

using Assignment = std::vector<KivInt>;

// x, y, z in 0..9 with x + y + z == 15 (and, on demand, a fourth variable w in 0..3 that only a
// phase names).
struct PhaseSetting : ::testing::Test {
  KivEnv env;
  KivModel model{env};
  KivCP cp{env};
  KivIntVarArray x{env, 0};
  KivIntVar w{env, 0, 3, "w"};

  PhaseSetting() {
    for (const char* name : {"x", "y", "z"}) x.add(KivIntVar(env, 0, 9, name));
    model.add(x[0] + x[1] + x[2] == 15);
    cp.setParameterValue(PhaseSettingParamSearchType, PhaseSettingDepthFirst);
    cp.setParameterValue(PhaseSettingParamWorkers, 1);
    cp.getImpl()->extract(model.getImpl());
  }
  ~PhaseSetting() override {
    cp.end();
    env.end();
  }

  // The phase over the variables in the order of the indexes, each set to its largest value first.
  KivSearchPhase phase(const std::vector<int>& order) {
    KivIntVarArray vars(env, 0);
    for (int i : order) vars.add(x[i]);
    return KivSearchPhase(env, vars, KivIntVarChooser(KivSelectSmallest(KivVarIndex(env, vars))),
                          KivIntValueChooser(KivSelectLargest(KivValue(env))));
  }
  KivSearchPhaseArray phases(const std::vector<int>& order) {
    KivSearchPhaseArray array(env, 0);
    array.add(phase(order));
    return array;
  }
  Assignment current() {
    Assignment a;
    for (KivInt i = 0; i < 3; ++i) a.push_back(static_cast<KivInt>(cp.getValue(KivNumVar(x[i]))));
    return a;
  }
  // Every solution of a search the function starts, in the order found.
  template <class Start>
  std::vector<Assignment> enumerate(Start start) {
    std::vector<Assignment> found;
    start();
    while (cp.next()) found.push_back(current());
    cp.endSearch();
    return found;
  }
  std::vector<Assignment> enumerate() {
    return enumerate([&] { cp.startNewSearch(); });
  }
};

// The solutions of x + y + z == 15 over 0..9, ordered as a search in the variable order with the
// largest values first visits them.
std::vector<Assignment> expectedOrder(const std::vector<int>& order) {
  std::vector<Assignment> all;
  for (KivInt a = 0; a <= 9; ++a)
    for (KivInt b = 0; b <= 9; ++b)
      for (KivInt c = 0; c <= 9; ++c)
        if (a + b + c == 15) all.push_back({a, b, c});
  std::sort(all.begin(), all.end(), [&](const Assignment& l, const Assignment& r) {
    for (int i : order)
      if (l[i] != r[i]) return l[i] > r[i];
    return false;
  });
  return all;
}

TEST_F(PhaseSetting, PhasesChangedAfterTheModelWasSearchedDriveTheNextSearch) {
  // A first search extracts and searches without phases.
  ASSERT_TRUE(cp.solve());
  const std::vector<Assignment> unphased = enumerate();
  ASSERT_EQ(unphased.size(), expectedOrder({0, 1, 2}).size());
  const std::set<Assignment> all(unphased.begin(), unphased.end());
  EXPECT_EQ(all.size(), unphased.size());

  const std::vector<std::vector<int>> orders = {{0, 1, 2}, {2, 1, 0}, {1, 2, 0}};
  for (const std::vector<int>& order : orders) {
    cp.setSearchPhases(phases(order));
    ASSERT_TRUE(cp.solve());
    EXPECT_EQ(current(), expectedOrder(order).front()) << order[0] << order[1] << order[2];
    EXPECT_EQ(enumerate(), expectedOrder(order)) << order[0] << order[1] << order[2];
  }
  EXPECT_EQ(expectedOrder({0, 1, 2}).front(), (Assignment{9, 6, 0}));

  // One phase set alone, then none: the search is the unphased one again.
  cp.setSearchPhases(phase({2, 0, 1}));
  EXPECT_EQ(enumerate(), expectedOrder({2, 0, 1}));
  cp.clearSearchPhases();
  EXPECT_EQ(enumerate(), unphased);
}

TEST_F(PhaseSetting, PhasesOfOneSearchStandInForTheSolversOwnForThatSearchOnly) {
  cp.setSearchPhases(phases({2, 1, 0}));
  ASSERT_TRUE(cp.solve());
  EXPECT_EQ(current(), (Assignment{0, 6, 9}));
  // The call's phase, one or in an array, for that solve or search alone.
  ASSERT_TRUE(cp.solve(phase({0, 1, 2})));
  EXPECT_EQ(current(), (Assignment{9, 6, 0}));
  ASSERT_TRUE(cp.solve(phases({1, 0, 2})));
  EXPECT_EQ(current(), expectedOrder({1, 0, 2}).front());
  EXPECT_EQ(enumerate([&] { cp.startNewSearch(phases({1, 2, 0})); }), expectedOrder({1, 2, 0}));
  // The solver's own phase comes back.
  ASSERT_TRUE(cp.solve());
  EXPECT_EQ(current(), (Assignment{0, 6, 9}));
  EXPECT_EQ(enumerate(), expectedOrder({2, 1, 0}));
}

TEST_F(PhaseSetting, AVariableOnlyANewPhaseNamesIsSearchedAndAModelIsNeeded) {
  ASSERT_TRUE(cp.solve());
  KivIntVarArray extra(env, 0);
  extra.add(w);
  cp.setSearchPhases(KivSearchPhase(env, extra, KivIntVarChooser(KivSelectSmallest(KivDomainSize(env))),
                                    KivIntValueChooser(KivSelectLargest(KivValue(env)))));
  ASSERT_TRUE(cp.solve());
  EXPECT_EQ(cp.getValue(KivNumVar(w)), 3);
  KivInt counted = 0;
  cp.startNewSearch();
  while (cp.next()) ++counted;
  cp.endSearch();
  EXPECT_EQ(counted, 4 * static_cast<KivInt>(expectedOrder({0, 1, 2}).size()));

  // Phases given to a solver without model.
  KivCP bare(env);
  std::string message = "<nothing raised>";
  try {
    bare.solve(phase({0, 1, 2}));
  } catch (const KivErrorNoModel& e) {
    message = e.getMessage();
  }
  EXPECT_EQ(message, "No model specified");
  EXPECT_THROW(bare.startNewSearch(phases({0})), KivErrorNoModel);
  bare.end();
  EXPECT_THROW(KivCP().setSearchPhases(phases({0})), KivCP::EmptyHandle);
  EXPECT_THROW(KivCP().clearSearchPhases(), KivCP::EmptyHandle);
}

}  // namespace
