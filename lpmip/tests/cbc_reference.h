// An independent reference for the tests of the binding: cbc run on a model written by hand in
// the LP file format, in a directory of its own.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

struct CbcOutcome {
  enum Kind { Optimal, Infeasible, Unbounded, Failed } kind = Failed;
  double objective = std::nan("");
};

// Solves the model text with cbc, given options before its solve; Failed when cbc could not be run
// or said something else. The suffix of the file tells cbc the format (".lp" or ".mps").
inline CbcOutcome cbcSolve(const std::string& model, const std::vector<std::string>& options = {},
                           const std::string& suffix = ".lp") {
  CbcOutcome outcome;
  const char* tmp = std::getenv("TMPDIR");
  std::string dir = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/cbcref_XXXXXX";
  if (mkdtemp(dir.data()) == nullptr) return outcome;
  const std::string lpFile = dir + "/model" + suffix, solFile = dir + "/model.sol";
  std::ofstream(lpFile) << model;
  std::vector<std::string> args = {"/usr/bin/cbc", lpFile};
  args.insert(args.end(), options.begin(), options.end());
  args.insert(args.end(), {"solve", "solu", solFile});
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t child = 0;
  int status = -1;
  const bool ran = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ) == 0 &&
                   waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  posix_spawn_file_actions_destroy(&actions);
  std::string first;
  if (ran) {
    std::ifstream in(solFile);
    std::getline(in, first);
  }
  std::remove(lpFile.c_str());
  std::remove(solFile.c_str());
  rmdir(dir.c_str());
  if (first.rfind("Optimal", 0) == 0) {
    outcome.kind = CbcOutcome::Optimal;
    outcome.objective = std::stod(first.substr(first.rfind(' ') + 1));
  } else if (first.find("nfeasible") != std::string::npos) {
    outcome.kind = CbcOutcome::Infeasible;
  } else if (first.find("nbounded") != std::string::npos) {
    outcome.kind = CbcOutcome::Unbounded;
  }
  return outcome;
}

// cbc on a model as a reference: without its preprocessing, which calls some feasible models
// infeasible (rows that repeat each other, ranged rows over binaries) and hands back for others a
// point that breaks rows or costs more than the optimum it reports; with it only when cbc fails
// without it (it then crashes on some infeasible models).
inline CbcOutcome cbcReferenceSolve(const std::string& model, const std::vector<std::string>& options = {},
                                    const std::string& suffix = ".lp") {
  std::vector<std::string> withoutPreprocessing = options;
  withoutPreprocessing.insert(withoutPreprocessing.end(), {"preprocess", "off"});
  const CbcOutcome outcome = cbcSolve(model, withoutPreprocessing, suffix);
  return outcome.kind == CbcOutcome::Failed ? cbcSolve(model, options, suffix) : outcome;
}

// The LP text with the objective's constant term made the cost of a column "one" fixed at 1: cbc
// forgets an objective constant when its presolve removes every row and column.
inline std::string cbcConstantAsColumn(const std::string& text) {
  std::istringstream in(text);
  std::ostringstream out;
  std::string line;
  bool objective = false, constant = false;
  while (std::getline(in, line)) {
    if (line == "Minimize" || line == "Maximize") objective = true;
    if (line.rfind("Subject To", 0) == 0) objective = false;
    if (objective) {
      // Terms are "sign number name"; a number followed by a sign or the line's end is a constant.
      std::istringstream words(line);
      std::vector<std::string> w;
      for (std::string word; words >> word;) w.push_back(word);
      for (size_t i = 0; i < w.size(); ++i) {
        out << " " << w[i];
        const bool isNumber = !w[i].empty() && (std::isdigit(static_cast<unsigned char>(w[i][0])) || w[i][0] == '.');
        if (isNumber && (i + 1 == w.size() || w[i + 1] == "+" || w[i + 1] == "-")) {
          out << " one";
          constant = true;
        }
      }
      out << "\n";
      continue;
    }
    out << line << "\n";
    if (line == "Bounds" && constant) out << " one = 1\n";
  }
  return out.str();
}
