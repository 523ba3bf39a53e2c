// The LP temporal relaxation of a scheduling model, as an oracle of the scheduling search: a linear
// program built afresh from the current domains of the scheduler's intervals (time, length and
// presence columns; the temporal network, the presence logic, spans, alternatives, resource energy
// and completion-time rows, the linearized objective and a small left-shift tie-breaker), solved
// through the LP sub-problem; its optimal values are the oracle's answers. After a solve it tightens
// interval bounds by reduced costs and bounds the model's objective by the LP optimum.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>

#include "zovp/sched/lp/linearizer.h"
#include "zovp/sched/scheduler.h"
#include "zovp/search/sched_oracle.h"

class KivCPI;
class ZovAllocator;
class ZovManagerI;
class ZovsIntervalVarI;
class ZovsLPSubProblemI;
class ZovsResourceI;
class ZovsSchedulerI;
class ZovsTimeNetNodeI;

// An oracle answered by an LP sub-problem of the solver.
class KivsLPOracleI : public KivsOracleI {
public:
  KivsLPOracleI(KivCPI* solver, ZovAllocator* allocator, int boundTightening);
  ~KivsLPOracleI() override;
  ZovsLPSubProblemI* getSubProblem() const { return subProblem_.get(); }
  int getBoundTightening() const { return boundTightening_; }

protected:
  std::unique_ptr<ZovsLPSubProblemI> subProblem_;
  int naming_ = 0;
  std::int64_t reserved_ = 0;
  int boundTightening_;
};

class KivsLPTemporalRelaxationI final : public KivsLPOracleI,
                                        public ZovsLinearizerContextI,
                                        public ZovsTemporalRelaxationStateI {
public:
  KivsLPTemporalRelaxationI(KivCPI* solver, ZovAllocator* allocator);
  ~KivsLPTemporalRelaxationI() override;

  // ---- the oracle
  void end() override;
  // end, and the sub-problem itself goes (the solver's end; the object stays on its allocator).
  void release();
  const char* getName() const override { return "LPTemporalRelaxation"; }
  double getStartMin(const ZovsIntervalVarI* x) const override { return getStart(x); }
  double getStartMax(const ZovsIntervalVarI* x) const override { return getStart(x); }
  double getEndMin(const ZovsIntervalVarI* x) const override { return getEnd(x); }
  double getEndMax(const ZovsIntervalVarI* x) const override { return getEnd(x); }
  double getPresenceMin(const ZovsIntervalVarI* x) const override { return getPresence(x); }
  double getPresenceMax(const ZovsIntervalVarI* x) const override { return getPresence(x); }
  double getObjectiveMin() const override { return getObjective(); }
  double getObjectiveMax() const override { return getObjective(); }
  double getStart(const ZovsIntervalVarI* x) const override;
  double getEnd(const ZovsIntervalVarI* x) const override;
  double getPresence(const ZovsIntervalVarI* x) const override;
  double getObjective() const override;
  // 0 solved, 1 infeasible, 2 too large or iteration limit, 3 interrupted. noSumBound 1 leaves
  // out the completion-time rows of the no-overlap resources.
  std::int64_t update(ZovsSchedulerI* scheduler, KivSolutionI* solution, std::int64_t noSumBound,
                      std::int64_t spare) override;
  void display(std::ostream& os) const override;

  // The model with the column bounds narrowed to another oracle's ranges, solved; the sub-problem's
  // result. No work measure, no bound tightening.
  int solveWithBounds(ZovsSchedulerI* scheduler, const KivsOracleI* oracle);
  bool isLimitReached() const;
  // Into the model being built: what a fragment solution keeps (the presences, start and end
  // windows its restore words keep, and the kept successions of its sequences).
  void addFragment(ZovsSchedulerI* scheduler, const KivSolutionI* fragment);
  // The same, for a partial solution.
  void addSolutionParts(ZovsSchedulerI* scheduler, const KivSolutionI* solution);
  void accountDetTime(ZovsSchedulerI* scheduler);
  // The abort test given to the sub-problem (its data is the solver's engine manager).
  static int abortTest(void* manager);

  // ---- what the linearizer's terms ask of the relaxation
  ZovsLPSubProblemI* getSubProblem() override { return subProblem_.get(); }
  const void* getIntervalKey(ZovsIntervalVarI* interval, ColumnKind kind) override;
  double getAbsentDefault(ZovsIntervalVarI* interval, ColumnKind kind) override;

  // ---- the aids of the relaxation are refused while its first solve stands on a limit
  bool isPending() const override { return isLimitReached(); }

  double getEps() const { return eps_; }
  void setEps(double eps) { eps_ = eps; }
  const void* getCostColumn() const { return costColumn_; }
  // False when the last build left the objective out (its values lie beyond the LP's finite
  // range): the LP value then says nothing of the objective.
  bool hasObjectiveValue() const { return objectiveInLp_; }
  // The column keys of an interval that are no node of the temporal network.
  static const void* lengthKey(const ZovsIntervalVarI* interval);
  static const void* presenceKey(const ZovsIntervalVarI* interval);
  // The sum of completion times of the preemptive shortest-remaining-time schedule of jobs with
  // releases r and works p on one machine.
  static double preemptiveCompletionSum(const std::int64_t* releases, const std::int64_t* works, std::int64_t n);

private:
  KivCPI* solver_;
  ZovsSchedulerI* scheduler_ = nullptr;
  std::int64_t absentDefaultCapacity_ = 0;
  double* absentDefault_ = nullptr;
  double eps_ = -1.0;
  const void* costColumn_ = nullptr;
  bool objectiveInLp_ = true;

  friend struct ZovsRelaxationBuilder;
  double columnValue(const void* key) const;
  void fixByReducedCosts();
  void boundObjective();
};

// The scheduler's relaxation, made, registered with the scheduler and solved on first request
// (quick: the tighter row and iteration limits of the first solve).
KivsLPTemporalRelaxationI* ZovsGetTemporalRelaxation(ZovsSchedulerI* scheduler, bool quick);
