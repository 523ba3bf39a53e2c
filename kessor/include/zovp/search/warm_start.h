// The warm-start oracles of the scheduling search: ranges reached by pushing every interval towards
// a starting-point solution as far as propagation allows (each difference between the solution and
// the current domains is a decision, tried one by one in random order inside a nested search whose
// state is undone once the ranges are stored), alone or narrowed by the LP temporal relaxation
// solved inside them.
#pragma once

#include <cstdint>

#include "zovp/search/sched_oracle.h"

class KivsLPTemporalRelaxationI;
class ZovAllocator;
class ZovManagerI;

class KivsWarmStartOracleI final : public KivsOracleI {
public:
  explicit KivsWarmStartOracleI(ZovManagerI* manager);
  void end() override;
  const char* getName() const override { return "WarmStart"; }
  double getStartMin(const ZovsIntervalVarI* x) const override { return range(startMin_, x, -Bound); }
  double getStartMax(const ZovsIntervalVarI* x) const override { return range(startMax_, x, Bound); }
  double getEndMin(const ZovsIntervalVarI* x) const override { return range(endMin_, x, -Bound); }
  double getEndMax(const ZovsIntervalVarI* x) const override { return range(endMax_, x, Bound); }
  double getPresenceMin(const ZovsIntervalVarI* x) const override { return range(presenceMin_, x, 0); }
  double getPresenceMax(const ZovsIntervalVarI* x) const override { return range(presenceMax_, x, 1); }
  double getObjectiveMin() const override { return 0; }
  double getObjectiveMax() const override { return 0; }
  double getStart(const ZovsIntervalVarI*) const override { throwUnboundValue(); }
  double getEnd(const ZovsIntervalVarI*) const override { throwUnboundValue(); }
  double getPresence(const ZovsIntervalVarI*) const override { throwUnboundValue(); }
  double getObjective() const override { throwUnboundValue(); }
  std::int64_t update(ZovsSchedulerI* scheduler, KivSolutionI* solution, std::int64_t flag,
                      std::int64_t spare) override;

  // Decision kinds: 0 present, 1 absent, 2 start >= v, 3 start <= v, 4 end >= v, 5 end <= v.
  bool collectDecisions(ZovsSchedulerI* scheduler, const KivSolutionI* solution);
  void shuffleDecisions(ZovsSchedulerI* scheduler);
  void storeRanges(ZovsSchedulerI* scheduler);
  bool isDecisionSettled(ZovsSchedulerI* scheduler, std::int64_t i) const;
  void applyDecision(ZovsSchedulerI* scheduler, std::int64_t i);
  void mergeRelaxation(ZovsSchedulerI* scheduler, const KivsOracleI* relaxation);

  std::int64_t getDecisionCount() const { return decisionCount_; }
  std::int64_t getDecisionInterval(std::int64_t i) const { return decisionInterval_[i]; }
  std::int64_t getDecisionKind(std::int64_t i) const { return decisionKind_[i]; }
  std::int64_t getDecisionValue(std::int64_t i) const { return decisionValue_[i]; }
  std::int64_t getRangeCount() const { return rangeCount_; }
  std::int64_t getFixedCount() const { return fixedCount_; }
  // Sets the stored range of an interval (the ranges are reserved for the scheduler first).
  void setRange(ZovsSchedulerI* scheduler, const ZovsIntervalVarI* x, double startMin, double startMax, double endMin,
                double endMax);

private:
  static constexpr double Bound = 4503599627370494.0;
  double range(const double* values, const ZovsIntervalVarI* x, double absent) const;
  void reserveRanges(std::int64_t n);
  void releaseDecisions();
  void releaseRanges();

  ZovManagerI* manager_;
  ZovAllocator* allocator_;
  const KivSolutionI* solution_ = nullptr;
  std::int64_t decisionCapacity_ = -1;
  std::int64_t decisionCount_ = 0;
  std::int64_t* decisionInterval_ = nullptr;
  std::int64_t* decisionKind_ = nullptr;
  std::int64_t* decisionValue_ = nullptr;
  std::int64_t rangeCapacity_ = -1;
  std::int64_t rangeCount_ = 0;
  double* presenceMin_ = nullptr;
  double* presenceMax_ = nullptr;
  double* startMin_ = nullptr;
  double* startMax_ = nullptr;
  double* endMin_ = nullptr;
  double* endMax_ = nullptr;
  std::int64_t fixedCount_ = 0;
};

class KivsWSLPTemporalRelaxationI final : public KivsOracleI {
public:
  void end() override {}
  const char* getName() const override { return "WSLPTemporalRelaxation"; }
  double getStartMin(const ZovsIntervalVarI* x) const override { return target_->getStartMin(x); }
  double getStartMax(const ZovsIntervalVarI* x) const override { return target_->getStartMax(x); }
  double getEndMin(const ZovsIntervalVarI* x) const override { return target_->getEndMin(x); }
  double getEndMax(const ZovsIntervalVarI* x) const override { return target_->getEndMax(x); }
  double getPresenceMin(const ZovsIntervalVarI* x) const override { return target_->getPresenceMin(x); }
  double getPresenceMax(const ZovsIntervalVarI* x) const override { return target_->getPresenceMax(x); }
  double getObjectiveMin() const override { return 0; }
  double getObjectiveMax() const override { return 0; }
  double getStart(const ZovsIntervalVarI*) const override { throwUnboundValue(); }
  double getEnd(const ZovsIntervalVarI*) const override { throwUnboundValue(); }
  double getPresence(const ZovsIntervalVarI*) const override { throwUnboundValue(); }
  double getObjective() const override { throwUnboundValue(); }
  std::int64_t update(ZovsSchedulerI* scheduler, KivSolutionI* solution, std::int64_t flag,
                      std::int64_t spare) override;
  KivsWarmStartOracleI* getTarget() const { return target_; }
  KivsLPTemporalRelaxationI* getRelaxation() const { return relaxation_; }

private:
  KivsWarmStartOracleI* target_ = nullptr;
  KivsLPTemporalRelaxationI* relaxation_ = nullptr;
};

// The scheduler's warm-start oracles (kinds 3 and 4), made on first use.
KivsWarmStartOracleI* ZovsGetWarmStartOracle(ZovsSchedulerI* scheduler);
KivsWSLPTemporalRelaxationI* ZovsGetWSLPTemporalRelaxation(ZovsSchedulerI* scheduler);
