// The branching core of the failure-directed search: branch ratings, the decision heap, the
// choice of the next decision, the two branches of a choice point, the waiting lists and probing.
#include <cmath>
#include <cstdint>
#include <limits>

#include "zovp/kernel/kernel_tables.h"
#include "zovp/kernel/manager.h"
#include "zovp/sched/interval_var.h"
#include "zovp/sched/scheduler.h"
#include "zovp/search/fds/failure_directed_search.h"
#include "zovp/vars/int_var.h"

namespace {

// A rating or level average keeps 0.9 of its old value and takes 0.1 of the new sample, so one
// unusual branch moves it little.
constexpr double Decay = 0.9;
const double Weight = 1 - Decay;
// Absent intervals get impossible bounds, minima at +AbsentMin and maxima at -AbsentMin. When one
// probed branch makes an interval absent, the comparison in tightenToSnapshots then takes the
// bound of the other branch.
constexpr std::int64_t AbsentMin = 4503599627370494;

bool isThresholdKind(const ZovsDecisionI* d) {
  return d->getKind() == ZovsStartTimeKind || d->getKind() == ZovsEndTimeKind || d->getKind() == ZovsIntVarRangeKind;
}

}  // namespace

// The three snapshots and the results of one probing step.
struct ZovsImpactSearchI::ProbeContext {
  std::int64_t* current = nullptr;
  std::int64_t* afterFirst = nullptr;
  std::int64_t* afterSecond = nullptr;
  double firstLocal = 0;
  double secondLocal = 0;
  bool firstOk = false;
  bool secondOk = false;
  bool bothSucceeded = true;
  bool bothFailed = false;
  // Accumulates over all probes made between openProbe and closeProbe; it counts changed
  // intervals, not changed bounds.
  std::int64_t tightened = 0;
  std::int64_t forced = 0;
  std::int64_t savedNoGoodCount = 0;
};

// Writes one block of ZovsSnapshotWords per interval: word 0 is 0 for present, 1 for absent, 2 for
// undecided, then min and max of start, end and length. tightenToSnapshots relies on this exact
// order.
void ZovsTakeIntervalSnapshot(ZovsSchedulerI* scheduler, std::int64_t* snapshot) {
  for (std::int64_t i = 0; i < scheduler->getNumberOfIntervals(); ++i) {
    ZovsIntervalVarI* x = scheduler->getInterval(i);
    std::int64_t* r = snapshot + ZovsSnapshotWords * i;
    if (x->isAbsent()) {
      r[0] = 1;
      r[1] = r[3] = r[5] = AbsentMin;
      r[2] = r[4] = r[6] = -AbsentMin;
      continue;
    }
    r[0] = x->isPresent() ? 0 : 2;
    r[1] = x->getStartMin();
    r[2] = x->getStartMax();
    r[3] = x->getEndMin();
    r[4] = x->getEndMax();
    r[5] = x->getLengthMin();
    r[6] = x->getLengthMax();
  }
}

// --- the changed-variable count: intervals modified since the last reset

std::int64_t ZovsImpactSearchI::changedCount() const { return scheduler_->getIntervalChangeCount() - changeBase_; }
// Moves only the local base; the scheduler's own counter keeps running. It must be called just
// before a branch is applied, or older changes are credited to that branch.
void ZovsImpactSearchI::resetChangedCount() { changeBase_ = scheduler_->getIntervalChangeCount(); }

// Fails provoked by probing are taken out, so they do not use up the fail limit of the current
// run.
std::int64_t ZovsImpactSearchI::getCountedFails() const { return manager_->getNumberOfFails() - probeFails_; }

// --- ratings

void ZovsImpactSearchI::rateFirstBranch(double x, std::int64_t level) {
  Level& l = levels_[level];
  l.lastLocal = x;
  // A successful branch maps to a value above 1 and a failed one stays 0, which keeps a clear gap
  // between failure and even the strongest propagation.
  double y = x > 0 ? x + 1 : x;
  l.averageLocal = y * Weight + l.averageLocal * Decay;
  // Dividing by the level's average makes ratings from different depths comparable. With x = 0.25
  // and an average of 1.0, y is 1.25, the average becomes 1.025 and z is about 1.22. The zero test
  // also avoids 0/0.
  double z = y != 0 ? y / l.averageLocal : 0;
  double& r = rated_->firstRating();
  // Infinity marks a side that has no rating yet: the first sample replaces it, since blending
  // with infinity would never leave infinity.
  r = r == std::numeric_limits<double>::infinity() ? z : r * Decay + z * Weight;
}

void ZovsImpactSearchI::rateSecondBranch(double x, std::int64_t level) {
  Level& l = levels_[level];
  l.lastLocal = x;
  double y = x > 0 ? x + 1 : x;
  l.averageLocal = y * Weight + l.averageLocal * Decay;
  double z = y != 0 ? y / l.averageLocal : 0;
  double& r = rated_->secondRating();
  r = r == std::numeric_limits<double>::infinity() ? z : r * Decay + z * Weight;
}

// Rates both sides of a decision that no level holds, as after a probe. It borrows rated_, because
// the two rating methods work on that field, and gives it back so that a branch in progress is
// still attributed correctly.
void ZovsImpactSearchI::rateBranches(ZovsDecisionI* decision, double first, double second, std::int64_t level) {
  while (level >= levels_.count) pushLevel();
  ZovsDecisionI* saved = rated_;
  rated_ = decision;
  rateFirstBranch(first, level);
  rateSecondBranch(second, level);
  rated_ = saved;
}

void ZovsImpactSearchI::pushLevel() {
  if (levels_.count == levels_.capacity) levels_.reserve(&allocator_, levels_.capacity + levels_.capacity / 2);
  levels_[levels_.count++] = Level{nullptr, 0, 0, 1.0, 1.0, 0, 0, 0, 0};
}

// --- heap

void ZovsImpactSearchI::reserveHeap(std::int64_t more) {
  // Takes the larger of two needs: room for all live decisions, and room for the present entries
  // plus the new ones. Growth is by half at least, so repeated single additions stay cheap.
  std::int64_t needed = more + liveDecisions_ + 1;
  if (heap_.count + more + 1 > needed) needed = heap_.count + more + 1;
  if (heap_.capacity >= needed) return;
  std::int64_t grown = heap_.capacity + heap_.capacity / 2;
  heap_.reserve(&allocator_, grown > needed ? grown : needed);
}

// Carries the entry in a local copy and moves parents down into the hole, writing the entry once
// at the end. The returned number of levels feeds the work accounting.
std::int64_t ZovsImpactSearchI::siftUp(std::int64_t i) {
  HeapEntry e = heap_[i];
  std::int64_t levels = 0;
  while (i > 0) {
    std::int64_t p = (i - 1) / 2;
    if (!(e.key < heap_[p].key)) break;
    heap_[i] = heap_[p];
    i = p;
    ++levels;
  }
  heap_[i] = e;
  return levels;
}

std::int64_t ZovsImpactSearchI::siftDown(std::int64_t i) {
  HeapEntry e = heap_[i];
  std::int64_t levels = 0;
  for (;;) {
    std::int64_t c = 2 * i + 1;
    if (c >= heap_.count) break;
    // The smaller child must move up; lifting the larger one would put it above its smaller
    // sibling and break the heap order.
    if (c + 1 < heap_.count && heap_[c + 1].key < heap_[c].key) ++c;
    if (!(heap_[c].key < e.key)) break;
    heap_[i] = heap_[c];
    i = c;
    ++levels;
  }
  heap_[i] = e;
  return levels;
}

void ZovsImpactSearchI::pushDecision(ZovsDecisionI* d) {
  // The heap holds every live decision; it grows only before a generation, or here when a
  // decision made from a key joins the pool.
  // A decision is in the heap at most once, and never while a level of the branch holds it.
  if (d->isInHeap() || d->getStatus() == ZovsPostedPlus || d->getStatus() == ZovsPostedMinus) return;
  d->setInHeap(true);
  if (heap_.count == heap_.capacity) reserveHeap(1);
  // The key is copied at this moment. A later change of the ratings does not move the entry; the
  // new key counts only when the decision is pushed again.
  heap_[heap_.count++] = HeapEntry{d->getKey(), d};
  siftUp(heap_.count - 1);
}

ZovsDecisionI* ZovsImpactSearchI::popMinDecision() { return removeDecisionAt(0); }

// The heap must not be empty. The last entry fills the hole, and when the removed entry was itself
// the last one nothing needs sifting.
ZovsDecisionI* ZovsImpactSearchI::removeDecisionAt(std::int64_t position) {
  ZovsDecisionI* d = heap_[position].decision;
  d->setInHeap(false);
  heap_[position] = heap_[--heap_.count];
  std::int64_t k = position < heap_.count ? siftDown(position) : 0;
  manager_->addWork(28.041622149 + 12.0142573592 * static_cast<double>(k + 1));
  // Away from the root the entry moved in can come from another subtree and be smaller than its
  // new parent. If it did not sink, it may have to rise.
  if (position > 0) {
    std::int64_t up = position < heap_.count && k == 0 ? siftUp(position) : 0;
    manager_->addWork(21.9948813903 + 1.72074787484 * static_cast<double>(up));
  }
  return d;
}

// Checks a decision just taken out of the heap, since its status may be stale by then. A resolved
// one is recorded in items_ under the current level, so that restoreItems can bring it back after
// backtracking.
bool ZovsImpactSearchI::admit(ZovsDecisionI* d) {
  d->setNegativeFirst(d->getNegativeRating() > d->getPositiveRating());
  std::uint64_t s = d->refreshStatus(this);
  if (s == ZovsApplicable) return true;
  if (s == ZovsResolved) {
    items_.push(&allocator_, d);
    levels_[top_].itemsIndex = items_.count;
  }
  return false;
}

void ZovsImpactSearchI::filterHeap() {
  std::int64_t removed = 0;
  for (std::int64_t i = 0; i < heap_.count;) {
    if (heap_[i].decision->getStatus(0) != 2) {
      heap_[i].decision->setInHeap(false);
      // The last entry moves into the hole and i stays put, so the moved entry is tested too.
      heap_[i] = heap_[--heap_.count];
      ++removed;
    } else {
      ++i;
    }
  }
  liveDecisions_ -= removed;
  // The removals ignored heap order, so it is rebuilt bottom up from the last parent. With 5
  // entries the loop starts at index 1, as indices 2 to 4 are leaves.
  for (std::int64_t i = heap_.count / 2 - 1; i >= 0; --i) siftDown(i);
}

// --- waiting lists and the events of the intervals

void ZovsImpactSearchI::onIntervalEvent(void* search, void* interval, ZovCallbackEntry*) {
  auto* self = static_cast<ZovsImpactSearchI*>(search);
  auto* x = static_cast<ZovsIntervalVarI*>(interval);
  std::int64_t i = self->getIntervalIndex(x);
  if (i < 0) return;
  // The mark lets events of intervals without waiting decisions pass cheaply. It is cleared
  // reversibly, so backtracking above this point restores it.
  if (self->waitingMarks_[i] && x->isPresent()) {
    self->wakeWaitingDecisions(x);
    self->manager_->setReversible(self->waitingMarks_[i], std::int64_t{0});
  }
  if (self->noGoods_ && self->noGoods_->isActive()) self->noGoods_->onIntervalChange(i);
}

// Only the mark is reversible; the list is not. Entries can therefore outlive the state that added
// them, and the readers of the list check each decision's status.
void ZovsImpactSearchI::addWaitingDecision(ZovsIntervalVarI* interval, ZovsDecisionI* decision) {
  std::int64_t i = getIntervalIndex(interval);
  if (i < 0) return;
  // The mark lives until backtracking undoes it.
  if (waitingMarks_[i] == 0) manager_->setReversible(waitingMarks_[i], std::int64_t{1});
  ZovsFdsArray<ZovsDecisionI*>& list = waiting_[i];
  if (list.count == list.capacity) list.reserve(&allocator_, list.capacity < 5 ? 5 : 2 * list.capacity);
  list[list.count++] = decision;
}

void ZovsImpactSearchI::wakeWaitingDecisions(ZovsIntervalVarI* interval) {
  std::int64_t i = getIntervalIndex(interval);
  if (i < 0) return;
  ZovsFdsArray<ZovsDecisionI*>& list = waiting_[i];
  for (std::int64_t k = 0; k < list.count; ++k)
    if (list[k]->getStatus() == ZovsWaitingPresence) {
      list[k]->setStatus(ZovsApplicable);
      pushDecision(list[k]);
    }
  // Entries with another status are dropped here as well, since their decisions are no longer
  // waiting.
  list.count = 0;
}

// Runs when the heap has no decision left to offer. It empties all lists regardless of presence,
// so no waiting decision is lost to the next descent.
void ZovsImpactSearchI::requeueWaitingDecisions() {
  for (std::int64_t i = 0; i < intervalCount_; ++i) {
    ZovsFdsArray<ZovsDecisionI*>& list = waiting_[i];
    for (std::int64_t k = 0; k < list.count; ++k) {
      // A decision that a level of the branch holds comes back with the branch items.
      std::uint64_t status = list[k]->getStatus();
      if (status == ZovsPostedPlus || status == ZovsPostedMinus) continue;
      list[k]->setStatus(ZovsApplicable);
      pushDecision(list[k]);
    }
    list.count = 0;
  }
}

// This is the raw list length, so it can include decisions whose status has changed since they
// were added.
std::int64_t ZovsImpactSearchI::getWaitingCount(const ZovsIntervalVarI* interval) const {
  std::int64_t i = getIntervalIndex(interval);
  return i < 0 ? 0 : waiting_[i].count;
}

// --- choice

bool ZovsImpactSearchI::chooseDecision() {
  std::int64_t d = top_ - probeOrigin_ + 1;
  if (d <= probeDepth_) {
    // The number of probes shrinks with depth below probeOrigin_. With a probeBase_ of 10, depths
    // 1, 2 and 3 give 7, 5 and 4 probes; below one probe the heap alone decides.
    std::int64_t n =
        static_cast<std::int64_t>(static_cast<double>(probeBase_) * std::pow(0.75, static_cast<double>(d)));
    if (n >= 1) chosen_ = probeAndChoose(n);
  }
  if (chosen_) return true;
  while (heap_.count > 0) {
    // The countdown is a member and runs on across calls: each hundredth pick goes to a probe that
    // refreshes a rating instead of to a branch.
    if (--pickCountdown_ == 0) {
      pickCountdown_ = 100;
      // The square root keeps the draw near the front of the array, where small keys tend to sit;
      // for 400 entries the bound is 20.
      std::int64_t k =
          random_->getInt(static_cast<std::int64_t>(std::floor(std::sqrt(static_cast<double>(heap_.count)))));
      ZovsDecisionI* r = removeDecisionAt(k);
      if (admit(r)) {
        ProbeContext c;
        openProbe(c);
        probe(c, r);
        if (c.bothSucceeded) rateBranches(r, c.firstLocal, c.secondLocal, top_ + 1);
        // When just one branch failed, probe has already made the decision a level of the branch,
        // so it must not return to the heap.
        if (c.bothSucceeded || c.bothFailed) pushDecision(r);
        closeProbe(c);
      }
      continue;
    }
    ZovsDecisionI* m = popMinDecision();
    if (admit(m)) {
      chosen_ = m;
      break;
    }
  }
  if (!chosen_) {
    requeueWaitingDecisions();
    scheduler_->setActiveImpactSearch(nullptr);
    return false;
  }
  // The side with the lower rating goes first. Failures rate 0 and strong propagation rates low,
  // so the search tries first the side expected to fail soonest. A decision from probeAndChoose
  // returned earlier and keeps the orientation set there.
  chosen_->setNegativeFirst(chosen_->getPositiveRating() > chosen_->getNegativeRating());
  return true;
}

// --- branches

void ZovsImpactSearchI::applyLeftBranch() {
  // The level, status, items_ entry, rated_ and leftApplied_ are all set before applyFirst,
  // because a failure inside it skips the rest and applyRightBranch then reads them.
  ++top_;
  while (top_ >= levels_.count) pushLevel();
  Level& l = levels_[top_];
  ZovsDecisionI* d = chosen_;
  l.decision = d;
  l.searchDepth = manager_->getSearchDepth();
  l.noGoodCount = 0;
  l.firstFailed = 0;
  l.forced = 0;
  l.value = isThresholdKind(d) ? d->getValue() : 0;
  leftApplied_ = 1;
  d->setStatus(ZovsPostedPlus);
  items_.push(&allocator_, d);
  l.itemsIndex = items_.count;
  rated_ = d;
  chosen_ = nullptr;
  resetChangedCount();
  d->applyFirst();
  // Each changed interval halves the value: 3 changes give 0.125. The cap at 1000 keeps the result
  // above zero, as zero stands for failure.
  double local = std::ldexp(1.0, -static_cast<int>(changedCount() > 1000 ? 1000 : changedCount()));
  resetChangedCount();
  rateFirstBranch(local, top_);
  rated_ = nullptr;
}

// Gives back the decisions recorded below level t, which must be at least 1. Those that were
// resolved wait for a second pass, because the threshold needs the heap to hold the others first.
void ZovsImpactSearchI::restoreItems(std::int64_t t) {
  // The extra one keeps the decision of level t itself. If level t - 1 ends at index 4, item 4
  // stays and items from 5 on are released.
  std::int64_t s = levels_[t - 1].itemsIndex + 1;
  toRestore_.count = 0;
  for (std::int64_t i = items_.count - 1; i >= s; --i) {
    ZovsDecisionI* d = items_[i];
    if (d->getStatus() == ZovsResolved) {
      toRestore_.push(&allocator_, d);
    } else {
      d->setStatus(ZovsApplicable);
      pushDecision(d);
    }
  }
  levels_[t].itemsIndex = s;
  items_.count = s;
  // Only resolved decisions that would soon be picked are worth checking now: with a smallest key
  // of 2.0, those up to 2.1. The others go back unchecked, and admit tests them when they are
  // popped.
  double threshold = 1.05 * (heap_.count > 0 ? heap_[0].key : 0.0);
  for (std::int64_t i = 0; i < toRestore_.count; ++i) {
    ZovsDecisionI* d = toRestore_[i];
    if (d->getKey() <= threshold && d->getStatus(0) != 2) {
      items_.push(&allocator_, d);
      levels_[t].itemsIndex = items_.count;
    } else {
      d->setStatus(ZovsApplicable);
      pushDecision(d);
    }
  }
  toRestore_.count = 0;
}

// Divides the fail limit by the fourth root of the growth factor, but not below the configured
// start limit. With a factor of 16, a limit of 400 becomes 200. The fail bound is only ever
// lowered here.
void ZovsImpactSearchI::shrinkFailLimit() {
  std::int64_t limit = static_cast<std::int64_t>(static_cast<double>(limit_->getCurrentFailLimit()) /
                                                 std::pow(limit_->getGrowthFactor(), 0.25));
  if (limit < settings_.restartFailLimit) limit = settings_.restartFailLimit;
  limit_->setCurrentFailLimit(limit);
  std::int64_t fails = getCountedFails();
  // The sum saturates, since a very large limit would otherwise overflow.
  std::int64_t bound = fails > INT64_MAX - limit ? INT64_MAX : fails + limit;
  if (bound < limit_->getFailBound()) limit_->setFailBound(bound);
  limit_->setRunStartFails(fails);
}

void ZovsImpactSearchI::applyRightBranch() {
  // A branch that completes clears rated_, so a value still set means the failure came while that
  // branch was being applied. It is rated 0 on the side that leftApplied_ names.
  if (rated_) {
    if (leftApplied_) {
      rateFirstBranch(0, top_);
      levels_[top_].firstFailed = 1;
    } else {
      rateSecondBranch(0, top_);
    }
  }
  // One failure can abandon several levels. If levels 1 to 4 were recorded at depths 1, 2, 4 and 5
  // and the search is back at depth 4, top_ becomes 3.
  std::int64_t depth = manager_->getSearchDepth();
  std::int64_t t = top_;
  while (t > 1 && levels_[t - 1].searchDepth >= depth) --t;
  top_ = t;
  restoreItems(top_);
  ZovsDecisionI* d = levels_[top_].decision;
  rated_ = d;
  // A refuted level at the origin moves the origin along, so it does not count as depth in
  // chooseDecision and does not reduce the probing.
  if (probeOrigin_ == top_) ++probeOrigin_;
  levels_[top_].noGoodCount = 0;
  resetChangedCount();
  leftApplied_ = 0;
  d->setStatus(ZovsPostedMinus);
  // A refutation this close to the root changes much of the remaining search, so the current run
  // gets a shorter limit.
  if (top_ <= 3) shrinkFailLimit();
  d->applySecond();
  double local = std::ldexp(1.0, -static_cast<int>(changedCount() > 1000 ? 1000 : changedCount()));
  resetChangedCount();
  rateSecondBranch(local, top_);
  rated_ = nullptr;
  // The refuted chain: the tightest bound that the refutations proved.
  for (std::int64_t i = top_; i >= 1; --i) {
    ZovsDecisionI* x = levels_[i].decision;
    if (x->getStatus() != ZovsPostedMinus) break;
    // The value follows the domain, not just the original threshold. If start <= 10 was refuted
    // and propagation raised the start minimum to 15, the level records 14. The walk stops at the
    // first level still on its left branch.
    bool neg = x->isNegativeFirst();
    switch (x->getKind()) {
      case ZovsStartTimeKind: {
        auto* itv = static_cast<ZovsOneIntervalDecisionI*>(x)->getInterval();
        levels_[i].value = neg ? itv->getStartMax() : itv->getStartMin() - 1;
        break;
      }
      case ZovsEndTimeKind: {
        auto* itv = static_cast<ZovsOneIntervalDecisionI*>(x)->getInterval();
        levels_[i].value = neg ? itv->getEndMax() : itv->getEndMin() - 1;
        break;
      }
      case ZovsIntVarRangeKind: {
        auto* v = static_cast<ZovsIntVarRangeDecisionI*>(x)->getVar();
        levels_[i].value = neg ? v->getMax() : v->getMin() - 1;
        break;
      }
      default:
        break;
    }
  }
}

// --- probing

// One branch of a probe: applied, measured and copied, then undone by failing.
class ZovsTryDecisionGoalI final : public ZovKSRGoalI {
public:
  ZovsTryDecisionGoalI(ZovsImpactSearchI* search, ZovsDecisionI* d, bool first, std::int64_t* snapshot)
      : ZovKSRGoalI(search->getManager()), search_(search), decision_(d), first_(first), snapshot_(snapshot) {}
  // If applying the branch fails, the lines below never run, and local 0 with success false report
  // it.
  ZovKSRGoalI* execute() override {
    search_->resetChangedCount();
    if (first_)
      decision_->applyFirst();
    else
      decision_->applySecond();
    std::int64_t c = search_->changedCount();
    search_->resetChangedCount();
    local = std::ldexp(1.0, -static_cast<int>(c > 1000 ? 1000 : c));
    ZovsTakeIntervalSnapshot(search_->getScheduler(), snapshot_);
    // Must be set before the deliberate failure, which undoes the domains but not these plain
    // fields or the snapshot array.
    success = true;
    search_->getScheduler()->applyDecision(ZovsDecideFail, nullptr, nullptr, 0);
    return nullptr;
  }
  double local = 0;
  bool success = false;

private:
  ZovsImpactSearchI* search_;
  ZovsDecisionI* decision_;
  bool first_;
  std::int64_t* snapshot_;
};

// Pairs with closeProbe, which releases the three arrays. Several probes may share one context,
// with c.current kept up to date between them.
void ZovsImpactSearchI::openProbe(ProbeContext& c) {
  probing_ = 1;
  std::int64_t words = ZovsSnapshotWords * (intervalCount_ > 0 ? intervalCount_ : 1);
  c.current = manager_->getPooledArray(words);
  c.afterFirst = manager_->getPooledArray(words);
  c.afterSecond = manager_->getPooledArray(words);
  ZovsTakeIntervalSnapshot(scheduler_, c.current);
  c.savedNoGoodCount = levels_[top_].noGoodCount;
}

void ZovsImpactSearchI::closeProbe(ProbeContext& c) {
  resetChangedCount();
  levels_[top_].noGoodCount = c.savedNoGoodCount;
  probing_ = 0;
  bool failNode = c.bothFailed;
  if (!failNode && c.tightened != 0 && noGoods_) {
    // Deductions hold at the root only if no left branch is in force; levels on their right branch
    // are refutations and do not limit them.
    bool posted = false;
    for (std::int64_t i = 1; i <= top_; ++i)
      if (levels_[i].decision && levels_[i].decision->getStatus() == ZovsPostedPlus) posted = true;
    if (!posted) noGoods_->tightenRootSnapshot(c.current);
  }
  manager_->releasePooledArray(c.current);
  manager_->releasePooledArray(c.afterFirst);
  manager_->releasePooledArray(c.afterSecond);
  // The failure comes last, after the arrays are released and probing_ is cleared, since control
  // does not come back from it.
  if (failNode) scheduler_->applyDecision(ZovsDecideFail, nullptr, nullptr, 0);
}

// Posts what both snapshots agree on and updates current to match. Passing the same snapshot twice
// posts all of its tighter bounds. The Kinds table follows the word order of the snapshot, minima
// at even k.
std::int64_t ZovsImpactSearchI::tightenToSnapshots(std::int64_t* current, const std::int64_t* first,
                                                   const std::int64_t* second) {
  static const std::int32_t Kinds[6] = {ZovsDecideSetStartMin, ZovsDecideSetStartMax, ZovsDecideSetEndMin,
                                        ZovsDecideSetEndMax,   ZovsDecideLengthMin,   ZovsDecideLengthMax};
  std::int64_t count = 0;
  for (std::int64_t i = 0; i < intervalCount_; ++i) {
    ZovsIntervalVarI* x = scheduler_->getInterval(i);
    std::int64_t* cur = current + ZovsSnapshotWords * i;
    const std::int64_t* a = first + ZovsSnapshotWords * i;
    const std::int64_t* b = second + ZovsSnapshotWords * i;
    bool tightened = false;
    // A presence status counts only if both branches decided it the same way and it is new.
    if (a[0] == b[0] && a[0] != 2 && a[0] != cur[0]) {
      scheduler_->applyDecision(a[0] == 0 ? ZovsDecideSetPresent : ZovsDecideSetAbsent, x, nullptr, 0);
      tightened = true;
      if (a[0] == 1) {
        cur[0] = 1;
        cur[1] = cur[3] = cur[5] = AbsentMin;
        cur[2] = cur[4] = cur[6] = -AbsentMin;
        ++count;
        continue;
      }
      cur[0] = 0;
    }
    for (int k = 0; k < 6; ++k) {
      int w = 1 + k;
      bool isMin = (k % 2) == 0;
      if (isMin) {
        // The weaker of the two bounds is what holds in either branch: with a current minimum of 3
        // and branch minima of 7 and 5, it becomes 5. Maxima mirror this, so 12 and 15 under 20
        // give 15.
        if (a[w] > cur[w] && b[w] > cur[w]) {
          std::int64_t v = a[w] < b[w] ? a[w] : b[w];
          scheduler_->applyDecision(Kinds[k], x, nullptr, v);
          cur[w] = v;
          tightened = true;
        }
      } else if (a[w] < cur[w] && b[w] < cur[w]) {
        std::int64_t v = a[w] > b[w] ? a[w] : b[w];
        scheduler_->applyDecision(Kinds[k], x, nullptr, v);
        cur[w] = v;
        tightened = true;
      }
    }
    if (tightened) ++count;
  }
  return count;
}

// Tries both branches from the same state and acts on the outcome: both succeed, shared deductions
// are posted; both fail, the caller must close the probe, which fails the node; one fails, the
// other becomes a forced level.
void ZovsImpactSearchI::probe(ProbeContext& c, ZovsDecisionI* d) {
  d->setNegativeFirst(d->getPositiveRating() > d->getNegativeRating());
  std::int64_t failsBefore = manager_->getNumberOfFails();
  manager_->pushState();
  auto* first = manager_->make<ZovsTryDecisionGoalI>(this, d, true, c.afterFirst);
  manager_->solve(first, false);
  manager_->addBranch();
  auto* second = manager_->make<ZovsTryDecisionGoalI>(this, d, false, c.afterSecond);
  manager_->solve(second, false);
  resetChangedCount();
  // The two goals live in memory that the state's end gives back.
  c.firstLocal = first->local;
  c.secondLocal = second->local;
  c.firstOk = first->success;
  c.secondOk = second->success;
  manager_->popState();
  // Even a successful trial ends in a deliberate failure, so all fails of the probe are booked
  // apart from those of the search.
  probeFails_ += manager_->getNumberOfFails() - failsBefore;
  if (manager_->isAborting()) {
    chosen_ = d;
    manager_->failUncounted(nullptr);
  }
  if (c.firstOk && c.secondOk) {
    // What both branches deduce holds at this node.
    ZovPropagationQueue* q = manager_->getQueue();
    q->freeze();
    // Posting may fail, and the decision is in no heap at this point; chosen_ keeps hold of it in
    // that case.
    chosen_ = d;
    c.tightened += tightenToSnapshots(c.current, c.afterFirst, c.afterSecond);
    q->unfreeze();
    resetChangedCount();
    chosen_ = nullptr;
    c.bothSucceeded = true;
    c.bothFailed = false;
    return;
  }
  if (!c.firstOk && !c.secondOk) {
    c.bothFailed = true;
    c.bothSucceeded = false;
    rateBranches(d, 0, 0, top_ + 1);
    return;
  }
  // One branch failed: the other is forced at this node, as a refuted level.
  ++c.forced;
  double survivor = c.firstOk ? c.firstLocal : c.secondLocal;
  // After the flip the surviving side is always the second one, so the forced level looks just
  // like a refuted one to applySecond, restoreItems and the ratings.
  if (!c.secondOk) d->flipOrientation();
  ++top_;
  while (top_ >= levels_.count) pushLevel();
  Level& l = levels_[top_];
  l.decision = d;
  l.searchDepth = manager_->getSearchDepth();
  l.noGoodCount = 0;
  l.firstFailed = 0;
  l.forced = 1;
  l.value = isThresholdKind(d) ? d->getValue() : 0;
  d->setStatus(ZovsPostedMinus);
  items_.push(&allocator_, d);
  l.itemsIndex = items_.count;
  leftApplied_ = 0;
  if (probeOrigin_ == top_) ++probeOrigin_;
  rated_ = d;
  // The surviving branch again, and the domains it reached in its trial copied back.
  ZovPropagationQueue* q = manager_->getQueue();
  q->freeze();
  d->applySecond();
  const std::int64_t* kept = c.firstOk ? c.afterFirst : c.afterSecond;
  tightenToSnapshots(c.current, kept, kept);
  q->unfreeze();
  resetChangedCount();
  rateFirstBranch(0, top_);
  rateSecondBranch(survivor, top_);
  rated_ = nullptr;
  // The forced branch changed the domains, so later probes in the same context need a fresh base
  // to compare with.
  ZovsTakeIntervalSnapshot(scheduler_, c.current);
  c.bothSucceeded = false;
}

// Probes up to n decisions from the front of the heap and returns the one with the strongest
// single branch, or null. Forced decisions do not count towards n, as they become levels and never
// enter scratch_.
ZovsDecisionI* ZovsImpactSearchI::probeAndChoose(std::int64_t n) {
  ProbeContext c;
  openProbe(c);
  ZovsDecisionI* best = nullptr;
  double bestValue = 1.7976931348623157e308;
  scratch_.count = 0;
  while (heap_.count > 0 && scratch_.count < n) {
    ZovsDecisionI* d = popMinDecision();
    if (!admit(d)) continue;
    d->setNegativeFirst(d->getPositiveRating() > d->getNegativeRating());
    probe(c, d);
    if (c.bothFailed) {
      scratch_.push(&allocator_, d);
      best = nullptr;
      break;
    }
    if (c.bothSucceeded) {
      rateBranches(d, c.firstLocal, c.secondLocal, top_ + 1);
      scratch_.push(&allocator_, d);
      double m = c.firstLocal < c.secondLocal ? c.firstLocal : c.secondLocal;
      // The stronger side goes first, and a tie flips. This has to follow rateBranches, which
      // assigns the two results by the orientation used in the probe.
      if (!(c.secondLocal > c.firstLocal)) d->flipOrientation();
      if (m < bestValue) {
        best = d;
        bestValue = m;
      }
    }
    c.bothSucceeded = true;
  }
  // The losers return to the heap before closeProbe, which may fail and not come back.
  for (std::int64_t i = 0; i < scratch_.count; ++i)
    if (scratch_[i] != best) {
      scratch_[i]->setStatus(ZovsApplicable);
      pushDecision(scratch_[i]);
    }
  scratch_.count = 0;
  // Later probes may have tightened the domains since the best decision was tried, so it can have
  // stopped being applicable.
  if (best && !best->isApplicable()) {
    pushDecision(best);
    best = nullptr;
  }
  closeProbe(c);
  return best;
}

// The unit depends on the setting, so only differences between two calls mean anything. Measure 3
// yields 0 here, and probeInitialDecisions handles it itself.
double ZovsImpactSearchI::measureWork() const {
  switch (settings_.workMeasure) {
    case 0:
      return ZovElapsedTime();
    case 1:
      return static_cast<double>(manager_->getNumberOfPropagations());
    case 2:
      return static_cast<double>(manager_->getNumberOfBranches());
    case 4:
      return static_cast<double>(manager_->getNumberOfPropagations()) + std::floor(manager_->getWork() / 1213);
    default:
      return 0;
  }
}

// Gives pending decisions a measured first rating before the search relies on their keys. Those
// not applicable now go straight to the heap unprobed.
void ZovsImpactSearchI::probeInitialDecisions() {
  double start = measureWork();
  std::int64_t kept = 0;
  for (std::int64_t i = 0; i < pending_.count; ++i) {
    ZovsDecisionI* d = pending_[i];
    if (d->isApplicable()) {
      pending_[kept++] = d;
    } else {
      d->setStatus(ZovsApplicable);
      pushDecision(d);
    }
  }
  pending_.count = kept;
  ProbeContext c;
  openProbe(c);
  std::int64_t j = 0;
  while (pending_.count > 0) {
    ZovsDecisionI* d = pending_[--pending_.count];
    ++j;
    if (!d->isApplicable()) {
      d->setStatus(ZovsApplicable);
      pushDecision(d);
    } else {
      d->setNegativeFirst(d->getPositiveRating() > d->getNegativeRating());
      probe(c, d);
      if (c.bothFailed) {
        pushDecision(d);
        break;
      }
      if (c.bothSucceeded) {
        // Resetting to infinity makes the measured results replace the old ratings instead of
        // being averaged into them.
        d->setPositiveRating(std::numeric_limits<double>::infinity());
        d->setNegativeRating(std::numeric_limits<double>::infinity());
        rateBranches(d, c.firstLocal, c.secondLocal, top_ + 1);
        d->setStatus(ZovsApplicable);
        pushDecision(d);
      }
      c.bothSucceeded = true;
    }
    // Five probes are needed before the average cost is trusted. With a budget of 1000, 300 spent
    // on 10 probes and 40 pending, the forecast is 1500, above 1050, so probing stops and the rest
    // stay in pending_.
    if (j >= 5) {
      double h = settings_.workMeasure == 3 ? 1000 : measureWork() - start;
      double b = probeBudget_;
      if (h / b > 0.25 && (h / static_cast<double>(j)) * static_cast<double>(pending_.count) + h > 1.05 * b) break;
    }
  }
  closeProbe(c);
}
