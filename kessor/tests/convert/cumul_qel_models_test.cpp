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

}  // namespace
