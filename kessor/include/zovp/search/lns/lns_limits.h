// What keeps the sub-searches of the self-adapting large-neighbourhood search cheap: the phase of
// the search (which kind of work is under way), the propagation caps that depend on it and grow
// when a propagation run uses more than half of its cap, and the fail limit of a sub-search.
#pragma once

#include <cstdint>
#include <limits>

#include "zovp/kernel/constraint.h"
#include "zovp/kernel/search.h"

class ZovManagerI;
class ZovPropagationQueue;

// The kind of work under way; set on the trail, so backtracking restores it.
class ZovsLNSPhase {
public:
  enum : std::int32_t {
    None = 0,
    Heuristic = 1,
    InitialGoal = 2,
    LowerBound = 3,
    RestoreBounds = 4,
    RestoreBest = 5,
    MoveStart = 6,
    MoveRestore = 7,
    ObjectiveCut = 8,
    MoveSearch = 9,
    DepthFirst = 10
  };
  explicit ZovsLNSPhase(ZovManagerI* manager) : manager_(manager) {}
  void set(std::int32_t phase);
  std::int32_t get() const { return static_cast<std::int32_t>(phase_); }
  ZovManagerI* getManager() const { return manager_; }

private:
  ZovManagerI* manager_;
  // A whole word: the trail saves and restores words.
  std::int64_t phase_ = None;
};

// The two remembered caps (not trailed: a raised cap stays raised) and the queue caps derived from
// them by phase (trailed).
class ZovsLNSPropagationCaps {
public:
  static constexpr std::int64_t NoLimit = std::numeric_limits<std::int64_t>::max();
  explicit ZovsLNSPropagationCaps(ZovManagerI* manager) : phase_(manager) {}

  // Initial caps: A = modelSize x max(factor, 1), B ten times that (each kept only below 2^63).
  void setUp(std::int64_t modelSize, double factor);
  // Caps the queue by the current phase: A in phases 2 and 9, B in 1, 3 and 8; nothing otherwise.
  void applyPropagationLimit();
  // The queue's limit and threshold to none (trailed).
  void liftPropagationLimit();
  // A run passed its threshold: the cap of the phase and the queue's limit double the run's count.
  void onPropagationThreshold();
  // The same for a run of the given number of events.
  void raiseCaps(std::int64_t count);

  ZovsLNSPhase& getPhase() { return phase_; }
  std::int64_t getLimitA() const { return limitA_; }
  std::int64_t getLimitB() const { return limitB_; }
  std::int64_t getModelSize() const { return modelSize_; }
  void setLimits(std::int64_t a, std::int64_t b) {
    limitA_ = a;
    limitB_ = b;
  }
  void setModelSize(std::int64_t n) { modelSize_ = n; }

private:
  ZovPropagationQueue* queue() const;
  // Limit and threshold half of it (none at NoLimit), both trailed.
  void capQueue(std::int64_t limit);
  ZovsLNSPhase phase_;
  std::int64_t modelSize_ = 1;
  std::int64_t limitA_ = NoLimit;
  std::int64_t limitB_ = NoLimit;
};

// Registered once per search on the propagation queue: raises the caps of its search.
class ZovsThresholdLimitDemonI final : public ZovKSRDemonI {
public:
  ZovsThresholdLimitDemonI(ZovManagerI* manager, ZovsLNSPropagationCaps* caps) : ZovKSRDemonI(manager), caps_(caps) {}
  void propagate() override { caps_->onPropagationThreshold(); }
  void display(std::ostream& os) const override;

private:
  ZovsLNSPropagationCaps* caps_;
};

// Stops a sub-search after a number of fails or solutions counted from its start. A limit of
// 2^53-1 is never reached; callers pass at least 1.
class ZovsFailLimitI final : public ZovKSRSearchLimitI {
public:
  static constexpr std::int64_t Unlimited = 9007199254740991LL;
  ZovsFailLimitI(ZovManagerI* manager, std::int64_t limit) : ZovKSRSearchLimitI(manager), limit_(limit) {}
  void start() override;
  bool isBoundReached() override;
  void onSolution() override;
  std::uint32_t getHooks() const override { return OnSolution | OnChoicePoint | OnBacktrackEnd; }
  void display(std::ostream& os) const override;
  bool wasReached() const { return limitReached_; }
  std::int64_t getLimit() const { return limit_; }
  std::int64_t getSolutions() const { return solutions_; }

private:
  std::int64_t solveDepth_ = -1;
  std::int64_t startFails_ = 0;
  std::int64_t limit_;
  std::int64_t solutions_ = 0;
  bool limitReached_ = false;
};
