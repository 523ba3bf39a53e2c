// Presolve of La models of n constraints (linear rows, memberships, variable equalities,
// differences, counts): the clone, each pass alone on a fresh clone, and the whole default list,
// at three sizes a factor 4 apart. Every pass is linear in the model, so the time per constraint must stay flat from
// the small size to the large one. Then one comparison shared by every term of a long sum
// (1 + (x == y) + (x == y) + ...), solved through the C++ API at three lengths a factor 4 apart:
// the common sub-expression pass gives each place of the sum the comparison's 0-1 variable, and
// the time per term must stay flat too (`--shared-sum`: these rows alone).
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "kiv/modelling.h"
#include "zovp/kessor.h"
#include "zovp/la/la_classes.h"
#include "zovp/la/la_constraints.h"
#include "zovp/la/la_expressions.h"
#include "zovp/la/la_model.h"
#include "zovp/presolve/passes.h"
#include "zovp/solver/cp.h"
#include "zovp/solver/parameters.h"
#include "zovp/solver/solver.h"

namespace {

double seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

template <class Run>
double fastest(Run run) {
  double best = run();
  for (int i = 1; i < 3; ++i) best = std::min(best, run());
  return best;
}

class HeapAllocator : public ZovAllocator {
public:
  void* allocate(std::uint64_t bytes) override { return ::operator new(bytes); }
  void free(void* block, std::uint64_t) override { ::operator delete(block); }
};

// n constraints over about n variables: a third linear rows 2 x_i + 3 x_(i+1) - x_(i+2) <= 10,
// a third memberships of x_i in a list of four values, a third equalities x_i == y_i.
void build(ZovLaModel& m, std::int64_t n) {
  std::vector<ZovLaObject*> x;
  for (std::int64_t i = 0; i < n + 2; ++i) x.push_back(m.addIntVar(0, 20));
  const std::int64_t values[] = {1, 4, 9, 16};
  ZovLaObject* list = ZovLaIntArray::make(&m, 4, values);
  for (std::int64_t i = 0; i < n; ++i) {
    auto k = static_cast<std::size_t>(i);
    ZovLaObject* c = nullptr;
    switch (i % 3) {
      case 0: {
        ZovLaObject* a = ZovLaTimes::make(&m, ZovLaConstant::make(&m, 2), x[k]);
        ZovLaObject* b = ZovLaTimes::make(&m, ZovLaConstant::make(&m, 3), x[k + 1]);
        ZovLaObject* s = ZovLaMinus::make(&m, ZovLaPlus::make(&m, a, b), x[k + 2]);
        c = ZovLaLessOrEqual::make(&m, s, ZovLaConstant::make(&m, 10));
        break;
      }
      case 1:
        c = ZovLaIntMember::make(&m, x[k], list);
        break;
      default:
        c = ZovLaEqual::make(&m, x[k], ZovLaIntVar::make(&m, 0, 30));
        break;
    }
    // Every fifth constraint also a difference of neighbours, every seventh a count over three.
    if (i % 5 == 0) m.addObject(ZovLaDiff::make(&m, x[k], x[k + 1]));
    if (i % 7 == 0) {
      ZovLaObject* three[] = {x[k], x[k + 1], x[k + 2]};
      ZovLaObject* count = ZovLaCount::make(&m, m.makeArray(3, three), 4);
      m.addObject(ZovLaLessOrEqual::make(&m, count, ZovLaConstant::make(&m, 2)));
    }
    m.addObject(c);
  }
}

struct PassRow {
  const char* name;
  void (*add)(ZovLaModelPresolver&);
};
template <class T>
void addPass(ZovLaModelPresolver& p) {
  p.add<T>();
}
const PassRow Rows[] = {
    {"neutral elements", addPass<ZovLaNeutralElementTransformer>},
    {"table reifier", addPass<ZovLaTableCtReifier>},
    {"bound reduction", addPass<ZovLaBoundReductionTransformer>},
    {"boolean", addPass<ZovLaBooleanTransformer>},
    {"linear normaliser", addPass<ZovLaLinearConstraintNormalizer>},
    {"equality concentrator", addPass<ZovLaEqualityConcentrator>},
    {"degrees", addPass<ZovLaDegreeCalculator>},
    {"simple rewriter", addPass<ZovLaSimpleRewriter>},
    {"common sub-expressions", addPass<ZovLaCommonSubExpressionFactorizer>},
    {"count aggregator", addPass<ZovLaCountAggregator>},
    {"difference aggregator", addPass<ZovLaDiffAggregator>},
    {"propagation-based", addPass<ZovLaPropagationBasedTransformer>},
    {"simplifier", addPass<ZovLaSimplifier>},
    {"strong", addPass<ZovLaStrongTransformer>},
};

void measure(std::int64_t n, std::vector<double>& perConstraint) {
  KivEnv env;
  {
    KivCP cp(env);
    KivCPI* solver = cp.getImpl();
    ZovLaPresolveStatistics stats;
    HeapAllocator heap;
    // The model is one of the solver's metered allocators: it goes before the solver.
    auto model = std::make_unique<ZovLaModel>(solver->getMessageManager(), solver);
    build(*model, n);
    // Each figure is the fastest of a few runs, each on a fresh clone.
    double cloneTime = fastest([&] {
      auto t0 = std::chrono::steady_clock::now();
      ZovLaModel* clone = model->clone(heap);
      double t = seconds(t0);
      ZovDeleteLaModel(heap, clone);
      return t;
    });
    std::printf("%9lld constraints  %-22s %8.3f s  %7.1f ns/constraint\n", static_cast<long long>(n), "clone",
                cloneTime, 1e9 * cloneTime / static_cast<double>(n));
    perConstraint.push_back(cloneTime / static_cast<double>(n));
    for (const PassRow& row : Rows) {
      double t = fastest([&] {
        ZovLaModel* copy = model->clone(heap);
        ZovLaModelPresolver presolver(solver, &stats);
        row.add(presolver);
        ZovLaModelTransformer* pass = presolver.getFactory(0)->create();
        auto t0 = std::chrono::steady_clock::now();
        pass->setModel(copy);
        pass->transform(*copy);
        pass->setModel(nullptr);
        copy->collectGarbage();
        double elapsed = seconds(t0);
        presolver.getFactory(0)->destroy(pass);
        ZovDeleteLaModel(heap, copy);
        return elapsed;
      });
      std::printf("%9lld constraints  %-22s %8.3f s  %7.1f ns/constraint\n", static_cast<long long>(n), row.name, t,
                  1e9 * t / static_cast<double>(n));
      perConstraint.push_back(t / static_cast<double>(n));
    }
    double whole = fastest([&] {
      auto t0 = std::chrono::steady_clock::now();
      ZovLaModel* presolved = ZovLaPresolve(*solver, stats, *model, heap);
      double t = seconds(t0);
      ZovDeleteLaModel(heap, presolved);
      return t;
    });
    std::printf("%9lld constraints  %-22s %8.3f s  %7.1f ns/constraint\n", static_cast<long long>(n), "whole list",
                whole, 1e9 * whole / static_cast<double>(n));
    perConstraint.push_back(whole / static_cast<double>(n));
    model.reset();
    cp.end();
  }
  env.end();
}

// 1 + n times (x == y) <= n / 2 over x, y in 0..3, maximising 3 x + y: the sum forces x != y, so
// the optimum is 11. Returns the seconds of the solve (extraction, presolve and search).
double solveSharedComparisonSum(int n) {
  KivEnv env;
  double elapsed = 0;
  {
    KivModel model(env);
    KivIntVar x(env, 0, 3, "x");
    KivIntVar y(env, 0, 3, "y");
    KivNumExpr sum(env, 1.0);
    for (int k = 0; k < n; ++k) sum += (x == y);
    model.add(sum <= n / 2);
    model.add(KivMaximize(env, 3 * x + y));
    KivCP cp(env);
    cp.setParameterValue(ZovParamLogVerbosity, ZovValueQuiet);
    cp.getImpl()->extract(model.getImpl());
    auto t0 = std::chrono::steady_clock::now();
    bool solved = cp.solve();
    elapsed = seconds(t0);
    if (!solved || cp.getObjValue() != 11) std::printf("wrong answer at %d terms\n", n);
    cp.end();
  }
  env.end();
  return elapsed;
}

void sharedComparisonRows() {
  std::printf("\none comparison shared by every term of a sum, solved:\n");
  double first = 0;
  for (int n : {2000, 8000, 32000}) {
    double t = fastest([n] { return solveSharedComparisonSum(n); });
    if (first == 0) first = t / n;
    std::printf("%9d terms  %8.3f s  %7.1f us/term  (%.2f of the first)\n", n, t, 1e6 * t / n, t / n / first);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // With --shared-sum, the long sums alone.
  if (argc > 1 && std::string(argv[1]) == "--shared-sum") {
    sharedComparisonRows();
    return 0;
  }
  // Three sizes a factor 4 apart: the time per constraint must stay flat from the first to the last.
  std::vector<double> small, middle, large;
  measure(62500, small);
  measure(250000, middle);
  measure(1000000, large);
  std::printf("\nratio of time per constraint, 10^6 against 62,500 (and against 250,000):\n");
  // The figures come in the order clone, the rows, whole list.
  std::vector<const char*> names{"clone"};
  for (const PassRow& row : Rows) names.push_back(row.name);
  names.push_back("whole list");
  for (std::size_t i = 0; i < small.size(); ++i)
    std::printf("  %-22s %5.2f (%5.2f)\n", names[i], small[i] > 0 ? large[i] / small[i] : 0.0,
                middle[i] > 0 ? large[i] / middle[i] : 0.0);
  sharedComparisonRows();
  return 0;
}
