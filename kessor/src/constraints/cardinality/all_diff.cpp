/*
 * Keeps a set of integer variables pairwise different. When posted, the main constraint checks
 * that the domains together hold enough values, installs the stronger constraint its level asks
 * for, and attaches a demon to each variable. From then on, fixing a variable removes its value
 * from the variables not yet processed, with processed_ marking how far the shared array has been
 * dealt with. The range constraint reasons on bounds instead: it sorts its own records by minimum
 * and looks for intervals that already have as many variables as values, then pushes the other
 * variables out of them.
 */
#include "zovp/constraints/cardinality/all_diff.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <ostream>

#include "constraints/domain_walk.h"
#include "zovp/constraints/cardinality/cardinality_flow.h"
#include "zovp/kernel/cp_exceptions.h"
#include "zovp/kernel/manager.h"
#include "zovp/kernel/propagation_queue.h"
#include "zovp/vars/int_set.h"
#include "zovp/vars/int_var.h"

namespace {

// Carries the variable because propagateValue handles one newly fixed variable at a time.
class ZovKSRAllDiffDemonI final : public ZovKSRDemonI {
public:
  ZovKSRAllDiffDemonI(ZovKSRAllDiffConstraintI* c, ZovKSRIntVarI* var) : ZovKSRDemonI(c->getManager(), c), var_(var) {}
  void propagate() override { static_cast<ZovKSRAllDiffConstraintI*>(data_)->propagateValue(var_); }
  void display(std::ostream& os) const override { os << (getName() ? getName() : "ZovKSRAllDiffDemon"); }

private:
  ZovKSRIntVarI* var_;
};

// Carries no variable: the range propagation refreshes all its records, so a bound change only has
// to request a low-priority run.
class ZovKSRAllDiffRangeDemonI final : public ZovKSRDemonI {
public:
  explicit ZovKSRAllDiffRangeDemonI(ZovKSRConstraintI* c) : ZovKSRDemonI(c->getManager(), c) {}
  void propagate() override { static_cast<ZovKSRConstraintI*>(data_)->pushLowPriority(); }
  void display(std::ostream& os) const override { os << (getName() ? getName() : "ZovKSRAllDiffRangeDemon"); }
};

// Compares rather than subtracts, because an address difference may not fit in an int.
int compareAddresses(const void* a, const void* b) {
  auto x = *static_cast<const std::uintptr_t*>(a), y = *static_cast<const std::uintptr_t*>(b);
  return x < y ? -1 : x > y ? 1 : 0;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// All-different

ZovKSRAllDiffConstraintI::ZovKSRAllDiffConstraintI(ZovManagerI* manager, std::int64_t count, ZovKSRIntVarI** vars)
    : ZovKSRConstraintWithFilterI(manager, AllDiffKind, 1),
      count_(count),
      processed_(ZovRevCell::make(manager, 0)),
      vars_(vars) {}

// Levels 0 and 1 leave only the removal of fixed values; 2 and 3 add a stronger constraint over
// the same variables. An unknown level is refused with false.
bool ZovKSRAllDiffConstraintI::useInferenceLevel(std::int32_t level) {
  switch (level) {
    case 0:
    case 1:
      return true;
    case 2:
      addSubConstraint(ZovKSRMakeAllDiffRange(manager_, vars_, count_));
      return true;
    case 3:
      addSubConstraint(ZovKSRAllDiffDomain(manager_, vars_, count_));
      return true;
    default:
      return false;
  }
}

// Pigeonhole: whether the union of the domains holds at least count values. The union is kept as
// disjoint intervals; a domain is walked by the runs it adds and by the intervals of the union it
// steps over, so an interval domain costs O(log count) per run it adds, and the whole check
// O(count log count) for interval domains (the work follows the domains' intervals otherwise).
// Each step is a step of the propagation queue, so that the limits stop a long check.
bool ZovKSRAllDiffConstraintI::hasEnoughValues() const {
  // One domain with count_ values already makes the union large enough.
  for (std::int64_t i = 0; i < count_; ++i)
    if (vars_[i]->getSize() >= count_) return true;
  ZovPropagationQueue* queue = manager_->getQueue();
  std::map<std::int64_t, std::int64_t> runs;  // first value -> last value, disjoint, not adjacent
  std::int64_t distinct = 0;
  for (std::int64_t i = 0; i < count_; ++i) {
    const ZovKSRIntVarI* x = vars_[i];
    const std::int64_t top = x->getMax();
    const bool interval = x->isInterval();
    for (std::int64_t v = x->getMin(); v <= top;) {
      queue->tick();
      auto next = runs.upper_bound(v);
      if (next != runs.begin()) {
        auto inside = std::prev(next);
        if (inside->second >= v) {
          // Already counted: step over the run.
          if (inside->second >= top) break;
          // With the run 1..5 counted and a domain {3, 9}, v goes from 3 straight to 9, so no
          // value is counted twice.
          v = ZovFirstValueFrom(x, inside->second + 1);
          continue;
        }
      }
      // v starts a run of new values that ends before the next run of the union.
      std::int64_t last = next == runs.end() ? top : std::min(top, next->first - 1);
      if (!interval) {
        std::int64_t end = v;
        while (end < last && x->isInDomain(end + 1)) ++end;
        last = end;
      }
      distinct += last - v + 1;
      if (distinct >= count_) return true;
      // Merge with the neighbouring runs that now touch it.
      std::int64_t first = v;
      if (next != runs.begin()) {
        auto before = std::prev(next);
        if (before->second + 1 == first) {
          first = before->first;
          runs.erase(before);
        }
      }
      // Erasing the run before leaves next valid, since a map erase invalidates only the erased
      // iterator. The walk resumes after the absorbed run, whose values were counted earlier.
      if (next != runs.end() && next->first == last + 1) {
        std::int64_t end = next->second;
        runs.erase(next);
        runs[first] = end;
        if (end >= top) break;
        v = ZovFirstValueFrom(x, end + 1);
        continue;
      }
      runs[first] = last;
      if (last >= top) break;
      v = ZovFirstValueFrom(x, last + 1);
    }
  }
  return false;
}

void ZovKSRAllDiffConstraintI::post() {
  // Fewer distinct values than variables fails at once.
  if (count_ > 0 && !hasEnoughValues()) ZovEngineObjectFail(this);
  installInferenceLevel();
  for (std::int64_t i = 0; i < count_; ++i) vars_[i]->whenValue(manager_->make<ZovKSRAllDiffDemonI>(this, vars_[i]));
}

void ZovKSRAllDiffConstraintI::propagate() {
  // A variable listed twice can never differ from itself. propagateValue would miss this, as it
  // takes every entry equal to x for x itself, so equal addresses are sought here by sorting.
  if (count_ > 1) {
    std::int64_t* scratch = manager_->getPooledArray(count_);
    for (std::int64_t i = 0; i < count_; ++i)
      scratch[i] = static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(vars_[i]));
    ZovSortArray(scratch, count_, 8, compareAddresses);
    bool twice = false;
    for (std::int64_t i = 1; i < count_ && !twice; ++i) twice = scratch[i] == scratch[i - 1];
    // Given back before the failure below, so both outcomes release it.
    manager_->releasePooledArray(scratch);
    if (twice) ZovEngineObjectFail(this);
  }
  // The swap in propagateValue may bring an earlier entry to position i, but this loop has already
  // passed it as unfixed. If a removal fixes it meanwhile, its value demon takes over.
  for (std::int64_t i = processed_.getValue(); i < count_; ++i)
    if (vars_[i]->isFixed()) propagateValue(vars_[i]);
}

// Expects x to be fixed. The entry swapped out of position start has already lost the value,
// because the loop visited it first, so none is skipped. Swaps touch only positions from start on;
// any earlier value of processed_ therefore still bounds the same set of variables. If x is
// already in the processed part, the removals are merely repeated.
void ZovKSRAllDiffConstraintI::propagateValue(ZovKSRIntVarI* x) {
  const std::int64_t value = x->getMin();
  const std::int64_t start = processed_.getValue();
  for (std::int64_t i = start; i < count_; ++i) {
    if (vars_[i] == x) {
      std::swap(vars_[start], vars_[i]);
      processed_.setValue(manager_, start + 1);
    } else {
      vars_[i]->removeValue(value);
    }
  }
}

// Compares only fixed pairs, so false does not mean a solution exists: three unfixed variables
// sharing two values still give false.
bool ZovKSRAllDiffConstraintI::isFalse() const {
  for (std::int64_t i = 0; i < count_; ++i) {
    if (!vars_[i]->isFixed()) continue;
    for (std::int64_t j = i + 1; j < count_; ++j)
      if (vars_[j]->isFixed() && vars_[j]->getMin() == vars_[i]->getMin()) return true;
  }
  return false;
}

void ZovKSRAllDiffConstraintI::display(std::ostream& os) const {
  if (getName()) {
    os << getName();
    return;
  }
  os << "ZovAllDiff(" << static_cast<const void*>(this) << ") {";
  for (std::int64_t i = 0; i < count_; ++i) {
    vars_[i]->display(os);
    os << ", ";
  }
  os << "}";
}

// The array is not copied here, and propagation reorders it.
ZovKSRAllDiffConstraintI* ZovKSRMakeAllDiff(ZovManagerI* manager, std::int64_t count, ZovKSRIntVarI** vars) {
  return manager->make<ZovKSRAllDiffConstraintI>(manager, count, vars);
}

ZovKSRAllDiffConstraintI* ZovKSRMakeAllDiffWithLevel(const ZovKSRIntVarArray& vars, std::int32_t level) {
  // The unsigned cast turns negative levels into large numbers, so one comparison rejects both
  // ends.
  if (static_cast<std::uint32_t>(level) > 3)
    throw ZovCPExceptions::WrongUsage(-1, "Invalid inference level on ZovAllDiff");
  ZovManagerI* manager = vars.getManager();
  const std::int64_t n = vars.getSize();
  auto* copy =
      static_cast<ZovKSRIntVarI**>(manager->alloc(static_cast<std::uint64_t>(std::max<std::int64_t>(n, 1)) * 8));
  for (std::int64_t i = 0; i < n; ++i) copy[i] = vars[i]->getIntVar();
  ZovKSRAllDiffConstraintI* c = ZovKSRMakeAllDiff(manager, n, copy);
  c->setInferenceLevel(level);
  return c;
}

// ---------------------------------------------------------------------------------------------
// Range all-different

ZovKSRAllDiffRangeI::ZovKSRAllDiffRangeI(ZovManagerI* manager, ZovKSRIntVarI* const* vars, std::int64_t count)
    : ZovKSRConstraintI(manager),
      sortStamp_(0),
      records_(static_cast<Record*>(
          manager->alloc(static_cast<std::uint64_t>(std::max<std::int64_t>(count, 1)) * sizeof(Record)))),
      count_(count),
      candidates_(static_cast<std::int64_t*>(
          manager->alloc(static_cast<std::uint64_t>(std::max<std::int64_t>(count, 1)) * 8))) {
  for (std::int64_t i = 0; i < count; ++i) records_[i] = Record{vars[i], vars[i]->getMin(), vars[i]->getMax()};
}

void ZovKSRAllDiffRangeI::post() {
  for (std::int64_t i = 0; i < count_; ++i) records_[i].var->whenRange(manager_->make<ZovKSRAllDiffRangeDemonI>(this));
}

void ZovKSRAllDiffRangeI::refresh(Record& r) {
  r.min = r.var->getMin();
  r.max = r.var->getMax();
}

// Orders by decreasing minimum, which propagate relies on. The minimums must be refreshed first,
// since the sort reads the records and not the variables.
void ZovKSRAllDiffRangeI::sortRecords() {
  if (manager_->getFailStamp() == sortStamp_) {
    // Nearly sorted since the last full sort: insertion keeps equal minimums in their order.
    for (std::int64_t i = 1; i < count_; ++i) {
      Record r = records_[i];
      std::int64_t j = i;
      while (j > 0 && records_[j - 1].min < r.min) {
        records_[j] = records_[j - 1];
        --j;
      }
      records_[j] = r;
    }
    return;
  }
  sortStamp_ = manager_->getFailStamp();
  ZovSortArray(records_, count_, sizeof(Record), [](const void* a, const void* b) {
    std::int64_t x = static_cast<const Record*>(a)->min, y = static_cast<const Record*>(b)->min;
    return x > y ? -1 : x < y ? 1 : 0;
  });
}

// Takes each distinct maximum u of an unfixed variable, largest first, and scans the records by
// decreasing minimum. inside counts those lying wholly within the current minimum..u; once they
// fill it, h is the start of a full interval h..u.
void ZovKSRAllDiffRangeI::propagate() {
  for (std::int64_t i = 0; i < count_; ++i) refresh(records_[i]);
  std::int64_t candidates = 0;
  for (std::int64_t i = 0; i < count_; ++i) {
    const Record& r = records_[i];
    if (r.min < r.max && (candidates == 0 || candidates_[candidates - 1] != r.max)) candidates_[candidates++] = r.max;
  }
  if (candidates == 0) return;
  if (candidates > 1)
    std::sort(candidates_, candidates_ + candidates, [](std::int64_t a, std::int64_t b) { return a > b; });
  sortRecords();
  std::int64_t start = 0;
  while (start < count_ && records_[start].min == records_[start].max && records_[start].min > candidates_[0]) ++start;
  std::int64_t last = count_ - 1;
  while (last >= 0 && records_[last].min == records_[last].max) --last;
  for (std::int64_t c = 0; c < candidates; ++c) {
    const std::int64_t u = candidates_[c];
    // Equal maximums that were not neighbours in the records are adjacent after sorting and are
    // dropped here.
    if (c > 0 && u == candidates_[c - 1]) continue;
    while (start <= last && records_[start].min > u) ++start;
    if (start > last) continue;
    std::int64_t inside = 0;
    std::int64_t found = -1;
    std::int64_t h = 0;
    for (std::int64_t k = start; k <= last; ++k) {
      Record& r = records_[k];
      if (r.max > u) {
        if (found >= 0) {
          r.var->removeRange(h, u);
          refresh(r);
        }
      } else {
        // This record also ends by u, but h..u is taken, so it must stay below h.
        if (found >= 0 && h <= r.max) {
          r.var->setRange(r.min, h - 1);
          refresh(r);
        }
        // Tests whether counting r fills r.min..u. For u = 3 and ranges 2..3, 2..3, 1..3, the
        // second record gives 2 == 2 and h = 2. The third is cut to 1..1, then 3 == 3 extends the
        // full interval down to h = 1.
        if (u - r.min + 1 == inside + 1) {
          h = r.min;
          if (found < 0) {
            found = k;
            // Records scanned before the interval was found have minimums of at least h, so those
            // reaching past u can only move above it. Later records are handled as the scan meets
            // them.
            for (std::int64_t e = start; e < k; ++e) {
              Record& q = records_[e];
              if (q.max > u && q.min <= u) {
                q.var->setMin(u + 1);
                refresh(q);
              }
            }
          }
        }
        ++inside;
      }
      // Each remaining record can fill at most one value and lower minimums only widen the
      // interval, so with more free values than records left it cannot become full.
      if (found < 0 && u - r.min + 1 - inside > last - k) break;
    }
  }
}

ZovKSRConstraintI* ZovKSRMakeAllDiffRange(ZovManagerI* manager, ZovKSRIntVarI* const* vars, std::int64_t count) {
  return manager->make<ZovKSRAllDiffRangeI>(manager, vars, count);
}
