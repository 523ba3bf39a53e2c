/*
 * Builds the goals a search executes and the limits that can stop it. Executing a goal either does
 * its work, pushes further goals on the manager, returns another goal to run, or fails. Larger
 * goals are made from small ones: a limited search is a labelled choice around a conjunction that
 * activates the limit first. The limit then watches solutions, choice points and backtracks, and
 * when it is reached it fails with itself as the label, which leads back to that choice.
 */
#include <cmath>
#include <limits>
#include <ostream>

#include "zovp/kernel/constraint.h"
#include "zovp/kernel/kernel_goals.h"
#include "zovp/kernel/kernel_tables.h"
#include "zovp/kernel/manager.h"
#include "zovp/kernel/search.h"

namespace {
class AndI : public ZovKSRGoalI {
public:
  AndI(ZovManagerI* m, ZovKSRGoalI* g1, ZovKSRGoalI* g2) : ZovKSRGoalI(m), g1_(g1), g2_(g2) {}
  ZovKSRGoalI* execute() override {
    // Pushed in reverse: g1_ goes on last and is therefore taken first. A null side is skipped.
    if (g2_) manager_->pushGoal(g2_);
    if (g1_) manager_->pushGoal(g1_);
    return nullptr;
  }
  void display(std::ostream& os) const override {
    os << "(";
    if (g1_) os << *g1_;
    os << " && ";
    if (g2_) os << *g2_;
    os << ") ";
  }

private:
  ZovKSRGoalI* g1_;
  ZovKSRGoalI* g2_;
};

template <class Action>
ZovKSRGoalI* makeSimpleGoal(ZovManagerI* m, const char* text, Action action) {
  return ZovMakeActionGoal(m, text, action);
}

// The manager's own fail goal fails without being counted, while other instances count as ordinary
// failures. Neither call returns, which is why execute has no return value.
class FailI : public ZovKSRGoalI {
public:
  FailI(ZovManagerI* m, ZovKSRGoalI* report) : ZovKSRGoalI(m), report_(report) {}
  ZovKSRGoalI* execute() override {
    if (this == manager_->getFailGoal()) manager_->failUncounted(report_);
    manager_->fail(report_);
  }

protected:
  const char* getClassText() const override { return "ZovGoalFailAux"; }

private:
  ZovKSRGoalI* report_;
};

class OnceI : public ZovKSRGoalI {
public:
  OnceI(ZovKSRGoalI* goal) : ZovKSRGoalI(goal->getManager()), goal_(goal) {}
  ZovKSRGoalI* execute() override {
    // Runs the goal in a nested search and takes its first solution. The search is ended on both
    // outcomes, before a missing solution is turned into a failure of the outer one.
    ZovKSRSearchI* s = manager_->startNewSearch(goal_);
    bool found = s->next();
    s->end();
    if (!found) manager_->fail();
    return nullptr;
  }

protected:
  const char* getClassText() const override { return "ZovOnceAux"; }

private:
  ZovKSRGoalI* goal_;
};

// Wraps a goal in a choice whose left branch runs it under the limit and whose right branch fails
// at once. The choice is labelled with limit_, the same pointer check() passes to failUncounted,
// so reaching the limit gives up this choice and not the search around it.
class LimitSearchI : public ZovKSRGoalI {
public:
  LimitSearchI(ZovKSRGoalI* goal, ZovKSRSearchLimitI* limit)
      : ZovKSRGoalI(goal->getManager()), goal_(goal), limit_(limit) {}
  ZovKSRGoalI* execute() override {
    ZovManagerI* m = manager_;
    // The choice built below serves the limit and is no decision of the search, so one choice
    // point is taken off here and one branch by the first goal inside.
    m->removeChoicePoint();
    ZovKSRGoalI* inner = ZovAnd(ZovInternalDecrBranches(m), ZovAnd(ZovActivateLimit(m, limit_), goal_));
    // Deactivation follows the choice, so it runs once the inner goal has succeeded and the limit
    // does not go on stopping the goals after it.
    return ZovAnd(ZovOrWithLabel(inner, m->getFailGoal(), limit_), ZovDeactivateLimit(m, limit_));
  }

protected:
  const char* getClassText() const override { return "ZovKSRLimitSearchI"; }

private:
  ZovKSRGoalI* goal_;
  ZovKSRSearchLimitI* limit_;
};

class GoalFromDemonI : public ZovKSRGoalI {
public:
  explicit GoalFromDemonI(ZovKSRDemonI* d) : ZovKSRGoalI(d->getManager()), demon_(d) {}
  ZovKSRGoalI* execute() override {
    // Calls propagate directly, so the demon's inactive test and stamp update in run are not
    // applied.
    demon_->propagate();
    return nullptr;
  }
  void display(std::ostream& os) const override {
    if (getName())
      os << getName();
    else
      os << *demon_;
  }

private:
  ZovKSRDemonI* demon_;
};
}  // namespace

ZovKSRReversibleGoalI::ZovKSRReversibleGoalI(ZovKSRGoalI* goal) : ZovKSRGoalI(goal->getManager()), goal_(goal) {}

// Runs the goal and then fails on purpose, so that its effects are undone. It does not return
// normally, and a goal returned by goal_ is dropped; runInner does the same work without the
// failure.
ZovKSRGoalI* ZovKSRReversibleGoalI::execute() {
  goal_->execute();
  manager_->failAfterReversibleGoal();
}

void ZovKSRReversibleGoalI::runInner() { goal_->execute(); }

// A null goal stands for nothing to do: with no g1 the answer is g2 itself, which may be null as
// well. A null g2 is accepted by AndI, which skips it.
ZovKSRGoalI* ZovAnd(ZovKSRGoalI* g1, ZovKSRGoalI* g2) {
  if (!g1) return g2;
  return g1->getManager()->make<AndI>(g1->getManager(), g1, g2);
}
// Nests to the right, a && (b && c), so the goals run from left to right.
ZovKSRGoalI* ZovAnd3(ZovKSRGoalI* a, ZovKSRGoalI* b, ZovKSRGoalI* c) { return ZovAnd(a, ZovAnd(b, c)); }
ZovKSRGoalI* ZovAnd4(ZovKSRGoalI* a, ZovKSRGoalI* b, ZovKSRGoalI* c, ZovKSRGoalI* d) {
  return ZovAnd(a, ZovAnd3(b, c, d));
}
ZovKSRGoalI* ZovAnd5(ZovKSRGoalI* a, ZovKSRGoalI* b, ZovKSRGoalI* c, ZovKSRGoalI* d, ZovKSRGoalI* e) {
  return ZovAnd(a, ZovAnd4(b, c, d, e));
}

ZovKSRGoalI* ZovOrWithLabel(ZovKSRGoalI* g1, ZovKSRGoalI* g2, void* label) {
  if (!g1 && !g2) return nullptr;
  ZovManagerI* m = (g1 ? g1 : g2)->getManager();
  // A missing side becomes a goal that succeeds, so the choice keeps two branches; the result is
  // null just when both are missing.
  if (!g1) g1 = ZovGoalTrue(m);
  if (!g2) g2 = ZovGoalTrue(m);
  return m->make<ZovKSROrI>(g1, g2, label);
}
ZovKSRGoalI* ZovOr(ZovKSRGoalI* g1, ZovKSRGoalI* g2) { return ZovOrWithLabel(g1, g2, ZovSilentLabel()); }
ZovKSRGoalI* ZovOrUnfiltered(ZovKSRGoalI* g1, ZovKSRGoalI* g2) { return ZovOrWithLabel(g1, g2, ZovUnfilteredLabel()); }

ZovKSRGoalI* ZovGoalTrue(ZovManagerI* m) {
  return makeSimpleGoal(m, "ZovGoalTrueAux", [](ZovManagerI*) -> ZovKSRGoalI* { return nullptr; });
}
ZovKSRGoalI* ZovGoalFail(ZovManagerI* m, ZovKSRGoalI* report) { return m->make<FailI>(m, report); }
ZovKSRGoalI* ZovOnce(ZovKSRGoalI* goal) { return goal->getManager()->make<OnceI>(goal); }
ZovKSRGoalI* ZovReversibleGoal(ZovKSRGoalI* goal) { return goal->getManager()->make<ZovKSRReversibleGoalI>(goal); }
ZovKSRGoalI* ZovLimitSearch(ZovKSRGoalI* goal, ZovKSRSearchLimitI* limit) {
  return goal->getManager()->make<LimitSearchI>(goal, limit);
}

// Must run inside a search, since the current search is used without a check. The flags are set
// before start, which takes the baselines last, so the limit measures work from this moment on.
ZovKSRGoalI* ZovActivateLimit(ZovManagerI* m, ZovKSRSearchLimitI* limit) {
  return makeSimpleGoal(m, "ZovKSRActivateLimit", [limit](ZovManagerI* mgr) -> ZovKSRGoalI* {
    mgr->getCurrentSearch()->addMonitor(limit);
    limit->setActive(true);
    limit->clearReached();
    limit->start();
    return nullptr;
  });
}

ZovKSRGoalI* ZovDeactivateLimit(ZovManagerI* m, ZovKSRSearchLimitI* limit) {
  return makeSimpleGoal(m, "ZovKSRDeactivateLimit", [limit](ZovManagerI*) -> ZovKSRGoalI* {
    // Clears just the active flag; a limit that was reached keeps that answer.
    limit->setActive(false);
    return nullptr;
  });
}

ZovKSRGoalI* ZovInternalDecrBranches(ZovManagerI* m) {
  return makeSimpleGoal(m, "ZovInternalDecrBranches", [](ZovManagerI* mgr) -> ZovKSRGoalI* {
    mgr->removeBranch();
    return nullptr;
  });
}

ZovKSRGoalI* ZovActivateObjectiveFilter(ZovManagerI* m) {
  return makeSimpleGoal(m, "ZovActivateObjectiveFilter", [](ZovManagerI* mgr) -> ZovKSRGoalI* {
    // Outside a search there is no filter to switch, and the goal simply succeeds.
    if (mgr->getCurrentSearch()) mgr->getCurrentSearch()->setObjectiveFiltersActive(true);
    return nullptr;
  });
}

ZovKSRGoalI* ZovDeactivateObjectiveFilter(ZovManagerI* m) {
  return makeSimpleGoal(m, "ZovDeactivateObjectiveFilter", [](ZovManagerI* mgr) -> ZovKSRGoalI* {
    if (mgr->getCurrentSearch()) mgr->getCurrentSearch()->setObjectiveFiltersActive(false);
    return nullptr;
  });
}

ZovKSRGoalI* ZovGoalFromDemon(ZovKSRDemonI* demon) { return demon->getManager()->make<GoalFromDemonI>(demon); }

// ---------------------------------------------------------------------------------------------
// Search limits

void ZovKSRSearchLimitI::display(std::ostream& os) const { os << "a search limit"; }

// Set reversibly, so backtracking past the activation brings back the earlier flag.
void ZovKSRSearchLimitI::setActive(bool on) { manager_->setReversible(active_, static_cast<std::int64_t>(on)); }

void ZovKSRSearchLimitI::clearReached() { manager_->setReversible(reached_, std::int64_t{0}); }

// A positive answer is cached and not computed again. While the limit is inactive, has no bound,
// or the search has its limits switched off, the cached answer is returned without measuring.
bool ZovKSRSearchLimitI::isReached() {
  if (!active_) return reached_ != 0;
  ZovKSRSearchI* s = manager_->getCurrentSearch();
  if (s && !reached_ && !unbounded_ && s->areLimitsEnabled()) reached_ = isBoundReached() ? 1 : 0;
  return reached_ != 0;
}

void ZovKSRSearchLimitI::check() {
  ZovManagerI* m = manager_;
  // A limit with no bound, not reached before, stops nothing while the search is not aborting.
  if (unbounded_ && reached_ == 0 && !m->isAborting()) return;
  // During an abort the fail target is cleared, so the failure is not caught at a labelled choice
  // on the way up.
  if (m->isAborting()) {
    m->setFailTarget(nullptr);
    m->fail();
  }
  // A search whose limit checking is switched off (a replay) is not stopped by a limit reached
  // before, whatever the cached answer says.
  ZovKSRSearchI* s = m->getCurrentSearch();
  if (s && !s->areLimitsEnabled()) return;
  if (!isReached()) return;
  // The manager's top limit ends the whole search: the abort is marked before failing, so the
  // checks that follow keep on failing. Other limits fail to their own label below.
  if (this == m->getTopLimit()) {
    m->setAbortKind(ZovManagerI::LimitReached);
    m->setAbortFlag(true);
    m->setFailTarget(nullptr);
    m->fail();
  }
  m->failUncounted(this);
}

void ZovKSRSearchLimitI::onSolution() { check(); }
void ZovKSRSearchLimitI::onChoicePoint() { check(); }
void ZovKSRSearchLimitI::onBacktrackEnd() { check(); }

ZovSolverLimitI::ZovSolverLimitI(ZovManagerI* manager, double time, std::int64_t fails, std::int64_t choicePoints,
                                 std::int64_t branches, std::int64_t solutions, double work)
    : ZovKSRSearchLimitI(manager),
      time_(time),
      fails_(fails),
      choicePoints_(choicePoints),
      branches_(branches),
      solutions_(solutions),
      work_(work),
      startTime_(0),
      startFails_(0),
      startChoicePoints_(0),
      startBranches_(0),
      solutionCount_(0),
      startWork_(0) {}

// Without a time bound the clock is never read: a fail limit of a fragment dive is checked at
// every choice point and backtrack.
void ZovSolverLimitI::start() {
  startTime_ = time_ < std::numeric_limits<double>::infinity() ? ZovElapsedTime() : 0;
  startFails_ = manager_->getNumberOfFails();
  startChoicePoints_ = manager_->getNumberOfChoicePoints();
  startBranches_ = manager_->getNumberOfBranches();
  solutionCount_ = 0;
  startWork_ = manager_->getWork();
}

// Measures against the baselines taken by start: with startFails_ 10 and a bound of 3, the limit
// is reached at 13 fails. Solutions use a strict comparison, so a bound of 1 lets the first
// through and stops at the second. Time comes last, so the clock is read only when the other
// bounds still hold.
bool ZovSolverLimitI::isBoundReached() {
  return manager_->getNumberOfFails() - startFails_ >= fails_ ||
         manager_->getNumberOfChoicePoints() - startChoicePoints_ >= choicePoints_ ||
         manager_->getNumberOfBranches() - startBranches_ >= branches_ || solutionCount_ > solutions_ ||
         manager_->getWork() - startWork_ >= work_ ||
         (time_ < std::numeric_limits<double>::infinity() && ZovElapsedTime() - startTime_ >= time_);
}

void ZovSolverLimitI::onSolution() {
  // Counted before check, so the solution just found is included; solutions found while the limit
  // is inactive do not count.
  if (active_) ++solutionCount_;
  check();
}

void ZovSolverLimitI::display(std::ostream& os) const { os << "a search limit"; }

// Only the fail bound can be reached in practice. The infinite time bound also keeps the clock
// from being read, which matters for a limit checked this often.
ZovKSRSearchLimitI* ZovKSRSingleCountLimit(ZovManagerI* manager, std::int64_t fails) {
  return manager->make<ZovSolverLimitI>(manager, std::numeric_limits<double>::infinity(), fails, ZovIntMax, ZovIntMax,
                                        ZovIntMax, std::numeric_limits<double>::infinity());
}
