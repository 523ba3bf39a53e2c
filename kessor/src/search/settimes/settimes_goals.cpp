// The goals of set-times search: the entry goal, the main goal, the elementary decisions
// (bounds, times, postponements, enumerations, presence) and the presence-shaving goals.
#include <algorithm>
#include <ostream>

#include "zovp/kernel/manager.h"
#include "zovp/sched/interval_var.h"
#include "zovp/sched/scheduler.h"
#include "zovp/search/sched_oracle.h"
#include "zovp/search/settimes.h"
#include "zovp/solver/solver.h"

namespace {

using settimesGoalsRecord = ZovsSetTimesTIExtensionI;
using settimesGoalsKind = ZovsSetTimesGoalKind;

// A null goal stands for nothing to do, so callers can chain optional parts without testing them:
// with a null, b comes back as it is, and with both null the result is null, which execute may
// return as is.
ZovKSRGoalI* settimesGoalsConj(ZovKSRGoalI* a, ZovKSRGoalI* b) {
  if (!a) return b;
  if (!b) return a;
  return ZovAnd(a, b);
}
// The first argument is the left branch. The callers rely on that order: the preferred choice goes
// in a and its alternative in b.
ZovKSRGoalI* disj(ZovKSRGoalI* a, ZovKSRGoalI* b) { return ZovOrWithLabel(a, b, nullptr); }

// Whether the search reports each solution of a model without objective in turn: an enumeration
// asked of the solver, or of the master whose workers share its space out.
bool settimesGoalsReportsEverySolution(const KivCPI* cp) {
  // The objective is looked up on the solver passed in, before the walk to its master; the
  // single-solve setting is read from the outermost master.
  if (cp == nullptr || cp->getObjective() != nullptr) return false;
  while (cp->getMaster() != nullptr) cp = cp->getMaster();
  return !cp->isSingleSolve();
}

// Indexed by the numeric value of the kind, so the order must follow the enum, as it must in
// PlainDecision below. A kind added to the enum without a name here would leave a null entry for
// display to print.
constexpr const char* GoalNames[static_cast<int>(settimesGoalsKind::Count)] = {"ZovsSetStartTime",
                                                                               "ZovsSetStartMin",
                                                                               "ZovsSetStartMax",
                                                                               "ZovsSetEndTime",
                                                                               "ZovsSetEndMin",
                                                                               "ZovsSetEndMax",
                                                                               "ZovsSetIdealEnd",
                                                                               "ZovsSetPresent",
                                                                               "ZovsSetAbsent",
                                                                               "ZovsPostponeStart",
                                                                               "ZovsPostponeEnd",
                                                                               "ZovsPostponeWithStartMin",
                                                                               "ZovsPostponeWithStartMax",
                                                                               "ZovsPostponeWithEndMin",
                                                                               "ZovsPostponeWithEndMax",
                                                                               "ZovsFixStart",
                                                                               "ZovsSetTimesBranchOnEndMin",
                                                                               "ZovsSetTimesBranchOnEndMax",
                                                                               "ZovsEnumerateStartTimesFromLeft",
                                                                               "ZovsEnumerateStartTimesFromRight",
                                                                               "ZovsEnumerateEndTimesFromLeft",
                                                                               "ZovsEnumerateEndTimesFromRight"};

// The single decision that a plain decision goal applies.
constexpr std::int32_t PlainDecision[static_cast<int>(settimesGoalsKind::Count)] = {ZovsDecideSetStart,
                                                                                    ZovsDecideSetStartMin,
                                                                                    ZovsDecideSetStartMax,
                                                                                    ZovsDecideSetEnd,
                                                                                    ZovsDecideSetEndMin,
                                                                                    ZovsDecideSetEndMax,
                                                                                    -1,
                                                                                    ZovsDecideSetPresent,
                                                                                    ZovsDecideSetAbsent,
                                                                                    -1,
                                                                                    -1,
                                                                                    -1,
                                                                                    -1,
                                                                                    -1,
                                                                                    -1,
                                                                                    -1,
                                                                                    -1,
                                                                                    -1,
                                                                                    -1,
                                                                                    -1,
                                                                                    -1,
                                                                                    -1};

// One class serves every elementary goal: the kind selects what execute does.
class ZovsSetTimesStepGoalI : public ZovKSRGoalI {
public:
  // data may be null for the kinds that PlainDecision maps to a decision, since execute finishes
  // those without touching data_; ZovsMakeStatusGoal depends on this. The other kinds may consult
  // timesRead, the record or makeStartDecision.
  ZovsSetTimesStepGoalI(ZovManagerI* m, ZovsSetTimesDataI* data, settimesGoalsKind kind, ZovsIntervalVarI* p,
                        std::int64_t v)
      : ZovKSRGoalI(m), data_(data), kind_(kind), p_(p), v_(v) {}
  ZovKSRGoalI* execute() override;
  void display(std::ostream& os) const override {
    // A name given to this goal takes precedence over the name of its kind.
    if (getName())
      os << getName();
    else
      os << GoalNames[static_cast<int>(kind_)];
  }

private:
  // Builds another step on the same interval and search state, for the kinds whose execute returns
  // a choice instead of applying a decision.
  ZovKSRGoalI* make(settimesGoalsKind k, std::int64_t v) const { return ZovsMakeSetTimesGoal(data_, k, p_, v); }
  void decide(std::int32_t decision, std::int64_t v) const {
    p_->getScheduler()->applyDecision(decision, p_, nullptr, v);
  }
  // The interval is put off at v (it waits until its time is pushed past v). An interval whose
  // times a constraint reads waits for nothing: that constraint may rule out v without pushing
  // the interval on, so the branch takes the times after v (the times before it when v is the
  // latest start).
  void postpone(bool start, std::int64_t v) const {
    // With starts 3..9 and v = 9 the latest start becomes 8; with v = 3 the earliest becomes 4.
    // The test against getStartMin sends a start already fixed at v to the lower-bound case.
    // PostponeWithStartMin can bring this about: it first raises the earliest start to v, which
    // may also be the latest.
    if (data_->timesRead(p_)) {
      if (start && v == p_->getStartMax() && v != p_->getStartMin())
        decide(ZovsDecideSetStartMax, v - 1);
      else
        decide(start ? ZovsDecideSetStartMin : ZovsDecideSetEndMin, v + 1);
      return;
    }
    // The address of the record's slot goes to the scheduler along with v, in place of an
    // assignment here. Start and end have separate slots, so putting off one doesn't overwrite the
    // value kept for the other.
    settimesGoalsRecord& r = data_->record(p_);
    p_->getScheduler()->applyDecision(start ? ZovsDecidePostponeStart : ZovsDecidePostponeEnd, p_,
                                      start ? &r.postponedStart : &r.postponedEnd, v);
  }
  ZovsSetTimesDataI* data_;
  settimesGoalsKind kind_;
  ZovsIntervalVarI* p_;
  std::int64_t v_;
};

ZovKSRGoalI* ZovsSetTimesStepGoalI::execute() {
  const std::int32_t plain = PlainDecision[static_cast<int>(kind_)];
  // A non-negative entry settles the goal with one decision. The kinds marked -1 go on to the
  // switch, so a new kind needs either an entry in the table or a case below; with neither it
  // would silently do nothing.
  if (plain >= 0) {
    decide(plain, v_);
    return nullptr;
  }
  switch (kind_) {
    case settimesGoalsKind::SetIdealEnd:
      decide(ZovsDecideSetEndMax, v_);
      // The latest end is read again after the first decision and may by then be lower than v_.
      // With v_ = 8, if the latest end has come down to 7, the interval ends at 7 and is not
      // pushed to 8.
      decide(ZovsDecideSetEndMin, p_->getEndMax());
      return nullptr;
    case settimesGoalsKind::PostponeStart:
      postpone(true, v_);
      return nullptr;
    case settimesGoalsKind::PostponeEnd:
      postpone(false, v_);
      return nullptr;
    // Counterpart of the branch that takes the starts up to v_. With starts 3..9 and v_ = 5 this
    // side keeps 5..9 and puts the interval off at 5; when a constraint reads its times, postpone
    // cuts that down to 6..9.
    case settimesGoalsKind::PostponeWithStartMin:
      decide(ZovsDecideSetStartMin, v_);
      postpone(true, v_);
      return nullptr;
    case settimesGoalsKind::PostponeWithStartMax:
      // The other branch has the starts from v_ on, so here v_ itself is left out. With starts
      // 3..9 and v_ = 6 this side takes 3..5. When no constraint reads the times it keeps 3..6 and
      // puts the interval off at 6 instead.
      if (data_->timesRead(p_)) {
        decide(ZovsDecideSetStartMax, v_ - 1);
        return nullptr;
      }
      decide(ZovsDecideSetStartMax, v_);
      postpone(true, v_);
      return nullptr;
    case settimesGoalsKind::PostponeWithEndMin:
      // Putting the end off at v_ needs a later end to wait for. With ends 4..10 and v_ = 10 there
      // is none, so the branch left to try is the interval's absence; with v_ = 8 the ends become
      // 8..10.
      if (v_ < p_->getEndMax()) {
        decide(ZovsDecideSetEndMin, v_);
        postpone(false, v_);
      } else {
        decide(ZovsDecideSetAbsent, 0);
      }
      return nullptr;
    case settimesGoalsKind::PostponeWithEndMax:
      // As for the latest start, the ends from v_ on belong to the other branch, so the bound goes
      // to v_ - 1 and no postponement is recorded.
      if (data_->timesRead(p_)) {
        decide(ZovsDecideSetEndMax, v_ - 1);
        return nullptr;
      }
      // Mirror of the test in PostponeWithEndMin: if the earliest end has already reached v_, no
      // end before it remains and the interval is made absent.
      if (p_->getEndMin() < v_) {
        decide(ZovsDecideSetEndMax, v_);
        postpone(false, v_);
      } else {
        decide(ZovsDecideSetAbsent, 0);
      }
      return nullptr;
    case settimesGoalsKind::FixStart: {
      // The bounds may have moved since this goal was built, so v_ is brought back into the
      // current range. If starts 5..9 have shrunk to 7..9, a v_ of 5 becomes 7, which is now an
      // edge and can be fixed directly by makeStartDecision. The inner max keeps the upper limit
      // from falling below the lower one, which std::clamp requires.
      v_ = std::clamp(v_, p_->getStartMin(), std::max(p_->getStartMin(), p_->getStartMax()));
      return data_->makeStartDecision(p_, v_, v_);
    }
    case settimesGoalsKind::BranchOnEndMin:
      // Second half of a window decision on the end, run after the latest end was lowered. If the
      // earliest end has already reached v_, the end is within the window and no choice is left.
      if (p_->getEndMin() < v_)
        return disj(make(settimesGoalsKind::SetEndMin, v_), make(settimesGoalsKind::PostponeWithEndMax, v_));
      return nullptr;
    case settimesGoalsKind::BranchOnEndMax:
      // Same second half for the other direction: the earliest end was raised first, and a branch
      // is needed while ends later than v_ remain.
      if (v_ < p_->getEndMax())
        return disj(make(settimesGoalsKind::SetEndMax, v_), make(settimesGoalsKind::PostponeWithEndMin, v_));
      return nullptr;
    case settimesGoalsKind::EnumerateStartTimesFromLeft:
      // Ends the enumeration, which otherwise schedules itself again through this.
      if (p_->isAbsent() || p_->getStartMin() == p_->getStartMax()) return nullptr;
      // Lowering the latest start to the earliest fixes the start. The right branch removes that
      // value and runs this same goal again, which rereads the bounds. Starts 3..5 are tried as 3,
      // then 4, then 5, the last being reached with the start already fixed.
      return disj(make(settimesGoalsKind::SetStartMax, p_->getStartMin()),
                  settimesGoalsConj(make(settimesGoalsKind::SetStartMin, p_->getStartMin() + 1), this));
    case settimesGoalsKind::EnumerateStartTimesFromRight:
      if (p_->isAbsent() || p_->getStartMin() == p_->getStartMax()) return nullptr;
      // Mirror of the enumeration from the left: starts 3..5 are tried as 5, 4, 3. The value just
      // tried is removed before the goal runs again, so none is tried twice.
      return disj(make(settimesGoalsKind::SetStartMin, p_->getStartMax()),
                  settimesGoalsConj(make(settimesGoalsKind::SetStartMax, p_->getStartMax() - 1), this));
    case settimesGoalsKind::EnumerateEndTimesFromLeft:
      if (p_->isAbsent() || p_->getEndMin() == p_->getEndMax()) return nullptr;
      // Same scheme on the end: fix it at its earliest value, or drop that value and enumerate
      // what is left.
      return disj(make(settimesGoalsKind::SetEndMax, p_->getEndMin()),
                  settimesGoalsConj(make(settimesGoalsKind::SetEndMin, p_->getEndMin() + 1), this));
    case settimesGoalsKind::EnumerateEndTimesFromRight:
      if (p_->isAbsent() || p_->getEndMin() == p_->getEndMax()) return nullptr;
      // Same scheme from the latest end downwards.
      return disj(make(settimesGoalsKind::SetEndMin, p_->getEndMax()),
                  settimesGoalsConj(make(settimesGoalsKind::SetEndMax, p_->getEndMax() - 1), this));
    default:
      return nullptr;
  }
}

// The presence trial (p set present, the deductions recorded, then the goal) and, on the other
// branch, the shave (the trial's deductions replayed, or p absent when the trial failed at once).
class ZovsPresenceShaveGoalI : public ZovKSRGoalI {
public:
  ZovsPresenceShaveGoalI(ZovManagerI* m, bool trial, ZovsIntervalVarI* p, ZovsPresenceShaveManager* shave,
                         ZovKSRGoalI* goal)
      : ZovKSRGoalI(m), trial_(trial), p_(p), shave_(shave), goal_(goal) {}
  // Both branches use the same shave manager, and the shave reads what the trial left there, so
  // the trial must be the left branch and run first, as withShave arranges.
  ZovKSRGoalI* execute() override {
    if (trial_) {
      shave_->trial(p_);
      return goal_;
    }
    // The outcome of the trial is read before shave acts on the manager. After a trial that failed
    // at once, p is made absent and the follow-up goal, which decides on its times, is dropped.
    const bool failed = shave_->hasPresenceFailed();
    shave_->shave(p_);
    return failed ? nullptr : goal_;
  }

protected:
  const char* getClassText() const override { return trial_ ? "ZovsSetPresentWithManager" : "ZovsApplyStatusShave"; }

private:
  bool trial_;
  ZovsIntervalVarI* p_;
  ZovsPresenceShaveManager* shave_;
  ZovKSRGoalI* goal_;
};

// Check placed between the presence trial of an optional interval and the enumeration of its
// starts; v_ and w_ are the window the enumeration was built for.
class ZovsCompleteStartShaveI : public ZovKSRGoalI {
public:
  ZovsCompleteStartShaveI(ZovManagerI* m, ZovsPresenceShaveManager* shave, ZovsIntervalVarI* p, std::int64_t v,
                          std::int64_t w)
      : ZovKSRGoalI(m), shave_(shave), p_(p), v_(v), w_(w) {}
  ZovKSRGoalI* execute() override {
    // The trial goes on if, with p present, the whole window v_..w_ is still within the start
    // bounds. For a window 4..8, an earliest start moved to 5 or a latest start moved to 7 fails
    // the branch, which leads the search to the shave on the other side.
    if (v_ < p_->getStartMin() || p_->getStartMax() < w_)
      p_->getScheduler()->applyDecision(ZovsDecideFail, nullptr, nullptr, 0);
    shave_->pushAbsent(p_);
    return nullptr;
  }

protected:
  const char* getClassText() const override { return "ZovsCompleteStartShave"; }

private:
  ZovsPresenceShaveManager* shave_;
  ZovsIntervalVarI* p_;
  std::int64_t v_, w_;
};

// For an interval whose presence is still open. The left branch makes p present and runs left; the
// right one applies the shave and then runs right, which may be null when the shave is all that
// branch has to do.
ZovKSRGoalI* withShave(ZovsSetTimesDataI* data, ZovsIntervalVarI* p, ZovKSRGoalI* left, ZovKSRGoalI* right) {
  ZovManagerI* m = data->getManager();
  return disj(m->make<ZovsPresenceShaveGoalI>(m, true, p, data->getShaveManager(), left),
              m->make<ZovsPresenceShaveGoalI>(m, false, p, data->getShaveManager(), right));
}

// The loop of the search: each run asks the search state for one decision and queues itself behind
// it.
class ZovsSetTimesMainGoalI : public ZovKSRGoalI {
public:
  ZovsSetTimesMainGoalI(ZovManagerI* m, ZovsSetTimesDataI* data) : ZovKSRGoalI(m), data_(data) {}
  ZovKSRGoalI* execute() override {
    // A null from next means there is nothing more to decide, and the goal then succeeds.
    // Otherwise this runs again after g, so the next interval is chosen with the effects of g in
    // place.
    ZovKSRGoalI* g = data_->next();
    return g ? settimesGoalsConj(g, this) : nullptr;
  }

protected:
  const char* getClassText() const override { return "ZovsSetTimesMainGoal"; }

private:
  ZovsSetTimesDataI* data_;
};

// Has to run ahead of the main goal in its branch, because it changes the mode of the search state
// that the main goal then consults.
class ZovsSetCompleteI : public ZovKSRGoalI {
public:
  ZovsSetCompleteI(ZovManagerI* m, ZovsSetTimesDataI* data) : ZovKSRGoalI(m), data_(data) {}
  ZovKSRGoalI* execute() override {
    data_->setCompletionMode(1);
    return nullptr;
  }

protected:
  const char* getClassText() const override { return "ZovsSetComplete"; }

private:
  ZovsSetTimesDataI* data_;
};

// Right branch of the choice built when enumeration is to continue: it restarts the main goal in
// completion mode once the plain tree has been left.
class ZovsSetTimesContinueEnumerationI : public ZovKSRGoalI {
public:
  ZovsSetTimesContinueEnumerationI(ZovManagerI* m, ZovsSetTimesDataI* data, ZovKSRGoalI* goal)
      : ZovKSRGoalI(m), data_(data), goal_(goal) {}
  ZovKSRGoalI* execute() override {
    // Unless the search state reports itself exhausted, this branch fails and the second pass
    // doesn't take place.
    if (!data_->isExhausted()) return ZovGoalFail(manager_);
    data_->setCompletionMode(1);
    return goal_;
  }

protected:
  const char* getClassText() const override { return "ZovsSetTimesContinueEnumeration"; }

private:
  ZovsSetTimesDataI* data_;
  ZovKSRGoalI* goal_;
};

// Sets a flag that ZovsSetTimesGoalI reads when it executes, so this goal must run before the
// set-times goal it is meant to affect.
class ZovsTurnOnCompleteSetTimesI : public ZovKSRGoalI {
public:
  explicit ZovsTurnOnCompleteSetTimesI(ZovsSchedulerI* s) : ZovKSRGoalI(s->getManager()), scheduler_(s) {}
  ZovKSRGoalI* execute() override {
    scheduler_->setCompleteSetTimes();
    return nullptr;
  }

protected:
  const char* getClassText() const override { return "ZovsTurnOnCompleteSetTimes"; }

private:
  ZovsSchedulerI* scheduler_;
};

class ZovsSetTimesGoalI : public ZovKSRGoalI {
public:
  // A count of zero stands for the scheduler's full set of intervals, collected at execution. The
  // array has room for at least one pointer, so no zero-sized block is requested from the manager.
  ZovsSetTimesGoalI(ZovManagerI* m, ZovsSchedulerI* scheduler, ZovsIntervalVarI* const* intervals, std::int64_t count,
                    std::int32_t oracleKind, KivRandomBaseI* random, const ZovsSetTimesTIChooserI* chooser,
                    double leftFirst, KivsOracleI* oracle)
      : ZovKSRGoalI(m),
        scheduler_(scheduler),
        intervals_(
            static_cast<ZovsIntervalVarI**>(m->alloc(sizeof(ZovsIntervalVarI*) * std::max<std::int64_t>(count, 1)))),
        count_(count),
        oracleKind_(oracleKind),
        random_(random),
        chooser_(chooser),
        leftFirst_(leftFirst),
        oracle_(oracle) {
    // The pointers are copied, so the caller's array need not outlive this call; the intervals
    // themselves must.
    std::copy(intervals, intervals + count, intervals_);
  }
  ZovKSRGoalI* execute() override;

protected:
  const char* getClassText() const override { return "ZovsSetTimesGoal"; }

private:
  ZovsSchedulerI* scheduler_;
  ZovsIntervalVarI** intervals_;
  std::int64_t count_;
  std::int32_t oracleKind_;
  KivRandomBaseI* random_;
  const ZovsSetTimesTIChooserI* chooser_;
  double leftFirst_;
  KivsOracleI* oracle_;
};

// The search state is built here and not in the constructor, so the flags of the scheduler, the
// replay status and the absent intervals are taken as they stand when the search begins.
ZovKSRGoalI* ZovsSetTimesGoalI::execute() {
  ZovsSchedulerI* scheduler = scheduler_;
  KivCPI* cp = manager_->getSolver();
  // A replay runs without an oracle and with the default chooser, even if others were handed over.
  // The random source and the left-first ratio are passed on unchanged.
  const bool replaying = cp && cp->isReplaying();
  const std::int32_t kind = replaying ? 0 : oracleKind_;
  // The scheduler's oracle of the kind, or the one handed over.
  KivsOracleI* oracle = kind == 0 ? nullptr : (oracle_ ? oracle_ : ZovsRequestOracle(scheduler, kind));
  const ZovsSetTimesTIChooserI* chooser = replaying ? nullptr : chooser_;
  // The default chooser depends on whether there is an oracle, so it is picked after the oracle
  // has been settled.
  if (!chooser) {
    if (oracle)
      chooser = manager_->make<ZovsSetTimesDefaultTIOracleChooserI>();
    else
      chooser = manager_->make<ZovsSetTimesDefaultTIChooserI>();
  }
  std::int64_t n = 0;
  ZovsIntervalVarI** live;
  if (count_ == 0) {
    // Room is reserved for the full number of intervals; n is then lowered to the count of those
    // kept, so the tail of the array stays unused.
    n = scheduler->getNumberOfIntervals();
    live = static_cast<ZovsIntervalVarI**>(manager_->alloc(sizeof(ZovsIntervalVarI*) * std::max<std::int64_t>(n, 1)));
    std::int64_t k = 0;
    for (std::int64_t i = 0; i < n; ++i)
      if (!scheduler->getInterval(i)->isAbsent()) live[k++] = scheduler->getInterval(i);
    n = k;
  } else {
    live = static_cast<ZovsIntervalVarI**>(
        manager_->alloc(sizeof(ZovsIntervalVarI*) * static_cast<std::uint64_t>(count_)));
    for (std::int64_t i = 0; i < count_; ++i)
      if (!intervals_[i]->isAbsent()) live[n++] = intervals_[i];
  }
  // One search state serves both branches built below: a mode set by the completion goals is seen
  // by the same main goal.
  auto* data = manager_->make<ZovsSetTimesDataI>(scheduler, live, n, random_, chooser, oracle, kind, leftFirst_);
  ZovKSRGoalI* main = manager_->make<ZovsSetTimesMainGoalI>(manager_, data);
  // This test comes first, so when both flags are set the complete tree is built and the continued
  // enumeration is not.
  if (scheduler->isCompleteSetTimes()) {
    ZovKSRGoalI* complete = settimesGoalsConj(manager_->make<ZovsSetCompleteI>(manager_, data), main);
    // The plain tree's solutions are among the complete tree's: a search that reports every
    // solution runs the complete tree alone, so as not to report them twice.
    if (settimesGoalsReportsEverySolution(cp)) return complete;
    return ZovOr(main, complete);
  }
  if (scheduler->isContinueEnumeration())
    return ZovOr(main, manager_->make<ZovsSetTimesContinueEnumerationI>(manager_, data, main));
  return main;
}

}  // namespace

ZovKSRGoalI* ZovsMakeSetTimesGoal(ZovsSetTimesDataI* data, ZovsSetTimesGoalKind kind, ZovsIntervalVarI* p,
                                  std::int64_t v) {
  // The manager comes from the interval's scheduler and not from data, which is null for status
  // goals.
  ZovManagerI* m = p->getScheduler()->getManager();
  return m->make<ZovsSetTimesStepGoalI>(m, data, kind, p, v);
}

ZovKSRGoalI* ZovsMakeStatusGoal(ZovsIntervalVarI* x, bool present) {
  // Null data is accepted because SetPresent and SetAbsent are both single decisions that leave
  // the search state alone.
  return ZovsMakeSetTimesGoal(nullptr, present ? settimesGoalsKind::SetPresent : settimesGoalsKind::SetAbsent, x);
}

ZovKSRGoalI* ZovsMakePresenceShaveGoal(ZovManagerI* manager, bool trial, ZovsIntervalVarI* p,
                                       ZovsPresenceShaveManager* shave, ZovKSRGoalI* goal) {
  return manager->make<ZovsPresenceShaveGoalI>(manager, trial, p, shave, goal);
}

ZovKSRGoalI* ZovsSetTimes(ZovsSchedulerI* scheduler, ZovsIntervalVarI* const* intervals, std::int64_t count,
                          std::int32_t oracleKind, KivRandomBaseI* random, const ZovsSetTimesTIChooserI* chooser,
                          double leftFirst, KivsOracleI* oracle) {
  ZovManagerI* m = scheduler->getManager();
  // Nothing is searched or looked up yet; the goal does that when it executes.
  return m->make<ZovsSetTimesGoalI>(m, scheduler, intervals, count, oracleKind, random, chooser, leftFirst, oracle);
}

ZovKSRGoalI* ZovsTurnOnCompleteSetTimes(ZovsSchedulerI* scheduler) {
  return scheduler->getManager()->make<ZovsTurnOnCompleteSetTimesI>(scheduler);
}

// ---------------------------------------------------------------------------------------------
// Decisions of the search state

ZovKSRGoalI* ZovsSetTimesDataI::makeStartDecision(ZovsIntervalVarI* p, std::int64_t v, std::int64_t w) {
  auto make = [&](settimesGoalsKind k, std::int64_t value) { return ZovsMakeSetTimesGoal(this, k, p, value); };
  // For a real window, w matters just in this comparison. The left branch keeps the starts from v
  // on and lets FixStart settle one, beginning at v or at the earliest start if that has moved
  // past it. The right branch keeps the starts before v or puts the interval off there.
  if (v != w)
    return disj(settimesGoalsConj(make(settimesGoalsKind::SetStartMin, v), make(settimesGoalsKind::FixStart, v)),
                make(settimesGoalsKind::PostponeWithStartMax, v));
  // v is at an edge of the bounds, so the start can be set at once. FixStart leads back here with
  // a clamped value, which ends the narrowing.
  if (v == p->getStartMin() || v == p->getStartMax()) {
    // The interval maps and the heights left open once the start is fixed.
    const settimesGoalsRecord& r = record(p);
    ZovKSRGoalI* fix =
        settimesGoalsConj((r.flags & settimesGoalsRecord::MappedChoice) ? ZovsFixItvMappings(p) : nullptr,
                          (r.flags & settimesGoalsRecord::VariableDemand) ? ZovsFixCapacities(p) : nullptr);
    const bool startFixed = p->getStartMin() == p->getStartMax();
    // The start is worth branching on if the interval is present, or if its presence and its start
    // are both open; in the second case the choice is wrapped in the presence trial.
    if (p->isPresent() || (!p->isAbsent() && !startFixed)) {
      ZovKSRGoalI* left = settimesGoalsConj(make(settimesGoalsKind::SetStartTime, v), fix);
      ZovKSRGoalI* right = make(settimesGoalsKind::PostponeStart, v);
      if (p->isPresent()) return disj(left, right);
      return withShave(this, p, left, right);
    }
    // The start is already fixed and presence is not established, so putting the interval off
    // would add nothing and the branch is on presence itself.
    return disj(settimesGoalsConj(make(settimesGoalsKind::SetPresent, 0), fix), make(settimesGoalsKind::SetAbsent, 0));
  }
  // v lies inside the bounds, so the range is split there first. With starts 3..9 and v = 6,
  // left-first takes 3..6 and then FixStart 6, now the latest start; the other order takes 6..9,
  // where 6 is the earliest. Either way FixStart can then set 6 directly.
  if (isLeftFirst())
    return disj(settimesGoalsConj(make(settimesGoalsKind::SetStartMax, v), make(settimesGoalsKind::FixStart, v)),
                make(settimesGoalsKind::PostponeWithStartMin, v));
  return disj(settimesGoalsConj(make(settimesGoalsKind::SetStartMin, v), make(settimesGoalsKind::FixStart, v)),
              make(settimesGoalsKind::PostponeWithStartMax, v));
}

ZovKSRGoalI* ZovsSetTimesDataI::makeEndDecision(ZovsIntervalVarI* p, std::int64_t v, std::int64_t w) {
  auto make = [&](settimesGoalsKind k, std::int64_t value) { return ZovsMakeSetTimesGoal(this, k, p, value); };
  if (v == w) {
    // At the earliest end there is nothing before v to account for, so setting the end or putting
    // it off covers the choice.
    if (v == p->getEndMin())
      return disj(make(settimesGoalsKind::SetEndTime, v), make(settimesGoalsKind::PostponeEnd, v));
    // The ends before v are left to the interval's being put off, unless a constraint reads its
    // times: they are then a branch of their own.
    ZovKSRGoalI* later = make(settimesGoalsKind::PostponeWithEndMin, v);
    // With ends 4..10 and v = 8, an interval whose times are read gets three branches: the end set
    // to 8, then 9..10, then 4..7.
    if (timesRead(p)) later = disj(later, make(settimesGoalsKind::SetEndMax, v - 1));
    return disj(make(settimesGoalsKind::SetIdealEnd, v), later);
  }
  // The window starts at the earliest end, so one bound isolates it. Ends 4..10 with window 4..6
  // give 4..6 on the left, and on the right 6..10 with the interval put off at 6.
  if (v == p->getEndMin())
    return disj(make(settimesGoalsKind::SetEndMax, w), make(settimesGoalsKind::PostponeWithEndMin, w));
  if (w == p->getEndMax())
    return disj(make(settimesGoalsKind::SetEndMin, v), make(settimesGoalsKind::PostponeWithEndMax, v));
  // A window inside the bounds takes two cuts. With ends 4..10 and window 6..8, left-first lowers
  // the latest end to 8, then BranchOnEndMin separates 6..8 from the earlier ends.
  if (isLeftFirst())
    return disj(settimesGoalsConj(make(settimesGoalsKind::SetEndMax, w), make(settimesGoalsKind::BranchOnEndMin, v)),
                make(settimesGoalsKind::PostponeWithEndMin, w));
  return disj(settimesGoalsConj(make(settimesGoalsKind::SetEndMin, v), make(settimesGoalsKind::BranchOnEndMax, w)),
              make(settimesGoalsKind::PostponeWithEndMax, v));
}

ZovKSRGoalI* ZovsSetTimesDataI::makeStartEnumeration(ZovsIntervalVarI* p, std::int64_t v, std::int64_t w) {
  auto make = [&](settimesGoalsKind k, std::int64_t value) { return ZovsMakeSetTimesGoal(this, k, p, value); };
  ZovKSRGoalI* e;
  // Starting from an edge, one sweep covers the range. From inside, two sweeps cover disjoint
  // parts: with starts 3..9 and window 5..7, left-first tries 7 down to 3, then 8 and 9; the other
  // order tries 5 up to 9, then 4 and 3.
  if (v == p->getStartMin())
    e = make(settimesGoalsKind::EnumerateStartTimesFromLeft, 0);
  else if (w == p->getStartMax())
    e = make(settimesGoalsKind::EnumerateStartTimesFromRight, 0);
  else if (isLeftFirst())
    e = disj(settimesGoalsConj(make(settimesGoalsKind::SetStartMax, w),
                               make(settimesGoalsKind::EnumerateStartTimesFromRight, 0)),
             settimesGoalsConj(make(settimesGoalsKind::SetStartMin, w + 1),
                               make(settimesGoalsKind::EnumerateStartTimesFromLeft, 0)));
  else
    e = disj(settimesGoalsConj(make(settimesGoalsKind::SetStartMin, v),
                               make(settimesGoalsKind::EnumerateStartTimesFromLeft, 0)),
             settimesGoalsConj(make(settimesGoalsKind::SetStartMax, v - 1),
                               make(settimesGoalsKind::EnumerateStartTimesFromRight, 0)));
  // Maps and heights are settled after the start, so each start tried gets its own choices for
  // them.
  if (record(p).flags & settimesGoalsRecord::MappedChoice) e = settimesGoalsConj(e, ZovsFixItvMappings(p));
  if (record(p).flags & settimesGoalsRecord::VariableDemand) e = settimesGoalsConj(e, ZovsEnumerateCapacities(p));
  if (p->isStatusFixed()) return e;
  ZovManagerI* m = manager_;
  // The window check must come before e: the enumeration narrows the start itself, and a check
  // made after that would take its cuts for an effect of the trial.
  ZovKSRGoalI* shaved = settimesGoalsConj(m->make<ZovsCompleteStartShaveI>(m, shave_, p, v, w), e);
  // The right branch has no goal of its own after the shave; the main goal, queued behind this
  // decision, then asks for the next one.
  return withShave(this, p, shaved, nullptr);
}

ZovKSRGoalI* ZovsSetTimesDataI::makeEndEnumeration(ZovsIntervalVarI* p, std::int64_t v, std::int64_t w) {
  auto make = [&](settimesGoalsKind k, std::int64_t value) { return ZovsMakeSetTimesGoal(this, k, p, value); };
  // Same split as for the starts, but without the maps, the heights or the presence trial.
  if (v == p->getEndMin()) return make(settimesGoalsKind::EnumerateEndTimesFromLeft, 0);
  if (w == p->getEndMax()) return make(settimesGoalsKind::EnumerateEndTimesFromRight, 0);
  if (isLeftFirst())
    return disj(settimesGoalsConj(make(settimesGoalsKind::SetEndMax, w),
                                  make(settimesGoalsKind::EnumerateEndTimesFromRight, 0)),
                settimesGoalsConj(make(settimesGoalsKind::SetEndMin, w + 1),
                                  make(settimesGoalsKind::EnumerateEndTimesFromLeft, 0)));
  // With ends 4..10 and v = 6, the ends 6 to 10 are tried upwards, then 5 and 4 downwards.
  // Stopping the second part at v - 1 keeps v from being tried again.
  return disj(
      settimesGoalsConj(make(settimesGoalsKind::SetEndMin, v), make(settimesGoalsKind::EnumerateEndTimesFromLeft, 0)),
      settimesGoalsConj(make(settimesGoalsKind::SetEndMax, v - 1),
                        make(settimesGoalsKind::EnumerateEndTimesFromRight, 0)));
}
