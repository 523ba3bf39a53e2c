// What a callback call of branch and bound sees, and the guard that makes it the calling thread's
// current call: the query and cut functions accept only the callback data of that call.
#pragma once

#include "problem.h"

#include <vector>

namespace sorvo {

// The progress of the search a callback call comes from (minimisation form, no offset).
class SearchView {
public:
  virtual ~SearchView() = default;
  virtual long long nodeCount() const = 0;
  virtual long long openCount() const = 0;
  virtual long long iterations() const = 0;
  virtual bool hasIncumbent() const = 0;
  virtual double incumbent() const = 0;
  // The best bound; beyond 1e50 in absolute value when there is none.
  virtual double bound() const = 0;
};

// A node of the search as callbacks see it.
struct NodeView {
  void* data = nullptr;  // the user data given when the node was made
  long long depth = 0;   // 0 at the root
  long long seqnum = 0;  // the node's sequence number
  double objval = 0;     // the relaxation objective of its parent (problem's sense, offset included)
  double estimate = 0;
};

// A child made by a branch callback: rows over the problem's columns added to its parent's.
struct ChildSpec {
  std::vector<CutRow> rows;
  double estimate = 0;
  void* data = nullptr;
  long long seqnum = 0;
};

// The relaxation of the node a call comes from, handed out as a problem of the environment
// (SVOLgetcallbacknodelp).
class NodeLpSource {
public:
  virtual ~NodeLpSource() = default;
  // A new call begins: what a callback changed in the problem of an earlier call is not kept.
  virtual void newCall() = 0;
  // The node's problem, made on the first request of a call; null when it cannot be made.
  virtual SvoProblem* nodeLp() = 0;
};

// The progress of a simplex run, as its LP callback sees it (the problem's sense, offset included).
struct LpProgress {
  long long iterations = 0;
  double objective = 0;
  double primalInfeasibility = 0;  // sum of the primal infeasibilities
  double dualInfeasibility = 0;    // sum of the dual infeasibilities
  bool primalFeasible = false;
  bool dualFeasible = false;
};

// What the LP callback of one continuous optimisation shares with the copies of the event handler
// that Clp keeps: where it calls, and whether the callback asked to stop.
struct LpCallbackRun {
  SvoEnvironment* env = nullptr;
  const SvoProblem* p = nullptr;
  double dir = 1.0;
  bool aborted = false;
  // Calls the LP callback from the call-site code with the progress; a nonzero answer stops.
  void call(int wherefrom, const LpProgress& progress);
};

struct CallbackCall {
  const SvoProblem* problem = nullptr;
  const SearchView* search = nullptr;   // null: no search data
  double dir = 1.0;                     // 1 minimisation, -1 maximisation
  const double* x = nullptr;            // candidate or relaxation values, problem's columns first
  double objval = 0;                    // objective at x, in the problem's sense
  std::vector<CutRow>* cuts = nullptr;  // where added rows go (null: the call takes none)
  // The nodes the call may ask about: node 0 is the current node of a branch, heuristic,
  // incumbent or solve call; in a node-selection call, node i is open node i. Null: none.
  const std::vector<const NodeView*>* nodes = nullptr;
  // Where a branch call's children go (null outside branch calls), and the sequence counter.
  std::vector<ChildSpec>* children = nullptr;
  long long* sequence = nullptr;
  // The relaxation of the current node (null: the call has none).
  NodeLpSource* nodeLp = nullptr;
  // The simplex run of an LP callback call (null outside one).
  const LpProgress* lp = nullptr;
};

// Makes `call` the current call of this thread while it lives.
class CurrentCall {
public:
  explicit CurrentCall(CallbackCall* call);
  ~CurrentCall();
  CurrentCall(const CurrentCall&) = delete;
  CurrentCall& operator=(const CurrentCall&) = delete;
  // The current call when cbdata is it, else null.
  static CallbackCall* check(void* cbdata);

private:
  CallbackCall* previous_;
};

// The rows of `rows` that x violates by more than tol.
std::vector<CutRow> violatedRows(const std::vector<CutRow>& rows, const double* x, double tol);

// What the callbacks of one branch and bound share: the registered functions, the problem's
// lazy constraints and user cuts, the search they see and whether one of them asked to stop.
struct CallbackRun {
  SvoEnvironment* env = nullptr;
  const SvoProblem* p = nullptr;
  double dir = 1.0;
  double tolerance = 1e-6;
  double integerTolerance = 1e-6;
  const SearchView* search = nullptr;
  int columns = 0;  // of the search's own solver
  bool aborted = false;
  // The callbacks that listen: the environment's (null), or others for a search of the library's
  // own (an empty table: none).
  const CallbackTable* callbacks = nullptr;
  // The node being processed, for the calls made at it (null between nodes and outside the
  // library's own tree).
  NodeLpSource* nodeLp = nullptr;
  // Every row the lazy-constraint callback added in this run: a solution must keep them all,
  // also one that the search kept after a callback asked to stop.
  std::vector<CutRow> lazyAdded;
  // The candidates (the problem's columns) that the lazy-constraint callback let pass: once a
  // callback has stopped the search, no other point is known to keep the rows it would add.
  std::vector<std::vector<double>> lazyPassed;

  const CallbackTable& table() const { return callbacks != nullptr ? *callbacks : env->callbacks; }
  bool hasLazy() const { return !p->lazy.empty() || table().lazy != nullptr; }
  bool hasUserCuts() const { return !p->userCuts.empty() || table().userCut != nullptr; }
  bool controlsSearch() const { return hasLazy() || hasUserCuts(); }

  // A call over x (null: no values) of this run's search.
  CallbackCall call(const double* x) const;
  // The informational and MIP callbacks after a node.
  void afterNode();
  // The informational and MIP callbacks from a call-site code of their own: the cuts of a kind of
  // generator have been made (SVO_CALLBACK_MIP_PROBE and the other cut codes).
  void afterCuts(int wherefrom);
  // The rows x must satisfy: the stored rows it violates, then the rows the callback adds (the
  // lazy-constraint callback sees integral candidates only).
  std::vector<CutRow> cutsAt(const double* x, bool lazy, bool integral);
  // Whether x (the problem's columns) is a candidate the lazy-constraint callback let pass.
  bool lazyPassedAt(const std::vector<double>& x) const;
  // Whether the integer columns of the problem are integral at x.
  bool integralAt(const double* x) const;
};

}  // namespace sorvo
