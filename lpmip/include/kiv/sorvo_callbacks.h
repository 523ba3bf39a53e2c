// Callbacks of the solver object and their store. The library calls back through C functions
// registered per family before an optimisation; the store keeps, for each of 24 callback kinds
// and each solver thread, a list of callback objects and one manager that holds the library's
// context of the current call. An exception raised by a callback never crosses the library: it is
// kept and raised again once the optimisation is over.
#pragma once

#include <string>
#include <vector>

#include "kiv/algorithm.h"
#include "kiv/sorvo.h"
#include "kiv/types.h"
#include "sorvo/svodefs.h"

class KivCallbackManager;
class KivConstraintI;
class KivExtractableArray;
class KivNumArray;
class KivNumExprI;
class KivNumVarI;
class KivSorvoCallbackManager;
class SvoEvaluatorI;

// The root of the solver object's callbacks.
class KivSorvo::CallbackI {
public:
  explicit CallbackI(KivEnvI* env) : env_(env) {}
  // Unregisters a registered callback.
  virtual ~CallbackI();
  CallbackI& operator=(const CallbackI&) = delete;

  // The callback's body.
  virtual void run() = 0;
  // A new callback of the same class and settings, for another solver thread.
  virtual CallbackI* makeClone() const = 0;
  // The kind number (0-23).
  virtual int getKind() const = 0;

  KivEnvI* getEnv() const { return env_; }
  KivCallbackManager* getManager() const { return manager_; }

protected:
  // An unregistered copy (for makeClone).
  CallbackI(const CallbackI& other) : env_(other.env_) {}
  // The manager of the current call; KivWrongUsage outside a call.
  KivCallbackManager* current() const;

private:
  friend class KivSorvoCallbackManager;
  CallbackI* next_ = nullptr;
  KivCallbackManager* manager_ = nullptr;
  KivEnvI* env_;
};

class KivSorvo::OptimizationCallbackI : public KivSorvo::CallbackI {
public:
  using CallbackI::CallbackI;
  // Stops the optimisation after this call; later callbacks of the list do not run for it.
  void abort();
  KivSorvoI* getSolver() const;
};

// Progress of a branch and bound (kind 17).
class KivSorvo::MIPInfoCallbackI : public KivSorvo::OptimizationCallbackI {
public:
  using OptimizationCallbackI::OptimizationCallbackI;
  int getKind() const override { return 17; }
  KivInt getNnodes() const;
  KivInt getNremainingNodes() const;
  KivInt getNiterations() const;
  bool hasIncumbent() const;
  // The incumbent's objective (+-1e75 in the optimisation's direction without one).
  KivNum getIncumbentObjValue() const;
  KivNum getBestObjValue() const;
  KivNum getMIPRelativeGap() const;
  int getThreadNumber() const;

protected:
  KivNum numberInfo(int item) const;
  KivInt countInfo(int item) const;
};

// Called at the same places as the informational callback (kind 5); the node queries serve the
// callbacks that the library calls at nodes (branch, node, incumbent).
class KivSorvo::MIPCallbackI : public KivSorvo::MIPInfoCallbackI {
public:
  // User data attached to a node of the library's tree; the library has it deleted, through this
  // virtual destructor, when it discards the node.
  class NodeData {
  public:
    NodeData() = default;
    NodeData(const NodeData&) = delete;
    NodeData& operator=(const NodeData&) = delete;
    virtual ~NodeData();
    virtual void* reserved() { return nullptr; }
  };

  using MIPInfoCallbackI::MIPInfoCallbackI;
  int getKind() const override { return 5; }
  // The number of nodes the call can ask about (in a node callback: the open nodes).
  KivInt getNodeCount() const;
  // The data of node `node` (null when it has none); node 0 is the current node outside node
  // callbacks.
  NodeData* getNodeData(KivInt node) const;
  NodeData* getCurrentNodeData() const { return getNodeData(0); }
  // The current node's depth: 0 at the root.
  KivInt getCurrentNodeInfo() const;
  // The relaxation objective at the current node.
  KivNum getNodeObjValue() const;
};

// Callbacks that see a node's relaxation or a candidate solution and act on it.
class KivSorvo::ControlCallbackI : public KivSorvo::MIPCallbackI {
public:
  using MIPCallbackI::MIPCallbackI;
  // The value of the variable's column at the candidate or relaxation; not extracted without one.
  KivNum getValue(KivNumVarI* var) const;
  KivNum getObjValue() const;
  // Adds the constraint (a range, or an equality or inequality of linear sides) to the current
  // node: a two-sided range gives two rows, 'L' then 'G'; an equality one 'E' row. A null
  // constraint adds nothing. InvalidCutException for any other constraint or a non-linear one.
  KivConstraintI* addCut(KivConstraintI* constraint, int purgeable);

protected:
  // The node problem of the call: the node's relaxation, which the library makes anew for every
  // call (what the callback changes in it stays in the call). KivWrongUsage when the call has none.
  SVOPROB getNodeProblem() const;
  // Solves the node problem with the library's algorithm `algorithm` (0: its choice); whether it
  // ended optimal.
  bool solveNode(int algorithm) const;
  // The library's status of the node problem's last solve (0 before one).
  int getNodeStatus() const;
  // The variable's value in the node problem's last solution.
  KivNum getNodeSolutionValue(KivNumVarI* var) const;
};

// Called at every integral candidate (kind 23): the constraints it adds must hold for the
// candidate to be accepted.
class KivSorvo::LazyConstraintCallbackI : public KivSorvo::ControlCallbackI {
public:
  using ControlCallbackI::ControlCallbackI;
  int getKind() const override { return 23; }
  KivConstraintI* add(KivConstraintI* constraint) { return addCut(constraint, 0); }
};

// Called at node relaxations (kind 10): the constraints it adds must be valid for every solution.
class KivSorvo::UserCutCallbackI : public KivSorvo::ControlCallbackI {
public:
  using ControlCallbackI::ControlCallbackI;
  int getKind() const override { return 10; }
  KivConstraintI* add(KivConstraintI* constraint, int purgeable = 0) { return addCut(constraint, purgeable); }
};

// Called when a node is to be branched (kind 9); it may make its own children or prune the node.
class KivSorvo::BranchCallbackI : public KivSorvo::ControlCallbackI {
public:
  using ControlCallbackI::ControlCallbackI;
  int getKind() const override { return 9; }
  // One child defined by the constraints (ranges, or equalities or inequalities of linear sides;
  // null elements skipped) added to the current node's, with the estimate and the node data (the
  // library owns it from now on); the child's sequence number. Later callbacks of the list do
  // not run for this call.
  KivInt branchOnConstraints(const KivExtractableArray& constraints, KivNum estimate, NodeData* data);
  // Drops the current node.
  void prune();
};

// Called before the next node is chosen (kind 11); it may choose one of the open nodes.
class KivSorvo::NodeCallbackI : public KivSorvo::MIPCallbackI {
public:
  using MIPCallbackI::MIPCallbackI;
  int getKind() const override { return 11; }
  // Takes open node `node` (0 to getNodeCount() - 1) next.
  void selectNode(KivInt node);
};

// Called with every candidate solution (kind 13); it may reject it.
class KivSorvo::IncumbentCallbackI : public KivSorvo::MIPCallbackI {
public:
  using MIPCallbackI::MIPCallbackI;
  int getKind() const override { return 13; }
  // The value of the expression at the candidate (0 for a null expression).
  KivNum evaluate(KivNumExprI* expression) const;
  KivNum getValue(KivNumVarI* var) const;
  // The candidate does not become a solution (later callbacks of the list still run).
  void reject();
};

// Called at a node whose relaxation is fractional (kind 12): it may look for a solution, by
// solving the node problem under bounds of its own for instance, and offer it to the library.
class KivSorvo::HeuristicCallbackI : public KivSorvo::ControlCallbackI {
public:
  using ControlCallbackI::ControlCallbackI;
  int getKind() const override { return 12; }
  // Bounds of the variable's column in the node problem, for this call only.
  void setBounds(KivNumVarI* var, KivNum lb, KivNum ub);
  void setBounds(const KivExtractableArray& vars, const KivNumArray& lbs, const KivNumArray& ubs);
  // Solves the node problem under the bounds set in this call; whether it ended optimal.
  bool solve(int algorithm = 0) { return solveNode(algorithm); }
  int getStatus() const { return getNodeStatus(); }
  // The variable's value in the solution of the last solve.
  KivNum getSolutionValue(KivNumVarI* var) const { return getNodeSolutionValue(var); }
  // Offers a solution: the given values for the variables, the relaxation's for the other
  // columns, and its objective value (computed from the values when not given). The library
  // checks it against bounds, rows and integrality before it takes it. Later callbacks of the
  // list do not run for this call (each clears the action word, which would drop the offer).
  void setSolution(const KivExtractableArray& vars, const KivNumArray& values);
  void setSolution(const KivExtractableArray& vars, const KivNumArray& values, KivNum objValue);

private:
  void offer(const KivExtractableArray& vars, const KivNumArray& values, const KivNum* objValue);
};

// Called before the relaxation of a node is solved (kind 14): it may solve the node problem itself
// and have the library take that solution as the node's relaxation.
class KivSorvo::SolveCallbackI : public KivSorvo::ControlCallbackI {
public:
  using ControlCallbackI::ControlCallbackI;
  int getKind() const override { return 14; }
  // Solves the node problem; whether it ended optimal.
  bool solve(int algorithm = 0) { return solveNode(algorithm); }
  int getStatus() const { return getNodeStatus(); }
  KivNum getSolutionValue(KivNumVarI* var) const { return getNodeSolutionValue(var); }
  // The library takes the outcome of the last solve (optimal, infeasible or unbounded) for the
  // node instead of solving it; without such an outcome it solves the node itself. Later
  // callbacks of the list do not run for this call.
  void useSolution();
};

// The manager of one kind and thread: the library's context of the current call.
class KivCallbackManager {
public:
  KivCallbackManager(KivSorvoI* solver, int kind) : solver_(solver), kind_(kind) {}
  virtual ~KivCallbackManager();
  KivCallbackManager(const KivCallbackManager&) = delete;
  KivCallbackManager& operator=(const KivCallbackManager&) = delete;

  // Before and after every optimisation, for every thread.
  // The MIP families make their evaluator and delete it again.
  virtual void prepare();
  virtual void release();
  // Runs one callback (the node, heuristic and solve families clear the action word first; the
  // branch, cut, heuristic and solve families fetch the node problem).
  virtual void invoke(KivSorvo::CallbackI* callback);

  // Called by the trampolines before the dispatch.
  void setContext(SVOENV env, void* cbdata, int wherefrom, KivSorvoCallbackManager* store, int* actionWord);
  // The further arguments of the node and incumbent calls (null in the other calls).
  void setNodeArguments(SVOSIZE* selected) { selected_ = selected; }
  void setCandidate(double* values, int* acceptance) {
    candidate_ = values;
    acceptance_ = acceptance;
  }
  // The further arguments of the heuristic call: the objective value, the values and the check
  // flag of the solution offered (null in the other calls).
  void setHeuristicArguments(double* objValue, double* values, int* check) {
    heuristicObjValue_ = objValue;
    heuristicValues_ = values;
    heuristicCheck_ = check;
  }
  double* getHeuristicObjValue() const { return heuristicObjValue_; }
  double* getHeuristicValues() const { return heuristicValues_; }
  int* getHeuristicCheck() const { return heuristicCheck_; }
  // The node problem of the current call, fetched before each callback of the control families
  // (branch, cut, heuristic, solve); null when the call has none.
  SVOPROB getNodeLp() const { return nodeLp_; }
  SVOSIZE* getSelectedNode() const { return selected_; }
  double* getCandidate() const { return candidate_; }
  int* getAcceptance() const { return acceptance_; }
  // The evaluator of candidate values (MIP families; made by prepare, null when none).
  SvoEvaluatorI* getEvaluator() const { return evaluator_; }

  KivSorvoI* getSolver() const { return solver_; }
  int getKind() const { return kind_; }
  SVOENV getLibraryEnv() const { return env_; }
  void* getCallbackData() const { return cbdata_; }
  int getWhereFrom() const { return wherefrom_; }
  int* getActionWord() const { return actionWord_; }
  bool inCall() const { return cbdata_ != nullptr; }
  int result = 0;
  KivInt stop = 0;

private:
  KivSorvoI* solver_;
  int kind_;
  SVOENV env_ = nullptr;
  void* cbdata_ = nullptr;
  int wherefrom_ = 0;
  KivSorvoCallbackManager* store_ = nullptr;
  int* actionWord_ = nullptr;
  SVOSIZE* selected_ = nullptr;
  double* candidate_ = nullptr;
  int* acceptance_ = nullptr;
  double* heuristicObjValue_ = nullptr;
  double* heuristicValues_ = nullptr;
  int* heuristicCheck_ = nullptr;
  SVOPROB nodeLp_ = nullptr;
  SvoEvaluatorI* evaluator_ = nullptr;
};

class KivSorvoCallbackManager {
public:
  static constexpr int KindCount = 24;

  // The store of a solver object: one thread entry, no callbacks.
  explicit KivSorvoCallbackManager(KivSorvoI* solver);
  // Unregisters every callback and deletes every manager.
  ~KivSorvoCallbackManager();
  KivSorvoCallbackManager(const KivSorvoCallbackManager&) = delete;
  KivSorvoCallbackManager& operator=(const KivSorvoCallbackManager&) = delete;

  // Appends the callback to the (kind, thread) list (adding thread entries as needed) and binds it
  // to that entry's manager, made when missing.
  void addCallback(KivSorvo::CallbackI* callback, int kind, int thread);
  void makeManager(int kind, int thread);
  // Unlinks the callback from every kind's thread-0 list and unbinds it.
  void removeCallback(KivSorvo::CallbackI* callback);
  void removeKind(int kind);
  void addThreadSlot();
  int getThreadSlotCount() const;
  // Deletes the callbacks and managers of the last thread entry and drops it.
  void dropLastThreadSlot();

  // Before an optimisation: parameters 1057 and 1058 saved, the library functions registered for
  // the kinds that have callbacks (null for the others), a copy of every callback for every
  // further thread, the managers prepared.
  void install();
  // After an optimisation (also a failed one): parameters restored, managers released, thread
  // copies deleted; a failure saved during the optimisation is raised.
  void uninstall();
  // Runs the list of the manager's entry; what the trampoline returns to the library.
  int dispatch(KivCallbackManager* manager, KivSorvo::CallbackI* list);

  // Whether any kind has a callback at thread 0.
  bool hasCallbacks() const;
  bool hasCallbacks(int kind) const { return !kinds_[kind].empty() && kinds_[kind][0].head != nullptr; }
  // 0 none, 1 modelling-layer failure, 2 solver failure, 3 other failure.
  int getFailureState() const { return failureState_; }
  int getThreadCount() const { return getThreadSlotCount(); }
  KivSorvo::CallbackI* getList(int kind, int thread) const;
  KivCallbackManager* getManager(int kind, int thread) const;
  KivSorvoI* getSolver() const { return solver_; }

private:
  struct Entry {
    KivSorvo::CallbackI* head = nullptr;
    KivCallbackManager* manager = nullptr;
  };
  static void unlink(Entry& entry, KivSorvo::CallbackI* callback);

  std::vector<Entry> kinds_[KindCount];
  KivSorvoI* solver_;
  int saved1057_ = 0;
  int saved1058_ = 0;
  std::string failureMessage_;
  KivInt failureStatus_ = 0;
  int failureState_ = 0;
};

// Evaluates modelling expressions at a vector of column values (the candidate of an incumbent
// callback): a variable's value is the entry of its column.
class SvoEvaluatorI : public KivAlgorithmI {
public:
  explicit SvoEvaluatorI(KivSorvoI* solver);
  void bind(KivSorvoI* solver, const double* values) {
    solver_ = solver;
    values_ = values;
  }
  // Not extracted without a column.
  KivNum getValue(KivNumVarI* var) override;
  // UnknownExtractableException.
  KivNum getValue(KivObjectiveI* objective) override;
  using KivAlgorithmI::getValue;
  KivNum getObjValue() override { return 0; }
  bool extractImpl(KivExtractableI*, void*&) override { return false; }
  bool removeImpl(KivExtractableI*, void*) override { return false; }
  bool changeImpl(KivChange*, void*&, KivExtractableI*) override { return false; }

private:
  KivSorvoI* solver_;
  const double* values_ = nullptr;
};
