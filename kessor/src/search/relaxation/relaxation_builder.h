// The columns and rows of the LP temporal relaxation, by family: the temporal network with the
// intervals' columns, the presence logic, spans, alternatives, resources, another oracle's ranges
// and the objective with its left-shift tie-breaker.
#pragma once

#include <cstdint>

class KivCPI;
class KivsLPTemporalRelaxationI;
class KivSolutionI;
class KivsOracleI;
class ZovsIntervalVarI;
class ZovsLPSubProblemI;
class ZovsResourceI;
class ZovsSchedulerI;
class ZovsTimeNetNodeI;

class ZovKSRObjective;

// The objective's bounds as the model states it (the engine criterion is negated for a maximum).
void ZovsRelaxationObjectiveBounds(const ZovKSRObjective* objective, double& lo, double& hi);
// The master of an alternative record of an interval's alternative lists.
const ZovsIntervalVarI* ZovsRelaxationAlternativeMaster(void* alternative);

struct ZovsRelaxationBuilder {
  ZovsRelaxationBuilder(KivsLPTemporalRelaxationI* relaxation, ZovsSchedulerI* scheduler, KivCPI* solver);

  // The time columns with their absent defaults, the interval rows and the arcs; with checks, the
  // row limit is tested as the step goes (it stops early when a test fails).
  void addTimeNetwork(bool checks);
  void addPresenceLogic();
  void addSpans();
  void addAlternatives();
  // Per resource: energy rows and, for a no-overlap resource when asked, its completion-time row.
  void addResources(bool completionTimes);
  void addOracleBounds(const KivsOracleI* oracle);
  // What a fragment solution keeps: presence and time-window columns of its intervals, and the kept
  // successions of its sequences.
  void addFragment(const KivSolutionI* fragment);
  // The cost column, the linearized objective and the tie-breaker; the objective of the LP.
  void addObjective();

  // ---- pieces, public for their tests
  void addEnergyRows(ZovsResourceI* resource);
  void addCumulativeEnergyRows(ZovsResourceI* resource);
  // The energy of the open demands bounded by the envelopes of the resource's timetable over their
  // window, and the whole-time-line level bounds tied to it.
  void addEnvelopeEnergyRows(ZovsResourceI* resource);
  // The order of the resource's precedence graph between present intervals, with its transition
  // times.
  void addPrecedenceGraphRows(ZovsResourceI* resource);
  void addCompletionTimeRow(ZovsResourceI* resource);

  KivsLPTemporalRelaxationI* relaxation;
  ZovsSchedulerI* scheduler;
  KivCPI* solver;
  ZovsLPSubProblemI* lp;

private:
  void computeAbsentDefaults(ZovsTimeNetNodeI** nodes, std::int64_t n);
  void addIntervalRows();
  bool addArcs(bool checks);
  double absentDefault(const ZovsTimeNetNodeI* node) const;
  const void* execKey(const ZovsIntervalVarI* x) const;
};
