// The conflict refiner over small scheduling models written in QEL with cumul functions of pulses
// and steps, heights at starts and ends, a state function with transition distances, a no-overlap
// under a transition matrix, interval expressions in arithmetic, decision expressions and forall
// instances, under the algorithms, the conflict definitions, workers, parallel modes, lists with
// preferences and budgets: every answer against the enumeration of every schedule.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "../extraction/qel/qel_model_support.h"
#include "../sched/labelled_sched_models.h"
#include "kiv/constraint.h"
#include "kiv/forall.h"
#include "kiv/map.h"
#include "kiv/scheduling/interval_var.h"
#include "sweep_seeds.h"
#include "zovp/kernel/parameter_ids.h"

namespace conflict_refiner_functions {

using namespace labelled_sched_models;

constexpr KivInt ParamOnVariables = 64;
constexpr KivInt ParamAlgorithm = 66;
constexpr KivInt ParamDefinition = 102;
constexpr KivInt ConflictRefinerParamTimeLimit = 1012;

struct InsideTerm;

class RefineFunctions : public QelModelTest {
protected:
  // Each model of four optional intervals of any lengths, solved under the depth-first and the
  // restart searches in each window [0, W], has a schedule exactly when the enumeration of every
  // placement in [0, 6] has one, and the schedule found keeps every constraint.
  void expectSchedulesAsEnumerated(const std::vector<std::vector<InsideTerm>>& rows, const std::vector<int>& windows);

  // The model loaded afresh and extracted, to be solved under the search type; false when it did not
  // load.
  bool extractUnder(const std::string& model, KivInt search) {
    restart();
    extract(model);
    if (::testing::Test::HasFatalFailure()) return false;
    solver().setParameterValue(ZovParamSearchType, static_cast<double>(search));
    return true;
  }

  // The interval t[i] of the model.
  KivIntervalVar interval(KivInt i) {
    auto* intervals = static_cast<KivMapI*>(model_->getElement("t")->asIntervalMap().getImpl());
    return KivIntervalVar(static_cast<KivIntervalVarI*>(intervals->getAtAbsoluteIndex(i).getPointer()));
  }
};

// The labelled constraint an object of the solver's conflict stands for: a statement's constraint,
// or the part of a forall (its owner) made for one instance; none when it is neither.
std::size_t labelledOf(const Model& m, const std::vector<KivConstraintI*>& statements, KivExtractableI* object) {
  KivExtractableI* statement = object;
  KivInt instance = 0;
  if (object->isType(KivForAllRangeI::GetTypeInfo())) {
    statement = static_cast<KivForAllRangeI*>(object)->getOwner();
    instance = static_cast<KivForAllRangeI*>(object)->getIndex();
  }
  for (std::size_t k = 0; k < statements.size(); ++k)
    if (statements[k] == statement) {
      const std::vector<std::size_t> of = ofStatements(m, {k});
      return instance < static_cast<KivInt>(of.size()) ? of[static_cast<std::size_t>(instance)] : m.labelled.size();
    }
  return m.labelled.size();
}

TEST_F(RefineFunctions, ConflictsAgreeWithEnumeration) {
  int refined = 0, infeasibleModels = 0;
  const auto [first, models] = sweepSeeds(1, 400);
  for (std::uint64_t seed = first; seed < first + models; ++seed) try {
      std::mt19937_64 rng(seed);
      const Model m = randomModel(rng);
      const KivInt algorithm = static_cast<KivInt>(seed % 4);
      const KivInt workers = KivInt{1} << (seed % 3);
      // 0: the whole model (every forall instance a candidate of its own), 1: the list of the
      // statements other than the foralls, whose instances are then the background, 2: that list
      // with preferences -1 to 2; limits under the fifth seeds: a fail or a time budget.
      const int given = static_cast<int>(seed / 4 % 3);
      const bool limited = seed % 5 == 0;
      const KivInt definition = !limited && seed % 7 == 3 ? 41 : 40;
      SCOPED_TRACE("seed " + std::to_string(seed) + ", algorithm " + std::to_string(algorithm) + ", workers " +
                   std::to_string(workers) + ", given " + std::to_string(given) + ", limited " +
                   std::to_string(limited) + ", definition " + std::to_string(definition) + "\n" + text(m));
      restart();
      extract(text(m));
      if (::testing::Test::HasFatalFailure()) return;
      KivCP& cp = solver();
      std::ostringstream log;
      cp.getImpl()->setOut(log);
      cp.setParameterValue(ZovParamLogVerbosity, ZovValueNormal);
      cp.setParameterValue(ParamAlgorithm, algorithm);
      cp.setParameterValue(ZovParamWorkers, workers);
      cp.setParameterValue(ZovParamParallelMode, static_cast<KivInt>(seed / 3 % 2));
      cp.setParameterValue(ParamDefinition, definition);
      if (limited) {
        if (seed % 10 == 0)
          cp.setParameterValue(ZovParamConflictRefinerFailLimit, static_cast<double>(seed % 4 + 1));
        else
          cp.setParameterValue(ConflictRefinerParamTimeLimit, 1e-4);
      }
      // The generated model's constraints, one per statement of the model's text.
      const std::vector<KivConstraintI*> statements = membersOf<KivConstraintI>();
      ASSERT_EQ(statements.size(), m.statements);
      std::vector<double> weights(m.labelled.size(), given == 0 ? 1.0 : 0.0);
      bool found;
      if (given == 0) {
        found = cp.refineConflict();
      } else {
        KivConstraintArray list(env_, 0);
        KivNumArray preferences(env_, 0);
        for (std::size_t k = 0; k < statements.size(); ++k) {
          if (statements[k]->isType(KivForAllI::GetTypeInfo())) continue;
          const double weight = given == 2 ? static_cast<double>(static_cast<int>(rng() % 4) - 1) : 1.0;
          list.add(KivConstraint(statements[k]));
          preferences.add(weight);
          weights[ofStatements(m, {k})[0]] = weight;
        }
        found = given == 1 ? cp.refineConflict(list) : cp.refineConflict(list, preferences);
        list.end();
        preferences.end();
      }
      std::vector<std::size_t> candidates, all;
      for (std::size_t k = 0; k < m.labelled.size(); ++k) {
        all.push_back(k);
        if (weights[k] >= 0) candidates.push_back(k);
      }
      const bool infeasible = !feasible(m, candidates);
      infeasibleModels += infeasible;
      if (!limited) {
        EXPECT_EQ(found, infeasible) << log.str();
      } else if (!infeasible) {
        EXPECT_FALSE(found) << log.str();
      }
      // The conflict's constraints, as labelled constraints with their statuses.
      KivConstraintArray conflict(env_, 0);
      KivIntArray conflictStatuses(env_, 0);
      cp.getConflict(conflict, conflictStatuses);
      std::ostringstream statuses;
      std::vector<std::size_t> reported, members;
      for (KivInt i = 0; i < conflict.getSize(); ++i) {
        const std::size_t k = labelledOf(m, statements, conflict[i].getImpl());
        const KivInt status = conflictStatuses[i];
        ASSERT_LT(k, m.labelled.size()) << "a constraint of no statement in the conflict";
        statuses << " " << m.labelled[k].label << ":" << weights[k] << ":" << status;
        EXPECT_GE(weights[k], 0) << m.labelled[k].label << " left out, reported";
        EXPECT_NE(status, KivCP::ConflictExcluded);
        if (!limited) {
          EXPECT_EQ(status, weights[k] > 0 ? KivCP::ConflictMember : KivCP::ConflictPossibleMember)
              << m.labelled[k].label;
        }
        reported.push_back(k);
        if (status == KivCP::ConflictMember) members.push_back(k);
        // The status of a single statement agrees.
        if (!statements[m.labelled[k].statement]->isType(KivForAllI::GetTypeInfo())) {
          EXPECT_EQ(cp.getConflict(KivConstraint(statements[m.labelled[k].statement])), status);
        }
      }
      conflict.end();
      conflictStatuses.end();
      EXPECT_EQ(found, !reported.empty());
      if (found) {
        ++refined;
        EXPECT_FALSE(feasible(m, reported)) << "the conflict has a schedule:" << statuses.str() << "\n" << log.str();
        for (std::size_t k : members) {
          std::vector<std::size_t> less(reported);
          less.erase(std::find(less.begin(), less.end(), k));
          EXPECT_TRUE(feasible(m, less)) << m.labelled[k].label << " is not needed:" << statuses.str() << "\n"
                                         << log.str();
        }
      }
      // The solver still solves its own model as before.
      cp.setParameterValue(ZovParamWorkers, 1);
      cp.setParameterValue(ZovParamLogVerbosity, ZovValueQuiet);
      EXPECT_EQ(cp.solve(), feasible(m, all));
    } catch (const KivQuietException& e) {
      std::ostringstream os;
      e.print(os);
      ADD_FAILURE() << "seed " << seed << " raised " << typeid(e).name() << ": " << os.str();
    }
  EXPECT_GT(infeasibleModels, 200);
  EXPECT_GT(refined, 180);
}

// With the domains of the variables as members: the constraints reported, with the intervals
// reported in their windows and the others optional in windows wider by 3 each way, have no
// schedule.
TEST_F(RefineFunctions, ConflictsWithIntervalDomainsKeepNoSchedule) {
  int withDomains = 0, refined = 0;
  const auto [first, models] = sweepSeeds(1, 80);
  for (std::uint64_t seed = first; seed < first + models; ++seed) try {
      std::mt19937_64 rng(seed * 7 + 3);
      const Model m = randomModel(rng);
      SCOPED_TRACE("seed " + std::to_string(seed) + "\n" + text(m));
      restart();
      extract(text(m));
      if (::testing::Test::HasFatalFailure()) return;
      KivCP& cp = solver();
      cp.setParameterValue(ParamOnVariables, 1);
      // Widened intervals can make a proof long: a budget of fails bounds the refinement.
      cp.setParameterValue(ZovParamConflictRefinerFailLimit, 2000);
      const std::vector<KivConstraintI*> statements = membersOf<KivConstraintI>();
      ASSERT_EQ(statements.size(), m.statements);
      std::vector<std::size_t> all;
      for (std::size_t k = 0; k < m.labelled.size(); ++k) all.push_back(k);
      const bool found = cp.refineConflict();
      EXPECT_EQ(found, !feasible(m, all));
      if (!found) continue;
      ++refined;
      KivConstraintArray conflict(env_, 0);
      KivIntArray statuses(env_, 0);
      cp.getConflict(conflict, statuses);
      std::vector<std::size_t> reported;
      for (KivInt i = 0; i < conflict.getSize(); ++i) {
        const std::size_t k = labelledOf(m, statements, conflict[i].getImpl());
        ASSERT_LT(k, m.labelled.size()) << "a constraint of no statement in the conflict";
        reported.push_back(k);
      }
      conflict.end();
      statuses.end();
      Model wide = m;
      auto* intervals = static_cast<KivMapI*>(model_->getElement("t")->asIntervalMap().getImpl());
      for (std::size_t i = 0; i < m.boxes.size(); ++i) {
        auto* interval =
            static_cast<KivIntervalVarI*>(intervals->getAtAbsoluteIndex(static_cast<KivInt>(i)).getPointer());
        if (cp.getConflict(KivIntervalVar(interval)) != KivCP::ConflictExcluded) {
          ++withDomains;
          continue;
        }
        Box& b = wide.boxes[i];
        b = {true, b.size, b.from - 3, b.to + 3};
      }
      EXPECT_FALSE(feasible(wide, reported));
    } catch (const KivQuietException& e) {
      std::ostringstream os;
      e.print(os);
      ADD_FAILURE() << "seed " << seed << " raised " << typeid(e).name() << ": " << os.str();
    }
  EXPECT_GT(refined, 30);
  EXPECT_GT(withDomains, 0);
}

}  // namespace conflict_refiner_functions

namespace conflict_refiner_functions {

// Atoms whose heights are to be chosen, each model with a schedule that the search must find: a pulse
// of height 1 or 2 over an interval of 0..5 that must cover [4, 5) at a level of 1 or 2, and a step
// of height 1 or 2 beside a pulse under a capacity that only their order keeps (a = [1, 2), b from
// 2; the two demands of b are only too high together, which the timetable does not see).
TEST_F(RefineFunctions, AtomsOfHeightsToBeChosen) {
  for (KivInt level : {0, 6}) {
    SCOPED_TRACE(level);
    restart();
    extract(
        "using CP;\ndvar interval c in 0..5 size 2;\ncumulFunction f = pulse(c, 1, 2);\n"
        "subject to { alwaysIn(f, 4, 5, 1, 2); }\n");
    if (level) solver().setParameterValue(ZovParamCumulFunctionInferenceLevel, static_cast<double>(level));
    EXPECT_TRUE(solver().solve());
  }
  restart();
  extract(
      "using CP;\ndvar interval a in 1..5 size 1;\ndvar interval b in 0..6 size 1;\n"
      "cumulFunction f = stepAtStart(b, 1) + pulse(a, 2) + stepAtStart(b, 1, 2);\nsubject to { f <= 3; }\n");
  solver().setParameterValue(ZovParamCumulFunctionInferenceLevel, ZovValueExtended);
  EXPECT_TRUE(solver().solve());
}

// A pulse and a step of fixed heights under a capacity that only their order keeps: a = [1, 2), b
// from 2. Set-times search tries b at 0 first; once postponed, b could have ended before a starts,
// which must not drop b: its step lasts past its end.
TEST_F(RefineFunctions, AStepBesideAPulseUnderACapacity) {
  struct Case {
    const char* function;
    int capacity;
    KivInt level;
  } cases[] = {{"pulse(a, 2) + stepAtStart(b, 1)", 2, 0}, {"pulse(a, 1) + stepAtEnd(b, 1)", 1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.function);
    restart();
    extract(std::string("using CP;\ndvar interval a in 1..5 size 1;\ndvar interval b in 0..6 size 1;\n") +
            "cumulFunction f = " + c.function + ";\nsubject to { f <= " + std::to_string(c.capacity) + "; }\n");
    if (c.level) solver().setParameterValue(ZovParamCumulFunctionInferenceLevel, static_cast<double>(c.level));
    EXPECT_TRUE(solver().solve());
  }
}

// The height an interval of 0..10, of size 0..5, adds to a function of one atom at its start, under
// a bound: a step at the end counts at the start only when the size is 0, a pulse only when it is
// not. Set-times search first tries the shortest end; where that height fails, the longer ends
// must still be tried. Every answer against the enumeration of the presences, starts and sizes.
TEST_F(RefineFunctions, HeightsAtTheStartOfIntervalsWhoseSizeMayBeZero) {
  struct Case {
    const char* atom;  // pulse, stepAtStart or stepAtEnd
    bool optional;
    int absent, bound;
    bool atMost;
  } cases[] = {{"stepAtEnd", false, 2, 1, true},  {"stepAtEnd", true, 2, 1, true}, {"stepAtEnd", false, 0, 1, false},
               {"pulse", false, 0, 1, false},     {"pulse", true, 0, 1, false},    {"pulse", false, 2, 0, true},
               {"stepAtStart", true, 2, 1, false}};
  constexpr int height = 2;
  for (const Case& c : cases)
    for (KivInt search : {KivInt{ZovDepthFirst}, KivInt{ZovRestart}}) {
      const std::string atom = c.atom;
      const std::string model = std::string("using CP;\ndvar interval a") + (c.optional ? " optional" : "") +
                                " in 0..10 size 0..5;\ncumulFunction f = " + atom + "(a, " + std::to_string(height) +
                                ");\nsubject to { heightAtStart(a, f, " + std::to_string(c.absent) + ") " +
                                (c.atMost ? "<= " : ">= ") + std::to_string(c.bound) + "; }\n";
      SCOPED_TRACE(model + "search " + std::to_string(search));
      auto holds = [&](int v) { return c.atMost ? v <= c.bound : v >= c.bound; };
      bool expected = c.optional && holds(c.absent);
      for (int start = 0; start <= 10; ++start)
        for (int size = 0; size <= 5 && start + size <= 10; ++size) {
          const bool counts = atom == "stepAtStart" || (atom == "pulse") == (size > 0);
          expected = expected || holds(counts ? height : 0);
        }
      restart();
      extract(model);
      if (::testing::Test::HasFatalFailure()) return;
      solver().setParameterValue(ZovParamSearchType, static_cast<double>(search));
      EXPECT_EQ(solver().solve(), expected);
    }
}

// Optional intervals of the widest windows and any size (as the refiner leaves the intervals outside
// a conflict) under a comparison of an end and a start and a no-overlap with transition distances:
// with t1 and t2 at 0, t3 cannot precede t0, and t0 before t3 contradicts the comparison. The
// bounds of the two pushed each other by 6 a round, up to the horizon, so that the search never
// ended. A schedule: t0 present at [7, 8), the others absent. The comparison is checked on the
// schedule found.
TEST_F(RefineFunctions, AComparisonAgainstTransitionDistancesOverTheWidestWindows) {
  const char* const model =
      "using CP;\nint Ty[0..3] = [1, 1, 1, 0];\ndvar interval t[i in 0..3] optional;\n"
      "dvar sequence s in all(i in 0..3) t[i] types Ty;\ntuple Triple { int f; int t; int d; };\n"
      "{Triple} M = {<0,0,0>, <0,1,2>, <0,2,1>, <1,0,2>, <1,1,0>, <1,2,1>, <2,0,2>, <2,1,2>, <2,2,0>};\n"
      "subject to {\n  endOf(t[0], 5) - startOf(t[3], 3) >= 4;\n  noOverlap(s, M);\n}\n";
  for (KivInt search : {KivInt{ZovDepthFirst}, KivInt{ZovRestart}}) {
    SCOPED_TRACE(search);
    restart();
    extract(model);
    if (::testing::Test::HasFatalFailure()) return;
    solver().setParameterValue(ZovParamSearchType, static_cast<double>(search));
    ASSERT_TRUE(solver().solve());
    auto* intervals = static_cast<KivMapI*>(model_->getElement("t")->asIntervalMap().getImpl());
    auto at = [&](KivInt i) {
      return KivIntervalVar(static_cast<KivIntervalVarI*>(intervals->getAtAbsoluteIndex(i).getPointer()));
    };
    const KivIntervalVar t0 = at(0), t3 = at(3);
    const KivInt end0 = solver()._isPresent(t0) ? solver()._getEnd(t0) : 5;
    const KivInt start3 = solver()._isPresent(t3) ? solver()._getStart(t3) : 3;
    EXPECT_GE(end0 - start3, 4);
  }
}

}  // namespace conflict_refiner_functions

namespace conflict_refiner_functions {

// Three intervals of 0..10 and any size; the height at t0's start of a step at t0's end and a pulse
// over t2 is bounded, and t1 is tied to t0 by an equality or a precedence that no expression reads.
// The height fails while t0 has length 0, so t0's end must move on past its start, and t1 with it:
// t1 put off at the time that fails waits for a push that the search of t0 never makes. Every
// answer against the enumeration of the three intervals' starts and ends.
TEST_F(RefineFunctions, AnIntervalTiedToAnEndThatAHeightReads) {
  struct Case {
    const char* tie;
    int bound;
    bool (*holds)(int s0, int e0, int s1, int e1);
  } cases[] = {
      {"startAtEnd(t[1], t[0], 0)", 0, [](int, int e0, int s1, int) { return s1 == e0; }},
      {"startAtEnd(t[1], t[0], 2)", 0, [](int, int e0, int s1, int) { return s1 == e0 + 2; }},
      {"startAtEnd(t[1], t[0], -1)", 0, [](int, int e0, int s1, int) { return s1 == e0 - 1; }},
      {"startAtEnd(t[1], t[0], 0)", 1, [](int, int e0, int s1, int) { return s1 == e0; }},
      {"endAtEnd(t[1], t[0], 0)", 0, [](int, int e0, int, int e1) { return e1 == e0; }},
      {"endAtEnd(t[1], t[0], 1)", 0, [](int, int e0, int, int e1) { return e1 == e0 + 1; }},
      {"startAtStart(t[1], t[0], 0)", 0, [](int s0, int, int s1, int) { return s1 == s0; }},
      {"endAtStart(t[1], t[0], 1)", 0, [](int s0, int, int, int e1) { return e1 == s0 + 1; }},
      {"endBeforeStart(t[0], t[1], 0)", 0, [](int, int e0, int s1, int) { return e0 <= s1; }},
      {"endBeforeEnd(t[1], t[0], 0)", 0, [](int, int e0, int, int e1) { return e1 <= e0; }},
  };
  constexpr int horizon = 10;
  for (const Case& c : cases)
    for (KivInt search : {KivInt{ZovDepthFirst}, KivInt{ZovRestart}}) {
      const std::string model =
          "using CP;\ndvar interval t[i in 0..2] in 0..10;\ncumulFunction f = stepAtEnd(t[0], 1) + pulse(t[2], 2);\n"
          "subject to {\n  heightAtStart(t[0], f, 1) <= " +
          std::to_string(c.bound) + ";\n  " + c.tie + ";\n}\n";
      SCOPED_TRACE(model + "search " + std::to_string(search));
      // t0 and t1 first; t2 then only has to leave t0's start uncovered.
      bool expected = false;
      for (int s0 = 0; s0 <= horizon && !expected; ++s0)
        for (int e0 = s0; e0 <= horizon && !expected; ++e0)
          for (int s1 = 0; s1 <= horizon && !expected; ++s1)
            for (int e1 = s1; e1 <= horizon && !expected; ++e1) {
              if (!c.holds(s0, e0, s1, e1)) continue;
              for (int s2 = 0; s2 <= horizon && !expected; ++s2)
                for (int e2 = s2; e2 <= horizon && !expected; ++e2)
                  expected = (e0 == s0 ? 1 : 0) + (s2 <= s0 && s0 < e2 ? 2 : 0) <= c.bound;
            }
      restart();
      extract(model);
      if (::testing::Test::HasFatalFailure()) return;
      solver().setParameterValue(ZovParamSearchType, static_cast<double>(search));
      EXPECT_EQ(solver().solve(), expected);
    }
}

// Set-times search puts an interval off at its earliest start, and gives it up once nothing left to
// place can start before its end. Under transition distances an interval that starts up to the
// distance after that end still rules the place out: t2 at [0, 1) leaves t1, of the type after
// which 1 must pass, no room at 1, and t2's only place is after the others. Every model against the
// enumeration of every start, and every schedule found against its windows and distances.
TEST_F(RefineFunctions, IntervalsPutOffBeforeATransitionDistance) {
  struct Case {
    std::vector<int> from, to, types;
    std::vector<std::vector<int>> distances;
  } cases[] = {
      {{2, 1, 0, 2}, {5, 5, 6, 3}, {1, 0, 1, 1}, {{0, 0}, {1, 0}}},
      {{2, 1, 0, 2}, {5, 5, 7, 3}, {1, 0, 1, 1}, {{0, 0}, {2, 0}}},
      {{2, 1, 0, 2}, {6, 6, 7, 3}, {1, 0, 1, 1}, {{0, 1}, {1, 0}}},
      {{2, 3, 0, 2}, {5, 5, 6, 3}, {1, 0, 1, 1}, {{0, 0}, {1, 0}}},
  };
  for (const Case& c : cases)
    for (KivInt search : {KivInt{ZovDepthFirst}, KivInt{ZovRestart}}) {
      std::vector<Box> boxes;
      std::string matrix;
      for (std::size_t i = 0; i < c.from.size(); ++i) boxes.push_back({false, 1, c.from[i], c.to[i]});
      for (std::size_t a = 0; a < c.distances.size(); ++a)
        for (std::size_t b = 0; b < c.distances.size(); ++b)
          matrix += (matrix.empty() ? "<" : ", <") + std::to_string(a) + "," + std::to_string(b) + "," +
                    std::to_string(c.distances[a][b]) + ">";
      const std::string model = "using CP;\nint From[0..3] = " + detail::array(c.from) +
                                ";\nint To[0..3] = " + detail::array(c.to) +
                                ";\nint Ty[0..3] = " + detail::array(c.types) +
                                ";\ndvar interval t[i in 0..3] in From[i]..To[i] size 1;\n"
                                "dvar sequence s in all(i in 0..3) t[i] types Ty;\n"
                                "tuple Triple { int f; int t; int d; };\n{Triple} M = {" +
                                matrix + "};\nsubject to {\n  noOverlap(s, M);\n}\n";
      SCOPED_TRACE(model + "search " + std::to_string(search));
      const bool expected = sched_placements::anySchedule(
          boxes, [&](const Schedule& x) { return transitionGapsHold(c.types, c.distances, x); });
      if (!extractUnder(model, search)) return;
      const bool solved = solver().solve();
      EXPECT_EQ(solved, expected);
      if (!solved || !expected) continue;
      Schedule found;
      for (std::size_t i = 0; i < boxes.size(); ++i) {
        const KivIntervalVar x = interval(static_cast<KivInt>(i));
        found.push_back({true, static_cast<int>(solver()._getStart(x)), static_cast<int>(solver()._getEnd(x))});
        EXPECT_TRUE(solver()._isPresent(x));
        EXPECT_GE(found.back().start, boxes[i].from);
        EXPECT_LE(found.back().end, boxes[i].to);
      }
      EXPECT_TRUE(transitionGapsHold(c.types, c.distances, found));
    }
}

// Two optional intervals over a window of 10^8, tied by startAtEnd(t0, t1, z) and compared through
// their times with absent values: with both present the two contradict each other, so one of them
// is absent. The comparison (kept beside the precedence it implies when both are present) and the
// tie pushed each other's bounds by the cycle's delay a round, up to the end of the window, once one
// of the two was present. Every schedule found is checked against the tie and the comparison.
TEST_F(RefineFunctions, ATieAndAComparisonThatContradictItWhenBothArePresent) {
  struct Case {
    int delay, absent0, absent1, bound;
    bool present1;
  } cases[] = {
      {2, 3, 6, -1, false},
      {2, 3, 6, -1, true},
      {5, 0, 2, 0, true},
      {1, 4, 9, 0, false},
  };
  for (const Case& c : cases)
    for (KivInt search : {KivInt{ZovDepthFirst}, KivInt{ZovRestart}}) {
      const std::string model =
          "using CP;\ndvar interval t[i in 0..1] optional in 0..100000000;\nsubject to {\n"
          "  startAtEnd(t[0], t[1], " +
          std::to_string(c.delay) + ");\n  startOf(t[0], " + std::to_string(c.absent0) + ") - endOf(t[1], " +
          std::to_string(c.absent1) + ") >= " + std::to_string(c.bound) + ";\n" +
          (c.present1 ? "  presenceOf(t[1]);\n" : "") + "}\n";
      SCOPED_TRACE(model + "search " + std::to_string(search));
      if (!extractUnder(model, search)) return;
      ASSERT_TRUE(solver().solve());
      const KivIntervalVar t0 = interval(0), t1 = interval(1);
      const bool p0 = solver()._isPresent(t0), p1 = solver()._isPresent(t1);
      const KivInt s0 = p0 ? solver()._getStart(t0) : c.absent0;
      const KivInt e1 = p1 ? solver()._getEnd(t1) : c.absent1;
      if (p0 && p1) {
        EXPECT_EQ(s0 + c.delay, e1);
      }
      EXPECT_GE(s0 - e1, c.bound);
      EXPECT_TRUE(p1 || !c.present1);
    }
}

// A span of one member over the widest windows, and a tie between the two that puts them apart: with
// either present both are, the master is its member, and the tie cannot hold, so only the schedule
// with both absent is left. The span's bounds and the tie pushed each other by the tie's delay a
// round, up to the horizon, so that the search never ended.
TEST_F(RefineFunctions, ASpanOfOneMemberTiedApartFromIt) {
  struct Case {
    const char* tie;
    bool present;
  } cases[] = {
      {"endAtEnd(t[0], t[1], 1)", false},
      {"endAtEnd(t[0], t[1], 1)", true},
      {"startAtStart(t[1], t[0], -2)", false},
      {"startAtStart(t[1], t[0], -2)", true},
  };
  for (const Case& c : cases)
    for (KivInt search : {KivInt{ZovDepthFirst}, KivInt{ZovRestart}}) {
      const std::string model = std::string("using CP;\ndvar interval t[i in 0..1] optional;\nsubject to {\n  ") +
                                c.tie + ";\n  span(t[1], all(i in 0..0) t[i]);\n" +
                                (c.present ? "  presenceOf(t[0]);\n" : "") + "}\n";
      SCOPED_TRACE(model + "search " + std::to_string(search));
      if (!extractUnder(model, search)) return;
      const bool solved = solver().solve();
      EXPECT_EQ(solved, !c.present);
      if (!solved) continue;
      EXPECT_FALSE(solver()._isPresent(interval(0)));
      EXPECT_FALSE(solver()._isPresent(interval(1)));
    }
}

// A constraint of the span models below: its text and its meaning over a schedule.
struct InsideTerm {
  enum Kind {
    Span,
    EndAtEnd,
    StartAtStart,
    EndBeforeStart,
    Present,
    EndAtMost,
    StartNearTheEnd,
    NoOverlap,
    Alternative,
    StartAtLeast,
    EndAtLeast,
    SizeIs,
    WithinIfPresent,
    SizeIfPresent
  } kind;
  // Span: owner a, members in the bits of b; Alternative: master a, only member b; EndAtMost,
  // StartAtLeast, EndAtLeast, SizeIs (with the absent value 0), SizeIfPresent: bound d;
  // StartNearTheEnd: W - d; WithinIfPresent: in [b, d) when present.
  int a, b, d;
};

std::string insideTermText(const InsideTerm& c) {
  const std::string a = "t[" + std::to_string(c.a) + "]", b = "t[" + std::to_string(c.b) + "]";
  const std::string d = std::to_string(c.d);
  switch (c.kind) {
    case InsideTerm::Span: {
      std::string members;
      for (int i = 0; i < 4; ++i)
        if ((c.b >> i) & 1) members += (members.empty() ? "i == " : " || i == ") + std::to_string(i);
      return "span(" + a + ", all(i in 0..3: " + members + ") t[i])";
    }
    case InsideTerm::EndAtEnd:
      return "endAtEnd(" + a + ", " + b + ", " + d + ")";
    case InsideTerm::StartAtStart:
      return "startAtStart(" + a + ", " + b + ", " + d + ")";
    case InsideTerm::EndBeforeStart:
      return "endBeforeStart(" + a + ", " + b + ", " + d + ")";
    case InsideTerm::Present:
      return "presenceOf(" + a + ")";
    case InsideTerm::EndAtMost:
      return "endOf(" + a + ") <= " + d;
    case InsideTerm::StartNearTheEnd:
      return "startOf(" + a + ", W - " + d + ") >= W - " + d;
    case InsideTerm::NoOverlap:
      return "noOverlap(all(i in 0..3: i == " + std::to_string(c.a) + " || i == " + std::to_string(c.b) + ") t[i])";
    case InsideTerm::Alternative:
      return "alternative(" + a + ", all(i in " + std::to_string(c.b) + ".." + std::to_string(c.b) + ") t[i])";
    case InsideTerm::StartAtLeast:
      return "startOf(" + a + ") >= " + d;
    case InsideTerm::EndAtLeast:
      return "endOf(" + a + ") >= " + d;
    case InsideTerm::SizeIs:
      return "sizeOf(" + a + ") == " + d;
    case InsideTerm::WithinIfPresent:
      return "presenceOf(" + a + ") => (startOf(" + a + ") >= " + std::to_string(c.b) + " && endOf(" + a + ") <= " + d +
             ")";
    case InsideTerm::SizeIfPresent:
      return "presenceOf(" + a + ") => sizeOf(" + a + ") == " + d;
  }
  return "";
}

bool insideTermHolds(const InsideTerm& c, const sched_placements::Schedule& x, int window) {
  const sched_placements::Placed &p = x[static_cast<std::size_t>(c.a)], &q = x[static_cast<std::size_t>(c.b)];
  switch (c.kind) {
    case InsideTerm::Span: {
      int present = 0, start = 0, end = 0;
      for (std::size_t i = 0; i < x.size(); ++i) {
        if (!((c.b >> i) & 1) || !x[i].present) continue;
        start = present ? std::min(start, x[i].start) : x[i].start;
        end = present ? std::max(end, x[i].end) : x[i].end;
        ++present;
      }
      return p.present ? present > 0 && start == p.start && end == p.end : present == 0;
    }
    case InsideTerm::EndAtEnd:
      return !p.present || !q.present || p.end + c.d == q.end;
    case InsideTerm::StartAtStart:
      return !p.present || !q.present || p.start + c.d == q.start;
    case InsideTerm::EndBeforeStart:
      return !p.present || !q.present || p.end + c.d <= q.start;
    case InsideTerm::Present:
      return p.present;
    case InsideTerm::EndAtMost:
      return !p.present || p.end <= c.d;
    case InsideTerm::StartNearTheEnd:
      return !p.present || p.start >= window - c.d;
    case InsideTerm::NoOverlap:
      return !p.present || !q.present || p.end <= q.start || q.end <= p.start;
    case InsideTerm::Alternative:
      return p.present ? q.present && p.start == q.start && p.end == q.end : !q.present;
    case InsideTerm::StartAtLeast:
      return (p.present ? p.start : 0) >= c.d;
    case InsideTerm::EndAtLeast:
      return (p.present ? p.end : 0) >= c.d;
    case InsideTerm::SizeIs:
      return (p.present ? p.end - p.start : 0) == c.d;
    case InsideTerm::WithinIfPresent:
      return !p.present || (p.start >= c.b && p.end <= c.d);
    case InsideTerm::SizeIfPresent:
      return !p.present || p.end - p.start == c.d;
  }
  return false;
}

void RefineFunctions::expectSchedulesAsEnumerated(const std::vector<std::vector<InsideTerm>>& rows,
                                                  const std::vector<int>& windows) {
  constexpr int Narrow = 6;
  for (const std::vector<InsideTerm>& row : rows) {
    std::string constraints;
    for (const InsideTerm& c : row) constraints += "  " + insideTermText(c) + ";\n";
    const bool feasible = sched_placements::anyPlacement(4, Narrow, [&](const sched_placements::Schedule& x) {
      return std::all_of(row.begin(), row.end(), [&](const InsideTerm& c) { return insideTermHolds(c, x, Narrow); });
    });
    for (const int window : windows)
      for (KivInt search : {KivInt{ZovDepthFirst}, KivInt{ZovRestart}}) {
        const std::string model = "using CP;\nint W = " + std::to_string(window) +
                                  ";\ndvar interval t[i in 0..3] optional in 0..W;\nsubject to {\n" + constraints +
                                  "}\n";
        SCOPED_TRACE(model + "search " + std::to_string(search));
        if (!extractUnder(model, search)) return;
        const bool solved = solver().solve();
        EXPECT_EQ(solved, feasible);
        if (!solved) continue;
        sched_placements::Schedule x(4);
        for (KivInt i = 0; i < 4; ++i) {
          // An interval no constraint names is not extracted: absent in the schedule.
          const KivIntervalVar v = interval(i);
          const bool present = solver().getImpl()->isExtracted(v.getImpl()) && solver()._isPresent(v);
          x[static_cast<std::size_t>(i)] = {present, present ? static_cast<int>(solver()._getStart(v)) : 0,
                                            present ? static_cast<int>(solver()._getEnd(v)) : 0};
        }
        for (const InsideTerm& c : row) EXPECT_TRUE(insideTermHolds(c, x, window)) << insideTermText(c);
      }
  }
}

// Spans of four optional intervals of any lengths where precedences put a member inside its owner
// whenever that member is present: its end lies at least a delay before the owner's end (or its
// start after the owner's start), so that it cannot be the member that ends (starts) the owner. The
// owner's bound, taken from that member's, and the precedences pushed each other by the delay a
// round, up to the far end of the window, so that the search did not end in a window of 10^8.
// Each model is solved in the window [0, 6], against the enumeration of every placement there, and
// in [0, 10^8], where it has the same answer (a schedule of these models lies within 6 of its
// anchor, the bound on t[0], or of 0) and the schedule found is checked.
TEST_F(RefineFunctions, SpanMembersThatPrecedencesPutInsideTheirOwner) {
  using T = InsideTerm;
  const std::vector<std::vector<InsideTerm>> rows = {
      {{T::EndAtEnd, 1, 2, 2}, {T::Span, 2, 3, 0}, {T::EndAtMost, 0, 0, 6}},
      {{T::EndAtEnd, 1, 2, 2}, {T::Span, 2, 3, 0}, {T::EndAtMost, 0, 0, 6}, {T::Present, 1, 0, 0}},
      {{T::Present, 2, 0, 0}, {T::Span, 3, 7, 0}, {T::EndAtEnd, 3, 2, -1}},
      {{T::Present, 2, 0, 0}, {T::Span, 3, 5, 0}, {T::EndAtEnd, 3, 2, -1}, {T::EndBeforeStart, 0, 2, 0}},
      {{T::StartAtStart, 2, 1, 2}, {T::Span, 2, 3, 0}, {T::StartNearTheEnd, 0, 0, 6}},
      {{T::Present, 2, 0, 0},
       {T::Present, 3, 0, 0},
       {T::EndBeforeStart, 1, 3, 1},
       {T::EndAtEnd, 3, 2, 0},
       {T::Span, 2, 3, 0},
       {T::EndAtMost, 0, 0, 6}},
  };
  expectSchedulesAsEnumerated(rows, {6, 100000000});
}

// A span's member on a no-overlap with its owner lies at one of the owner's ends, with length zero:
// at the end when precedences keep the other member from ending the owner, at the start when they
// keep it from starting it, nowhere when both. The set-times search put the member off at its
// earliest start and waited for a push that never came: it reported no schedule.
TEST_F(RefineFunctions, ASpanMemberOnANoOverlapWithItsOwner) {
  using T = InsideTerm;
  const std::vector<std::vector<InsideTerm>> rows = {
      {{T::Present, 2, 0, 0}, {T::Span, 3, 5, 0}, {T::NoOverlap, 0, 3, 0}, {T::EndAtEnd, 3, 2, -1}},
      {{T::Present, 2, 0, 0}, {T::Span, 3, 5, 0}, {T::NoOverlap, 0, 3, 0}, {T::StartAtStart, 3, 2, 1}},
      {{T::Present, 2, 0, 0},
       {T::Span, 3, 5, 0},
       {T::NoOverlap, 0, 3, 0},
       {T::EndAtEnd, 3, 2, -1},
       {T::StartAtStart, 3, 2, 1}},
      {{T::Present, 2, 0, 0}, {T::Span, 3, 7, 0}, {T::NoOverlap, 0, 3, 0}, {T::EndAtEnd, 3, 2, -1}},
      {{T::Present, 3, 0, 0}, {T::Span, 3, 1, 0}, {T::NoOverlap, 0, 3, 0}},
  };
  expectSchedulesAsEnumerated(rows, {6, 10});
}

// A span over an alternative's master and its only member: the two are tied, so that the span saw
// two members that may end its owner where one placement moves both, and pushed neither to the
// owner's end. The set-times search put the member off at its earliest start and waited for a push
// that never came: it reported no schedule where the member ends the owner, later than it could.
// The member present and of fixed size from the start (its size a bound, the presolved form) is
// the case that was lost; the tie by precedences, the master outside the span, the tie at the
// owner's start and an owner too long for its window are its neighbours.
TEST_F(RefineFunctions, ASpanOverAnAlternativeAndItsOnlyMember) {
  using T = InsideTerm;
  const std::vector<InsideTerm> t0In1To4 = {{T::WithinIfPresent, 0, 1, 4}, {T::SizeIfPresent, 0, 0, 2}};
  const auto row = [&](std::vector<InsideTerm> more) {
    more.insert(more.begin(), t0In1To4.begin(), t0In1To4.end());
    return more;
  };
  const std::vector<std::vector<InsideTerm>> rows = {
      row({{T::Alternative, 1, 3, 0},
           {T::Span, 2, 11, 0},
           {T::WithinIfPresent, 2, 2, 5},
           {T::SizeIfPresent, 2, 0, 3},
           {T::Present, 3, 0, 0},
           {T::StartAtLeast, 3, 0, 1},
           {T::EndAtMost, 3, 0, 6},
           {T::SizeIs, 3, 0, 2}}),
      row({{T::Alternative, 1, 3, 0},
           {T::Span, 2, 11, 0},
           {T::WithinIfPresent, 2, 2, 5},
           {T::SizeIfPresent, 2, 0, 3},
           {T::SizeIs, 3, 0, 2}}),
      {{T::Alternative, 1, 3, 0},
       {T::Span, 2, 11, 0},
       {T::StartAtLeast, 0, 0, 2},
       {T::EndAtMost, 0, 0, 4},
       {T::SizeIs, 0, 0, 2},
       {T::EndAtLeast, 2, 0, 5},
       {T::EndAtMost, 2, 0, 5},
       {T::SizeIs, 3, 0, 2}},
      row({{T::StartAtStart, 1, 3, 0},
           {T::EndAtEnd, 1, 3, 0},
           {T::Present, 1, 0, 0},
           {T::Span, 2, 11, 0},
           {T::WithinIfPresent, 2, 2, 5},
           {T::SizeIfPresent, 2, 0, 3},
           {T::SizeIs, 3, 0, 2}}),
      row({{T::Alternative, 1, 3, 0},
           {T::Span, 2, 9, 0},
           {T::WithinIfPresent, 2, 2, 5},
           {T::SizeIfPresent, 2, 0, 3},
           {T::SizeIs, 3, 0, 2}}),
      {{T::Alternative, 1, 3, 0},
       {T::Span, 2, 11, 0},
       {T::WithinIfPresent, 0, 3, 6},
       {T::SizeIs, 0, 0, 2},
       {T::WithinIfPresent, 2, 1, 5},
       {T::SizeIfPresent, 2, 0, 4},
       {T::SizeIs, 3, 0, 2}},
      row({{T::Alternative, 1, 3, 0},
           {T::Span, 2, 11, 0},
           {T::WithinIfPresent, 2, 2, 5},
           {T::SizeIfPresent, 2, 0, 4},
           {T::SizeIs, 3, 0, 2}}),
  };
  expectSchedulesAsEnumerated(rows, {6, 10});
}

}  // namespace conflict_refiner_functions

namespace conflict_refiner_functions {

// The span of the test above over t0, t1 and t3, where t1 is tied to t3 through a fifth interval t4
// that is no member: t4 is the alternative partner of t1 (its master or its only member), and t4
// and t3 are tied by a second alternative or by precedences both ways, which hold only when both
// are present. The span saw two members that may end its owner where one placement moves both,
// and the set-times search, which looked for tied members by direct ties only, reported no
// schedule. Each row makes t4 equal to t1 and present with it, so the enumeration places t0 to t3
// and gives t4 the placement of t1; the schedule found is checked on all five. The last two rows
// leave t3's window to the model's.
TEST_F(RefineFunctions, ASpanOverMembersTiedThroughAnotherInterval) {
  using T = InsideTerm;
  const std::vector<InsideTerm> base = {{T::WithinIfPresent, 0, 1, 4}, {T::SizeIfPresent, 0, 0, 2},
                                        {T::Span, 2, 11, 0},           {T::WithinIfPresent, 2, 2, 5},
                                        {T::SizeIfPresent, 2, 0, 3},   {T::SizeIs, 3, 0, 2}};
  const std::vector<InsideTerm> t3Within1To6 = {
      {T::Present, 3, 0, 0}, {T::StartAtLeast, 3, 0, 1}, {T::EndAtMost, 3, 0, 6}};
  const auto row = [&](std::vector<InsideTerm> more, bool within) {
    more.insert(more.begin(), base.begin(), base.end());
    if (within) more.insert(more.end(), t3Within1To6.begin(), t3Within1To6.end());
    return more;
  };
  const std::vector<std::vector<InsideTerm>> rows = {
      row({{T::Alternative, 1, 4, 0}, {T::StartAtStart, 4, 3, 0}, {T::EndAtEnd, 4, 3, 0}}, true),
      row({{T::Alternative, 4, 1, 0}, {T::StartAtStart, 4, 3, 0}, {T::EndAtEnd, 4, 3, 0}}, true),
      row({{T::Alternative, 1, 4, 0}, {T::Alternative, 4, 3, 0}}, true),
      row({{T::Alternative, 1, 4, 0}, {T::Alternative, 4, 3, 0}}, false),
      row({{T::Alternative, 1, 4, 0}, {T::StartAtStart, 4, 3, 0}, {T::EndAtEnd, 4, 3, 0}}, false),
  };
  // Enumerated in [0, 5]: a schedule there is one in each window of the model.
  constexpr int Narrow = 5;
  for (const std::vector<InsideTerm>& terms : rows) {
    std::string constraints;
    for (const InsideTerm& c : terms) constraints += "  " + insideTermText(c) + ";\n";
    // Placed in the order t1, t2, t3, t0, which reaches a schedule of these rows soon.
    const bool feasible = sched_placements::anyPlacement(4, Narrow, [&](const sched_placements::Schedule& f) {
      const sched_placements::Schedule x = {f[3], f[0], f[1], f[2], f[0]};
      return std::all_of(terms.begin(), terms.end(),
                         [&](const InsideTerm& c) { return insideTermHolds(c, x, Narrow); });
    });
    ASSERT_TRUE(feasible) << constraints;
    for (const int window : {6, 10})
      for (KivInt search : {KivInt{ZovDepthFirst}, KivInt{ZovRestart}}) {
        const std::string model = "using CP;\nint W = " + std::to_string(window) +
                                  ";\ndvar interval t[i in 0..4] optional in 0..W;\nsubject to {\n" + constraints +
                                  "}\n";
        SCOPED_TRACE(model + "search " + std::to_string(search));
        if (!extractUnder(model, search)) return;
        if (!solver().solve()) {
          ADD_FAILURE() << "no schedule reported";
          continue;
        }
        sched_placements::Schedule x(5);
        for (KivInt i = 0; i < 5; ++i) {
          const KivIntervalVar v = interval(i);
          const bool present = solver()._isPresent(v);
          x[static_cast<std::size_t>(i)] = {present, present ? static_cast<int>(solver()._getStart(v)) : 0,
                                            present ? static_cast<int>(solver()._getEnd(v)) : 0};
        }
        for (const InsideTerm& c : terms) EXPECT_TRUE(insideTermHolds(c, x, window)) << insideTermText(c);
      }
  }
}

}  // namespace conflict_refiner_functions
