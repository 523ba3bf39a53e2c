// SEND + MORE = MONEY (all solutions) and a small knapsack (all solutions above a value) solved by
// search with sum constraints, and side by side the same models in Gecode when it was found at
// configure time: time, nodes and propagations, and the ratio of the times.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "zovp/constraints/arith/comparisons.h"
#include "zovp/kernel/engine_arrays.h"
#include "zovp/kessor.h"

#ifdef KIV_HAVE_GECODE
#include <gecode/int.hh>
#include <gecode/search.hh>
#endif

namespace {

double seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A model both engines can build. The vectors lo and hi have one entry per variable, each row has
// one coefficient per variable, and rowLo and rowHi have one entry per row. An equation is a row
// whose two bounds are equal.
struct Model {
  const char* name;
  std::vector<std::int64_t> lo, hi;
  // Linear rows: coefficients, and the bounds of the row's value.
  std::vector<std::vector<std::int64_t>> rows;
  std::vector<std::int64_t> rowLo, rowHi;
  bool allDifferent;
};

struct Result {
  std::int64_t solutions = 0, nodes = 0, propagations = 0;
  double seconds = 0;
};

// Builds the model and enumerates all its solutions. The clock covers posting the constraints as
// well as the search, as it does on the Gecode side, but not the creation of the manager.
Result solveEngine(const Model& model) {
  ZovManagerI m;
  m.leaveEditMode();
  m.setSumMode(true);
  auto t0 = std::chrono::steady_clock::now();
  std::int64_t n = static_cast<std::int64_t>(model.lo.size());
  ZovKSRIntVarArray x(&m, n);
  // The same variables as in x, kept as plain pointers because the array for the search goal is
  // made from a contiguous block of them.
  std::vector<ZovKSRIntVarI*> vars;
  for (std::int64_t i = 0; i < n; ++i) {
    vars.push_back(
        ZovKSRIntVar(&m, model.lo[static_cast<std::size_t>(i)], model.hi[static_cast<std::size_t>(i)]).getImpl());
    x[i] = vars.back();
  }
  // One disequality per pair, 28 for the eight letters, where the Gecode model posts a single
  // distinct; the propagation counts of the two engines therefore measure different units of work.
  if (model.allDifferent)
    for (std::int64_t i = 0; i < n; ++i)
      for (std::int64_t j = i + 1; j < n; ++j) m.add(ZovKSRNeq(x[i], x[j]));
  for (std::size_t r = 0; r < model.rows.size(); ++r) {
    // The row's sum becomes one expression confined to its interval; the bounds 0 and 0 of the
    // letter puzzle make it an equation.
    ZovKSRIntArray c(&m, n, model.rows[r].data());
    ZovKSRIntExpI* e = ZovKSRIntVarArray::scalProd(x, c);
    m.add(ZovKSRRange(e, model.rowLo[r], model.rowHi[r]));
  }
  // Taken after posting, so the reported propagations leave out those already counted while the
  // constraints were added, although the time includes that phase.
  std::int64_t before = m.getNumberOfPropagations();
  ZovKSRSearchI* s = m.startNewSearch(ZovKSRGenerate(ZovMakeIntVarArray(&m, n, vars.data())));
  Result r;
  while (s->next()) ++r.solutions;
  // This is the engine's branch count, while the Gecode side reports search nodes, so the two
  // columns are close relatives rather than the same measure.
  r.nodes = m.getNumberOfBranches();
  s->end();
  r.propagations = m.getNumberOfPropagations() - before;
  r.seconds = seconds(t0);
  return r;
}

#ifdef KIV_HAVE_GECODE
// The same model as a Gecode space. Search works on clones, so every variable has to be carried
// over in the copy constructor.
class GecodeModel : public Gecode::Space {
public:
  explicit GecodeModel(const Model& model) : x(*this, static_cast<int>(model.lo.size())) {
    for (int i = 0; i < x.size(); ++i)
      x[i] = Gecode::IntVar(*this, static_cast<int>(model.lo[static_cast<std::size_t>(i)]),
                            static_cast<int>(model.hi[static_cast<std::size_t>(i)]));
    if (model.allDifferent) Gecode::distinct(*this, x);
    for (std::size_t r = 0; r < model.rows.size(); ++r) {
      Gecode::IntArgs c(x.size());
      for (int i = 0; i < x.size(); ++i) c[i] = static_cast<int>(model.rows[r][static_cast<std::size_t>(i)]);
      // Two inequalities together hold the row within its interval; an equation is posted this way
      // too, as >= 0 and <= 0.
      Gecode::linear(*this, c, x, Gecode::IRT_GQ, static_cast<int>(model.rowLo[r]));
      Gecode::linear(*this, c, x, Gecode::IRT_LQ, static_cast<int>(model.rowHi[r]));
    }
    // Takes the variables in array order and tries the smallest value first. The order of the
    // entries in lo and hi thus decides the shape of the search tree.
    Gecode::branch(*this, x, Gecode::INT_VAR_NONE(), Gecode::INT_VAL_MIN());
  }
  GecodeModel(GecodeModel& other) : Gecode::Space(other) { x.update(*this, other.x); }
  Gecode::Space* copy() override { return new GecodeModel(*this); }
  Gecode::IntVarArray x;
};

Result solveGecode(const Model& model) {
  auto t0 = std::chrono::steady_clock::now();
  auto* root = new GecodeModel(model);
  // The search engine clones the space it is given, so the root can be deleted at once.
  Gecode::DFS<GecodeModel> search(root);
  delete root;
  Result r;
  // Each solution returned is a space owned by the caller and must be deleted; a null pointer ends
  // the enumeration.
  while (GecodeModel* s = search.next()) {
    ++r.solutions;
    delete s;
  }
  Gecode::Search::Statistics st = search.statistics();
  r.nodes = static_cast<std::int64_t>(st.node);
  r.propagations = static_cast<std::int64_t>(st.propagate);
  r.seconds = seconds(t0);
  return r;
}
#endif

}  // namespace

// The puzzle's coefficients collect each letter's place values: E stands for 100 in SEND, 1 in
// MORE and -10 for MONEY, hence 91. In the knapsack the first row is weight and the second value;
// three copies of everything are worth 366, so the upper bound of 1000 never binds and only the 84
// below matters.
int main() {
  // S E N D M O R Y: SEND + MORE - MONEY = 0, S and M not 0.
  Model send{"send+more=money (all)",
             {1, 0, 0, 0, 1, 0, 0, 0},
             {9, 9, 9, 9, 9, 9, 9, 9},
             {{1000, 91, -90, 1, -9000, -900, 10, -1}},
             {0},
             {0},
             true};
  // 14 items of up to 3 copies: weight at most 60, value at least 84.
  Model knap{"knapsack 14 items (all)",
             std::vector<std::int64_t>(14, 0),
             std::vector<std::int64_t>(14, 3),
             {{7, 5, 9, 3, 8, 6, 4, 11, 2, 10, 5, 7, 3, 6}, {10, 7, 13, 4, 12, 8, 6, 15, 3, 14, 7, 10, 4, 9}},
             {0, 84},
             {60, 1000},
             false};
  std::printf("%-26s %-8s %10s %12s %14s %10s\n", "model", "engine", "solutions", "nodes", "propagations", "seconds");
  for (const Model* model : {&send, &knap}) {
    Result r = solveEngine(*model);
    std::printf("%-26s %-8s %10lld %12lld %14lld %10.3f\n", model->name, "kessor", static_cast<long long>(r.solutions),
                static_cast<long long>(r.nodes), static_cast<long long>(r.propagations), r.seconds);
#ifdef KIV_HAVE_GECODE
    Result g = solveGecode(*model);
    // The ratio is the engine's time over Gecode's, so a value above 1 means that Gecode was
    // faster.
    std::printf("%-26s %-8s %10lld %12lld %14lld %10.3f   ratio %.2f\n", model->name, "gecode",
                static_cast<long long>(g.solutions), static_cast<long long>(g.nodes),
                static_cast<long long>(g.propagations), g.seconds, r.seconds / g.seconds);
#endif
  }
  return 0;
}
