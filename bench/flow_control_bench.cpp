// A main block running many small solves: each round gives a transportation model new data (its
// costs and supplies shift), generates it into a solver the script owns, solves it and reads the
// objective. The same loop runs four ways: the script's own work only, with generation, with the
// solve, and with the solve started from the last round's basis; the differences split the time
// of a round into script, regeneration and solve. Then rounds that change the generated model in
// place (a supply bound and a cost a round) and solve again, with the advanced start (each solve
// from the last basis, the default) and without it: iterations side by side.
//
//   flow_control_bench [rounds [n]]   (default 200 rounds of a 70 x 70 model, 9800 non-zeros)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include <unistd.h>

#include "kiv/env.h"
#include "kiv/sorvo.h"
#include "kivqel/error_handler.h"
#include "kivqel/model.h"
#include "kivqel/model_definition.h"
#include "kivqel/model_source.h"
#include "kivqel/settings.h"

namespace {

constexpr const char* Transport =
    "int n = ...;\n"
    "int shift = ...;\n"
    "range S = 1..n;\n"
    "dvar float+ x[S][S];\n"
    "minimize sum(i in S, j in S) ((i * 7 + j * 13 + shift) % 17 + 1) * x[i][j];\n"
    "subject to {\n"
    "  forall(i in S) supply: sum(j in S) x[i][j] <= 10 + (i + shift) % 3;\n"
    "  forall(j in S) demand: sum(i in S) x[i][j] >= 9 + j % 2;\n"
    "}\n";

// The driver: mode 0 the script's work only, 1 with generation, 2 with the solve, 3 with the solve
// started from the previous round's basis.
std::string driver(const std::string& model, int rounds, int n, int mode) {
  std::ostringstream text;
  text << "dvar float+ y;\nmain {\n"
       << "  var def = new KivQelModelDefinition(new KivQelModelSource(\"" << model << "\"));\n"
       << "  var sorvo = new KivSorvo();\n"
       << "  var basis = new KivQelSorvoBasis();\n"
       << "  var mode = " << mode << ";\n"
       << "  var total = 0; var iterations = 0; var clock = 0;\n"
       << "  for (var k = 0; k < " << rounds << "; k++) {\n"
       << "    var data = new KivQelDataElements();\n"
       << "    data.n = " << n << "; data.shift = k % 17;\n"
       << "    if (mode >= 1) {\n"
       << "      var m = new KivQelModel(def, sorvo); m.addDataSource(data); m.generate();\n"
       << "      if (mode >= 2) {\n"
       << "        if (mode == 3 && k > 0) basis.setBasis(sorvo);\n"
       << "        sorvo.solve();\n"
       << "        total += sorvo.getObjValue(); iterations += sorvo.getNiterations();\n"
       << "        clock += sorvo.getSolvedTime();\n"
       << "        if (mode == 3) basis.getBasis(sorvo);\n"
       << "      }\n"
       << "      m.end();\n"
       << "    }\n"
       << "    data.end();\n"
       << "  }\n"
       << "  writeln(\"objectives \", total, \" iterations \", iterations, \" solver clock \", clock);\n"
       << "  basis.end(); sorvo.end(); def.end();\n"
       << "}\nminimize y;\n";
  return text.str();
}

// In-place rounds: one generation, then per round a supply bound and a cost changed through the
// solver and a solve; `advance` is the advanced-start parameter.
std::string inPlaceDriver(const std::string& model, int rounds, int n, int advance) {
  std::ostringstream text;
  text << "dvar float+ y;\nmain {\n"
       << "  var def = new KivQelModelDefinition(new KivQelModelSource(\"" << model << "\"));\n"
       << "  var sorvo = new KivSorvo();\n"
       << "  sorvo.advance = " << advance << ";\n"
       << "  var data = new KivQelDataElements();\n"
       << "  data.n = " << n << "; data.shift = 0;\n"
       << "  var m = new KivQelModel(def, sorvo); m.addDataSource(data); m.generate();\n"
       << "  sorvo.solve();\n"
       << "  var first = sorvo.getNiterations();\n"
       << "  var total = 0; var iterations = 0;\n"
       << "  for (var k = 0; k < " << rounds << "; k++) {\n"
       << "    var i = 1 + k % " << n << "; var j = 1 + (k * 7) % " << n << ";\n"
       << "    sorvo.setUb(m.supply[i], 9 + (k % 4));\n"
       << "    sorvo.setObjCoef(m.x[i][j], 1 + (k * 5) % 17);\n"
       << "    sorvo.solve();\n"
       << "    total += sorvo.getObjValue(); iterations += sorvo.getNiterations();\n"
       << "  }\n"
       << "  writeln(\"objectives \", total, \" iterations \", iterations, \" first solve \", first);\n"
       << "  m.end(); data.end(); sorvo.end(); def.end();\n"
       << "}\nminimize y;\n";
  return text.str();
}

// Runs the driver; its wall time in seconds.
double runDriver(const std::string& text, std::string& written) {
  KivEnv env;
  std::ostringstream out;
  env.getImpl()->setOutputStream(out);
  KivEnvI* impl = env.getImpl();
  auto* handler = new (impl) KivQelDefaultErrorHandlerI(impl, out);
  auto* settings = new (impl) KivQelSettingsI(impl, handler);
  auto* source = new (impl) KivQelModelSourceI(impl, "driver.mod");
  source->setStream(new std::istringstream(text));
  auto* definition = new (impl) KivQelModelDefinitionI(source, settings);
  KivSorvo sorvo(env);
  KivQelModelI* model = KivQelModel(KivQelModelDefinition(definition), sorvo).getImpl();
  const auto start = std::chrono::steady_clock::now();
  model->runMain();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  delete model;
  delete definition;
  env.end();
  written = out.str();
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 200;
  const int n = argc > 2 ? std::atoi(argv[2]) : 70;
  const std::filesystem::path model =
      std::filesystem::temp_directory_path() / ("flow_control_bench_" + std::to_string(::getpid()) + ".mod");
  std::ofstream(model) << Transport;
  const char* names[] = {"script only", "with generation", "with solve", "with solve from last basis"};
  double seconds[4] = {};
  for (int mode = 0; mode < 4; ++mode) {
    std::string written;
    seconds[mode] = runDriver(driver(model.string(), rounds, n, mode), written);
    std::printf(
        "%-28s %8.3f ms/round  %s", names[mode], 1000.0 * seconds[mode] / rounds,
        written.find("objectives") != std::string::npos ? written.substr(written.find("objectives")).c_str() : "\n");
    if (written.find("ERROR") != std::string::npos) std::cout << written;
  }
  const double script = seconds[0] / rounds;
  const double generation = (seconds[1] - seconds[0]) / rounds;
  const double solve = (seconds[2] - seconds[1]) / rounds;
  std::printf("model %d x %d: %d variables, %d non-zeros, %d rounds\n", n, n, n * n, 2 * n * n, rounds);
  std::printf("per round: script %.3f ms, regeneration %.3f ms, solve %.3f ms (warm %.3f ms)\n", 1000 * script,
              1000 * generation, 1000 * solve, 1000 * (seconds[3] - seconds[1]) / rounds);
  // In place: the same number of rounds of one bound and one cost each.
  const char* inPlace[] = {"in place, advanced start", "in place, cold (advance 0)"};
  double inPlaceSeconds[2] = {};
  for (int k = 0; k < 2; ++k) {
    std::string written;
    inPlaceSeconds[k] = runDriver(inPlaceDriver(model.string(), rounds, n, k == 0 ? 1 : 0), written);
    std::printf(
        "%-28s %8.3f ms/round  %s", inPlace[k], 1000.0 * inPlaceSeconds[k] / rounds,
        written.find("objectives") != std::string::npos ? written.substr(written.find("objectives")).c_str() : "\n");
    if (written.find("ERROR") != std::string::npos) std::cout << written;
  }
  std::filesystem::remove(model);
  return 0;
}
