// An independent reference for the tests of the binding: cbc (and glpsol where cbc fails) run on a
// model written by hand in the LP file format, in a directory of its own.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <numeric>
#include <set>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

struct CbcOutcome {
  enum Kind { Optimal, Infeasible, Unbounded, Failed } kind = Failed;
  double objective = std::nan("");
};

// Runs the program of args[0] quietly in a directory of its own on the model text, written there
// as model<suffix> (args name it "{model}"), and returns the first lines of its answer file
// ("{answer}"), empty when it could not be run or failed; `output`, when given, receives what it
// printed.
inline std::vector<std::string> referenceRun(std::vector<std::string> args, const std::string& model,
                                             const std::string& suffix, size_t lines, std::string* output = nullptr) {
  std::vector<std::string> answer;
  const char* tmp = std::getenv("TMPDIR");
  std::string dir = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/cbcref_XXXXXX";
  if (mkdtemp(dir.data()) == nullptr) return answer;
  const std::string modelFile = dir + "/model" + suffix, answerFile = dir + "/model.sol",
                    outputFile = dir + "/model.out";
  std::ofstream(modelFile) << model;
  for (std::string& a : args) {
    if (a == "{model}") a = modelFile;
    if (a == "{answer}") a = answerFile;
  }
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, output != nullptr ? outputFile.c_str() : "/dev/null",
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t child = 0;
  int status = -1;
  // A reference that runs past ReferenceSeconds has no answer: cbc and glpsol both searched without
  // end over a row of integer columns that no integer point meets (-2 c4 - 3 c5 = 10.204...).
  constexpr int ReferenceSeconds = 300;
  bool ended = false;
  if (posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
    const timespec pause{0, 10'000'000};
    for (int waited = 0; !ended && waited < ReferenceSeconds * 100; ++waited) {
      ended = waitpid(child, &status, WNOHANG) == child;
      if (!ended) nanosleep(&pause, nullptr);
    }
    if (!ended) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
    }
  }
  const bool ran = ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  posix_spawn_file_actions_destroy(&actions);
  if (ran) {
    std::ifstream in(answerFile);
    for (std::string line; answer.size() < lines && std::getline(in, line);) answer.push_back(line);
  }
  if (output != nullptr) {
    std::stringstream printed;
    printed << std::ifstream(outputFile).rdbuf();
    *output = printed.str();
    std::remove(outputFile.c_str());
  }
  std::remove(modelFile.c_str());
  std::remove(answerFile.c_str());
  rmdir(dir.c_str());
  return answer;
}

// Solves the model text with cbc, given options before its solve; Failed when cbc could not be run
// or said something else. The suffix of the file tells cbc the format (".lp" or ".mps").
inline CbcOutcome cbcSolve(const std::string& model, const std::vector<std::string>& options = {},
                           const std::string& suffix = ".lp") {
  CbcOutcome outcome;
  std::vector<std::string> args = {"/usr/bin/cbc", "{model}"};
  args.insert(args.end(), options.begin(), options.end());
  args.insert(args.end(), {"solve", "solu", "{answer}"});
  std::string printed;
  const std::vector<std::string> answer = referenceRun(args, model, suffix, 1, &printed);
  const std::string first = answer.empty() ? std::string() : answer[0];
  if (first.rfind("Optimal", 0) == 0) {
    outcome.kind = CbcOutcome::Optimal;
    outcome.objective = std::stod(first.substr(first.rfind(' ') + 1));
    // The answer file's objective is that of the point as cbc writes it, its integer columns
    // rounded: far out, the rounding breaks an equality by a unit of the last place, which costs
    // the objective more than the tolerance (free integers at 1.2e10 in 0.5 c10 - 0.5 c4 - 2 c6 ==
    // -8.3575...: 1.56987562 written for the 1.56987367 found, seed 906192). The objective cbc
    // printed is that of the point it found.
    const std::string label = "Objective value:";
    if (const size_t at = printed.rfind(label); at != std::string::npos)
      outcome.objective = std::stod(printed.substr(at + label.size()));
  } else if (first.find("nfeasible") != std::string::npos) {
    outcome.kind = CbcOutcome::Infeasible;
  } else if (first.find("nbounded") != std::string::npos) {
    outcome.kind = CbcOutcome::Unbounded;
  }
  return outcome;
}

// glpsol's answer on a model text in the LP format (without its presolver, which leaves the
// status of an infeasible LP undefined): optimal with the objective, infeasible, or Failed (also
// when it runs out of the seconds given, 0 for no limit, and when its point breaks the model).
inline CbcOutcome glpsolSolve(const std::string& model, int seconds = 0) {
  CbcOutcome outcome;
  std::vector<std::string> args = {"/usr/bin/glpsol", "--nopresol", "--lp", "{model}", "-o", "{answer}"};
  if (seconds > 0) args.insert(args.end(), {"--tmlim", std::to_string(seconds)});
  const std::vector<std::string> answer = referenceRun(args, model, ".lp", std::numeric_limits<size_t>::max());
  std::string status, objective;
  bool breaks = false;
  for (const std::string& line : answer) {
    if (line.rfind("Status:", 0) == 0) status = line;
    if (line.rfind("Objective:", 0) == 0) objective = line;
    // Its own check of the point: glpsol's MIP preprocessing has called points optimal that break
    // a row. (It prints the same for the empty point of a problem it found infeasible.)
    if (line.find("SOLUTION IS INFEASIBLE") != std::string::npos) breaks = true;
  }
  if (status.find("OPTIMAL") != std::string::npos && objective.find('=') != std::string::npos) {
    if (breaks) return outcome;
    outcome.kind = CbcOutcome::Optimal;
    outcome.objective = std::stod(objective.substr(objective.find('=') + 1));
  } else if (status.find("EMPTY") != std::string::npos || status.find("INFEASIBLE") != std::string::npos) {
    outcome.kind = CbcOutcome::Infeasible;
  }
  return outcome;
}

// cbc on a model as a reference: without its preprocessing, which calls some feasible models
// infeasible (rows that repeat each other, ranged rows over binaries) and hands back for others a
// point that breaks rows or costs more than the optimum it reports. Where cbc fails without it
// (it crashes on some models then), glpsol answers an LP text, and cbc with its preprocessing
// what glpsol does not answer.
inline CbcOutcome cbcReferenceSolve(const std::string& model, const std::vector<std::string>& options = {},
                                    const std::string& suffix = ".lp") {
  std::vector<std::string> withoutPreprocessing = options;
  withoutPreprocessing.insert(withoutPreprocessing.end(), {"preprocess", "off"});
  const CbcOutcome outcome = cbcSolve(model, withoutPreprocessing, suffix);
  if (outcome.kind != CbcOutcome::Failed) return outcome;
  if (suffix == ".lp" && options.empty()) {
    const CbcOutcome glpsol = glpsolSolve(model);
    if (glpsol.kind != CbcOutcome::Failed) return glpsol;
  }
  return cbcSolve(model, options, suffix);
}

// The reference answer on a model whose LP text text(feasibilityOnly, box) gives, with its
// objective or without, and with the bounds of its columns cut to [-box, box] (an infinite box
// leaves them). cbc's word where it finds an optimum within 1e8; but cbc calls some unbounded models
// infeasible and some infeasible ones unbounded: the model is infeasible when its feasibility
// problem is, by cbc and by glpsol in a box of 1e4 (glpsol finding no point there in 20 seconds
// agrees); otherwise it is solved in two boxes: unbounded when the optima differ, else the optimum
// is theirs (Failed when a box has none).
// Whether an equality row of the LP text (one line, "name: sign number column ... = side") holds
// integer columns with integer coefficients only and a side that no integer point meets (a side off
// every multiple of the coefficients' greatest common divisor): the model has no solution. cbc and
// glpsol search such a row without end where its columns are unbounded.
inline bool rowWithoutIntegerPoint(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> lines;
  std::set<std::string> integers;
  bool inIntegers = false;
  for (std::string line; std::getline(in, line);) {
    if (line == "Generals" || line == "Binaries") {
      inIntegers = true;
      continue;
    }
    if (line == "End" || line == "Bounds" || line == "Subject To") inIntegers = false;
    if (inIntegers) {
      std::istringstream words(line);
      for (std::string w; words >> w;) integers.insert(w);
    } else {
      lines.push_back(line);
    }
  }
  for (const std::string& line : lines) {
    const size_t colon = line.find(':'), equal = line.find(" = ");
    if (colon == std::string::npos || equal == std::string::npos || line.find('<') != std::string::npos ||
        line.find('>') != std::string::npos)
      continue;
    std::istringstream words(line.substr(colon + 1, equal - colon - 1));
    std::vector<std::string> w;
    for (std::string word; words >> word;) w.push_back(word);
    if (w.empty() || w.size() % 3 != 0) continue;
    // A number that is the whole word, or none.
    const auto number = [](const std::string& word, double& value) {
      char* end = nullptr;
      value = std::strtod(word.c_str(), &end);
      return !word.empty() && end == word.c_str() + word.size();
    };
    long long divisor = 0;
    bool integral = true;
    for (size_t i = 0; i + 2 < w.size() && integral; i += 3) {
      double a = 0;
      integral = (w[i] == "+" || w[i] == "-") && number(w[i + 1], a) && integers.count(w[i + 2]) &&
                 a == std::floor(a) && std::fabs(a) < 1e9;
      if (integral) divisor = std::gcd(divisor, static_cast<long long>(std::fabs(a)));
    }
    std::istringstream rest(line.substr(equal + 3));
    std::string sideWord, more;
    rest >> sideWord;
    double side = 0;
    if (!integral || divisor == 0 || !number(sideWord, side) || rest >> more) continue;
    side /= static_cast<double>(divisor);
    if (std::fabs(side) < 1e9 && std::fabs(side - std::round(side)) > 1e-6) return true;
  }
  return false;
}

template <class Text>
CbcOutcome classifiedReference(const Text& text) {
  const double none = std::numeric_limits<double>::infinity();
  if (rowWithoutIntegerPoint(text(true, none))) return {CbcOutcome::Infeasible};
  const CbcOutcome expected = cbcReferenceSolve(text(false, none));
  // cbc answers some unbounded problems with a point far out, near its artificial bound (an optimum
  // of -31878187499.5 where the objective falls without end over small numbers, seed 980526): an
  // optimum beyond 1e8 is classified in the boxes too.
  const bool farOut = expected.kind == CbcOutcome::Optimal && std::fabs(expected.objective) > 1e8;
  if (expected.kind != CbcOutcome::Unbounded && expected.kind != CbcOutcome::Infeasible && !farOut) return expected;
  if (cbcReferenceSolve(text(true, none)).kind == CbcOutcome::Infeasible &&
      glpsolSolve(text(true, 1e4), 20).kind != CbcOutcome::Optimal)
    return {CbcOutcome::Infeasible};
  const CbcOutcome small = cbcReferenceSolve(text(false, 1e4)), large = cbcReferenceSolve(text(false, 1e5));
  if (small.kind != CbcOutcome::Optimal || large.kind != CbcOutcome::Optimal) return {CbcOutcome::Failed};
  if (std::fabs(small.objective - large.objective) > 1e-6 * std::max(1.0, std::fabs(large.objective)))
    return {CbcOutcome::Unbounded};
  return small;
}

// The LP text without the rows whose side is the writer's infinity (1e+30), which hold nothing:
// cbc takes some such rows for binding ones (-9.5 for -10, seed 902537; 2 for -18, seed 906375)
// and glpsol gave up on one ("INTEGER UNDEFINED").
inline std::string withoutFreeRows(const std::string& text) {
  std::istringstream in(text);
  std::ostringstream out;
  for (std::string line; std::getline(in, line);) {
    const auto endsWith = [&](const std::string& tail) {
      return line.size() >= tail.size() && line.compare(line.size() - tail.size(), tail.size(), tail) == 0;
    };
    if (endsWith("<= 1e+30") || endsWith(">= -1e+30")) continue;
    out << line << "\n";
  }
  return out.str();
}

// The LP text with the objective's constant term made the cost of a column "one" fixed at 1: cbc
// forgets an objective constant when its presolve removes every row and column.
inline std::string cbcConstantAsColumn(const std::string& text) {
  std::istringstream in(text);
  std::ostringstream out;
  std::string line;
  bool objective = false, constant = false;
  while (std::getline(in, line)) {
    if (line == "Minimize" || line == "Maximize") {
      // The section's head as it is (glpsol's reader takes no blank before it).
      objective = true;
      out << line << "\n";
      continue;
    }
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
