// The project model written in QEL with a cumul function per resource (a sum of pulses over the
// tasks that use it), generated and extracted into a CP solver object with every start fixed: the
// optimal schedule propagates and solves to its makespan, a task moved onto a busy resource fails.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "cp_model_support.h"
#include "cumul_project.h"

namespace {

using cumul_project::J301;
using cumul_project::Project;

const char* const ProjectModel = R"(using CP;
int nbTasks = ...;
int nbResources = ...;
range Tasks = 1..nbTasks;
range Resources = 1..nbResources;
int capacity[Resources] = ...;
int duration[Tasks] = ...;
int demand[Tasks][Resources] = ...;
tuple Precedence { int before; int after; };
{Precedence} precedences = ...;
int start[Tasks] = ...;
dvar interval task[t in Tasks] size duration[t];
cumulFunction usage[r in Resources] = sum(t in Tasks : demand[t][r] > 0) pulse(task[t], demand[t][r]);
minimize max(t in Tasks) endOf(task[t]);
subject to {
  forall(r in Resources) usage[r] <= capacity[r];
  forall(p in precedences) endBeforeStart(task[p.before], task[p.after]);
  forall(t in Tasks) startOf(task[t]) == start[t];
}
)";

std::string projectData(const Project& p, const std::vector<int>& starts) {
  std::ostringstream os;
  auto list = [&os](const std::vector<int>& v) {
    os << "[";
    for (std::size_t i = 0; i < v.size(); ++i) os << (i ? ", " : "") << v[i];
    os << "]";
  };
  os << "nbTasks = " << p.duration.size() << ";\nnbResources = " << p.capacity.size() << ";\ncapacity = ";
  list(p.capacity);
  os << ";\nduration = ";
  list(p.duration);
  os << ";\ndemand = [";
  for (std::size_t t = 0; t < p.demand.size(); ++t) {
    os << (t ? ", " : "");
    list(p.demand[t]);
  }
  os << "];\nprecedences = {";
  for (std::size_t i = 0; i < p.precedences.size(); ++i)
    os << (i ? ", " : "") << "<" << p.precedences[i].first << "," << p.precedences[i].second << ">";
  os << "};\nstart = ";
  list(starts);
  os << ";\n";
  return os.str();
}

class CumulQelModels : public CpModelTest {
protected:
  bool propagate() {
    try {
      return cp_.getImpl()->propagate();
    } catch (const KivException& e) {
      ADD_FAILURE() << "raised: " << e.getMessage();
      return false;
    }
  }
};

TEST_F(CumulQelModels, OptimalProjectScheduleSolvesToItsMakespan) {
  ASSERT_TRUE(generate(ProjectModel, projectData(J301, J301.start))) << out_.str();
  ASSERT_TRUE(propagate()) << out_.str();
  ASSERT_TRUE(cp_.solve()) << out_.str();
  EXPECT_EQ(cp_.getObjValue(), 43);
}

TEST_F(CumulQelModels, OneTaskMovedOntoABusyResourceFails) {
  int overflowing = 0;
  for (std::size_t t = 0; t < J301.start.size(); ++t)
    for (int shift : {-1, 1}) {
      std::vector<int> s = J301.start;
      s[t] += shift;
      if (s[t] < 0 || !J301.precedencesHold(s) || J301.resourcesHold(s)) continue;
      // The first three overflowing moves.
      if (overflowing++ >= 3) continue;
      SCOPED_TRACE("task " + std::to_string(t + 1) + " moved by " + std::to_string(shift));
      ASSERT_TRUE(generate(ProjectModel, projectData(J301, s))) << out_.str();
      EXPECT_FALSE(propagate()) << out_.str();
    }
  EXPECT_GT(overflowing, 0);
}

// Small models whose optimum the level constraints and the heights decide: a is fixed at [0, 3),
// b of length 2 is to end as early as possible.
TEST_F(CumulQelModels, LevelWindowsIntervalsAndHeights) {
  struct Case {
    const char* what;
    const char* constraints;
    const char* objective;
    KivNum optimum;
  };
  const Case cases[] = {
      {"no level constraint: b starts at 0", "", "endOf(b)", 2},
      {"the level at most 3 everywhere: b waits for a", "f <= 3;", "endOf(b)", 5},
      {"the level at most 3 while a executes", "alwaysIn(f, a, 0, 3);", "endOf(b)", 5},
      {"the level at most 3 from time 4 on only", "alwaysIn(f, 4, 100, 0, 3);", "endOf(b)", 2},
      {"with the height of a's pulse at its start", "f <= 3;", "endOf(b) + heightAtStart(a, p)", 7},
      {"and at its end", "f <= 3;", "endOf(b) + heightAtEnd(a, p)", 5},
      {"the level bounded by a variable, b overlapping a", "f <= cap; endOf(b) <= 3;", "cap", 4},
      {"the level bounded below by a variable", "f >= low; endOf(b) <= 3;", "-low", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string model = std::string(R"(using CP;
dvar interval a in 0..10 size 3;
dvar interval b in 0..10 size 2;
dvar int cap in 0..10;
dvar int low in 0..10;
cumulFunction p = pulse(a, 2);
cumulFunction f = p + pulse(b, 2);
minimize )") + c.objective + ";\nsubject to {\n  startOf(a) == 0;\n  " +
                              c.constraints + "\n}\n";
    ASSERT_TRUE(generate(model)) << out_.str();
    ASSERT_TRUE(cp_.solve()) << out_.str();
    EXPECT_EQ(cp_.getObjValue(), c.optimum);
  }
}

// The level over an interval's own extent: alwaysIn(f0, t1, 0, 1) with f0 = pulse(t1) + pulse(t0)
// + stepAtStart(t2), t2 optional. A start of t1 whose extent meets t0 is ruled out without t1 being
// pushed on; the set-times search put t1 off there, waited for a push that never came and reported
// no schedule (and a conflict refined down to this one constraint). Every row against the
// enumeration of the starts and presences, under each search, worker count and parallel mode.
TEST_F(CumulQelModels, ALevelOverAnIntervalsOwnExtentLeavesItsLaterStarts) {
  struct Row {
    int from[3], to[3], size[3];
    bool optional[3];
  };
  const Row rows[] = {
      {{1, 2, 0}, {6, 6, 6}, {2, 3, 2}, {false, false, true}}, {{0, 1, 0}, {8, 8, 8}, {3, 2, 1}, {false, false, true}},
      {{1, 2, 0}, {5, 6, 6}, {2, 3, 2}, {false, false, true}}, {{1, 0, 3}, {6, 7, 9}, {2, 2, 2}, {true, false, true}},
      {{2, 2, 0}, {6, 6, 6}, {2, 3, 2}, {false, false, true}},
  };
  for (const Row& r : rows) {
    // The enumeration: the least start of t1 over every schedule, or none.
    int best = -1;
    for (int p0 = 0; p0 < 2; ++p0)
      for (int p2 = 0; p2 < 2; ++p2)
        for (int s0 = r.from[0]; s0 + r.size[0] <= r.to[0]; ++s0)
          for (int s1 = r.from[1]; s1 + r.size[1] <= r.to[1]; ++s1)
            for (int s2 = r.from[2]; s2 + r.size[2] <= r.to[2]; ++s2) {
              if ((!p0 && !r.optional[0]) || (!p2 && !r.optional[2])) continue;
              bool holds = true;
              for (int t = s1; t < s1 + r.size[1]; ++t) {
                const int level = 1 + (p0 && t >= s0 && t < s0 + r.size[0]) + (p2 && t >= s2);
                holds = holds && level <= 1;
              }
              if (holds && (best < 0 || s1 < best)) best = s1;
            }
    std::ostringstream data;
    auto list = [&data](const char* name, const auto& v) {
      data << name << " = [" << v[0] << ", " << v[1] << ", " << v[2] << "];\n";
    };
    list("From", r.from);
    list("To", r.to);
    list("Size", r.size);
    const int opt[3] = {r.optional[0], r.optional[1], r.optional[2]};
    list("Opt", opt);
    for (bool objective : {false, true})
      for (KivInt type : {ZovDepthFirst, ZovRestart, ZovMultiPoint})
        for (KivInt workers : {1, 2, 4})
          for (KivInt mode : {0, 1}) {
            // The multi-point search proves neither an optimum nor infeasibility.
            if ((workers == 1 && mode == 1) || (type == ZovMultiPoint && (objective || best < 0))) continue;
            SCOPED_TRACE(data.str() + "objective " + std::to_string(objective) + ", search " + std::to_string(type) +
                         ", " + std::to_string(workers) + " workers, mode " + std::to_string(mode));
            const std::string model = std::string(R"(using CP;
int Opt[0..2] = ...;
int From[0..2] = ...;
int To[0..2] = ...;
int Size[0..2] = ...;
dvar interval t[i in 0..2] optional(Opt[i] == 1) in From[i]..To[i] size Size[i];
cumulFunction f0 = pulse(t[1], 1) + pulse(t[0], 1) + stepAtStart(t[2], 1);
)") + (objective ? "minimize startOf(t[1]);\n" : "") +
                                      "subject to {\n  alwaysIn(f0, t[1], 0, 1);\n}\n";
            ASSERT_TRUE(generate(model, data.str())) << out_.str();
            cp_.setParameterValue(ZovParamWorkers, workers);
            cp_.setParameterValue(ZovParamParallelMode, mode);
            cp_.setParameterValue(ZovParamSearchType, type);
            cp_.setParameterValue(ZovParamLogVerbosity, ZovValueQuiet);
            const bool solved = cp_.solve();
            ASSERT_EQ(solved, best >= 0) << out_.str();
            if (objective && solved) {
              EXPECT_EQ(cp_.getObjValue(), best);
            }
          }
  }
}

}  // namespace
