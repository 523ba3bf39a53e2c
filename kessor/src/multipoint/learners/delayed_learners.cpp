/*
 * Feeds learners with rewards that arrive some time after the choice they judge, measuring that
 * time in propagations. Evaluators and the operator selector ask the delayed set for a value by
 * learner name, and the set notes the propagation count at the pick. Afterwards markElapsed fixes
 * the delays, reward files one result for each learner with an active pick, and learn hands the
 * filed results to the learners and empties the records. Evaluators find the set through a host
 * resolver that has to be installed beforehand.
 */
#include "zovp/multipoint/learners/delayed_learners.h"

#include <algorithm>
#include <cmath>

#include "zovp/kernel/manager.h"
#include "zovp/kernel/propagation_queue.h"

KIV_RTTI_DEFINE_NAMED(KivEASolverLearnerEvaluatorI, KivKSREvaluatorI<KivCP>, "KivEASolverLearnerEvaluatorI")
KIV_RTTI_DEFINE_NAMED(KivEASolutionPoolLearnerEvaluatorI, KivKSREvaluatorI<KivKSRSolutionPool>,
                      "KivEASolutionPoolLearnerEvaluatorI")
KIV_RTTI_DEFINE_NAMED(KivEAOrDFSLearnerEvaluatorI, KivKSREvaluatorI<KivCP>, "KivEAOrDFSLearnerEvaluatorI")
using LearnersOperatorSelector = KivSelectorI<KivKSRPoolProc, KivKSRPoolProcArray>;
KIV_RTTI_DEFINE_NAMED(KivEASolverSelectLearnedOperatorI, LearnersOperatorSelector, "KivEASolverSelectLearnedOperatorI")

// ---- delayed learner set ---------------------------------------------------------------------------

void KivDelayedLearnerSetI::History::record(std::int64_t alternative, double reward, double delay) {
  Entry& e = entry(alternative);
  // The two vectors grow together, so that rewards[j] and delays[j] describe the same pick when
  // learn() walks them.
  e.rewards.push_back(reward);
  e.delays.push_back(delay);
  // Only positive rewards enter the delay statistics; the zero rewards filed by next() would
  // otherwise shift the average that learn() scales with.
  if (reward > 0) {
    owner_->delaySum_ += delay;
    owner_->maxDelay_ = std::max(owner_->maxDelay_, delay);
    owner_->minDelay_ = std::min(owner_->minDelay_, delay);
    owner_->delayCount_ += 1;
  }
}

KivDelayedLearnerSetI::KivDelayedLearnerSetI(KivMemoryManager memoryManager) : histories_(memoryManager, 1, 2.0) {}

KivDelayedLearnerSetI::~KivDelayedLearnerSetI() {
  // The histories are owned by this set, while the learners used as keys are not deleted here.
  histories_.forEach([](const auto& entry) { delete entry.value; });
  histories_.clear();
}

// Serves as the clock for delays. Counting propagations instead of seconds keeps delays
// independent of the speed of the machine.
std::int64_t KivDelayedLearnerSetI::propagationCount(KivCPI* solver) {
  return solver->getManager()->getQueue()->getPropagateCount();
}

KivDelayedLearnerSetI::History* KivDelayedLearnerSetI::getHistory(KivLearnerI* learner) {
  auto* entry = histories_.findOrInsert(learner, true);
  // A history is created at the first request, with one entry for each alternative the learner has
  // at that moment.
  if (!entry->value) entry->value = new History(this, learner->size());
  return entry->value;
}

double KivDelayedLearnerSetI::next(KivCPI* solver, const char* name) {
  KivLearnerI* learner = learners_.find(name);
  if (!learner) throw KivLearnerI::Exception("KivLearnerSet: Unknown learner");
  History* h = getHistory(learner);
  const std::int64_t now = propagationCount(solver);
  const std::int64_t pending = learner->getActive();
  // A pick that is still active was never rewarded, so it is filed as worth 0. Picked at count 100
  // and asked again at 130, it gets reward 0.0 with delay 30; asked again at count 100, it leaves
  // no record.
  if (pending >= 0) {
    const std::int64_t d = now - h->entry(pending).lastPickCount;
    if (d > 0) h->record(pending, 0.0, static_cast<double>(d));
  }
  learner->clearActive();
  const double value = learner->next();
  // Written after learner->next(), because only then does getActive() name the new alternative.
  h->entry(learner->getActive()).lastPickCount = now;
  return value;
}

// Has to run before reward(), which files the elapsed value stored here. Learners without an
// active pick are passed over.
void KivDelayedLearnerSetI::markElapsed(KivCPI* solver) {
  const std::int64_t now = propagationCount(solver);
  histories_.forEach([now](const auto& entry) {
    const std::int64_t a = entry.key->getActive();
    if (a < 0) return;
    History::Entry& e = entry.value->entry(a);
    // The added 1 keeps the delay positive even if nothing was propagated since the pick: 100 -
    // 100 + 1 gives 1, which learn() can divide by.
    e.elapsed = static_cast<double>(now - e.lastPickCount) + 1.0;
  });
}

// Files the same reward for every learner with an active pick, each with its own delay.
void KivDelayedLearnerSetI::reward(KivCPI*, double x) {
  histories_.forEach([x](const auto& entry) {
    const std::int64_t a = entry.key->getActive();
    if (a >= 0) entry.value->record(a, x, entry.value->entry(a).elapsed);
  });
  // Ends the pending state of the rewarded picks; otherwise next() could file a zero reward for
  // the same pick.
  histories_.forEach([](const auto& entry) { entry.key->clearActive(); });
}

void KivDelayedLearnerSetI::learn() {
  histories_.forEach([this](const auto& entry) {
    KivLearnerI* learner = entry.key;
    History* h = entry.value;
    for (std::int64_t i = 0; i < h->size(); ++i) {
      History::Entry& e = h->entry(i);
      for (std::size_t j = 0; j < e.rewards.size(); ++j) {
        // Positive rewards are divided by their delay relative to the average, so quick successes
        // count more. With delays 10 and 30, delaySum_ is 40 and delayCount_ is 2: a reward of 6
        // becomes 6 / 0.5 = 12 after delay 10, and 6 / 1.5 = 4 after delay 30.
        double r = e.rewards[j];
        // A positive reward recorded without any delay (no markElapsed since its pick) is passed as
        // it is: scaling it would divide by zero.
        if (r > 0 && e.delays[j] > 0 && delaySum_ > 0)
          r = r / (static_cast<double>(delayCount_) * e.delays[j] / delaySum_);
        learner->setReward(i, r);
        learner->clearActive();
      }
      e.rewards.clear();
      e.delays.clear();
      e.lastPickCount = 0;
      e.elapsed = 0.0;
    }
  });
  delaySum_ = 0.0;
  // The infinities let the first positive reward of the next round set both extremes.
  minDelay_ = std::numeric_limits<double>::infinity();
  maxDelay_ = -std::numeric_limits<double>::infinity();
  delayCount_ = 0;
}

// ---- operator learner ------------------------------------------------------------------------------

KivOperatorLearnerI::KivOperatorLearnerI(KivCPI* solver, std::vector<double> values, double learningRate,
                                         double warmUpFactor, double exploration)
    : KivReinforcementLearnerI(solver, std::move(values), learningRate, warmUpFactor, exploration),
      enabled_(static_cast<std::int64_t>(values_.size())) {}

std::uint64_t KivOperatorLearnerI::bitOf(std::int64_t alternative) {
  // 1 rotated left within 32 bits, then sign-extended.
  const std::uint32_t rotated = 1u << static_cast<unsigned>(alternative & 31);
  // Alternative 3 gives 8. Alternative 31 gives 0xFFFFFFFF80000000, whose extra high bits do not
  // touch those of alternatives 0 to 30.
  return static_cast<std::uint64_t>(static_cast<std::int64_t>(static_cast<std::int32_t>(rotated)));
}

void KivOperatorLearnerI::enable(std::int64_t alternative) {
  const std::uint64_t bit = bitOf(alternative);
  // Enabling twice changes nothing, which keeps enabled_ equal to the number of alternatives left;
  // pick() divides by it.
  if ((disabled_ & bit) == 0) return;
  disabled_ &= ~bit;
  enabled_ += 1;
}

void KivOperatorLearnerI::disable(std::int64_t alternative) {
  const std::uint64_t bit = bitOf(alternative);
  if ((disabled_ & bit) != 0) return;
  disabled_ |= bit;
  enabled_ -= 1;
}

// Draws an enabled alternative with a chance that grows with its weight, plus an equal exploration
// share for each.
double KivOperatorLearnerI::pick(std::int64_t& index) {
  const std::int64_t n = size();
  // A single alternative is returned without using a random number, even when it is disabled.
  if (n == 1) {
    index = 0;
    return values_[0];
  }
  double total = 0;
  if (enabled_ == n) {
    total = sumWeights_;
  } else {
    for (std::int64_t i = 0; i < n; ++i)
      if (isEnabled(i)) total += weights_[static_cast<std::size_t>(i)];
  }
  // The widths weight + share add up to total * (1 + exploration_), the range of the draw. With
  // weights 1 and 3 and exploration 0.5, share is 1 and the widths are 2 and 4; a random 0.5 gives
  // 3, which falls to 1 and then to -3, so index 1 is taken.
  double remaining = solver_->getRandom()->getFloat() * (exploration_ + 1) * total;
  const double share = enabled_ > 0 ? total * exploration_ / static_cast<double>(enabled_) : 0.0;
  // The walk ends on the last enabled alternative when the remainder stays non-negative.
  std::int64_t taken = -1;
  for (std::int64_t i = 0; i < n && (remaining >= 0 || taken < 0); ++i) {
    if (!isEnabled(i)) continue;
    taken = i;
    remaining -= weights_[static_cast<std::size_t>(i)] + share;
  }
  // With every alternative disabled the walk takes none, and index 0 is used.
  if (taken < 0) taken = 0;
  index = taken;
  return values_[static_cast<std::size_t>(taken)];
}

// ---- evaluators and the learned selection ----------------------------------------------------------

namespace {
// One resolver serves all solvers; until it is set, no host is found.
KivEALearnerHostResolver learnersHostResolver = nullptr;

double learnersNextOf(KivCPI* solver, const char* name) {
  KivEALearnerHostI* host = KivEALearnerHostOf(solver);
  KivDelayedLearnerSetI* set = host ? host->getDelayedLearnerSet() : nullptr;
  // A missing host and a host without a set end in the same exception as an unknown name.
  if (!set) throw KivLearnerI::Exception("KivLearnerSet: Unknown learner");
  return set->next(solver, name);
}
}  // namespace

void KivSetEALearnerHostResolver(KivEALearnerHostResolver resolver) { learnersHostResolver = resolver; }

KivEALearnerHostI* KivEALearnerHostOf(KivCPI* solver) {
  return learnersHostResolver && solver ? learnersHostResolver(solver) : nullptr;
}

double KivEASolverLearnerEvaluatorI::compute(const KivCP& solver, void*, KivKSRCacheSet*) const {
  return learnersNextOf(solver.getImpl(), name_);
}

KivEASolverLearnerEvaluatorI* KivEASolverLearnerEvaluator::create(KivGenAlloc* memoryManager, const char* name) {
  return new (memoryManager) KivEASolverLearnerEvaluatorI(memoryManager, name);
}

double KivEASolutionPoolLearnerEvaluatorI::compute(const KivKSRSolutionPool&, void*, KivKSRCacheSet*) const {
  return learnersNextOf(solver_, name_);
}

// Unlike the two evaluators above, this one falls back to its own learner when there is no host or
// no delayed set; such a pick is not timed.
double KivEAOrDFSLearnerEvaluatorI::compute(const KivCP& solver, void*, KivKSRCacheSet*) const {
  KivEALearnerHostI* host = KivEALearnerHostOf(solver.getImpl());
  if (host && host->getDelayedLearnerSet()) return host->getDelayedLearnerSet()->next(solver.getImpl(), name_);
  return learner_.next();
}

KivKSRClonableObjectI* KivEASolverSelectLearnedOperatorI::makeClone(KivGenAlloc* memoryManager) const {
  return new (memoryManager) KivEASolverSelectLearnedOperatorI(memoryManager, solver_);
}

bool KivEASolverSelectLearnedOperatorI::select(KivKSRPoolProc& result, const KivKSRPoolProcArray& operators, void*,
                                               KivKSRCacheSet*) const {
  KivOperatorLearnerI* learner = solver_->getOperatorLearner();
  const std::int64_t synth = solver_->getSynthOperatorIndex();
  // A negative index means there is no synthesis operator to switch. Otherwise its availability is
  // renewed before each pick, as the pool may have been filled or emptied since the last one.
  if (synth >= 0) {
    if (solver_->isSynthesizePoolEmpty())
      learner->disable(synth);
    else
      learner->enable(synth);
  }
  const double x = solver_->getDelayedLearnerSet()->next(solver_->getLearnerSolver(), learner->getName().c_str());
  // The learned value is used as a position, so the learner's values must be valid indices into
  // `operators`.
  result = operators[static_cast<KivInt>(x)];
  return true;
}

KivEASolverSelectLearnedOperatorI* KivEASolverSelectLearnedOperator::create(KivGenAlloc* memoryManager,
                                                                            KivEALearnerHostI* solver) {
  return new (memoryManager) KivEASolverSelectLearnedOperatorI(memoryManager, solver);
}
