// Environment of the Sorvo library: parameters, message channels, terminate flag, the problems
// made on it, and the helpers every entry point uses to validate its handles and report failures.
#pragma once

#include "sorvo/sorvo.h"

#include <chrono>
#include <memory>
#include <new>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace sorvo {

enum ChannelKind { kResults = 0, kWarning = 1, kError = 2, kLog = 3 };

class ParamValues;

}  // namespace sorvo

struct SvoChannel {
  SvoEnvironment* env = nullptr;
  sorvo::ChannelKind kind = sorvo::kResults;
  bool own = true;  // the library's own destination (standard output / error, screen param on)
  std::vector<std::pair<void*, SVOMSGFUNC*>> dests;
};

namespace sorvo {

// The callback functions registered on an environment, each with its handle (null: none).
struct CallbackTable {
  SVOCALLBACKFUNC* mip = nullptr;
  void* mipHandle = nullptr;
  SVOCALLBACKFUNC* info = nullptr;
  void* infoHandle = nullptr;
  SVOCONTROLCALLBACKFUNC* lazy = nullptr;
  void* lazyHandle = nullptr;
  SVOCONTROLCALLBACKFUNC* userCut = nullptr;
  void* userCutHandle = nullptr;
  SVOINCUMBENTCALLBACKFUNC* incumbent = nullptr;
  void* incumbentHandle = nullptr;
  SVOBRANCHCALLBACKFUNC* branch = nullptr;
  void* branchHandle = nullptr;
  SVOBRANCHCALLBACKFUNC* branchNoSolution = nullptr;
  void* branchNoSolutionHandle = nullptr;
  SVONODECALLBACKFUNC* node = nullptr;
  void* nodeHandle = nullptr;
  SVOHEURISTICCALLBACKFUNC* heuristic = nullptr;
  void* heuristicHandle = nullptr;
  SVOCONTROLCALLBACKFUNC* solve = nullptr;
  void* solveHandle = nullptr;
  SVODELETENODECALLBACKFUNC* deleteNode = nullptr;
  void* deleteNodeHandle = nullptr;
  SVOCALLBACKFUNC* lp = nullptr;
  void* lpHandle = nullptr;
  // Whether a callback takes over parts of the tree search (branching, node selection,
  // candidate solutions, node relaxations).
  bool controlsTree() const {
    return branch != nullptr || branchNoSolution != nullptr || node != nullptr || heuristic != nullptr ||
           incumbent != nullptr || solve != nullptr;
  }
};

}  // namespace sorvo

struct SvoEnvironment {
  SvoEnvironment();
  ~SvoEnvironment();

  std::unique_ptr<sorvo::ParamValues> params;
  SvoChannel channels[4];
  volatile int* terminate = nullptr;
  std::chrono::steady_clock::time_point opened;
  double ticks = 0;  // deterministic time: iterations and nodes of every optimisation
  std::unordered_set<SvoProblem*> problems;
  std::string version;
  sorvo::CallbackTable callbacks;
  // The distributed-optimisation configuration, as loaded.
  bool hasvmconfig = false;
  std::string vmconfig;
};

namespace sorvo {

// Live environments (a handle is checked against this registry before it is used).
bool isLiveEnv(SVOENV env);
void registerEnv(SVOENV env);
void unregisterEnv(SVOENV env);

// Sends a message to every destination of a channel.
void emit(SvoEnvironment* env, ChannelKind channel, const std::string& message);

// The text of a result code ("Error 1003: Bad argument."), or nullptr when unknown.
const char* errorText(int code);
// The name of a solution status, or nullptr when unknown.
const char* statusText(int stat);

// Reports a failure of an entry point on the error channel (except for size answers) and returns
// the code unchanged.
int report(SVOENV env, int code);

// Whether the terminate flag is set (read atomically).
bool terminateRequested(const SvoEnvironment* env);

// Runs `f` and turns any exception into a result code.
template <class F>
int guarded(F&& f) {
  try {
    return f();
  } catch (const std::bad_alloc&) {
    return SVOERR_NO_MEMORY;
  } catch (...) {
    return SVOERR_SOLVER_FAILED;
  }
}

// Validates the environment and runs `f(env)`, reporting a failure.
template <class F>
int onEnv(SVOENV env, F&& f) {
  if (!isLiveEnv(env)) return SVOERR_NO_ENVIRONMENT;
  return report(env, guarded([&] { return f(*env); }));
}

}  // namespace sorvo
