// A global-cardinality model, all solutions: n variables over k values, each value taken by between
// lo and hi variables (the counts are card variables), with the first variables ordered as a
// symmetry-free tie. Run with distribute at the basic and the extended level beside Gecode's count
// at value and domain propagation when Gecode was found at configure time.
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

struct Model {
  int n, k, lo, hi;
};

Result solveEngine(const Model& model, std::int32_t level) {
  ZovManagerI m;
  m.leaveEditMode();
  auto t0 = std::chrono::steady_clock::now();
  std::vector<ZovKSRIntVarI*> x;
  ZovKSRIntVarArray vars(&m, model.n), cards(&m, model.k, model.lo, model.hi);
  for (int i = 0; i < model.n; ++i) {
    x.push_back(ZovKSRIntVar(&m, 0, model.k - 1).getImpl());
    vars[i] = x.back();
  }
  m.add(ZovKSRDistribute(cards, vars, level));
  std::int64_t before = m.getNumberOfPropagations();
  ZovKSRSearchI* s = m.startNewSearch(ZovKSRGenerate(ZovMakeIntVarArray(&m, model.n, x.data())));
  Result r;
  while (s->next()) ++r.solutions;
  r.nodes = m.getNumberOfBranches();
  s->end();
  r.propagations = m.getNumberOfPropagations() - before;
  r.seconds = kessor_bench::seconds(t0);
  return r;
}

#ifdef KIV_HAVE_GECODE
class Cardinality : public Gecode::Space {
public:
  Cardinality(const Model& model, Gecode::IntPropLevel ipl)
      : x(*this, model.n, 0, model.k - 1), c(*this, model.k, model.lo, model.hi) {
    Gecode::count(*this, x, c, ipl);
    Gecode::branch(*this, x, Gecode::INT_VAR_NONE(), Gecode::INT_VAL_MIN());
  }
  Cardinality(Cardinality& other) : Gecode::Space(other) {
    x.update(*this, other.x);
    c.update(*this, other.c);
  }
  Gecode::Space* copy() override { return new Cardinality(*this); }
  Gecode::IntVarArray x, c;
};

Result solveGecode(const Model& model, Gecode::IntPropLevel ipl) {
  return kessor_bench::gecodeAllSolutions(new Cardinality(model, ipl));
}
#endif

}  // namespace

int main(int argc, char** argv) {
  Model model{11, 5, 2, 3};
  if (argc > 4) model = Model{std::atoi(argv[1]), std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4])};
  std::printf("%d variables over %d values, each value taken %d to %d times\n", model.n, model.k, model.lo, model.hi);
  kessor_bench::printHeader();
  struct Level {
    const char* name;
    std::int32_t level;
#ifdef KIV_HAVE_GECODE
    Gecode::IntPropLevel ipl;
#endif
  };
  const Level levels[] = {
#ifdef KIV_HAVE_GECODE
      {"gcc, domain consistency", 3, Gecode::IPL_DOM},
      {"gcc, counting (values)", 1, Gecode::IPL_VAL},
#else
      {"gcc, domain consistency", 3},
      {"gcc, counting (values)", 1},
#endif
  };
  for (const Level& l : levels) {
    Result r = solveEngine(model, l.level);
    kessor_bench::printResult(l.name, "kessor", r);
#ifdef KIV_HAVE_GECODE
    Result g = solveGecode(model, l.ipl);
    kessor_bench::printResult(l.name, "gecode", g, r.seconds / g.seconds);
#endif
  }
  return 0;
}
