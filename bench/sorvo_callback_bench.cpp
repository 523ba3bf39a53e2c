// What an idle callback costs, and the lazy travelling salesman against cbc on the full model.
//
// First: one 0-1 problem (two knapsack rows over many items, cuts and heuristics off, so that
// branch and bound needs at least 10^4 nodes) solved through the LP/MIP solver object without a
// callback and with an empty informational callback; best of the rounds by wall clock, the node
// counts and the overhead (target: at most 10%). The same with an idle incumbent callback, which
// moves branch and bound to the library's own tree search (target: at most 1.5 times Cbc's time).
// Then: travelling salesmen of 10 to 30 generated cities whose subtours are cut off by a
// lazy-constraint callback, against cbc on the full model (degrees and a single-commodity flow):
// both optima and times.
//
//   sorvo_callback_bench [items] [rounds]
//
// Defaults: 20 items (about 5 * 10^4 nodes), 6 rounds.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "kiv/lpmip.h"
#include "kiv/modelling.h"
#include "kiv/sorvo_callbacks.h"
#include "sorvo/sorvo.h"
#include "tsp_model.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

class Idle : public KivSorvo::MIPInfoCallbackI {
public:
  using MIPInfoCallbackI::MIPInfoCallbackI;
  KivSorvo::CallbackI* makeClone() const override { return new Idle(getEnv()); }
  void run() override {}
};

// Accepts every candidate.
class IdleIncumbent : public KivSorvo::IncumbentCallbackI {
public:
  using IncumbentCallbackI::IncumbentCallbackI;
  KivSorvo::CallbackI* makeClone() const override { return new IdleIncumbent(getEnv()); }
  void run() override {}
};

enum class Callback { None, Info, Incumbent };

struct Run {
  double time = 0;
  KivInt nodes = 0;
  double objective = 0;
};

Run solveKnapsacks(int items, Callback callback) {
  KivEnv env;
  std::mt19937 rng(11);
  std::uniform_int_distribution<int> weight(20, 80);
  KivBoolVarArray x(env, 0);
  KivExpr worth(KivNumExprArg(env, 0.0));
  KivExpr first(KivNumExprArg(env, 0.0));
  KivExpr second(KivNumExprArg(env, 0.0));
  double total1 = 0, total2 = 0;
  for (int j = 0; j < items; ++j) {
    x.addPointer(KivBoolVar(env).getImpl());
    const double w1 = weight(rng), w2 = weight(rng);
    total1 += w1;
    total2 += w2;
    worth += (w1 + w2) * x[j];
    first += w1 * x[j];
    second += w2 * x[j];
  }
  KivModel model(env);
  model.add(first <= std::floor(total1 / 2) + 0.5);
  model.add(second <= std::floor(total2 / 2) + 0.5);
  model.add(KivMaximize(env, worth));
  Run run;
  {
    KivSorvo sorvo(env);
    sorvo.extract(model);
    KivSorvoI* s = sorvo.getImpl();
    s->setIntParam(SVO_PARAM_CUTS, -1);
    s->setIntParam(SVO_PARAM_HEURISTICS, -1);
    Idle idle(env.getImpl());
    IdleIncumbent incumbent(env.getImpl());
    if (callback == Callback::Info) s->use(&idle);
    if (callback == Callback::Incumbent) s->use(&incumbent);
    const auto start = Clock::now();
    sorvo.solve();
    run.time = seconds(start);
    run.nodes = s->getNnodes();
    run.objective = sorvo.getObjValue();
    if (callback == Callback::Info) s->remove(&idle);
    if (callback == Callback::Incumbent) s->remove(&incumbent);
    sorvo.end();
  }
  env.end();
  return run;
}

class Subtours : public KivSorvo::LazyConstraintCallbackI {
public:
  Subtours(KivEnvI* env, const Tsp* tsp, const KivBoolVarArray* x) : LazyConstraintCallbackI(env), tsp_(tsp), x_(x) {}
  KivSorvo::CallbackI* makeClone() const override { return new Subtours(getEnv(), tsp_, x_); }
  void run() override {
    std::vector<double> value;
    for (KivInt e = 0; e < x_->getSize(); ++e) value.push_back(getValue((*x_)[e].getImpl()));
    auto groups = tsp_->components(value, 0.5);
    if (groups.size() < 2) return;
    KivEnv env(getEnv());
    for (const auto& group : groups) {
      std::set<int> inside(group.begin(), group.end());
      KivExpr sum(KivNumExprArg(env, 0.0));
      for (size_t e = 0; e < tsp_->edges.size(); ++e)
        if (inside.count(tsp_->edges[e].first) && inside.count(tsp_->edges[e].second))
          sum += (*x_)[static_cast<KivInt>(e)];
      KivRange cut = sum <= static_cast<KivNum>(group.size()) - 1;
      add(cut.getImpl());
    }
  }

private:
  const Tsp* tsp_;
  const KivBoolVarArray* x_;
};

double lazyTsp(const Tsp& tsp, double& time) {
  KivEnv env;
  KivBoolVarArray x(env, 0);
  KivModel model = tspDegreeModel(env, tsp, x);
  double optimum = std::nan("");
  {
    KivSorvo sorvo(env);
    sorvo.extract(model);
    Subtours lazy(env.getImpl(), &tsp, &x);
    sorvo.getImpl()->use(&lazy);
    const auto start = Clock::now();
    if (sorvo.solve()) optimum = sorvo.getObjValue();
    time = seconds(start);
    sorvo.getImpl()->remove(&lazy);
    sorvo.end();
  }
  env.end();
  return optimum;
}

}  // namespace

int main(int argc, char** argv) {
  const int items = argc > 1 ? std::atoi(argv[1]) : 20;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 6;
  Run without, with, tree;
  without.time = with.time = tree.time = 1e30;
  for (int r = 0; r < rounds; ++r) {
    // Alternate the order, so that all see the same machine load and warm caches.
    Run a, b, c;
    if (r % 2 == 0) {
      a = solveKnapsacks(items, Callback::None);
      b = solveKnapsacks(items, Callback::Info);
      c = solveKnapsacks(items, Callback::Incumbent);
    } else {
      c = solveKnapsacks(items, Callback::Incumbent);
      b = solveKnapsacks(items, Callback::Info);
      a = solveKnapsacks(items, Callback::None);
    }
    if (a.time < without.time) without = a;
    if (b.time < with.time) with = b;
    if (c.time < tree.time) tree = c;
  }
  std::printf(
      "idle callback, %d items: without %.3f s (%lld nodes, objective %.1f), with %.3f s (%lld nodes, "
      "objective %.1f), overhead %+.1f%%\n",
      items, without.time, static_cast<long long>(without.nodes), without.objective, with.time,
      static_cast<long long>(with.nodes), with.objective, 100.0 * (with.time / without.time - 1.0));
  std::printf(
      "idle incumbent callback (own tree search), %d items: %.3f s (%lld nodes, objective %.1f), %.2f x Cbc's "
      "time without callback (target 1.5)\n",
      items, tree.time, static_cast<long long>(tree.nodes), tree.objective, tree.time / without.time);
  std::fflush(stdout);

  for (int cities : {10, 15, 20, 25, 30}) {
    Tsp tsp(cities, static_cast<unsigned>(cities));
    double lazyTime = 0;
    const double lazy = lazyTsp(tsp, lazyTime);
    const auto start = Clock::now();
    const double full = cbcOptimum(tsp.fullModel(), "bench_tsp" + std::to_string(cities));
    const double fullTime = seconds(start);
    std::printf("tsp %2d cities: lazy callback %.0f in %.2f s, cbc full model %.0f in %.2f s%s\n", cities, lazy,
                lazyTime, full, fullTime, lazy == full ? "" : "  MISMATCH");
    std::fflush(stdout);
  }
  return 0;
}
