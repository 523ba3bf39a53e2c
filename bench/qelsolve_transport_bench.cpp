// The transportation model written in QEL, run the way qelsolve runs a model (compile, read the
// data file, generate, extract, solve), against the same problem built through the C++ API and
// solved. Each size runs in a child process of its own, so that the peak memory (the process's
// high-water mark after each phase) belongs to that size alone. The data file is generated.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "huge_pages.h"
#include "kiv/lpmip.h"
#include "kiv/modelling.h"
#include "qel_model_run.h"
#include "transport_problem.h"

namespace {

const char* const ModelText =
    "int P = ...;\n"
    "int M = ...;\n"
    "range Plants = 1..P;\n"
    "range Markets = 1..M;\n"
    "float supply[Plants] = ...;\n"
    "float demand[Markets] = ...;\n"
    "float cost[Plants][Markets] = ...;\n"
    "dvar float+ x[Plants][Markets];\n"
    "minimize sum(p in Plants, m in Markets) cost[p][m] * x[p][m];\n"
    "subject to {\n"
    "  forall(p in Plants) sum(m in Markets) x[p][m] <= supply[p];\n"
    "  forall(m in Markets) sum(p in Plants) x[p][m] >= demand[m];\n"
    "}\n";

void writeData(const std::string& path, long plants, long markets) {
  std::ofstream out(path);
  out << "P = " << plants << ";\nM = " << markets << ";\n";
  writeTransportArrays(out, plants, markets);
}

using Clock = std::chrono::steady_clock;
double since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

void runQel(const std::string& dir, long plants, long markets) {
  const std::string modelPath = dir + "/transport.mod";
  const std::string dataPath = dir + "/transport.dat";
  std::ofstream(modelPath) << ModelText;
  writeData(dataPath, plants, markets);

  const auto start = Clock::now();
  QelModelRun qel(modelPath);
  KivEnvI* envI = qel.env();
  qel.model()->addDataSource(new (envI) KivQelDataFileReaderI(envI, dataPath.c_str()));
  qel.model()->getModelDefinition()->getAst();  // compiles
  const double compiled = since(start);
  const double compileMb = peakMegabytes();
  qel.model()->generate();
  const double generated = since(start);
  const double generateMb = peakMegabytes();
  const auto solveStart = Clock::now();
  const bool solved = qel.sorvo().solve();
  const double solveSeconds = since(solveStart);
  const double total = since(start);
  std::printf("%-6s %8ld %10.3f %10.3f %10.3f %10.3f %10.3f %9.0f %9.0f %9.0f  %s %.2f\n", "QEL", 2 * plants * markets,
              compiled, generated - compiled, generated, solveSeconds, total, compileMb, generateMb, peakMegabytes(),
              solved ? "obj" : "no solution", solved ? qel.sorvo().getObjValue() : 0.0);
  std::fflush(stdout);
}

void runApi(long plants, long markets) {
  const auto start = Clock::now();
  KivEnv env;
  KivModel model(env, "transport");
  addTransportProblem(env, model, plants, markets);
  KivSorvo sorvo(env);
  sorvo.extract(model);
  const double built = since(start);
  const double builtMb = peakMegabytes();
  const auto solveStart = Clock::now();
  const bool solved = sorvo.solve();
  const double solveSeconds = since(solveStart);
  std::printf("%-6s %8ld %10s %10s %10.3f %10.3f %10.3f %9s %9.0f %9.0f  %s %.2f\n", "C++", 2 * plants * markets, "-",
              "-", built, solveSeconds, since(start), "-", builtMb, peakMegabytes(), solved ? "obj" : "no solution",
              solved ? sorvo.getObjValue() : 0.0);
  std::fflush(stdout);
  env.end();
}

// Runs the work in a child process and waits for it.
template <class Work>
void inChild(Work work) {
  std::fflush(stdout);
  const pid_t child = fork();
  if (child == 0) {
    try {
      work();
    } catch (const KivException& e) {
      std::printf("failed: %s\n", e.getMessage());
    }
    std::fflush(stdout);
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
}

}  // namespace

int main(int argc, char* argv[]) {
  // The allocator setting qelsolve starts with, for both paths.
  KivRestartWithHugePages(argv);
  const std::string dir = argc > 1 ? argv[1] : "/tmp";
  // The largest size run, in non-zeros (all sizes by default).
  const long largest = argc > 2 ? std::atol(argv[2]) : 2000000;
  std::printf("Times in seconds, peak memory in MB (process high-water mark after the phase).\n");
  std::printf("%-6s %8s %10s %10s %10s %10s %10s %9s %9s %9s\n", "path", "nonzeros", "compile", "data+gen+x",
              "to-solve", "solve", "total", "MB-comp", "MB-gen", "MB-solve");
  // Optionally one path ("qel" or "c++") at the largest size only, for profiling.
  const std::string only = argc > 3 ? argv[3] : "";
  const long sizes[][2] = {{50, 100}, {250, 400}, {500, 1000}, {1000, 1000}};
  const long count = static_cast<long>(std::size(sizes));
  for (long k = 0; k < count; ++k) {
    const long* size = sizes[k];
    if (2 * size[0] * size[1] > largest) break;
    const bool last = k + 1 == count || 2 * sizes[k + 1][0] * sizes[k + 1][1] > largest;
    if (!only.empty() && !last) continue;
    if (only.empty() || only == "qel") inChild([&] { runQel(dir, size[0], size[1]); });
    if (only.empty() || only == "c++") inChild([&] { runApi(size[0], size[1]); });
  }
  return 0;
}
