// Set operations and set readers inside models, each run at two sizes (N and 2N): the time of
// compiling, generating and solving a QEL model must about double, not quadruple, with the size.
// The cases: a sorted union of two overlapping sets (plain and sorted operands), ord and next over
// a stored set inside a sum, item over a set expression that does not depend on the sum's index,
// and a forall over a variable array indexed by tuples. Each model's optimum is printed, so that
// two builds can be compared on their results as well.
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

// The model of one case at size n: a variable x bounded below by a value the case computes.
using ModelText = std::string (*)(long n);

std::string bounded(const std::string& declarations, const std::string& value) {
  return declarations + "dvar float x;\nminimize x;\nsubject to {\n  x >= " + value + ";\n}\n";
}

std::string sortedUnionOfPlainSets(long n) {
  std::ostringstream out;
  out << "{int} A = {i | i in 1.." << n << "};\n";
  out << "{int} B = {" << 2 * n << " - i | i in 0.." << n - 1 << "};\n";
  out << "sorted {int} U = A union B;\n";
  return bounded(out.str(), "card(U) + first(U) + last(U) + ord(U, " + std::to_string(n) + ")");
}

std::string sortedUnionOfSortedSets(long n) {
  std::ostringstream out;
  out << "sorted {int} A = {2 * i | i in 1.." << n << "};\n";
  out << "sorted {int} B = {3 * i | i in 1.." << n << "};\n";
  out << "sorted {int} U = A union B;\n";
  return bounded(out.str(), "card(U) + first(U) + last(U) + ord(U, 6)");
}

std::string ordInSum(long n) {
  std::ostringstream out;
  out << "{int} S = {3 * i | i in 1.." << n << "};\n";
  return bounded(out.str(), "sum(v in S) ord(S, v)");
}

std::string nextPrevInSum(long n) {
  std::ostringstream out;
  out << "{int} S = {3 * i | i in 1.." << n << "};\n";
  return bounded(out.str(), "sum(v in S: v != last(S) && v != first(S)) (next(S, v) - prev(S, v))");
}

std::string itemOfUnionInSum(long n) {
  std::ostringstream out;
  out << "{int} S = {i | i in 1.." << n << "};\n";
  out << "{int} T = {i + " << n / 2 << " | i in 1.." << n << "};\n";
  return bounded(out.str(), "sum(i in 0.." + std::to_string(n - 1) + ") item(S union T, i)");
}

std::string forallOverTupleIndexedArray(long n) {
  std::ostringstream out;
  out << "tuple P { int a; string b; }\n";
  out << "{P} A = {<i, \"x\"> | i in 1.." << n << "};\n";
  out << "dvar float+ z[A];\n";
  out << "maximize sum(a in A) z[a];\n";
  out << "subject to {\n  forall(a in A) z[a] <= 1;\n}\n";
  return out.str();
}

struct Case {
  const char* name;
  long n;
  ModelText model;
};

const Case Cases[] = {
    {"sorted union (plain sets)", 16000, sortedUnionOfPlainSets},
    {"sorted union (sorted sets)", 16000, sortedUnionOfSortedSets},
    {"ord in a sum", 20000, ordInSum},
    {"next/prev in a sum", 20000, nextPrevInSum},
    {"item of a union in a sum", 4000, itemOfUnionInSum},
    {"forall over tuple-indexed vars", 8000, forallOverTupleIndexedArray},
};

void run(const std::string& dir, const Case& c, long n) {
  const std::string path = dir + "/set_reading.mod";
  std::ofstream(path) << c.model(n);
  const auto start = Clock::now();
  QelModelRun qel(path);
  qel.model()->getModelDefinition()->getAst();  // compiles
  qel.model()->generate();
  const bool solved = qel.sorvo().solve();
  const double total = since(start);
  std::printf("%-32s %7ld %10.3f  %s %.0f\n", c.name, n, total, solved ? "obj" : "no solution",
              solved ? qel.sorvo().getObjValue() : 0.0);
  std::fflush(stdout);
}

}  // namespace

// Arguments: scratch folder, scale of the sizes, text of the case names to run.
int main(int argc, char* argv[]) {
  const std::string dir = argc > 1 ? argv[1] : "/tmp";
  // A factor on every case's first size (the second is twice the first).
  const double scale = argc > 2 ? std::atof(argv[2]) : 1.0;
  // Only the cases whose name holds this text.
  const std::string only = argc > 3 ? argv[3] : "";
  std::printf("%-32s %7s %10s\n", "case", "N", "seconds");
  for (const Case& c : Cases) {
    if (std::string(c.name).find(only) == std::string::npos) continue;
    const long n = static_cast<long>(static_cast<double>(c.n) * scale);
    run(dir, c, n);
    run(dir, c, 2 * n);
  }
  return 0;
}
