/*
 * Learns how strongly assignments shrink the search space and the objective's range, for use in
 * choosing variables and values. beforeBranch() counts a try and notes the state, and
 * afterBranch() adds the remaining share of the space, so a branch that fails leaves a try without
 * a success. Probing collects such records ahead of the search, and the estimates are averages
 * over them. An impact is one minus the remaining share: 0 means no reduction, 1 a dead end.
 * registerVariables() must come first, as it clears the records and builds the table behind the
 * last-branch figures.
 */
#include "zovp/search/impacts.h"

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <iterator>
#include <limits>

#include "zovp/kernel/address_index.h"
#include "zovp/kernel/callback_list.h"
#include "zovp/kernel/manager.h"
#include "zovp/kernel/objective.h"
#include "zovp/search/default_search.h"
#include "zovp/search/restart/decision_recorder.h"
#include "zovp/search/search_goals.h"
#include "zovp/solver/solver.h"
#include "zovp/vars/float_expr.h"

ZovKSRImpactEstimatorI::~ZovKSRImpactEstimatorI() = default;

// Domains up to 5 values get one probe, 6 to 100 two, larger ones three.
std::int64_t ZovDefaultProbeCount(std::int64_t domainSize) {
  if (domainSize <= 5) return 1;
  return domainSize > 100 ? 3 : 2;
}

namespace {
constexpr double UnknownRatio = 1e-11;
// The base-2 logarithm of e. Space sizes are base-2 logarithms, so dividing a difference by this
// and taking exp() gives a power of two: from 10 down to 7 yields 2^-3 = 0.125.
constexpr double Log2E = 1.4426950408889634;

// Keeps accumulated gains finite when an objective bound moves away from infinity.
double capped(double x) { return x >= std::numeric_limits<double>::infinity() ? DBL_MAX : x; }

// The bounds of the first criterion of a single or lexicographic objective; 0 for other kinds.
void objectiveBounds(const ZovKSRObjective* objective, double& lo, double& hi) {
  lo = hi = 0;
  if (objective->getKind() != ZovKSRObjective::Simple && objective->getKind() != ZovKSRObjective::StaticLex) return;
  ZovKSRFloatExpI* e = objective->getCriterion(0);
  lo = e->getMin();
  hi = e->getMax();
}

// Binds the variable and stores the remaining fraction of the space in the cell; then fails, so
// that the nested search restores the state.
class ValueLocalRestI final : public ZovKSRGoalI {
public:
  ValueLocalRestI(ZovManagerI* m, ZovDefaultSearch* s, ZovKSRIntVarI* x, std::int64_t v, double before, double* cell)
      : ZovKSRGoalI(m), search_(s), x_(x), v_(v), before_(before), cell_(cell) {}
  ZovKSRGoalI* execute() override {
    // If this fails, the cell is not written and keeps the caller's 0, which reads as nothing left
    // of the space.
    x_->setValue(v_);
    *cell_ = std::exp((search_->searchSpaceLog2() - before_) / Log2E);
    return nullptr;
  }

protected:
  const char* getClassText() const override { return "ZovKSRValueLocalRest"; }

private:
  ZovDefaultSearch* search_;
  ZovKSRIntVarI* x_;
  std::int64_t v_;
  double before_;
  double* cell_;
};
// Sets a bound of the variable: at most the bound, or at least it.
ZovKSRGoalI* varLocalBound(ZovManagerI* m, ZovKSRIntVarI* x, std::int64_t bound, bool atMost) {
  return m->make<ZovKSRIntBoundGoalI>(m, x, bound, atMost, false, "ZovVarLocalLessOrEqual",
                                      "ZovVarLocalGreaterOrEqual");
}

// Explores the binary splits of the variable's domain down to a depth (until fixed when negative);
// every leaf writes the remaining fraction of the space into the cells of its values and fails, so
// that the whole tree is walked and the state restored.
class VarLocalRestI final : public ZovKSRGoalI {
public:
  VarLocalRestI(ZovManagerI* m, ZovDefaultSearch* s, ZovKSRIntVarI* x, double* cells, std::int64_t offset,
                std::int64_t depth, double before)
      : ZovKSRGoalI(m), search_(s), x_(x), cells_(cells), offset_(offset), depth_(depth), before_(before) {}
  // For the domain 1 to 4 and depth 1 the leaves are {1, 2} and {3, 4}. If nothing else changes,
  // each keeps half the space and each value gets 0.25. A negative depth never counts to 0, so the
  // splits go on to single values.
  ZovKSRGoalI* execute() override {
    const double ratio = std::exp((search_->searchSpaceLog2() - before_) / Log2E);
    if (x_->isFixed()) {
      cells_[x_->getValue() - offset_] = ratio;
      manager_->fail();
    }
    if (depth_ == 0) {
      const double share = ratio / static_cast<double>(x_->getSize());
      for (std::int64_t v = x_->getMin();; v = x_->getNextValue(v)) {
        cells_[v - offset_] = share;
        // Tested before stepping on, so that no value beyond the maximum is asked for.
        if (v >= x_->getMax()) break;
      }
      manager_->fail();
    }
    const std::int64_t mid = (x_->getMax() + x_->getMin()) / 2;
    return ZovAnd(
        ZovOrWithLabel(varLocalBound(manager_, x_, mid, true), varLocalBound(manager_, x_, mid + 1, false), nullptr),
        manager_->make<VarLocalRestI>(manager_, search_, x_, cells_, offset_, depth_ - 1, before_));
  }

protected:
  const char* getClassText() const override { return "ZovKSRVarLocalRest"; }

private:
  ZovDefaultSearch* search_;
  ZovKSRIntVarI* x_;
  double* cells_;
  std::int64_t offset_;
  std::int64_t depth_;
  double before_;
};
}  // namespace

double ZovKSRImpactEstimatorI::spaceRatio() const {
  return std::exp((owner_->searchSpaceLog2() - sizeBefore_) / Log2E);
}

namespace {
// Generations are drawn process-wide, so that an estimator made where an earlier one stood never
// takes that one's generation.
std::atomic<std::uint64_t> nextGeneration{1};
}  // namespace

void ZovKSRImpactEstimatorI::registerVariables(const std::vector<ZovKSRIntVarI*>& vars) {
  generation_ = nextGeneration.fetch_add(1, std::memory_order_relaxed);
  records_.clear();
  std::fill(std::begin(recent_), std::end(recent_), RecentRecord{});
  branchVar_ = nullptr;
  // Clearing the records left this pointer dangling.
  branchRecord_ = nullptr;
  lastBranch_.clear();
  lastBranch_.shrink_to_fit();
  lastBranch_.reserve(vars.size());
  // The stamp -1 lies below any branch count, so the first domain change is always noted. Lookup
  // goes by address and needs the sort that follows.
  for (ZovKSRIntVarI* x : vars) lastBranch_.emplace_back(x, LastBranch{-1, static_cast<double>(x->getSize())});
  ZovSortByAddress(lastBranch_);
}

void ZovKSRImpactEstimatorI::resetStatistics() {
  // Entries are reset in place rather than erased, so branchRecord_ stays usable.
  for (auto& [x, r] : records_) r = VarRecord{};
}

const ZovKSRImpactEstimatorI::ValueRecord* ZovKSRImpactEstimatorI::find(ZovKSRIntVarI* x, std::int64_t v) {
  const VarRecord& r = record(x);
  auto it = r.values.find(v);
  return it == r.values.end() ? nullptr : &it->second;
}

// Expected remaining share summed over the domain: recorded values give their average per try, the
// others the default ratio. With 10 values, two of them recorded at 0.05 and 0.15, and a default
// of 0.1, the result is 0.2 + 8 * 0.1 = 1, an impact of 0.
double ZovKSRImpactEstimatorI::estimate(ZovKSRIntVarI* x) {
  const VarRecord& r = record(x);
  double sum = 0;
  // Only the records within the bounds can be in the domain.
  const std::int64_t hi = x->getMax();
  for (auto it = r.values.lowerBound(x->getMin()); it != r.values.end() && it->first <= hi; ++it) {
    const ValueRecord& rec = it->second;
    if (rec.tries > 0 && x->isInDomain(it->first)) sum += rec.ratioSum / static_cast<double>(rec.tries);
  }
  return sum + static_cast<double>(x->getSize() - static_cast<std::int64_t>(r.values.size())) * r.defaultRatio;
}

// Must run before the value is set, since the space size and objective bounds noted here are the
// reference for afterBranch().
void ZovKSRImpactEstimatorI::beforeBranch(ZovKSRIntVarI* x, std::int64_t v) {
  sizeBefore_ = owner_->searchSpaceLog2();
  // The record stays where it is until the records are cleared: the branch's end finds it here.
  branchVar_ = x;
  branchRecord_ = &record(x);
  branchRecord_->values[v].tries += 1;
  const ZovKSRObjective* objective = owner_->getSolver()->getObjective();
  if (objective && objective->getKind() == ZovKSRObjective::Simple)
    objectiveBounds(objective, objLowBefore_, objHighBefore_);
}

// Reached only when the branch survived propagation. The record saved by beforeBranch() spares a
// lookup if the variable is the same.
void ZovKSRImpactEstimatorI::afterBranch(ZovKSRIntVarI* x, std::int64_t v) {
  ValueRecord& rec = (branchVar_ == x ? *branchRecord_ : record(x)).values[v];
  rec.successes += 1;
  rec.ratioSum += spaceRatio();
  if (const ZovKSRObjective* objective = owner_->getSolver()->getObjective()) {
    double lo = 0, hi = 0;
    objectiveBounds(objective, lo, hi);
    // Gains measure how far each objective bound moved inward. If a single objective goes from
    // 10..50 to 13..45, lowGain grows by 3 and highGain by 5.
    rec.lowGain = capped(rec.lowGain + std::max(0.0, lo - objLowBefore_));
    rec.highGain = capped(rec.highGain + std::max(0.0, objHighBefore_ - hi));
  }
}

ZovKSRImpactEstimatorI::LastBranch* ZovKSRImpactEstimatorI::lastBranchOf(ZovKSRIntVarI* x) {
  return ZovFindByAddress(lastBranch_, x);
}

void ZovKSRImpactEstimatorI::onDomainChange(ZovKSRIntVarI* x) {
  if (LastBranch* r = lastBranchOf(x)) onDomainChange(*r, x);
}

void ZovKSRImpactEstimatorI::onDomainChange(LastBranch& record, ZovKSRIntVarI* x) {
  const std::int64_t branches = owner_->getSolver()->getManager()->getNumberOfBranches();
  // Only the first change under a branch number is noted, so sizeBefore is the size before that
  // branch, however often propagation then shrinks the domain.
  if (branches > record.stamp) {
    record.stamp = branches;
    record.sizeBefore = static_cast<double>(x->getSizeBefore());
  }
}

double ZovKSRImpactEstimatorI::varImpact(ZovKSRIntVarI* x) { return 1 - estimate(x); }

// Per try, failures count as a share of 0; otherwise only successes are averaged. With 4 tries, 2
// successes and a sum of 0.6, the impact is 0.85 per try and 0.7 per success. A value without a
// record gets almost 1 or exactly 1.
double ZovKSRImpactEstimatorI::valueImpact(ZovKSRIntVarI* x, std::int64_t v, bool overTries) {
  const ValueRecord* r = find(x, v);
  if (overTries) return r && r->tries > 0 ? 1 - r->ratioSum / static_cast<double>(r->tries) : 1 - UnknownRatio;
  if (!r) return 1;
  return 1 - (r->successes ? r->ratioSum / static_cast<double>(r->successes) : r->ratioSum);
}

// Measures the value now with a nested solve, without using or changing the value's record.
double ZovKSRImpactEstimatorI::valueLocalImpact(ZovKSRIntVarI* x, std::int64_t v) {
  ZovManagerI* m = owner_->getSolver()->getManager();
  double cell = 0;
  m->solve(m->make<ValueLocalRestI>(m, owner_, x, v, owner_->searchSpaceLog2(), &cell), true);
  return 1 - cell;
}

double ZovKSRImpactEstimatorI::varLocalImpact(ZovKSRIntVarI* x, std::int64_t depth) {
  const std::int64_t offset = x->getMin();
  // One cell for each integer between the bounds, holes included: the domain {0, 1000000} takes
  // 1000001 cells.
  std::vector<double> cells(static_cast<std::size_t>(x->getMax() - offset + 1), 0.0);
  ZovManagerI* m = owner_->getSolver()->getManager();
  m->solve(m->make<VarLocalRestI>(m, owner_, x, cells.data(), offset, depth, owner_->searchSpaceLog2()), true);
  double total = 0;
  m->getQueue()->freeze();
  for (std::int64_t v = offset;; v = x->getNextValue(v)) {
    const double cell = cells[static_cast<std::size_t>(v - offset)];
    ValueRecord& rec = record(x).values[v];
    rec.tries += 1;
    // With a negative depth each leaf is a single value, so its cell is that value's own share. A
    // cell left at 0 belongs to a value that failed and counts as a try only.
    if (cell != 0 && depth < 0) {
      rec.successes += 1;
      rec.ratioSum += cell;
    }
    total += cell;
    if (v >= x->getMax()) break;
  }
  m->getQueue()->unfreeze();
  return 1 - total;
}

// Average gain per try, summed over the tried values and divided by the current domain size, so
// untried values count as 0. Averages of 2 and 6 in a domain of 4 values give 2.
template <class Gain>
double ZovKSRImpactEstimatorI::varObjVariation(ZovKSRIntVarI* x, Gain gain) {
  double sum = 0;
  for (const auto& [v, r] : record(x).values)
    if (r.tries > 0) sum = capped(sum + gain(r) / static_cast<double>(r.tries));
  return sum / static_cast<double>(x->getSize());
}

double ZovKSRImpactEstimatorI::varLowerObjVariation(ZovKSRIntVarI* x) {
  return varObjVariation(x, [](const ValueRecord& r) { return r.lowGain; });
}
double ZovKSRImpactEstimatorI::varUpperObjVariation(ZovKSRIntVarI* x) {
  return varObjVariation(x, [](const ValueRecord& r) { return r.highGain; });
}
double ZovKSRImpactEstimatorI::valueLowerObjVariation(ZovKSRIntVarI* x, std::int64_t v) {
  const ValueRecord* r = find(x, v);
  return r && r->tries ? r->lowGain / static_cast<double>(r->tries) : UnknownRatio;
}
double ZovKSRImpactEstimatorI::valueUpperObjVariation(ZovKSRIntVarI* x, std::int64_t v) {
  const ValueRecord* r = find(x, v);
  return r && r->tries ? r->highGain / static_cast<double>(r->tries) : UnknownRatio;
}

// Pools the counts instead of averaging rates: 1 success in 3 tries and 1 in 1 give 2/4 = 0.5.
// Without tries the rate is 0.
double ZovKSRImpactEstimatorI::varSuccessRate(ZovKSRIntVarI* x) {
  std::int64_t tries = 0, successes = 0;
  for (const auto& [v, r] : record(x).values) {
    tries += r.tries;
    successes += r.successes;
  }
  return tries ? static_cast<double>(successes) / static_cast<double>(tries) : 0;
}
double ZovKSRImpactEstimatorI::valueSuccessRate(ZovKSRIntVarI* x, std::int64_t v) {
  const ValueRecord* r = find(x, v);
  return r && r->tries ? static_cast<double>(r->successes) / static_cast<double>(r->tries) : 0;
}

// Share of the domain removed by the current branch: from 10 values to 4 gives 6/10 = 0.6. A stamp
// from another branch means the variable has not changed in this one, hence 0.
double ZovKSRImpactEstimatorI::varImpactOfLastBranch(ZovKSRIntVarI* x) {
  const LastBranch* record = lastBranchOf(x);
  if (!record) return 0;
  if (record->stamp != owner_->getSolver()->getManager()->getNumberOfBranches()) return 0;
  const double size = static_cast<double>(x->getSize());
  const double r = record->sizeBefore - size;
  return r / (size + r);
}

// Sets the share assumed for values without a record. Values that never succeeded add 0 but still
// count in the divisor: one value at 0.2 and one failed value give 0.1.
void ZovKSRImpactEstimatorI::computeDefaultRatio(VarRecord& r) {
  if (r.values.empty()) return;
  double sum = 0;
  for (const auto& [v, rec] : r.values)
    if (rec.tries > 0) sum += rec.successes ? rec.ratioSum / static_cast<double>(rec.successes) : rec.ratioSum;
  r.defaultRatio = sum / static_cast<double>(r.values.size());
}

void ZovKSRImpactEstimatorI::probe(ZovKSRIntVarI* x, std::int64_t probes) {
  if (x->isFixed()) return;
  std::vector<std::int64_t> sample;
  owner_->sampleValues(x, sample);
  const auto length = static_cast<std::int64_t>(sample.size());
  if (probes < 0) probes = ZovDefaultProbeCount(x->getSize());
  // A partial shuffle: only the leading places are drawn, each from the entries not yet chosen. No
  // random number is used when the whole sample is probed.
  if (probes < length) {
    ZovKSRRandomI* random = owner_->getRandom();
    for (std::int64_t i = 0; i < probes; ++i)
      std::swap(sample[static_cast<std::size_t>(i)], sample[static_cast<std::size_t>(i + random->getInt(length - i))]);
    sample.resize(static_cast<std::size_t>(probes));
  }
  ZovManagerI* m = owner_->getSolver()->getManager();
  for (std::int64_t v : sample) m->solve(ZovKSRSetValue(x, v), true);
  computeDefaultRatio(record(x));
}

void ZovKSRImpactEstimatorI::initializeImpacts(const std::vector<ZovKSRIntVarI*>& vars, std::int64_t probes) {
  // The reset is needed for the removal below: failures recorded earlier under other decisions
  // would otherwise count as refutations and remove values that are still possible.
  resetStatistics();
  if (probes == 0) return;
  for (ZovKSRIntVarI* x : vars) probe(x, probes);
  ZovManagerI* m = owner_->getSolver()->getManager();
  // Values whose probe failed are removed only after all variables were probed, with the queue
  // frozen so that the removals propagate together.
  m->getQueue()->freeze();
  for (ZovKSRIntVarI* x : vars)
    for (const auto& [v, r] : record(x).values)
      if (r.tries > r.successes) x->removeValue(v);
  m->getQueue()->unfreeze();
  // The probes' decisions are no part of the search path.
  if (ZovDecisionRecorder* recorder = owner_->getDecisionRecorder()) recorder->clear();
}
