// n queens (all solutions) with three all-different constraints over q, q + i and q - i, at the
// bounds-free value level, the bounds level and domain consistency, beside Gecode's distinct at the
// same propagation strength when Gecode was found at configure time: times, nodes, propagations and
// the ratio of the times. The same branching (first unbound variable, smallest value) in both.
// Then the posting of one all-different over n variables in 0..n-2 for n = 1,000, 4,000 and 16,000,
// which fails at once (fewer values than variables), beside Gecode's bounds distinct failing at its
// first propagation.
#include <cstdlib>
#include <vector>

#include "../kessor/tests/queens_model.h"
#include "kessor_bench_gecode.h"
#include "kessor_bench_gecode_models.h"
#include "zovp/constraints/cardinality/all_diff.h"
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

// One all-different over n variables in 0..n-2 posted in the engine: "solutions" is 1 when it did
// not fail.
Result postPigeonhole(std::int64_t n) {
  auto t0 = std::chrono::steady_clock::now();
  ZovManagerI m;
  m.leaveEditMode();
  auto** vars = static_cast<ZovKSRIntVarI**>(m.alloc(static_cast<std::uint64_t>(n) * sizeof(void*) + 8));
  for (std::int64_t i = 0; i < n; ++i) vars[i] = ZovKSRIntVar(&m, 0, n - 2).getImpl();
  bool failed = false;
  try {
    m.add(ZovKSRMakeAllDiff(&m, n, vars));
  } catch (const ZovKSRFailException&) {
    failed = true;
  }
  return Result{failed ? 0 : 1, 0, 0, kessor_bench::seconds(t0)};
}

#ifdef KIV_HAVE_GECODE
class PigeonholeSpace : public Gecode::Space {
public:
  explicit PigeonholeSpace(int n) : x_(*this, n, 0, n - 2) { Gecode::distinct(*this, x_, Gecode::IPL_BND); }
  PigeonholeSpace(PigeonholeSpace& s) : Gecode::Space(s) { x_.update(*this, s.x_); }
  Gecode::Space* copy() override { return new PigeonholeSpace(*this); }

private:
  Gecode::IntVarArray x_;
};

Result postPigeonholeGecode(int n) {
  auto t0 = std::chrono::steady_clock::now();
  PigeonholeSpace space(n);
  const bool failed = space.status() == Gecode::SS_FAILED;
  return Result{failed ? 0 : 1, 0, 0, kessor_bench::seconds(t0)};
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
  if (only >= 0) return 0;
  for (int size : {1000, 4000, 16000}) {
    char name[64];
    std::snprintf(name, sizeof name, "pigeonhole post, n = %d", size);
    Result r = postPigeonhole(size);
    kessor_bench::printResult(name, "kessor", r);
#ifdef KIV_HAVE_GECODE
    Result g = postPigeonholeGecode(size);
    kessor_bench::printResult(name, "gecode", g, r.seconds / g.seconds);
#endif
  }
  return 0;
}
