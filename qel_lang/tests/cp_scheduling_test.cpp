// Scheduling models that declare the CP engine, generated and extracted by a model object bound to a
// CP solver object and propagated: every interval's start window, read back through the solver into
// a solution, against a longest-path computation of the test's own, on the project network of the
// acceptance models and on random networks; interval values through the solver's accessors.
#include <gtest/gtest.h>

#include <cxxabi.h>

#include <algorithm>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "cp_model_support.h"
#include "kiv/scheduling/interval_var.h"
#include "kiv/scheduling/saved_schedule.h"
#include "kiv/solution.h"
#include "zovp/sched/sched_exceptions.h"

namespace {

const char* const PertModel = R"(using CP;
int n = ...;
int horizon = ...;
range Tasks = 1..n;
int duration[Tasks] = ...;
tuple Arc { int before; int after; int delay; };
{Arc} arcs = ...;
dvar interval task[t in Tasks] in 0..horizon size duration[t];
subject to {
  forall(a in arcs) endBeforeStart(task[a.before], task[a.after], a.delay);
}
)";

struct Arc {
  int before, after, delay;
};

struct Network {
  std::vector<int> duration;  // tasks 1..n at 0..n-1
  std::vector<Arc> arcs;
  std::string data(std::int64_t horizon) const {
    std::ostringstream os;
    os << "n = " << duration.size() << ";\nduration = [";
    for (std::size_t i = 0; i < duration.size(); ++i) os << (i ? ", " : "") << duration[i];
    os << "];\narcs = {";
    for (std::size_t i = 0; i < arcs.size(); ++i)
      os << (i ? ", " : "") << "<" << arcs[i].before << "," << arcs[i].after << "," << arcs[i].delay << ">";
    os << "};\nhorizon = " << horizon << ";\n";
    return os.str();
  }
  // Longest path from the source to each task's start (arcs go from lower to higher task numbers).
  std::vector<std::int64_t> earliestStarts() const {
    std::vector<std::int64_t> est(duration.size(), 0);
    for (std::size_t t = 0; t < duration.size(); ++t)
      for (const Arc& a : arcs)
        if (static_cast<std::size_t>(a.after - 1) == t)
          est[t] = std::max(est[t], est[a.before - 1] + duration[a.before - 1] + a.delay);
    return est;
  }
  // Latest start under the horizon: the longest path from the task's start to the horizon's end.
  std::vector<std::int64_t> latestStarts(std::int64_t horizon) const {
    std::vector<std::int64_t> lst(duration.size());
    for (std::size_t t = duration.size(); t-- > 0;) {
      lst[t] = horizon - duration[t];
      for (const Arc& a : arcs)
        if (static_cast<std::size_t>(a.before - 1) == t)
          lst[t] = std::min(lst[t], lst[a.after - 1] - a.delay - duration[t]);
    }
    return lst;
  }
};

const Network Pert{{3, 2, 4, 1, 5, 2, 3, 6, 1, 2},
                   {{1, 2, 0},
                    {1, 3, 1},
                    {2, 4, 0},
                    {3, 4, 2},
                    {3, 5, 0},
                    {4, 6, 0},
                    {5, 6, 3},
                    {5, 7, 0},
                    {6, 8, 0},
                    {7, 8, 1},
                    {8, 9, 0},
                    {7, 10, 4},
                    {9, 10, 0}}};

// The draw of the acceptance models: x := (1103515245 x + 12345) mod 2^31, a draw in [0, m) is
// (x >> 16) mod m.
struct Draw {
  std::uint64_t x;
  int operator()(int m) {
    x = (1103515245ull * x + 12345ull) % (1ull << 31);
    return static_cast<int>((x >> 16) % static_cast<std::uint64_t>(m));
  }
};

// n tasks of durations 1 to 9; each task after the first has 1 to 3 distinct predecessors among the
// tasks before it, with delays 0 to 3.
Network randomNetwork(int n, std::uint64_t seed) {
  Draw draw{seed};
  Network net;
  for (int t = 0; t < n; ++t) net.duration.push_back(1 + draw(9));
  for (int t = 2; t <= n; ++t) {
    int k = 1 + draw(3);
    std::vector<int> chosen;
    for (int j = 0; j < k; ++j) {
      int p = 1 + draw(t - 1);
      if (std::find(chosen.begin(), chosen.end(), p) != chosen.end()) continue;
      chosen.push_back(p);
      net.arcs.push_back({p, t, draw(4)});
    }
  }
  return net;
}

class CpScheduling : public CpModelTest {
protected:
  // Propagation of the generated model; what it raises goes to the messages.
  bool propagate() {
    try {
      return cp_.getImpl()->propagate();
    } catch (const KivException& e) {
      out_ << "raised: " << e.getMessage() << "\n";
      throw;
    } catch (...) {
      std::type_info* t = abi::__cxa_current_exception_type();
      ADD_FAILURE() << "raised " << (t ? t->name() : "?");
      throw;
    }
  }
  // The intervals of a one-dimensional interval array of the model, in index order.
  std::vector<KivIntervalVar> intervals(const char* name) {
    model_->clearCaches(false);
    auto* map = static_cast<KivMapI*>(model_->getElement(name)->asIntervalMap().getImpl());
    std::vector<KivIntervalVar> result;
    for (KivInt i = 0; map && i < map->getSize(); ++i)
      result.push_back(static_cast<KivIntervalVarI*>(map->getAtAbsoluteIndex(i).getPointer()));
    return result;
  }
  KivIntervalVar interval(const char* name) {
    return static_cast<KivIntervalVarI*>(model_->getElement(name)->asInterval());
  }
  std::string taskName(std::size_t t) { return "task[" + std::to_string(t + 1) + "]"; }

  void checkWindows(const Network& net, std::int64_t horizon) {
    ASSERT_TRUE(generate(PertModel, net.data(horizon))) << out_.str();
    ASSERT_TRUE(propagate()) << out_.str();
    std::vector<KivIntervalVar> tasks = intervals("task");
    ASSERT_EQ(tasks.size(), net.duration.size());
    // The windows of the propagated intervals, stored through the solver into a solution.
    KivSolution windows(env_);
    for (const KivIntervalVar& t : tasks) windows.addIntervalVar(t, KivSavedIntervalI::AllParts);
    windows.store(cp_.getImpl());
    std::vector<std::int64_t> est = net.earliestStarts();
    std::vector<std::int64_t> lst = net.latestStarts(horizon);
    for (std::size_t t = 0; t < net.duration.size(); ++t) {
      SCOPED_TRACE(taskName(t));
      EXPECT_TRUE(cp_._isPresent(tasks[t]));
      EXPECT_TRUE(windows.isPresent(tasks[t]));
      EXPECT_EQ(windows.getStartMin(tasks[t]), est[t]);
      EXPECT_EQ(windows.getStartMax(tasks[t]), lst[t]);
      EXPECT_EQ(windows.getEndMin(tasks[t]), est[t] + net.duration[t]);
      EXPECT_EQ(windows.getEndMax(tasks[t]), lst[t] + net.duration[t]);
      EXPECT_EQ(cp_._getSize(tasks[t]), net.duration[t]);
      if (est[t] == lst[t]) {
        EXPECT_EQ(cp_._getStart(tasks[t]), est[t]);
      }
    }
    windows.end();
  }
};

TEST_F(CpScheduling, ProjectNetworkStartsAreTheLongestPaths) {
  std::vector<std::int64_t> est = Pert.earliestStarts();
  // The figures of the acceptance models' notes.
  EXPECT_EQ(est, (std::vector<std::int64_t>{0, 3, 4, 10, 8, 16, 13, 18, 24, 25}));
  checkWindows(Pert, 40);
}

TEST_F(CpScheduling, RandomNetworksStartsAreTheLongestPaths) {
  for (std::uint64_t seed = 1; seed <= 6; ++seed) {
    Network net = randomNetwork(static_cast<int>(5 + 5 * (seed % 6)), seed);
    std::vector<std::int64_t> est = net.earliestStarts();
    std::int64_t makespan = 0;
    for (std::size_t t = 0; t < est.size(); ++t) makespan = std::max(makespan, est[t] + net.duration[t]);
    SCOPED_TRACE("seed " + std::to_string(seed) + " tasks " + std::to_string(net.duration.size()));
    checkWindows(net, makespan + static_cast<std::int64_t>(seed));
  }
}

TEST_F(CpScheduling, AStartEqualityFixesTheInterval) {
  const char* model = R"(using CP;
dvar interval a in 0..100 size 4;
dvar interval b in 0..100 size 2;
subject to {
  endBeforeStart(a, b, 1);
  startOf(a) == 3;
}
)";
  ASSERT_TRUE(generate(model)) << out_.str();
  ASSERT_TRUE(propagate()) << out_.str();
  KivIntervalVar a = interval("a");
  KivIntervalVar b = interval("b");
  ASSERT_NE(a.getImpl(), nullptr);
  ASSERT_NE(b.getImpl(), nullptr);
  EXPECT_EQ(cp_._getStart(a), 3);
  EXPECT_EQ(cp_._getEnd(a), 7);
  EXPECT_EQ(cp_._getLength(a), 4);
  EXPECT_TRUE(cp_._isPresent(a));
  EXPECT_FALSE(cp_._isAbsent(a));
  KivSolution windows(env_);
  windows.addIntervalVar(b, KivSavedIntervalI::AllParts);
  windows.store(cp_.getImpl());
  EXPECT_EQ(windows.getStartMin(b), 8);
  EXPECT_EQ(windows.getStartMax(b), 98);
  windows.end();
  EXPECT_EQ(cp_._getSize(b), 2);
  try {
    static_cast<void>(cp_._getStart(b));
    ADD_FAILURE() << "an unfixed interval gave a start";
  } catch (const KivsNotInstantiatedTIException& e) {
    EXPECT_STREQ(e.getDetail(), "Interval is not instantiated");
    EXPECT_NE(std::string(e.getMessage()).find("Interval is not instantiated"), std::string::npos) << e.getMessage();
  }
}

TEST_F(CpScheduling, InfeasibleNetworkFailsPropagation) {
  Network net{{5, 5}, {{1, 2, 0}}};
  ASSERT_TRUE(generate(PertModel, net.data(8))) << out_.str();
  EXPECT_FALSE(propagate());
}

// The lines of the messages that report objects the CP solver cannot extract.
std::vector<std::string> refusals(const std::string& messages) {
  std::vector<std::string> lines;
  std::istringstream in(messages);
  for (std::string line; std::getline(in, line);)
    if (line.find("GENERATE_103") != std::string::npos) lines.push_back(line);
  return lines;
}

// A model the engine still refuses names the refused object alone, on one line, when the solver
// object extracts it at its first search (not the generators of the forall around it).
TEST_F(CpScheduling, RefusedObjectsAreNamedAlone) {
  const char* jobShop = R"(using CP;
int nbJobs = 2;
int nbMchs = 2;
range Jobs = 0..nbJobs-1;
range Mchs = 0..nbMchs-1;
tuple Operation { int mch; int pt; };
Operation Ops[Jobs][Mchs] = [[<0,3>, <1,2>], [<1,2>, <0,4>]];
dvar interval itvs[j in Jobs][o in Mchs] size Ops[j][o].pt;
dvar interval busy[m in Mchs];
dvar int pick[Mchs] in Mchs;
minimize max(j in Jobs) endOf(itvs[j][nbMchs-1]);
subject to {
  forall(m in Mchs) endOf(busy[pick[m]]) <= 10;
  forall(j in Jobs, o in 0..nbMchs-2) endBeforeStart(itvs[j][o], itvs[j][o+1]);
}
)";
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    out_.str("");
    if (generate(jobShop)) {
      try {
        cp_.solve();
        ADD_FAILURE() << "solved";
      } catch (const KivException&) {
      }
    }
    std::vector<std::string> lines = refusals(out_.str());
    ASSERT_EQ(lines.size(), 1u) << out_.str();
    EXPECT_NE(lines[0].find("CP cannot extract busy[pick[m]]"), std::string::npos) << lines[0];
  }
}

// Each refused constraint at the top level is reported, in the order of the model.
TEST_F(CpScheduling, EveryRefusedTopLevelConstraintIsReported) {
  const char* model = R"(using CP;
dvar int k in 0..1;
dvar interval a[0..1] size 2;
dvar interval b size 3;
subject to {
  endOf(a[k]) <= 3;
  endBeforeStart(a[0], b);
  startOf(a[k]) >= 1;
  startOf(b) >= lengthOf(a[1 - k]);
}
)";
  delayExtraction_ = 0;
  EXPECT_FALSE(generate(model));
  std::vector<std::string> lines = refusals(out_.str());
  ASSERT_EQ(lines.size(), 3u) << out_.str();
  // The refused object is the interval chosen by the index, inside each constraint, in the order
  // of the model.
  EXPECT_NE(lines[0].find("CP cannot extract a[KivNumVarI#"), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find("CP cannot extract a[KivNumVarI#"), std::string::npos) << lines[1];
  EXPECT_NE(lines[2].find("CP cannot extract a[(-1)*KivNumVarI#"), std::string::npos) << lines[2];
  delayExtraction_ = -1;
}

}  // namespace

namespace {

// Alternative, span and synchronize over comprehensions extract alike whether extraction is
// delayed or not: the same optimum either way (the first model: whole ends at 4, task, in mode 2, at 2).
TEST_F(CpScheduling, GroupsOverComprehensionsExtractWithAndWithoutDelay) {
  const char* model = R"(using CP;
range M = 1..3;
int d[M] = [4, 2, 3];
dvar interval task size 1..10;
dvar interval mode[m in M] optional size d[m];
dvar interval parts[i in 1..2] size 2;
dvar interval whole;
dvar interval mirror[i in 1..2] size 1..10;
minimize endOf(whole) + endOf(task);
subject to {
  alternative(task, all(m in M) mode[m]);
  span(whole, all(i in 1..2) parts[i]);
  endBeforeStart(parts[1], parts[2]);
  synchronize(task, all(i in 1..2) mirror[i]);
}
)";
  // The groups' members filtered by the index of an enclosing forall.
  const char* nested = R"(using CP;
tuple Link { int group; int member; };
{Link} links = {<1, 1>, <1, 2>, <2, 2>, <2, 3>};
dvar interval member[i in 1..3] size i;
dvar interval group[g in 1..2];
dvar interval choice[g in 1..2];
dvar interval pick[l in links] optional size 2 * l.member;
dvar interval echo[l in links];
minimize sum(g in 1..2) (endOf(group[g]) + endOf(choice[g]));
subject to {
  forall(g in 1..2) {
    span(group[g], all(l in links : l.group == g) member[l.member]);
    alternative(choice[g], all(l in links : l.group == g) pick[l]);
    synchronize(choice[g], all(l in links : l.group == g) echo[l]);
  }
  endBeforeStart(member[1], member[2]);
  endBeforeStart(member[2], member[3]);
}
)";
  // group 1 spans members 1 and 2 (ends at 3), group 2 members 2 and 3 (ends at 6); the choices
  // take their first link (lengths 2 and 4).
  const std::pair<const char*, double> cases[] = {{model, 6.0}, {nested, 15.0}};
  for (const auto& [text, optimum] : cases)
    for (int delay : {1, 0}) {
      SCOPED_TRACE(delay);
      delayExtraction_ = delay;
      ASSERT_TRUE(generate(text)) << out_.str();
      cp_.setParameterValue(WorkersParameter, 1);
      ASSERT_TRUE(cp_.solve()) << out_.str();
      EXPECT_EQ(cp_.getObjValue(), optimum);
    }
  delayExtraction_ = -1;
}

}  // namespace
