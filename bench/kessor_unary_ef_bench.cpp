// Unary resources of 20, 25, 50, 100 and 400 tasks (seeded durations), each propagated from 1,000 random
// window states to its fixed point by the engine's edge finders (overload checking, detectable
// precedences, not-first/not-last and edge finding, the tree forms), beside Gecode's unary on the
// same states when Gecode is installed. The windows at the fixed points are compared: the engine's
// must be equal or stronger on every task. Time per fixed point and the ratio to Gecode's.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <numeric>
#include <random>
#include <vector>

#include "kessor_bench_gecode.h"
#include "zovp/kessor.h"
#include "zovp/sched/ef_constraint.h"

#ifdef KIV_BENCH_WITH_GECODE
#include <gecode/int.hh>
#include <gecode/search.hh>
#endif

namespace {

struct State {
  std::vector<std::int64_t> sMin, sMax;
};

// A resource: durations, a horizon, and states drawn around random feasible sequencings, so that
// every state has a solution.
struct Instance {
  std::vector<std::int64_t> p;
  std::int64_t horizon = 0;
  std::vector<State> states;
};

Instance makeInstance(int n, int states, std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  Instance in;
  std::uniform_int_distribution<int> dur(1, 10);
  for (int i = 0; i < n; ++i) in.p.push_back(dur(rng));
  std::int64_t total = std::accumulate(in.p.begin(), in.p.end(), std::int64_t{0});
  in.horizon = total + total / 5;
  for (int k = 0; k < states; ++k) {
    std::vector<int> order(static_cast<std::size_t>(n));
    std::iota(order.begin(), order.end(), 0);
    std::shuffle(order.begin(), order.end(), rng);
    std::vector<std::int64_t> start(static_cast<std::size_t>(n));
    std::int64_t t = 0;
    std::uniform_int_distribution<std::int64_t> gap(0, 1);
    for (int i : order) {
      t += gap(rng);
      start[static_cast<std::size_t>(i)] = t;
      t += in.p[static_cast<std::size_t>(i)];
    }
    std::uniform_int_distribution<std::int64_t> slack(0, total / 3);
    State s;
    for (int i = 0; i < n; ++i) {
      std::int64_t st = start[static_cast<std::size_t>(i)];
      s.sMin.push_back(std::max<std::int64_t>(0, st - slack(rng)));
      s.sMax.push_back(std::min(in.horizon - in.p[static_cast<std::size_t>(i)], st + slack(rng)));
    }
    in.states.push_back(std::move(s));
  }
  return in;
}

// The start windows at the fixed point of every state.
using Windows = std::vector<std::vector<std::int64_t>>;

double runEngine(const Instance& in, Windows& out) {
  ZovManagerI m;
  auto* s = m.make<ZovsSchedulerI>(&m);
  auto* r = m.make<ZovsResourceI>(s);
  r->setCapacity(1);
  std::vector<ZovsIntervalVarI*> xs;
  for (std::int64_t p : in.p) {
    auto* x = m.make<ZovsIntervalVarI>(s, 0, in.horizon - p, 0, ZovsHorizon, p, p, p, in.horizon, true, true);
    ZovsDemandI::makeAtom(x, 1, 1, ZovsDemandI::PulseAtom)->setResource(r, true);
    xs.push_back(x);
  }
  ZovsPostEdgeFinder(r, (1u << 21) | (1u << 15) | (1u << 17) | (1u << 11));
  r->closeContributionSet(false);
  s->postInitEvent();
  m.leaveEditMode();
  double t0 = kessor_bench::threadSeconds();
  for (const State& st : in.states) {
    m.pushState();
    std::vector<std::int64_t> w;
    try {
      // The windows of a state are set with the queue frozen, then propagated together.
      m.getQueue()->freeze();
      for (std::size_t i = 0; i < xs.size(); ++i) xs[i]->setStartRange(st.sMin[i], st.sMax[i], 4, 0);
      m.getQueue()->unfreeze();
      for (ZovsIntervalVarI* x : xs) {
        w.push_back(x->getStartMin());
        w.push_back(x->getStartMax());
      }
    } catch (const ZovKSRFailException&) {
      w.clear();
    }
    out.push_back(std::move(w));
    m.popState();
  }
  return kessor_bench::threadSeconds() - t0;
}

#ifdef KIV_BENCH_WITH_GECODE
class UnarySpace : public Gecode::Space {
public:
  Gecode::IntVarArray s;
  UnarySpace(const Instance& in) : s(*this, static_cast<int>(in.p.size()), 0, static_cast<int>(in.horizon)) {
    Gecode::IntArgs p(static_cast<int>(in.p.size()));
    for (std::size_t i = 0; i < in.p.size(); ++i) {
      p[static_cast<int>(i)] = static_cast<int>(in.p[i]);
      Gecode::rel(*this, s[static_cast<int>(i)], Gecode::IRT_LQ, static_cast<int>(in.horizon - in.p[i]));
    }
    Gecode::unary(*this, s, p);
  }
  UnarySpace(UnarySpace& other) : Gecode::Space(other) { s.update(*this, other.s); }
  Gecode::Space* copy() override { return new UnarySpace(*this); }
};

double runGecode(const Instance& in, Windows& out) {
  UnarySpace base(in);
  base.status();
  double t0 = kessor_bench::threadSeconds();
  for (const State& st : in.states) {
    auto* c = static_cast<UnarySpace*>(base.clone());
    for (std::size_t i = 0; i < in.p.size(); ++i) {
      Gecode::dom(*c, c->s[static_cast<int>(i)], static_cast<int>(st.sMin[i]), static_cast<int>(st.sMax[i]));
    }
    std::vector<std::int64_t> w;
    if (c->status() != Gecode::SS_FAILED) {
      for (int i = 0; i < c->s.size(); ++i) {
        w.push_back(c->s[i].min());
        w.push_back(c->s[i].max());
      }
    }
    out.push_back(std::move(w));
    delete c;
  }
  return kessor_bench::threadSeconds() - t0;
}
#endif

}  // namespace

int main() {
  std::printf("%-10s %-8s %12s %16s %10s\n", "tasks", "engine", "seconds", "us/fixed point", "ratio");
  // The sizes of the speed target, and 25, 100, 400 (a factor 4 apart) for the growth.
  for (int n : {20, 25, 50, 100, 400}) {
    Instance in = makeInstance(n, 1000, 20261231 + static_cast<std::uint64_t>(n));
    Windows ours;
    double a = runEngine(in, ours);
    std::printf("%-10d %-8s %12.3f %16.2f\n", n, "engine", a, 1e6 * a / static_cast<double>(in.states.size()));
#ifdef KIV_BENCH_WITH_GECODE
    Windows theirs;
    double b = runGecode(in, theirs);
    std::printf("%-10d %-8s %12.3f %16.2f %10.2f\n", n, "gecode", b, 1e6 * b / static_cast<double>(in.states.size()),
                a / b);
    std::int64_t weaker = 0, stronger = 0;
    for (std::size_t k = 0; k < ours.size(); ++k) {
      const auto& o = ours[k];
      const auto& g = theirs[k];
      if (o.empty() || g.empty()) {
        if (!g.empty() && o.empty()) ++stronger;
        if (g.empty() && !o.empty()) ++weaker;
        continue;
      }
      bool w = false, s = false;
      for (std::size_t i = 0; i < o.size(); i += 2) {
        w = w || o[i] < g[i] || o[i + 1] > g[i + 1];
        s = s || o[i] > g[i] || o[i + 1] < g[i + 1];
      }
      weaker += w;
      stronger += s;
    }
    std::printf("%-10d states where the engine is weaker: %lld, stronger: %lld\n", n, static_cast<long long>(weaker),
                static_cast<long long>(stronger));
#endif
  }
  return 0;
}
