// Oracles of the scheduling search: for each interval of the scheduler, an advised range of start
// times, of end times and of presence (0 absent, 1 present), and for relaxations the value of an
// objective. The set-times, rank and set-statuses searches read them.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "kiv/exception.h"

class KivSolutionI;
class ZovManagerI;
class ZovsIntervalVarI;
class ZovsSchedulerI;

class KivsOracleI {
public:
  // A single value asked of an oracle that produces ranges.
  class ValueException : public KivException {
  public:
    ValueException();
  };
  // Told after each update of the oracle; the oracle links its dependents through them.
  class DependentI {
  public:
    virtual ~DependentI();
    virtual void oracleUpdated(KivsOracleI* oracle) = 0;
    DependentI* nextDependent = nullptr;
  };

  virtual ~KivsOracleI();
  virtual void end() = 0;
  virtual const char* getName() const = 0;
  virtual double getStartMin(const ZovsIntervalVarI* x) const = 0;
  virtual double getStartMax(const ZovsIntervalVarI* x) const = 0;
  virtual double getEndMin(const ZovsIntervalVarI* x) const = 0;
  virtual double getEndMax(const ZovsIntervalVarI* x) const = 0;
  virtual double getPresenceMin(const ZovsIntervalVarI* x) const = 0;
  virtual double getPresenceMax(const ZovsIntervalVarI* x) const = 0;
  virtual double getObjectiveMin() const = 0;
  virtual double getObjectiveMax() const = 0;
  virtual double getStart(const ZovsIntervalVarI* x) const = 0;
  virtual double getEnd(const ZovsIntervalVarI* x) const = 0;
  virtual double getPresence(const ZovsIntervalVarI* x) const = 0;
  virtual double getObjective() const = 0;
  // Recomputes the answers for the current search state; the status of the update.
  virtual std::int64_t update(ZovsSchedulerI* scheduler, KivSolutionI* solution, std::int64_t flag,
                              std::int64_t spare) = 0;
  virtual void display(std::ostream& os) const;

  // Marks the oracle updated on the current branch (trailed) and tells the dependents.
  void markUpdated(ZovManagerI* manager);
  bool isUpdated() const { return updated_ != 0; }
  // Dependents are not owned; the caller keeps them alive while the oracle lives.
  void addDependent(DependentI* dependent);
  [[noreturn]] static void throwUnboundValue();

private:
  DependentI* dependents_ = nullptr;
  DependentI* lastDependent_ = nullptr;
  std::int64_t updated_ = 0;
};

// The values of a stored solution: presence 1 and the saved start and end minima of the intervals
// it saves present; presence 0 and the widest times for the others.
class KivsSolutionBasedOracleI : public KivsOracleI {
public:
  explicit KivsSolutionBasedOracleI(ZovManagerI* manager) : manager_(manager) {}
  void end() override;
  const char* getName() const override { return "SolutionBased"; }
  double getStartMin(const ZovsIntervalVarI* x) const override { return start(x); }
  double getStartMax(const ZovsIntervalVarI* x) const override { return start(x); }
  double getEndMin(const ZovsIntervalVarI* x) const override { return endOf(x); }
  double getEndMax(const ZovsIntervalVarI* x) const override { return endOf(x); }
  double getPresenceMin(const ZovsIntervalVarI* x) const override { return presence(x); }
  double getPresenceMax(const ZovsIntervalVarI* x) const override { return presence(x); }
  double getObjectiveMin() const override { return 0; }
  double getObjectiveMax() const override { return 0; }
  double getStart(const ZovsIntervalVarI* x) const override { return start(x); }
  double getEnd(const ZovsIntervalVarI* x) const override { return endOf(x); }
  double getPresence(const ZovsIntervalVarI* x) const override { return presence(x); }
  double getObjective() const override { throwUnboundValue(); }
  std::int64_t update(ZovsSchedulerI* scheduler, KivSolutionI* solution, std::int64_t flag,
                      std::int64_t spare) override;
  KivSolutionI* getSolution() const { return solution_; }
  void setSolution(KivSolutionI* solution) { solution_ = solution; }
  std::int64_t getCapacity() const { return capacity_; }
  std::int64_t getCount() const { return count_; }

private:
  double start(const ZovsIntervalVarI* x) const;
  double endOf(const ZovsIntervalVarI* x) const;
  double presence(const ZovsIntervalVarI* x) const;
  void reserve(std::int64_t n);
  ZovManagerI* manager_;
  KivSolutionI* solution_ = nullptr;
  std::int64_t capacity_ = -1;
  std::int64_t count_ = -1;
  double* presence_ = nullptr;
  double* start_ = nullptr;
  double* end_ = nullptr;
};

// The scheduler's oracle of a kind (1 the LP temporal relaxation, 2 solution based, 3 warm start,
// 4 warm start narrowed by the relaxation), made on first use and updated once per search branch;
// null for kind 0.
KivsOracleI* ZovsRequestOracle(ZovsSchedulerI* scheduler, int kind);
