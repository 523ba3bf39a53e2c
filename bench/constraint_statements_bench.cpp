// A QEL model made of N separate constraint statements (labelled and unlabelled), compiled and
// generated (generation extracts into the LP/MIP solver object) as qelsolve does: the times per
// statement must stay flat as N grows.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "qel_model_run.h"

namespace {

using Clock = std::chrono::steady_clock;
double since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

std::string modelText(long n, bool labelled) {
  std::ostringstream out;
  out << "dvar float x[1.." << n << "];\n";
  out << "minimize sum(i in 1.." << n << ") x[i];\n";
  out << "subject to {\n";
  for (long i = 1; i <= n; ++i) {
    out << "  ";
    if (labelled) out << 'c' << i << ": ";
    out << "x[" << i << "] >= " << i << ";\n";
  }
  out << "}\n";
  return out.str();
}

void run(const std::string& dir, long n, bool labelled) {
  const std::string path = dir + "/constraint_statements.mod";
  std::ofstream(path) << modelText(n, labelled);

  const auto start = Clock::now();
  QelModelRun qel(path);
  qel.model()->getModelDefinition()->getAst();  // compiles
  const double compiled = since(start);
  qel.model()->generate();
  const double generated = since(start) - compiled;
  const double total = since(start);
  // Solved after the timing, to show the model is whole: the objective is n(n+1)/2.
  const bool solved = qel.sorvo().solve();
  std::printf("%-10s %6ld %10.3f %10.3f %10.3f %12.1f  %s %.0f\n", labelled ? "labelled" : "unlabelled", n, compiled,
              generated, total, 1e6 * total / static_cast<double>(n), solved ? "obj" : "no solution",
              solved ? qel.sorvo().getObjValue() : 0.0);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char* argv[]) {
  const std::string dir = argc > 1 ? argv[1] : "/tmp";
  // The largest N run (doubling from 1000).
  const long largest = argc > 2 ? std::atol(argv[2]) : 8000;
  std::printf("Times in seconds (generate includes the extraction into the solver object).\n");
  std::printf("%-10s %6s %10s %10s %10s %12s\n", "form", "N", "compile", "generate", "total", "us/statement");
  for (bool labelled : {false, true})
    for (long n = 1000; n <= largest; n *= 2) run(dir, n, labelled);
  return 0;
}
