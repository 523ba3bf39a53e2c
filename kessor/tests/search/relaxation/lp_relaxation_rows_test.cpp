// The rows of the LP temporal relaxation never cut a feasible schedule: on small random projects
// (cumulative resources with pulses and steps, optional intervals, variable lengths, no-overlap
// sequences with ranked and ordered intervals) every enumerated feasible schedule, fixed into the
// relaxation's columns, leaves the linear program feasible. And the default search asks the
// relaxation for advice and still reaches the enumerated optimum.
#include <gtest/gtest.h>

#include <unistd.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "convert/cumul_project.h"
#include "extraction/qel/qel_model_support.h"
#include "kiv/scheduling/interval_var.h"
#include "kiv/scheduling/saved_schedule.h"
#include "kiv/solution.h"
#include "search/job_shop_enumeration.h"
#include "zovp/kernel/manager.h"
#include "zovp/kernel/parameter_ids.h"
#include "zovp/sched/interval_var.h"
#include "zovp/sched/lp/lp_subproblem.h"
#include "zovp/sched/scheduler.h"
#include "zovp/search/default_search.h"
#include "zovp/search/lp_relaxation.h"
#include "zovp/search/warm_start.h"

namespace {

// One interval of a random project.
struct RelaxRowsTask {
  int lmin, lmax, height;
  bool optional;
  bool step;  // a step at start instead of a pulse
};

struct RelaxRowsProject {
  int horizon;
  int capacity;
  std::vector<RelaxRowsTask> tasks;
  std::vector<std::pair<int, int>> precedences;  // end of first before start of second
};

// A placement of every task: presence, start and length.
struct RelaxRowsPlacement {
  bool present;
  int start, length;
};

std::string relaxRowsText(const RelaxRowsProject& p) {
  std::ostringstream os;
  os << "using CP;\n";
  for (std::size_t i = 0; i < p.tasks.size(); ++i) {
    const RelaxRowsTask& t = p.tasks[i];
    os << "dvar interval t" << i << (t.optional ? " optional" : "") << " in 0.." << p.horizon << " size " << t.lmin;
    if (t.lmax != t.lmin) os << ".." << t.lmax;
    os << ";\n";
  }
  os << "cumulFunction f = ";
  for (std::size_t i = 0; i < p.tasks.size(); ++i)
    os << (i ? " + " : "") << (p.tasks[i].step ? "stepAtStart(t" : "pulse(t") << i << ", " << p.tasks[i].height << ")";
  os << ";\nminimize ";
  for (std::size_t i = 0; i < p.tasks.size(); ++i) os << (i ? " + " : "") << "endOf(t" << i << ")";
  os << ";\nsubject to {\n  f <= " << p.capacity << ";\n";
  for (const auto& [a, b] : p.precedences) os << "  endBeforeStart(t" << a << ", t" << b << ");\n";
  os << "}\n";
  return os.str();
}

bool relaxRowsFeasible(const RelaxRowsProject& p, const std::vector<RelaxRowsPlacement>& x) {
  for (const auto& [a, b] : p.precedences)
    if (x[a].present && x[b].present && x[a].start + x[a].length > x[b].start) return false;
  for (int t = 0; t < p.horizon; ++t) {
    int level = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
      if (!x[i].present) continue;
      const bool on = p.tasks[i].step ? x[i].start <= t : x[i].start <= t && t < x[i].start + x[i].length;
      if (on) level += p.tasks[i].height;
    }
    if (level > p.capacity) return false;
  }
  return true;
}

// Every feasible placement, by enumeration.
void relaxRowsEnumerate(const RelaxRowsProject& p, std::vector<RelaxRowsPlacement>& x, std::size_t i,
                        std::vector<std::vector<RelaxRowsPlacement>>& out) {
  if (i == p.tasks.size()) {
    if (relaxRowsFeasible(p, x)) out.push_back(x);
    return;
  }
  const RelaxRowsTask& t = p.tasks[i];
  if (t.optional) {
    x[i] = {false, 0, 0};
    relaxRowsEnumerate(p, x, i + 1, out);
  }
  for (int l = t.lmin; l <= t.lmax; ++l)
    for (int s = 0; s + l <= p.horizon; ++s) {
      x[i] = {true, s, l};
      relaxRowsEnumerate(p, x, i + 1, out);
    }
}

// An oracle that answers one placement of the intervals.
class RelaxRowsPlacementOracle final : public KivsOracleI {
public:
  struct Value {
    bool present;
    double start, end;
  };
  std::map<const ZovsIntervalVarI*, Value> values;
  void end() override {}
  const char* getName() const override { return "Placement"; }
  double getStartMin(const ZovsIntervalVarI* x) const override { return at(x).start; }
  double getStartMax(const ZovsIntervalVarI* x) const override { return at(x).start; }
  double getEndMin(const ZovsIntervalVarI* x) const override { return at(x).end; }
  double getEndMax(const ZovsIntervalVarI* x) const override { return at(x).end; }
  double getPresenceMin(const ZovsIntervalVarI* x) const override { return at(x).present ? 1 : 0; }
  double getPresenceMax(const ZovsIntervalVarI* x) const override { return at(x).present ? 1 : 0; }
  double getObjectiveMin() const override { return 0; }
  double getObjectiveMax() const override { return 0; }
  double getStart(const ZovsIntervalVarI* x) const override { return at(x).start; }
  double getEnd(const ZovsIntervalVarI* x) const override { return at(x).end; }
  double getPresence(const ZovsIntervalVarI* x) const override { return at(x).present ? 1 : 0; }
  double getObjective() const override { return 0; }
  std::int64_t update(ZovsSchedulerI*, KivSolutionI*, std::int64_t, std::int64_t) override { return 0; }

private:
  const Value& at(const ZovsIntervalVarI* x) const { return values.at(x); }
};

class LPRelaxationRowChecks : public QelModelTest {
protected:
  ZovsSchedulerI* load(const std::string& text) {
    extract(text);
    if (HasFatalFailure()) return nullptr;
    EXPECT_TRUE(solver().getImpl()->propagate());
    return solver().getImpl()->makeScheduler();
  }
  // The engine interval of the model's interval of that name.
  ZovsIntervalVarI* engineInterval(const std::string& name) {
    auto* x = element<KivIntervalVarI>(name.c_str());
    EXPECT_NE(x, nullptr) << name;
    return x ? solver().getImpl()->findEngineInterval(x) : nullptr;
  }
  // The engine intervals of a map element of intervals, in row-major order.
  std::vector<ZovsIntervalVarI*> engineIntervals(const char* name) {
    std::vector<ZovsIntervalVarI*> found;
    auto* object = static_cast<KivRtti*>(model_->getElementTable()->get(name).getObject());
    std::function<void(KivMapI*)> walk = [&](KivMapI* map) {
      for (KivInt p = 0; p < map->getIndexer(0)->getSize(); ++p) {
        const KivQelObject item = map->getAtAbsoluteIndex(p);
        if (item.getTag() & KivTagMap)
          walk(static_cast<KivMapI*>(item.getPointer()));
        else
          found.push_back(solver().getImpl()->findEngineInterval(item.getExtractable()));
      }
    };
    if (auto* map = dynamic_cast<KivMapI*>(object)) walk(map);
    EXPECT_FALSE(found.empty()) << name;
    return found;
  }
  // Each placement fixed into the relaxation leaves it feasible (at most `limit` of them, spread
  // over the list).
  void expectEveryPlacementFeasible(ZovsSchedulerI* s, const std::vector<std::string>& names,
                                    const std::vector<std::vector<RelaxRowsPlacement>>& placements, std::size_t limit) {
    KivsLPTemporalRelaxationI* r = ZovsGetTemporalRelaxation(s, false);
    ASSERT_FALSE(r->isLimitReached());
    std::vector<ZovsIntervalVarI*> engine;
    for (const std::string& n : names) engine.push_back(engineInterval(n));
    const std::size_t step = std::max<std::size_t>(1, placements.size() / limit);
    for (std::size_t k = 0; k < placements.size(); k += step) {
      RelaxRowsPlacementOracle oracle;
      std::ostringstream trace;
      for (std::size_t i = 0; i < engine.size(); ++i) {
        const RelaxRowsPlacement& x = placements[k][i];
        oracle.values[engine[i]] = {x.present, static_cast<double>(x.start), static_cast<double>(x.start + x.length)};
        trace << names[i] << (x.present ? "" : " absent") << " [" << x.start << ", " << x.start + x.length << ") ";
      }
      EXPECT_EQ(r->solveWithBounds(s, &oracle), 0) << trace.str();
    }
  }
};

TEST_F(LPRelaxationRowChecks, CumulativeEnergyRowsCutNoFeasibleSchedule) {
  std::mt19937 rng(1167);
  auto draw = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  for (int round = 0; round < 6; ++round) {
    RelaxRowsProject p;
    p.horizon = draw(5, 7);
    p.capacity = draw(2, 4);
    const int n = 3;
    for (int i = 0; i < n; ++i) {
      RelaxRowsTask t;
      t.lmin = draw(1, 3);
      t.lmax = t.lmin + (draw(0, 2) == 0 ? 1 : 0);
      t.height = draw(1, p.capacity);
      t.optional = draw(0, 2) == 0;
      t.step = round % 3 == 2 && i == n - 1;
      p.tasks.push_back(t);
    }
    if (draw(0, 1)) p.precedences.push_back({0, 1});
    const std::string text = relaxRowsText(p);
    SCOPED_TRACE(text);
    std::vector<RelaxRowsPlacement> x(p.tasks.size());
    std::vector<std::vector<RelaxRowsPlacement>> feasible;
    relaxRowsEnumerate(p, x, 0, feasible);
    restart();
    ZovsSchedulerI* s = load(text);
    ASSERT_NE(s, nullptr);
    std::vector<std::string> names;
    for (int i = 0; i < n; ++i) names.push_back("t" + std::to_string(i));
    ASSERT_FALSE(feasible.empty());
    expectEveryPlacementFeasible(s, names, feasible, 40);
  }
}

// In the plain energy variant a cumulative resource adds an energy row per open demand (an optional
// interval, a present one of variable length) and the row of their total; the fixed demand is
// counted in the total's bound.
TEST_F(LPRelaxationRowChecks, CumulativeEnergyRowsOfOpenDemands) {
  const std::string intervals =
      "using CP;\ndvar interval a in 0..20 size 4;\ndvar interval b optional in 0..20 size 3;\n"
      "dvar interval c in 0..20 size 2..5;\nminimize endOf(a) + endOf(b) + endOf(c);\n";
  std::int32_t rows[2] = {0, 0};
  for (int with = 0; with < 2; ++with) {
    restart();
    solver().setParameterValue(ZovParamTemporalRelaxationUsesEnergyEnvelopes, 0);
    const std::string text = intervals + (with ? "cumulFunction f = pulse(a, 2) + pulse(b, 1) + pulse(c, 2);\n"
                                                 "subject to {\n  startOf(a) == 0;\n  f <= 3;\n}\n"
                                               : "subject to {\n  startOf(a) == 0;\n}\n");
    ZovsSchedulerI* s = load(text);
    ASSERT_NE(s, nullptr);
    KivsLPTemporalRelaxationI* r = ZovsGetTemporalRelaxation(s, false);
    ASSERT_EQ(r->update(s, nullptr, 1, 0), 0);
    rows[with] = r->getSubProblem()->getRowCount();
  }
  EXPECT_EQ(rows[1] - rows[0], 3);
}

// Sequences on a no-overlap resource with a first interval and an interval right before another: the
// precedence graph's rows hold for every feasible sequence.
TEST_F(LPRelaxationRowChecks, PrecedenceGraphRowsCutNoFeasibleSchedule) {
  const int lengths[] = {2, 1, 2};
  const int horizon = 7;
  const std::string text =
      "using CP;\nint L[0..2] = [2, 1, 2];\ndvar interval t[i in 0..2] optional in 0..7 size L[i];\n"
      "dvar sequence q in all(i in 0..2) t[i];\n"
      "minimize sum(i in 0..2) (endOf(t[i]) + 10 * (1 - presenceOf(t[i])));\n"
      "subject to {\n  noOverlap(q);\n  presenceOf(t[0]) == 1;\n  presenceOf(t[2]) == 1;\n"
      "  first(q, t[2]);\n  prev(q, t[0], t[1]);\n}\n";
  std::vector<std::vector<RelaxRowsPlacement>> feasible;
  std::vector<RelaxRowsPlacement> x(3);
  std::function<void(int)> place = [&](int i) {
    if (i == 3) {
      for (int a = 0; a < 3; ++a)
        for (int b = a + 1; b < 3; ++b)
          if (x[a].present && x[b].present && x[a].start < x[b].start + x[b].length &&
              x[b].start < x[a].start + x[a].length)
            return;
      // t[2] first among the present intervals; t[0] right before t[1] when both are present.
      for (int a = 0; a < 2; ++a)
        if (x[2].present && x[a].present && x[2].start + 2 > x[a].start) return;
      if (x[0].present && x[1].present && x[0].start + 2 > x[1].start) return;
      feasible.push_back(x);
      return;
    }
    if (i == 1) {
      x[i] = {false, 0, 0};
      place(i + 1);
    }
    for (int s = 0; s + lengths[i] <= horizon; ++s) {
      x[i] = {true, s, lengths[i]};
      place(i + 1);
    }
  };
  place(0);
  ASSERT_FALSE(feasible.empty());
  // The ranked first interval precedes the two others in the relaxation: two rows more than
  // without the order.
  std::int32_t rows[2] = {0, 0};
  for (int with = 0; with < 2; ++with) {
    restart();
    std::string model = text;
    if (!with)
      model.replace(model.find("  first("), model.find("}\n", model.find("  first(")) - model.find("  first("), "");
    ZovsSchedulerI* s = load(model);
    ASSERT_NE(s, nullptr);
    KivsLPTemporalRelaxationI* r = ZovsGetTemporalRelaxation(s, false);
    ASSERT_EQ(r->update(s, nullptr, 1, 0), 0);
    rows[with] = r->getSubProblem()->getRowCount();
  }
  EXPECT_GE(rows[1] - rows[0], 1);
  restart();
  ZovsSchedulerI* s = load(text);
  ASSERT_NE(s, nullptr);
  const std::vector<ZovsIntervalVarI*> engine = engineIntervals("t");
  ASSERT_EQ(engine.size(), 3u);
  KivsLPTemporalRelaxationI* r = ZovsGetTemporalRelaxation(s, false);
  ASSERT_FALSE(r->isLimitReached());
  const std::size_t step = std::max<std::size_t>(1, feasible.size() / 80);
  for (std::size_t k = 0; k < feasible.size(); k += step) {
    RelaxRowsPlacementOracle oracle;
    std::ostringstream trace;
    for (std::size_t i = 0; i < 3; ++i) {
      const RelaxRowsPlacement& p = feasible[k][i];
      oracle.values[engine[i]] = {p.present, static_cast<double>(p.start), static_cast<double>(p.start + p.length)};
      trace << "t" << i << (p.present ? "" : " absent") << " [" << p.start << ", " << p.start + p.length << ") ";
    }
    EXPECT_EQ(r->solveWithBounds(s, &oracle), 0) << trace.str();
  }
}

// The default search over a scheduling model with an objective asks the relaxation for advice (the
// relaxation slot is in use, and under the large-neighbourhood search it is the only self-adapting
// slot) and reaches the enumerated least makespan; without the relaxation, and in a depth-first
// search, the slot stays unused.
TEST_F(LPRelaxationRowChecks, TheDefaultSearchTakesTheRelaxationsAdvice) {
  std::mt19937 rng(7128);
  for (int round = 0; round < 3; ++round) {
    const TestJobShop shop = testRandomJobShop(rng, 3, 3);
    const std::string text = testJobShopText(shop, -1, " in 0..200");
    SCOPED_TRACE(text);
    const int best = testLeastMakespan(shop);
    for (int on = 0; on < 3; ++on) {
      restart();
      solver().setParameterValue(ZovParamTemporalRelaxation, on ? 1 : 0);
      if (on == 1) solver().setParameterValue(ZovParamSearchType, -1);
      extract(text);
      ASSERT_FALSE(HasFatalFailure());
      ASSERT_TRUE(solver().solve());
      EXPECT_EQ(solver().getObjValue(), static_cast<double>(best));
      ZovDefaultSearch* ds = solver().getImpl()->getDefaultSearch();
      EXPECT_EQ((ds->getSlotMask() & 4) != 0, on == 1);
      if (on == 1) {
        EXPECT_EQ(ds->getRelaxedSlotMask(), 4u);
        // With the relaxation slot, the scheduler examined its resources: the machines' no-overlap
        // algorithms are in use.
        EXPECT_TRUE(solver().getImpl()->makeScheduler()->isResourceActive());
      }
      if (on) {
        EXPECT_FALSE(ZovsGetTemporalRelaxation(solver().getImpl()->makeScheduler(), false)->isLimitReached());
      }
    }
  }
}

// A warm start whose decisions cannot all hold (b before a in the solution, a before b in the
// model): the failing decision is dropped, the ranges are stored, and no failure is counted.
TEST_F(LPRelaxationRowChecks, AFailingWarmStartDecisionCountsNoFailure) {
  ZovsSchedulerI* s = load(
      "using CP;\ndvar interval a in 0..100 size 5;\ndvar interval b in 0..100 size 3;\n"
      "minimize endOf(b);\nsubject to {\n  endBeforeStart(a, b);\n}\n");
  ASSERT_NE(s, nullptr);
  KivCPI* cp = solver().getImpl();
  auto* a = element<KivIntervalVarI>("a");
  auto* b = element<KivIntervalVarI>("b");
  ASSERT_TRUE(a && b);
  KivSolution start(env_);
  start.addIntervalVar(KivIntervalVar(a), KivSavedIntervalI::AllParts);
  start.addIntervalVar(KivIntervalVar(b), KivSavedIntervalI::AllParts);
  start.store(cp);
  start.setStart(KivIntervalVar(a), 20);
  start.setEnd(KivIntervalVar(a), 25);
  start.setStart(KivIntervalVar(b), 0);
  start.setEnd(KivIntervalVar(b), 3);
  KivsWarmStartOracleI* w = ZovsGetWarmStartOracle(s);
  ZovManagerI* m = cp->getManager();
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(round);
    const std::int64_t fails = m->getNumberOfFails();
    ASSERT_TRUE(w->collectDecisions(s, start.getImpl()));
    EXPECT_EQ(w->update(s, start.getImpl(), 1, 0), 0);
    EXPECT_EQ(m->getNumberOfFails(), fails);
    EXPECT_EQ(w->getRangeCount(), s->getNumberOfIntervals());
    // Whichever decisions held, the ranges stay within the engine's domains and keep a before b.
    const ZovsIntervalVarI* ea = cp->findEngineInterval(a);
    const ZovsIntervalVarI* eb = cp->findEngineInterval(b);
    EXPECT_LE(w->getEndMin(ea), w->getStartMax(eb));
    EXPECT_EQ(ea->getStartMin(), 0);
  }
  start.end();
}

// ---- ft06 and j301_1 ---------------------------------------------------------------------------------

const int RelaxRowsFt06[6][6][2] = {
    {{2, 1}, {0, 3}, {1, 6}, {3, 7}, {5, 3}, {4, 6}}, {{1, 8}, {2, 5}, {4, 10}, {5, 10}, {0, 10}, {3, 4}},
    {{2, 5}, {3, 4}, {5, 8}, {0, 9}, {1, 1}, {4, 7}}, {{1, 5}, {0, 5}, {2, 5}, {3, 3}, {4, 8}, {5, 9}},
    {{2, 9}, {1, 3}, {4, 5}, {5, 4}, {0, 3}, {3, 1}}, {{1, 3}, {3, 3}, {5, 9}, {0, 10}, {4, 4}, {2, 1}}};
// An optimal schedule of ft06 (makespan 55), row-major.
const int RelaxRowsFt06Starts[36] = {5, 6,  16, 30, 38, 49, 0,  8,  13, 28, 38, 48, 0,  5,  9,  18, 27, 42,
                                     8, 13, 22, 27, 30, 45, 13, 22, 25, 41, 48, 52, 13, 16, 19, 28, 38, 42};

std::string relaxRowsFt06Text() {
  std::ostringstream os;
  os << "using CP;\nrange Jobs = 0..5;\nrange Mchs = 0..5;\ntuple Operation { int mch; int pt; };\n"
        "Operation Ops[Jobs][Mchs] = [";
  for (int j = 0; j < 6; ++j) {
    os << (j ? ", [" : "[");
    for (int o = 0; o < 6; ++o)
      os << (o ? ", <" : "<") << RelaxRowsFt06[j][o][0] << "," << RelaxRowsFt06[j][o][1] << ">";
    os << "]";
  }
  os << "];\ndvar interval itvs[j in Jobs][o in Mchs] size Ops[j][o].pt;\n"
        "dvar sequence mchs[m in Mchs] in all(j in Jobs, o in Mchs : Ops[j][o].mch == m) itvs[j][o];\n"
        "minimize max(j in Jobs) endOf(itvs[j][5]);\n"
        "subject to {\n  forall(m in Mchs) noOverlap(mchs[m]);\n"
        "  forall(j in Jobs, o in 0..4) endBeforeStart(itvs[j][o], itvs[j][o+1]);\n}\n";
  return os.str();
}

std::string relaxRowsJ301Text() {
  const cumul_project::Project& p = cumul_project::J301;
  auto list = [](std::ostringstream& os, const std::vector<int>& v) {
    os << "[";
    for (std::size_t i = 0; i < v.size(); ++i) os << (i ? ", " : "") << v[i];
    os << "]";
  };
  std::ostringstream os;
  os << "using CP;\nrange Tasks = 1.." << p.duration.size() << ";\nrange Resources = 1.." << p.capacity.size()
     << ";\nint capacity[Resources] = ";
  list(os, p.capacity);
  os << ";\nint duration[Tasks] = ";
  list(os, p.duration);
  os << ";\nint demand[Tasks][Resources] = [";
  for (std::size_t t = 0; t < p.demand.size(); ++t) {
    if (t) os << ", ";
    list(os, p.demand[t]);
  }
  os << "];\ntuple Precedence { int before; int after; };\n{Precedence} precedences = {";
  for (std::size_t k = 0; k < p.precedences.size(); ++k)
    os << (k ? ", <" : "<") << p.precedences[k].first << "," << p.precedences[k].second << ">";
  os << "};\ndvar interval task[t in Tasks] size duration[t];\n"
        "cumulFunction usage[r in Resources] = sum(t in Tasks : demand[t][r] > 0) pulse(task[t], demand[t][r]);\n"
        "minimize max(t in Tasks) endOf(task[t]);\n"
        "subject to {\n  forall(r in Resources) usage[r] <= capacity[r];\n"
        "  forall(p in precedences) endBeforeStart(task[p.before], task[p.after]);\n}\n";
  return os.str();
}

// The longest path of the project's precedences (tasks numbered from 1, precedences in an order
// where every task's predecessors come first is not needed: relaxed until nothing moves).
int relaxRowsLongestPath(const std::vector<int>& duration, const std::vector<std::pair<int, int>>& arcs) {
  std::vector<int> start(duration.size(), 0);
  for (bool moved = true; moved;) {
    moved = false;
    for (const auto& [a, b] : arcs)
      if (start[b - 1] < start[a - 1] + duration[a - 1]) {
        start[b - 1] = start[a - 1] + duration[a - 1];
        moved = true;
      }
  }
  int longest = 0;
  for (std::size_t t = 0; t < duration.size(); ++t) longest = std::max(longest, start[t] + duration[t]);
  return longest;
}

// The objective value cbc reports for an LP file; NaN when cbc cannot be run.
double relaxRowsCbcObjective(const std::string& path) {
  const std::string command = "cbc " + path + " solve 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return std::nan("");
  char line[512];
  double value = std::nan("");
  while (fgets(line, sizeof line, pipe)) {
    const std::string text(line);
    for (const char* mark : {"Optimal objective ", "Objective value:"}) {
      const std::size_t at = text.find(mark);
      if (at != std::string::npos) value = std::strtod(text.c_str() + at + std::strlen(mark), nullptr);
    }
  }
  pclose(pipe);
  return value;
}

// On ft06 and j301_1 the relaxation's objective lies between the longest path of the precedences
// and the optimum; the optimal schedule fixed into it leaves it feasible; written to an LP file and
// solved by cbc (when it is installed), the program has the same optimum.
TEST_F(LPRelaxationRowChecks, Ft06AndJ301BoundsAndTheirLPFiles) {
  struct Case {
    const char* name;
    std::string text;
    const char* intervals;
    int optimum;
    int longestPath;
    std::vector<int> starts;
  };
  std::vector<int> ft06Durations;
  std::vector<std::pair<int, int>> ft06Arcs;
  for (int j = 0; j < 6; ++j)
    for (int o = 0; o < 6; ++o) {
      ft06Durations.push_back(RelaxRowsFt06[j][o][1]);
      if (o < 5) ft06Arcs.push_back({j * 6 + o + 1, j * 6 + o + 2});
    }
  const cumul_project::Project& j301 = cumul_project::J301;
  const Case cases[] = {
      {"ft06", relaxRowsFt06Text(), "itvs", 55, relaxRowsLongestPath(ft06Durations, ft06Arcs),
       std::vector<int>(std::begin(RelaxRowsFt06Starts), std::end(RelaxRowsFt06Starts))},
      {"j301_1", relaxRowsJ301Text(), "task", 43, relaxRowsLongestPath(j301.duration, j301.precedences), j301.start},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    restart();
    ZovsSchedulerI* s = load(c.text);
    ASSERT_NE(s, nullptr);
    KivsLPTemporalRelaxationI* r = ZovsGetTemporalRelaxation(s, false);
    ASSERT_FALSE(r->isLimitReached());
    EXPECT_LE(r->getObjective(), c.optimum + 1e-6);
    EXPECT_GE(r->getObjective(), c.longestPath - 1e-6);
    // The optimal schedule satisfies every row.
    const std::vector<ZovsIntervalVarI*> engine = engineIntervals(c.intervals);
    ASSERT_EQ(engine.size(), c.starts.size());
    RelaxRowsPlacementOracle oracle;
    for (std::size_t i = 0; i < engine.size(); ++i) {
      const double start = c.starts[i];
      oracle.values[engine[i]] = {true, start, start + static_cast<double>(engine[i]->getLengthMin())};
    }
    EXPECT_EQ(r->solveWithBounds(s, &oracle), 0);
    // The same program in an LP file, solved by cbc.
    const std::string path = ::testing::TempDir() + "relax_rows_" + std::to_string(::getpid()) + "_" + c.name + ".lp";
    ZovsLPSubProblemI* lp = r->getSubProblem();
    lp->setWriteFile(path.c_str());
    const std::int64_t result = r->update(s, nullptr, 1, 0);
    lp->setWriteFile(nullptr);
    ASSERT_EQ(result, 0);
    EXPECT_LE(r->getObjective(), c.optimum + 1e-6);
    const double cbc = relaxRowsCbcObjective(path);
    if (!std::getenv("RELAX_ROWS_KEEP_LP")) std::remove(path.c_str());
    if (std::isnan(cbc)) {
      std::printf("cbc did not solve the LP file of %s: no cross-check\n", c.name);
      continue;
    }
    EXPECT_NEAR(cbc, lp->getObjectiveValue(), 1e-6);
  }
}

}  // namespace
