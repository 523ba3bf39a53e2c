// Solving with presolve on and off: the acceptance models of the CP road (n queens with three
// all-different constraints and with pairwise disequalities, the Golomb ruler, SEND + MORE =
// MONEY, the 0-1 knapsack, car sequencing) generated from their QEL text by a model object bound
// to a CP solver object, each run with "Presolve" 1 and 0 in the same process: solutions (or the
// optimum), branches, the generation time, and the search time (extraction, presolve and
// conversion included). Pairwise queens runs beside MiniZinc with Gecode on the same model (a
// child process, flattening included; the column is skipped when minizinc is absent). The goal:
// with presolve, pairwise queens within 1.2 times the all-different model's time.
//
//   kessor_presolve_solve_bench [queens n (12)] [repetitions (3, the best time kept)]
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kiv/exception.h"
#include "kivqel/data_source.h"
#include "kivqel/error_handler.h"
#include "kivqel/model.h"
#include "kivqel/model_definition.h"
#include "kivqel/model_source.h"
#include "kivqel/refcount.h"
#include "kivqel/settings.h"
#include "zovp/kessor.h"
#include "zovp/solver/parameters.h"
#include "zovp/solver/solver.h"

namespace {

double seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

constexpr KivInt SearchTypeParameter = 13;
constexpr KivNum DepthFirst = 24;

const char* const QueensModel = R"(using CP;
int n = ...;
range R = 1..n;
dvar int q[R] in R;
dvar int up[R] in 2..2*n;
dvar int down[R] in 1-n..n-1;
subject to {
  allDifferent(q); allDifferent(up); allDifferent(down);
  forall(i in R) { up[i] == q[i] + i; down[i] == q[i] - i; }
}
)";

const char* const QueensPairsModel = R"(using CP;
int n = ...;
range R = 1..n;
dvar int q[R] in R;
subject to {
  forall(i in R, j in R : i < j) { q[i] != q[j]; q[i] + i != q[j] + j; q[i] - i != q[j] - j; }
}
)";

const char* const GolombModel = R"(using CP;
int m = ...;
int nn = m * m;
tuple pair { int i; int j; }
{pair} P = {<i, j> | i in 1..m, j in 1..m : i < j};
dvar int mark[1..m] in 0..nn;
dvar int d[P] in 1..nn;
minimize mark[m];
subject to {
  mark[1] == 0;
  forall(i in 1..m-1) mark[i] < mark[i + 1];
  forall(<i, j> in P) d[<i, j>] == mark[j] - mark[i];
  allDifferent(d);
  d[<1, 2>] < d[<m - 1, m>];
}
)";

const char* const MoneyModel = R"(using CP;
{string} Letters = {"S", "E", "N", "D", "M", "O", "R", "Y"};
dvar int x[Letters] in 0..9;
subject to {
  allDifferent(x);
  x["S"] >= 1;
  x["M"] >= 1;
  1000 * x["S"] + 100 * x["E"] + 10 * x["N"] + x["D"] + 1000 * x["M"] + 100 * x["O"] + 10 * x["R"] + x["E"]
    == 10000 * x["M"] + 1000 * x["O"] + 100 * x["N"] + 10 * x["E"] + x["Y"];
}
)";

const char* const KnapsackModel = R"(using CP;
int n = ...;
int C = ...;
int w[1..n] = ...;
int v[1..n] = ...;
dvar int t[1..n] in 0..1;
maximize sum(i in 1..n) v[i] * t[i];
subject to {
  sum(i in 1..n) w[i] * t[i] <= C;
}
)";
const char* const KnapsackData =
    "n = 20;\nC = 328;\nw = [27, 43, 33, 45, 23, 13, 48, 32, 36, 28, 23, 23, 17, 38, 49, 50, 29, 26, 45, 28];\n"
    "v = [60, 34, 48, 22, 12, 58, 48, 30, 12, 10, 16, 30, 36, 18, 16, 14, 20, 34, 16, 54];\n";

const char* const CarsModel = R"(using CP;
int nCars = ...;
int nClasses = ...;
int nOptions = ...;
range Cars = 1..nCars;
range Classes = 1..nClasses;
range Options = 1..nOptions;
int demand[Classes] = ...;
int capacity[Options] = ...;
int block[Options] = ...;
int require[Classes][Options] = ...;
dvar int slot[Cars] in Classes;
subject to {
  forall(c in Classes) count(slot, c) == demand[c];
  forall(o in Options, s in 1..nCars - block[o] + 1)
    sum(j in s..s + block[o] - 1) require[slot[j]][o] <= capacity[o];
}
)";
const char* const CarsData =
    "nCars = 10;\nnClasses = 6;\nnOptions = 5;\ndemand = [1, 1, 2, 2, 2, 2];\ncapacity = [1, 2, 1, 2, 1];\n"
    "block = [2, 3, 3, 5, 5];\n"
    "require = [[1,0,1,1,0], [0,0,0,1,0], [0,1,0,0,1], [0,1,0,1,0], [1,0,1,0,0], [1,1,0,0,0]];\n";

struct Figures {
  bool ok = false;
  double value = 0;  // solutions, or the optimum
  std::int64_t branches = 0;
  double generate = 0;  // generation of the model from its text and data
  double search = 0;
  double total = 0;
};

// One run of a model with its data: generation and extraction on a fresh environment, then the
// enumeration of every solution (or the solve of an optimisation), with "Presolve" as given.
Figures runModel(const char* text, const std::string& data, bool optimise, int presolve) {
  Figures f;
  KivEnv env;
  try {
    KivQelCreateRefCountManager(env.getImpl());
    KivEnvI* e = env.getImpl();
    std::ostringstream messages;
    KivCP cp(env);
    cp.setParameterValue(ZovParamPresolve, presolve);
    cp.setParameterValue(ZovParamLogVerbosity, ZovValueQuiet);
    cp.setParameterValue(ZovParamWorkers, 1);
    auto* handler = new (e) KivQelDefaultErrorHandlerI(e, messages);
    auto* source = new (e) KivQelModelSourceI(e, "bench.mod");
    source->setStream(new std::istringstream(text));
    auto* settings = new (e) KivQelSettingsI(e, handler);
    auto* definition = new (e) KivQelModelDefinitionI(source, settings);
    {
      KivQelModel model(KivQelModelDefinition(definition), cp);
      std::string path;
      if (!data.empty()) {
        char name[] = "/tmp/kessor_presolve_solve_XXXXXX";
        int fd = mkstemp(name);
        if (fd >= 0) close(fd);
        path = name;
        std::ofstream(path) << data;
        model.getImpl()->addDataSource(new (e) KivQelDataFileReaderI(e, path.c_str()));
      }
      auto t0 = std::chrono::steady_clock::now();
      model.getImpl()->generate();
      f.generate = seconds(t0);
      KivCPI* solver = cp.getImpl();
      std::int64_t before = solver->getNumberOfBranches();
      auto s0 = std::chrono::steady_clock::now();
      if (optimise) {
        if (cp.solve()) f.value = cp.getObjValue();
      } else {
        cp.setParameterValue(SearchTypeParameter, DepthFirst);
        cp.startNewSearch();
        while (cp.next()) f.value += 1;
        cp.endSearch();
      }
      f.search = seconds(s0);
      f.total = seconds(t0);
      f.branches = solver->getNumberOfBranches() - before;
      if (!path.empty()) std::remove(path.c_str());
      f.ok = messages.str().empty();
      if (!f.ok) std::printf("  messages: %s\n", messages.str().c_str());
    }
    cp.end();
  } catch (const KivException& ex) {
    std::printf("  raised: %s\n", ex.getMessage());
  }
  env.end();
  return f;
}

Figures best(const char* text, const std::string& data, bool optimise, int presolve, int repetitions) {
  Figures b = runModel(text, data, optimise, presolve);
  for (int i = 1; i < repetitions; ++i) {
    Figures f = runModel(text, data, optimise, presolve);
    if (f.total < b.total) b = f;
  }
  return b;
}

void print(const char* model, const char* mode, const Figures& f) {
  std::printf("%-28s %-13s %12.0f %12lld %10.4f %10.4f %10.4f%s\n", model, mode, f.value,
              static_cast<long long>(f.branches), f.generate, f.search, f.total, f.ok ? "" : "  (failed)");
}

// Pairwise queens in MiniZinc with Gecode, every solution: the solutions counted and the wall time
// of the child (flattening included); negative when minizinc is absent or fails.
double miniZincQueens(int n, long long& solutions) {
  solutions = 0;
  if (std::system("minizinc --version > /dev/null 2>&1") != 0) return -1;
  char dir[] = "/tmp/kessor_presolve_mzn_XXXXXX";
  if (!mkdtemp(dir)) return -1;
  std::string model = std::string(dir) + "/queens.mzn";
  std::ofstream(model) << "int: n = " << n
                       << ";\narray[1..n] of var 1..n: q;\n"
                          "constraint forall(i, j in 1..n where i < j)"
                          "(q[i] != q[j] /\\ q[i] + i != q[j] + j /\\ q[i] - i != q[j] - j);\n"
                          "solve :: int_search(q, input_order, indomain_min) satisfy;\n"
                          "output [show(q), \"\\n\"];\n";
  std::string out = std::string(dir) + "/out.txt";
  std::string command = "minizinc --solver gecode --all-solutions " + model + " > " + out + " 2>/dev/null";
  auto t0 = std::chrono::steady_clock::now();
  int status = std::system(command.c_str());
  double t = seconds(t0);
  std::ifstream in(out);
  for (std::string line; std::getline(in, line);)
    if (line == "----------") ++solutions;
  std::remove(model.c_str());
  std::remove(out.c_str());
  rmdir(dir);
  return status == 0 ? t : -1;
}

}  // namespace

int main(int argc, char** argv) {
  int n = argc > 1 ? std::atoi(argv[1]) : 12;
  int repetitions = argc > 2 ? std::atoi(argv[2]) : 3;
  std::string queensData = "n = " + std::to_string(n) + ";\n";
  struct Row {
    const char* name;
    const char* text;
    std::string data;
    bool optimise;
  };
  std::vector<Row> rows = {
      {"queens, all-different", QueensModel, queensData, false},
      {"queens, pairwise", QueensPairsModel, queensData, false},
      {"Golomb ruler, 8 marks", GolombModel, "m = 8;\n", true},
      {"SEND + MORE = MONEY", MoneyModel, "", false},
      {"knapsack, 20 items", KnapsackModel, KnapsackData, true},
      {"car sequencing, 10 cars", CarsModel, CarsData, false},
  };
  std::printf("queens n = %d; best of %d runs; times in seconds\n", n, repetitions);
  std::printf("%-28s %-13s %12s %12s %10s %10s %10s\n", "model", "presolve", "solutions/opt", "branches", "generate",
              "search", "total");
  double allDifferentOn = 0, pairwiseOn = 0;
  for (const Row& row : rows) {
    Figures on = best(row.text, row.data, row.optimise, 1, repetitions);
    Figures off = best(row.text, row.data, row.optimise, 0, repetitions);
    print(row.name, "on", on);
    print(row.name, "off", off);
    if (row.text == QueensModel) allDifferentOn = on.total;
    if (row.text == QueensPairsModel) pairwiseOn = on.total;
  }
  long long mznSolutions = 0;
  double mzn = miniZincQueens(n, mznSolutions);
  if (mzn >= 0)
    std::printf("%-28s %-13s %12lld %12s %10s %10s %10.4f\n", "queens, pairwise", "MiniZinc", mznSolutions, "-", "-",
                "-", mzn);
  else
    std::printf("%-28s %-13s (minizinc with gecode not available)\n", "queens, pairwise", "MiniZinc");
  if (allDifferentOn > 0)
    std::printf("\npairwise queens with presolve against the all-different model: %.2f (goal: at most 1.2)\n",
                pairwiseOn / allDifferentOn);
  return 0;
}
