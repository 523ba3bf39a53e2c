// Set-statuses search: the presence of the optional intervals, one interval per choice point.
#include <algorithm>

#include "zovp/kernel/manager.h"
#include "zovp/sched/interval_var.h"
#include "zovp/sched/scheduler.h"
#include "zovp/search/sched_oracle.h"
#include "zovp/search/settimes.h"
#include "zovp/solver/solver.h"

// Builds the records, the scope of undecided intervals and the chooser. The records cover every
// interval of the scheduler, not just the given list, because record() looks them up by registry
// index.
ZovsSetStatusesDataI::ZovsSetStatusesDataI(ZovsSchedulerI* scheduler, ZovsIntervalVarI* const* intervals,
                                           std::int64_t count, KivsOracleI* oracle,
                                           const ZovsSetStatusesTIChooserI* chooser, KivRandomBaseI* random)
    : manager_(scheduler->getManager()),
      scheduler_(scheduler),
      random_(random ? random : ZovMakeRandom(scheduler->getManager(), 45)) {
  const std::int64_t n = scheduler->getNumberOfIntervals();
  recordCount_ = n;
  records_ =
      static_cast<Record*>(manager_->alloc(sizeof(Record) * static_cast<std::uint64_t>(std::max<std::int64_t>(n, 1))));
  for (std::int64_t i = 0; i < n; ++i) {
    ZovsIntervalVarI* x = scheduler->getInterval(i);
    Record& r = records_[i];
    // Fixed statuses give 0 or 1, and without an oracle an open interval counts as 1. Otherwise
    // the middle of the oracle's range is taken: 0.4 and 0.8 give 0.6.
    if (x->isPresent() || !oracle)
      r.presenceProbability = x->isAbsent() ? 0.0 : 1.0;
    else if (x->isAbsent())
      r.presenceProbability = 0.0;
    else
      r.presenceProbability = std::clamp((oracle->getPresenceMin(x) + oracle->getPresenceMax(x)) * 0.5, 0.0, 1.0);
    // Drawn once per interval and kept for the whole search, so the random order among equals
    // stays the same from one choice to the next.
    r.tieKey = random_->getInt(INT64_MAX);
  }
  // The intervals of open presence (all of the scheduler's without a list).
  auto* items = static_cast<ZovsIntervalVarI**>(manager_->alloc(
      sizeof(ZovsIntervalVarI*) * static_cast<std::uint64_t>(std::max<std::int64_t>(count > 0 ? count : n, 1))));
  std::int64_t live = 0;
  if (count > 0) {
    // A given list is taken as it is, fixed statuses included; the refresh below drops those.
    for (std::int64_t i = 0; i < count; ++i) items[live++] = intervals[i];
  } else {
    for (std::int64_t i = 0; i < n; ++i)
      if (!scheduler->getInterval(i)->isStatusFixed()) items[live++] = scheduler->getInterval(i);
  }
  scope_ = manager_->make<ZovsSetTimesScopeI>(manager_, items, live, INT64_MAX);
  refresh();
  // A chooser given by the caller wins over both defaults. The default without an oracle never
  // reads the probabilities, only the tie keys.
  chooser_ =
      chooser
          ? chooser
          : (oracle ? static_cast<const ZovsSetStatusesTIChooserI*>(manager_->make<ZovsSetStatusesOracleTIChooserI>())
                    : manager_->make<ZovsSetStatusesDefaultTIChooserI>());
}

// An interval registered after this state was made has no record; it shares one with probability 1
// and tie key 0, so it loses a tie against any positive key.
const ZovsSetStatusesTIExtensionI& ZovsSetStatusesDataI::record(const ZovsIntervalVarI* x) const {
  static const Record none{1.0, 0};
  std::int64_t i = x->getRegistryIndex();
  return i < recordCount_ ? records_[i] : none;
}

// removeAt swaps the last interval into slot i, so i moves on only when nothing was removed. The
// scope's size is reversible: intervals dropped in a branch are back in scope after a backtrack.
void ZovsSetStatusesDataI::refresh() {
  for (std::int64_t i = 0; i < scope_->size();) {
    if (scope_->at(i)->isStatusFixed())
      scope_->removeAt(manager_, i);
    else
      ++i;
  }
}

ZovsSetStatusesTIChooserI::~ZovsSetStatusesTIChooserI() = default;

// Takes the open interval with the greatest tie key, which amounts to a random order. Returns
// false on an empty scope and then leaves presentFirst as it was.
bool ZovsSetStatusesDefaultTIChooserI::choose(ZovsSetStatusesDataI* data, ZovsIntervalVarI*& interval,
                                              bool& presentFirst) const {
  ZovsSetTimesScopeI* scope = data->getScope();
  interval = nullptr;
  std::int64_t best = 0;
  for (std::int64_t i = 0; i < scope->size(); ++i) {
    ZovsIntervalVarI* x = scope->at(i);
    std::int64_t key = data->record(x).tieKey;
    if (!interval || key > best) {
      interval = x;
      best = key;
    }
  }
  if (!interval) return false;
  // Half of the 256 values, 128 and up, try presence first.
  presentFirst = data->getRandom()->getInt(256) >= 128;
  return true;
}

bool ZovsSetStatusesOracleTIChooserI::choose(ZovsSetStatusesDataI* data, ZovsIntervalVarI*& interval,
                                             bool& presentFirst) const {
  ZovsSetTimesScopeI* scope = data->getScope();
  interval = nullptr;
  double bestScore = 0;
  std::int64_t bestKey = 0;
  for (std::int64_t i = 0; i < scope->size(); ++i) {
    ZovsIntervalVarI* x = scope->at(i);
    const ZovsSetStatusesTIExtensionI& r = data->record(x);
    const double p = r.presenceProbability;
    const bool present = p > 0.5;
    // The least score wins, so the intervals the oracle is surest of go first: 0.9 and 0.1 both
    // score about 1.56, while 0.5 scores 2. The divisor is at least 0.5 on either side, never
    // zero.
    const double score = present ? 1 + 0.5 / p : 1 + 0.5 / (1 - p);
    if (!interval || score < bestScore || (score == bestScore && r.tieKey > bestKey)) {
      interval = x;
      bestScore = score;
      bestKey = r.tieKey;
      presentFirst = present;
    }
  }
  return interval != nullptr;
}

namespace {

// Decides one interval per execution and then runs again. It holds no progress of its own: what is
// left to decide lies in the reversible scope of the shared data.
class ZovsSetStatusesGoalI : public ZovKSRGoalI {
public:
  ZovsSetStatusesGoalI(ZovManagerI* m, ZovsSetStatusesDataI* data) : ZovKSRGoalI(m), data_(data) {}
  ZovKSRGoalI* execute() override {
    // Propagation since the last choice may have fixed further statuses; these must leave the
    // scope before the chooser looks at it.
    data_->refresh();
    ZovsIntervalVarI* x = nullptr;
    bool presentFirst = true;
    if (!data_->getChooser()->choose(data_, x, presentFirst)) return nullptr;
    ZovKSRGoalI* present = ZovsMakeStatusGoal(x, true);
    ZovKSRGoalI* absent = ZovsMakeStatusGoal(x, false);
    // Whichever branch is taken, this same goal follows it, until the chooser finds nothing and
    // execute returns null.
    return ZovAnd(presentFirst ? ZovOrWithLabel(present, absent, nullptr) : ZovOrWithLabel(absent, present, nullptr),
                  this);
  }

protected:
  const char* getClassText() const override { return "ZovsSetStatusesGoal"; }

private:
  ZovsSetStatusesDataI* data_;
};

// Puts off the oracle request and the building of the state until the goal is executed, so both
// see the statuses of that moment. The list is copied because the caller's array may be gone by
// then.
class ZovsStartSetStatusesI : public ZovKSRGoalI {
public:
  ZovsStartSetStatusesI(ZovManagerI* m, ZovsSchedulerI* s, ZovsIntervalVarI* const* intervals, std::int64_t count,
                        std::int32_t oracleKind, const ZovsSetStatusesTIChooserI* chooser, KivRandomBaseI* random)
      : ZovKSRGoalI(m),
        scheduler_(s),
        intervals_(static_cast<ZovsIntervalVarI**>(
            m->alloc(sizeof(ZovsIntervalVarI*) * static_cast<std::uint64_t>(std::max<std::int64_t>(count, 1))))),
        count_(count),
        oracleKind_(oracleKind),
        chooser_(chooser),
        random_(random) {
    std::copy(intervals, intervals + count, intervals_);
  }
  ZovKSRGoalI* execute() override {
    KivsOracleI* oracle = ZovsRequestOracle(scheduler_, oracleKind_);
    auto* data = manager_->make<ZovsSetStatusesDataI>(scheduler_, intervals_, count_, oracle, chooser_, random_);
    return manager_->make<ZovsSetStatusesGoalI>(manager_, data);
  }

protected:
  const char* getClassText() const override { return "ZovsStartSetStatuses"; }

private:
  ZovsSchedulerI* scheduler_;
  ZovsIntervalVarI** intervals_;
  std::int64_t count_;
  std::int32_t oracleKind_;
  const ZovsSetStatusesTIChooserI* chooser_;
  KivRandomBaseI* random_;
};

}  // namespace

// A count of 0 stands for all intervals whose presence is open when the goal is executed.
ZovKSRGoalI* ZovsStartSetStatuses(ZovsSchedulerI* scheduler, ZovsIntervalVarI* const* intervals, std::int64_t count,
                                  std::int32_t oracleKind, const ZovsSetStatusesTIChooserI* chooser,
                                  KivRandomBaseI* random) {
  ZovManagerI* m = scheduler->getManager();
  return m->make<ZovsStartSetStatusesI>(m, scheduler, intervals, count, oracleKind, chooser, random);
}
