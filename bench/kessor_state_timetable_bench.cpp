// State timetables on an oven model: one state function with a 5-state transition matrix and 200
// intervals, each requiring its state over its whole length (a constant segment of the function).
// Each instance runs replayed dives (fix the intervals in index order at their earliest starts,
// propagating after each, then backtrack to the root). Reported: thread CPU microseconds per dive and
// per fix, the cells of the state timetable summed over the fixes of a dive (the list the
// propagation works on), and the failed dives. There is no Gecode peer for state functions: the
// MiniZinc encoding of the same instance (a time-indexed state with element constraints) is written
// out beside the figures.
//
// Generated instances: x := (1103515245 x + 12345) mod 2^31, draw(m) = (x >> 16) mod m, from the
// seed printed in the header (instance k starts from seed + k). The matrix: 0 on the diagonal,
// 1 + draw(10) elsewhere (row by row), closed under shortest paths. Per interval: state draw(5), then
// length 5 + draw(16); then per interval a release draw(H / 2), H = the sum of the lengths plus 10
// per interval; every interval ends by H.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "kessor_bench_draw.h"
#include "kessor_bench_gecode.h"
#include "zovp/kessor.h"
#include "zovp/sched/containers.h"
#include "zovp/sched/demand.h"
#include "zovp/sched/state_function.h"
#include "zovp/sched/transition_time.h"

namespace {

constexpr std::int64_t kOvenStates = 5;

struct Oven {
  std::int64_t n = 0, horizon = 0;
  std::vector<std::vector<std::int64_t>> matrix;
  std::vector<std::int64_t> state, length, release;
};

Oven generate(std::int64_t n, std::uint64_t seed) {
  KivBenchDraw draw{seed};
  Oven o;
  o.n = n;
  o.matrix.assign(kOvenStates, std::vector<std::int64_t>(kOvenStates, 0));
  for (std::int64_t a = 0; a < kOvenStates; ++a)
    for (std::int64_t b = 0; b < kOvenStates; ++b)
      if (a != b) o.matrix[a][b] = 1 + draw(10);
  for (std::int64_t k = 0; k < kOvenStates; ++k)
    for (std::int64_t a = 0; a < kOvenStates; ++a)
      for (std::int64_t b = 0; b < kOvenStates; ++b)
        o.matrix[a][b] = std::min(o.matrix[a][b], o.matrix[a][k] + o.matrix[k][b]);
  for (std::int64_t i = 0; i < n; ++i) {
    o.state.push_back(draw(kOvenStates));
    o.length.push_back(5 + draw(16));
    o.horizon += o.length.back() + 10;
  }
  for (std::int64_t i = 0; i < n; ++i) o.release.push_back(draw(o.horizon / 2));
  return o;
}

struct Run {
  double perDive = 0;
  std::int64_t dives = 1, fixes = 0, cells = 0, failures = 0, checksum = 0;
  bool invalid = false;
  double perFix() const { return fixes ? perDive * static_cast<double>(dives) / static_cast<double>(fixes) : 0; }
};

// A completed dive: intervals that overlap require one state; between two intervals of different
// states, the later starts at least the matrix's distance after the earlier ends.
bool valid(const Oven& o, const std::vector<ZovsIntervalVarI*>& x) {
  for (std::int64_t i = 0; i < o.n; ++i) {
    const std::int64_t si = x[i]->getStartMin();
    const std::int64_t ei = si + o.length[i];
    if (si < o.release[i] || ei > o.horizon) return false;
    for (std::int64_t j = 0; j < o.n; ++j) {
      if (i == j || o.state[i] == o.state[j]) continue;
      const std::int64_t sj = x[j]->getStartMin();
      if (sj < ei && si < sj + o.length[j]) return false;
      if (sj >= ei && sj - ei < o.matrix[o.state[i]][o.state[j]]) return false;
    }
  }
  return true;
}

Run runOurs(const Oven& o, std::int64_t dives) {
  ZovManagerI m;
  auto* s = m.make<ZovsSchedulerI>(&m);
  auto* resource = m.make<ZovsResourceI>(s);
  auto* matrix = m.make<ZovTransitionMatrixI>(ZovsPersistentAllocator(&m), kOvenStates);
  for (std::int64_t a = 0; a < kOvenStates; ++a)
    for (std::int64_t b = 0; b < kOvenStates; ++b) matrix->setValue(a, b, o.matrix[a][b]);
  auto* function = m.make<ZovsStateFunctionI>(resource, matrix, 0);
  std::vector<ZovsIntervalVarI*> x;
  for (std::int64_t i = 0; i < o.n; ++i) {
    const std::int64_t l = o.length[i];
    x.push_back(m.make<ZovsIntervalVarI>(s, o.release[i], o.horizon - l, 0, ZovsHorizon, l, l, o.release[i] + l,
                                         o.horizon, true, true));
    ZovsStateRequirement q;
    q.rangeGiven = true;
    q.low = static_cast<std::uint64_t>(o.state[i]);
    q.high = q.low;
    q.constant = true;
    ZovsDemandI::makeStateRequirement(x.back(), q)->setResource(resource, true);
  }
  function->activate();
  s->postInitEvent();
  m.leaveEditMode();
  Run run;
  run.dives = dives;
  double t0 = kessor_bench::threadSeconds();
  for (std::int64_t k = 0; k < dives; ++k) {
    m.pushState();
    try {
      for (ZovsIntervalVarI* v : x) {
        ++run.fixes;
        v->setStartRange(v->getStartMin(), v->getStartMin(), 4, 32);
        m.getQueue()->propagate();
        if (k == 0) run.cells += function->getStateTimetable()->countCells();
      }
      run.checksum += x.back()->getStartMin();
      if (k == 0) run.invalid = !valid(o, x);
    } catch (const ZovKSRFailException&) {
      ++run.failures;
    }
    m.popState();
  }
  run.perDive = (kessor_bench::threadSeconds() - t0) / static_cast<double>(dives);
  return run;
}

// The peer's model: a state per time (-1 free), each interval's state written at its start plus each
// offset (element constraints on the time-indexed array), and no two different states closer in time
// than the matrix allows.
void printMiniZinc(const Oven& o, const char* name) {
  std::printf("\n%% MiniZinc encoding of %s (run with: minizinc --solver gecode oven.mzn oven.dzn)\n", name);
  std::printf(
      "%% --- oven.mzn\n"
      "int: n; int: H; int: S;\n"
      "array[1..n] of int: st; array[1..n] of int: len; array[1..n] of int: rel;\n"
      "array[0..S-1, 0..S-1] of int: T;\n"
      "array[1..n] of var 0..H: start;\n"
      "array[0..H] of var -1..S-1: state;\n"
      "constraint forall(i in 1..n)(start[i] >= rel[i] /\\ start[i] + len[i] <= H);\n"
      "constraint forall(i in 1..n, k in 0..len[i]-1)(state[start[i] + k] = st[i]);\n"
      "constraint forall(t in 0..H, a in 0..S-1, b in 0..S-1 where a != b, d in 1..T[a,b] where t + d <= H)\n"
      "  (state[t] != a \\/ state[t + d] != b);\n"
      "solve minimize max(i in 1..n)(start[i] + len[i]);\n"
      "%% --- oven.dzn\n");
  auto list = [&](const char* field, const std::vector<std::int64_t>& v) {
    std::printf("%s = [", field);
    for (std::size_t i = 0; i < v.size(); ++i) std::printf("%s%lld", i ? ", " : "", static_cast<long long>(v[i]));
    std::printf("];\n");
  };
  std::printf("n = %lld; H = %lld; S = %lld;\n", static_cast<long long>(o.n), static_cast<long long>(o.horizon),
              static_cast<long long>(kOvenStates));
  list("st", o.state);
  list("len", o.length);
  list("rel", o.release);
  std::printf("T = [|");
  for (std::int64_t a = 0; a < kOvenStates; ++a) {
    for (std::int64_t b = 0; b < kOvenStates; ++b)
      std::printf("%s%lld", b ? ", " : " ", static_cast<long long>(o.matrix[a][b]));
    std::printf(" |");
  }
  std::printf("];\n");
}

}  // namespace

int main(int argc, char** argv) {
  const std::uint64_t seed = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 2026;
  const std::int64_t dives = argc > 2 ? std::strtoll(argv[2], nullptr, 10) : 200;
  const std::int64_t instances = argc > 3 ? std::strtoll(argv[3], nullptr, 10) : 4;
  const std::int64_t n = 200;
  std::printf(
      "kessor_state_timetable_bench: seed %llu, x := (1103515245 x + 12345) mod 2^31, draw(m) = (x >> 16) mod m;\n"
      "matrix 0 on the diagonal, 1 + draw(10) elsewhere, closed under shortest paths; per interval state draw(5),\n"
      "length 5 + draw(16); then releases draw(H / 2), H = sum of lengths + 10 per interval; instance k from\n"
      "seed + k. One state function, %lld intervals each requiring its state as a constant segment.\n"
      "%lld dives per instance (fix every interval in index order at its earliest start, propagating after\n"
      "each; a failed dive stops at the failing fix). Microseconds of thread CPU per dive and per fix; cells:\n"
      "the state timetable's cells summed over the fixes of the first dive. No Gecode peer for state\n"
      "functions: the MiniZinc encoding of the first instance follows the figures.\n\n",
      static_cast<unsigned long long>(seed), static_cast<long long>(n), static_cast<long long>(dives));
  std::printf("%-10s %9s %8s %10s %12s %7s %10s\n", "instance", "intervals", "us/dive", "us/fix", "cells/dive",
              "failed", "checksum");
  Oven first;
  for (std::int64_t k = 0; k < instances; ++k) {
    const Oven o = generate(n, seed + static_cast<std::uint64_t>(k));
    if (k == 0) first = o;
    const Run r = runOurs(o, dives);
    char name[32];
    std::snprintf(name, sizeof name, "oven-%lld", static_cast<long long>(k));
    std::printf("%-10s %9lld %8.1f %10.2f %12lld %7lld %10lld%s\n", name, static_cast<long long>(o.n), r.perDive * 1e6,
                r.perFix() * 1e6, static_cast<long long>(r.cells), static_cast<long long>(r.failures),
                static_cast<long long>(r.checksum), r.invalid ? "   INVALID SCHEDULE" : "");
    std::fflush(stdout);
  }
  printMiniZinc(first, "oven-0");
  return 0;
}
