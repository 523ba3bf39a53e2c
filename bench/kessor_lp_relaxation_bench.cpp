// The LP temporal relaxation of scheduling models: the build and the first solve of the relaxation
// of ft10, la01 and j301_1 (the acceptance models `jobshop.mod` and `rcpsp.mod`) and of a generated
// 50 x 20 job shop, beside Clp solving the same LP read from the file the relaxation writes (through
// the cbc command, whose Clp reports its own solve time). Reported: the build seconds of one update
// of the relaxation (the update less its LP optimisation), the seconds of that optimisation, Clp's
// solve seconds, the ratio of the solve times (goal: at most 1.2) and both objectives, which must
// agree within 1e-6.
//
// Our times are thread CPU seconds, best of the rounds (the update after the creation's solve);
// Clp's are the times cbc prints with its optimum (to the millisecond), best of the rounds.
//
// The generated job shop: the draw x := (1103515245 x + 12345) mod 2^31, draw(m) = (x >> 16) mod m,
// from the seed printed in the header; for each job in turn its machine order is a shuffle of
// 0 .. 19 (for i from 19 down to 1, swap i with draw(i + 1)), then each operation takes the duration
// 1 + draw(99).
//
//   kessor_lp_relaxation_bench <acceptance dir> [scratch dir (/tmp)] [rounds (3)] [seed (5020)]
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <numeric>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "kessor_bench_draw.h"
#include "kessor_bench_gecode.h"
#include "kiv/modelling.h"
#include "kivqel/data_source.h"
#include "kivqel/error_handler.h"
#include "kivqel/model.h"
#include "kivqel/model_definition.h"
#include "kivqel/model_source.h"
#include "kivqel/refcount.h"
#include "kivqel/settings.h"
#include "zovp/kernel/manager.h"
#include "zovp/sched/lp/lp_subproblem.h"
#include "zovp/sched/scheduler.h"
#include "zovp/search/lp_relaxation.h"
#include "zovp/solver/solver.h"

namespace {

using kessor_bench::threadSeconds;

void relaxBenchWriteJobShop(std::int64_t jobs, std::int64_t machines, std::uint64_t seed, const std::string& path) {
  KivBenchDraw draw{seed};
  std::ofstream dat(path);
  dat << "nbJobs = " << jobs << ";\nnbMchs = " << machines << ";\nOps = [";
  for (std::int64_t j = 0; j < jobs; ++j) {
    std::vector<std::int64_t> order(static_cast<std::size_t>(machines));
    std::iota(order.begin(), order.end(), 0);
    for (std::int64_t i = machines - 1; i > 0; --i)
      std::swap(order[static_cast<std::size_t>(i)], order[static_cast<std::size_t>(draw(i + 1))]);
    dat << (j ? ", " : "") << "[";
    for (std::int64_t o = 0; o < machines; ++o)
      dat << (o ? ", " : "") << "<" << order[static_cast<std::size_t>(o)] << "," << 1 + draw(99) << ">";
    dat << "]";
  }
  dat << "];\n";
}

// One model with its data, generated and extracted on a solver object.
struct RelaxBenchRun {
  KivEnv env;
  KivCP* cp = nullptr;
  KivQelModelDefinitionI* definition = nullptr;
  KivQelModelI* model = nullptr;

  RelaxBenchRun(const std::string& modelPath, const std::string& dataPath) {
    KivEnvI* e = env.getImpl();
    KivQelCreateRefCountManager(e);
    cp = new KivCP(env);
    auto* messages = new std::ostringstream;
    auto* handler = new (e) KivQelDefaultErrorHandlerI(e, *messages);
    auto* source = new (e) KivQelModelSourceI(e, modelPath.c_str());
    auto* settings = new (e) KivQelSettingsI(e, handler);
    definition = new (e) KivQelModelDefinitionI(source, settings);
    if (!definition->compile()) throw std::runtime_error("does not compile: " + messages->str());
    model = KivQelModel(KivQelModelDefinition(definition), *cp).getImpl();
    model->addDataSource(new (e) KivQelDataFileReaderI(e, dataPath.c_str()));
    model->generate();
    cp->setParameter("LogVerbosity", "Quiet");
    cp->setParameter("Workers", 1);
    cp->getImpl()->extract(model->getGeneratedModel());
    if (!cp->getImpl()->propagate()) throw std::runtime_error("the root propagation fails");
  }
  ~RelaxBenchRun() {
    delete model;
    delete definition;
    cp->end();
    delete cp;
    env.end();
  }
  ZovsSchedulerI* scheduler() const { return cp->getImpl()->makeScheduler(); }
};

// Clp's solve time and objective on an LP file, from the lines cbc prints.
bool relaxBenchClp(const std::string& path, double& seconds, double& objective) {
  const std::string command = "cbc " + path + " solve 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return false;
  char line[1024];
  bool found = false;
  while (fgets(line, sizeof line, pipe)) {
    const char* at = std::strstr(line, "Optimal objective ");
    if (!at) continue;
    objective = std::strtod(at + std::strlen("Optimal objective "), nullptr);
    const char* time = std::strstr(at, " time ");
    seconds = time ? std::strtod(time + 6, nullptr) : std::nan("");
    found = true;
  }
  pclose(pipe);
  return found;
}

struct RelaxBenchFigures {
  double build = 1e30, solve = 1e30, clp = 1e30;
  double ours = std::nan(""), theirs = std::nan("");
  std::int32_t rows = 0, columns = 0;
};

RelaxBenchFigures relaxBenchMeasure(const std::string& modelPath, const std::string& dataPath,
                                    const std::string& scratch, const std::string& name, int rounds) {
  RelaxBenchFigures f;
  for (int round = 0; round < rounds; ++round) {
    RelaxBenchRun run(modelPath, dataPath);
    ZovsSchedulerI* s = run.scheduler();
    // The creation solves once; the figures come from the updates after it.
    KivsLPTemporalRelaxationI* r = ZovsGetTemporalRelaxation(s, false);
    ZovsLPSubProblemI* lp = r->getSubProblem();
    const double t0 = threadSeconds();
    const std::int64_t result = r->update(s, nullptr, 1, 0);
    const double total = threadSeconds() - t0;
    if (result != 0) throw std::runtime_error(name + ": the relaxation is not solved");
    f.solve = std::min(f.solve, lp->getLastSolveSeconds());
    f.build = std::min(f.build, total - lp->getLastSolveSeconds());
    f.ours = lp->getObjectiveValue();
    f.rows = lp->getRowCount();
    f.columns = lp->getColumnCount();
    {
      const std::string path = scratch + "/relax_bench_" + name + ".lp";
      lp->setWriteFile(path.c_str());
      r->update(s, nullptr, 1, 0);
      lp->setWriteFile(nullptr);
      double seconds = 0;
      double objective = 0;
      if (relaxBenchClp(path, seconds, objective)) {
        f.clp = std::min(f.clp, seconds);
        f.theirs = objective;
      }
      std::remove(path.c_str());
    }
  }
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <acceptance dir> [scratch dir] [rounds] [seed]\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  const std::string scratch = argc > 2 ? argv[2] : "/tmp";
  const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;
  const std::uint64_t seed = argc > 4 ? std::strtoull(argv[4], nullptr, 10) : 5020;
  const std::string generated = scratch + "/relax_bench_js50x20.dat";
  relaxBenchWriteJobShop(50, 20, seed, generated);
  std::printf(
      "LP temporal relaxation: build and first solve, beside Clp (cbc) on the written LP; seed %llu for "
      "the 50 x 20 job shop; best of %d rounds\n",
      static_cast<unsigned long long>(seed), rounds);
  std::printf("%-10s %7s %7s %10s %10s %10s %7s %14s %14s\n", "instance", "rows", "cols", "build s", "solve s", "clp s",
              "ratio", "objective", "clp objective");
  struct Case {
    const char* name;
    std::string model, data;
  };
  const Case cases[] = {{"ft10", dir + "/jobshop.mod", dir + "/ft10.dat"},
                        {"la01", dir + "/jobshop.mod", dir + "/la01.dat"},
                        {"j301_1", dir + "/rcpsp.mod", dir + "/j301_1.dat"},
                        {"js50x20", dir + "/jobshop.mod", generated}};
  int status = 0;
  for (const Case& c : cases) {
    try {
      const RelaxBenchFigures f = relaxBenchMeasure(c.model, c.data, scratch, c.name, rounds);
      const double ratio = f.clp > 0 && f.clp < 1e30 ? f.solve / f.clp : std::nan("");
      std::printf("%-10s %7d %7d %10.5f %10.5f %10.4f %7.2f %14.6f %14.6f%s\n", c.name, f.rows, f.columns, f.build,
                  f.solve, f.clp < 1e30 ? f.clp : std::nan(""), ratio, f.ours, f.theirs,
                  std::fabs(f.ours - f.theirs) <= 1e-6 ? "" : "  (objectives differ)");
    } catch (const std::exception& e) {
      std::printf("%-10s failed: %s\n", c.name, e.what());
      status = 1;
    }
  }
  std::remove(generated.c_str());
  return status;
}
