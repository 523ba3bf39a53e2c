// The dense transportation model (P plants x M markets) built through the modelling API,
// extracted into the LP/MIP solver object and solved, next to the same matrix loaded straight into
// the Sorvo library from arrays. Prints the times of building, extracting (up to the problem
// holding every row, column and coefficient), solving and loading directly. Extraction must stay
// linear in the number of non-zeros; building plus extracting should stay within three times the
// direct load. The same model stated as two foralls over generators (rows made instance by
// instance through the model evaluator's iteration, sums parsed term by term) is extracted too:
// that extraction must not be slower than extracting the written-out model.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "forall_transport.h"
#include "kiv/lpmip.h"
#include "kiv/modelling.h"
#include "sorvo/sorvo.h"

namespace {

using Clock = std::chrono::steady_clock;

double since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

KivNum unitCost(KivInt p, KivInt m) { return static_cast<KivNum>(1 + (p * 7 + m * 13) % 17); }

struct Times {
  double build = 0.0;
  double extract = 0.0;
  double solve = -1.0;
  double direct = 0.0;
  double objective = 0.0;
  double directObjective = 0.0;
  double forallBuild = 0.0;
  double forallExtract = 0.0;
  double forallObjective = 0.0;
  KivInt nonZeros = 0;
};

void throughSolverObject(KivInt plants, KivInt markets, bool solve, Times& t) {
  KivEnv env;
  auto start = Clock::now();
  KivModel model(env, "transport");
  std::vector<KivNumVar> x;
  x.reserve(static_cast<std::size_t>(plants * markets));
  for (KivInt p = 0; p < plants; ++p)
    for (KivInt m = 0; m < markets; ++m) x.emplace_back(env, 0.0, KivInfinity);
  auto at = [&](KivInt p, KivInt m) -> const KivNumVar& { return x[static_cast<std::size_t>(p * markets + m)]; };
  KivNumExprArg cost = KivNumExpr(env, 0.0);
  for (KivInt p = 0; p < plants; ++p) {
    KivNumExprArg supply = at(p, 0);
    for (KivInt m = 1; m < markets; ++m) supply = supply + at(p, m);
    model.add(supply <= static_cast<KivNum>(markets * 10));
    for (KivInt m = 0; m < markets; ++m) cost = cost + unitCost(p, m) * at(p, m);
  }
  for (KivInt m = 0; m < markets; ++m) {
    KivNumExprArg demand = at(0, m);
    for (KivInt p = 1; p < plants; ++p) demand = demand + at(p, m);
    model.add(demand >= static_cast<KivNum>(plants * 5));
  }
  model.add(KivMinimize(env, cost));
  t.build = since(start);

  KivSorvo sorvo(env);
  start = Clock::now();
  sorvo.extract(model);
  t.nonZeros = sorvo.getImpl()->getNNZs();  // the library now holds the whole matrix
  t.extract = since(start);
  if (solve) {
    start = Clock::now();
    if (sorvo.solve()) t.objective = sorvo.getObjValue();
    t.solve = since(start);
  }
  sorvo.end();
  env.end();
}

void throughForalls(KivInt plants, KivInt markets, bool solve, Times& t) {
  KivEnv env;
  auto start = Clock::now();
  lpmip_test::ForallTransport model(env, plants, markets);
  t.forallBuild = since(start);
  KivSorvo sorvo(env);
  model.prepare(sorvo.getImpl());
  start = Clock::now();
  sorvo.extract(model.model);
  (void)sorvo.getImpl()->getNNZs();
  t.forallExtract = since(start);
  if (solve && sorvo.solve()) t.forallObjective = sorvo.getObjValue();
  sorvo.end();
  env.end();
}

void straightIntoTheLibrary(KivInt plants, KivInt markets, bool solve, Times& t) {
  auto start = Clock::now();
  int status = 0;
  SVOENV env = SVOLopenSORVO(&status);
  SVOPROB lp = SVOLcreateprob(env, &status, "transport");
  const int columns = static_cast<int>(plants * markets);
  const int rows = static_cast<int>(plants + markets);
  std::vector<double> obj(static_cast<std::size_t>(columns));
  std::vector<double> lb(static_cast<std::size_t>(columns), 0.0);
  std::vector<double> ub(static_cast<std::size_t>(columns), SVO_INFBOUND);
  std::vector<double> rhs(static_cast<std::size_t>(rows));
  std::vector<char> sense(static_cast<std::size_t>(rows));
  std::vector<SVOSIZE> begin(static_cast<std::size_t>(columns));
  std::vector<int> count(static_cast<std::size_t>(columns), 2);
  std::vector<int> index(static_cast<std::size_t>(2 * columns));
  std::vector<double> value(static_cast<std::size_t>(2 * columns), 1.0);
  for (KivInt p = 0; p < plants; ++p) {
    rhs[static_cast<std::size_t>(p)] = static_cast<double>(markets * 10);
    sense[static_cast<std::size_t>(p)] = 'L';
  }
  for (KivInt m = 0; m < markets; ++m) {
    rhs[static_cast<std::size_t>(plants + m)] = static_cast<double>(plants * 5);
    sense[static_cast<std::size_t>(plants + m)] = 'G';
  }
  for (KivInt p = 0; p < plants; ++p) {
    for (KivInt m = 0; m < markets; ++m) {
      std::size_t j = static_cast<std::size_t>(p * markets + m);
      obj[j] = unitCost(p, m);
      begin[j] = static_cast<SVOSIZE>(2 * j);
      index[2 * j] = static_cast<int>(p);
      index[2 * j + 1] = static_cast<int>(plants + m);
    }
  }
  SVOLcopylp(env, lp, columns, rows, SVO_MIN, obj.data(), rhs.data(), sense.data(), begin.data(), count.data(),
             index.data(), value.data(), lb.data(), ub.data(), nullptr);
  t.direct = since(start);
  if (solve && SVOLlpopt(env, lp) == 0) SVOLgetobjval(env, lp, &t.directObjective);
  SVOLfreeprob(env, &lp);
  SVOLcloseSORVO(&env);
}

}  // namespace

int main(int argc, char** argv) {
  bool solveAll = argc > 1 && std::strcmp(argv[1], "--solve-all") == 0;
  std::printf("%8s %6s %6s %10s %9s %9s %9s %9s %7s %14s %9s %9s %14s\n", "P*M", "P", "M", "non-zeros", "build",
              "extract", "solve", "direct", "ratio", "objective", "f-build", "f-extract", "f-objective");
  const KivInt sizes[][2] = {{50, 70}, {200, 170}, {600, 560}};
  for (const auto& s : sizes) {
    bool solve = solveAll || s[0] * s[1] <= 50000;
    Times t;
    throughSolverObject(s[0], s[1], solve, t);
    straightIntoTheLibrary(s[0], s[1], solve, t);
    throughForalls(s[0], s[1], solve, t);
    double ratio = (t.build + t.extract) / t.direct;
    std::printf("%8lld %6lld %6lld %10lld %9.3f %9.3f %9.3f %9.3f %7.2f %14.1f %9.3f %9.3f %14.1f\n",
                static_cast<long long>(s[0] * s[1]), static_cast<long long>(s[0]), static_cast<long long>(s[1]),
                static_cast<long long>(t.nonZeros), t.build, t.extract, t.solve, t.direct, ratio, t.objective,
                t.forallBuild, t.forallExtract, t.forallObjective);
  }
  std::printf("(solve -1: not solved; pass --solve-all to solve every size; f-: the model stated with foralls)\n");
  return 0;
}
