// Run handles, the plain solve, the callback store's installation and the goal-search state.
#include "kiv/sorvo_run.h"

#include "kiv/expr_parser.h"
#include "kiv/sorvo_callbacks.h"
#include "sorvo/sorvo.h"

KivSorvo::AsyncHandleI::~AsyncHandleI() = default;
KivSorvo::SolveHandleI::~SolveHandleI() = default;
KivSorvo::PopulateHandleI::~PopulateHandleI() = default;
KivSorvo::RefineConflictHandleI::~RefineConflictHandleI() = default;
KivSorvo::FeasOptHandleI::~FeasOptHandleI() = default;

// ---- run state ---------------------------------------------------------------------------------

KivAbstractHandle::KivAbstractHandle(KivSorvoI* solver) : solver_(solver) { solver->catchUpWithModel(); }

// A handle dropped between start and finish is undone here. After finishRun this repeats nothing,
// because restoreState clears each bit and count as it goes. Exceptions stop here since a
// destructor must not let them out.
KivAbstractHandle::~KivAbstractHandle() {
  try {
    restoreState();
  } catch (...) {
  }
  // Still set only when restoreState threw before it reached its own scope step.
  if (installedDeleter_) {
    installedDeleter_ = false;
    solver_->getEnv()->removeDeleter();
  }
}

void KivAbstractHandle::saveState(int flags) {
  if ((flags & CallbacksInstalled) != 0) {
    // The optimisation proper, during which the callbacks run.
    solver_->beginRun();
    // The bit is not set yet, so restoreState would not undo beginRun. If install throws, running_
    // must be cleared here, or later runs on this solver would be refused.
    try {
      solver_->getCallbackManager()->install();
    } catch (...) {
      solver_->endRun();
      throw;
    }
    savedState_ |= CallbacksInstalled;
  }
  if ((flags & GoalSearchBegun) != 0) {
    solver_->beginGoalSearch(saved2070_, saved1001_);
    savedState_ |= GoalSearchBegun;
  }
  if ((flags & ScopeEntered) != 0) {
    scopeSolver_ = solver_;
    // A deleter that is already present belongs to someone else, so only one installed here is
    // noted for removal.
    if (solver_->getEnv()->getDeleter() == nullptr) installedDeleter_ = solver_->installEmptyDeleter();
    savedState_ |= ScopeEntered;
  }
}

// Undoes the steps in the reverse of the order in which KivSolve::start takes them: parameter,
// goal search, callbacks, scope. Each bit is cleared before its undo call, so a call that throws
// is not tried again by the destructor.
void KivAbstractHandle::restoreState() {
  while (paramCount_ > 0) {
    --paramCount_;
    (void)SVOLsetintparam(solver_->getSorvoEnv(), paramId_, paramOldValue_);
  }
  if ((savedState_ & GoalSearchBegun) != 0) {
    savedState_ &= ~GoalSearchBegun;
    solver_->endGoalSearch(saved2070_, saved1001_);
  }
  if ((savedState_ & CallbacksInstalled) != 0) {
    savedState_ &= ~CallbacksInstalled;
    solver_->endRun();
    solver_->getCallbackManager()->uninstall();
  }
  if ((savedState_ & ScopeEntered) != 0) {
    savedState_ &= ~ScopeEntered;
    if (installedDeleter_) {
      installedDeleter_ = false;
      solver_->getEnv()->removeDeleter();
    }
  }
}

// State is restored and the status stored before a start error is raised, so the solver object is
// consistent when the caller catches it. The return value is the library's raw code: a raw 101 is
// returned as 101 although storeStatus keeps it as 1.
int KivAbstractHandle::finishRun(int startStatus) {
  restoreState();
  solver_->storeStatus();
  if (startStatus != 0) solver_->raiseError(startStatus);
  return SVOLgetstat(solver_->getSorvoEnv(), solver_->getSorvoProblem());
}

// There is a single slot, so a run may push one parameter. The caller sets the new value itself
// and passes the old one, which restoreState writes back. The result is the number of entries held
// before.
int KivAbstractHandle::pushParam(int id, int oldValue) {
  int before = paramCount_;
  paramId_ = id;
  paramOldValue_ = oldValue;
  paramCount_ = 1;
  return before;
}

// ---- plain solve -------------------------------------------------------------------------------------

KivSolve::~KivSolve() = default;

// Brings the library's problem up to date, then picks the optimiser by problem type. The library's
// return code is kept in status_ and not raised, so that finish can restore the state first.
void KivSolve::start() {
  SVOENV env = solver_->getSorvoEnv();
  SVOPROB lp = solver_->getSorvoProblem();
  bool distributed = solver_->hasVMConfig();
  // Tested before the first saveState, while there is nothing to undo.
  if (distributed && solver_->getDistributedFunction() == nullptr)
    throw KivSorvo::Exception("Distributed parallel MIP not supported for this environment", SVOERR_DISTRIBUTED);
  saveState(ScopeEntered);
  solver_->invalidateResults();
  // Forced, so that cached model changes reach the library's problem even when eagerFlush_ is off;
  // the type read below depends on them.
  solver_->refreshStatus(true);
  saveState(CallbacksInstalled);
  solver_->setProblemType();
  // The extraction's scratch lists are not needed while the optimiser holds the problem.
  if (KivExprParser* parser = solver_->getExprParser()) parser->releaseBuffers();
  problemType_ = SVOLgetprobtype(env, lp);
  switch (problemType_) {
    case 1:
    case 7:
    case 11:
      // Only these types use the goal search and the distributed function. The others are solved
      // by the local optimisers even with a VM configuration.
      saveState(GoalSearchBegun);
      status_ = distributed ? solver_->getDistributedFunction()(env, lp) : SVOLmipopt(env, lp);
      break;
    case 10:
      (void)SVOLgetintparam(env, 1062, &rootAlgorithm_);
      // Values 0 and 4 of parameter 1062 go to SVOLhybbaropt; another value, such as 2, goes to
      // SVOLqpopt.
      status_ = (rootAlgorithm_ != 0 && rootAlgorithm_ != 4) ? SVOLqpopt(env, lp) : SVOLhybbaropt(env, lp, -1);
      break;
    case 5:
    case 8: {
      int qpAlgorithm = 0;
      (void)SVOLgetintparam(env, 1062, &rootAlgorithm_);
      (void)SVOLgetintparam(env, 1063, &qpAlgorithm);
      // For this one value, parameter 1063 takes the setting of 1077 during the run. The old value
      // was read beforehand and is pushed for restoreState to put back.
      if (rootAlgorithm_ == 5) {
        int sifting = 0;
        (void)SVOLgetintparam(env, 1077, &sifting);
        (void)SVOLsetintparam(env, 1063, sifting);
        pushParam(1063, qpAlgorithm);
      }
      status_ = SVOLqpopt(env, lp);
      break;
    }
    default:
      status_ = SVOLlpopt(env, lp);
      break;
  }
}

KivBool KivSolve::finish() {
  finishRun(status_);
  result_ = solver_->isPrimalFeasible() ? 1 : 0;
  return result_;
}

bool KivSorvoI::solve() {
  // If start or finish throws, the handle's destructor restores the solver.
  KivSolve handle(this);
  handle.start();
  return handle.finish() != 0;
}

// ---- populate ---------------------------------------------------------------------------------------

KivPopulate::~KivPopulate() = default;

// Same preparation as KivSolve::start, but without a choice by problem type: the goal search is
// begun in each case.
void KivPopulate::start() {
  saveState(ScopeEntered);
  solver_->invalidateResults();
  solver_->refreshStatus(true);
  saveState(CallbacksInstalled);
  solver_->setProblemType();
  if (KivExprParser* parser = solver_->getExprParser()) parser->releaseBuffers();
  saveState(GoalSearchBegun);
  status_ = SVOLpopulate(solver_->getSorvoEnv(), solver_->getSorvoProblem());
}

KivBool KivPopulate::finish() {
  finishRun(status_);
  result_ = solver_->isPrimalFeasible() ? 1 : 0;
  return result_;
}

void KivSorvoI::beginRun() {
  if (running_) throw KivWrongUsage("The solver cannot start an optimisation from a callback of its own.");
  running_ = true;
}

void KivSorvoI::catchUpWithModel() {
  // The handle constructor calls this first, so a nested run from a callback is refused before it
  // can extract the model again under the running optimiser.
  if (running_) throw KivWrongUsage("The solver cannot start an optimisation from a callback of its own.");
  if (!modelBehind_) return;
  // A change refused during the last run: the model as it is now.
  modelBehind_ = false;
  if (model_ != nullptr) extract(model_);
}

void KivSorvoI::endRun() { running_ = false; }

void KivSorvoI::checkEndable() const {
  if (running_) throw KivWrongUsage("The solver cannot be ended from a callback of its own optimisation.");
}

KivBool KivSorvoI::populate() {
  KivPopulate handle(this);
  handle.start();
  return handle.finish();
}

// ---- asynchronous solve ------------------------------------------------------------------------------

KivAsyncSolve::KivAsyncSolve(KivSorvoI* solver) : solver_(solver) {
  // The flag is registered before the thread starts, so end can stop the run from its beginning.
  // The library keeps the address of a member, so this handle must outlive the run.
  solver_->check(SVOLsetterminate(solver_->getSorvoEnv(), &stopFlag_));
  thread_ = std::thread([this] {
    // An exception leaving a thread function would terminate the program; it is kept for wait to
    // rethrow.
    try {
      result_ = solver_->solve() ? 1 : 0;
    } catch (...) {
      failure_ = std::current_exception();
    }
    // Set last, so whoever sees it true also sees result_ and failure_ complete.
    done_.store(true);
  });
}

KivAsyncSolve::~KivAsyncSolve() {
  // Destroying a std::thread that is still joinable would terminate the program.
  if (thread_.joinable()) end();
}

// Does nothing on a second call. The solver's own terminator flag, or none, is registered again
// only once the thread has ended and stopFlag_ is no longer needed.
void KivAsyncSolve::join() {
  if (!thread_.joinable()) return;
  thread_.join();
  KivSorvoTerminator* terminator = solver_->getTerminator();
  (void)SVOLsetterminate(solver_->getSorvoEnv(), terminator != nullptr ? terminator->getFlagAddress() : nullptr);
}

KivBool KivAsyncSolve::wait() {
  join();
  if (failure_) {
    std::exception_ptr failure = failure_;
    // Cleared before the rethrow, so a failure is reported once; a later wait returns result_.
    failure_ = nullptr;
    std::rethrow_exception(failure);
  }
  return result_;
}

void KivAsyncSolve::end() {
  // The flag is a plain int because the library takes its address; the atomic reference makes this
  // write from another thread well defined.
  if (thread_.joinable()) std::atomic_ref<int>(stopFlag_).store(1);
  join();
  failure_ = nullptr;
}

// The caller owns the returned handle.
KivSorvo::SolveHandleI* KivSorvoI::solveAsync() { return new KivAsyncSolve(this); }

// ---- distributed configuration --------------------------------------------------------------------

bool KivSorvoI::hasVMConfig() {
  int flag = 0;
  check(SVOEhasvmconfig(svoEnv_, &flag));
  return flag != 0;
}

void KivSorvoI::setVMConfig(const char* file, int (*read)(SVOENV, const char*), KivSorvoReleaseFunction release,
                            KivSorvoDistributedFunction distributed) {
  // If reading fails, check raises and the earlier release and distributed functions stay in
  // place.
  check(read(svoEnv_, file));
  releaseVM_ = release;
  distributed_ = distributed;
}

int KivSorvoI::delVMConfig() { return releaseVM_ != nullptr ? releaseVM_(svoEnv_) : 0; }
