// Learners of the evolutionary search whose rewards arrive late: the delayed learner set keeps,
// per learner and alternative, the rewards and their delays in propagation steps and passes them to
// the learners in batches, each positive reward scaled by the mean delay over its own delay; the
// operator learner, whose alternatives can be switched off; the evaluators through which learned
// parameter values are read; and the selector that picks the next pool operator through a learner.
#pragma once

#include <cstdint>
#include <limits>
#include <vector>

#include "zovp/kernel/basic_hash_table.h"
#include "zovp/multipoint/evaluators/evaluators.h"
#include "zovp/multipoint/evaluators/selectors.h"
#include "zovp/multipoint/processors/pool_processors.h"
#include "zovp/search/restart/learners.h"

class KivDelayedLearnerSetI {
public:
  class History {
  public:
    struct Entry {
      std::vector<double> rewards;
      std::vector<double> delays;
      std::int64_t lastPickCount = 0;
      double elapsed = 0.0;
    };
    History(KivDelayedLearnerSetI* owner, std::int64_t alternatives)
        : owner_(owner), entries_(static_cast<std::size_t>(alternatives)) {}
    // Appends the pair; a positive reward enters the owning set's delay statistics.
    void record(std::int64_t alternative, double reward, double delay);
    Entry& entry(std::int64_t alternative) { return entries_.at(static_cast<std::size_t>(alternative)); }
    std::int64_t size() const { return static_cast<std::int64_t>(entries_.size()); }

  private:
    KivDelayedLearnerSetI* owner_;
    std::vector<Entry> entries_;
  };

  explicit KivDelayedLearnerSetI(KivMemoryManager memoryManager);
  KivDelayedLearnerSetI(const KivDelayedLearnerSetI&) = delete;
  KivDelayedLearnerSetI& operator=(const KivDelayedLearnerSetI&) = delete;
  ~KivDelayedLearnerSetI();

  KivLearnerSetI& getLearnerSet() { return learners_; }
  // The next value of the named learner; an unrewarded earlier pick followed by propagation is
  // recorded with reward 0.
  double next(KivCPI* solver, const char* name);
  // Stores, per learner with a pending pick, the propagation steps since that pick plus one.
  void markElapsed(KivCPI* solver);
  // Records x for every pending pick, then settles them all.
  void reward(KivCPI* solver, double x);
  // Passes every recorded reward to its learner and empties the histories.
  void learn();
  History* getHistory(KivLearnerI* learner);

  double getDelaySum() const { return delaySum_; }
  double getMinimumDelay() const { return minDelay_; }
  double getMaximumDelay() const { return maxDelay_; }
  std::int64_t getDelayCount() const { return delayCount_; }

private:
  friend class History;
  static std::int64_t propagationCount(KivCPI* solver);
  KivLearnerSetI learners_;
  KivBasicHashTable<KivLearnerI*, History*> histories_;
  double delaySum_ = 0.0;
  double minDelay_ = std::numeric_limits<double>::infinity();
  double maxDelay_ = -std::numeric_limits<double>::infinity();
  std::int64_t delayCount_ = 0;
};

// A reinforcement learner whose alternatives can be disabled (at most 32 are told apart: the bit of
// alternative i is bit i mod 32, sign-extended from 32 bits).
class KivOperatorLearnerI : public KivReinforcementLearnerI {
public:
  KivOperatorLearnerI(KivCPI* solver, std::vector<double> values, double learningRate, double warmUpFactor,
                      double exploration);
  const char* getClassName() const override { return "KivOperatorLearnerI"; }
  double pick(std::int64_t& index) override;
  void enable(std::int64_t alternative);
  void disable(std::int64_t alternative);
  bool isEnabled(std::int64_t alternative) const { return (disabled_ & bitOf(alternative)) == 0; }
  std::int64_t getEnabledCount() const { return enabled_; }
  std::uint64_t getDisabledMask() const { return disabled_; }
  static std::uint64_t bitOf(std::int64_t alternative);

private:
  std::uint64_t disabled_ = 0;
  std::int64_t enabled_;
};

// What the learned selections need of the evolutionary solver.
class KivEALearnerHostI {
public:
  virtual ~KivEALearnerHostI() = default;
  virtual KivCPI* getLearnerSolver() const = 0;
  virtual KivDelayedLearnerSetI* getDelayedLearnerSet() const = 0;
  virtual KivOperatorLearnerI* getOperatorLearner() const = 0;
  // Index of the "synth" operator, -1 when there is none.
  virtual std::int64_t getSynthOperatorIndex() const = 0;
  virtual bool isSynthesizePoolEmpty() const = 0;
};
// The evolutionary solver current on a CP solver, found through the resolver the solver installs
// (none by default: every solver then has no evolutionary solver).
using KivEALearnerHostResolver = KivEALearnerHostI* (*)(KivCPI*);
void KivSetEALearnerHostResolver(KivEALearnerHostResolver resolver);
KivEALearnerHostI* KivEALearnerHostOf(KivCPI* solver);

class KivEASolverLearnerEvaluatorI
    : public KivKSRCopiedEvaluatorI<KivEASolverLearnerEvaluatorI, KivKSREvaluatorI<KivCP>> {
  KIV_RTTI_DECLARE(KivEASolverLearnerEvaluatorI)
public:
  KivEASolverLearnerEvaluatorI(KivGenAlloc* memoryManager, const char* name)
      : KivKSRCopiedEvaluatorI(memoryManager), name_(name) {}
  using KivKSREvaluatorI<KivCP>::compute;
  double compute(const KivCP& solver, void* context, KivKSRCacheSet* cacheSet) const override;
  const char* getLearnerName() const { return name_; }

private:
  const char* name_;
};
namespace KivEASolverLearnerEvaluator {
KivEASolverLearnerEvaluatorI* create(KivGenAlloc* memoryManager, const char* name);
}

class KivEASolutionPoolLearnerEvaluatorI
    : public KivKSRCopiedEvaluatorI<KivEASolutionPoolLearnerEvaluatorI, KivKSREvaluatorI<KivKSRSolutionPool>> {
  KIV_RTTI_DECLARE(KivEASolutionPoolLearnerEvaluatorI)
public:
  KivEASolutionPoolLearnerEvaluatorI(KivGenAlloc* memoryManager, const char* name, KivCPI* solver)
      : KivKSRCopiedEvaluatorI(memoryManager), name_(name), solver_(solver) {}
  using KivKSREvaluatorI<KivKSRSolutionPool>::compute;
  double compute(const KivKSRSolutionPool& pool, void* context, KivKSRCacheSet* cacheSet) const override;

private:
  const char* name_;
  KivCPI* solver_;
};

class KivEAOrDFSLearnerEvaluatorI
    : public KivKSRCopiedEvaluatorI<KivEAOrDFSLearnerEvaluatorI, KivKSREvaluatorI<KivCP>> {
  KIV_RTTI_DECLARE(KivEAOrDFSLearnerEvaluatorI)
public:
  KivEAOrDFSLearnerEvaluatorI(KivGenAlloc* memoryManager, const char* name, const KivLearner& learner)
      : KivKSRCopiedEvaluatorI(memoryManager), name_(name), learner_(learner) {}
  using KivKSREvaluatorI<KivCP>::compute;
  double compute(const KivCP& solver, void* context, KivKSRCacheSet* cacheSet) const override;

private:
  const char* name_;
  KivLearner learner_;
};

class KivEASolverSelectLearnedOperatorI : public KivSelectorI<KivKSRPoolProc, KivKSRPoolProcArray> {
  KIV_RTTI_DECLARE(KivEASolverSelectLearnedOperatorI)
public:
  KivEASolverSelectLearnedOperatorI(KivGenAlloc* memoryManager, KivEALearnerHostI* solver)
      : KivSelectorI(memoryManager), solver_(solver) {}
  KivKSRClonableObjectI* makeClone(KivGenAlloc* memoryManager) const override;
  bool clearCache(KivKSRCacheSet*, const void*) const override { return false; }
  using KivSelectorI::select;
  bool select(KivKSRPoolProc& result, const KivKSRPoolProcArray& operators, void* context,
              KivKSRCacheSet* cacheSet) const override;

private:
  KivEALearnerHostI* solver_;
};
namespace KivEASolverSelectLearnedOperator {
KivEASolverSelectLearnedOperatorI* create(KivGenAlloc* memoryManager, KivEALearnerHostI* solver);
}
