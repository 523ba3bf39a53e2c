// Timetable propagation on project instances with renewable resources: the acceptance instance
// j301_1 (30 tasks, 4 resources) and generated instances of the same shape, then generated ones of
// 120 and 480 tasks. Each instance runs 1,000 replayed dives (fix the tasks in index order at their
// earliest starts, propagating after each, then backtrack to the root), beside Gecode with
// cumulative (overload checking and time-tabling, IPL_BASIC) on start variables and the same dives.
// Reported: thread CPU seconds per dive of each engine, their ratio, the cells the timetable scans
// visit per dive, and the failed dives.
//
// Generated instances: x := (1103515245 x + 12345) mod 2^31, draw(m) = (x >> 16) mod m, from the
// seed printed in the header (each instance k of a size starts from seed + k). Per task: duration
// 1 + draw(10); per resource a demand 1 + draw(10) when draw(2) = 1, else 0 (the first resource gets
// one when none was drawn); then up to three successors i + 1 + draw(10) (repeats and those beyond the
// last task dropped). The capacity of a resource is its largest demand plus draw(its largest demand
// + 1).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "kessor_bench_draw.h"
#include "kessor_bench_gecode.h"
#include "zovp/kessor.h"
#include "zovp/sched/unsgn_timetable.h"

#ifdef KIV_HAVE_GECODE
#include <gecode/int.hh>
#endif

namespace {

using Draw = KivBenchDraw;

// Both engines are built from this one description. Tasks count from 0, capacity and each row of
// demand have one entry per resource, and an arc (i, j) means that j starts no earlier than i's
// start plus i's duration.
struct Project {
  std::int64_t n = 0, resources = 4, horizon = 0;
  std::vector<std::int64_t> capacity, duration;
  std::vector<std::vector<std::int64_t>> demand;  // [task][resource]
  std::vector<std::pair<std::int64_t, std::int64_t>> arcs;
};

Project j301() {
  Project p;
  p.n = 30;
  p.capacity = {12, 13, 4, 12};
  p.duration = {8, 4, 6, 3, 8, 5, 9, 2, 7, 9, 2, 6, 3, 9, 10, 6, 5, 3, 7, 2, 7, 2, 3, 3, 7, 8, 3, 7, 2, 2};
  p.demand = {{4, 0, 0, 0},  {10, 0, 0, 0}, {0, 0, 0, 3}, {3, 0, 0, 0}, {0, 0, 0, 8}, {4, 0, 0, 0},
              {0, 1, 0, 0},  {6, 0, 0, 0},  {0, 0, 0, 1}, {0, 5, 0, 0}, {0, 7, 0, 0}, {4, 0, 0, 0},
              {0, 8, 0, 0},  {3, 0, 0, 0},  {0, 0, 0, 5}, {0, 0, 0, 8}, {0, 0, 0, 7}, {0, 1, 0, 0},
              {0, 10, 0, 0}, {0, 0, 0, 6},  {2, 0, 0, 0}, {3, 0, 0, 0}, {0, 9, 0, 0}, {4, 0, 0, 0},
              {0, 0, 4, 0},  {0, 0, 0, 7},  {0, 8, 0, 0}, {0, 7, 0, 0}, {0, 7, 0, 0}, {0, 0, 2, 0}};
  const int pairs[][2] = {{1, 5},   {1, 10},  {1, 14},  {2, 6},   {2, 7},   {2, 12},  {3, 4},   {3, 8},   {3, 9},
                          {4, 19},  {5, 29},  {6, 26},  {7, 11},  {7, 18},  {7, 26},  {8, 13},  {9, 15},  {9, 24},
                          {10, 19}, {10, 25}, {11, 13}, {12, 16}, {12, 17}, {13, 16}, {14, 24}, {15, 20}, {15, 21},
                          {16, 21}, {17, 19}, {17, 21}, {18, 23}, {18, 28}, {19, 22}, {19, 24}, {20, 27}, {21, 22},
                          {22, 23}, {23, 29}, {24, 29}, {25, 30}, {26, 27}, {27, 30}};
  // The pairs number tasks from 1, so {1, 5} becomes the arc 0 -> 4. Every arc leads to a higher
  // index, so the dives, which go in index order, fix a task after all its predecessors.
  for (const auto& a : pairs) p.arcs.emplace_back(a[0] - 1, a[1] - 1);
  // The durations add up to 158, which leaves room to run all tasks one after another.
  for (std::int64_t d : p.duration) p.horizon += d;
  return p;
}

Project generate(std::int64_t n, std::uint64_t seed) {
  Project p;
  p.n = n;
  Draw draw{seed};
  // Starting at 1 keeps the capacity positive even for a resource that no task draws.
  std::vector<std::int64_t> largest(4, 1);
  for (std::int64_t i = 0; i < n; ++i) {
    p.duration.push_back(1 + draw(10));
    std::vector<std::int64_t> row(4, 0);
    bool any = false;
    for (auto& h : row) {
      if (draw(2) == 1) {
        h = 1 + draw(10);
        any = true;
      }
    }
    // Without this a task could have an empty row and take part in no resource constraint.
    if (!any) row[0] = 1 + draw(10);
    for (int r = 0; r < 4; ++r) largest[r] = std::max(largest[r], row[r]);
    p.demand.push_back(row);
    std::int64_t succ[3];
    // All three draws are made before any is dropped, so the stream does not depend on n: from one
    // seed, the first 120 tasks of a 480-task instance have the same durations and demands as the
    // 120-task instance.
    for (auto& s : succ) s = i + 1 + draw(10);
    for (int k = 0; k < 3; ++k) {
      if (succ[k] >= n) continue;
      bool repeat = false;
      for (int j = 0; j < k; ++j) repeat = repeat || succ[j] == succ[k];
      if (!repeat) p.arcs.emplace_back(i, succ[k]);
    }
  }
  // The capacity is never below the largest demand, so each task fits on its own. With a largest
  // demand of 10, draw(11) gives 0 to 10 and the capacity lies between 10 and 20.
  for (int r = 0; r < 4; ++r) p.capacity.push_back(largest[r] + draw(largest[r] + 1));
  for (std::int64_t d : p.duration) p.horizon += d;
  return p;
}

// Totals of one engine on one instance. perDive is in seconds, cells is an average per dive that
// only runOurs fills, and fixes counts attempted fixes, including the one on which a dive fails.
struct Run {
  double perDive = 0;
  std::int64_t cells = 0, failures = 0, checksum = 0, fixes = 0;
  bool invalid = false;
  // Total time over total fixes: 60 microseconds per dive over 1,000 dives with 30,000 fixes gives
  // 2 per fix. Dives that fail early make fewer fixes, so this figure compares engines that fail
  // at different depths.
  double perFix() const { return fixes ? perDive * static_cast<double>(dives) / static_cast<double>(fixes) : 0; }
  std::int64_t dives = 1;
};

// The schedule of a completed dive meets every precedence and every capacity at every time.
bool valid(const Project& p, const std::vector<ZovsIntervalVarI*>& x) {
  for (auto [i, j] : p.arcs)
    if (x[i]->getStartMin() + p.duration[i] > x[j]->getStartMin()) return false;
  for (std::int64_t r = 0; r < p.resources; ++r) {
    // A start is at most the horizon and so is a duration, so the last occupied time is at most 2
    // * horizon - 1 and the index stays inside the vector.
    std::vector<std::int64_t> level(static_cast<std::size_t>(2 * p.horizon + 2), 0);
    // A task occupies its start but not its end: start 5 and duration 3 fill times 5, 6 and 7, so
    // a successor may start at 8.
    for (std::int64_t i = 0; i < p.n; ++i)
      for (std::int64_t t = x[i]->getStartMin(); t < x[i]->getStartMin() + p.duration[i]; ++t)
        level[static_cast<std::size_t>(t)] += p.demand[i][r];
    for (std::int64_t v : level)
      if (v > p.capacity[r]) return false;
  }
  return true;
}

// Builds the model, propagates it once, then times the dives, each between pushState and popState
// so that all begin from the same root state.
Run runOurs(const Project& p, std::int64_t dives) {
  ZovManagerI m;
  auto* s = m.make<ZovsSchedulerI>(&m);
  std::vector<ZovsIntervalVarI*> x;
  for (std::int64_t i = 0; i < p.n; ++i) {
    std::int64_t d = p.duration[i];
    x.push_back(m.make<ZovsIntervalVarI>(s, 0, p.horizon, 0, ZovsHorizon, d, d, d, p.horizon + d, true, true));
  }
  // With delay 0 this is the same relation as the linear constraint in the Gecode model.
  for (auto [i, j] : p.arcs) x[i]->addPrecedence(ZovsIntervalVarI::EndBeforeStart, x[j], 0);
  std::vector<ZovsResourceI*> resources;
  for (std::int64_t r = 0; r < p.resources; ++r) {
    auto* res = m.make<ZovsResourceI>(s);
    ZovsConstDemandI::makeGlobalRange(s, 0, p.capacity[r])->setResource(res, true);
    for (std::int64_t i = 0; i < p.n; ++i)
      if (p.demand[i][r] > 0)
        ZovsDemandI::makeAtom(x[i], p.demand[i][r], p.demand[i][r], ZovsDemandI::PulseAtom)->setResource(res, true);
    res->use(0x2);
    // Comes after the capacity and all demands of this resource have been attached.
    res->closeContributionSet(false);
    resources.push_back(res);
  }
  // These two calls stay ahead of the timer and of the first pushState, so the initial propagation
  // is not timed and its result is what each dive returns to.
  s->postInitEvent();
  m.leaveEditMode();
  // Sums the scan counters of all resources. The casts are unchecked, so they must be changed
  // together with the resource setup if another constraint type comes to fill the timetable slot.
  auto visited = [&resources] {
    std::int64_t v = 0;
    for (ZovsResourceI* r : resources) {
      auto* poly = static_cast<ZovsPolyCumulTableConstraintI*>(r->getConstraint(ZovsResourceI::TimetableSlot));
      v += static_cast<ZovsUnsgnTimetableConstraintI*>(poly->getInner())->rules().getCellsVisited();
    }
    return v;
  };
  Run run;
  // Read after the initial propagation, so the difference taken at the end covers the dives alone.
  std::int64_t before = visited();
  double t0 = kessor_bench::threadSeconds();
  for (std::int64_t k = 0; k < dives; ++k) {
    m.pushState();
    try {
      for (ZovsIntervalVarI* v : x) {
        ++run.fixes;
        // The minimum is read only now, after the earlier fixes have propagated. In j301_1, task 0
        // is fixed at 0 for 8 time units with demand 4; task 1 needs 10 of the same resource, and
        // 14 exceeds the capacity of 12, so task 1 is fixed at 8.
        v->setStartRange(v->getStartMin(), v->getStartMin(), 4, 32);
      }
      run.checksum += x.back()->getStartMin();
      // Must run before popState, while every start is still fixed, since valid reads the start
      // minima as the schedule. A first dive that fails is not checked.
      if (k == 0) run.invalid = !valid(p, x);
    } catch (const ZovKSRFailException&) {
      ++run.failures;
    }
    // Outside the try block, so a failed dive is undone as well as a completed one.
    m.popState();
  }
  run.perDive = (kessor_bench::threadSeconds() - t0) / static_cast<double>(dives);
  run.dives = dives;
  // Integer division: 2,999 cells over 1,000 dives are reported as 2.
  run.cells = (visited() - before) / std::max<std::int64_t>(1, dives);
  return run;
}

#ifdef KIV_HAVE_GECODE
// The same model for Gecode, with start variables over the same range 0 to horizon.
class Space : public Gecode::Space {
public:
  Gecode::IntVarArray start;
  explicit Space(const Project& p) : start(*this, static_cast<int>(p.n), 0, static_cast<int>(p.horizon)) {
    for (auto [i, j] : p.arcs) {
      Gecode::IntArgs a({1, -1});
      Gecode::IntVarArgs v({start[static_cast<int>(i)], start[static_cast<int>(j)]});
      // Start i minus start j is at most minus the duration of i; for the arc 0 -> 4 of j301_1
      // that is s0 - s4 <= -8.
      Gecode::linear(*this, a, v, Gecode::IRT_LQ, -static_cast<int>(p.duration[i]));
    }
    for (std::int64_t r = 0; r < p.resources; ++r) {
      Gecode::IntVarArgs s;
      Gecode::IntArgs d, u;
      for (std::int64_t i = 0; i < p.n; ++i) {
        // Tasks without demand are left out here as in runOurs, so both engines see the same tasks
        // on each resource. The three argument arrays must stay parallel.
        if (p.demand[i][r] == 0) continue;
        s << start[static_cast<int>(i)];
        d << static_cast<int>(p.duration[i]);
        u << static_cast<int>(p.demand[i][r]);
      }
      Gecode::cumulative(*this, static_cast<int>(p.capacity[r]), s, d, u, Gecode::IPL_BASIC);
    }
  }
  // Cloning goes through this constructor; a variable array added to the class must be updated
  // here too, or the clone will not have its own copy.
  Space(Space& other) : Gecode::Space(other) { start.update(*this, other.start); }
  Gecode::Space* copy() override { return new Space(*this); }
};

Run runGecode(const Project& p, std::int64_t dives) {
  Run run;
  auto* root = new Space(p);
  // Gecode clones only stable spaces that have not failed, so the root is propagated first,
  // outside the timed part.
  root->status();
  double t0 = kessor_bench::threadSeconds();
  for (std::int64_t k = 0; k < dives; ++k) {
    // A clone takes the place of pushState, and deleting it that of popState; both are timed.
    auto* dive = static_cast<Space*>(root->clone());
    bool failed = false;
    for (int i = 0; i < dive->start.size() && !failed; ++i) {
      ++run.fixes;
      Gecode::rel(*dive, dive->start[i], Gecode::IRT_EQ, dive->start[i].min());
      // rel only posts the constraint; status propagates it, which makes the next task's minimum
      // current.
      failed = dive->status() == Gecode::SS_FAILED;
    }
    if (failed) {
      ++run.failures;
    } else {
      // Sums the last task's start over completed dives, as runOurs does, so equal checksums are
      // expected where both engines reach the same schedules.
      run.checksum += dive->start[dive->start.size() - 1].min();
    }
    delete dive;
  }
  run.perDive = (kessor_bench::threadSeconds() - t0) / static_cast<double>(dives);
  run.dives = dives;
  delete root;
  return run;
}
#endif

// Runs both engines on the same instance and prints a row for each. Ratios are this engine's time
// over Gecode's, so a value above 1 means Gecode was faster.
void report(const char* name, const Project& p, std::int64_t dives) {
  Run o = runOurs(p, dives);
  std::printf("%-14s %5lld %-8s %12.2f %10.2f %12lld %9lld %10lld%s\n", name, static_cast<long long>(p.n), "kessor",
              o.perDive * 1e6, o.perFix() * 1e6, static_cast<long long>(o.cells), static_cast<long long>(o.failures),
              static_cast<long long>(o.checksum), o.invalid ? "   INVALID SCHEDULE" : "");
#ifdef KIV_HAVE_GECODE
  Run g = runGecode(p, dives);
  std::printf("%-14s %5lld %-8s %12.2f %10.2f %12s %9lld %10lld   ratio per dive %.2f, per fix %.2f\n", name,
              static_cast<long long>(p.n), "gecode", g.perDive * 1e6, g.perFix() * 1e6, "-",
              static_cast<long long>(g.failures), static_cast<long long>(g.checksum),
              o.perDive / std::max(g.perDive, 1e-12), o.perFix() / std::max(g.perFix(), 1e-12));
#endif
  // Shows each instance as soon as it is done, even when the output goes to a pipe or a file.
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  // Optional arguments in order: the seed, the dives per instance, and the number of generated
  // 30-task instances.
  std::uint64_t seed = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 2026;
  const std::int64_t dives = argc > 2 ? std::strtoll(argv[2], nullptr, 10) : 1000;
  const std::int64_t instances = argc > 3 ? std::strtoll(argv[3], nullptr, 10) : 8;
  std::printf(
      "kessor_timetable_bench: seed %llu, x := (1103515245 x + 12345) mod 2^31, draw(m) = (x >> 16) mod m;\n"
      "per task: duration 1 + draw(10), per resource demand 1 + draw(10) when draw(2) = 1, up to three\n"
      "successors i + 1 + draw(10); capacity = largest demand + draw(largest demand + 1); instance k from seed + k.\n"
      "%lld dives per instance (fix every task in index order at its earliest start; a failed dive stops at the\n"
      "failing fix). Microseconds of thread CPU per dive and per fix; cells visited by the timetable scans per "
      "dive.\n\n",
      static_cast<unsigned long long>(seed), static_cast<long long>(dives));
  std::printf("%-14s %5s %-8s %12s %10s %12s %9s %10s\n", "instance", "tasks", "engine", "us/dive", "us/fix",
              "cells/dive", "failed", "checksum");
  report("j301_1", j301(), dives);
  for (std::int64_t k = 0; k < instances; ++k) {
    char name[32];
    std::snprintf(name, sizeof name, "gen30-%lld", static_cast<long long>(k));
    report(name, generate(30, seed + static_cast<std::uint64_t>(k)), dives);
  }
  // Both sizes start from the plain seed, the same one as gen30-0.
  for (std::int64_t n : {120, 480}) {
    char name[32];
    std::snprintf(name, sizeof name, "gen%lld", static_cast<long long>(n));
    report(name, generate(n, seed), dives);
  }
  return 0;
}
