// The solutions of n queens counted one by one through the CP solver: by a main block
// (`cp.startNewSearch(); while (cp.next()) ...`) and by the same loop in C++ on the model the same
// QEL text generates into a CP solver object. Each side generates the model, then counts; the
// generation alone (a main block that only generates) is timed too, so that the loops can be
// compared without it. Best of several runs.
//
//   qel_cp_next_bench [n [runs]]   (default 10 queens, 724 solutions; 5 runs)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>

#include "kiv/env.h"
#include "kivqel/error_handler.h"
#include "kivqel/model.h"
#include "kivqel/model_definition.h"
#include "kivqel/model_source.h"
#include "kivqel/settings.h"
#include "zovp/solver/solver.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string queens(int n, const std::string& main) {
  std::ostringstream text;
  text << "using CP;\nint n = " << n << ";\nrange R = 1..n;\n"
       << "dvar int q[R] in R;\ndvar int up[R] in 2..2*n;\ndvar int down[R] in 1-n..n-1;\n"
       << "subject to {\n  allDifferent(q); allDifferent(up); allDifferent(down);\n"
       << "  forall(i in R) { up[i] == q[i] + i; down[i] == q[i] - i; }\n}\n"
       << main;
  return text.str();
}

const char* const Setup = "  cp.param.SearchType = \"DepthFirst\";\n  cp.param.LogVerbosity = \"Quiet\";\n";

// What one run measures: seconds and the solutions counted.
struct Run {
  double seconds = 0;
  long count = 0;
};

// The model of the text on a CP solver object of its own environment; with main the main block
// runs, otherwise the model is generated and the loop runs in C++.
Run run(const std::string& text, bool main) {
  KivEnv env;
  std::ostringstream out;
  KivEnvI* impl = env.getImpl();
  impl->setOutputStream(out);
  auto* handler = new (impl) KivQelDefaultErrorHandlerI(impl, out);
  auto* settings = new (impl) KivQelSettingsI(impl, handler);
  auto* source = new (impl) KivQelModelSourceI(impl, "queens.mod");
  source->setStream(new std::istringstream(text));
  auto* definition = new (impl) KivQelModelDefinitionI(source, settings);
  KivCP cp(env);
  cp.getImpl()->setOut(out);
  KivQelModelI* model = KivQelModel(KivQelModelDefinition(definition), cp).getImpl();
  Run result;
  const auto start = Clock::now();
  if (main) {
    model->runMain();
  } else {
    model->generate();
    KivCPI* solver = cp.getImpl();
    solver->setParameterValue(solver->getParameters()->getParameterByName("SearchType")->id, 24);
    double quiet = 0;
    solver->getParameters()->getValueByName("Quiet", quiet);
    solver->setParameterValue(solver->getParameters()->getParameterByName("LogVerbosity")->id, quiet);
    cp.startNewSearch();
    while (cp.next()) ++result.count;
    cp.endSearch();
  }
  result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  const std::string written = out.str();
  const std::size_t found = written.find("count ");
  if (found != std::string::npos) result.count = std::atol(written.c_str() + found + 6);
  if (written.find("ERROR") != std::string::npos) std::cout << written;
  delete model;
  delete definition;
  cp.end();
  env.end();
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  const int n = argc > 1 ? std::atoi(argv[1]) : 10;
  const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
  const std::string counting = queens(n, std::string("main {\n  thisQelModel.generate();\n") + Setup +
                                             "  var count = 0;\n  cp.startNewSearch();\n"
                                             "  while (cp.next()) count++;\n  cp.endSearch();\n"
                                             "  writeln(\"count \", count);\n}\n");
  const std::string generating = queens(n, std::string("main {\n  thisQelModel.generate();\n") + Setup + "}\n");
  const std::string plain = queens(n, "");
  Run script{1e30, 0}, cpp{1e30, 0}, generation{1e30, 0};
  for (int i = 0; i < runs; ++i) {
    const Run s = run(counting, true);
    const Run c = run(plain, false);
    const Run g = run(generating, true);
    if (s.seconds < script.seconds) script = s;
    if (c.seconds < cpp.seconds) cpp = c;
    generation.seconds = std::min(generation.seconds, g.seconds);
  }
  const double scriptLoop = script.seconds - generation.seconds;
  const double cppLoop = cpp.seconds - generation.seconds;
  std::printf("%d queens, best of %d runs\n", n, runs);
  std::printf("%-34s %10s %12s\n", "", "solutions", "ms");
  std::printf("%-34s %10ld %12.2f\n", "main block: generate + cp.next()", script.count, 1000 * script.seconds);
  std::printf("%-34s %10ld %12.2f\n", "C++: generate + KivCP::next()", cpp.count, 1000 * cpp.seconds);
  std::printf("%-34s %10s %12.2f\n", "main block: generate only", "-", 1000 * generation.seconds);
  std::printf("whole run ratio (script / C++): %.3f\n", script.seconds / cpp.seconds);
  std::printf("loop ratio without generation:  %.3f (%.2f ms / %.2f ms)\n", scriptLoop / cppLoop, 1000 * scriptLoop,
              1000 * cppLoop);
  return script.count == cpp.count ? 0 : 1;
}
