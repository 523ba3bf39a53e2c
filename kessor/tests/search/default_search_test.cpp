// The default search over engine models: strategy building, choosers and their selection rules,
// completion strategies, phase goals, the portfolio, impacts, and whole searches run by the default
// goal alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <numeric>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"
#include "zovp/constraints/arith/comparisons.h"
#include "zovp/constraints/arith/distance.h"
#include "zovp/constraints/arith/int_sum.h"
#include "zovp/constraints/cardinality/all_diff.h"
#include "zovp/vars/int_views.h"

namespace {

// Each test gets a fresh environment, solver and manager, and works on the engine directly.
// Variables and constraints go onto the manager, prepare takes a ZovSearchSetup (decision
// variables, phases, degrees), and the goals made afterwards are run by solve, by startNewSearch
// or through countSolutions. The tests then compare the solutions, names or counters with figures
// worked out by hand or by enumeration. Members are built in the order they are declared, and each
// one below reads the one above it: cp needs env, s needs cp, and m and ds need s.
struct DefaultSearch : ::testing::Test {
  KivEnv env;
  KivCP cp{env};
  KivCPI* s = cp.getImpl();
  ZovManagerI* m = s->getManager();
  ZovDefaultSearch* ds = s->getDefaultSearch();
  // Runs before each test body, so that variables and constraints are made with the manager
  // already out of edit mode.
  DefaultSearch() { m->leaveEditMode(); }
  // The solver was built on the environment, so it is ended first and env last.
  ~DefaultSearch() override {
    cp.end();
    env.end();
  }
  // Position i of v becomes index i of the engine array, so the indexes returned by the choosers
  // can be read as positions in the test's own list.
  ZovIntVarPtrArray array(const std::vector<ZovKSRIntVarI*>& v) {
    return ZovMakeIntVarArray(m, static_cast<std::int64_t>(v.size()), v.data());
  }
  // Both bounds belong to the domain: var(0, 2) has three values and var(7, 7) is fixed from the
  // start.
  ZovKSRIntVarI* var(std::int64_t lo, std::int64_t hi) { return ZovKSRIntVar(m, lo, hi).getImpl(); }
  // Prepares over the variables with no phase, then counts the default goal's solutions.
  std::int64_t countDefault(const std::vector<ZovKSRIntVarI*>& vars) {
    ZovSearchSetup setup;
    setup.decisionVars = vars;
    // The setup has to be handed over before the goal is made, because the default goal is built
    // over the variables that prepare received. A later prepare replaces them.
    ds->prepare(setup);
    return countSolutions(*m, ds->makeDefaultGoal());
  }
  // Walks the strategies in their own order and skips those that do not apply under the current
  // parameters and objective, so an expected list checks both the order and the applicability.
  std::vector<std::string> strategyNames() {
    std::vector<std::string> names;
    for (const auto& st : ds->getCompletionStrategies())
      if (st->isApplicable()) names.emplace_back(st->getName());
    return names;
  }
};

// A goal that appends its tag to a record when it runs.
struct TagGoal : ZovKSRGoalI {
  TagGoal(ZovManagerI* m, std::vector<int>* record, int tag) : ZovKSRGoalI(m), record(record), tag(tag) {}
  // Returning no further goal means success. The record is a plain vector outside the engine's
  // state, so what is appended stays there even when the search backtracks.
  ZovKSRGoalI* execute() override {
    record->push_back(tag);
    return nullptr;
  }
  std::vector<int>* record;
  int tag;
};

// With arrays of lengths 3 and 2, the longer one gives the number of goals, 3, and goal i takes
// element i modulo the length of each array. Goal 2 therefore takes element 2 of the first and
// element 2 mod 2 = 0 of the second, and records 12 then 20.
TEST_F(DefaultSearch, StrategyBuilderCombinesPhaseGoalsModuloTheirLengths) {
  std::vector<int> record;
  auto tag = [&](int t) -> ZovKSRGoalI* { return m->make<TagGoal>(m, &record, t); };
  std::vector<std::vector<ZovKSRGoalI*>> arrays = {{tag(10), tag(11), tag(12)}, {tag(20), tag(21)}};
  std::vector<ZovKSRGoalI*> goals = ZovCombinePhaseGoals(m, arrays);
  ASSERT_EQ(goals.size(), 3u);
  const std::vector<std::vector<int>> expected = {{10, 20}, {11, 21}, {12, 20}};
  for (std::size_t i = 0; i < goals.size(); ++i) {
    // All the tag goals write to the same record, so it is emptied before each run. Otherwise goal
    // 1 would show 10, 20, 11, 21.
    record.clear();
    EXPECT_TRUE(m->solve(goals[i], true));
    EXPECT_EQ(record, expected[i]) << i;
  }
  // With no phase at all there is still one goal to run, not an empty list.
  EXPECT_EQ(ZovCombinePhaseGoals(m, {}).size(), 1u);
}

// The product is cut to a whole number but grows by at least one when the factor is above 1: 100 *
// 1.15 falls just under 115 in doubles and gives 114, while 2 * 1.15 = 2.3 gives 3 and not 2. Zero
// stays 0 and a factor of 1 keeps 5. A negative limit, or a product past the top such as 2^52 * 4,
// gives 2^53 - 2.
TEST_F(DefaultSearch, ScaleLimit) {
  struct Case {
    std::int64_t value;
    double factor;
    std::int64_t expected;
  };
  const Case cases[] = {{-1, 2.0, 9007199254740990},
                        {std::int64_t{1} << 52, 4.0, 9007199254740990},
                        {100, 1.15, 114},
                        {114, 1.15, 131},
                        {0, 3.0, 0},
                        {2, 1.15, 3},
                        {6, 1.15, 7},
                        {7, 1.15, 8},
                        {3, 1.41, 4},
                        {5, 1.0, 5},
                        {1, 1.4, 2}};
  for (const Case& c : cases) EXPECT_EQ(ZovDefaultSearch::scaleLimit(c.value, c.factor), c.expected) << c.value;
}

TEST_F(DefaultSearch, ObjectiveGapIsInfiniteWithoutObjective) {
  ds->prepare(ZovSearchSetup{});
  EXPECT_EQ(ds->getObjectiveGap(), std::numeric_limits<double>::infinity());
}

TEST_F(DefaultSearch, DefaultGoalWithoutVariablesIsTrue) {
  ds->prepare(ZovSearchSetup{});
  ZovKSRGoalI* g = ds->makeDefaultGoal();
  EXPECT_EQ(countSolutions(*m, g), 1);
  // The counter can be compared with zero because the fixture makes a new manager for each test.
  EXPECT_EQ(m->getNumberOfChoicePoints(), 0);
}

// Degrees are read by variable: each decision variable's own (the first when it is listed twice),
// zero for a variable not among them, and for all once a new preparation brings no degrees.
TEST_F(DefaultSearch, DegreesAreFoundByVariable) {
  std::mt19937 random(7);
  // The same search object is prepared again in each round, and the round number is part of each
  // degree, so a degree left over from the round before would not match.
  for (int round = 0; round < 3; ++round) {
    std::vector<ZovKSRIntVarI*> vars;
    for (int i = 0; i < 200; ++i) vars.push_back(var(0, 3));
    // Shuffled so that the place in the list does not follow the order in which the variables were
    // created; a lookup that relied on that order would give wrong degrees.
    std::shuffle(vars.begin(), vars.end(), random);
    ZovSearchSetup setup;
    setup.decisionVars = vars;
    // The variable at 17 is listed again at index 200. Its degrees are then 51 + round and 600 +
    // round, and the loop below expects the first of them.
    setup.decisionVars.push_back(vars[17]);
    for (std::size_t i = 0; i < setup.decisionVars.size(); ++i)
      setup.degrees.push_back(static_cast<std::int64_t>(i * 3 + round));
    ZovKSRIntVarI* outsider = var(0, 3);
    ds->prepare(setup);
    for (std::size_t i = 0; i < vars.size(); ++i)
      EXPECT_EQ(ds->getDegree(vars[i]), static_cast<std::int64_t>(i * 3 + round));
    EXPECT_EQ(ds->getDegree(outsider), 0);
    // The variables stay in the setup and the degrees alone are dropped: the earlier degrees must
    // not survive the new preparation.
    setup.degrees.clear();
    ds->prepare(setup);
    EXPECT_EQ(ds->getDegree(vars[5]), 0);
  }
}

TEST_F(DefaultSearch, SearchIsGenerateGivesAPlainGenerate) {
  s->setInternalParameterValue(ZovParamSearchIsGenerate, 1);
  for (double type : {24.0, 26.0}) {
    s->setParameterValue(ZovParamSearchType, type);
    ZovSearchSetup setup;
    setup.decisionVars = {var(0, 2), var(0, 1)};
    ds->prepare(setup);
    std::ostringstream os;
    // The goal is printed and its text searched, since the class of the goal is what matters: the
    // default search's own goal must not appear in it.
    os << *ds->makeDefaultGoal();
    EXPECT_EQ(os.str().find("ZovDefaultSearchGoalInternalBis"), std::string::npos);
    // A second goal is made for the count, which must be 3 x 2 = 6 with no constraint posted.
    EXPECT_EQ(countSolutions(*m, ds->makeDefaultGoal()), 6);
  }
}

// ---- selection rules ---------------------------------------------------------------------------

std::vector<double> keptScores(KivCPI* s, std::vector<double> scores, double number, std::int32_t kind) {
  // The candidates are indexes into the scores. The selection moves the kept ones to the front of
  // c and returns how many they are; since it may also reorder the scores it is given, the kept
  // indexes are read against the untouched copy.
  std::vector<std::int64_t> c(scores.size());
  for (std::size_t i = 0; i < c.size(); ++i) c[i] = static_cast<std::int64_t>(i);
  std::vector<double> original = scores;
  std::int64_t k = ZovSelectByRule(s, c.data(), scores.data(), static_cast<std::int64_t>(c.size()), number, kind);
  std::vector<double> kept;
  for (std::int64_t i = 0; i < k; ++i) kept.push_back(original[static_cast<std::size_t>(c[i])]);
  // The order among the kept candidates is not part of the rule, so both sides are compared
  // sorted.
  std::sort(kept.begin(), kept.end());
  return kept;
}

// Lower scores are better. The relative tolerance widens by the size of the best score whatever
// its sign: from -10 with 0.1 the limit is -9, so -8.9 is dropped, and from 10 it is 11. The
// absolute one adds the number itself, 2 + 1 = 3. A fraction of 0.3 over ten scores keeps three, a
// count of 3 keeps the three lowest, and the last case's kind 9 keeps none.
TEST_F(DefaultSearch, ToleranceRules) {
  struct Case {
    std::vector<double> scores;
    double number;
    std::int32_t kind;
    std::vector<double> kept;
  };
  const Case cases[] = {
      {{-8.9, -10, -9, -9.5}, 0.1, ZovRelativeTolerance, {-10, -9.5, -9}},
      {{11.5, 10, 11, 10.5}, 0.1, ZovRelativeTolerance, {10, 10.5, 11}},
      {{3, 2, 2, 4}, 0, ZovAbsoluteTolerance, {2, 2}},
      {{3, 2, 2.5, 4}, 1, ZovAbsoluteTolerance, {2, 2.5, 3}},
      {{7, 1, 9, 3, 5, 2, 8, 4, 6, 0}, 0.3, ZovFraction, {0, 1, 2}},
      {{7, 1, 9, 3, 5}, 3, ZovCount, {1, 3, 5}},
      {{7, 1}, 1, 9, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(keptScores(s, c.scores, c.number, c.kind), c.kept) << c.number;
}

TEST_F(DefaultSearch, CountRuleWithFractionKeepsTwoOrThree) {
  std::set<std::size_t> sizes;
  // The same input is given 40 times because a count of 2.5 keeps two candidates on some calls and
  // three on others; the set must contain both sizes and no other.
  for (int i = 0; i < 40; ++i) sizes.insert(keptScores(s, {5, 4, 3, 2, 1, 0}, 2.5, ZovCount).size());
  EXPECT_EQ(sizes, (std::set<std::size_t>{2, 3}));
}

// The count selection keeps the k smallest scores, checked against a sort.
TEST_F(DefaultSearch, CountSelectionAgainstSort) {
  std::mt19937 gen(7);
  for (int round = 0; round < 300; ++round) {
    // Between 2 and 13 scores with just six possible values, so ties are frequent, and k runs from
    // 1 up to the whole list.
    const int n = 2 + static_cast<int>(gen() % 12);
    std::vector<double> scores(static_cast<std::size_t>(n));
    for (double& x : scores) x = static_cast<double>(gen() % 6);
    const std::int64_t k = 1 + static_cast<std::int64_t>(gen() % static_cast<unsigned>(n));
    std::vector<std::int64_t> c(scores.size());
    for (std::size_t i = 0; i < c.size(); ++i) c[i] = static_cast<std::int64_t>(i);
    // The selection gets a copy to work on, because the original scores are needed afterwards to
    // read the kept indexes.
    std::vector<double> s2 = scores;
    ASSERT_EQ(ZovSelectCount(c.data(), s2.data(), 0, n, k), k);
    std::vector<double> kept, sorted = scores;
    for (std::int64_t i = 0; i < k; ++i) kept.push_back(scores[static_cast<std::size_t>(c[i])]);
    std::sort(kept.begin(), kept.end());
    std::sort(sorted.begin(), sorted.end());
    // Scores are compared, not indexes: when several candidates tie at the k-th place, whichever
    // of them is kept gives the same sorted list.
    sorted.resize(static_cast<std::size_t>(k));
    EXPECT_EQ(kept, sorted) << round;
  }
}

// ---- choosers ----------------------------------------------------------------------------------

TEST_F(DefaultSearch, LargestDomainSizeKeepsTiesThenLowestIndex) {
  ds->prepare(ZovSearchSetup{});
  // The domain sizes are 3, 6, 4, 6 and 1. Indexes 1 and 3 tie for the largest, and the lower
  // index is the one expected.
  ZovIntVarPtrArray v = array({var(0, 2), var(0, 5), var(0, 3), var(1, 6), var(0, 0)});
  ZovFilterList<ZovKSRVarFilterI> list;
  // The false asks for the largest score, where true asks for the smallest. An absolute tolerance
  // of 0 keeps exact ties alone.
  list.append(m, ZovMakeVarFilter(s, "DomainSize", false, 0, ZovAbsoluteTolerance));
  ZovVarChooserI chooser(s, nullptr, v, ZovMakeFixedFirstFilter(s, v), list);
  EXPECT_EQ(chooser.choose(), 1);
  ZovValueChooserI values(s, nullptr, v, ZovFilterList<ZovKSRValueFilterI>{});
  // With no value filter to rank them, the choice is the smallest value of the domain, which is 1
  // for the variable over 1..6.
  EXPECT_EQ(values.chooseValue(3), 1);
  // An unknown evaluator name gives a null filter, not an exception, so a caller has to test the
  // result before appending it to a list.
  EXPECT_EQ(ZovMakeVarFilter(s, "NoSuchEvaluator", true, 0, 0), nullptr);
}

// The smallest domain size within a tolerance, over arrays of 0-1 variables (open and fixed) and
// wider ones: the chooser takes the lowest index among the sizes within the tolerance of the best,
// computed here from the bounds.
TEST_F(DefaultSearch, SmallestDomainSizeOverZeroOneVariables) {
  ds->prepare(ZovSearchSetup{});
  struct Case {
    const char* name;
    std::vector<std::pair<std::int64_t, std::int64_t>> bounds;
    std::int32_t kind;
    double tolerance;
  };
  const Case cases[] = {
      {"open 0-1 only", {{0, 1}, {0, 1}, {0, 1}}, ZovRelativeTolerance, 0.001},
      {"fixed ones first", {{1, 1}, {0, 0}, {0, 1}, {0, 1}}, ZovAbsoluteTolerance, 0},
      {"a wider one first", {{0, 4}, {0, 1}, {0, 1}}, ZovRelativeTolerance, 0.001},
      {"a wider one within the tolerance", {{0, 2}, {0, 1}, {0, 1}}, ZovAbsoluteTolerance, 1.5},
      {"a fixed wide one", {{3, 3}, {0, 1}, {0, 1}}, ZovAbsoluteTolerance, 0},
      {"a count rule", {{0, 1}, {0, 1}, {0, 1}}, ZovCount, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<ZovKSRIntVarI*> vars;
    for (const auto& [lo, hi] : c.bounds) vars.push_back(var(lo, hi));
    // The first pass finds the smallest size among the open variables; the second takes the first
    // open variable within the tolerance of it. For sizes 3, 2, 2 and an absolute tolerance of
    // 1.5, the limit is 3.5 and index 0 wins although it is the widest. For 5, 2, 2 and a relative
    // 0.001, the limit is 2.002 and index 1 wins.
    std::int64_t expected = -1, best = 0;
    for (std::size_t i = 0; i < c.bounds.size(); ++i) {
      const std::int64_t size = c.bounds[i].second - c.bounds[i].first + 1;
      // This line must come before the next one: while expected is still negative no open variable
      // has been met, so the first one sets best whatever its size.
      if (size > 1 && (expected < 0 || size < best)) best = size;
      if (size > 1 && expected < 0) expected = static_cast<std::int64_t>(i);
    }
    for (std::size_t i = 0; i < c.bounds.size(); ++i) {
      const std::int64_t size = c.bounds[i].second - c.bounds[i].first + 1;
      // The count case also goes through the relative formula. Its number 1 makes the limit 2 * (1
      // + 1) = 4, which admits all three variables, so index 0 is expected, as when one candidate
      // is kept.
      const double limit = c.kind == ZovAbsoluteTolerance ? static_cast<double>(best) + c.tolerance
                                                          : static_cast<double>(best) * (1 + c.tolerance);
      if (size > 1 && static_cast<double>(size) <= limit) {
        expected = static_cast<std::int64_t>(i);
        break;
      }
    }
    ZovIntVarPtrArray v = array(vars);
    ZovFilterList<ZovKSRVarFilterI> list;
    list.append(m, ZovMakeVarFilter(s, "DomainSize", true, c.tolerance, c.kind));
    ZovVarChooserI chooser(s, nullptr, v, ZovMakeFixedFirstFilter(s, v), list);
    EXPECT_EQ(chooser.choose(), expected);
  }
}

// The default rule over 0-1 variables (the smallest domain within a tolerance, then a random draw)
// draws its choice from the first filter's list directly: the same choices, from the same random
// numbers, as the same rule scored through an evaluator, which lists the candidates and runs both
// filters, as the variables get fixed in every order.
TEST_F(DefaultSearch, DefaultRuleOverZeroOneVariablesDrawsAsTheFiltersDo) {
  ds->prepare(ZovSearchSetup{});
  // Gives the same score as the DomainSize evaluator, but through a custom evaluator. This keeps
  // the second chooser off the direct draw, as the check on drawsAmongOpen below confirms.
  struct Size : ZovCustomVarEvalI {
    ZovIntVarPtrArray vars;
    double eval(KivCPI*, const void*, std::int64_t i) override { return static_cast<double>(vars[i]->getSize()); }
  };
  struct Case {
    const char* name;
    std::int64_t n;
    std::int32_t kind;
    double tolerance;
  };
  const Case cases[] = {
      {"absolute tolerance", 12, ZovAbsoluteTolerance, 0},
      {"relative tolerance", 12, ZovRelativeTolerance, 0.001},
      {"two variables", 2, ZovAbsoluteTolerance, 0},
      {"one variable", 1, ZovAbsoluteTolerance, 0},
  };
  std::mt19937 gen(2027);
  for (const Case& c : cases) {
    for (int round = 0; round < 20; ++round) {
      SCOPED_TRACE(std::string(c.name) + " round " + std::to_string(round));
      // The variables are made and fixed inside a state of their own, which is popped at the end
      // of the round. The inner block closes first, so the choosers and filter lists are gone
      // before that state is.
      m->pushState();
      {
        std::vector<ZovKSRIntVarI*> vars;
        for (std::int64_t i = 0; i < c.n; ++i) vars.push_back(var(0, 1));
        ZovIntVarPtrArray v = array(vars);
        // The filter receives the address of this evaluator, so it is declared ahead of the
        // choosers and lives as long as they do.
        Size size;
        size.vars = v;
        ZovFilterList<ZovKSRVarFilterI> rule, scored;
        rule.append(m, ZovMakeVarFilter(s, "DomainSize", true, c.tolerance, c.kind));
        rule.append(m, ZovMakeRandomVarFilter(s));
        scored.append(m, ZovMakeCustomVarFilter(s, &size, true, c.tolerance, c.kind));
        scored.append(m, ZovMakeRandomVarFilter(s));
        ZovVarChooserI direct(s, nullptr, v, ZovMakeFixedFirstFilter(s, v), rule);
        ZovVarChooserI general(s, nullptr, v, ZovMakeFixedFirstFilter(s, v), scored);
        EXPECT_TRUE(direct.drawsAmongOpen);
        EXPECT_FALSE(general.drawsAmongOpen);
        // Fix the variables one or two at a time in a random order, choosing after each step.
        std::vector<std::int64_t> order(static_cast<std::size_t>(c.n));
        std::iota(order.begin(), order.end(), std::int64_t{0});
        std::shuffle(order.begin(), order.end(), gen);
        std::size_t next = 0;
        for (;;) {
          const KivInt seed = static_cast<KivInt>(gen() % 100000);
          // Both choosers draw from the manager's one generator. Setting it to the same seed
          // before each call gives them the same numbers, so equal answers mean that they list the
          // open variables in the same order and draw in the same way.
          m->getRandom()->reSeed(seed);
          const std::int64_t a = direct.choose();
          m->getRandom()->reSeed(seed);
          const std::int64_t b = general.choose();
          EXPECT_EQ(a, b);
          // The index of the variable being worked on is back at -1 once a choice has been made.
          EXPECT_EQ(ds->currentVarIndex, -1);
          // All the variables are fixed at this point, so both choosers have to answer -1. The
          // check stands after the two calls so that this last state is tried too.
          if (next == order.size()) {
            EXPECT_EQ(a, -1);
            break;
          }
          ASSERT_GE(a, 0);
          EXPECT_FALSE(vars[static_cast<std::size_t>(a)]->isFixed());
          // Fixes one or two variables in the shuffled order, whichever index the choosers have
          // just returned, so the open ones end up scattered over the array. Each index stands
          // once in the order and no constraint links the variables, so setValue always meets an
          // open one.
          for (std::size_t k = gen() % 2 == 0 ? 1 : 2; k > 0 && next < order.size(); --k)
            vars[static_cast<std::size_t>(order[next++])]->setValue(static_cast<std::int64_t>(gen() % 2));
        }
      }
      m->popState();
    }
  }
}

// An answer of -1 means that no variable is left to choose, which is an error while one is still
// open. With two variables the valid indexes are 0 and 1, so 2 and -2 both count as out of range.
TEST_F(DefaultSearch, CustomVarChooserChecks) {
  struct Fixed : ZovCustomVarChooserI {
    std::int64_t answer;
    explicit Fixed(std::int64_t a) : answer(a) {}
    std::int64_t choose(KivCPI*, const void*) override { return answer; }
  };
  ZovIntVarPtrArray v = array({var(0, 2), var(0, 3)});
  struct Case {
    std::int64_t answer;
    const char* message;
  };
  const Case cases[] = {
      {-1, "KivInt KivIntVarChooser::choose(...) : unfixed variables remains while the function return -1"},
      {2, "KivInt KivIntVarChooser::choose(...) : index returned is outside of range"},
      {-2, "KivInt KivIntVarChooser::choose(...) : index returned is outside of range"},
  };
  for (const Case& c : cases) {
    Fixed custom(c.answer);
    ZovVarChooserI chooser(s, nullptr, v, &custom);
    try {
      chooser.choose();
      // Reached only if choose returned normally, which for these three answers is a failure of
      // the test.
      ADD_FAILURE() << c.answer;
    } catch (const KivCP::Exception& e) {
      EXPECT_STREQ(e.getMessage(), c.message);
      EXPECT_EQ(e.getCode(), -1);
    }
    // The index has to be reset on the way out by exception as well, or a later evaluator call
    // could see a variable left over from the failed choice.
    EXPECT_EQ(ds->currentVarIndex, -1);
  }
  Fixed one(1);
  EXPECT_EQ(ZovVarChooserI(s, nullptr, v, &one).choose(), 1);
}

// ---- completion strategies ---------------------------------------------------------------------

TEST_F(DefaultSearch, CompletionStrategyNamesAndApplicability) {
  ds->prepare(ZovSearchSetup{});
  EXPECT_EQ(strategyNames(), (std::vector<std::string>{"Std-", "Impact", "Random", "DomainMin-", "DomainMax+"}));
  // New parameter values are followed by a new prepare before the names are read, since the
  // strategies are looked at as of the last preparation.
  s->setParameterValue(ZovParamSearchType, ZovMultiPoint);
  s->setInternalParameterValue(ZovParamRestartUseExtraPropagationImpactGoal, 1);
  ds->prepare(ZovSearchSetup{});
  EXPECT_EQ(strategyNames(), (std::vector<std::string>{"Std-", "DomReduct-"}));
  s->setParameterValue(ZovParamSearchType, ZovDepthFirst);
  // Parameters set earlier in the test remain set; only the search type changes back. The names
  // are therefore looked up one by one and not compared as a whole list.
  s->setInternalParameterValue(ZovParamRestartUseExtraOrderGoal, 1);
  ds->prepare(ZovSearchSetup{});
  std::vector<std::string> names = strategyNames();
  EXPECT_NE(std::find(names.begin(), names.end(), "Std- /NoRandom"), names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), "Impact /NoRandom"), names.end());

  ZovCompletionStrategy* standard = ds->getCompletionStrategies().front().get();
  // The two fields are set by hand, and appendModifiers then turns them into suffixes: randomized
  // at 0 gives /NoRandom and reversed at 1 gives /Reverse, in that order.
  standard->randomized = 0;
  standard->reversed = 1;
  standard->appendModifiers();
  EXPECT_STREQ(standard->getName(), "Std- /NoRandom /Reverse");
}

TEST_F(DefaultSearch, ObjectiveStrategiesNeedAnObjective) {
  ZovKSRIntVarI* x = var(0, 5);
  ZovKSRIntExpI* criteria[] = {x};
  // The objective is a local object of which the solver is given the address, so it is detached
  // again at the end of the test, before it goes out of scope and the fixture shuts the solver
  // down.
  ZovKSRObjective objective(m, ZovKSRObjective::Simple, 1, 1, criteria, nullptr);
  s->setObjective(&objective);
  ds->prepare(ZovSearchSetup{});
  // Having an objective adds Obj- and Obj+ right after Impact and leaves the order of the others
  // as it was.
  EXPECT_EQ(strategyNames(),
            (std::vector<std::string>{"Std-", "Impact", "Obj-", "Obj+", "Random", "DomainMin-", "DomainMax+"}));
  s->setObjective(nullptr);
}

// A value chooser ordering by the value itself, smallest first, then drawing at random: its choice
// equals what scoring every listed value under the rule gives (the smallest value when the rule
// keeps it alone or keeps none, else one of the kept values), near the limits of exact scores too.
TEST_F(DefaultSearch, SmallestValueItselfAgainstScoringEveryValue) {
  ds->prepare(ZovSearchSetup{});
  // This is 2^52, from which on doubles have no fractions. Exact + 0.49 rounds back to Exact, and
  // just below it Exact - 3 + 0.49 rounds to Exact - 2.5. In both cases the limit admits the
  // lowest value alone, which is what the cases around it expect.
  constexpr std::int64_t Exact = std::int64_t{1} << 52;
  struct Case {
    std::int64_t lo, hi;
    double number;
    std::int32_t kind;
    double randomProportion;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Over 2..9 an absolute 0.49 or 0.5 keeps 2 alone, 1 keeps 2 and 3, and 2.5 keeps 2, 3 and 4.
  // With -1 the limit is 1, and with NaN every comparison is false, so nothing is kept and the
  // smallest value is expected all the same. Over 5..9 the relative 0.1 gives a limit of 5.5, and
  // the count of 2 keeps 5 and 6.
  const Case cases[] = {
      {0, 1, 0.001, ZovAbsoluteTolerance, 0},
      {-7, 3, 0, ZovAbsoluteTolerance, 0},
      {2, 9, 0.49, ZovAbsoluteTolerance, 0},
      {2, 9, 0.5, ZovAbsoluteTolerance, 0},
      {2, 9, 1, ZovAbsoluteTolerance, 0},
      {2, 9, 2.5, ZovAbsoluteTolerance, 0},
      {2, 9, -1, ZovAbsoluteTolerance, 0},
      {2, 9, nan, ZovAbsoluteTolerance, 0},
      {Exact - 3, Exact, 0.49, ZovAbsoluteTolerance, 0},
      {-Exact, -Exact + 4, 0.001, ZovAbsoluteTolerance, 0},
      {Exact, Exact + 5, 0.49, ZovAbsoluteTolerance, 0},
      {5, 9, 0.1, ZovRelativeTolerance, 0},
      {5, 9, 2, ZovCount, 0},
      {0, 30, 0.001, ZovAbsoluteTolerance, 0.5},
      {0, 20000, 0.001, ZovAbsoluteTolerance, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.lo << ".." << c.hi << " " << c.number << " kind " << c.kind);
    ZovIntVarPtrArray v = array({var(c.lo, c.hi)});
    ZovFilterList<ZovKSRValueFilterI> list;
    ZovKSRValueFilterI* first = ZovMakeValueFilter(s, "ValueItself", true, c.number, c.kind);
    first->randomProportion = c.randomProportion;
    list.append(m, first);
    list.append(m, ZovMakeRandomValueFilter(s));
    ZovValueChooserI chooser(s, nullptr, v, list);
    const std::int64_t chosen = chooser.chooseValue(0);
    ASSERT_GE(chosen, c.lo);
    ASSERT_LE(chosen, c.hi);
    // When a proportion of the choices is random, or the domain is very wide, the test asks only
    // that the value lies within the bounds.
    if (c.hi - c.lo > 10000 || c.randomProportion > 0) continue;
    // The rule's own scores over the whole domain.
    std::vector<double> scores;
    for (std::int64_t x = c.lo; x <= c.hi; ++x) scores.push_back(static_cast<double>(x));
    const double best = scores.front();
    std::vector<std::int64_t> kept;
    for (std::int64_t x = c.lo; x <= c.hi; ++x) {
      const double score = static_cast<double>(x);
      // Restates the rule independently of the engine. The relative form can multiply the best
      // score directly because the one relative case has a positive best, 5.
      const bool keep = c.kind == ZovAbsoluteTolerance   ? score <= best + c.number
                        : c.kind == ZovRelativeTolerance ? score <= (1 + c.number) * best
                                                         : x < c.lo + static_cast<std::int64_t>(c.number);
      if (keep) kept.push_back(x);
    }
    // Covers one kept value and none at all: in both cases there is nothing to draw among.
    if (kept.size() <= 1) {
      EXPECT_EQ(chosen, c.lo);
      continue;
    }
    // Several kept: the random filter draws among them.
    std::set<std::int64_t> drawn;
    // chooseValue leaves the variable open, so it can be asked again and again. With two kept
    // values, a fair draw would give the same one 60 times with a chance of 1 in 2^59.
    for (int i = 0; i < 60; ++i) drawn.insert(chooser.chooseValue(0));
    EXPECT_GT(drawn.size(), 1u);
    for (std::int64_t x : drawn) EXPECT_NE(std::find(kept.begin(), kept.end(), x), kept.end()) << x;
  }
}

TEST_F(DefaultSearch, RandomFilterFollowsRandomizeStrategies) {
  ZovIntVarPtrArray v = array({var(0, 3), var(0, 3)});
  for (double randomize : {1.0, 0.0}) {
    s->setInternalParameterValue(ZovParamRandomizeStrategies, randomize);
    ds->prepare(ZovSearchSetup{});
    ZovVarChooserI* chooser = ds->getCompletionStrategies().front()->makeVarChooser(v);
    ZovValueChooserI* values = ds->getCompletionStrategies().front()->makeValueChooser(v);
    // A standard chooser has one scoring filter and, while strategies are randomized, a random
    // filter behind it to settle what is kept. Setting the parameter to 0 drops the second from
    // both choosers and leaves the strategy's name unchanged.
    EXPECT_EQ(chooser->filters.size, randomize != 0 ? 2 : 1);
    EXPECT_EQ(values->filters.size, randomize != 0 ? 2 : 1);
    EXPECT_STREQ(ds->getCompletionStrategies().front()->getName(), "Std-");
  }
}

TEST_F(DefaultSearch, PhaseGoalsAreNamedByPhaseAndStrategy) {
  ZovIntVarPtrArray v = array({var(0, 3), var(0, 3)});
  ds->prepare(ZovSearchSetup{});
  // A phase without choosers gets one goal for each applicable strategy. Neither phase of this
  // test is given a name, and the phase part of each goal's name reads as a question mark.
  ZovEnginePhase open;
  open.vars = v;
  std::vector<std::string> names;
  for (ZovKSRGoalI* g : ds->makePhaseGoals(open)) names.emplace_back(g->getName());
  EXPECT_EQ(names,
            (std::vector<std::string>{"(?-Std-)", "(?-Impact)", "(?-Random)", "(?-DomainMin-)", "(?-DomainMax+)"}));
  ZovEnginePhase user = open;
  // With both choosers supplied there is nothing left for the strategies to decide, so the phase
  // yields a single goal.
  user.varChooser = ds->getCompletionStrategies().front()->makeVarChooser(v);
  user.valueChooser = ds->getCompletionStrategies().front()->makeValueChooser(v);
  std::vector<ZovKSRGoalI*> goals = ds->makePhaseGoals(user);
  ASSERT_EQ(goals.size(), 1u);
  EXPECT_STREQ(goals[0]->getName(), "(?-[User strategy])");
}

// ---- phase goals -------------------------------------------------------------------------------

// A depth-first search runs only the first goal of each phase and makes no other; the restart and
// multi-point searches keep one goal per applicable strategy. The depth-first search still reaches
// every solution of a chain of disequalities over 0..2 (3 x 2^3 = 24).
TEST_F(DefaultSearch, DepthFirstMakesOnlyTheFirstGoalOfEachPhase) {
  const struct {
    double type;
    std::vector<std::string> names;
  } cases[] = {
      {ZovDepthFirst, {"(?-Std-)"}},
      {ZovRestart, {"(?-Std-)", "(?-Impact)", "(?-Random)", "(?-DomainMin-)", "(?-DomainMax+)"}},
  };
  std::vector<ZovKSRIntVarI*> x;
  for (int i = 0; i < 4; ++i) x.push_back(var(0, 2));
  // The chain is posted once, and both cases and the final count work on these same four
  // variables; just the preparation is repeated.
  for (int i = 0; i + 1 < 4; ++i) m->add(ZovKSRNeq(x[static_cast<std::size_t>(i)], x[static_cast<std::size_t>(i + 1)]));
  for (const auto& c : cases) {
    s->setParameterValue(ZovParamSearchType, c.type);
    ZovSearchSetup setup;
    setup.decisionVars = x;
    ds->prepare(setup);
    std::vector<std::string> names;
    for (const std::vector<ZovKSRGoalI*>& goals : ds->getPhaseGoalArrays())
      for (ZovKSRGoalI* g : goals) names.emplace_back(g->getName());
    EXPECT_EQ(names, c.names) << c.type;
  }
  // The last case left the restart type set, so the depth-first type has to be put back before the
  // solutions are counted.
  s->setParameterValue(ZovParamSearchType, ZovDepthFirst);
  EXPECT_EQ(countDefault(x), 24);
}

// The impact estimator (and with it the demons on every decision variable) of a depth-first search
// with the automatic setting exists only when a chooser of the goals it runs reads impacts; the
// solutions of a chain of disequalities over 0..2 are all reached in every case (3 x 2^3 = 24).
TEST_F(DefaultSearch, DepthFirstMeasuresImpactsOnlyWhereTheyAreRead) {
  std::vector<ZovKSRIntVarI*> x;
  for (int i = 0; i < 4; ++i) x.push_back(var(0, 2));
  for (int i = 0; i + 1 < 4; ++i) m->add(ZovKSRNeq(x[static_cast<std::size_t>(i)], x[static_cast<std::size_t>(i + 1)]));
  enum Phase { None, ImpactChoosers, StandardChoosers };
  const struct {
    double type, measures, useStandard;
    Phase phase;
    bool estimator;
  } cases[] = {
      {ZovDepthFirst, -1, 1, None, false},
      {ZovDepthFirst, -1, 1, StandardChoosers, false},
      {ZovDepthFirst, -1, 1, ImpactChoosers, true},
      {ZovDepthFirst, -1, 0, None, true},
      {ZovDepthFirst, 1, 1, None, true},
      {ZovDepthFirst, 0, 1, ImpactChoosers, false},
      {ZovRestart, -1, 1, None, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "type " << c.type << " measures " << c.measures << " standard "
                                      << c.useStandard << " phase " << c.phase);
    // All three parameters are set in each case, because the solver is shared by the whole loop
    // and would otherwise keep the values of the case before.
    s->setParameterValue(ZovParamSearchType, c.type);
    s->setParameterValue(ZovParamImpactMeasures, c.measures);
    s->setInternalParameterValue(ZovParamRestartUseStandard, c.useStandard);
    ZovSearchSetup setup;
    setup.decisionVars = x;
    if (c.phase != None) {
      // Preparing an empty setup makes the strategies available, so that choosers can be taken
      // from them for the phase. The preparation that is actually tested comes afterwards, once
      // the phase is in the setup.
      ds->prepare(ZovSearchSetup{});
      ZovIntVarPtrArray v = array(x);
      // The strategy is picked by its position in the list, and the assertion on the next line
      // makes sure that positions 0 and 1 still hold the two names meant.
      const std::size_t strategy = c.phase == ImpactChoosers ? 1 : 0;
      ASSERT_STREQ(ds->getCompletionStrategies()[strategy]->getName(), c.phase == ImpactChoosers ? "Impact" : "Std-");
      ZovEnginePhase p;
      p.vars = v;
      p.varChooser = ds->getCompletionStrategies()[strategy]->makeVarChooser(v);
      p.valueChooser = ds->getCompletionStrategies()[strategy]->makeValueChooser(v);
      setup.phases = {p};
    }
    ds->prepare(setup);
    // With the automatic setting, -1, depth first has an estimator when the phase brings impact
    // choosers or when the standard strategy is switched off. The setting 1 forces one and 0
    // forbids it, even when the choosers read impacts.
    EXPECT_EQ(ds->getImpactEstimator() != nullptr, c.estimator);
    if (c.type == static_cast<double>(ZovDepthFirst)) {
      EXPECT_EQ(countSolutions(*m, ds->makeDefaultGoal()), 24);
    }
  }
}

TEST_F(DefaultSearch, FixedPhaseSucceedsWithoutChoicePoint) {
  // Both variables are fixed when they are made, so the phase goal has nothing to branch on: one
  // solution and no choice point.
  ZovIntVarPtrArray v = array({var(3, 3), var(1, 1)});
  ds->prepare(ZovSearchSetup{});
  ZovEnginePhase p;
  p.vars = v;
  EXPECT_EQ(countSolutions(*m, ds->makePhaseGoals(p).front()), 1);
  EXPECT_EQ(m->getNumberOfChoicePoints(), 0);
}

TEST_F(DefaultSearch, DecisionKindOtherThanOneSplitsTheDomain) {
  // Answers with a bound in place of a value to try. The kind goes back through the reference, and
  // 2 makes the phase goal split the domain at the returned value: for 0..7 that is (0 + 7) / 2 =
  // 3, so 0..3 is searched first and 4..7 after it.
  struct Split : ZovValueChooserI {
    Split(KivCPI* s, ZovIntVarPtrArray v) : ZovValueChooserI(s, nullptr, v, ZovFilterList<ZovKSRValueFilterI>{}) {}
    std::int64_t chooseDecision(std::int64_t i, std::int64_t& kind) override {
      kind = 2;
      return (vars[i]->getMin() + vars[i]->getMax()) / 2;
    }
  };
  ZovKSRIntVarI* x = var(0, 7);
  ZovIntVarPtrArray v = array({x});
  ds->prepare(ZovSearchSetup{});
  // The goal is given the addresses of the two local choosers, so both must outlive the search,
  // which is ended before the test returns.
  Split split(s, v);
  ZovFilterList<ZovKSRVarFilterI> none;
  ZovVarChooserI chooser(s, nullptr, v, ZovMakeFixedFirstFilter(s, v), none);
  ZovKSRSearchI* search = m->startNewSearch(m->make<ZovSearchPhaseGoalI>(s, v, &chooser, &split));
  std::vector<std::int64_t> order;
  while (search->next()) order.push_back(x->getValue());
  search->end();
  EXPECT_EQ(order, (std::vector<std::int64_t>{0, 1, 2, 3, 4, 5, 6, 7}));
  // Bisection: 7 choice points for 8 leaves, none of them tries a value directly.
  EXPECT_EQ(m->getNumberOfChoicePoints(), 7);
}

// A member that fails forever: a binary tree of failing leaves, recording the fails at its start.
struct DefaultSearchEndlessGoal : ZovKSRGoalI {
  DefaultSearchEndlessGoal(ZovManagerI* m, std::vector<std::int64_t>* starts) : ZovKSRGoalI(m), starts(starts) {}
  ZovKSRGoalI* execute() override {
    starts->push_back(manager_->getNumberOfFails());
    // A tree of depth 40 has 2^40 failing leaves, far more than the fail limits in the test allow,
    // so it is always the limit that ends a run and not the end of the tree.
    return m_tree(40);
  }
  ZovKSRGoalI* m_tree(int depth) {
    // The children are made when their parent runs and not in advance, so the tree is never built
    // whole.
    struct Node : ZovKSRGoalI {
      Node(ZovManagerI* m, int d) : ZovKSRGoalI(m), d(d) {}
      ZovKSRGoalI* execute() override {
        if (d == 0) manager_->fail();
        return ZovOrWithLabel(manager_->make<Node>(manager_, d - 1), manager_->make<Node>(manager_, d - 1), nullptr);
      }
      int d;
    };
    return manager_->make<Node>(manager_, depth);
  }
  std::vector<std::int64_t>* starts;
};

TEST_F(DefaultSearch, PortfolioGrowsItsLimitEveryCycle) {
  std::vector<std::int64_t> starts;
  // Three members, a first limit of 100, a growth factor of 1.15 and three cycles give 3 x 3 = 9
  // starts, all written to the one record.
  ZovKSRGoalI* members[] = {m->make<DefaultSearchEndlessGoal>(m, &starts),
                            m->make<DefaultSearchEndlessGoal>(m, &starts),
                            m->make<DefaultSearchEndlessGoal>(m, &starts)};
  std::int64_t cell = 1;
  EXPECT_FALSE(m->solve(ZovMakePortfolio(m, members, 3, 100, 1.15, 3, &cell), true));
  // The cell keeps its 1 when limits ended the runs, and goes to 0 when a member has explored its
  // whole space.
  EXPECT_EQ(cell, 1);
  ASSERT_EQ(starts.size(), 9u);
  // The length of a run is the number of fails between two starts. Nine starts give eight
  // differences; the last run has no start after it and is not measured.
  std::vector<std::int64_t> runs;
  for (std::size_t i = 0; i + 1 < starts.size(); ++i) runs.push_back(starts[i + 1] - starts[i]);
  // Each run spends its limit and one more failure closing it.
  const std::vector<std::int64_t> limits = {100, 100, 100, 114, 114, 114, 131, 131};
  ASSERT_EQ(runs.size(), limits.size());
  for (std::size_t i = 0; i < runs.size(); ++i) {
    EXPECT_GE(runs[i], limits[i]) << i;
    EXPECT_LE(runs[i], limits[i] + 2) << i;
  }
}

TEST_F(DefaultSearch, PortfolioFailsWhenAMemberExhaustsItsSpace) {
  ZovKSRIntVarI* x = var(0, 3);
  // Takes each of the four values of x and fails after it. The space is used up after a handful of
  // fails, well under the limit of 100, which proves that no solution exists, so the portfolio
  // stops without trying again.
  ZovKSRGoalI* failing = ZovAnd(ZovKSRInstantiate(x), ZovGoalFail(m));
  ZovKSRGoalI* members[] = {failing, failing};
  std::int64_t cell = 1;
  EXPECT_FALSE(m->solve(ZovMakePortfolio(m, members, 2, 100, 1.15, -1, &cell), true));
  EXPECT_EQ(cell, 0);
}

TEST_F(DefaultSearch, FloatCheck) {
  // A count of 0 succeeds, and the null array is fine with it.
  EXPECT_TRUE(m->solve(ZovMakeCheckFloatGoal(m, nullptr, 0), true));
  ZovKSRFloatExpI* fixed[] = {ZovKSRFloatVar(m, 0.5, 0.5)};
  EXPECT_TRUE(m->solve(ZovMakeCheckFloatGoal(m, fixed, 1), true));
  // Holds the fixed variable again beside an open one over 0.5..0.75, so one open variable among
  // fixed ones is enough for the exception.
  ZovKSRFloatExpI* open[] = {fixed[0], ZovKSRFloatVar(m, 0.5, 0.75)};
  ZovKSRSearchI* search = m->startNewSearch(ZovMakeCheckFloatGoal(m, open, 2));
  try {
    search->next();
    ADD_FAILURE();
  } catch (const KivCP::Exception& e) {
    EXPECT_STREQ(e.getMessage(), "There is at least one non-fixed floating-point variable");
    EXPECT_EQ(e.getCode(), -1);
  }
  // The search is ended after the exception too, since next threw without finishing it.
  search->end();
}

TEST_F(DefaultSearch, RestartAssignmentPrefersTheStoredValue) {
  const std::int64_t domain[] = {3, 5, 9, 12};
  ZovKSRIntVarI* x = ZovKSRIntVar(m, ZovIntValues{domain, 4}).getImpl();
  ZovKSRIntVarI* y = var(0, 9);
  // Holds one preferred value per variable, in the order of the array: 9 for x, which its domain
  // of four values contains, and 4 for y.
  const std::int64_t preferred[] = {9, 4};
  ZovKSRSearchI* search = m->startNewSearch(ZovMakeRestartAssignmentGoal(s, array({x, y}), preferred));
  ASSERT_TRUE(search->next());
  EXPECT_EQ(x->getValue(), 9);
  EXPECT_EQ(y->getValue(), 4);
  search->end();
  // The value 4 is not in the domain {3, 5, 9, 12}, so another has to be taken; 3, 5 and 9 are
  // accepted and 12 is not. The second entry belongs to no variable, as this goal is made over x
  // alone.
  const std::int64_t gone[] = {4, INT64_MIN};
  search = m->startNewSearch(ZovMakeRestartAssignmentGoal(s, array({x}), gone));
  ASSERT_TRUE(search->next());
  EXPECT_TRUE(x->getValue() == 3 || x->getValue() == 5 || x->getValue() == 9) << x->getValue();
  search->end();
}

// ---- impacts -----------------------------------------------------------------------------------

TEST_F(DefaultSearch, ImpactsOfUntriedAndTriedValues) {
  s->setParameterValue(ZovParamImpactMeasures, 1);
  ZovKSRIntVarI* x = var(0, 9);
  ZovKSRIntVarI* y = var(0, 9);
  m->add(ZovKSRNeq(x, y));
  ZovSearchSetup setup;
  setup.decisionVars = {x, y};
  ds->prepare(setup);
  ZovKSRImpactEstimatorI* e = ds->getImpactEstimator();
  ASSERT_NE(e, nullptr);
  // A value that has not been tried is assumed to leave 1e-11 of the space. A value's impact is 1
  // less that share, and a variable's impact is 1 less the sum over its values, ten of them for x.
  EXPECT_DOUBLE_EQ(ds->varImpact(x), 1 - 10 * 1e-11);
  EXPECT_DOUBLE_EQ(ds->valueImpact(x, 3), 1 - 1e-11);
  // y = 4 once by a branch that succeeds, once by one that fails (x is 4 already).
  EXPECT_TRUE(m->solve(ZovKSRSetValue(y, 4), true));
  // Setting x to 4 removes 4 from y through the disequality, so the second goal fails. It still
  // counts as a try of y = 4, which makes two tries and one success.
  EXPECT_FALSE(m->solve(ZovAnd(ZovKSRSetValue(x, 4), ZovKSRSetValue(y, 4)), true));
  EXPECT_EQ(e->record(y).values[4].tries, 2);
  EXPECT_DOUBLE_EQ(ds->valueSuccessRate(y, 4), 0.5);
  EXPECT_DOUBLE_EQ(ds->varSuccessRate(y), 0.5);
  // The success left x with 9 values: 9/100 of the space.
  const double ratio = 9.0 / 100;
  // The failed try adds nothing to the sum, which stays at the 0.09 of the successful one.
  EXPECT_NEAR(e->record(y).values[4].ratioSum, ratio, 1e-12);
  // The sum is averaged over both tries: 0.09 / 2 = 0.045, hence an impact of 0.955.
  EXPECT_NEAR(ds->valueImpact(y, 4), 1 - ratio / 2, 1e-12);
  // The estimate adds up the shares of y's ten values: 0.045 for the one that was tried and 1e-11
  // for each of the nine others.
  EXPECT_NEAR(e->estimate(y), ratio / 2 + 9 * 1e-11, 1e-12);
  // With false the failed try is left out of the average, so the whole 0.09 of the single success
  // counts.
  EXPECT_NEAR(e->valueImpact(y, 4, false), 1 - ratio, 1e-12);
}

// The last-branch records of the registered variables (some twice, in no address order): one
// record a variable, found again by it, none for an unregistered one; the impact of the last
// branch reads the record of its variable; a new registration keeps only its own variables.
TEST_F(DefaultSearch, LastBranchRecordsOfRegisteredVariables) {
  using Record = ZovKSRImpactEstimatorI::LastBranch;
  std::vector<ZovKSRIntVarI*> vars;
  // The upper bounds cycle through 1 to 5, so the domains have 2 to 6 values and a size read from
  // a neighbour's record would usually differ.
  for (int i = 0; i < 40; ++i) vars.push_back(var(0, i % 5 + 1));
  std::vector<ZovKSRIntVarI*> registered = vars;
  registered.push_back(vars[3]);
  registered.push_back(vars[0]);
  std::shuffle(registered.begin(), registered.end(), std::mt19937(116));
  ZovKSRImpactEstimatorI e(ds);
  e.registerVariables(registered);
  const std::uint64_t generation = e.getGeneration();
  std::set<Record*> records;
  for (ZovKSRIntVarI* x : vars) {
    Record* r = e.lastBranchOf(x);
    ASSERT_NE(r, nullptr);
    // A stamp of -1 belongs to no branch, so a new record gives an impact of 0 until a branch
    // writes to it.
    EXPECT_EQ(r->stamp, -1);
    EXPECT_EQ(r->sizeBefore, static_cast<double>(x->getSize()));
    EXPECT_EQ(e.varImpactOfLastBranch(x), 0);
    records.insert(r);
  }
  // Of the 42 variables registered two are repeats, which share the record of their first mention,
  // so there are 40 distinct records.
  EXPECT_EQ(records.size(), vars.size());
  ZovKSRIntVarI* other = var(0, 3);
  EXPECT_EQ(e.lastBranchOf(other), nullptr);
  EXPECT_EQ(e.varImpactOfLastBranch(other), 0);
  // A record of the current branch: x of 6 values had 8 before it.
  ZovKSRIntVarI* x = vars[9];
  ASSERT_EQ(x->getSize(), 6);
  Record* r = e.lastBranchOf(x);
  // A record counts only when its stamp is the number of the current branch. Stamped by hand with
  // 8 values before and 6 now, it gives 1 - 6/8 = 0.25, while vars[8], still at -1, gives 0.
  r->stamp = m->getNumberOfBranches();
  r->sizeBefore = 8;
  EXPECT_DOUBLE_EQ(e.varImpactOfLastBranch(x), 0.25);
  EXPECT_EQ(e.varImpactOfLastBranch(vars[8]), 0);
  // Registering again starts all records afresh, even for x, which was registered before: its
  // stamp is back at -1 and its impact at 0. The changed generation shows that records obtained
  // earlier are out of date.
  e.registerVariables({other, x});
  EXPECT_NE(e.getGeneration(), generation);
  EXPECT_EQ(e.lastBranchOf(vars[8]), nullptr);
  ASSERT_NE(e.lastBranchOf(other), nullptr);
  EXPECT_EQ(e.lastBranchOf(x)->stamp, -1);
  EXPECT_EQ(e.varImpactOfLastBranch(x), 0);
}

// The value records of a variable: made on first use, found again, walked in increasing value
// order from any value on; checked against an ordered map over values drawn in no order (both
// signs, repeats, the ends of the engine range).
TEST(ImpactValueTable, KeepsTheRecordsOfValuesInIncreasingOrder) {
  using Table = ZovKSRImpactEstimatorI::ValueTable;
  std::mt19937_64 random(7);
  for (int round = 0; round < 20; ++round) {
    Table table;
    std::map<std::int64_t, std::int64_t> expected;
    // The two ends of the engine range go in with 40 draws from -30..30, so the table holds
    // distant neighbours as well as dense values, and some values come more than once.
    std::vector<std::int64_t> drawn = {-ZovIntMax, ZovIntMax};
    for (int k = 0; k < 40; ++k) drawn.push_back(static_cast<std::int64_t>(random() % 61) - 30);
    std::shuffle(drawn.begin(), drawn.end(), random);
    for (std::int64_t v : drawn) {
      // Indexing makes the record when the value is new, with its tries at zero, just as the
      // reference map does. The two counts can therefore be compared directly.
      table[v].tries += 1;
      expected[v] += 1;
    }
    ASSERT_EQ(table.size(), expected.size());
    auto it = table.begin();
    for (const auto& [v, tries] : expected) {
      EXPECT_EQ(it->first, v);
      EXPECT_EQ(it->second.tries, tries);
      ++it;
      const Table& constTable = table;
      ASSERT_NE(constTable.find(v), constTable.end());
      EXPECT_EQ(constTable.find(v)->second.tries, tries);
    }
    // Goes two past the drawn values on both sides. Below the smallest of them lowerBound must
    // give that one, and above the largest it must give the record of ZovIntMax.
    for (std::int64_t v = -32; v <= 32; ++v) {
      const Table& constTable = table;
      EXPECT_EQ(constTable.find(v) == constTable.end(), expected.count(v) == 0) << v;
      auto from = constTable.lowerBound(v);
      auto reference = expected.lower_bound(v);
      if (reference == expected.end())
        EXPECT_EQ(from, constTable.end());
      else
        EXPECT_EQ(from->first, reference->first);
    }
  }
}

TEST_F(DefaultSearch, BranchRatioIsTheRemainingFractionOfTheSpace) {
  s->setParameterValue(ZovParamImpactMeasures, 1);
  ZovKSRIntVarI* x = var(0, 3);
  ZovKSRIntVarI* y = var(0, 3);
  m->add(ZovKSREq(x, y));
  ZovSearchSetup setup;
  setup.decisionVars = {x, y};
  ds->prepare(setup);
  // The space is the product of the domain sizes, 4 x 4 = 16, whose log2 is 4. That x == y leaves
  // just four solutions plays no part in it.
  EXPECT_DOUBLE_EQ(ds->searchSpaceLog2(), 4.0);
  EXPECT_TRUE(m->solve(ZovKSRSetValue(x, 2), true));
  // Both variables fixed: 1/16 of the space is left.
  EXPECT_DOUBLE_EQ(ds->getImpactEstimator()->record(x).values[2].ratioSum, 1.0 / 16);
  EXPECT_DOUBLE_EQ(ds->valueImpact(x, 2), 1 - 1.0 / 16);
}

// The search space kept by the impact demons equals the product of the domain sizes counted afresh
// at every node of a whole search and after it: a chain of disequalities over small domains, a sum
// narrowing several domains at once, and a variable listed twice among the decision variables.
TEST_F(DefaultSearch, KeptSearchSpaceEqualsTheDomainSizesAtEveryNode) {
  s->setParameterValue(ZovParamImpactMeasures, 1);
  std::vector<ZovKSRIntVarI*> x;
  // Three domains of 3 values and three of 601: the small ones are soon fixed, while the sum
  // narrows the wide ones many values at a time.
  for (int i = 0; i < 6; ++i) x.push_back(var(0, i < 3 ? 2 : 600));
  for (int i = 0; i + 1 < 6; ++i) m->add(ZovKSRNeq(x[static_cast<std::size_t>(i)], x[static_cast<std::size_t>(i + 1)]));
  m->add(ZovKSRLeCst(ZovKSRIntExp::plus(x[3], x[4]), 700));
  std::vector<ZovKSRIntVarI*> decision = x;
  decision.push_back(x[4]);
  ZovSearchSetup setup;
  setup.decisionVars = decision;
  ds->prepare(setup);
  auto fresh = [&] {
    double sum = 0;
    // Sums the logarithm once per entry of the list, so x[4], listed twice, counts twice. A fixed
    // variable adds log2(1) = 0.
    for (ZovKSRIntVarI* v : decision) sum += std::log2(static_cast<double>(v->getSize()));
    return sum;
  };
  // Checks the kept figure, then branches on the first unbound decision variable's values.
  struct Check : ZovKSRGoalI {
    Check(ZovManagerI* m, ZovDefaultSearch* ds, std::function<double()> fresh, std::int64_t* nodes)
        : ZovKSRGoalI(m), ds(ds), fresh(std::move(fresh)), nodes(nodes) {}
    ZovKSRGoalI* execute() override {
      ++*nodes;
      // The kept figure is a running sum of logarithms and collects rounding errors, hence the
      // tolerance instead of equality.
      EXPECT_NEAR(ds->searchSpaceLog2(), fresh(), 1e-6);
      for (ZovKSRIntVarI* v : ds->getDecisionVars())
        if (!v->isFixed()) {
          // Every third node tries the value after the minimum, so that removals also make holes.
          // If that value is already gone, setting it fails and removing it changes nothing; the
          // next node has another number and takes the minimum, so the search moves on.
          const std::int64_t value = v->getMin() + (*nodes % 3 == 0 ? 1 : 0);
          // The same goal object runs again after the choice and so visits all the nodes. That is
          // why the node count lives outside it, behind a pointer.
          return ZovAnd(ZovOrWithLabel(ZovKSRSetValue(v, value), ZovKSRRemoveValue(v, value), nullptr), this);
        }
      return nullptr;
    }
    ZovDefaultSearch* ds;
    std::function<double()> fresh;
    std::int64_t* nodes;
  };
  EXPECT_NEAR(ds->searchSpaceLog2(), fresh(), 1e-6);
  std::int64_t nodes = 0;
  ZovKSRSearchI* search = m->startNewSearch(m->make<Check>(m, ds, fresh, &nodes));
  std::int64_t solutions = 0;
  while (search->next() && solutions < 200) ++solutions;
  // The search may be stopped at the solution limit, deep in the tree. Ending it has to bring the
  // kept figure back to that of the root, together with the domains.
  search->end();
  EXPECT_GT(nodes, 50);
  EXPECT_NEAR(ds->searchSpaceLog2(), fresh(), 1e-6);
}

// The same over every kind of decision variable: domain variables with holes from the start,
// narrowed several times in one propagation by an all-different at domain consistency and a sum,
// 0-1 variables, a view of a domain variable, variables listed twice (a domain one and a 0-1 one)
// and fixed ones; branching splits domains and removes values from their middles.
TEST_F(DefaultSearch, KeptSearchSpaceFollowsEveryKindOfDecisionVariable) {
  s->setParameterValue(ZovParamImpactMeasures, 1);
  const std::int64_t holes[] = {0, 2, 3, 5, 8, 9};
  std::vector<ZovKSRIntVarI*> x;
  for (int i = 0; i < 4; ++i) x.push_back(ZovKSRIntVar(m, ZovIntValues{holes, 6}).getImpl());
  ZovKSRIntVarI* b0 = var(0, 1);
  ZovKSRIntVarI* b1 = var(0, 1);
  ZovKSRIntVarI* wide = var(0, 40);
  ZovKSRIntVarArray all(m, 4);
  for (int i = 0; i < 4; ++i) all[i] = x[static_cast<std::size_t>(i)];
  m->add(ZovKSRMakeAllDiffWithLevel(all, 3));
  m->add(ZovKSRLeCst(ZovKSRIntExp::plus(x[0], x[1]), 10));
  m->add(ZovKSRNeq(b0, b1));
  m->add(ZovKSRLeCst(ZovKSRIntExp::plus(wide, x[2]), 20));
  // Variables fixed from the start (a one-value domain variable, a 0-1 variable set to 1) sit
  // between the open ones: they keep no size record, and the open ones' records follow them.
  ZovKSRIntVarI* fixedBinary = var(0, 1);
  fixedBinary->setValue(1);
  std::vector<ZovKSRIntVarI*> decision = {
      var(7, 7), x[0], x[1], fixedBinary, x[2], x[3], b0, b1, ZovMakeShiftedVar(wide, 3), wide, x[1], b1};
  ZovSearchSetup setup;
  setup.decisionVars = decision;
  ds->prepare(setup);
  auto fresh = [&] {
    double sum = 0;
    for (ZovKSRIntVarI* v : decision) sum += std::log2(static_cast<double>(v->getSize()));
    return sum;
  };
  // Checks the kept figure; then on the first open variable splits its domain, or removes a value
  // from its middle, by turns.
  struct Check : ZovKSRGoalI {
    Check(ZovManagerI* m, ZovDefaultSearch* ds, std::function<double()> fresh, std::int64_t* nodes)
        : ZovKSRGoalI(m), ds(ds), fresh(std::move(fresh)), nodes(nodes) {}
    ZovKSRGoalI* execute() override {
      ++*nodes;
      EXPECT_NEAR(ds->searchSpaceLog2(), fresh(), 1e-6);
      for (ZovKSRIntVarI* v : ds->getDecisionVars()) {
        if (v->isFixed()) continue;
        // Takes the second value of the domain, whatever holes it has: for {0, 2, 3, 5, 8, 9} that
        // is 2.
        const std::int64_t middle = v->getNextValue(v->getMin());
        // With two values left, the second is also the maximum and there is no middle to speak of,
        // so the variable is set or has the value removed at odd nodes too.
        if (*nodes % 2 == 0 || middle == v->getMax())
          return ZovAnd(ZovOrWithLabel(ZovKSRSetValue(v, middle), ZovKSRRemoveValue(v, middle), nullptr), this);
        // At least three values are left, so min <= half < max and neither side of the split is
        // empty. From 0 to 9 the half is 4: the domain above parts into {0, 2, 3} and {5, 8, 9},
        // although 4 itself is not in it.
        const std::int64_t half = v->getMin() + (v->getMax() - v->getMin()) / 2;
        return ZovAnd(ZovOrWithLabel(ZovKSRAddConstraintSilent(ZovKSRLeCst(v, half)),
                                     ZovKSRAddConstraintSilent(ZovKSRGeCst(v, half + 1)), nullptr),
                      this);
      }
      return nullptr;
    }
    ZovDefaultSearch* ds;
    std::function<double()> fresh;
    std::int64_t* nodes;
  };
  EXPECT_NEAR(ds->searchSpaceLog2(), fresh(), 1e-6);
  std::int64_t nodes = 0;
  ZovKSRSearchI* search = m->startNewSearch(m->make<Check>(m, ds, fresh, &nodes));
  std::int64_t solutions = 0;
  while (search->next() && solutions < 300) ++solutions;
  search->end();
  // Guards the test itself: a model that failed early would compare the two figures at few nodes
  // and prove little.
  EXPECT_GT(solutions, 10);
  EXPECT_GT(nodes, 100);
  EXPECT_NEAR(ds->searchSpaceLog2(), fresh(), 1e-6);
}

// x == y over 0..3: a split of depth d leaves x and y with 4 / 2^d values each.
TEST_F(DefaultSearch, VariableLocalImpactByDepth) {
  s->setParameterValue(ZovParamImpactMeasures, 1);
  ZovKSRIntVarI* x = var(0, 3);
  ZovKSRIntVarI* y = var(0, 3);
  m->add(ZovKSREq(x, y));
  ZovSearchSetup setup;
  setup.decisionVars = {x, y};
  ds->prepare(setup);
  // The impact is 1 less the summed shares of the parts. Depth 0 leaves all 16 pairs; depth 1
  // gives two parts of 2 x 2, so 1 - 8/16 = 0.5; depth 2 gives four parts of 1 x 1, so 1 - 4/16 =
  // 0.75. The depth -1 goes down to the single values and ends at the same 0.75.
  const std::pair<std::int64_t, double> cases[] = {{0, 0.0}, {1, 0.5}, {2, 0.75}, {-1, 0.75}};
  for (auto [depth, impact] : cases) EXPECT_DOUBLE_EQ(ds->varLocalImpact(x, depth), impact) << depth;
  // Measuring must leave no trace in the domain: the splits are undone before varLocalImpact
  // returns.
  EXPECT_EQ(x->getSize(), 4);
  // Only the search to the leaves records successes.
  EXPECT_EQ(ds->getImpactEstimator()->record(x).values[1].tries, 4);
  EXPECT_EQ(ds->getImpactEstimator()->record(x).values[1].successes, 1);
  // Setting x to 2 fixes y as well, which leaves one pair of the 16.
  EXPECT_DOUBLE_EQ(ds->valueLocalImpact(x, 2), 1 - 1.0 / 16);
}

TEST_F(DefaultSearch, DefaultProbeCounts) {
  // The cases stand on both sides of each step: 5 and 6, then 100 and 101.
  const std::pair<std::int64_t, std::int64_t> cases[] = {{2, 1}, {5, 1}, {6, 2}, {100, 2}, {101, 3}, {5000, 3}};
  for (auto [size, probes] : cases) EXPECT_EQ(ZovDefaultProbeCount(size), probes) << size;
}

// x = 2 and x = 3 leave y and z, both in {2, 3} and different, without value: both probes fail.
TEST_F(DefaultSearch, RootProbeFailureRemovesTheValue) {
  s->setParameterValue(ZovParamImpactMeasures, 1);
  ZovKSRIntVarI* x = var(0, 4);
  ZovKSRIntVarI* y = var(2, 3);
  ZovKSRIntVarI* z = var(2, 3);
  m->add(ZovKSRNeq(x, y));
  m->add(ZovKSRNeq(x, z));
  m->add(ZovKSRNeq(y, z));
  ZovSearchSetup setup;
  setup.decisionVars = {x};
  ds->prepare(setup);
  // Posting alone does not find the dead values, because a disequality removes nothing until one
  // of its variables is fixed. It takes a probe to see them.
  ASSERT_EQ(x->getSize(), 5);
  // Probes x with 5, which is also the number of its values. Setting 2 leaves 3 as the only value
  // for both y and z, which must differ; 3 fails in the same way. A value refuted at the root
  // cannot be in a solution, so it is removed for good.
  ds->getImpactEstimator()->initializeImpacts({x}, 5);
  for (std::int64_t v = 0; v <= 4; ++v) EXPECT_EQ(x->isInDomain(v), v != 2 && v != 3) << v;
  EXPECT_EQ(ds->getImpactEstimator()->record(x).values[2].successes, 0);
  EXPECT_EQ(ds->getImpactEstimator()->record(x).values[1].successes, 1);
}

TEST_F(DefaultSearch, DemonsDoNothingWithoutEstimator) {
  s->setParameterValue(ZovParamImpactMeasures, 0);
  ZovSearchSetup setup;
  setup.decisionVars = {var(0, 3)};
  ds->prepare(setup);
  // With the measures switched off there is no estimator to ask: the impact of a variable reads as
  // 0, and the search still finds all four values.
  EXPECT_EQ(ds->getImpactEstimator(), nullptr);
  EXPECT_DOUBLE_EQ(ds->varImpact(setup.decisionVars[0]), 0);
  EXPECT_EQ(countSolutions(*m, ds->makeDefaultGoal()), 4);
}

// ---- whole searches ------------------------------------------------------------------------------

// Counted under the depth-first search, which reaches every solution once.
TEST_F(DefaultSearch, QueensEight) {
  s->setParameterValue(ZovParamSearchType, ZovDepthFirst);
  for (double measures : {-1.0, 0.0, 1.0}) {
    s->setParameterValue(ZovParamImpactMeasures, measures);
    const int n = 8;
    std::vector<ZovKSRIntVarI*> q;
    ZovKSRIntVarArray a(m, n), b(m, n), c(m, n);
    for (int i = 0; i < n; ++i) {
      // Each setting of the measures gets a board of its own on the same manager. The earlier
      // boards stay posted, but they share no variable with the new one and are not among its
      // decision variables.
      q.push_back(var(0, n - 1));
      a[i] = q.back();
      // Two queens share a diagonal when q[i] + i = q[j] + j or q[i] - i = q[j] - j, so making
      // both shifted arrays all different covers the two directions, as the plain array covers the
      // columns.
      b[i] = ZovMakeShiftedVar(q.back(), i);
      c[i] = ZovMakeShiftedVar(q.back(), -i);
    }
    for (ZovKSRIntVarArray* arr : {&a, &b, &c}) m->add(ZovKSRMakeAllDiffWithLevel(*arr, 1));
    EXPECT_EQ(countDefault(q), 92) << measures;
  }
}

ZovKSRIntExpI* weightedSum(ZovManagerI* m, const std::vector<std::pair<ZovKSRIntVarI*, std::int64_t>>& terms) {
  // The array of terms comes from the manager's memory and is handed over to the sum, so it is not
  // freed in this function.
  auto** t = static_cast<ZovKSRIntExpI**>(m->alloc(sizeof(ZovKSRIntExpI*) * terms.size()));
  for (std::size_t i = 0; i < terms.size(); ++i)
    t[i] = terms[i].second == 1 ? terms[i].first : ZovMakeScaledVar(terms[i].first, terms[i].second);
  return m->make<ZovKSRArraySumI>(m, static_cast<std::int64_t>(terms.size()), t);
}

TEST_F(DefaultSearch, MagicSquareThree) {
  std::vector<ZovKSRIntVarI*> x;
  ZovKSRIntVarArray all(m, 9);
  // emplace_back returns the new element, so the one variable goes into the list of decision
  // variables and into the all-different array.
  for (int i = 0; i < 9; ++i) all[i] = x.emplace_back(var(1, 9));
  m->add(ZovKSRMakeAllDiffWithLevel(all, 3));
  const int lines[8][3] = {{0, 1, 2}, {3, 4, 5}, {6, 7, 8}, {0, 3, 6}, {1, 4, 7}, {2, 5, 8}, {0, 4, 8}, {2, 4, 6}};
  // The nine numbers add up to 45 over three rows, so each line must make 15. The eight solutions
  // are the rotations and reflections of a single square.
  for (const auto& l : lines) m->add(ZovKSREqCst(weightedSum(m, {{x[l[0]], 1}, {x[l[1]], 1}, {x[l[2]], 1}}), 15));
  EXPECT_EQ(countDefault(x), 8);
}

// A 0-1 capacity row over 0-1 variables only (the choosers' 0-1 path), and the same row with one
// wider variable among them: the default goal's solutions against every assignment enumerated.
TEST_F(DefaultSearch, CapacityRowOverZeroOneVariablesAgainstEnumeration) {
  s->setParameterValue(ZovParamSearchType, ZovDepthFirst);
  const std::vector<std::int64_t> weights = {3, 5, 2, 7, 4, 6, 1, 5, 3};
  const std::int64_t capacity = 14;
  for (bool wide : {false, true}) {
    for (double measures : {-1.0, 0.0, 1.0}) {
      SCOPED_TRACE(::testing::Message() << "wide " << wide << " measures " << measures);
      s->setParameterValue(ZovParamImpactMeasures, measures);
      std::vector<ZovKSRIntVarI*> x;
      std::vector<std::pair<ZovKSRIntVarI*, std::int64_t>> terms;
      for (std::size_t i = 0; i < weights.size(); ++i) {
        // The wide variable sits in the middle of the row, at index 4, so the choosers meet 0-1
        // variables on both sides of it.
        x.push_back(var(0, wide && i == 4 ? 2 : 1));
        terms.emplace_back(x.back(), weights[i]);
      }
      m->add(ZovKSRLeCst(weightedSum(m, terms), capacity));
      // Counts the assignments apart from the engine: bit i says whether variable i is above zero,
      // and top is the value of variable 4 when its bit is set. In the narrow case top takes the
      // value 1 alone, in the wide one 1 and 2, where it adds 4 or 8 to the load.
      std::int64_t expected = 0;
      const std::int64_t wideTop = wide ? 3 : 2;
      for (std::uint32_t bits = 0; bits < (1u << weights.size()); ++bits)
        for (std::int64_t top = 1; top < wideTop; ++top) {
          std::int64_t load = 0;
          for (std::size_t i = 0; i < weights.size(); ++i)
            if (bits >> i & 1) load += weights[i] * (i == 4 ? top : 1);
          if (load <= capacity) ++expected;
          if (!(bits >> 4 & 1)) break;  // the wide variable at 0 counts once
        }
      EXPECT_EQ(countDefault(x), expected);
    }
  }
}

TEST_F(DefaultSearch, SendMoreMoney) {
  enum { S, E, N, D, M, O, R, Y };
  std::vector<ZovKSRIntVarI*> v;
  ZovKSRIntVarArray all(m, 8);
  // The variables are made in the order of the enumeration, so v[S] to v[Y] can be used by letter
  // from this point on.
  for (int i = 0; i < 8; ++i) all[i] = v.emplace_back(var(0, 9));
  m->add(ZovKSRMakeAllDiffWithLevel(all, 3));
  m->add(ZovKSRNeqCst(v[S], 0));
  m->add(ZovKSRNeqCst(v[M], 0));
  // The two sides are kept as separate sums. E stands twice on the left, as the tens...
  // coefficient 100 of SEND and the unit of MORE, and weightedSum takes a repeated variable as two
  // terms.
  ZovKSRIntExpI* left = weightedSum(
      m, {{v[S], 1000}, {v[E], 100}, {v[N], 10}, {v[D], 1}, {v[M], 1000}, {v[O], 100}, {v[R], 10}, {v[E], 1}});
  ZovKSRIntExpI* right = weightedSum(m, {{v[M], 10000}, {v[O], 1000}, {v[N], 100}, {v[E], 10}, {v[Y], 1}});
  m->add(ZovKSREq(left, right));
  ZovSearchSetup setup;
  setup.decisionVars = v;
  ds->prepare(setup);
  ZovKSRSearchI* search = m->startNewSearch(ds->makeDefaultGoal());
  std::int64_t n = 0;
  while (search->next()) {
    ++n;
    auto number = [&](std::initializer_list<int> digits) {
      std::int64_t r = 0;
      // Reads the digits from left to right: 9, 5, 6, 7 become 9, 95, 956 and 9567. The three
      // numbers checked below agree with each other, as 9567 + 1085 = 10652.
      for (int d : digits) r = r * 10 + v[static_cast<std::size_t>(d)]->getValue();
      return r;
    };
    EXPECT_EQ(number({S, E, N, D}), 9567);
    EXPECT_EQ(number({M, O, R, E}), 1085);
    EXPECT_EQ(number({M, O, N, E, Y}), 10652);
  }
  search->end();
  // Counting the rounds matters as much as the values: without it, a search with no solution at
  // all would pass.
  EXPECT_EQ(n, 1);
}

}  // namespace
