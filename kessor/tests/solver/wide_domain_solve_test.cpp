// Global constraints over a variable as wide as the integers go: the constraint is posted while the
// variable spans the whole range, then bounds added after it bring the variable back to a small
// box; every solution must be the enumeration's over the small boxes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "random_cp_models.h"
#include "sweep_seeds.h"

namespace wide_domain_solve {

using namespace random_cp_models;

constexpr KivInt Widest = 9007199254740991;
constexpr double Inf = std::numeric_limits<double>::infinity();
// The fail statuses of a search that ended by itself and of one that a limit stopped.
constexpr KivInt FailStatusExhausted = 13;
constexpr KivInt FailStatusLimit = 14;

// The variables a constraint reads, in the order of its description.
std::vector<int> varsOf(const Constraint& c) {
  std::vector<int> out;
  for (const Term& t : c.terms) out.push_back(t.var);
  for (const Term& t : c.second) out.push_back(t.var);
  if (c.kind == Kind::Element || c.kind == Kind::VarElement) {
    out.push_back(c.index);
    out.push_back(static_cast<int>(c.value));
  }
  if (c.kind == Kind::Pack && c.value >= 0) out.push_back(static_cast<int>(c.value));
  return out;
}

struct Case {
  const char* name;
  Kind kind;
};

const Case cases[] = {{"count", Kind::Count},           {"all-different", Kind::AllDiff},
                      {"element", Kind::Element},       {"element of variables", Kind::VarElement},
                      {"table", Kind::Table},           {"forbidden table", Kind::ForbiddenTable},
                      {"distribute", Kind::Distribute}, {"all-min-distance", Kind::AllMinDistance},
                      {"sequence", Kind::Sequence},     {"pack", Kind::Pack},
                      {"inverse", Kind::Inverse},       {"lex", Kind::Lex}};

// Every family at the given level (Default leaves them at their defaults).
void setLevels(KivCP& cp, KivNum level) {
  for (KivInt id : {ZovParamAllDiffInferenceLevel, ZovParamDistributeInferenceLevel, ZovParamCountInferenceLevel,
                    ZovParamSequenceInferenceLevel, ZovParamAllMinDistanceInferenceLevel, ZovParamElementInferenceLevel,
                    ZovParamCountDifferentInferenceLevel})
    cp.setParameterValue(id, level);
}

// The model with variable wide over the widest range, its constraint of the case first, the
// others after, then the bounds of the variable's box: every solution, at most 100000.
std::set<Values> solveWide(const Model& m, std::size_t first, int wide, KivNum level) {
  Built b;
  for (std::size_t i = 0; i < m.boxes.size(); ++i) {
    const bool w = static_cast<int>(i) == wide;
    b.vars.add(KivIntVar(b.env, w ? -Widest : static_cast<KivInt>(m.boxes[i].first),
                         w ? Widest : static_cast<KivInt>(m.boxes[i].second)));
  }
  b.model.add(b.vars);
  addConstraint(b, m.constraints[first]);
  for (std::size_t i = 0; i < m.constraints.size(); ++i)
    if (i != first) addConstraint(b, m.constraints[i]);
  b.model.add(b.vars[wide] >= static_cast<KivNum>(m.boxes[static_cast<std::size_t>(wide)].first));
  b.model.add(b.vars[wide] <= static_cast<KivNum>(m.boxes[static_cast<std::size_t>(wide)].second));
  b.cp = KivCP(b.env);
  b.cp.setParameterValue(ZovParamLogVerbosity, ZovValueQuiet);
  b.cp.setParameterValue(ZovParamWorkers, 1);
  b.cp.setParameterValue(ZovParamPresolve, ZovValueOff);
  setLevels(b.cp, level);
  b.cp.getImpl()->extract(b.model.getImpl());
  std::set<Values> found;
  b.cp.startNewSearch();
  while (found.size() <= 100000 && b.cp.next()) {
    Values x;
    for (KivInt i = 0; i < b.vars.getSize(); ++i)
      x.push_back(static_cast<std::int64_t>(b.cp.getValue(KivNumVar(b.vars[i]))));
    found.insert(x);
  }
  b.cp.endSearch();
  return found;
}

// For each kind, rich models that hold a constraint of that kind, each variable of it made wide in
// turn, at the default and the extended levels: four models of each kind from seed 1, or with
// KIV_SWEEP_SEEDS=first:count count models of each kind from seed first.
TEST(WideDomainSolve, GlobalConstraintsOverTheWidestVariableAgreeWithEnumeration) {
  const auto [firstSeed, wanted] = sweepSeeds(1, 4);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::uint32_t models = 0;
    for (std::uint64_t seed = firstSeed; seed < firstSeed + 1000ull * wanted && models < wanted; ++seed) {
      Model m = randomModel(seed, Draw::Rich);
      m.objective = 0;
      m.cost.clear();
      std::size_t first = m.constraints.size();
      for (std::size_t i = 0; i < m.constraints.size() && first == m.constraints.size(); ++i)
        if (m.constraints[i].kind == c.kind) first = i;
      if (first == m.constraints.size()) continue;
      ++models;
      SCOPED_TRACE("seed " + std::to_string(seed) + "\n" + describe(m));
      const std::set<Values> expected = enumerate(m).solutions;
      std::set<int> tried;
      for (int wide : varsOf(m.constraints[first])) {
        if (!tried.insert(wide).second) continue;
        for (KivNum level : {KivNum{ZovValueDefault}, KivNum{ZovValueExtended}}) {
          SCOPED_TRACE("variable " + std::to_string(wide) + " wide, level " + std::to_string(level));
          EXPECT_EQ(solveWide(m, first, wide, level), expected);
        }
      }
    }
    EXPECT_EQ(models, wanted);
  }
}

// A linear constraint of the row's terms: lo <= row <= hi.
Constraint linearOf(std::vector<Term> terms, Sense sense, double lo, double hi) {
  Constraint c;
  c.terms = std::move(terms);
  c.sense = sense;
  c.lo = lo;
  c.hi = hi;
  return c;
}

// What a search of a model answered: every solution (at most 1000), the fail status at its end, the
// log's termination line and the whole log.
struct Answer {
  std::set<Values> solutions;
  KivInt failStatus;
  std::string termination;
  std::string log;
};

// Half the widest range: a sum of two variables over it stays within the integers of the engine.
constexpr KivInt HalfWidest = Widest / 2;

// How the model is searched after its explicit extraction: a search begun and run to its end, one
// solve, or one propagation.
enum class Road { Search, Solve, Propagate };

// The model over its boxes, with the boxes of the listed variables widened to [-reach, reach] (half
// the widest range unless given), in the search setting, by the road given.
Answer solveIn(const Model& m, const std::vector<int>& wide, KivInt type, KivInt workers, KivInt mode, KivInt presolve,
               double timeLimit = Inf, Road road = Road::Search, KivInt reach = HalfWidest) {
  std::ostringstream log;
  Built b;
  for (std::size_t i = 0; i < m.boxes.size(); ++i) {
    const bool w = std::find(wide.begin(), wide.end(), static_cast<int>(i)) != wide.end();
    b.vars.add(KivIntVar(b.env, w ? -reach : static_cast<KivInt>(m.boxes[i].first),
                         w ? reach : static_cast<KivInt>(m.boxes[i].second)));
  }
  b.model.add(b.vars);
  for (const Constraint& c : m.constraints) addConstraint(b, c);
  b.cp = KivCP(b.env);
  b.cp.getImpl()->setOut(log);
  b.cp.setParameterValue(ZovParamLogVerbosity, ZovValueTerse);
  b.cp.setParameterValue(ZovParamSearchType, static_cast<KivNum>(type));
  b.cp.setParameterValue(ZovParamWorkers, static_cast<KivNum>(workers));
  b.cp.setParameterValue(ZovParamParallelMode, static_cast<KivNum>(mode));
  b.cp.setParameterValue(ZovParamPresolve, static_cast<KivNum>(presolve));
  b.cp.setParameterValue(ZovParamTimeLimit, timeLimit);
  b.cp.getImpl()->extract(b.model.getImpl());
  Answer answer;
  const auto record = [&] {
    Values x;
    for (KivInt i = 0; i < b.vars.getSize(); ++i)
      x.push_back(static_cast<std::int64_t>(b.cp.getValue(KivNumVar(b.vars[i]))));
    answer.solutions.insert(x);
  };
  if (road == Road::Search) {
    b.cp.startNewSearch();
    while (answer.solutions.size() <= 1000 && b.cp.next()) record();
    b.cp.endSearch();
  } else if (road == Road::Solve) {
    if (b.cp.solve()) record();
  } else if (b.cp.getImpl()->propagate()) {
    answer.solutions.insert({});
  }
  answer.failStatus = b.cp.getImpl()->getFailStatus();
  answer.log = log.str();
  const std::size_t at = answer.log.find(" ! Search terminated");
  if (at != std::string::npos) answer.termination = answer.log.substr(at, answer.log.find('\n', at) - at);
  return answer;
}

// Pairs of linear constraints without a common solution whose bounds reasoning only trades unit
// steps: each is at its own fixed point and gives back by one the bound that the other moved by
// one, so over wide domains the propagation would move a bound by one a round across 2^53
// values (the two bounds of x + y are one range of one row, which fails at once). The last pair
// only meets once the search has fixed x1 and x2 (x0 + x3 == -1 against x0 + x3 == -2). Over the
// small boxes the solutions are the enumeration's (none); with the listed variables over half the
// widest range the search ends by itself without a solution, for every search type, 1, 2 and 4
// workers, both parallel modes, with and without presolve.
TEST(WideDomainSolve, LinearRowsTradingUnitStepsEndWithoutASolution) {
  struct PairCase {
    const char* name;
    Model model;
    std::vector<int> wide;
  };
  const auto pair = [](std::vector<std::pair<std::int64_t, std::int64_t>> boxes, std::vector<Constraint> rows) {
    Model m;
    m.boxes = std::move(boxes);
    m.constraints = std::move(rows);
    return m;
  };
  const PairCase cases[] = {
      {"x + y == 1, x + y == 2",
       pair({{-3, 3}, {-3, 3}},
            {linearOf({{1, 0}, {1, 1}}, Sense::Eq, 1, 1), linearOf({{1, 0}, {1, 1}}, Sense::Eq, 2, 2)}),
       {0, 1}},
      {"x + y <= 1, x + y >= 3",
       pair({{-3, 3}, {-3, 3}},
            {linearOf({{1, 0}, {1, 1}}, Sense::Le, -Inf, 1), linearOf({{1, 0}, {1, 1}}, Sense::Ge, 3, Inf)}),
       {0, 1}},
      {"x == y + 1, y == x + 1",
       pair({{-3, 3}, {-3, 3}},
            {linearOf({{1, 0}, {-1, 1}}, Sense::Eq, 1, 1), linearOf({{1, 1}, {-1, 0}}, Sense::Eq, 1, 1)}),
       {0, 1}},
      {"x1 - x0 - x3 + 2 x2 == -2, -x0 - x3 == 2",
       pair({{-2, -1}, {-1, 0}, {-1, 2}, {0, 1}}, {linearOf({{1, 1}, {-1, 0}, {-1, 3}, {2, 2}}, Sense::Eq, -2, -2),
                                                   linearOf({{-1, 0}, {-1, 3}}, Sense::Eq, 2, 2)}),
       {0, 3}},
      {"x + y <= 1, -x - y <= -3",
       pair({{-3, 3}, {-3, 3}},
            {linearOf({{1, 0}, {1, 1}}, Sense::Le, -Inf, 1), linearOf({{-1, 0}, {-1, 1}}, Sense::Le, -Inf, -3)}),
       {0, 1}},
      {"x <= y - 1, y <= z - 1, z <= x - 1",
       pair({{-3, 3}, {-3, 3}, {-3, 3}},
            {linearOf({{1, 0}, {-1, 1}}, Sense::Le, -Inf, -1), linearOf({{1, 1}, {-1, 2}}, Sense::Le, -Inf, -1),
             linearOf({{1, 2}, {-1, 0}}, Sense::Le, -Inf, -1)}),
       {0, 1, 2}},
      {"x + y == 1, y + z == 1, x - z == 1",
       pair({{-3, 3}, {-3, 3}, {-3, 3}},
            {linearOf({{1, 0}, {1, 1}}, Sense::Eq, 1, 1), linearOf({{1, 1}, {1, 2}}, Sense::Eq, 1, 1),
             linearOf({{1, 0}, {-1, 2}}, Sense::Eq, 1, 1)}),
       {0, 1, 2}},
  };
  for (const PairCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::set<Values> expected = enumerate(c.model).solutions;
    EXPECT_TRUE(expected.empty());
    const Answer narrow = solveIn(c.model, {}, ZovDepthFirst, 1, 0, ZovValueOff);
    EXPECT_EQ(narrow.solutions, expected);
    EXPECT_EQ(narrow.failStatus, FailStatusExhausted);
    for (KivInt type : {KivInt{ZovDepthFirst}, KivInt{ZovRestart}})
      for (KivInt workers : {1, 2, 4})
        for (KivInt mode : {0, 1}) {
          if (workers == 1 && mode == 1) continue;
          for (KivInt presolve : {KivInt{ZovValueOn}, KivInt{ZovValueOff}}) {
            SCOPED_TRACE("type " + std::to_string(type) + ", " + std::to_string(workers) + " workers, mode " +
                         std::to_string(mode) + ", presolve " + std::to_string(presolve));
            const Answer wide = solveIn(c.model, c.wide, type, workers, mode, presolve);
            EXPECT_TRUE(wide.solutions.empty());
            EXPECT_EQ(wide.failStatus, FailStatusExhausted);
            EXPECT_EQ(wide.termination, " ! Search terminated normally, model has no solution.");
          }
        }
  }
}

// Domains of 2^23 values: a creep across them would end after millions of rounds, and the queue lets
// it run (it ends a creep only over domains a thousand times wider than the rounds it has run).
constexpr KivInt SlowReach = KivInt{1} << 22;

// A creeping pair that no comparison of rows catches (y == |x| + 1 is no linear row of x):
// x == y + 1 with y == |x| + 1 over domains of 2^23 values moves a bound by one a round. The time
// limit stops the propagation: the search ends by the limit, without a solution, on 1 and 2 workers.
TEST(WideDomainSolve, ATimeLimitStopsAPropagationThatCreeps) {
  const Model m = shiftAndAbsolute(3);
  EXPECT_TRUE(enumerate(m).solutions.empty());
  EXPECT_EQ(solveIn(m, {}, ZovDepthFirst, 1, 0, ZovValueOff).failStatus, FailStatusExhausted);
  for (KivInt workers : {1, 2}) {
    SCOPED_TRACE(std::to_string(workers) + " workers");
    const Answer wide = solveIn(m, {0, 1}, ZovDepthFirst, workers, 0, ZovValueOff, 0.3, Road::Search, SlowReach);
    EXPECT_TRUE(wide.solutions.empty());
    EXPECT_EQ(wide.failStatus, FailStatusLimit);
    EXPECT_EQ(wide.termination, " ! Search terminated by limit, no solution found.");
  }
}

// The same creeping pair over the same domains with presolve, whose propagation runs in the explicit
// extraction, and
// without: the extraction is timed as a search is, so the time limit ends its propagation, and the
// search, solve or propagation that follows ends by the limit without a solution. With presolve the
// limit stops the loading (the extraction again under the search's own clock): the log says so,
// whichever road follows. Without, the loading ends and the limit stops the search's propagation;
// a propagation writes no log. On 1, 2 and 4 workers, both parallel modes.
TEST(WideDomainSolve, ATimeLimitStopsAnExtractionWhosePropagationCreeps) {
  const Model m = shiftAndAbsolute(3);
  const std::string notLoaded = " ! Problem could not be loaded within the time limit\n";
  for (Road road : {Road::Search, Road::Solve, Road::Propagate})
    for (KivInt presolve : {KivInt{ZovValueOn}, KivInt{ZovValueOff}})
      for (KivInt workers : {1, 2, 4})
        for (KivInt mode : {0, 1}) {
          if (workers == 1 && mode == 1) continue;
          SCOPED_TRACE("road " + std::to_string(static_cast<int>(road)) + ", presolve " + std::to_string(presolve) +
                       ", " + std::to_string(workers) + " workers, mode " + std::to_string(mode));
          const Answer wide = solveIn(m, {0, 1}, ZovDepthFirst, workers, mode, presolve, 0.3, road, SlowReach);
          EXPECT_TRUE(wide.solutions.empty());
          EXPECT_EQ(wide.failStatus, FailStatusLimit);
          if (presolve == ZovValueOn) {
            EXPECT_EQ(wide.log.find(" ! Search terminated"), std::string::npos) << wide.log;
            EXPECT_EQ(wide.log.find(notLoaded), wide.log.rfind(notLoaded)) << "written twice\n" << wide.log;
            EXPECT_NE(wide.log.find(notLoaded), std::string::npos) << wide.log;
          } else if (road != Road::Propagate) {
            EXPECT_EQ(wide.termination, " ! Search terminated by limit, no solution found.") << wide.log;
          }
        }
}

// Remainders and quotients whose bounds reasoning over wide domains moves a bound by one or a few a
// round without reaching a row that the comparison of linear rows reads: 2 % (x / (x / 3)) <= 0 (a
// quotient of 3 to 5), and x % y == y (the remainder below the divisor in magnitude) with holes in
// both domains. Over the small boxes the solutions are the enumeration's; over
// the widened domains the propagation that creeps ends, as a limit ends it: the search ends, by
// itself or by that limit, and every solution it gives holds. For 1, 2 and 4 workers, both
// parallel modes, with and without presolve.
TEST(WideDomainSolve, RemaindersAndQuotientsThatCreepEnd) {
  const auto var = [](int v) { return Node{Op::Var, v, {}, {}}; };
  const auto expression = expressionOf;
  const auto notEqual = [](int v, std::int64_t value) {
    Constraint c;
    c.kind = Kind::NotEqual;
    c.index = v;
    c.value = value;
    return c;
  };
  const Constraint remainderIsDivisor =
      expression({var(0), var(1), {Op::Mod, 0, {0, 1}, {}}, {Op::Sum, 0, {2, 1}, {1, -1}}}, 0, 0);
  struct CreepCase {
    const char* name;
    std::vector<std::pair<std::int64_t, std::int64_t>> boxes;
    std::vector<Constraint> constraints;
    std::vector<int> wide;
  } cases[] = {
      {"2 % (x / (x / 3)) <= 0",
       {{-7, 7}},
       {expression({var(0), {Op::DivByConst, 3, {0}, {}}, {Op::Div, 0, {0, 1}, {}}, {Op::ConstMod, 2, {2}, {}}}, -Inf,
                   0)},
       {0}},
      {"x % y == y, x != 0, y != 0, y != 2",
       {{-4, 4}, {-4, 4}},
       {remainderIsDivisor, notEqual(0, 0), notEqual(1, 0), notEqual(1, 2)},
       {0, 1}},
  };
  for (const CreepCase& c : cases) {
    SCOPED_TRACE(c.name);
    Model m;
    m.boxes = c.boxes;
    m.constraints = c.constraints;
    const Answer narrow = solveIn(m, {}, ZovDepthFirst, 1, 0, ZovValueOff);
    EXPECT_EQ(narrow.solutions, enumerate(m).solutions);
    EXPECT_EQ(narrow.failStatus, FailStatusExhausted);
    for (KivInt workers : {1, 2, 4})
      for (KivInt mode : {0, 1}) {
        if (workers == 1 && mode == 1) continue;
        for (KivInt presolve : {KivInt{ZovValueOn}, KivInt{ZovValueOff}}) {
          SCOPED_TRACE(std::to_string(workers) + " workers, mode " + std::to_string(mode) + ", presolve " +
                       std::to_string(presolve));
          const Answer wide = solveIn(m, c.wide, ZovDepthFirst, workers, mode, presolve);
          EXPECT_TRUE(wide.failStatus == FailStatusExhausted || wide.failStatus == FailStatusLimit) << wide.failStatus;
          for (const Values& x : wide.solutions)
            for (const Constraint& k : m.constraints) EXPECT_TRUE(holds(k, x)) << describe({x}, 1);
        }
      }
  }
}

}  // namespace wide_domain_solve
