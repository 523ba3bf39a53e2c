/*
 * Runs extra deductions at the choice points of a phase search. The phase goal branches through a
 * list that counts choices and, before each one, runs the inferencers that report themselves due.
 * One kind probes parts of a variable's domain and keeps the hull of what the surviving probes
 * leave; the other wraps a custom implementation, with a master for direct launches and a second
 * object in the list sharing that implementation. Both measure when to run in choices made since
 * their last run. A failure leaves infer() midway, so a flag changed at its start and restored
 * only at its end tells the next isDue() that the run was cut short.
 */
#include "zovp/search/strong_inference.h"

#include <algorithm>
#include <cmath>

#include "zovp/kernel/manager.h"
#include "zovp/kernel/propagation_queue.h"
#include "zovp/search/default_search.h"
#include "zovp/search/phase_goals.h"
#include "zovp/solver/solver.h"

ZovStrongInferencer::~ZovStrongInferencer() = default;
ZovCustomInferencerImplI::~ZovCustomInferencerImplI() = default;

// ---- the list ---------------------------------------------------------------------------------------

void ZovStrongInferencerList::add(ZovStrongInferencer* inferencer) {
  inferencer->next = head;
  head = inferencer;
  // The list must be set before attach(), which reads its choice counter as the starting point for
  // the next run.
  inferencer->list = this;
  inferencer->attach();
}

void ZovStrongInferencerList::resetAll() {
  for (ZovStrongInferencer* x = head; x; x = x->next) x->reset();
}

// Inference comes before the choice is built and counted. If an inferencer fails the node, control
// leaves here and the choice is not counted.
ZovKSRGoalI* ZovStrongInferencerList::branch(ZovKSRGoalI* a, ZovKSRGoalI* b) {
  for (ZovStrongInferencer* x = head; x; x = x->next)
    if (x->isDue()) x->infer();
  choices += 1;
  return ZovOrWithLabel(a, b, nullptr);
}

// ---- modified variables -------------------------------------------------------------------------------

void ZovModifiedVarRecord::copyFrom(const ZovModifiedVarRecord& other) {
  // Only the first count entries are copied, so this record needs room for at least that many;
  // what lies beyond them is stale.
  count = other.count;
  overflow = other.overflow;
  std::copy(other.low, other.low + other.count, low);
  std::copy(other.high, other.high + other.count, high);
  std::copy(other.index, other.index + other.count, index);
}

namespace {
// Carries the index of one variable, so that the shared notifier knows which variable changed
// without searching for it.
class ModifNotifierDemonI final : public ZovKSRDemonI {
public:
  ModifNotifierDemonI(ZovManagerI* m, ZovModifNotifierCtI* owner, std::int64_t index)
      : ZovKSRDemonI(m), owner_(owner), index_(index) {}
  void propagate() override { owner_->note(index_); }
  void display(std::ostream& os) const override { os << "ZovModifNotifierDemon"; }

private:
  ZovModifNotifierCtI* owner_;
  std::int64_t index_;
};
}  // namespace

void ZovModifNotifierCtI::post() {
  ZovManagerI* m = getManager();
  // A variable already fixed when the constraint is posted gets no demon, as its bounds can no
  // longer move.
  for (std::int64_t i = 0; i < ZovArraySize(vars); ++i)
    if (!vars[i]->isFixed()) vars[i]->whenRange(m->make<ModifNotifierDemonI>(m, this, i));
}

// Lists each changed variable once, and only while a probe is recording. Once the record is full,
// overflow is set and later changes are ignored: the list is then incomplete, and absence from it
// no longer means that a variable was untouched.
void ZovModifNotifierCtI::note(std::int64_t i) {
  if (recording == 0 || record->overflow != 0) return;
  for (std::int64_t k = 0; k < record->count; ++k)
    if (record->index[k] == i) return;
  if (record->count == record->capacity) {
    record->overflow = 1;
    return;
  }
  record->index[record->count++] = i;
}

// ---- the bound constructive disjunction ---------------------------------------------------------------

namespace {
std::int64_t intParam(KivCPI* solver, std::int64_t id) {
  return static_cast<std::int64_t>(ZovParameterValue(solver, id));
}
template <class T>
T* strongInferenceHeapArray(ZovManagerI* m, std::int64_t n) {
  // An empty array still gets one element, so the result can be filled and indexed at 0 even when
  // n is 0.
  auto* a = static_cast<T*>(m->alloc(sizeof(T) * static_cast<std::uint64_t>(n > 0 ? n : 1)));
  std::fill(a, a + (n > 0 ? n : 1), T{});
  return a;
}

// Sets the probed range and propagates; the accumulating form then takes the hull.
template <bool Accumulate>
class ProbeGoalI final : public ZovKSRGoalI {
public:
  ProbeGoalI(ZovManagerI* m, ZovBoundConstructiveDisjunction* owner) : ZovKSRGoalI(m), owner_(owner) {}
  ZovKSRGoalI* execute() override {
    owner_->vars[owner_->probeVar]->setRange(owner_->probeLow, owner_->probeHigh);
    // The hull has to be taken here, inside the probe, while the variables still show the probed
    // bounds. A range that is refuted by setRange() never gets this far and so adds nothing to the
    // hull.
    if (Accumulate) owner_->accumulate();
    return nullptr;
  }

protected:
  const char* getClassText() const override {
    return Accumulate ? "setIntRangeAccumulateBoundsWithNotifierGoal_staticAlloc" : "ZovSetRangeShaving_StaticAlloc";
  }

private:
  ZovBoundConstructiveDisjunction* owner_;
};

std::int64_t ceilOf(double v) { return static_cast<std::int64_t>(std::ceil(v)); }
std::int64_t floorOf(double v) { return static_cast<std::int64_t>(std::floor(v)); }
}  // namespace

ZovBoundConstructiveDisjunction::ZovBoundConstructiveDisjunction(KivCPI* solver, ZovIntVarPtrArray vars)
    : manager(solver->getManager()), vars(vars), n(ZovArraySize(vars)) {
  maxSize = intParam(solver, ZovParamDynamicProbingMaxSize);
  // No more slices than maxSize. With one slice or fewer, splits stays null and infer() skips the
  // slice pass.
  slices = std::min(intParam(solver, ZovParamDynamicProbingNumberOfSlices), maxSize);
  weight = ZovParameterValue(solver, ZovParamRestartProofEmphasis) /
           ZovParameterValue(solver, ZovParamDynamicProbingStrength);
  // The adaptive factor starts at the weight but at most at 10; adapt() may later raise it up to
  // the full weight.
  factor = std::min(weight, 10.0);
  adaptive = intParam(solver, ZovParamDynamicProbing) == -1 ? 1 : 0;
  maxShave = intParam(solver, ZovParamDynamicProbingMaxShave);
  hullMin = strongInferenceHeapArray<std::int64_t>(manager, n);
  hullMax = strongInferenceHeapArray<std::int64_t>(manager, n);
  splits = slices > 1 ? strongInferenceHeapArray<double>(manager, slices + 1) : nullptr;
  visited = strongInferenceHeapArray<std::int64_t>(manager, n);
  useful = strongInferenceHeapArray<std::int64_t>(manager, n);
  // The notifier writes straight into probeRecord, which runProbe() clears before each probe.
  notifier = manager->make<ZovModifNotifierCtI>(manager, vars, &probeRecord);
  solver->getDefaultSearch()->getInference().postedConstraints.push_back(notifier);
  shavingGoal = manager->make<ProbeGoalI<false>>(manager, this);
  accumulatingGoal = manager->make<ProbeGoalI<true>>(manager, this);
}

void ZovBoundConstructiveDisjunction::attach() { lastRunChoices = list->choices; }

// A zero fresh flag means the last infer() was left by a failure, so it is due again at once.
// Otherwise the choices since the last run must exceed the estimated cost by more than 1. With
// weight 2, no adaptation and open variables of sizes 3, 4 and 5, the cost is 24: 26 choices make
// it due, 25 do not.
bool ZovBoundConstructiveDisjunction::isDue() {
  if (fresh == 0) {
    failureRuns += 1;
    return true;
  }
  double c = static_cast<double>(list->choices - lastRunChoices);
  costTotal = 0;
  for (std::int64_t i = 0; i < n && c > 1; ++i) {
    if (vars[i]->isFixed()) continue;
    // A large domain counts as maxSize at most, since it is not probed value by value.
    const std::int64_t s = std::min(vars[i]->getSize(), maxSize);
    if (adaptive != 0) {
      costTotal += s;
      c -= static_cast<double>(s) * ratio * factor;
    } else {
      c -= static_cast<double>(s) * weight;
    }
  }
  if (c <= 1) return false;
  failureRuns = 0;
  probes = 0;
  return true;
}

void ZovBoundConstructiveDisjunction::infer() {
  // The useful marks are renewed only after a complete run. A run that resumes after a failure
  // keeps them, and so skips the variables that already proved fruitless.
  if (fresh == 1) std::fill(useful, useful + n, 1);
  fresh = 0;
  std::fill(visited, visited + n, 0);
  auto open = [this](std::int64_t i) { return visited[i] == 0 && useful[i] != 0 && !vars[i]->isFixed(); };
  // Small domains go first, as they cost the fewest probes and may shrink the others. With maxSize
  // 10 the limits are 2, 4 and 8; a domain of 9 or 10 values is left to the slice pass.
  for (std::int64_t a = 2; a <= maxSize; a *= 2) {
    for (std::int64_t i = 0; i < n; ++i) {
      if (!open(i) || vars[i]->getSize() > a) continue;
      probedIndex = i;
      if (!probeValues(i)) useful[i] = 0;
      visited[i] = 1;
    }
    // Leaving before the doubling keeps a from overflowing when maxSize is very large.
    if (a > maxSize / 2) break;
  }
  if (slices > 1) {
    for (std::int64_t i = 0; i < n; ++i) {
      if (!open(i)) continue;
      probedIndex = i;
      if (!probeSlices(i)) useful[i] = 0;
      visited[i] = 1;
    }
  }
  if (adaptive != 0) adapt();
  // Reached only when no probe has failed the node; until then fresh stays 0 and isDue() asks for
  // another run.
  fresh = 1;
  lastRunChoices = list->choices;
}

// Returns 1 when the range is refuted, 3 when it is feasible but fewer than two variables remain
// common to the probes, and 2 otherwise. A result of 3 means that little beyond the probed
// variable itself can be gained. An abort also yields 1, so callers must check isAborting() before
// they rely on a refutation.
int ZovBoundConstructiveDisjunction::runProbe(ZovKSRGoalI* goal, std::int64_t i, std::int64_t lo, std::int64_t hi) {
  probeVar = i;
  probeLow = lo;
  probeHigh = hi;
  probeRecord.clear();
  const bool feasible = manager->solve(goal, true);
  if (!feasible && !manager->isAborting()) manager->failCountDown();
  probes += 1;
  if (!feasible) return 1;
  return mode == 1 && common.count < 2 ? 3 : 2;
}

int ZovBoundConstructiveDisjunction::probe(std::int64_t i, std::int64_t lo, std::int64_t hi) {
  return runProbe(accumulatingGoal, i, lo, hi);
}

// Folds the bounds of one feasible probe into the hull. Mode 3 means no feasible probe yet, mode 1
// keeps the hull in the short list common, and mode 2 keeps it in the arrays over all variables,
// used while every feasible probe has overflowed its record.
void ZovBoundConstructiveDisjunction::accumulate() {
  auto widen = [this](ZovModifiedVarRecord& r, std::int64_t k) {
    ZovKSRIntVarI* x = vars[r.index[k]];
    r.low[k] = std::min(r.low[k], x->getMin());
    r.high[k] = std::max(r.high[k], x->getMax());
  };
  auto storeCurrent = [this]() {
    for (std::int64_t k = 0; k < probeRecord.count; ++k) {
      probeRecord.low[k] = vars[probeRecord.index[k]]->getMin();
      probeRecord.high[k] = vars[probeRecord.index[k]]->getMax();
    }
  };
  auto allBounds = [this](bool first) {
    for (std::int64_t i = 0; i < n; ++i) {
      hullMin[i] = first ? vars[i]->getMin() : std::min(hullMin[i], vars[i]->getMin());
      hullMax[i] = first ? vars[i]->getMax() : std::max(hullMax[i], vars[i]->getMax());
    }
  };
  switch (mode) {
    case 3:
      if (probeRecord.overflow != 0) {
        mode = 2;
        allBounds(true);
      } else {
        storeCurrent();
        common.copyFrom(probeRecord);
        mode = 1;
      }
      return;
    case 1:
      if (probeRecord.overflow == 0) {
        // A variable this probe did not touch keeps its old bounds, so its hull cannot be tighter
        // and it leaves the list. The last entry fills the gap and k stays put to test it: with 4,
        // 7, 9 listed and only 7 and 9 changed, 9 replaces 4 and the list becomes 9, 7. After an
        // overflow nothing may be dropped, since the record is incomplete.
        for (std::int64_t k = 0; k < common.count;) {
          bool listed = false;
          for (std::int64_t j = 0; j < probeRecord.count && !listed; ++j)
            listed = probeRecord.index[j] == common.index[k];
          if (listed) {
            ++k;
            continue;
          }
          --common.count;
          common.low[k] = common.low[common.count];
          common.high[k] = common.high[common.count];
          common.index[k] = common.index[common.count];
        }
      }
      for (std::int64_t k = 0; k < common.count; ++k) widen(common, k);
      return;
    default:
      if (probeRecord.overflow != 0) {
        allBounds(false);
        return;
      }
      // The first complete record after overflows allows a return to the short list: variables
      // missing from it kept their bounds in this probe, and the listed ones are joined with the
      // hull held in the arrays.
      storeCurrent();
      common.copyFrom(probeRecord);
      for (std::int64_t k = 0; k < common.count; ++k) {
        common.low[k] = std::min(common.low[k], hullMin[common.index[k]]);
        common.high[k] = std::max(common.high[k], hullMax[common.index[k]]);
      }
      mode = 1;
      return;
  }
}

// A probe stopped by an abort proves nothing: the node fails as every node of an aborting search.
bool ZovBoundConstructiveDisjunction::applyHull() {
  // Mode 3 here means that every probe was refuted, so no part of the domain is left and the node
  // fails.
  if (mode == 3 || manager->isAborting()) manager->fail();
  std::int64_t changed = 0;
  ZovPropagationQueue* queue = manager->getQueue();
  // The queue stays frozen while the hull is applied, so that the bounds of all variables are set
  // before propagation resumes.
  queue->freeze();
  auto narrow = [&](std::int64_t i, std::int64_t lo, std::int64_t hi) {
    ZovKSRIntVarI* x = vars[i];
    if (x->getMin() >= lo && x->getMax() <= hi) return;
    x->setRange(lo, hi);
    ++changed;
  };
  if (mode == 1) {
    for (std::int64_t k = 0; k < common.count; ++k) narrow(common.index[k], common.low[k], common.high[k]);
    probes += changed;
  } else {
    for (std::int64_t i = 0; i < n; ++i) narrow(i, hullMin[i], hullMax[i]);
    probes += 1;
  }
  queue->unfreeze();
  return changed > 0;
}

// Tries each value in turn: a domain of 1, 4, 6 is probed as 6, 1, 4. Returns whether any bound
// was tightened, which infer() uses to decide if the variable is worth probing again.
bool ZovBoundConstructiveDisjunction::probeValues(std::int64_t i) {
  ZovKSRIntVarI* x = vars[i];
  mode = 3;
  common.clear();
  notifier->recording = 1;
  bool refuted = false, narrowProbe = false;
  auto take = [&](int r) {
    refuted = refuted || r == 1;
    narrowProbe = narrowProbe || r == 3;
  };
  const std::int64_t hi = x->getMax();
  take(probe(i, hi, hi));
  bool first = true;
  // The loop stops early only when nothing was refuted and the probes have too little in common. A
  // refutation keeps it going, because the probed variable itself can then shrink.
  for (std::int64_t v = x->getMin(); (refuted || !narrowProbe || first) && v < hi; v = x->getNextValue(v)) {
    first = false;
    take(probe(i, v, v));
  }
  notifier->recording = 0;
  // This exit also covers the case where some values were not tried. The hull is valid only if the
  // probes covered the whole domain, so it must not be applied here.
  if (!refuted && narrowProbe) return false;
  return applyHull();
}

// Does the same with ranges in place of values, for domains too large to enumerate. Over 0 to 10
// with 4 slices the splits are 0, 2.5, 5, 7.5 and 10, and the probes are 8..10, 0..2, 3..4 and
// 5..7.
bool ZovBoundConstructiveDisjunction::probeSlices(std::int64_t i) {
  ZovKSRIntVarI* x = vars[i];
  const std::int64_t k = slices;
  mode = 3;
  common.clear();
  notifier->recording = 1;
  splits[0] = static_cast<double>(x->getMin());
  splits[k] = static_cast<double>(x->getMax());
  for (std::int64_t j = 1; j < k; ++j) splits[j] = splits[0] + static_cast<double>(j) * (splits[k] - splits[0]) / k;
  bool refuted = false, narrowProbe = false;
  auto take = [&](int r) {
    refuted = refuted || r == 1;
    narrowProbe = narrowProbe || r == 3;
    return r == 1;
  };
  bool shaveCondition = take(probe(i, ceilOf(splits[k - 1]), floorOf(splits[k])));
  for (std::int64_t j = 1; j <= k - 1 && (refuted || !narrowProbe || j == 1); ++j) {
    const double s = splits[j];
    // A split that is a whole number belongs to the slice above it, so the slice below ends one
    // earlier and no value is probed twice.
    const std::int64_t h = std::floor(s) != s ? floorOf(s) : floorOf(s) - 1;
    const bool r = take(probe(i, ceilOf(splits[j - 1]), h));
    // Shaving works inwards from the two ends, so it is tried only if the top or the bottom slice
    // was refuted.
    if (j == 1 && r) shaveCondition = true;
  }
  notifier->recording = 0;
  if (!refuted && narrowProbe) return false;
  const bool changed = applyHull();
  if (changed && !x->isFixed()) {
    // The hull may have made the domain small enough to try its values. The outcome of this extra
    // work does not alter the returned result.
    if (x->getSize() <= maxSize)
      probeValues(i);
    else if (shaveCondition)
      shave(i);
  }
  return changed;
}

// Cuts refuted ranges off both ends, then repeats with a step three times smaller. With bounds
// 0..90 and step 30, refuting 0..30 moves g to 31; if 31..61 holds, the high end is tried, and
// refuting 60..90 moves m to 59. The variable is set to 31..59 and the next step is 10.
bool ZovBoundConstructiveDisjunction::shave(std::int64_t i) {
  if (maxShave <= 0) return false;
  ZovKSRIntVarI* x = vars[i];
  double d = static_cast<double>(x->getMax() - x->getMin()) / static_cast<double>(slices);
  bool refutedAny = false;
  for (;;) {
    std::int64_t g = x->getMin();
    std::int64_t m = x->getMax();
    std::int64_t lowProbes = 0, highProbes = 0;
    for (; lowProbes <= maxShave; ++lowProbes) {
      const std::int64_t o = floorOf(static_cast<double>(g) + d);
      // A probe stopped by an abort does not count as a refutation, so nothing is cut off for it.
      if (runProbe(shavingGoal, i, g, o) != 1 || manager->isAborting()) {
        ++lowProbes;
        break;
      }
      refutedAny = true;
      g = o + 1;
      // At most one value is left between g and m, so there is nothing more to shave; if g has
      // passed m, the range is empty.
      if (g >= m) {
        x->setRange(g, m);
        return true;
      }
    }
    for (; highProbes <= maxShave; ++highProbes) {
      const std::int64_t u = ceilOf(static_cast<double>(m) - d);
      if (runProbe(shavingGoal, i, u, m) != 1 || manager->isAborting()) {
        ++highProbes;
        break;
      }
      refutedAny = true;
      m = u - 1;
      if (g >= m) {
        x->setRange(g, m);
        return true;
      }
    }
    probes += 1;
    if (manager->isAborting()) manager->fail();
    x->setRange(g, m);
    // A side that has used its maxShave + 1 probes ends the shaving, as does a round whose step
    // was already 1 or less.
    if (lowProbes > maxShave || highProbes > maxShave) break;
    if (d <= 1) break;
    d /= 3;
  }
  return refutedAny;
}

void ZovBoundConstructiveDisjunction::adapt() {
  // Without a cost counted at the last due test the ratio stays as it is.
  if (costTotal > 0)
    ratio = std::clamp((static_cast<double>(probes) / static_cast<double>(costTotal) + 2 * ratio) / 3, 1.0, 1000.0);
  // Many interrupted runs relative to the work done suggest that probing pays, so the factor moves
  // halfway to 1 and runs come sooner: 9 becomes 5. Otherwise it grows by a fifth, up to weight,
  // and runs become rarer.
  if (static_cast<double>(failureRuns) > std::log2(static_cast<double>(std::max<std::int64_t>(probes, 1))))
    factor = (factor + 1) * 0.5;
  else
    factor = std::min(factor * 1.2, weight);
}

// ---- custom inferencers -------------------------------------------------------------------------------

std::int64_t KivInferencer::listChoices() const { return list ? list->choices : 0; }

void KivInferencer::attach() { lastRunChoices = listChoices(); }

// Clears the marks of an interrupted run on both objects, so the next isDue() goes by the choice
// count again.
void KivInferencer::reset() {
  running = 0;
  if (master) master->running = 0;
}

// A run left unfinished, whether by this object or by a direct launch of its master, is due again
// at once. Otherwise a fixed period is compared with the choices since the last run, or those
// choices are turned into a budget that must exceed the estimated cost. With 100 choices,
// amortisation 10 and weight factor 2, the budget is 5.
bool KivInferencer::isDue() {
  if (running != 0) {
    dueWhileRunning += 1;
    return true;
  }
  if (master && master->running != 0) {
    dueWhileRunning = 1;
    return true;
  }
  const double since = static_cast<double>(listChoices() - lastRunChoices);
  if (impl->hasFixedPeriod()) {
    if (since <= impl->getPeriod()) return false;
    dueWhileRunning = 0;
    return true;
  }
  const double budget = since / (amortisation * weightFactor);
  estimate = impl->estimateCost(budget);
  if (budget <= estimate) return false;
  dueWhileRunning = 0;
  impl->work = 0;
  return true;
}

// An object without a master is one launched directly: it runs with no accounting. The object in
// the list calls inferAgain() when its own earlier run was cut short, and infer() otherwise.
void KivInferencer::infer() {
  if (!master) {
    running = 1;
    impl->infer();
    running = 0;
    return;
  }
  if (running != 0) {
    impl->inferAgain();
  } else {
    running = 1;
    impl->infer();
  }
  // A run that takes over from the master was never estimated by isDue(), so it must not change
  // the factors. This is why master->running is cleared only after the test.
  if (!impl->hasFixedPeriod() && master->running == 0) {
    const double w = std::max(impl->work, 1.0);
    // Corrects for the gap between estimated and real work, damped by the square root: work 400
    // against an estimate of 100 takes the factor from 1 to 2.
    weightFactor = std::clamp(std::sqrt(w / std::max(estimate, 1.0) * weightFactor), 1.0, 100.0);
    // Frequent interruptions pull the amortisation nine tenths of the way to its minimum, which
    // makes runs more frequent. Otherwise it grows, by 1.2 after some interruptions and by 2 after
    // none, up to its maximum.
    if (dueWhileRunning != 0 && static_cast<double>(dueWhileRunning) > std::log2(w))
      amortisation = (9 * minAmortisation + amortisation) / 10;
    else
      amortisation = std::min(amortisation * (dueWhileRunning != 0 ? 1.2 : 2.0), maxAmortisation);
  }
  master->running = 0;
  running = 0;
  lastRunChoices = listChoices();
}

// ---- the services of the default search ---------------------------------------------------------------

ZovSearchInference::ZovSearchInference(ZovDefaultSearch* owner) : prober(owner->getSolver()) {}
ZovSearchInference::~ZovSearchInference() = default;

// The implementation is owned by impls, and the inferencer holds only a plain pointer to it. Both
// vectors store unique_ptr, so the returned pointer stays valid when they grow.
KivInferencer* ZovSearchInference::addCustomInferencer(std::unique_ptr<ZovCustomInferencerImplI> impl) {
  impls.push_back(std::move(impl));
  customInferencers.push_back(std::make_unique<KivInferencer>(impls.back().get(), nullptr));
  return customInferencers.back().get();
}

// Runs each master without asking isDue(). If one fails, its running flag stays set and its
// partner in the list takes the run over.
void ZovSearchInference::launchCustomInferencers() {
  for (const auto& x : customInferencers) x->infer();
}

// ---- phase goals -------------------------------------------------------------------------------------

ZovStrongInferencerList* ZovMakeStrongInferencers(KivCPI* solver, ZovIntVarPtrArray vars) {
  const std::int64_t probing = intParam(solver, ZovParamDynamicProbing);
  const bool gauss = intParam(solver, ZovParamGaussAggregator) == 1 && intParam(solver, ZovParamGEAmortization) != 0;
  ZovDefaultSearch* search = solver->getDefaultSearch();
  ZovSearchInference& inference = search->getInference();
  // Only the restart and multi-point searches allow strong inference: a depth-first search would
  // never probe, and the disjunction's notifier (a demon on every variable) and its four arrays over
  // the variables would be held for nothing.
  const bool probes = probing != 0 && search->getSearchType() != ZovDepthFirst;
  // A null result means there is nothing to run. The Gauss setting alone still yields a list,
  // which then holds no inferencer but counts the choices.
  if (!probes && !gauss && inference.customInferencers.empty()) return nullptr;
  ZovManagerI* m = solver->getManager();
  auto* list = m->make<ZovStrongInferencerList>(m);
  if (probes) list->add(m->make<ZovBoundConstructiveDisjunction>(solver, vars));
  // The list gets a new object for each master, with its own counters but the same implementation.
  // As these are added last, they run before the prober.
  for (const auto& master : inference.customInferencers) list->add(m->make<KivInferencer>(master->impl, master.get()));
  return list;
}

namespace {
class PhaseBestInstantiateSII final : public ZovKSRGoalI {
public:
  PhaseBestInstantiateSII(ZovManagerI* m, ZovSearchPhaseGoalI* phase, std::int64_t index, ZovKSRIntVarI* var)
      : ZovKSRGoalI(m), phase_(phase), index_(index), var_(var) {}
  ZovKSRGoalI* execute() override {
    // The variable may have been fixed already; returning here avoids a choice with one outcome,
    // which would also be counted by the list.
    if (var_->isFixed()) return nullptr;
    const std::int64_t v = phase_->getValueChooser()->chooseValue(index_);
    return phase_->getInferencers()->branch(ZovKSRSetValue(var_, v), ZovKSRRemoveValue(var_, v));
  }

protected:
  const char* getClassText() const override { return "ZovPhaseBestInstantiateSI"; }

private:
  ZovSearchPhaseGoalI* phase_;
  std::int64_t index_;
  ZovKSRIntVarI* var_;
};

class SearchPhaseGoalExecuteWithStrongInferenceI final : public ZovKSRGoalI {
public:
  SearchPhaseGoalExecuteWithStrongInferenceI(ZovManagerI* m, ZovSearchPhaseGoalI* phase)
      : ZovKSRGoalI(m), phase_(phase) {}
  ZovKSRGoalI* execute() override {
    const std::int64_t i = phase_->getVarChooser()->choose();
    if (i < 0) return nullptr;
    // The goal puts itself after the instantiation, so it runs again for the next variable until
    // the chooser returns a negative index.
    return ZovAnd(manager_->make<PhaseBestInstantiateSII>(manager_, phase_, i, phase_->getVars()[i]), this);
  }

protected:
  const char* getClassText() const override { return "ZovSearchPhaseGoalExecuteWithStrongInference"; }

private:
  ZovSearchPhaseGoalI* phase_;
};

class LaunchCustomInferencersInternalI final : public ZovKSRGoalI {
public:
  LaunchCustomInferencersInternalI(ZovManagerI* m, KivCPI* solver) : ZovKSRGoalI(m), solver_(solver) {}
  ZovKSRGoalI* execute() override {
    solver_->getDefaultSearch()->getInference().launchCustomInferencers();
    return nullptr;
  }

protected:
  const char* getClassText() const override { return "ZovLaunchCustomInferencersInternal"; }

private:
  KivCPI* solver_;
};

class DisallowStrongInferenceI final : public ZovKSRGoalI {
public:
  explicit DisallowStrongInferenceI(ZovManagerI* m) : ZovKSRGoalI(m) {}
  ZovKSRGoalI* execute() override {
    manager_->setStrongInference(false);
    return nullptr;
  }

protected:
  const char* getClassText() const override { return "ZovDisallowStrongInference"; }
};
}  // namespace

ZovKSRGoalI* ZovMakePhaseExecuteWithStrongInference(ZovSearchPhaseGoalI* phase) {
  ZovManagerI* m = phase->getManager();
  return m->make<SearchPhaseGoalExecuteWithStrongInferenceI>(m, phase);
}
ZovKSRGoalI* ZovMakeLaunchCustomInferencers(KivCPI* solver) {
  return solver->getManager()->make<LaunchCustomInferencersInternalI>(solver->getManager(), solver);
}
ZovKSRGoalI* ZovMakeDisallowStrongInference(ZovManagerI* manager) {
  return manager->make<DisallowStrongInferenceI>(manager);
}
