// Run handles: every optimisation of a solver object runs inside a short-lived handle that
// prepares the object (extraction scope, callbacks, goal-search state, a temporarily changed
// parameter), starts the library's optimiser and undoes every preparation in reverse order when
// it finishes, also when the run fails.
#pragma once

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

// The run state.
class KivAbstractHandle {
public:
  // Saved-state bits.
  static constexpr int CallbacksInstalled = 1;
  static constexpr int GoalSearchBegun = 2;
  static constexpr int ScopeEntered = 4;

  explicit KivAbstractHandle(KivSorvoI* solver) : solver_(solver) {}
  // restoreState; a deleter this handle installed is removed in any case.
  virtual ~KivAbstractHandle();
  KivAbstractHandle(const KivAbstractHandle&) = delete;
  KivAbstractHandle& operator=(const KivAbstractHandle&) = delete;

  // For each bit, in the order 1, 2, 4: callbacks installed, goal search begun, extraction scope.
  virtual void saveState(int flags);
  // The saved parameter set back, then the goal search, the callbacks and the scope undone.
  virtual void restoreState();
  // Records (id, old value) for restoration; returns the count before the call.
  virtual int pushParam(int id, int oldValue);

  int getSavedState() const { return savedState_; }

protected:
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
