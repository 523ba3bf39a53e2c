// Global constraints of the CP engine in search: the Golomb ruler of 9 marks (optimal length 44)
// through the distance constraints (signed differences, all different as a global minimum distance
// of 1), and bin packing (24 items) minimising the number of bins, each beside the same model in
// Gecode (its distinct and binpacking constraints) when Gecode was found at configure time: thread
// CPU time, nodes, propagations and the ratio of the times.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <vector>

#include "../kessor/tests/golomb_model.h"
#include "../kessor/tests/pack_model.h"
#include "kessor_bench_gecode.h"
#include "kessor_bench_gecode_models.h"

#ifdef KIV_HAVE_GECODE
#include <gecode/int.hh>
#include <gecode/minimodel.hh>
#include <gecode/search.hh>
#endif

namespace {

using kessor_bench::threadSeconds;

using Row = kessor_bench::Optimum;
using kessor_bench::printOptimum;

// 24 weights in [20, 60] from a fixed linear congruential sequence, in decreasing order.
std::vector<std::int64_t> packingWeights() {
  std::vector<std::int64_t> w;
  std::uint64_t x = 12345;
  for (int i = 0; i < 24; ++i) {
    x = x * 6364136223846793005ULL + 1442695040888963407ULL;
    w.push_back(20 + static_cast<std::int64_t>((x >> 33) % 41));
  }
  std::sort(w.begin(), w.end(), std::greater<>());
  return w;
}
constexpr std::int64_t PackCapacity = 100;
constexpr std::int64_t PackBins = 12;

Row engineGolomb(int marks) {
  double t0 = threadSeconds();
  GolombResult g = solveGolomb(marks, 1);
  Row r{g.length, g.solutions, g.branches, g.propagations, threadSeconds() - t0};
  return r;
}

Row enginePacking() {
  double t0 = threadSeconds();
  PackResult p = solveBinPacking(packingWeights(), PackCapacity, PackBins);
  return Row{p.bins, p.solutions, p.branches, p.propagations, threadSeconds() - t0};
}

#ifdef KIV_HAVE_GECODE
using kessor_bench::GolombSpace;

class PackSpace : public Gecode::IntMinimizeSpace {
public:
  PackSpace(const std::vector<std::int64_t>& w, int capacity, int bins)
      : load(*this, bins, 0, capacity), bin(*this, static_cast<int>(w.size()), 0, bins - 1), used(*this, 0, bins) {
    Gecode::IntArgs sizes(static_cast<int>(w.size()));
    for (int i = 0; i < sizes.size(); ++i) sizes[i] = static_cast<int>(w[static_cast<std::size_t>(i)]);
    Gecode::binpacking(*this, load, bin, sizes);
    Gecode::BoolVarArgs open(bins);
    for (int j = 0; j < bins; ++j) {
      open[j] = Gecode::BoolVar(*this, 0, 1);
      Gecode::rel(*this, load[j], Gecode::IRT_GR, 0, open[j]);
    }
    Gecode::linear(*this, open, Gecode::IRT_EQ, used);
    // Its binpacking keeps no bound on the number of bins: the model gives it the total-weight bound.
    long long total = 0;
    for (std::int64_t x : w) total += x;
    Gecode::rel(*this, used, Gecode::IRT_GQ, static_cast<int>((total + capacity - 1) / capacity));
    Gecode::branch(*this, bin, Gecode::INT_VAR_NONE(), Gecode::INT_VAL_MIN());
  }
  PackSpace(PackSpace& other) : Gecode::IntMinimizeSpace(other) {
    load.update(*this, other.load);
    bin.update(*this, other.bin);
    used.update(*this, other.used);
  }
  Gecode::Space* copy() override { return new PackSpace(*this); }
  Gecode::IntVar cost() const override { return used; }
  Gecode::IntVarArray load, bin;
  Gecode::IntVar used;
};

#endif

}  // namespace

int main() {
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  kessor_bench::printOptimumHeader();
  Row g = engineGolomb(9);
  printOptimum("golomb 9 marks", "kessor", g, 0);
#ifdef KIV_HAVE_GECODE
  Row gg = kessor_bench::gecodeOptimum(new GolombSpace(9));
  printOptimum("golomb 9 marks", "gecode", gg, g.seconds / gg.seconds);
#endif
  Row p = enginePacking();
  printOptimum("bin packing 24 items", "kessor", p, 0);
#ifdef KIV_HAVE_GECODE
  Row gp = kessor_bench::gecodeOptimum(new PackSpace(packingWeights(), PackCapacity, PackBins));
  printOptimum("bin packing 24 items", "gecode", gp, p.seconds / gp.seconds);
#endif
  return 0;
}
