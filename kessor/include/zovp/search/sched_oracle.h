// Oracles of the scheduling search: for each interval of the scheduler, an advised range of start
// times, of end times and of presence (0 absent, 1 present), and for relaxations the value of an
// objective. The set-times, rank and set-statuses searches read them.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <vector>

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
  // Told after each update of the oracle.
  class DependentI {
  public:
    virtual ~DependentI();
    virtual void oracleUpdated(KivsOracleI* oracle) = 0;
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
  std::vector<DependentI*> dependents_;
  std::int64_t updated_ = 0;
};
