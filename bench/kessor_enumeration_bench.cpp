// Enumeration of every assignment of n variables over 0..d-1 (default 8 variables, 0..9: 10^8
// leaves) through the engine's search goals, in nodes per second, against the same enumeration in
// Gecode (branching on the first unfixed variable, x = min or x != min) when it is available.
// Arguments: [variables] [domain size].
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "zovp/kessor.h"

#ifdef KIV_BENCH_WITH_GECODE
#include <gecode/int.hh>
#include <gecode/search.hh>
#endif

namespace {

double seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct Result {
  std::int64_t leaves;
  std::int64_t nodes;
  double time;
};

Result runEngine(int n, int d) {
  ZovManagerI m;
  m.leaveEditMode();
  std::vector<ZovKSRIntVarI*> vars;
  for (int i = 0; i < n; ++i) vars.push_back(m.make<ZovDomainIntVarI>(&m, 0, d - 1));
  m.enterEditMode();
  ZovKSRGoalI* goal = ZovKSRGenerate(ZovMakeIntVarArray(&m, n, vars.data()));
  auto t0 = std::chrono::steady_clock::now();
  ZovKSRSearchI* s = m.startNewSearch(goal);
  std::int64_t leaves = 0;
  while (s->next()) ++leaves;
  s->end();
  double t = seconds(t0);
  // Nodes: every choice point opens two branches; the root counts once.
  return Result{leaves, 2 * m.getNumberOfChoicePoints() + 1, t};
}

#ifdef KIV_BENCH_WITH_GECODE
class Enumeration : public Gecode::Space {
public:
  Enumeration(int n, int d) : x_(*this, n, 0, d - 1) {
    Gecode::branch(*this, x_, Gecode::INT_VAR_NONE(), Gecode::INT_VAL_MIN());
  }
  Enumeration(Enumeration& other) : Gecode::Space(other) { x_.update(*this, other.x_); }
  Gecode::Space* copy() override { return new Enumeration(*this); }

private:
  Gecode::IntVarArray x_;
};

Result runGecode(int n, int d) {
  auto t0 = std::chrono::steady_clock::now();
  auto* root = new Enumeration(n, d);
  Gecode::DFS<Enumeration> search(root);
  delete root;
  std::int64_t leaves = 0;
  while (Enumeration* s = search.next()) {
    ++leaves;
    delete s;
  }
  double t = seconds(t0);
  return Result{leaves, static_cast<std::int64_t>(search.statistics().node), t};
}
#endif

void print(const char* name, const Result& r) {
  std::printf("%-10s %14lld %14lld %10.3f %14.3e %14.3e\n", name, static_cast<long long>(r.leaves),
              static_cast<long long>(r.nodes), r.time, r.nodes / r.time, r.leaves / r.time);
}

}  // namespace

int main(int argc, char** argv) {
  int n = argc > 1 ? std::atoi(argv[1]) : 8;
  int d = argc > 2 ? std::atoi(argv[2]) : 10;
  if (n < 1 || d < 1) {
    std::fprintf(stderr, "usage: %s [variables >= 1] [domain size >= 1]\n", argv[0]);
    return 2;
  }
  std::printf("enumeration of %d variables over 0..%d\n", n, d - 1);
  std::printf("%-10s %14s %14s %10s %14s %14s\n", "solver", "leaves", "nodes", "seconds", "nodes/s", "leaves/s");
  Result engine = runEngine(n, d);
  print("kessor", engine);
#ifdef KIV_BENCH_WITH_GECODE
  Result gecode = runGecode(n, d);
  print("gecode", gecode);
  std::printf("time ratio kessor/gecode: %.3f\n", engine.time / gecode.time);
#else
  std::printf("gecode: not available, column skipped\n");
#endif
  return 0;
}
