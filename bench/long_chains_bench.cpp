// Long written-out chains at full size, in the optimised build: the sizes the tests run under the
// sanitizers are only large enough to overflow a stack with one frame per term; here each chain runs
// at three lengths a factor 4 apart up to 800,000 terms (QEL) and a million (scripts), and the time
// per term must stay flat.
//  - QEL: a data element that is a long sum of ones, an objective and a constraint that are long sums
//    of variables and a conjunction of bounds, compiled, generated and solved; a product chain over
//    data folded to one number and a variable times a chain of constants folded to one term.
//  - Scripts: a chain of "+", of "&&" and of "||" in one statement.
// Every run checks its answer against the value worked out here.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>

#include "qel_model_run.h"
#include "wux_quiet_ide.h"
#include "wuxscript/wux.h"

namespace {

using Clock = std::chrono::steady_clock;
double since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

std::string Chain(const std::string& first, const std::string& op, long count,
                  const std::function<std::string(long)>& item) {
  std::string text = first;
  for (long i = 0; i < count; ++i) text += op + item(i);
  return text;
}

std::string var(long i) { return "z[" + std::to_string(i % 3 + 1) + "]"; }

// The model of the long-expression test: the optimum is every variable at its bound, weighed by how
// often the objective names it.
std::string sumsModel(long terms) {
  auto bound = [](long i) { return var(i) + " <= " + std::to_string(i % 3 + 1); };
  return "dvar float+ z[1..3];\nfloat c = " + Chain("1", " +\n", terms - 1, [](long) { return std::string("1"); }) +
         ";\nmaximize " + Chain(var(0), " + ", terms - 1, [](long i) { return var(i + 1); }) + ";\nsubject to {\n  " +
         Chain(bound(0), " && ", terms - 1, [&](long i) { return bound(i + 1); }) + ";\n  " +
         Chain(var(0), " - ", terms - 1, [](long i) { return var(i + 1); }) + " <= 1e9;\n}\n";
}

// Factors 2 and 0.5 in turn: the data product is 1 or 2, z[1] times the same chain has that weight.
std::string productsModel(long terms) {
  auto factor = [](long i) { return std::string(i % 2 == 0 ? "2" : "0.5"); };
  return "dvar float+ z[1..3];\nfloat p = " + Chain("1", " * ", terms, factor) + ";\nmaximize " +
         Chain("z[1]", " * ", terms, factor) + ";\nsubject to {\n  z[1] <= 3;\n}\n";
}

bool near(double a, double b) { return std::fabs(a - b) <= 1e-6 * std::max(1.0, std::fabs(b)); }

void runQel(const std::string& dir, const char* title, const std::string& text, long terms, const char* element,
            double elementValue, double objective) {
  const std::string path = dir + "/long_chains.mod";
  std::ofstream(path) << text;
  const auto start = Clock::now();
  QelModelRun qel(path);
  qel.model()->generate();
  const double generated = since(start);
  const bool solved = qel.sorvo().solve();
  const double total = since(start);
  const double value = qel.model()->getElement(element)->asNum();
  const bool right = solved && near(qel.sorvo().getObjValue(), objective) && near(value, elementValue);
  std::printf("%-22s %8ld %10.3f %10.3f %10.3f  %s\n", title, terms, generated, total,
              1e6 * total / static_cast<double>(terms), right ? "right" : "WRONG");
  std::fflush(stdout);
}

void runScript(const char* title, const std::string& script, long terms, const std::string& expected) {
  WuxVM vm;
  QuietIde ide;
  vm.setIde(&ide);
  WuxLineMap lines;
  WuxStrInputStream stream(script.c_str(), &lines);
  WuxSource source{&stream, WuxHValuePtr(new WuxHFileSource(&vm, title))};
  WuxHValuePtr result;
  const auto start = Clock::now();
  const WuxStatus status = WuxCompileAndRun(&vm, source, result, 0);
  const double total = since(start);
  vm.disposePendingException();
  vm.setIde(nullptr);
  const bool right = status == WUX_STAT_OK && ide.output == expected;
  std::printf("%-22s %8ld %10s %10.3f %10.3f  %s\n", title, terms, "", total, 1e6 * total / static_cast<double>(terms),
              right ? "right" : "WRONG");
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char* argv[]) {
  const std::string dir = argc > 1 ? argv[1] : "/tmp";
  std::printf("Times in seconds; us/term over the whole run.\n");
  std::printf("%-22s %8s %10s %10s %10s\n", "chain", "terms", "generate", "total", "us/term");
  for (long terms : {50000L, 200000L, 800000L}) {
    double objective = 0;
    for (long i = 0; i < terms; ++i) objective += static_cast<double>(i % 3 + 1);
    runQel(dir, "QEL sums", sumsModel(terms), terms, "c", static_cast<double>(terms), objective);
  }
  for (long terms : {50000L, 200000L, 800000L}) {
    const double product = terms % 2 == 0 ? 1.0 : 2.0;
    runQel(dir, "QEL products", productsModel(terms), terms, "p", product, 3 * product);
  }
  for (long terms : {62500L, 250000L, 1000000L}) {
    runScript("script +",
              "var s = " + Chain("1", "+", terms - 1, [](long) { return std::string("1"); }) + "\nwriteln(s)", terms,
              std::to_string(terms) + "\n");
    runScript(
        "script &&",
        "var t = " + Chain("true", " && ", terms - 2, [](long) { return std::string("true"); }) + " && 5\nwriteln(t)",
        terms, "5\n");
    runScript("script ||",
              "var u = " + Chain("0", "||", terms - 2, [](long) { return std::string("0"); }) + "||'last'\nwriteln(u)",
              terms, "last\n");
  }
  return 0;
}
