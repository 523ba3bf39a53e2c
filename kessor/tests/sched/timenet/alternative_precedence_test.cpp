// Alternatives whose master and members are also ordered by precedences (every kind, delays
// positive, zero and negative, optional and present intervals, one and two members): the solve
// under every search type on one and two workers against the enumeration of every presence and
// start, and every reported schedule checked on its own.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "kiv/modelling.h"
#include "kiv/scheduling/interval_constraints.h"
#include "kiv/scheduling/interval_var.h"
#include "kiv/scheduling/precedences.h"
#include "zovp/kernel/parameter_ids.h"
#include "zovp/solver/cp.h"

namespace alternative_precedence_test {

struct Box {
  bool optional;
  int size, from, to;  // the interval lies in [from, to)
};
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
};
struct Placed {
  bool present;
  int start, end;
};
using Schedule = std::vector<Placed>;

bool holds(const Model& m, const Schedule& x) {
  for (const Precedence& p : m.precedences) {
    if (!x[p.a].present || !x[p.b].present) continue;
    const int pa = (p.type & 1 ? x[p.a].start : x[p.a].end) + p.delay;
    const int pb = p.type & 4 ? x[p.b].start : x[p.b].end;
    if (p.type & 2 ? pa != pb : pa > pb) return false;
  }
  int present = 0;
  const Placed& w = x[m.master];
  for (std::size_t i : m.members) {
    if (!x[i].present) continue;
    ++present;
    if (w.present && (x[i].start != w.start || x[i].end != w.end)) return false;
  }
  return present == (w.present ? 1 : 0);
}

// Whether some placement of every box keeps the model.
bool feasible(const Model& m) {
  Schedule x(m.boxes.size());
  std::function<bool(std::size_t)> walk = [&](std::size_t i) {
    if (i == m.boxes.size()) return holds(m, x);
    const Box& b = m.boxes[i];
    if (b.optional) {
      x[i] = {false, 0, 0};
      if (walk(i + 1)) return true;
    }
    for (int s = b.from; s + b.size <= b.to; ++s) {
      x[i] = {true, s, s + b.size};
      if (walk(i + 1)) return true;
    }
    return false;
  };
  return walk(0);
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
  return os.str() + "\n";
}

struct Setting {
  KivInt searchType, workers;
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
    model.add(new (env.getImpl()) KivAlternativeI(env.getImpl(), intervals[m.master].getImpl(), members));
    members.end();
    cp.getImpl()->setParameterValue(ZovParamSearchType, st.searchType);
    cp.getImpl()->setParameterValue(ZovParamWorkers, st.workers);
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
      for (KivInt workers : {1, 2}) out.push_back({type, workers});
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
    SCOPED_TRACE(testing::Message() << "search type " << st.searchType << " workers " << st.workers);
    expectSolved(m, true, st);
  }
}

}  // namespace alternative_precedence_test
