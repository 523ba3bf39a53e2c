// n queens (all solutions) with three all-different constraints over q, q + i and q - i, at the
// bounds-free value level, the bounds level and domain consistency, beside Gecode's distinct at the
// same propagation strength when Gecode was found at configure time: times, nodes, propagations and
// the ratio of the times. The same branching (first unbound variable, smallest value) in both.
#include <cstdlib>
#include <vector>

#include "kessor_bench_gecode.h"
#include "zovp/kessor.h"

#ifdef KIV_HAVE_GECODE
#include <gecode/int.hh>
#include <gecode/search.hh>
#endif

namespace {

using kessor_bench::Result;

Result solveEngine(int n, std::int32_t level) {
  ZovManagerI m;
  m.leaveEditMode();
  auto t0 = std::chrono::steady_clock::now();
  std::vector<ZovKSRIntVarI*> q;
  ZovKSRIntVarArray a(&m, n), b(&m, n), c(&m, n);
  for (int i = 0; i < n; ++i) {
    q.push_back(ZovKSRIntVar(&m, 0, n - 1).getImpl());
    a[i] = q.back();
    b[i] = ZovMakeShiftedVar(q.back(), i);
    c[i] = ZovMakeShiftedVar(q.back(), -i);
  }
  for (ZovKSRIntVarArray* array : {&a, &b, &c}) m.add(ZovKSRMakeAllDiffWithLevel(*array, level));
  std::int64_t before = m.getNumberOfPropagations();
  ZovKSRSearchI* s = m.startNewSearch(ZovKSRGenerate(ZovMakeIntVarArray(&m, n, q.data())));
  Result r;
  while (s->next()) ++r.solutions;
  r.nodes = m.getNumberOfBranches();
  s->end();
  r.propagations = m.getNumberOfPropagations() - before;
  r.seconds = kessor_bench::seconds(t0);
  return r;
}

#ifdef KIV_HAVE_GECODE
class Queens : public Gecode::Space {
public:
  Queens(int n, Gecode::IntPropLevel ipl) : q(*this, n, 0, n - 1) {
    Gecode::IntArgs up(n), down(n);
    for (int i = 0; i < n; ++i) {
      up[i] = i;
      down[i] = -i;
    }
    Gecode::distinct(*this, q, ipl);
    Gecode::distinct(*this, up, q, ipl);
    Gecode::distinct(*this, down, q, ipl);
    Gecode::branch(*this, q, Gecode::INT_VAR_NONE(), Gecode::INT_VAL_MIN());
  }
  Queens(Queens& other) : Gecode::Space(other) { q.update(*this, other.q); }
  Gecode::Space* copy() override { return new Queens(*this); }
  Gecode::IntVarArray q;
};

Result solveGecode(int n, Gecode::IntPropLevel ipl) { return kessor_bench::gecodeAllSolutions(new Queens(n, ipl)); }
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
