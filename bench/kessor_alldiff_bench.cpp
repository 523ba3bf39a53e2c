// n queens (all solutions) with three all-different constraints over q, q + i and q - i, at the
// bounds-free value level, the bounds level and domain consistency, beside Gecode's distinct at the
// same propagation strength when Gecode was found at configure time: times, nodes, propagations and
// the ratio of the times. The same branching (first unbound variable, smallest value) in both.
#include <cstdlib>
#include <vector>

#include "../kessor/tests/queens_model.h"
#include "kessor_bench_gecode.h"
#include "kessor_bench_gecode_models.h"
#include "zovp/kessor.h"

#ifdef KIV_HAVE_GECODE
#include <gecode/int.hh>
#include <gecode/search.hh>
#endif

namespace {

using kessor_bench::Result;

Result solveEngine(int n, std::int32_t level) {
  auto t0 = std::chrono::steady_clock::now();
  QueensResult q = solveQueens(n, level);
  return Result{q.solutions, q.branches, q.propagations, kessor_bench::seconds(t0)};
}

#ifdef KIV_HAVE_GECODE
Result solveGecode(int n, Gecode::IntPropLevel ipl) {
  return kessor_bench::gecodeAllSolutions(new kessor_bench::QueensSpace(n, ipl));
}
#endif

}  // namespace

int main(int argc, char** argv) {
  // Arguments: n (12), and one level to run alone.
  const int n = argc > 1 ? std::atoi(argv[1]) : 12;
  const int only = argc > 2 ? std::atoi(argv[2]) : -1;
  struct Level {
    const char* name;
    std::int32_t level;
#ifdef KIV_HAVE_GECODE
    Gecode::IntPropLevel ipl;
#endif
  };
  const Level levels[] = {
#ifdef KIV_HAVE_GECODE
      {"queens, domain consistency", 3, Gecode::IPL_DOM},
      {"queens, bounds", 2, Gecode::IPL_BND},
      {"queens, values", 1, Gecode::IPL_VAL},
#else
      {"queens, domain consistency", 3},
      {"queens, bounds", 2},
      {"queens, values", 1},
#endif
  };
  std::printf("n = %d\n", n);
  kessor_bench::printHeader();
  for (const Level& l : levels) {
    if (only >= 0 && l.level != only) continue;
    Result r = solveEngine(n, l.level);
    kessor_bench::printResult(l.name, "kessor", r);
#ifdef KIV_HAVE_GECODE
    Result g = solveGecode(n, l.ipl);
    kessor_bench::printResult(l.name, "gecode", g, r.seconds / g.seconds);
#endif
  }
  return 0;
}
