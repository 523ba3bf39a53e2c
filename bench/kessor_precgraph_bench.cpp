// Ranking dives on the precedence graph of one unary resource of 50, 100 and 200 intervals: each
// dive ranks first, one after the other, the intervals of a drawn order (each a possible first when
// its turn comes), propagating after every ranking, then backtracks; 1,000 dives, in the sparse and
// in the dense representation. Beside it Gecode with the same intervals (random windows, wide enough
// for every order) under unary, 0-1 order variables b_ij <=> (s_i + d_i <= s_j) for every pair, and
// the same rankings posted as order fixings b_xy = 1 towards every interval not ranked yet.
// Reported: thread CPU seconds of the dives and the ratio to Gecode; then the switch point, the
// smallest size from which the dense dives are faster than the sparse ones.
//
// Instances: x := (1103515245 x + 12345) mod 2^31, draw(m) = (x >> 16) mod m, from the seed in the
// header; durations 1 + draw(20), releases draw(H / 2 + 1) with H the sum of durations, deadlines 2H;
// each dive's order is a Fisher-Yates shuffle with the same generator.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "kessor_bench_draw.h"
#include "kessor_bench_gecode.h"
#include "zovp/kessor.h"
#include "zovp/sched/precgraph.h"

#ifdef KIV_HAVE_GECODE
#include <gecode/int.hh>
#endif

namespace {

using Draw = KivBenchDraw;

struct Instance {
  std::int64_t n = 0;
  std::int64_t horizon = 0;
  std::vector<std::int64_t> duration, release;
  std::vector<std::vector<std::int64_t>> orders;
};

Instance generate(std::int64_t n, std::uint64_t seed, std::int64_t dives) {
  Instance in;
  in.n = n;
  Draw draw{seed};
  for (std::int64_t i = 0; i < n; ++i) in.duration.push_back(1 + draw(20));
  for (std::int64_t d : in.duration) in.horizon += d;
  for (std::int64_t i = 0; i < n; ++i) in.release.push_back(draw(in.horizon / 2 + 1));
  for (std::int64_t k = 0; k < dives; ++k) {
    std::vector<std::int64_t> order(static_cast<std::size_t>(n));
    for (std::int64_t i = 0; i < n; ++i) order[i] = i;
    for (std::int64_t i = n - 1; i > 0; --i) std::swap(order[i], order[draw(i + 1)]);
    in.orders.push_back(order);
  }
  return in;
}

struct Run {
  double seconds = 0;
  std::int64_t checksum = 0;
};

Run runOurs(const Instance& in, bool dense) {
  Run r;
  ZovManagerI m;
  ZovsPrecGraphEventPool pool;
  pool.init(&m);
  auto* g = m.make<ZovsPrecGraphI>(&m, in.n, &pool, false, true, nullptr, 0, dense);
  m.add(g);
  m.leaveEditMode();
  double t0 = kessor_bench::threadSeconds();
  for (const auto& order : in.orders) {
    m.pushState();
    for (std::int64_t i : order) {
      std::int64_t x = i + 2;
      if (g->node(x)->isRanked()) continue;
      g->notifyEvent(2, x, g->getHead(0));
    }
    r.checksum += g->getRankCounter() + g->node(2)->signedRank();
    m.popState();
  }
  r.seconds = kessor_bench::threadSeconds() - t0;
  return r;
}

#ifdef KIV_HAVE_GECODE
class Unary : public Gecode::Space {
public:
  Gecode::IntVarArray start;
  Gecode::BoolVarArray before;  // b_ij, i < j, row by row
  int n;
  explicit Unary(const Instance& in)
      : start(*this, static_cast<int>(in.n), 0, static_cast<int>(2 * in.horizon)),
        before(*this, static_cast<int>(in.n * (in.n - 1) / 2), 0, 1),
        n(static_cast<int>(in.n)) {
    Gecode::IntArgs d(n);
    for (int i = 0; i < n; ++i) {
      d[i] = static_cast<int>(in.duration[i]);
      Gecode::rel(*this, start[i], Gecode::IRT_GQ, static_cast<int>(in.release[i]));
      Gecode::rel(*this, start[i], Gecode::IRT_LQ, static_cast<int>(2 * in.horizon - in.duration[i]));
    }
    Gecode::unary(*this, start, d);
    for (int i = 0; i < n; ++i)
      for (int j = i + 1; j < n; ++j) {
        Gecode::BoolVar b = pair(i, j);
        Gecode::IntArgs a({1, -1});
        Gecode::linear(*this, a, Gecode::IntVarArgs({start[i], start[j]}), Gecode::IRT_LQ, -d[i],
                       Gecode::Reify(b, Gecode::RM_IMP));
        Gecode::linear(*this, a, Gecode::IntVarArgs({start[j], start[i]}), Gecode::IRT_LQ, -d[j],
                       Gecode::Reify(b, Gecode::RM_PMI));
      }
  }
  Unary(Unary& other) : Gecode::Space(other), n(other.n) {
    start.update(*this, other.start);
    before.update(*this, other.before);
  }
  Gecode::Space* copy() override { return new Unary(*this); }
  Gecode::BoolVar pair(int i, int j) {
    int lo = std::min(i, j);
    int hi = std::max(i, j);
    return before[lo * n - lo * (lo + 1) / 2 + (hi - lo - 1)];
  }
};

Run runGecode(const Instance& in) {
  Run r;
  auto* root = new Unary(in);
  root->status();
  double t0 = kessor_bench::threadSeconds();
  for (const auto& order : in.orders) {
    auto* dive = static_cast<Unary*>(root->clone());
    std::vector<char> ranked(static_cast<std::size_t>(in.n), 0);
    for (std::int64_t x : order) {
      ranked[x] = 1;
      for (std::int64_t y = 0; y < in.n; ++y) {
        if (ranked[y]) continue;
        Gecode::BoolVar b = dive->pair(static_cast<int>(x), static_cast<int>(y));
        Gecode::rel(*dive, b, Gecode::IRT_EQ, x < y ? 1 : 0);
      }
      if (dive->status() == Gecode::SS_FAILED) break;
    }
    r.checksum += dive->start[0].min();
    delete dive;
  }
  r.seconds = kessor_bench::threadSeconds() - t0;
  delete root;
  return r;
}
#endif

}  // namespace

int main(int argc, char** argv) {
  std::uint64_t seed = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 2026;
  const std::int64_t dives = argc > 2 ? std::strtoll(argv[2], nullptr, 10) : 1000;
  std::vector<std::int64_t> sizes = {50, 100, 200};
  if (argc > 3) sizes = {std::strtoll(argv[3], nullptr, 10)};
  std::printf(
      "kessor_precgraph_bench: seed %llu, x := (1103515245 x + 12345) mod 2^31, draw(m) = (x >> 16) mod m;\n"
      "durations 1 + draw(20), releases draw(H / 2 + 1), deadlines 2H; %lld dives ranking a shuffled order\n"
      "first, one interval at a time, then backtracking. Thread CPU seconds of the dives.\n\n",
      static_cast<unsigned long long>(seed), static_cast<long long>(dives));
  std::printf("%-6s %10s %10s %10s %12s %12s\n", "n", "sparse", "dense", "gecode", "sparse/gec", "dense/gec");
  std::int64_t switchPoint = -1;
  for (std::int64_t n : sizes) {
    Instance in = generate(n, seed, dives);
    Run s = runOurs(in, false);
    Run d = runOurs(in, true);
    if (switchPoint < 0 && d.seconds < s.seconds) switchPoint = n;
    double gec = -1;
#ifdef KIV_HAVE_GECODE
    Run g = runGecode(in);
    gec = g.seconds;
#endif
    if (gec > 0)
      std::printf("%-6lld %10.4f %10.4f %10.4f %12.4f %12.4f\n", static_cast<long long>(n), s.seconds, d.seconds, gec,
                  s.seconds / gec, d.seconds / gec);
    else
      std::printf("%-6lld %10.4f %10.4f %10s %12s %12s\n", static_cast<long long>(n), s.seconds, d.seconds, "-", "-",
                  "-");
    std::fflush(stdout);
    if (s.checksum != d.checksum)
      std::printf("       checksums differ: sparse %lld, dense %lld\n", static_cast<long long>(s.checksum),
                  static_cast<long long>(d.checksum));
  }
  if (switchPoint < 0)
    std::printf("\nDense switch point: the sparse dives are faster at every size measured.\n");
  else
    std::printf("\nDense switch point: dense dives are faster from %lld intervals.\n",
                static_cast<long long>(switchPoint));
  return 0;
}
