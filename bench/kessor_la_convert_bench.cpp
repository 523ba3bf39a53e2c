// Conversion of La models into engine objects at three sizes a factor 4 apart (62,500, 250,000 and
// 10^6 La objects by default):
// chains x_i + x_{i+1} <= c, all-different rows of ten variables and element reads
// T[x_i] <= x_{i+1}, converted by the CP solver's converter; beside it the same constraints posted in
// Gecode when its libraries were found at configure time. Times per La object must stay flat from
// the small size to the large one, and the conversion within twice Gecode's posting time.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "kessor_bench_gecode.h"
#include "zovp/convert/converter.h"
#include "zovp/kessor.h"
#include "zovp/la/la_classes.h"
#include "zovp/la/la_constraints.h"
#include "zovp/la/la_expressions.h"
#include "zovp/la/la_model.h"

#ifdef KIV_HAVE_GECODE
#include <gecode/int.hh>
#endif

namespace {

constexpr std::int64_t Row = 10;
constexpr std::int64_t Table[Row] = {3, 1, 4, 1, 5, 9, 2, 6, 5, 3};

struct Run {
  std::int64_t variables = 0;
  std::int64_t objects = 0;
  double seconds = 0;
};

// n variables over 0..9 and their constraints: about 5.2 La objects per variable.
Run convertEngine(std::int64_t n) {
  KivEnv env;
  Run r;
  {
    KivCP cp(env);
    KivCPI* solver = cp.getImpl();
    {
      ZovLaModel la(solver->getMessageManager(), solver);
      std::vector<ZovLaObject*> x;
      for (std::int64_t i = 0; i < n; ++i) x.push_back(la.addIntVar(0, 9));
      ZovLaObject* c = ZovLaConstant::make(&la, 10);
      ZovLaObject* table = ZovLaIntArray::make(&la, Row, Table);
      for (std::int64_t i = 0; i + 1 < n; ++i) {
        la.addObject(ZovLaLessOrEqual::make(&la, ZovLaPlus::make(&la, x[i], x[i + 1]), c));
        la.addObject(ZovLaLessOrEqual::make(&la, ZovLaIntElement::make(&la, x[i], table), x[i + 1]));
      }
      for (std::int64_t i = 0; i + Row <= n; i += Row)
        la.addObject(ZovLaAlldiff::make(&la, la.makeArray(Row, x.data() + i)));
      r.variables = n;
      r.objects = la.getNextIndex();
      auto t0 = std::chrono::steady_clock::now();
      bool ok = solver->getConverter()->runConversion(la);
      r.seconds = kessor_bench::seconds(t0);
      if (!ok) std::printf("conversion failed\n");
    }
    cp.end();
  }
  env.end();
  return r;
}

#ifdef KIV_HAVE_GECODE
class Posted : public Gecode::Space {
public:
  explicit Posted(std::int64_t n) : x(*this, static_cast<int>(n), 0, 9) {
    Gecode::IntArgs table(Row);
    for (int k = 0; k < Row; ++k) table[k] = static_cast<int>(Table[k]);
    Gecode::IntArgs ones({1, 1});
    for (int i = 0; i + 1 < x.size(); ++i) {
      Gecode::linear(*this, ones, Gecode::IntVarArgs({x[i], x[i + 1]}), Gecode::IRT_LQ, 10);
      Gecode::IntVar read(*this, 0, 9);
      Gecode::element(*this, table, x[i], read);
      Gecode::rel(*this, read, Gecode::IRT_LQ, x[i + 1]);
    }
    for (int i = 0; i + Row <= x.size(); i += Row) Gecode::distinct(*this, x.slice(i, 1, Row));
  }
  Posted(Posted& other) : Gecode::Space(other) { x.update(*this, other.x); }
  Gecode::Space* copy() override { return new Posted(*this); }
  Gecode::IntVarArray x;
};

double postGecode(std::int64_t n) {
  auto t0 = std::chrono::steady_clock::now();
  auto* space = new Posted(n);
  double s = kessor_bench::seconds(t0);
  delete space;
  return s;
}
#endif

}  // namespace

int main(int argc, char** argv) {
  // Arguments: the model sizes in La objects (by default 62,500, 250,000 and 10^6).
  std::vector<std::int64_t> sizes;
  for (int k = 1; k < argc; ++k) sizes.push_back(std::atoll(argv[k]));
  if (sizes.empty()) sizes = {62500, 250000, 1000000};
  std::printf("%-10s %10s %10s %12s %14s %12s %8s\n", "size", "variables", "objects", "convert s", "ns per object",
              "gecode s", "ratio");
  for (std::int64_t objects : sizes) {
    std::int64_t n = objects * 10 / 52;
    Run r = convertEngine(n);
    std::printf("%-10lld %10lld %10lld %12.4f %14.1f", static_cast<long long>(objects),
                static_cast<long long>(r.variables), static_cast<long long>(r.objects), r.seconds,
                r.seconds * 1e9 / static_cast<double>(r.objects));
#ifdef KIV_HAVE_GECODE
    double g = postGecode(n);
    std::printf(" %12.4f %8.2f", g, r.seconds / g);
#endif
    std::printf("\n");
  }
  return 0;
}
