// Dives on a ranked chain of one unary resource: the intervals are ranked first one by one in
// order of their release dates, each ranking propagated, then the dive is undone; at three sizes a
// factor 4 apart. Prints the time per dive and per ranking, the interval bounds that moved per dive and
// the ratio of the time per ranking between sizes (flat when a ranking costs the same whatever the
// chain's length, 4 when every ranking walks all the intervals). No peer: the figures are ours.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "zovp/kessor.h"
#include "zovp/sched/precgraph_ct.h"
#include "zovp/sched/resource.h"

namespace {

double seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct ChainFigures {
  double perDive;
  double perRanking;
  double boundsPerDive;
};

ChainFigures dive(std::int64_t n, int dives) {
  ZovManagerI m;
  auto* s = m.make<ZovsSchedulerI>(&m);
  auto* r = m.make<ZovsResourceI>(s);
  std::vector<ZovsDemandI*> ds;
  const std::int64_t horizon = 10 * n + 100;
  for (std::int64_t i = 0; i < n; ++i) {
    std::int64_t length = 1 + (i * 7) % 5;
    auto* x = m.make<ZovsIntervalVarI>(s, 3 * i, horizon, 0, ZovsHorizon, length, length, 3 * i + length,
                                       horizon + length, true, true);
    ZovsDemandI* d = ZovsDemandI::makeAtom(x, 1, 1, ZovsDemandI::PulseAtom);
    d->setResource(r, true);
    ds.push_back(d);
  }
  r->use(0x4);
  r->closeContributionSet(false);
  s->postInitEvent();
  m.leaveEditMode();
  auto* ct = static_cast<ZovsPrecGraphCtI*>(r->getPrecGraphCt(false));
  // The four time bounds of every interval.
  auto bounds = [&] {
    std::vector<std::int64_t> b;
    for (auto* d : ds) {
      ZovsIntervalVarI* x = d->getInterval();
      b.insert(b.end(), {x->getStartMin(), x->getStartMax(), x->getEndMin(), x->getEndMax()});
    }
    return b;
  };
  std::int64_t moved = 0;
  auto t0 = std::chrono::steady_clock::now();
  for (int k = 0; k < dives; ++k) {
    m.pushState();
    std::vector<std::int64_t> before = bounds();
    for (auto* d : ds) {
      if (ct->getGraph()->node(d->getNodeIndex())->isRanked()) continue;
      ct->rankFirst(d);
      m.getQueue()->propagate();
    }
    std::vector<std::int64_t> after = bounds();
    for (std::size_t i = 0; i < after.size(); ++i) moved += after[i] != before[i] ? 1 : 0;
    m.popState();
  }
  double t = seconds(t0);
  return ChainFigures{t / dives, t / dives / static_cast<double>(n), static_cast<double>(moved) / dives};
}

}  // namespace

int main() {
  std::printf("%-10s %8s %14s %16s %22s %10s\n", "intervals", "dives", "ms per dive", "us per ranking",
              "bounds moved per dive", "ratio");
  double previous = 0;
  for (std::int64_t n : {64, 256, 1024}) {
    int dives = n <= 64 ? 200 : n <= 256 ? 40 : 5;
    ChainFigures f = dive(n, dives);
    std::printf("%-10lld %8d %14.3f %16.3f %22.0f %10s\n", static_cast<long long>(n), dives, f.perDive * 1e3,
                f.perRanking * 1e6, f.boundsPerDive,
                previous > 0 ? std::to_string(f.perRanking / previous).substr(0, 5).c_str() : "-");
    previous = f.perRanking;
  }
  return 0;
}
