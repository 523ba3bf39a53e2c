// The large-neighbourhood search on projects whose cumul atoms have height ranges and on models whose
// integer variables are tied to intervals: the restore words a move gives the atoms and the variables,
// the heights a fragment restores, and whole runs checked against enumeration of every schedule.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "extraction/qel/qel_model_support.h"
#include "kiv/comparison.h"
#include "kiv/env.h"
#include "kiv/linear_expr.h"
#include "kiv/map.h"
#include "kiv/model.h"
#include "kiv/objective.h"
#include "kiv/scheduling/cumul_function.h"
#include "kiv/scheduling/interval_exprs.h"
#include "kiv/scheduling/interval_var.h"
#include "kiv/scheduling/precedences.h"
#include "kiv/scheduling/saved_schedule.h"
#include "kiv/scheduling/state_function.h"
#include "kiv/solution.h"
#include "zovp/kernel/manager.h"
#include "zovp/kernel/parameter_ids.h"
#include "zovp/kernel/propagation_queue.h"
#include "zovp/la/la_model.h"
#include "zovp/la/la_scheduling.h"
#include "zovp/sched/demand.h"
#include "zovp/sched/interval_var.h"
#include "zovp/sched/scheduler.h"
#include "zovp/search/lns/neighbourhoods.h"
#include "zovp/solver/cp.h"
#include "zovp/solver/parameters.h"
#include "zovp/solver/solver.h"

namespace {

// Calls visit on every point of the box [lo, hi] (per coordinate).
void forEachPoint(const std::vector<std::pair<KivInt, KivInt>>& box,
                  const std::function<void(const std::vector<KivInt>&)>& visit) {
  std::vector<KivInt> values(box.size());
  std::function<void(std::size_t)> walk = [&](std::size_t d) {
    if (d == box.size()) return visit(values);
    for (KivInt v = box[d].first; v <= box[d].second; ++v) {
      values[d] = v;
      walk(d + 1);
    }
  };
  walk(0);
}

// ---- a small project with height ranges -----------------------------------------------------------------

// Tasks on one cumulative resource of capacity cap, each a pulse of a height in [lo, hi]; the level
// must reach at least the largest hi at time 0. The cost is the makespan.
struct HeightProject {
  std::vector<int> duration, lo, hi;
  int capacity = 0;
  std::vector<std::pair<int, int>> precedences;  // (before, after), from 0
  int horizon() const {
    int h = 0;
    for (int d : duration) h += d;
    return h;
  }
  int firstLevel() const { return *std::max_element(hi.begin(), hi.end()); }
  std::size_t size() const { return duration.size(); }

  // The makespan of starts and heights, or -1 when they break a precedence, the horizon or a level.
  long cost(const std::vector<KivInt>& start, const std::vector<KivInt>& height) const {
    long makespan = 0;
    for (std::size_t t = 0; t < size(); ++t) {
      if (start[t] < 0 || start[t] + duration[t] > horizon()) return -1;
      if (height[t] < lo[t] || height[t] > hi[t]) return -1;
      makespan = std::max<long>(makespan, start[t] + duration[t]);
    }
    for (const auto& [a, b] : precedences)
      if (start[a] + duration[a] > start[b]) return -1;
    for (int time = 0; time < horizon(); ++time) {
      long level = 0;
      for (std::size_t t = 0; t < size(); ++t)
        if (start[t] <= time && time < start[t] + duration[t]) level += height[t];
      if (level > capacity || (time == 0 && level < firstLevel())) return -1;
    }
    return makespan;
  }

  // The least cost over every start and height of each task.
  long leastCost() const {
    std::vector<std::pair<KivInt, KivInt>> box;
    for (std::size_t t = 0; t < size(); ++t) box.emplace_back(0, horizon() - duration[t]);
    for (std::size_t t = 0; t < size(); ++t) box.emplace_back(lo[t], hi[t]);
    long best = std::numeric_limits<long>::max();
    forEachPoint(box, [&](const std::vector<KivInt>& v) {
      const std::vector<KivInt> s(v.begin(), v.begin() + static_cast<long>(size()));
      const std::vector<KivInt> h(v.begin() + static_cast<long>(size()), v.end());
      const long c = cost(s, h);
      if (c >= 0) best = std::min(best, c);
    });
    return best;
  }
};

// Heights in [1, 2] to [2, 4] under a capacity of 3 or 4, one precedence from the first task.
HeightProject randomHeightProject(std::mt19937& rng, int tasks) {
  auto draw = [&rng](int a, int b) { return std::uniform_int_distribution<int>(a, b)(rng); };
  HeightProject p;
  p.capacity = draw(3, 4);
  for (int t = 0; t < tasks; ++t) {
    p.duration.push_back(draw(1, 3));
    p.lo.push_back(draw(1, 2));
    p.hi.push_back(std::min(p.capacity, p.lo.back() + draw(1, 2)));
  }
  if (tasks > 2) p.precedences.emplace_back(0, draw(1, tasks - 1));
  return p;
}

// The project in the modelling layer: an interval and a pulse per task, the capacity everywhere and
// the first level at time 0, the precedences, and the makespan ms to minimise.
struct HeightModel {
  KivEnv env;
  KivModel model{env};
  std::vector<KivIntervalVar> tasks;
  std::vector<KivCumulAtomI*> atoms;
  KivCP cp;
  explicit HeightModel(const HeightProject& p) {
    KivEnvI* e = env.getImpl();
    KivCumulFunctionExprI* usage = nullptr;
    KivIntVar makespan(env, 0, p.horizon(), "ms");
    for (std::size_t t = 0; t < p.size(); ++t) {
      KivIntervalVar v(env, ("task" + std::to_string(t + 1)).c_str());
      v.getImpl()->setPresent();
      v.getImpl()->setSizeRange(p.duration[t], p.duration[t]);
      v.getImpl()->setStartEndRange(0, p.horizon());
      tasks.push_back(v);
      atoms.push_back(new (e) KivCumulAtomI(e, v.getImpl(), p.lo[t], p.hi[t], false, false));
      usage = usage ? static_cast<KivCumulFunctionExprI*>(new (e) KivAddCumulFunctionsI(usage, atoms.back()))
                    : atoms.back();
      model.add(KivNumExprArg(new (e) KivIntervalVarExprI(e, v.getImpl(), KivEndTime, KivInt(0))) <= makespan);
    }
    auto level = [&](KivInt from, KivInt to, KivInt low, KivInt high) {
      model.add(KivConstraint(
          new (e) KivAlwaysInIntervalI(e, usage, new (e) KivIntLinTermI(e, from), new (e) KivIntLinTermI(e, to),
                                       new (e) KivIntLinTermI(e, low), new (e) KivIntLinTermI(e, high))));
    };
    level(KivIntervalMin, KivIntervalMax, 0, p.capacity);
    level(0, 1, p.firstLevel(), p.capacity);
    for (const auto& [before, after] : p.precedences)
      model.add(
          KivConstraint(new (e) KivPrecedenceI(e, tasks[static_cast<std::size_t>(before)].getImpl(), KivEndBeforeStart,
                                               tasks[static_cast<std::size_t>(after)].getImpl(), KivInt(0))));
    model.add(KivMinimize(env, makespan));
  }
  ~HeightModel() {
    if (cp.getImpl()) cp.end();
    env.end();
  }
  HeightModel(const HeightModel&) = delete;
  HeightModel& operator=(const HeightModel&) = delete;
  KivCPI* extract(int searchType, int seed = 0, int workers = 1) {
    cp = KivCP(env);
    cp.setParameterValue(ZovParamSearchType, searchType);
    cp.setParameterValue(ZovParamRandomSeed, seed);
    cp.setParameterValue(ZovParamWorkers, workers);
    cp.setParameterValue(ZovParamLogVerbosity, ZovValueQuiet);
    cp.getImpl()->extract(model.getImpl());
    return cp.getImpl();
  }
};

// The restore words of a move: kept intervals keep their atoms' heights, relaxed ones free them;
// restoring the fragment fixes exactly the kept heights.
TEST(LNSHeights, MovesKeepTheHeightsOfKeptIntervalsOnly) {
  const HeightProject p{{2, 3, 1, 2}, {1, 1, 2, 1}, {3, 2, 3, 2}, 4, {}};
  HeightModel h(p);
  KivCPI* cp = h.extract(ZovDepthFirst);
  ASSERT_TRUE(cp->propagate());
  KivSolution incumbent(h.env), fragment(h.env);
  for (std::size_t t = 0; t < h.tasks.size(); ++t) {
    // Each demand knows the atom it was made for.
    EXPECT_EQ(cp->getEngineAtom(h.atoms[t])->getModelObject(), h.atoms[t]);
    EXPECT_EQ(ZovsSavedAtomOf(cp->getEngineAtom(h.atoms[t])), h.atoms[t]);
    incumbent.addIntervalVar(h.tasks[t], KivSavedIntervalI::AllParts);
    incumbent.addAtom(KivExtractable(h.atoms[t]), KivSavedIntervalI::AllParts);
  }
  incumbent.store(cp);
  // The incumbent holds every height at its largest value.
  for (std::size_t t = 0; t < h.tasks.size(); ++t) {
    auto* saved = dynamic_cast<KivSavedAtomI*>(incumbent.getImpl()->getElement(h.atoms[t]));
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(saved->getValueMin(), p.lo[t]);
    EXPECT_EQ(saved->getValueMax(), p.hi[t]);
    saved->setValue(p.hi[t], p.hi[t]);
  }
  ZovManagerI* m = cp->getManager();
  auto savedAtom = [&](std::size_t t) {
    return dynamic_cast<KivSavedAtomI*>(fragment.getImpl()->getElement(h.atoms[t]));
  };
  auto relaxed = [&](std::size_t t) {
    return (fragment.getSavedInterval(h.tasks[t])->getMask() & ZovsSimpleLNHoodI::RelaxMark) != 0;
  };
  int keptSeen = 0, relaxedSeen = 0;
  for (int move = 0; move < 30 && (keptSeen < 3 || relaxedSeen < 3); ++move) {
    ZovsRandomizedLNHoodI hood(m, m->getRandom(), 0.5, nullptr);
    hood.apply(cp, incumbent.getImpl(), fragment.getImpl());
    m->pushState();
    ZovPropagationQueue* q = m->getQueue();
    q->freeze();
    fragment.restore(cp);
    q->unfreeze();
    for (std::size_t t = 0; t < h.tasks.size(); ++t) {
      SCOPED_TRACE("move " + std::to_string(move) + " task " + std::to_string(t + 1));
      const ZovsDemandI* d = cp->getEngineAtom(h.atoms[t]);
      const bool isRelaxed = relaxed(t);
      (isRelaxed ? relaxedSeen : keptSeen) += 1;
      EXPECT_EQ(savedAtom(t)->getMask(), isRelaxed ? hood.getRelaxedMask() : ZovsSimpleLNHoodI::KeptMask);
      EXPECT_EQ(d->getValueMin(), isRelaxed ? p.lo[t] : p.hi[t]);
      EXPECT_EQ(d->getValueMax(), p.hi[t]);
    }
    m->popState();
  }
  EXPECT_GE(keptSeen, 3);
  EXPECT_GE(relaxedSeen, 3);
  // The sequence-block kind frees every height; the time-slack kind relaxes nothing and keeps them.
  ZovsSequenceBlockLNHoodI blocks(m, m->getRandom(), 0.5, nullptr);
  blocks.apply(cp, incumbent.getImpl(), fragment.getImpl());
  for (std::size_t t = 0; t < h.tasks.size(); ++t) EXPECT_EQ(savedAtom(t)->getMask(), blocks.getRelaxedMask());
  ZovsTimeSlackLNHoodI slack(m, m->getRandom(), 0.5, 0.5, nullptr);
  slack.apply(cp, incumbent.getImpl(), fragment.getImpl());
  for (std::size_t t = 0; t < h.tasks.size(); ++t) EXPECT_EQ(savedAtom(t)->getMask(), slack.getKeptMask());
  incumbent.end();
  fragment.end();
}

// An atom of fixed height is no searched height.
TEST(LNSHeights, OnlyHeightRangesAreSaved) {
  HeightProject p{{2, 2}, {2, 1}, {2, 3}, 4, {}};
  HeightModel h(p);
  KivCPI* cp = h.extract(ZovDepthFirst);
  ASSERT_TRUE(cp->propagate());
  ASSERT_NE(cp->findEngineAtom(h.atoms[0]), nullptr);
  EXPECT_EQ(ZovsSavedAtomOf(cp->getEngineAtom(h.atoms[0])), nullptr);
  ASSERT_NE(cp->findEngineAtom(h.atoms[1]), nullptr);
  EXPECT_EQ(ZovsSavedAtomOf(cp->getEngineAtom(h.atoms[1])), h.atoms[1]);
}

// Every schedule the search reports is valid with fixed heights and the reported makespan, each
// better than the one before, down to the enumerated optimum.
TEST(LNSHeights, ProjectsWithHeightRangesReachTheEnumeratedOptimum) {
  std::mt19937 rng(129);
  for (int round = 0; round < 6; ++round) {
    const HeightProject p = randomHeightProject(rng, round >= 4 ? 4 : 3);
    const long best = p.leastCost();
    SCOPED_TRACE("round " + std::to_string(round) + " optimum " + std::to_string(best));
    ASSERT_LT(best, std::numeric_limits<long>::max());
    for (int workers : {1, 2}) {
      SCOPED_TRACE("workers " + std::to_string(workers));
      HeightModel h(p);
      KivCPI* cp = h.extract(ZovValueAuto, round, workers);
      if (workers > 1) {
        ASSERT_TRUE(h.cp.solve());
        EXPECT_EQ(h.cp.getStatus(), KivAlgorithm::Optimal);
        EXPECT_EQ(h.cp.getObjValue(), static_cast<double>(best));
        continue;
      }
      h.cp.startNewSearch();
      double last = std::numeric_limits<double>::infinity();
      int reported = 0;
      while (h.cp.next()) {
        std::vector<KivInt> start, height;
        for (std::size_t t = 0; t < h.tasks.size(); ++t) {
          start.push_back(h.cp._getStart(h.tasks[t]));
          const ZovsDemandI* d = cp->getEngineAtom(h.atoms[t]);
          EXPECT_EQ(d->getValueMin(), d->getValueMax()) << "task " << t + 1;
          height.push_back(d->getValueMin());
        }
        const long c = p.cost(start, height);
        EXPECT_GE(c, 0);
        EXPECT_EQ(static_cast<double>(c), h.cp.getObjValue());
        EXPECT_LT(h.cp.getObjValue(), last);
        last = h.cp.getObjValue();
        ++reported;
      }
      h.cp.endSearch();
      EXPECT_GT(reported, 0);
      EXPECT_EQ(last, static_cast<double>(best));
    }
  }
}

// ---- variables tied to intervals ------------------------------------------------------------------------

// s is b's start, p o's presence, k a free variable, q a's start only in one branch of a disjunction; the
// three intervals share a unary resource.
const char* const LinkedModel =
    "using CP;\n"
    "dvar interval a in 0..12 size 3;\n"
    "dvar interval b in 0..12 size 4;\n"
    "dvar interval o optional in 0..12 size 2;\n"
    "dvar int s in 0..12;\n"
    "dvar boolean p;\n"
    "dvar int k in 0..5;\n"
    "dvar int q in 0..12;\n"
    "cumulFunction busy = pulse(a, 1) + pulse(b, 1) + pulse(o, 1);\n"
    "minimize maxl(endOf(a), endOf(b), endOf(o)) + 6 * (1 - p) + s + k;\n"
    "subject to {\n  busy <= 1;\n  s == startOf(b);\n  p == presenceOf(o);\n  k >= 2 - s;\n  q == startOf(a) || q == "
    "12;\n}\n";

// The least cost of the linked model over every start of a and b, presence and start of o and value of k.
long linkedModelLeastCost() {
  long best = std::numeric_limits<long>::max();
  forEachPoint({{0, 9}, {0, 8}, {0, 1}, {0, 10}, {0, 5}}, [&](const std::vector<KivInt>& v) {
    const KivInt sa = v[0], sb = v[1], po = v[2], so = v[3], k = v[4];
    auto apart = [](KivInt s1, KivInt d1, KivInt s2, KivInt d2) { return s1 + d1 <= s2 || s2 + d2 <= s1; };
    if (!apart(sa, 3, sb, 4) || (po && (!apart(sa, 3, so, 2) || !apart(sb, 4, so, 2)))) return;
    if ((!po && so != 0) || k < 2 - sb) return;
    const long makespan = std::max<long>({sa + 3, sb + 4, po ? so + 2 : 0});
    best = std::min(best, makespan + 6 * (1 - po) + sb + k);
  });
  return best;
}

// Relaxes the listed intervals.
class RelaxListedLNHoodI final : public ZovsSimpleLNHoodI {
public:
  RelaxListedLNHoodI(ZovManagerI* manager, std::vector<ZovsIntervalVarI*> relax)
      : ZovsSimpleLNHoodI(manager, nullptr), relax_(std::move(relax)) {}

protected:
  void select(KivCPI* solver) override {
    for (ZovsIntervalVarI* x : relax_) relaxInterval(solver, savedOf(x));
  }

private:
  std::vector<ZovsIntervalVarI*> relax_;
};

class LNSLinkedVariableTest : public QelModelTest {
protected:
  void autoSearch(int seed, int workers) {
    solver().setParameterValue(ZovParamSearchType, ZovValueAuto);
    solver().setParameterValue(ZovParamRandomSeed, seed);
    solver().setParameterValue(ZovParamWorkers, workers);
  }
};

TEST_F(LNSLinkedVariableTest, TheSchedulerListsTheVariablesTiedToIntervals) {
  extract(LinkedModel);
  ASSERT_FALSE(HasFatalFailure());
  KivCPI* cp = solver().getImpl();
  ASSERT_TRUE(cp->propagate());
  const ZovRevPtrStack& links = cp->makeScheduler()->getLinkedVariables();
  std::map<const ZovsIntervalVarI*, const ZovKSRIntVarI*> found;
  for (std::int64_t i = 0; i < links.size(); ++i) {
    const auto* link = static_cast<const ZovsLinkedVariable*>(links[i]);
    found[link->interval] = link->variable;
  }
  const std::map<const ZovsIntervalVarI*, const ZovKSRIntVarI*> expected{
      {cp->findEngineInterval(element<KivIntervalVarI>("b")), cp->getIntVar(var("s").getImpl())},
      {cp->findEngineInterval(element<KivIntervalVarI>("o")), cp->getIntVar(var("p").getImpl())}};
  EXPECT_EQ(found, expected);
}

// complete brings back the variables of kept intervals only, and none with configuration bit 0x200000.
TEST_F(LNSLinkedVariableTest, CompleteReactivatesTheVariablesOfKeptIntervals) {
  extract(LinkedModel);
  ASSERT_FALSE(HasFatalFailure());
  KivCPI* cp = solver().getImpl();
  ASSERT_TRUE(cp->propagate());
  KivSolution incumbent(env_), fragment(env_);
  for (const char* name : {"a", "b", "o"})
    incumbent.addIntervalVar(KivIntervalVar(element<KivIntervalVarI>(name)), KivSavedIntervalI::AllParts);
  for (const char* name : {"s", "p", "k", "q"}) incumbent.add(var(name));
  incumbent.store(cp);
  auto engine = [&](const char* name) { return cp->findEngineInterval(element<KivIntervalVarI>(name)); };
  auto active = [&](const char* name) { return fragment.getImpl()->getElement(var(name).getImpl())->isActive(); };
  struct Case {
    std::vector<const char*> relaxed;
    bool s, p;
  };
  const Case cases[] = {{{}, true, true},
                        {{"a"}, true, true},
                        {{"b"}, false, true},
                        {{"o"}, true, false},
                        {{"a", "b", "o"}, false, false}};
  for (bool configured : {false, true}) {
    solver().setParameterValue(ZovParamSearchConfiguration, configured ? 0x200000 : 0);
    for (const Case& c : cases) {
      std::vector<ZovsIntervalVarI*> relax;
      std::string text;
      for (const char* name : c.relaxed) {
        relax.push_back(engine(name));
        text += name;
      }
      SCOPED_TRACE("relaxed {" + text + "}" + (configured ? " with bit 0x200000" : ""));
      RelaxListedLNHoodI hood(cp->getManager(), relax);
      hood.apply(cp, incumbent.getImpl(), fragment.getImpl());
      EXPECT_EQ(active("s"), c.s && !configured);
      EXPECT_EQ(active("p"), c.p && !configured);
      EXPECT_FALSE(active("k"));
      EXPECT_FALSE(active("q"));
    }
  }
  incumbent.end();
  fragment.end();
}

TEST_F(LNSLinkedVariableTest, LinkedModelsReachTheEnumeratedOptimum) {
  const long best = linkedModelLeastCost();
  for (int seed = 0; seed < 3; ++seed)
    for (int workers : {1, 2}) {
      SCOPED_TRACE("seed " + std::to_string(seed) + " workers " + std::to_string(workers));
      restart();
      autoSearch(seed, workers);
      extract(LinkedModel);
      ASSERT_FALSE(HasFatalFailure());
      ASSERT_TRUE(solver().solve());
      EXPECT_EQ(solver().getStatus(), KivAlgorithm::Optimal);
      EXPECT_EQ(solver().getObjValue(), static_cast<double>(best));
      EXPECT_EQ(solver().getValue(var("s")),
                static_cast<KivNum>(solver()._getStart(KivIntervalVar(element<KivIntervalVarI>("b")))));
    }
}

}  // namespace

namespace {

// The same projects written in the modelling language: the pulses of a sum over the tasks become
// atoms of their own on each task, whose heights the search keeps and relaxes as above.
class LNSQelHeights : public QelModelTest {
protected:
  static std::string text(const HeightProject& p) {
    std::ostringstream os;
    auto list = [&os](const std::vector<int>& v) {
      os << "[";
      for (std::size_t i = 0; i < v.size(); ++i) os << (i ? ", " : "") << v[i];
      os << "]";
    };
    os << "using CP;\nrange Tasks = 1.." << p.size() << ";\nint d[Tasks] = ";
    list(p.duration);
    os << ";\nint lo[Tasks] = ";
    list(p.lo);
    os << ";\nint hi[Tasks] = ";
    list(p.hi);
    os << ";\ndvar interval task[t in Tasks] in 0.." << p.horizon() << " size d[t];\n"
       << "cumulFunction usage = sum(t in Tasks) pulse(task[t], lo[t], hi[t]);\n"
       << "minimize max(t in Tasks) endOf(task[t]);\nsubject to {\n  usage <= " << p.capacity << ";\n"
       << "  alwaysIn(usage, 0, 1, " << p.firstLevel() << ", " << p.capacity << ");\n";
    for (const auto& [a, b] : p.precedences) os << "  endBeforeStart(task[" << a + 1 << "], task[" << b + 1 << "]);\n";
    os << "}\n";
    return os.str();
  }
  // The intervals of the task array, in index order.
  std::vector<KivIntervalVarI*> tasks() {
    std::vector<KivIntervalVarI*> out;
    auto* map = static_cast<KivMapI*>(model_->getElement("task")->asIntervalMap().getImpl());
    for (KivInt i = 0; i < map->getSize(); ++i)
      out.push_back(static_cast<KivIntervalVarI*>(map->getAtAbsoluteIndex(i).getPointer()));
    return out;
  }
};

TEST_F(LNSQelHeights, ProjectsWithHeightRangesReachTheEnumeratedOptimum) {
  std::mt19937 rng(130);
  for (int round = 0; round < 4; ++round) {
    const HeightProject p = randomHeightProject(rng, 3);
    const long best = p.leastCost();
    SCOPED_TRACE(text(p));
    restart();
    solver().setParameterValue(ZovParamSearchType, ZovValueAuto);
    solver().setParameterValue(ZovParamRandomSeed, round);
    extract(text(p));
    ASSERT_FALSE(HasFatalFailure());
    KivCPI* cp = solver().getImpl();
    const std::vector<KivIntervalVarI*> intervals = tasks();
    // Each task's pulse is a demand that knows its own atom on that task.
    std::vector<const ZovsDemandI*> demands(intervals.size(), nullptr);
    for (std::size_t t = 0; t < intervals.size(); ++t)
      if (const ZovRevPtrStack* attached = cp->findEngineInterval(intervals[t])->findAttachedList())
        for (std::int64_t k = 0; k < attached->size(); ++k) {
          const auto* d = static_cast<const ZovsDemandI*>((*attached)[k]);
          const auto* atom = dynamic_cast<const KivCumulAtomI*>(ZovsSavedAtomOf(d));
          if (atom && atom->getInterval() == intervals[t]) demands[t] = d;
        }
    for (std::size_t t = 0; t < intervals.size(); ++t) ASSERT_NE(demands[t], nullptr) << "task " << t + 1;
    solver().startNewSearch();
    double last = std::numeric_limits<double>::infinity();
    while (solver().next()) {
      std::vector<KivInt> start, height;
      for (std::size_t t = 0; t < intervals.size(); ++t) {
        start.push_back(solver()._getStart(KivIntervalVar(intervals[t])));
        EXPECT_EQ(demands[t]->getValueMin(), demands[t]->getValueMax()) << "task " << t + 1;
        height.push_back(demands[t]->getValueMin());
      }
      EXPECT_EQ(static_cast<double>(p.cost(start, height)), solver().getObjValue());
      EXPECT_LT(solver().getObjValue(), last);
      last = solver().getObjValue();
    }
    solver().endSearch();
    EXPECT_EQ(last, static_cast<double>(best));
  }
}

}  // namespace
namespace {

// A grounded atom keeps the form of the language's atom: on each interval, the atom of a height range
// and the atom of a fixed height have the same form.
TEST_F(LNSQelHeights, GroundedAtomsKeepTheirForm) {
  extract(
      "using CP;\ndvar interval a in 0..10 size 2;\ndvar interval b in 0..10 size 2;\n"
      "dvar interval c in 0..10 size 2;\n"
      "cumulFunction f = pulse(a, 1, 3) + stepAtStart(b, 1, 3) + stepAtEnd(c, 1, 3) + pulse(a, 2) + stepAtStart(b, 2)"
      " + stepAtEnd(c, 2);\nminimize endOf(c);\nsubject to { f <= 9; }\n");
  ASSERT_FALSE(HasFatalFailure());
  std::map<std::int64_t, int> ranged, fixed;
  ZovLaModel* model = solver().getImpl()->getLaExtractor()->getModel();
  for (ZovLaModel::ObjectIterator it(*model, ZovLaOp_VarCumulAtom); it.ok(); ++it) {
    const auto* atom = static_cast<const ZovLaVarCumulAtom*>(*it);
    (atom->getHeightMin() < atom->getHeightMax() ? ranged : fixed)[atom->getArgument(0)->getIndex()] = atom->getForm();
  }
  EXPECT_EQ(ranged.size(), 3u);
  EXPECT_EQ(ranged, fixed);
}

}  // namespace
