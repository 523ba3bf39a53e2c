// The temporal network on generated project networks (500, 2,000 and 10,000 intervals): the initial
// propagation, then 1,000 replayed dives (fix one interval's start at its minimum, propagate,
// backtrack), beside Gecode with x_i + d_i <= x_j posted on start variables and the same dives.
// Reported: thread CPU seconds of each phase, the ratio to Gecode, and the arcs relaxed per dive.
// Then positive-cycle detection (cycle search on every bound change) alone: 1,000 dives that each
// close a positive cycle i -> j -> i between an interval and one of its successors.
//
// Instances: the linear congruential draw x := (1103515245 x + 12345) mod 2^31, draw(m) =
// (x >> 16) mod m, from the seed printed in the header. For each interval i in order: its duration
// 1 + draw(20), then three successor draws i + 1 + draw(50), repeats and those beyond the last
// interval dropped. Every start lies in [0, H] with H the sum of the durations. The dives draw the
// interval to fix with draw(n) from the same generator after the network is made.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "kessor_bench_draw.h"
#include "kessor_bench_gecode.h"
#include "zovp/kessor.h"

#ifdef KIV_HAVE_GECODE
#include <gecode/int.hh>
#endif

namespace {

using Draw = KivBenchDraw;

struct Network {
  std::int64_t n = 0;
  std::int64_t horizon = 0;
  std::vector<std::int64_t> duration;
  std::vector<std::pair<std::int64_t, std::int64_t>> arcs;
  std::vector<std::int64_t> dives;
};

Network generate(std::int64_t n, std::uint64_t seed, std::int64_t diveCount) {
  Network net;
  net.n = n;
  Draw draw{seed};
  for (std::int64_t i = 0; i < n; ++i) {
    net.duration.push_back(1 + draw(20));
    std::int64_t succ[3];
    for (auto& s : succ) s = i + 1 + draw(50);
    for (int k = 0; k < 3; ++k) {
      if (succ[k] >= n) continue;
      bool repeat = false;
      for (int j = 0; j < k; ++j) repeat = repeat || succ[j] == succ[k];
      if (!repeat) net.arcs.emplace_back(i, succ[k]);
    }
  }
  for (std::int64_t d : net.duration) net.horizon += d;
  for (std::int64_t k = 0; k < diveCount; ++k) net.dives.push_back(draw(n));
  return net;
}

struct Ours {
  double build = 0, initial = 0, dives = 0;
  std::int64_t relaxationsPerDive = 0;
  std::int64_t checksum = 0;
};

struct Engine {
  ZovManagerI m;
  ZovsSchedulerI* s = nullptr;
  std::vector<ZovsIntervalVarI*> x;
};

void buildEngine(Engine& e, const Network& net, bool cycleDetection) {
  e.s = e.m.make<ZovsSchedulerI>(&e.m);
  e.s->setInferenceLevels(cycleDetection ? ZovsSchedulerI::Medium : ZovsSchedulerI::Basic, ZovsSchedulerI::Basic);
  for (std::int64_t i = 0; i < net.n; ++i) {
    std::int64_t d = net.duration[i];
    e.x.push_back(
        e.m.make<ZovsIntervalVarI>(e.s, 0, net.horizon, 0, ZovsHorizon, d, d, 0, net.horizon + d, true, true));
  }
  for (auto [i, j] : net.arcs) e.x[i]->addPrecedence(ZovsIntervalVarI::EndBeforeStart, e.x[j], 0);
}

Ours runOurs(const Network& net) {
  Ours r;
  Engine e;
  double t0 = kessor_bench::threadSeconds();
  buildEngine(e, net, false);
  double t1 = kessor_bench::threadSeconds();
  e.s->postInitEvent();
  e.m.leaveEditMode();
  double t2 = kessor_bench::threadSeconds();
  std::int64_t before = e.s->getTimeNet()->getRelaxations();
  for (std::int64_t i : net.dives) {
    e.m.pushState();
    ZovsIntervalVarI* v = e.x[i];
    v->setStartMax(v->getStartMin(), 5, 32);
    r.checksum += e.x[0]->getStartMax();
    e.m.popState();
  }
  double t3 = kessor_bench::threadSeconds();
  r.build = t1 - t0;
  r.initial = t2 - t1;
  r.dives = t3 - t2;
  r.relaxationsPerDive = (e.s->getTimeNet()->getRelaxations() - before) /
                         std::max<std::int64_t>(1, static_cast<std::int64_t>(net.dives.size()));
  for (auto* v : e.x) r.checksum += v->getStartMin();
  return r;
}

struct CycleRun {
  double seconds = 0;
  std::int64_t failures = 0;
  std::int64_t relaxationsPerDive = 0;
};

CycleRun runCycles(const Network& net) {
  CycleRun r;
  Engine e;
  buildEngine(e, net, true);
  e.s->postInitEvent();
  e.m.leaveEditMode();
  // The first successor of each interval (an arc i -> j), for closing a cycle j -> i.
  std::vector<std::int64_t> first(static_cast<std::size_t>(net.n), -1);
  for (auto [i, j] : net.arcs)
    if (first[i] < 0) first[i] = j;
  std::int64_t before = e.s->getTimeNet()->getRelaxations();
  std::int64_t dives = 0;
  double t0 = kessor_bench::threadSeconds();
  for (std::int64_t i : net.dives) {
    std::int64_t j = first[i];
    if (j < 0) continue;
    ++dives;
    e.m.pushState();
    try {
      e.x[j]->addPrecedence(ZovsIntervalVarI::EndBeforeStart, e.x[i], 0);
    } catch (const ZovKSRFailException&) {
      ++r.failures;
    }
    e.m.popState();
  }
  r.seconds = kessor_bench::threadSeconds() - t0;
  r.relaxationsPerDive = (e.s->getTimeNet()->getRelaxations() - before) / std::max<std::int64_t>(1, dives);
  return r;
}

#ifdef KIV_HAVE_GECODE
class Project : public Gecode::Space {
public:
  Gecode::IntVarArray start;
  Project(const Network& net) : start(*this, static_cast<int>(net.n), 0, static_cast<int>(net.horizon)) {
    for (auto [i, j] : net.arcs) {
      Gecode::IntArgs a({1, -1});
      Gecode::IntVarArgs v({start[static_cast<int>(i)], start[static_cast<int>(j)]});
      Gecode::linear(*this, a, v, Gecode::IRT_LQ, -static_cast<int>(net.duration[i]));
    }
  }
  Project(Project& other) : Gecode::Space(other) { start.update(*this, other.start); }
  Gecode::Space* copy() override { return new Project(*this); }
};

struct Theirs {
  double build = 0, initial = 0, dives = 0;
  std::int64_t checksum = 0;
};

Theirs runGecode(const Network& net) {
  Theirs r;
  double t0 = kessor_bench::threadSeconds();
  auto* root = new Project(net);
  double t1 = kessor_bench::threadSeconds();
  root->status();
  double t2 = kessor_bench::threadSeconds();
  for (std::int64_t i : net.dives) {
    auto* dive = static_cast<Project*>(root->clone());
    Gecode::IntVar v = dive->start[static_cast<int>(i)];
    Gecode::rel(*dive, v, Gecode::IRT_EQ, v.min());
    dive->status();
    r.checksum += dive->start[0].max();
    delete dive;
  }
  double t3 = kessor_bench::threadSeconds();
  for (int i = 0; i < root->start.size(); ++i) r.checksum += root->start[i].min();
  delete root;
  r.build = t1 - t0;
  r.initial = t2 - t1;
  r.dives = t3 - t2;
  return r;
}
#endif

}  // namespace

int main(int argc, char** argv) {
  std::uint64_t seed = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 2026;
  const std::int64_t diveCount = argc > 2 ? std::strtoll(argv[2], nullptr, 10) : 1000;
  std::vector<std::int64_t> sizes = {500, 2000, 10000};
  if (argc > 3) sizes = {std::strtoll(argv[3], nullptr, 10)};
  std::printf(
      "kessor_temporal_network_bench: seed %llu, x := (1103515245 x + 12345) mod 2^31, draw(m) = (x >> 16) mod m;\n"
      "per interval: duration 1 + draw(20), then three successors i + 1 + draw(50) (repeats and those beyond\n"
      "the last dropped); starts in [0, sum of durations]; %lld dives fix draw(n)'s start at its minimum.\n"
      "Thread CPU seconds.\n\n",
      static_cast<unsigned long long>(seed), static_cast<long long>(diveCount));
  std::printf("%-8s %7s %-8s %9s %9s %9s %14s %9s\n", "n", "arcs", "engine", "build", "initial", "dives",
              "relaxed/dive", "checksum");
  for (std::int64_t n : sizes) {
    Network net = generate(n, seed, diveCount);
    Ours o = runOurs(net);
    std::printf("%-8lld %7zu %-8s %9.4f %9.4f %9.4f %14lld %9lld\n", static_cast<long long>(n), net.arcs.size(),
                "kessor", o.build, o.initial, o.dives, static_cast<long long>(o.relaxationsPerDive),
                static_cast<long long>(o.checksum));
    std::fflush(stdout);
#ifdef KIV_HAVE_GECODE
    Theirs g = runGecode(net);
    std::printf("%-8lld %7zu %-8s %9.4f %9.4f %9.4f %14s %9lld   ratio initial %.2f, dives %.2f\n",
                static_cast<long long>(n), net.arcs.size(), "gecode", g.build, g.initial, g.dives, "-",
                static_cast<long long>(g.checksum), o.initial / std::max(g.initial, 1e-9),
                o.dives / std::max(g.dives, 1e-9));
#endif
  }
  std::printf("\nPositive-cycle detection (cycle search on bound changes), %lld dives closing a cycle j -> i:\n",
              static_cast<long long>(diveCount));
  std::printf("%-8s %9s %9s %14s\n", "n", "seconds", "failures", "relaxed/dive");
  for (std::int64_t n : sizes) {
    Network net = generate(n, seed, diveCount);
    CycleRun c = runCycles(net);
    std::printf("%-8lld %9.4f %9lld %14lld\n", static_cast<long long>(n), c.seconds, static_cast<long long>(c.failures),
                static_cast<long long>(c.relaxationsPerDive));
  }
  return 0;
}
