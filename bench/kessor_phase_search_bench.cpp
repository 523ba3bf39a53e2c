// Search phases and the default search through the CP solver object, without goal, beside Gecode:
// n queens 12 (all 14,200 solutions), the magic square of order 4 (all 7,040), the Golomb ruler of
// 9 marks (optimum 44) and SEND + MORE = MONEY (its one solution), written with the modelling layer.
// (a) The same fixed phase in both engines: smallest domain first, smallest value, all-different by
//     value elimination; the aim is a node count within 10% of Gecode's and a time within 1.5
//     times Gecode's.
// (b) The default search without phase, and with ImpactMeasures on, beside Gecode's run of (a).
// Times are thread CPU seconds of the search (after extraction), the best of the repetitions;
// SEND + MORE is searched 1,000 times and its time is the mean of one search.
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <type_traits>
#include <vector>

#include "../kessor/tests/modelling_search_models.h"
#include "kessor_bench_gecode.h"
#include "kessor_bench_models.h"
#include "kiv/modelling.h"
#include "zovp/searchphase/search_api.h"
#include "zovp/solver/parameters.h"

#ifdef KIV_HAVE_GECODE
#include <gecode/int.hh>
#include <gecode/minimodel.hh>
#include <gecode/search.hh>

#include "kessor_bench_gecode_models.h"
#endif

namespace {

using kessor_bench::Result;

constexpr KivInt ParamSearchType = 13;
constexpr KivInt ParamImpactMeasures = 18;
constexpr KivInt ParamAutomaticReplay = 29;
constexpr KivInt DepthFirst = 24;

// A model of the modelling layer: it adds its constraints and returns its decision variables.
using Builder = std::function<std::vector<KivIntVar>(const KivEnv&, const KivModel&)>;

enum class Strategy { FixedPhase, Default, Impacts };

struct Run {
  Result result;
  std::int64_t objective = -1;
};

// One search without goal of the model: all solutions, or the optimum of an optimisation.
// One search without goal of the model, `runs` times over (the time is the mean of a search; the
// counts are the first search's).
Run solve(const Builder& build, bool optimise, Strategy strategy, int runs) {
  KivEnv env;
  Run run;
  {
    KivModel model(env);
    std::vector<KivIntVar> vars = build(env, model);
    KivCP cp(env);
    KivCPI* solver = cp.getImpl();
    cp.setParameterValue(ParamSearchType, DepthFirst);
    cp.setParameterValue(ParamAutomaticReplay, 0);
    cp.setParameterValue(ZovParamLogVerbosity, ZovValueQuiet);
    // One worker: the figures are those of the sequential search, on the solving thread.
    cp.setParameterValue(ZovParamWorkers, 1);
    if (strategy == Strategy::Impacts) cp.setParameterValue(ParamImpactMeasures, 1);
    KivSearchPhase phase;
    if (strategy == Strategy::FixedPhase) {
      KivIntVarArray array(env, 0);
      for (const KivIntVar& v : vars) array.add(v);
      phase = KivSearchPhase(env, array, KivIntVarChooser(KivSelectSmallest(KivDomainSize(env))),
                             KivIntValueChooser(KivSelectSmallest(KivValue(env))));
      solver->getSearchPhases()->add(phase.getImpl());
    }
    solver->extract(model.getImpl());
    const double t0 = kessor_bench::threadSeconds();
    for (int k = 0; k < runs; ++k) {
      std::int64_t solutions = 0;
      if (optimise) {
        cp.solve();
        solutions = solver->getSolutionCount();
        run.objective = static_cast<std::int64_t>(cp.getObjValue());
      } else {
        cp.startNewSearch();
        while (cp.next()) ++solutions;
        cp.endSearch();
      }
      if (k > 0) continue;
      run.result.solutions = solutions;
      // The branches taken, and the root, which Gecode's statistics count as a node too.
      run.result.nodes = solver->getManager()->getNumberOfBranches() + 1;
      run.result.propagations = solver->getManager()->getNumberOfPropagations();
    }
    run.result.seconds = (kessor_bench::threadSeconds() - t0) / runs;
    phase.end();
    cp.end();
    model.end();
  }
  env.end();
  return run;
}

#ifdef KIV_HAVE_GECODE
// The Gecode models with the fixed phase: smallest domain, smallest value.
void branchFixed(Gecode::Space& home, const Gecode::IntVarArray& x) {
  Gecode::branch(home, x, Gecode::INT_VAR_SIZE_MIN(), Gecode::INT_VAL_MIN());
}

class Golomb : public Gecode::IntMinimizeSpace {
public:
  explicit Golomb(int n) : m(*this, n, 0, n * n) {
    Gecode::rel(*this, m[0], Gecode::IRT_EQ, 0);
    Gecode::rel(*this, m, Gecode::IRT_LE);
    const int pairs = n * (n - 1) / 2;
    Gecode::IntVarArgs d(pairs);
    int k = 0;
    for (int i = 0; i < n; ++i)
      for (int j = i + 1; j < n; ++j) {
        d[k] = Gecode::expr(*this, m[j] - m[i]);
        Gecode::rel(*this, d[k], Gecode::IRT_GQ, (j - i) * (j - i + 1) / 2);
        ++k;
      }
    Gecode::distinct(*this, d, Gecode::IPL_VAL);
    Gecode::rel(*this, d[0], Gecode::IRT_LE, d[pairs - 1]);
    branchFixed(*this, m);
  }
  Golomb(Golomb& other) : Gecode::IntMinimizeSpace(other) { m.update(*this, other.m); }
  Gecode::Space* copy() override { return new Golomb(*this); }
  Gecode::IntVar cost() const override { return m[m.size() - 1]; }
  Gecode::IntVarArray m;
};

// The Gecode model of that size, with the fixed phase.
template <class Space>
Space* makeSpace(int size) {
  return new Space(size);
}
template <>
kessor_bench::QueensSpace* makeSpace(int n) {
  return new kessor_bench::QueensSpace(n, Gecode::IPL_VAL, kessor_bench::smallestDomain());
}
template <>
kessor_bench::SendMoreSpace* makeSpace(int) {
  return new kessor_bench::SendMoreSpace(kessor_bench::smallestDomain());
}

// Gecode's search of the model of that size, `runs` times over (the mean time, the first counts).
template <class Space>
kessor_bench::Result gecodeRun(int size, int runs) {
  Result first;
  const double t0 = kessor_bench::threadSeconds();
  for (int k = 0; k < runs; ++k) {
    Result r;
    if constexpr (std::is_base_of_v<Gecode::IntMinimizeSpace, Space>) {
      kessor_bench::Optimum o = kessor_bench::gecodeOptimum(makeSpace<Space>(size));
      r = Result{o.solutions, o.nodes, o.propagations, o.seconds};
    } else {
      r = kessor_bench::gecodeAllSolutions(makeSpace<Space>(size));
    }
    if (k == 0) first = r;
  }
  first.seconds = (kessor_bench::threadSeconds() - t0) / runs;
  return first;
}

// The best of the repetitions.
template <class Space>
kessor_bench::Result gecodeBest(int size, int reps, int runs) {
  Result best;
  for (int k = 0; k < reps; ++k) {
    Result r = gecodeRun<Space>(size, runs);
    if (k == 0 || r.seconds < best.seconds) best = r;
  }
  return best;
}
#endif

template <class F>
auto bestOf(int reps, F run) {
  auto best = run();
  for (int k = 1; k < reps; ++k) {
    auto again = run();
    if (again.result.seconds < best.result.seconds) best = again;
  }
  return best;
}

using GecodeRun = Result (*)(int size, int reps, int runs);
// Queens, magic square, Golomb ruler, SEND + MORE, in that order; none without Gecode.
#ifdef KIV_HAVE_GECODE
constexpr GecodeRun GecodeRuns[] = {&gecodeBest<kessor_bench::QueensSpace>, &gecodeBest<kessor_bench::MagicSpace>,
                                    &gecodeBest<Golomb>, &gecodeBest<kessor_bench::SendMoreSpace>};
#else
constexpr GecodeRun GecodeRuns[] = {nullptr, nullptr, nullptr, nullptr};
#endif

struct GecodeLine {
  bool present = false;
  Result result;
};

void report(const char* model, const Builder& build, bool optimise, int reps, int runs, const GecodeLine& gecode) {
  const struct {
    Strategy strategy;
    const char* engine;
  } strategies[] = {{Strategy::FixedPhase, "phase"}, {Strategy::Default, "default"}, {Strategy::Impacts, "impacts"}};
  for (const auto& s : strategies) {
    Run run = bestOf(reps, [&] { return solve(build, optimise, s.strategy, runs); });
    kessor_bench::printResult(model, s.engine, run.result,
                              gecode.present ? run.result.seconds / gecode.result.seconds : -1);
    if (runs > 1)
      std::printf("%-34s %-8s %.1f microseconds a search, mean of %d\n", model, s.engine, 1e6 * run.result.seconds,
                  runs);
    if (optimise) std::printf("%-34s %-8s optimum %lld\n", model, s.engine, static_cast<long long>(run.objective));
    if (s.strategy == Strategy::FixedPhase && gecode.present) {
      const double nodes = static_cast<double>(run.result.nodes) / static_cast<double>(gecode.result.nodes);
      const double time = run.result.seconds / gecode.result.seconds;
      std::printf("%-34s %-8s nodes %.3f of Gecode's (%s), time %.2f of Gecode's (%s)\n", model, "phase", nodes,
                  nodes >= 0.9 && nodes <= 1.1 ? "within 10%" : "NOT within 10%", time,
                  time <= 1.5 ? "within 1.5x" : "NOT within 1.5x");
    }
  }
  if (!gecode.present) return;
  kessor_bench::printResult(model, "gecode", gecode.result);
  if (runs > 1)
    std::printf("%-34s %-8s %.1f microseconds a search, mean of %d\n", model, "gecode", 1e6 * gecode.result.seconds,
                runs);
}

}  // namespace

int main(int argc, char** argv) {
  // Arguments: queens n (12), magic square order (4), Golomb marks (9), repetitions (3).
  const int n = argc > 1 ? std::atoi(argv[1]) : 12;
  const int order = argc > 2 ? std::atoi(argv[2]) : 4;
  const int marks = argc > 3 ? std::atoi(argv[3]) : 9;
  const int reps = argc > 4 ? std::atoi(argv[4]) : 3;
  kessor_bench::printHeader();
  const struct {
    const char* title;
    int size;
    Builder build;
    bool optimise;
    // Searches timed together: SEND + MORE takes well under a millisecond.
    int runs;
  } models[] = {
      {"queens %d, all solutions", n, [&](const KivEnv& env, const KivModel& m) { return modelQueens(env, m, n); },
       false, 1},
      {"magic square %d, all solutions", order,
       [&](const KivEnv& env, const KivModel& m) { return kessor_bench::magicSquare(env, m, order); }, false, 1},
      {"golomb %d, optimum", marks, [&](const KivEnv& env, const KivModel& m) { return modelGolomb(env, m, marks); },
       true, 1},
      {"send+more=money, all solutions", 0,
       [](const KivEnv& env, const KivModel& m) { return kessor_bench::sendMore(env, m); }, false, 1000},
  };
  for (std::size_t i = 0; i < sizeof models / sizeof models[0]; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, models[i].title, models[i].size);
    GecodeLine gecode;
    if (GecodeRuns[i]) gecode = GecodeLine{true, GecodeRuns[i](models[i].size, reps, models[i].runs)};
    report(name, models[i].build, models[i].optimise, reps, models[i].runs, gecode);
  }
  return 0;
}
