// Run handles: every optimisation of a solver object runs inside a short-lived handle that
// prepares the object (extraction scope, callbacks, goal-search state, a temporarily changed
// parameter), starts the library's optimiser and undoes every preparation in reverse order when
// it finishes, also when the run fails.
#pragma once

#include <atomic>
#include <exception>
#include <thread>
#include <vector>

#include "kiv/sorvo.h"
#include "kiv/types.h"

class KivSorvo::AsyncHandleI {
public:
  virtual ~AsyncHandleI();
  // Ends the run and answers its result.
  virtual KivBool finish() = 0;
};

class KivSorvo::SolveHandleI : public KivSorvo::AsyncHandleI {
public:
  ~SolveHandleI() override;
};

class KivSorvo::PopulateHandleI : public KivSorvo::AsyncHandleI {
public:
  ~PopulateHandleI() override;
};

class KivSorvo::RefineConflictHandleI : public KivSorvo::AsyncHandleI {
public:
  ~RefineConflictHandleI() override;
};

class KivSorvo::FeasOptHandleI : public KivSorvo::AsyncHandleI {
public:
  ~FeasOptHandleI() override;
};

// The run state.
class KivAbstractHandle {
public:
  // Saved-state bits.
  static constexpr int CallbacksInstalled = 1;
  static constexpr int GoalSearchBegun = 2;
  static constexpr int ScopeEntered = 4;

  // KivWrongUsage inside a run of the solver object (from one of its callbacks); takes the model
  // anew when a change was refused during the last run (KivSorvoI::catchUpWithModel).
  explicit KivAbstractHandle(KivSorvoI* solver);
  // restoreState; a deleter this handle installed is removed in any case.
  virtual ~KivAbstractHandle();
  KivAbstractHandle(const KivAbstractHandle&) = delete;
  KivAbstractHandle& operator=(const KivAbstractHandle&) = delete;

  // For each bit, in the order 1, 2, 4: callbacks installed, goal search begun, extraction scope.
  // The solver object runs while its callbacks are installed (KivSorvoI::beginRun).
  virtual void saveState(int flags);
  // The saved parameter set back, then the goal search, the callbacks and the scope undone.
  virtual void restoreState();
  // Records (id, old value) for restoration; returns the count before the call.
  virtual int pushParam(int id, int oldValue);

  int getSavedState() const { return savedState_; }

protected:
  // The end every finish but the conflict refinement's shares: the preparations undone, the
  // library's status stored on the solver object, the start's error raised. Answers the library's
  // status.
  int finishRun(int startStatus);

  int savedState_ = 0;
  int paramId_ = 0;
  int paramOldValue_ = 0;
  int paramCount_ = 0;
  KivInt saved2070_ = -1;
  int saved1001_ = -1;
  KivSorvoI* solver_;
  KivSorvoI* scopeSolver_ = nullptr;
  bool installedDeleter_ = false;
};

// The plain solve.
class KivSolve : public KivSorvo::SolveHandleI, public KivAbstractHandle {
public:
  explicit KivSolve(KivSorvoI* solver) : KivAbstractHandle(solver) {}
  ~KivSolve() override;
  // Prepares the object and runs the optimiser chosen by the problem type.
  void start();
  // Undoes the preparations, stores the status, raises the optimiser's error; true when a
  // primal-feasible solution exists.
  KivBool finish() override;
  int getProblemType() const { return problemType_; }

private:
  int status_ = 0;
  KivBool result_ = 0;
  int problemType_ = 0;
  int rootAlgorithm_ = 0;
};

// Populate: fills the solution pool.
class KivPopulate : public KivSorvo::PopulateHandleI, public KivAbstractHandle {
public:
  explicit KivPopulate(KivSorvoI* solver) : KivAbstractHandle(solver) {}
  ~KivPopulate() override;
  void start();
  // As the plain solve's finish.
  KivBool finish() override;

private:
  int status_ = 0;
  KivBool result_ = 0;
};

// Conflict refinement over groups, one per constraint, ordered by constraint id.
class KivRefineConflict : public KivSorvo::RefineConflictHandleI, public KivAbstractHandle {
public:
  explicit KivRefineConflict(KivSorvoI* solver) : KivAbstractHandle(solver) {}
  ~KivRefineConflict() override;
  // Null constraints are skipped; group g is the constraint with the g-th smallest id.
  void start(const std::vector<KivExtractableI*>& constraints, const std::vector<KivNum>& preferences);
  // True unless the problem with every group is feasible; the solver object's status is kept.
  KivBool finish() override;

private:
  int status_ = 0;
  KivBool result_ = 0;
};

// Feasibility relaxation over groups, one per constraint.
class KivFeasOptExt : public KivSorvo::FeasOptHandleI, public KivAbstractHandle {
public:
  explicit KivFeasOptExt(KivSorvoI* solver) : KivAbstractHandle(solver) {}
  ~KivFeasOptExt() override;
  void start(const std::vector<KivExtractableI*>& constraints, const std::vector<KivNum>& preferences);
  // True when the library's status is one of a relaxed or feasible outcome.
  KivBool finish() override;

private:
  int status_ = 0;
  KivBool result_ = 0;
};

// Feasibility relaxation over the sides of ranges and the bounds of variables.
class KivEFeasOpt : public KivSorvo::FeasOptHandleI, public KivAbstractHandle {
public:
  explicit KivEFeasOpt(KivSorvoI* solver) : KivAbstractHandle(solver) {}
  ~KivEFeasOpt() override;
  void start(const KivSorvoI::FeasOptSides& ranges, const KivSorvoI::FeasOptSides& variables);
  // As the relaxation over groups.
  KivBool finish() override;

private:
  int status_ = 0;
  KivBool result_ = 0;
};

// Whether a library status ends a feasibility relaxation with a relaxed (or feasible) point.
bool KivSorvoIsFeasOptSuccess(int status);

// A plain solve on a thread of its own. While it runs, the run has a terminate flag of its own
// (the solver object's terminator, if any, takes over again afterwards); nothing but this handle
// may use the solver object.
class KivAsyncSolve : public KivSorvo::SolveHandleI {
public:
  // Starts the run.
  explicit KivAsyncSolve(KivSorvoI* solver);
  // Ends a run that is still going.
  ~KivAsyncSolve() override;
  KivAsyncSolve(const KivAsyncSolve&) = delete;
  KivAsyncSolve& operator=(const KivAsyncSolve&) = delete;

  // Whether the run is over (never blocks).
  bool test() const { return done_.load(); }
  // Waits for the end of the run, raises its failure (once) and answers its result.
  KivBool wait();
  // Asks the run to stop at its next check and waits for it; a failure of the run is dropped.
  void end();
  // The same as wait.
  KivBool finish() override { return wait(); }

private:
  void join();

  KivSorvoI* solver_;
  alignas(std::atomic_ref<int>::required_alignment) int stopFlag_ = 0;
  std::atomic<bool> done_{false};
  KivBool result_ = 0;
  std::exception_ptr failure_;
  std::thread thread_;
};
