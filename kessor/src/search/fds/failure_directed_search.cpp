// The failure-directed search object: set-up and tear-down, the goals of a run, the fail limit,
// the run start and the restart step, the decision table and the generation of decisions.
#include "zovp/search/fds/failure_directed_search.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>

#include "zovp/kernel/callback_list.h"
#include "zovp/kernel/manager.h"
#include "zovp/sched/demand.h"
#include "zovp/sched/interval_var.h"
#include "zovp/sched/log_net.h"
#include "zovp/sched/scheduler.h"
#include "zovp/sched/time_net.h"
#include "zovp/search/settimes.h"
#include "zovp/solver/parameters.h"
#include "zovp/solver/solver.h"
#include "zovp/vars/int_var.h"

namespace {

constexpr std::int64_t SaturatedBytes = INT64_MAX;

// Both helpers expect non-negative operands: with a negative b the subtraction itself would
// overflow. Testing against the room left, not the sum, keeps the check free of overflow.
std::int64_t saturatingAdd(std::int64_t a, std::int64_t b) { return a > SaturatedBytes - b ? SaturatedBytes : a + b; }
std::int64_t saturatingMul(std::int64_t a, std::int64_t k) {
  // The zero test comes first because the limit is divided by a. A product that would pass
  // INT64_MAX is clamped to it, so huge counts stay ordered instead of wrapping to negative
  // values.
  return a != 0 && k > SaturatedBytes / a ? SaturatedBytes : a * k;
}

// Keeps a bare pointer to the search; the goals do not own it, and its methods do the actual work.
class ZovsImpactSearchGoalBase : public ZovKSRGoalI {
public:
  ZovsImpactSearchGoalBase(ZovsImpactSearchI* search) : ZovKSRGoalI(search->getManager()), search_(search) {}

protected:
  ZovsImpactSearchI* search_;
};

}  // namespace

// The goals of a run; their texts are the search's own.
class ZovsImpactSearchStartI final : public ZovsImpactSearchGoalBase {
public:
  using ZovsImpactSearchGoalBase::ZovsImpactSearchGoalBase;
  ZovKSRGoalI* execute() override {
    search_->startRun();
    return nullptr;
  }

protected:
  const char* getClassText() const override { return "ZovsImpactSearchStart"; }
};

class ZovsImpactSearchLeftI final : public ZovsImpactSearchGoalBase {
public:
  // next is the address of a goal pointer, not the goal itself. It is read when the branch
  // executes, so the branch continues with whatever goal the field holds at that moment.
  ZovsImpactSearchLeftI(ZovsImpactSearchI* search, ZovKSRGoalI** next)
      : ZovsImpactSearchGoalBase(search), next_(next) {}
  ZovKSRGoalI* execute() override {
    search_->applyLeftBranch();
    return *next_;
  }

protected:
  const char* getClassText() const override { return "ZovsImpactSearchLeft"; }

private:
  ZovKSRGoalI** next_;
};

class ZovsImpactSearchRightI final : public ZovsImpactSearchGoalBase {
public:
  ZovsImpactSearchRightI(ZovsImpactSearchI* search, ZovKSRGoalI** next)
      : ZovsImpactSearchGoalBase(search), next_(next) {}
  ZovKSRGoalI* execute() override {
    search_->applyRightBranch();
    return *next_;
  }

protected:
  const char* getClassText() const override { return "ZovsImpactSearchRight"; }

private:
  ZovKSRGoalI** next_;
};

// The loop head of the search: each execution either opens a choice on a newly chosen decision or,
// when chooseDecision finds none, hands over to the completion.
class ZovsImpactSearchGoalI final : public ZovsImpactSearchGoalBase {
public:
  using ZovsImpactSearchGoalBase::ZovsImpactSearchGoalBase;
  ZovKSRGoalI* execute() override { return search_->chooseDecision() ? choice : completion; }
  // Both goals are filled in by the search's constructor after this object exists, because they
  // lead back to this very goal and so cannot be constructor arguments.
  ZovKSRGoalI* choice = nullptr;
  ZovKSRGoalI* completion = nullptr;
};

class ZovsImpactSearchMarkSuccessI final : public ZovsImpactSearchGoalBase {
public:
  ZovsImpactSearchMarkSuccessI(ZovsImpactSearchI* search, bool value)
      : ZovsImpactSearchGoalBase(search), value_(value) {}
  // Used as a pair around the completion attempt, once with false before it and once with true
  // after it.
  ZovKSRGoalI* execute() override {
    search_->markSuccess(value_);
    return nullptr;
  }

protected:
  const char* getClassText() const override { return "ZovsImpactSearchMarkSuccess"; }

private:
  bool value_;
};

class ZovsImpactSearchGenerateMoreDecisionsI final : public ZovsImpactSearchGoalBase {
public:
  using ZovsImpactSearchGoalBase::ZovsImpactSearchGoalBase;
  ZovKSRGoalI* execute() override {
    search_->generateMoreDecisionsStep();
    return nullptr;
  }

protected:
  const char* getClassText() const override { return "ZovsImpactSearchGenerateMoreDecisions"; }
};

// Wraps one run in the fail limit. The bound is taken when the goal executes, so the same goal
// object serves one restart after another with the limit's current value.
class ZovsImpactLimitedSearchI final : public ZovsImpactSearchGoalBase {
public:
  ZovsImpactLimitedSearchI(ZovsImpactSearchI* search, ZovKSRGoalI* run) : ZovsImpactSearchGoalBase(search), run_(run) {}
  ZovKSRGoalI* execute() override {
    ZovsImpactSearchLimitI* l = search_->getLimit();
    std::int64_t fails = search_->getCountedFails();
    // Fails are counted over the whole search, so the limit is turned into an absolute bound: with
    // 40 fails counted so far and a limit of 100, the run may go on until 140.
    l->setRunStartFails(fails);
    // The flag has to be lowered before the run begins, since endStep reads it afterwards to tell
    // a restart from a run that ended by itself.
    l->setLimitReached(false);
    l->setFailBound(saturatingAdd(fails, l->getCurrentFailLimit()));
    return ZovLimitSearch(run_, l);
  }

protected:
  const char* getClassText() const override { return "ZovsImpactLimitedSearch"; }

private:
  ZovKSRGoalI* run_;
};

// Ends the search when the engine backtracks past its construction. Only the destructor is run
// here; the object's memory came from the manager and is not freed by this goal.
class ZovsDeleteImpactSearchI final : public ZovsImpactSearchGoalBase {
public:
  using ZovsImpactSearchGoalBase::ZovsImpactSearchGoalBase;
  ZovKSRGoalI* execute() override {
    ZovsSchedulerI* s = search_->getScheduler();
    // The scheduler may by now point to another search, so its link is cleared only when it still
    // names this one.
    if (s->getImpactSearch() == search_) s->setImpactSearch(nullptr);
    search_->~ZovsImpactSearchI();
    return nullptr;
  }

protected:
  const char* getClassText() const override { return "ZovsDeleteImpactSearch"; }
};

// Counts the decisions under the constraint it follows; the count sets the initial fail limit.
class ZovsDoComputeInitialFailLimitI final : public ZovsImpactSearchGoalBase {
public:
  ZovsDoComputeInitialFailLimitI(ZovsImpactSearchI* search, ZovKSRConstraintI* bound)
      : ZovsImpactSearchGoalBase(search), bound_(bound) {}
  ZovKSRGoalI* execute() override {
    manager_->add(bound_);
    // Propagation narrows the windows under the bound, so the count below sees the reduced
    // problem. If it fails, execution does not reach the setter and the limit of 1 set by
    // computeInitialFailLimit stands.
    manager_->getQueue()->propagate();
    std::int64_t d = search_->countDecisions(true).count;
    // Twice the decisions plus one: 10 decisions give a limit of 21.
    search_->getLimit()->setCurrentFailLimit(saturatingAdd(saturatingMul(d, 2), 1));
    return nullptr;
  }

protected:
  const char* getClassText() const override { return "ZovsDoComputeInitialFailLimit"; }

private:
  ZovKSRConstraintI* bound_;
};

// Tears the no-goods' activation down when the engine backtracks past it.
class ZovsStopNoGoodI final : public ZovKSRGoalI {
public:
  ZovsStopNoGoodI(ZovManagerI* m, ZovsNoGoodConstraintI* c) : ZovKSRGoalI(m), c_(c) {}
  ZovKSRGoalI* execute() override {
    c_->deactivate();
    return nullptr;
  }

protected:
  const char* getClassText() const override { return "ZovsStopNoGood"; }

private:
  ZovsNoGoodConstraintI* c_;
};

// Ends the search with its engine when no backtracking has ended it before; a plain allocation,
// since the manager's heaps may give back search-time blocks before the engine ends.
class ZovsImpactSearchEndI final : public ZovEndOfLifeI {
public:
  explicit ZovsImpactSearchEndI(ZovsImpactSearchI* search) : search(search) {}
  void release() override {
    // The search's destructor clears this pointer, so a search already ended by backtracking is
    // not destroyed a second time here.
    if (search) {
      ZovsSchedulerI* s = search->getScheduler();
      if (s->getImpactSearch() == search) s->setImpactSearch(nullptr);
      search->~ZovsImpactSearchI();
    }
    // The object frees itself, so it must come from plain new and must not be touched after
    // release.
    delete this;
  }
  ZovsImpactSearchI* search;
};

// --- settings and limit

ZovsImpactSearchSettings ZovsImpactSearchSettings::fromSolver(const KivCPI* solver) {
  ZovsImpactSearchSettings s;
  // Without a solver there are no parameters to read and the settings keep their defaults.
  if (!solver) return s;
  s.restartFailLimit = ZovIntParameterValue(solver, ZovParamRestartFailLimit);
  s.growthFactor = ZovParameterValue(solver, ZovParamRestartGrowthFactor);
  s.randomSeed = ZovIntParameterValue(solver, ZovParamRandomSeed);
  s.workerNumber = solver->getWorkerNumber();
  s.workMeasure = ZovIntParameterValue(solver, ZovParamRestartTimeMeasurement);
  return s;
}

ZovsImpactSearchLimitI::ZovsImpactSearchLimitI(ZovManagerI* manager, ZovsImpactSearchI* search, std::int64_t failLimit,
                                               double growth)
    : ZovKSRSearchLimitI(manager), search_(search), currentFailLimit_(failLimit), growthFactor_(growth) {}

ZovsImpactSearchLimitI::~ZovsImpactSearchLimitI() = default;

// A solution resets the limit to its starting value and may only bring the running bound closer.
// With 500 fails counted and a restart limit of 100, a bound of 900 drops to 600, while a bound of
// 550 stays.
void ZovsImpactSearchLimitI::onSolution() {
  resetFailLimit();
  std::int64_t bound = saturatingAdd(search_->getCountedFails(), currentFailLimit_);
  if (bound < failBound_) failBound_ = bound;
}

// Besides answering, it raises the flag that endStep later reads. The test is inclusive, so a
// bound of 0 is reached at once, which startRun relies on after probing.
bool ZovsImpactSearchLimitI::isBoundReached() {
  if (search_->getCountedFails() < failBound_) return false;
  limitReached_ = 1;
  return true;
}

void ZovsImpactSearchLimitI::resetFailLimit() { currentFailLimit_ = search_->getSettings().restartFailLimit; }

// --- arrays

template <class T>
void ZovsFdsArray<T>::reserve(ZovAllocator* a, std::int64_t n) {
  // Capacity only grows. Callers that also fill the array by index must set count themselves, as
  // reserve leaves it unchanged.
  if (n <= capacity) return;
  T* fresh = static_cast<T*>(a->allocate(sizeof(T) * static_cast<std::uint64_t>(n)));
  // Elements are moved as raw bytes, with no constructor or destructor run, so T has to be a type
  // for which that is valid.
  if (count > 0) std::memcpy(static_cast<void*>(fresh), static_cast<const void*>(data), sizeof(T) * count);
  // The allocator is told the size of the block, so capacity must still hold the old value here;
  // it is updated only after the free.
  if (data) a->free(data, sizeof(T) * static_cast<std::uint64_t>(capacity));
  data = fresh;
  capacity = n;
}

// Leaves an empty array that can be reserved again or released once more without effect.
template <class T>
void ZovsFdsArray<T>::release(ZovAllocator* a) {
  if (data) a->free(data, sizeof(T) * static_cast<std::uint64_t>(capacity));
  data = nullptr;
  count = capacity = 0;
}

// The member bodies above live in this source file, so the element types used elsewhere have to be
// instantiated here; a new element type needs its own line.
template struct ZovsFdsArray<ZovsImpactSearchI::HeapEntry>;
template struct ZovsFdsArray<ZovsImpactSearchI::Level>;
template struct ZovsFdsArray<ZovsDecisionI*>;

// --- set-up and tear-down

ZovsImpactSearchI* ZovsImpactSearchI::make(ZovsSchedulerI* scheduler, const ZovsImpactSearchSettings& settings,
                                           ZovKSRConstraintI* objectiveBound, ZovKSRIntVarI* const* intVars,
                                           std::int64_t intVarCount) {
  return scheduler->getManager()->make<ZovsImpactSearchI>(scheduler, settings, objectiveBound, intVars, intVarCount);
}

// Builds the goal graph once and reuses it for every run. A run executes startRun, then loops
// through choosing a decision and branching on it until none is left, then tries the completion.
// The end of the run is handled by endStep, which decides about a restart.
ZovsImpactSearchI::ZovsImpactSearchI(ZovsSchedulerI* scheduler, const ZovsImpactSearchSettings& settings,
                                     ZovKSRConstraintI* objectiveBound, ZovKSRIntVarI* const* intVars,
                                     std::int64_t intVarCount)
    : manager_(scheduler->getManager()),
      solver_(scheduler->getCPI()),
      scheduler_(scheduler),
      settings_(settings),
      allocator_(scheduler->getCPI(), "Scheduling Impact Search"),
      probeBudget_(std::numeric_limits<double>::infinity()),
      intVars_(intVars),
      intVarCount_(intVarCount) {
  heap_.reserve(&allocator_, 16);
  // Worker 0 draws from the seed minus one, the others from the seed itself: with seed 5, worker 0
  // uses 4.
  random_ = ZovMakeRandom(manager_, settings_.randomSeed + (settings_.workerNumber == 0 ? -1 : 0));
  bucketCount_ = 1024;
  buckets_ = static_cast<TableNode**>(allocator_.allocate(sizeof(TableNode*) * bucketCount_));
  // The allocated block is raw, and the table code reads a null head as an empty chain, so the
  // heads must be cleared first.
  std::memset(static_cast<void*>(buckets_), 0, sizeof(TableNode*) * bucketCount_);
  intervalCount_ = scheduler_->getNumberOfIntervals();
  std::int64_t cap = intervalCount_ > 16 ? intervalCount_ : 16;
  items_.reserve(&allocator_, cap);
  levels_.reserve(&allocator_, cap);
  // reserve hands back raw memory, so each level is written here and the count set by hand
  // afterwards. The two averages start at 1.0.
  for (std::int64_t i = 0; i < cap; ++i) levels_[i] = Level{nullptr, 0, 0, 1.0, 1.0, 0, 0, 0, 0};
  levels_.count = cap;
  levels_[0].searchDepth = manager_->getSearchDepth();
  if (intervalCount_ > 0) {
    waiting_ = static_cast<ZovsFdsArray<ZovsDecisionI*>*>(
        allocator_.allocate(sizeof(ZovsFdsArray<ZovsDecisionI*>) * intervalCount_));
    // The block is raw storage, so each array is constructed in place before its first use.
    for (std::int64_t i = 0; i < intervalCount_; ++i) new (&waiting_[i]) ZovsFdsArray<ZovsDecisionI*>();
    waitingMarks_ = static_cast<std::int64_t*>(allocator_.allocate(sizeof(std::int64_t) * intervalCount_));
    std::memset(waitingMarks_, 0, sizeof(std::int64_t) * intervalCount_);
  }
  for (std::int64_t i = 0; i < intervalCount_; ++i) {
    ZovsIntervalVarI* x = scheduler_->getInterval(i);
    // The destructor removes this callback by building the same entry again, so function, owner
    // and interval must stay identical in both places.
    x->addCallbackDuringSearch(ZovCallbackEntry{&onIntervalEvent, this, x});
  }
  // There are two ways for the search to end: this goal, when the engine backtracks past this
  // point, and the end-of-life object below, when it does not. Whichever comes first runs the
  // destructor, and end_ lets it disarm the other.
  manager_->addReversibleGoal(manager_->make<ZovsDeleteImpactSearchI>(this));
  auto* end = new ZovsImpactSearchEndI(this);
  end_ = end;
  manager_->addEndOfLife(end);
  limit_ = manager_->make<ZovsImpactSearchLimitI>(manager_, this, settings_.restartFailLimit, settings_.growthFactor);

  auto* search = manager_->make<ZovsImpactSearchGoalI>(this);
  searchGoal_ = search;
  // Left and right both return searchGoal_, so each branch carries on with the next choice one
  // decision deeper. The right branch is tried after the left one has failed.
  search->choice = ZovOrWithLabel(manager_->make<ZovsImpactSearchLeftI>(this, &searchGoal_),
                                  manager_->make<ZovsImpactSearchRightI>(this, &searchGoal_), nullptr);
  // The completion: set-times over every interval, under a one-fail limit.
  ZovKSRGoalI* complete = ZovsSetTimes(scheduler_, nullptr, 0);
  // The success flag is lowered before set-times and raised only after it gets through. When
  // generateMoreDecisionsStep runs as the alternative, completed_ thus tells it whether the
  // attempt had found a solution or had failed.
  ZovKSRGoalI* attempt = ZovLimitSearch(ZovAnd3(manager_->make<ZovsImpactSearchMarkSuccessI>(this, false), complete,
                                                manager_->make<ZovsImpactSearchMarkSuccessI>(this, true)),
                                        ZovKSRSingleCountLimit(manager_, 1));
  // The second alternative is entered by backtracking out of the attempt. If it manages to add
  // decisions, the search goes on from the same node through searchGoal_.
  search->completion = ZovOrWithLabel(
      attempt, ZovAnd(manager_->make<ZovsImpactSearchGenerateMoreDecisionsI>(this), searchGoal_), nullptr);
  runGoal_ = ZovAnd3(manager_->make<ZovsImpactSearchStartI>(this), searchGoal_, search->completion);
  limitedRunGoal_ = manager_->make<ZovsImpactLimitedSearchI>(this, runGoal_);

  // A store already registered with the scheduler is taken over, so that one set of no-goods
  // serves the scheduler. The cast relies on that store being of this class.
  if (!scheduler_->getNoGoodStore()) {
    noGoods_ = new (allocator_.allocate(sizeof(ZovsNoGoodConstraintI))) ZovsNoGoodConstraintI(scheduler_, &allocator_);
    scheduler_->setNoGoodStore(noGoods_);
  } else {
    noGoods_ = static_cast<ZovsNoGoodConstraintI*>(scheduler_->getNoGoodStore());
  }
  // Must follow the creation of limit_, which it sets, and of the goals' inputs such as settings_
  // and intVars_, which the count reads.
  computeInitialFailLimit(objectiveBound);
  scheduler_->setImpactSearch(this);
}

ZovsImpactSearchI::~ZovsImpactSearchI() {
  // Disarms the end-of-life object, which outlives this one and would otherwise call this
  // destructor again.
  if (end_) static_cast<ZovsImpactSearchEndI*>(end_)->search = nullptr;
  end_ = nullptr;
  for (std::int64_t i = 0; i < intervalCount_; ++i) {
    ZovsIntervalVarI* x = scheduler_->getInterval(i);
    x->removeCallback(ZovCallbackEntry{&onIntervalEvent, this, x});
  }
  // The store is destroyed only while the scheduler still refers to it, and the scheduler's link
  // is cleared so that no dangling pointer stays behind.
  if (noGoods_ && scheduler_->getNoGoodStore() == noGoods_) {
    noGoods_->~ZovsNoGoodConstraintI();
    scheduler_->setNoGoodStore(nullptr);
  }
  noGoods_ = nullptr;
  for (std::int64_t i = 0; i < bucketCount_; ++i) {
    for (TableNode* n = buckets_[i]; n;) {
      TableNode* next = n->next;
      // The size depends on the kind of decision and is asked from the object, so it has to be
      // read before the destructor runs. The same goes for next, read before its node is freed.
      std::uint64_t size = n->decision->getSize();
      n->decision->~ZovsDecisionI();
      allocator_.free(n->decision, size);
      allocator_.free(n, sizeof(TableNode));
      n = next;
    }
  }
  pending_.release(&allocator_);
  items_.release(&allocator_);
  levels_.release(&allocator_);
  scratch_.release(&allocator_);
  toRestore_.release(&allocator_);
  for (std::int64_t i = 0; i < intervalCount_; ++i) waiting_[i].release(&allocator_);
  heap_.release(&allocator_);
  // The allocator returns the rest when it ends with this object.
}

std::int64_t ZovsImpactSearchI::getIntervalIndex(const ZovsIntervalVarI* x) const {
  std::int64_t i = x->getRegistryIndex();
  // The stored index is a shortcut and is accepted only if the scheduler holds x in that slot.
  // Otherwise the slots are scanned, and -1 means x is not among the intervals known at
  // construction.
  if (i >= 0 && i < intervalCount_ && scheduler_->getInterval(i) == x) return i;
  for (std::int64_t k = 0; k < intervalCount_; ++k)
    if (scheduler_->getInterval(k) == x) return k;
  return -1;
}

// --- fail limit

void ZovsImpactSearchI::computeInitialFailLimit(ZovKSRConstraintI* bound) {
  // With no objective bound there is nothing to add and undo, so the decisions are counted
  // directly in the current state.
  if (!bound) {
    std::int64_t d = countDecisions(true).count;
    limit_->setCurrentFailLimit(saturatingAdd(saturatingMul(d, 2), 1));
    return;
  }
  // Nothing to decide under a bound that fails at once: 2 x 0 + 1.
  limit_->setCurrentFailLimit(1);
  auto* count = manager_->make<ZovsDoComputeInitialFailLimitI>(this, bound);
  // The count runs in a nested solve, and the closing fail goal makes the engine undo the bound
  // and its propagation. Only the limit written on the way is meant to last.
  manager_->solve(ZovAnd(count, ZovGoalFail(manager_)), true);
}

void ZovsImpactSearchI::markSuccess(bool value) {
  // The flag is read by generateMoreDecisionsStep and recordRestart. Either value also asks the
  // next startRun to filter the heap.
  completed_ = value ? 1 : 0;
  refresh_ = 1;
}

// --- run start

void ZovsImpactSearchI::turnOnNoGoods() {
  // Does nothing when the no-goods are already active, so the teardown goal is registered once per
  // activation; a replaying solver runs without them.
  if (!noGoods_ || noGoods_->isActive() || (solver_ && solver_->isReplaying())) return;
  // The undo goal is registered before activation, so that backtracking out of activate itself
  // would still reach deactivate.
  manager_->addReversibleGoal(manager_->make<ZovsStopNoGoodI>(manager_, noGoods_));
  noGoods_->activate();
}

// Brings the search back to the root state: decisions taken out during the last run return to the
// heap, the level stack is emptied and the no-goods are applied. The first run also creates the
// decisions and, while the initial phase lasts, probes them instead of searching.
void ZovsImpactSearchI::startRun() {
  ++runCount_;
  for (std::int64_t i = 0; i < items_.count; ++i) {
    ZovsDecisionI* d = items_[i];
    // Retired decisions are dropped here and not put back into the heap.
    if (d->getFlags() & ZovsDecisionI::RetiredBit) continue;
    d->setStatus(ZovsApplicable);
    pushDecision(d);
  }
  items_.count = 0;
  if (chosen_) {
    chosen_->setStatus(ZovsApplicable);
    pushDecision(chosen_);
    chosen_ = nullptr;
  }
  // During the initial phase the waiting decisions must stay in pending_, because the probing
  // below works from there; later they go straight to the heap.
  if (!initialPhase_) {
    reserveHeap(pending_.count);
    for (std::int64_t i = 0; i < pending_.count; ++i) {
      pending_[i]->setStatus(ZovsApplicable);
      pushDecision(pending_[i]);
    }
    pending_.count = 0;
  }
  probing_ = 0;
  top_ = 0;
  probeOrigin_ = 1;
  // The two learnt averages of the root are carried over from the last run; everything else at
  // level 0 starts afresh at the current search depth.
  levels_[0] = Level{nullptr, 0, manager_->getSearchDepth(), levels_[0].lastLocal, levels_[0].averageLocal, 0, 0, 0, 0};
  rated_ = nullptr;
  leftApplied_ = 0;

  // The no-goods: every run restores the root snapshot and obeys the units and records.
  receiveNoGoods();
  turnOnNoGoods();
  if (noGoods_ && !(solver_ && solver_->isReplaying())) {
    // Each interval has one row: word 0 is a status, words 1 to 6 are minimum and maximum of
    // start, end and length. A root now tighter than its row, say a start minimum of 12 against a
    // stored 10, asks for a heap filter. One difference is enough, hence the break.
    const std::int64_t* root = noGoods_->getRootSnapshot();
    for (std::int64_t i = 0; i < intervalCount_; ++i) {
      const std::int64_t* r = root + ZovsSnapshotWords * i;
      if (r[0] == 1) continue;
      ZovsIntervalVarI* x = scheduler_->getInterval(i);
      if ((r[0] == 2 && x->isStatusFixed()) || x->getStartMin() > r[1] || x->getStartMax() < r[2] ||
          x->getEndMin() > r[3] || x->getEndMax() < r[4] || x->getLengthMin() > r[5] || x->getLengthMax() < r[6]) {
        refresh_ = 1;
        break;
      }
    }
    // Taken only after the comparison above, because tightening the stored snapshot first would
    // hide the differences being looked for. The array is sized for at least one row and goes back
    // to the pool afterwards.
    std::int64_t* now = manager_->getPooledArray(ZovsSnapshotWords * (intervalCount_ > 0 ? intervalCount_ : 1));
    ZovsTakeIntervalSnapshot(scheduler_, now);
    noGoods_->tightenRootSnapshot(now);
    manager_->releasePooledArray(now);
  }
  scheduler_->setActiveImpactSearch(this);
  if (runCount_ == 1) generateInitialDecisions();
  if (initialPhase_) {
    if (pending_.count > 0) {
      probeInitialDecisions();
      // Probing uses up the run. A zero bound with the raised flag makes the following fail look
      // like a reached limit, so endStep records a restart and returns false. The fail itself is
      // left out of the count.
      limit_->setFailBound(0);
      limit_->setLimitReached(true);
      manager_->failUncounted(limit_);
    }
    // No decision is waiting any more, so the phase ends and the limit moves from the count-based
    // value to the configured restart limit.
    initialPhase_ = 0;
    limit_->setCurrentFailLimit(settings_.restartFailLimit);
  }
  probeBase_ = 20;
  // The number of times a factor of 4/3 fits into 10: ln 10 / ln(4/3) is about 8.004, so the depth
  // is 8.
  probeDepth_ = static_cast<std::int64_t>(std::floor(std::log(10.0) / std::log(4.0 / 3.0)));
  // Stays after the snapshot comparison, which may raise the flag in this same run.
  if (refresh_) {
    filterHeap();
    refresh_ = 0;
  }
}

// --- the end of a run and the restart

bool ZovsImpactSearchI::endStep(bool solutionFound) {
  // A reached limit means a restart, so the outcome is recorded and the search is not over. The
  // final result is true only for a run that ended without solution, limit or abort.
  if (limit_->isLimitReached() && !manager_->isAborting()) {
    recordRestart();
    return false;
  }
  requeueWaitingDecisions();
  return !solutionFound && !limit_->isLimitReached() && !manager_->isAborting();
}

// A better incumbent shrinks the problem. Before the first run the limit is counted again under
// the new bound; after the initial phase it falls back to the restart value. While probing goes
// on, the limit is left alone.
void ZovsImpactSearchI::onIncumbent(ZovKSRConstraintI* objectiveBound) {
  refresh_ = 1;
  if (runCount_ == 0)
    computeInitialFailLimit(objectiveBound);
  else if (!initialPhase_)
    limit_->resetFailLimit();
}

void ZovsImpactSearchI::recordRestart() {
  requeueWaitingDecisions();
  if (initialPhase_) {
    if (pending_.count > 0) {
      // While decisions still wait to be probed, the limit follows their number: 30 waiting give
      // 61.
      limit_->setCurrentFailLimit(saturatingAdd(saturatingMul(pending_.count, 2), 1));
    } else {
      initialPhase_ = 0;
      limit_->setCurrentFailLimit(settings_.restartFailLimit);
    }
  } else {
    double grown = std::floor(static_cast<double>(limit_->getCurrentFailLimit()) * limit_->getGrowthFactor());
    // The growth is computed in double and compared with 2^63 before the cast, because converting
    // a larger double to a 64-bit integer is undefined. Fractions are cut: 7 at a factor of 1.5
    // becomes 10.
    limit_->setCurrentFailLimit(grown >= 9.2233720368547758e18 ? INT64_MAX : static_cast<std::int64_t>(grown));
    if (completed_) {
      effectivenessRatio_ = 10;
    } else {
      // Counts the levels from the top of the tree down to the first whose decision has the status
      // ZovsPostedMinus. A restart high in the tree gives a small i and raises the ratio, a deep
      // one lowers it.
      std::int64_t i = 0;
      while (i < top_ && levels_[i + 1].decision->getStatus() != ZovsPostedMinus) ++i;
      // Depth 4 is neutral. i = 2 gives 0.9^-4, about 1.52; i = 6 gives 0.81; i = 8 would give
      // 0.66 and is held at 0.7.
      double x = i >= 4 ? std::pow(0.9, static_cast<double>(i - 4)) : std::pow(0.9, 2.0 * static_cast<double>(i - 4));
      if (x < 0.7) x = 0.7;
      // With a limit of 300 or less only increases count: at 200 fails, i = 6 changes nothing
      // while i = 2 still raises the ratio. The result stays between 0.001 and 10.
      if (limit_->getCurrentFailLimit() > 300 || x > 1) {
        effectivenessRatio_ *= x;
        if (effectivenessRatio_ > 10) effectivenessRatio_ = 10;
        if (effectivenessRatio_ < 0.001) effectivenessRatio_ = 0.001;
      }
    }
  }
  completed_ = 0;
  recordNoGood();
}

void ZovsImpactSearchI::generateMoreDecisionsStep() {
  // Entered by backtracking after a solution. With an objective the search simply goes on, looking
  // for a better one; without one, a single solution is enough and the search is marked exhausted.
  if (completed_) {
    if (solver_ && solver_->hasObjective()) return;
    exhausted_ = 1;
    manager_->failUncounted(nullptr);
  }
  // Returning normally lets the following searchGoal_ pick from the new decisions. With nothing
  // left to split, the node fails and exhausted_ is set.
  if (generateMoreDecisions()) {
    resetChangedCount();
    return;
  }
  exhausted_ = 1;
  manager_->failUncounted(nullptr);
}

// --- keys and the decision table

ZovsDecisionKey ZovsImpactSearchI::getDecisionKey(const ZovsDecisionI* d) const {
  // The kind sits above the low eight bits of the first word, and findOrMakeDecision gets it back
  // with a shift by 8: 1024 means kind 4. The literals here must therefore agree with the
  // enumerators.
  switch (d->getKind()) {
    case ZovsDisjunctivePrecedenceKind: {
      auto* p = static_cast<const ZovsDisjunctivePrecedenceDecisionI*>(d);
      // The order of the two intervals is part of the key, so the reversed pair is a different
      // decision.
      return {0, getIntervalIndex(p->getFirst()), getIntervalIndex(p->getSecond())};
    }
    case ZovsPresenceKind:
      return {256, getIntervalIndex(static_cast<const ZovsOneIntervalDecisionI*>(d)->getInterval()), 0};
    case ZovsStartTimeKind:
    case ZovsEndTimeKind:
      return {256 * d->getKind(), getIntervalIndex(static_cast<const ZovsOneIntervalDecisionI*>(d)->getInterval()),
              d->getValue()};
    case ZovsCapacityKind: {
      ZovsSchedVarRangeI* h = static_cast<const ZovsCapacityDecisionI*>(d)->getDemand()->getHeightRange();
      // The index refers to the scheduler's demand registry, where findOrMakeDecision looks it up.
      // Without a range extension it is -1, a key from which no decision can be built.
      std::int64_t index = h && h->getExtension() ? h->getExtension()->demandIndex : -1;
      return {1024, index, d->getValue()};
    }
    case ZovsIntVarRangeKind: {
      std::int64_t index = -1;
      for (std::int64_t i = 0; i < intVarCount_; ++i)
        if (intVars_[i] == d->getObject()) index = i;
      return {1280, index, d->getValue()};
    }
    default:
      // Shifts to -1, which no case of findOrMakeDecision handles.
      return {-256, 0, 0};
  }
}

// An existing key keeps its decision and the new one is not stored.
void ZovsImpactSearchI::tableInsert(const ZovsDecisionKey& key, ZovsDecisionI* decision) {
  if (findDecision(key)) return;
  std::uint64_t h = ZovsHashDecisionKey(key);
  auto bucketOf = [](std::uint64_t hash, std::int64_t count) {
    std::int64_t s = static_cast<std::int64_t>(hash);
    // The magnitude of the signed hash selects the bucket: a hash of -5 falls into bucket 5.
    // Negating in unsigned arithmetic also covers INT64_MIN. findDecision repeats this calculation
    // and must stay in step with it, or stored decisions are no longer found.
    std::uint64_t a = s < 0 ? 0 - static_cast<std::uint64_t>(s) : static_cast<std::uint64_t>(s);
    return static_cast<std::int64_t>(a % static_cast<std::uint64_t>(count));
  };
  auto* node = static_cast<TableNode*>(allocator_.allocate(sizeof(TableNode)));
  std::int64_t b = bucketOf(h, bucketCount_);
  *node = TableNode{key, decision, buckets_[b]};
  buckets_[b] = node;
  // Keeps at most one entry per bucket on average: entry 1025 doubles a table of 1024.
  if (++tableCount_ <= bucketCount_) return;
  std::int64_t fresh = bucketCount_ * 2;
  auto** grown = static_cast<TableNode**>(allocator_.allocate(sizeof(TableNode*) * fresh));
  std::memset(static_cast<void*>(grown), 0, sizeof(TableNode*) * fresh);
  for (std::int64_t i = 0; i < bucketCount_; ++i)
    for (TableNode* n = buckets_[i]; n;) {
      TableNode* next = n->next;
      // Nodes do not store their hash, so it is computed again from the key. The nodes are
      // relinked rather than copied, which keeps pointers to them valid.
      std::int64_t nb = bucketOf(ZovsHashDecisionKey(n->key), fresh);
      n->next = grown[nb];
      grown[nb] = n;
      n = next;
    }
  allocator_.free(buckets_, sizeof(TableNode*) * bucketCount_);
  buckets_ = grown;
  bucketCount_ = fresh;
}

ZovsDecisionI* ZovsImpactSearchI::findDecision(const ZovsDecisionKey& key) const {
  std::int64_t s = static_cast<std::int64_t>(ZovsHashDecisionKey(key));
  std::uint64_t a = s < 0 ? 0 - static_cast<std::uint64_t>(s) : static_cast<std::uint64_t>(s);
  for (TableNode* n = buckets_[a % static_cast<std::uint64_t>(bucketCount_)]; n; n = n->next)
    if (n->key == key) return n->decision;
  return nullptr;
}

// Enters the decision in pending_ and the table, not in the heap; pushing it is left to startRun
// or generateMoreDecisions.
void ZovsImpactSearchI::registerDecision(ZovsDecisionI* decision) {
  pending_.push(&allocator_, decision);
  tableInsert(getDecisionKey(decision), decision);
  ++liveDecisions_;
}

// Returns null when the key has an unhandled kind or an index out of range. found is false both
// for that and for a newly made decision, so callers must test the pointer as well. A new decision
// goes into the table only, not into pending_.
ZovsDecisionI* ZovsImpactSearchI::findOrMakeDecision(const ZovsDecisionKey& key, bool& found) {
  found = false;
  if (ZovsDecisionI* d = findDecision(key)) {
    found = true;
    return d;
  }
  ZovsDecisionI* d = nullptr;
  auto intervalAt = [this](std::int64_t i) {
    return i >= 0 && i < intervalCount_ ? scheduler_->getInterval(i) : nullptr;
  };
  switch (key.w0 >> 8) {
    case ZovsDisjunctivePrecedenceKind:
      if (intervalAt(key.w1) && intervalAt(key.w2))
        d = makeObject<ZovsDisjunctivePrecedenceDecisionI>(scheduler_, intervalAt(key.w1), intervalAt(key.w2));
      break;
    case ZovsPresenceKind:
      if (intervalAt(key.w1)) d = makeObject<ZovsPresenceDecisionI>(scheduler_, intervalAt(key.w1));
      break;
    case ZovsStartTimeKind:
      if (intervalAt(key.w1)) d = makeObject<ZovsStartTimeDecisionI>(scheduler_, intervalAt(key.w1), key.w2);
      break;
    case ZovsEndTimeKind:
      if (intervalAt(key.w1)) d = makeObject<ZovsEndTimeDecisionI>(scheduler_, intervalAt(key.w1), key.w2);
      break;
    case ZovsCapacityKind: {
      const ZovRevPtrStack& demands = scheduler_->getRegistry(ZovsSchedulerI::Demands);
      if (key.w1 >= 0 && key.w1 < demands.size())
        d = makeObject<ZovsCapacityDecisionI>(scheduler_, static_cast<ZovsDemandI*>(demands[key.w1]), key.w2);
      break;
    }
    case ZovsIntVarRangeKind:
      if (key.w1 >= 0 && key.w1 < intVarCount_)
        d = makeObject<ZovsIntVarRangeDecisionI>(scheduler_, intVars_[key.w1], key.w2);
      break;
    default:
      break;
  }
  if (d) tableInsert(key, d);
  return d;
}

// --- generation

namespace {

// Thresholds between lo and hi: step max((hi - lo) / (n + 1), 1), threshold i = floor(i x step + lo - 1 + 0.5).
template <class F>
void forEachThreshold(std::int64_t lo, std::int64_t hi, std::int64_t n, F f) {
  // For lo 0, hi 100 and n 4 the step is 20 and the thresholds are 19, 39, 59 and 79. For lo 10,
  // hi 13 and n 3 the step is raised to 1, giving 10, 11 and 12. Callers keep n at or below hi -
  // lo, so values are distinct and stay below hi.
  double t = static_cast<double>(hi - lo) / static_cast<double>(n + 1);
  if (t < 1) t = 1;
  for (std::int64_t i = 1; i <= n; ++i)
    f(static_cast<std::int64_t>(std::floor(static_cast<double>(i) * t + static_cast<double>(lo) - 1 + 0.5)));
}

}  // namespace

namespace {

// Whether the time point of x is tied rigidly (a fixed delay d one way, -d back) to a time point of
// another interval that is not absent, is present exactly when x is, and is shorter, or as long with
// a lower index: the decisions on that one settle this side of x as well.
bool fdsRigidlyTied(const ZovsIntervalVarI* x, ZovsTimeNetNodeI* point) {
  // No time point means no tie, so the side keeps its own decisions.
  if (!point) return false;
  auto fixedDelay = [](const ZovsTimeNetArcI* arc, std::int64_t d) {
    return (arc->flags & ZovsTimeNetArcI::False) == 0 && arc->getDelayMin() == d && arc->getDelayMax() == d;
  };
  ZovRevPtrStack& out = point->outgoing();
  for (std::int64_t k = 0; k < out.size(); ++k) {
    auto* arc = static_cast<ZovsTimeNetArcI*>(out[k]);
    ZovsTimeNetNodeI* other = arc->target;
    if (!other || !other->isIntervalNode() || !fixedDelay(arc, arc->getDelayMin())) continue;
    const ZovsIntervalVarI* y = static_cast<ZovsIntervalTNodeI*>(other)->getInterval();
    if (y == x || y->isAbsent()) continue;
    // Length first, then index, gives a strict order, so two intervals tied to each other cannot
    // both give up their decisions. At equal length, interval 7 defers to interval 3 but not the
    // other way round.
    if (y->getLengthMin() > x->getLengthMin() ||
        (y->getLengthMin() == x->getLengthMin() && y->getRegistryIndex() >= x->getRegistryIndex()))
      continue;
    // A fixed arc alone only bounds one direction. A delay of 5 to the other point needs an arc of
    // -5 back before the two move as one.
    bool back = false;
    ZovRevPtrStack& returns = other->outgoing();
    for (std::int64_t j = 0; j < returns.size() && !back; ++j) {
      auto* r = static_cast<ZovsTimeNetArcI*>(returns[j]);
      back = r->target == point && fixedDelay(r, -arc->getDelayMin());
    }
    bool ifOther = false, ifThis = false;
    // Presence must follow in both directions, otherwise one interval could be present with no
    // decisions covering its time.
    if (back && x->getPresenceRelation(y, ifOther, ifThis) && ifOther && ifThis) return true;
  }
  return false;
}

// Whether x's presence is bound to the presence of an interval of a lower index (the logical
// network holds the two literals equivalent, or one equivalent to the other's negation): the
// presence decision of that one settles x's.
bool fdsPresenceBoundBelow(const ZovsSchedulerI* scheduler, const ZovsIntervalVarI* x) {
  const ZovsLogNetI* net = scheduler->getLogNet();
  // Without a logical network or a literal nothing is known to be bound, so the interval gets its
  // own presence decision.
  if (!net || x->getLiteral() < 0) return false;
  bool below = false;
  net->forEachBoundObject(x->getLiteral(), scheduler->getTimeInterface(), [&](void* object) {
    below = below || static_cast<const ZovsIntervalVarI*>(object)->getRegistryIndex() < x->getRegistryIndex();
  });
  return below;
}

// The time decisions by interval side: sink(interval, start side, lower bound, upper bound, n) for
// the n thresholds between the bounds, so that counting them needs no walk over the thresholds.
template <class Sink>
void forEachTimeDecisionSide(const ZovsSchedulerI* scheduler, std::int64_t worker, bool initial, Sink sink) {
  // Workers 0 and 1 behave alike; higher ones ask for more start thresholds, 2w - 2 of them, so
  // that worker 3 adds 4 and cuts the windows at other places.
  std::int64_t w = worker == 0 ? 1 : worker;
  for (std::int64_t i = 0; i < scheduler->getNumberOfIntervals(); ++i) {
    ZovsIntervalVarI* x = scheduler->getInterval(i);
    if (x->isAbsent()) continue;
    // The latest start lies before the earliest end, so some part of the interval's time is
    // already settled; the first generation leaves such intervals out.
    if (initial && x->getStartMax() < x->getEndMin()) continue;
    const bool startNeeded = !fdsRigidlyTied(x, x->getStartNode());
    const bool endNeeded = !fdsRigidlyTied(x, x->getEndNode());
    bool start, end;
    // With a variable length, start and end are separate questions. Otherwise one side follows
    // from the other, so only starts are split, and a tie on either side is enough to drop them.
    if (x->getLengthMin() != x->getLengthMax() && x->getSizeMin() < x->getSizeMax()) {
      start = startNeeded;
      end = endNeeded;
    } else {
      start = startNeeded && endNeeded;
      end = false;
    }
    auto count = [&](std::int64_t d) {
      if (initial) {
        // First generation: one threshold per third of the minimum length. A window of 100 and a
        // length of 30 give 10; a length of 2 gives a divisor of 1 and so 100. Later generations
        // take at most 7.
        std::int64_t q = x->getLengthMin() / 3;
        return d / (q > 1 ? q : 1);
      }
      return d < 7 ? d : 7;
    };
    if (start) {
      std::int64_t d = x->getStartMax() - x->getStartMin();
      std::int64_t n = count(d);
      // Tested before the worker's extra thresholds are added, so a window too small for even one
      // stays without any. The cap at d afterwards keeps the thresholds distinct.
      if (n > 0) {
        n = n + 2 * w - 2;
        if (n > d) n = d;
        sink(x, true, x->getStartMin(), x->getStartMax(), n);
      }
    }
    if (end) {
      std::int64_t d = x->getEndMax() - x->getEndMin();
      std::int64_t n = count(d);
      if (n >= 1) sink(x, false, x->getEndMin(), x->getEndMax(), n);
    }
  }
}

// Every time decision: sink(interval, start side, threshold).
template <class Sink>
void forEachTimeDecision(const ZovsSchedulerI* scheduler, std::int64_t worker, bool initial, Sink sink) {
  // Expands the very sides that the counting uses, so the number of decisions made agrees with the
  // number counted.
  forEachTimeDecisionSide(scheduler, worker, initial,
                          [&](ZovsIntervalVarI* x, bool start, std::int64_t lo, std::int64_t hi, std::int64_t n) {
                            forEachThreshold(lo, hi, n, [&](std::int64_t v) { sink(x, start, v); });
                          });
}

template <class Sink>
void forEachCapacityDecision(const ZovsSchedulerI* scheduler, Sink sink) {
  for (std::int64_t i = 0; i < scheduler->getNumberOfIntervals(); ++i) {
    ZovsIntervalVarI* x = scheduler->getInterval(i);
    if (x->isAbsent()) continue;
    ZovRevPtrStack* attached = x->findAttachedList();
    if (!attached) continue;
    for (std::int64_t k = 0; k < attached->size(); ++k) {
      auto* d = static_cast<ZovsDemandI*>((*attached)[k]);
      // Inactive demands and those without a height range have no level to decide.
      if (!(d->getFlags() & ZovsDemandI::Active) || !d->getHeightRange()) continue;
      std::int64_t lo = d->getValueMin(), hi = d->getValueMax();
      if (lo >= hi) continue;
      std::int64_t n = hi - lo < 7 ? hi - lo : 7;
      forEachThreshold(lo, hi, n, [&](std::int64_t v) { sink(d, v); });
    }
  }
}

}  // namespace

ZovsImpactSearchI::DecisionCount ZovsImpactSearchI::countDecisions(bool initial) const {
  return countDecisionsFor(scheduler_, settings_.workerNumber, intVars_, intVarCount_, initial);
}

// Works from its arguments alone, so estimateMemoryUsage can call it without building a search.
// Two parameters carry the names of members but are not them.
ZovsImpactSearchI::DecisionCount ZovsImpactSearchI::countDecisionsFor(const ZovsSchedulerI* scheduler,
                                                                      std::int64_t worker,
                                                                      ZovKSRIntVarI* const* intVars_,
                                                                      std::int64_t intVarCount_, bool initial) {
  DecisionCount c;
  std::int64_t intervalCount_ = scheduler->getNumberOfIntervals();
  auto add = [&c](std::int64_t bytes) {
    c.count = saturatingAdd(c.count, 1);
    c.bytes = saturatingAdd(c.bytes, bytes);
  };
  forEachTimeDecisionSide(scheduler, worker, initial,
                          [&](ZovsIntervalVarI*, bool, std::int64_t, std::int64_t, std::int64_t n) {
                            c.count = saturatingAdd(c.count, n);
                            c.bytes = saturatingAdd(c.bytes, saturatingMul(n, 56));
                          });
  // Presence and integer variables are counted only for the first generation, as
  // generateMoreDecisions adds neither.
  if (initial)
    for (std::int64_t i = 0; i < intervalCount_; ++i)
      if (!scheduler->getInterval(i)->isStatusFixed() && !fdsPresenceBoundBelow(scheduler, scheduler->getInterval(i)))
        add(48);
  forEachCapacityDecision(scheduler, [&](ZovsDemandI*, std::int64_t) { add(56); });
  if (initial)
    for (std::int64_t i = 0; i < intVarCount_; ++i)
      if (!intVars_[i]->isFixed()) {
        // One split fewer than there are values: the domain {2, 5, 9} gives two decisions,
        // matching the loop in generateInitialDecisions.
        std::int64_t k = intVars_[i]->getSize() - 1;
        c.count = saturatingAdd(c.count, k);
        c.bytes = saturatingAdd(c.bytes, saturatingMul(k, 56));
      }
  std::int64_t d = c.count, n = intervalCount_;
  c.bytes = saturatingAdd(c.bytes, saturatingMul(d, 32));
  c.bytes = saturatingAdd(c.bytes, saturatingMul(n, 96));
  c.bytes = saturatingAdd(c.bytes, saturatingMul(n, 56));
  // The smallest power of two not below d, so 1000 decisions give 1024. Doubles are used because
  // the doubling could pass the 64-bit range.
  double h = 1;
  while (h < static_cast<double>(d)) h *= 2;
  double term = 40.0 * static_cast<double>(d) + 8.0 * h;
  if (term > 9.2233720368547758e18)
    c.bytes = SaturatedBytes;
  else
    c.bytes = saturatingAdd(c.bytes, static_cast<std::int64_t>(term));
  c.bytes = saturatingAdd(c.bytes, saturatingMul(d, 16));
  return c;
}

// Uses the initial count, as for a search about to start, and creates no decisions; a result of
// INT64_MAX means the estimate was clamped.
std::int64_t ZovsImpactSearchI::estimateMemoryUsage(ZovsSchedulerI* scheduler, ZovKSRIntVarI* const* intVars,
                                                    std::int64_t intVarCount) {
  ZovsImpactSearchSettings settings = ZovsImpactSearchSettings::fromSolver(scheduler->getCPI());
  return countDecisionsFor(scheduler, settings.workerNumber, intVars, intVarCount, true).bytes;
}

void ZovsImpactSearchI::generateInitialDecisions() {
  // The count walks the same conditions as the loops below in the same state, so both reservations
  // are large enough and the registering does not have to grow pending_.
  DecisionCount c = countDecisions(true);
  reserveHeap(c.count);
  pending_.reserve(&allocator_, c.count);
  pending_.count = 0;
  forEachTimeDecision(scheduler_, settings_.workerNumber, true, [&](ZovsIntervalVarI* x, bool start, std::int64_t v) {
    if (start)
      registerDecision(makeObject<ZovsStartTimeDecisionI>(scheduler_, x, v));
    else
      registerDecision(makeObject<ZovsEndTimeDecisionI>(scheduler_, x, v));
  });
  for (std::int64_t i = 0; i < intervalCount_; ++i) {
    ZovsIntervalVarI* x = scheduler_->getInterval(i);
    if (!x->isStatusFixed() && !fdsPresenceBoundBelow(scheduler_, x))
      registerDecision(makeObject<ZovsPresenceDecisionI>(scheduler_, x));
  }
  forEachCapacityDecision(scheduler_, [&](ZovsDemandI* d, std::int64_t v) {
    registerDecision(makeObject<ZovsCapacityDecisionI>(scheduler_, d, v));
  });
  for (std::int64_t i = 0; i < intVarCount_; ++i) {
    ZovKSRIntVarI* x = intVars_[i];
    if (x->isFixed()) continue;
    // The largest value is left out, because a split there would leave nothing on the other side.
    // getNextValue steps through the values of the domain, so gaps produce no decisions: {2, 5, 9}
    // gives 2 and 5.
    for (std::int64_t v = x->getMin(); v < x->getMax(); v = x->getNextValue(v))
      registerDecision(makeObject<ZovsIntVarRangeDecisionI>(scheduler_, x, v));
  }
}

// Splits the windows that are still open at the current node, with at most 7 thresholds per side
// plus the worker's extra starts. Returning false means no time or capacity window is open, which
// the caller takes as the end of the search.
bool ZovsImpactSearchI::generateMoreDecisions() {
  DecisionCount c;
  forEachTimeDecisionSide(scheduler_, settings_.workerNumber, false,
                          [&](ZovsIntervalVarI*, bool, std::int64_t, std::int64_t, std::int64_t n) { c.count += n; });
  forEachCapacityDecision(scheduler_, [&](ZovsDemandI*, std::int64_t) { ++c.count; });
  if (c.count == 0) return false;
  reserveHeap(c.count);
  forEachTimeDecision(scheduler_, settings_.workerNumber, false, [&](ZovsIntervalVarI* x, bool start, std::int64_t v) {
    if (start)
      registerDecision(makeObject<ZovsStartTimeDecisionI>(scheduler_, x, v));
    else
      registerDecision(makeObject<ZovsEndTimeDecisionI>(scheduler_, x, v));
  });
  forEachCapacityDecision(scheduler_, [&](ZovsDemandI* d, std::int64_t v) {
    registerDecision(makeObject<ZovsCapacityDecisionI>(scheduler_, d, v));
  });
  // The run is already under way, so the new decisions go straight into the heap without being
  // probed first.
  for (std::int64_t i = 0; i < pending_.count; ++i) pushDecision(pending_[i]);
  // Emptying the list matters as well as freeing it: startRun pushes whatever is left in pending_
  // and would put these decisions into the heap again.
  pending_.release(&allocator_);
  return true;
}
