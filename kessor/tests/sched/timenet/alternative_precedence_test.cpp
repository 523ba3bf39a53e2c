// Alternatives whose master and members are also ordered by precedences (every kind, delays
// positive, zero and negative, optional and present intervals, one and two members): the solve
// under every search type on one and two workers against the enumeration of every presence and
// start, and every reported schedule checked on its own.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "../placements.h"
#include "kiv/modelling.h"
#include "kiv/scheduling/interval_constraints.h"
#include "kiv/scheduling/interval_var.h"
#include "kiv/scheduling/precedences.h"
#include "zovp/kernel/parameter_ids.h"
#include "zovp/solver/cp.h"

namespace alternative_precedence_test {

using sched_placements::Box;
using sched_placements::Schedule;

// The point of a (its start when bit 0 of the type, else its end) plus the delay is at most (bit 1:
// equal to) the point of b (its start when bit 2, else its end).
struct Precedence {
  KivInt type;
  std::size_t a, b;
  int delay;
};
struct Model {
  std::vector<Box> boxes;
  std::vector<Precedence> precedences;
  std::size_t master;
  std::vector<std::size_t> members;
  int cardinality = 1;
};
bool holds(const Model& m, const Schedule& x) {
  for (const Precedence& p : m.precedences) {
    if (!x[p.a].present || !x[p.b].present) continue;
    const int pa = (p.type & 1 ? x[p.a].start : x[p.a].end) + p.delay;
    const int pb = p.type & 4 ? x[p.b].start : x[p.b].end;
    if (p.type & 2 ? pa != pb : pa > pb) return false;
  }
  int present = 0;
  const sched_placements::Placed& w = x[m.master];
  for (std::size_t i : m.members) {
    if (!x[i].present) continue;
    ++present;
    if (w.present && (x[i].start != w.start || x[i].end != w.end)) return false;
  }
  return present == (w.present ? m.cardinality : 0);
}

// Whether some schedule of the boxes keeps the model.
bool feasible(const Model& m) {
  return sched_placements::anySchedule(m.boxes, [&](const Schedule& x) { return holds(m, x); });
}

std::string describe(const Model& m) {
  std::ostringstream os;
  for (std::size_t i = 0; i < m.boxes.size(); ++i)
    os << "t" << i << (m.boxes[i].optional ? " optional" : "") << " size " << m.boxes[i].size << " in ["
       << m.boxes[i].from << ", " << m.boxes[i].to << ")\n";
  for (const Precedence& p : m.precedences)
    os << "precedence " << p.type << " t" << p.a << " t" << p.b << " delay " << p.delay << "\n";
  os << "alternative t" << m.master << " of";
  for (std::size_t i : m.members) os << " t" << i;
  os << " cardinality " << m.cardinality;
  return os.str() + "\n";
}

struct Setting {
  KivInt searchType, workers;
  bool presolve = true;
  KivInt precedenceLevel = 0;  // the inference level of precedences, 0 when left as it is
};

// Solves the model under the setting: a solution exactly when the enumeration finds one, and the
// reported schedule keeps the model.
void expectSolved(const Model& m, bool expected, const Setting& st) {
  KivEnv env;
  {
    KivModel model(env);
    KivCP cp(env);
    std::ostringstream log;
    cp.getImpl()->setOut(log);
    cp.setParameter("WarningLevel", 0);
    std::vector<KivIntervalVar> intervals;
    for (std::size_t i = 0; i < m.boxes.size(); ++i) {
      const Box& b = m.boxes[i];
      KivIntervalVar v(env, ("t" + std::to_string(i)).c_str());
      v.getImpl()->setStartEndRange(b.from, b.to);
      v.getImpl()->setSizeRange(b.size, b.size);
      if (b.optional) v.getImpl()->setOptional();
      model.add(v.getImpl());
      intervals.push_back(v);
    }
    for (const Precedence& p : m.precedences)
      model.add(new (env.getImpl()) KivPrecedenceI(env.getImpl(), intervals[p.a].getImpl(), p.type,
                                                   intervals[p.b].getImpl(), KivInt{p.delay}));
    KivExtractableArray members(env, 0);
    for (std::size_t i : m.members) members.add(intervals[i].getImpl());
    model.add(new (env.getImpl())
                  KivAlternativeI(env.getImpl(), intervals[m.master].getImpl(), members, KivInt{m.cardinality}));
    members.end();
    cp.getImpl()->setParameterValue(ZovParamSearchType, st.searchType);
    cp.getImpl()->setParameterValue(ZovParamWorkers, st.workers);
    cp.getImpl()->setParameterValue(ZovParamPresolve, st.presolve ? ZovValueOn : ZovValueOff);
    if (st.precedenceLevel) cp.getImpl()->setParameterValue(ZovParamPrecedenceInferenceLevel, st.precedenceLevel);
    // A bound that no test reaches on these models, so that a search that proves nothing ends.
    cp.getImpl()->setParameterValue(ZovParamFailLimit, 10000);
    cp.getImpl()->extract(model.getImpl());
    const bool found = cp.solve();
    EXPECT_EQ(found, expected) << log.str();
    if (found) {
      Schedule x;
      for (const KivIntervalVar& v : intervals) {
        const bool present = cp._isPresent(v);
        x.push_back(
            {present, present ? static_cast<int>(cp._getStart(v)) : 0, present ? static_cast<int>(cp._getEnd(v)) : 0});
      }
      EXPECT_TRUE(holds(m, x)) << "the reported schedule breaks the model";
    }
    cp.end();
  }
  env.end();
}

const std::vector<Setting>& everySearch() {
  static const std::vector<Setting> table = [] {
    std::vector<Setting> out;
    for (KivInt type : {static_cast<KivInt>(ZovDepthFirst), static_cast<KivInt>(ZovRestart),
                        static_cast<KivInt>(ZovMultiPoint), static_cast<KivInt>(ZovValueAuto)})
      for (KivInt workers : {1, 2})
        for (bool presolve : {true, false}) out.push_back({type, workers, presolve});
    return out;
  }();
  return table;
}

// Two optional intervals of different sizes, the member's start at least 2 after the master's:
// the lengths and the equal starts close positive cycles in the time network, and only the
// schedule with both absent is left.
TEST(AlternativePrecedence, MemberOfAnotherSizeAfterItsMaster) {
  Model m;
  m.boxes = {{true, 3, 1, 4}, {true, 1, 2, 6}};
  m.precedences = {{KivStartBeforeStart, 0, 1, 2}};
  m.master = 0;
  m.members = {1};
  ASSERT_TRUE(feasible(m));
  for (const Setting& st : everySearch()) {
    SCOPED_TRACE(testing::Message() << "search type " << st.searchType << " workers " << st.workers << " presolve "
                                    << st.presolve);
    expectSolved(m, true, st);
  }
}

// Every precedence kind between a master and its first member, either way, with delays positive,
// zero and negative; master and members optional or present, of the master's size or another, one
// or two members, one or both of them present with the master. Each model under four settings, the
// table taken in turn and, round by round, the inference levels of precedences (which decide how
// the time network looks for positive cycles during the search).
TEST(AlternativePrecedence, EveryKindAndDelayBetweenAMasterAndItsMember) {
  const std::vector<Setting>& table = everySearch();
  const std::vector<KivInt> levels = {0, ZovValueLow, ZovValueMedium, ZovValueExtended};
  std::size_t next = 0;
  int feasibleModels = 0, models = 0;
  for (KivInt type = 0; type < 8; ++type)
    for (int delay : {-1, 0, 2})
      for (bool fromMaster : {true, false})
        for (int presence = 0; presence < 4; ++presence)
          for (int shape = 0; shape < 4; ++shape) {
            // presence: 0 every interval optional, 1 the master present, 2 the first member
            // present, 3 both present. shape: 0 one member of the master's size, 1 one member of
            // another size, 2 a second member of the master's size beside one of another size, 3
            // two members of the master's size, both present with it.
            Model m;
            m.boxes = {{presence == 0 || presence == 2, 2, 0, 6},
                       {presence < 2, shape % 3 == 0 ? 2 : 1 + 2 * (delay < 0), 1, 6}};
            if (shape >= 2) m.boxes.push_back({true, 2, 0, 5});
            m.master = 0;
            m.members = shape >= 2 ? std::vector<std::size_t>{1, 2} : std::vector<std::size_t>{1};
            m.cardinality = shape == 3 ? 2 : 1;
            m.precedences = {fromMaster ? Precedence{type, 0, 1, delay} : Precedence{type, 1, 0, delay}};
            const bool expected = feasible(m);
            feasibleModels += expected;
            ++models;
            for (int k = 0; k < 4; ++k, ++next) {
              Setting st = table[next % table.size()];
              st.precedenceLevel = levels[next / table.size() % levels.size()];
              SCOPED_TRACE(testing::Message()
                           << "search type " << st.searchType << " workers " << st.workers << " presolve "
                           << st.presolve << " precedence level " << st.precedenceLevel << "\n"
                           << describe(m));
              expectSolved(m, expected, st);
              if (HasFatalFailure()) return;
            }
          }
  // Both answers are drawn.
  EXPECT_GT(feasibleModels, models / 4);
  EXPECT_LT(feasibleModels, models);
}

}  // namespace alternative_precedence_test
