// The construction heuristics of the large-neighbourhood search: each builds a complete schedule
// inside the current search node (restore the starting point, fix every interval at its earliest
// time on the temporal network, or schedule greedily) or fails the node.
#pragma once

#include <cstdint>

#include "zovp/kernel/search.h"

class KivCPI;
class ZovsSchedulerI;

class ZovsHeuristicI {
public:
  enum Kind : std::int64_t { StartingPoint = 0, TimeNetwork = 1, Greedy = 2, Base = 3 };
  ZovsHeuristicI(KivCPI* solver, const char* name, std::int64_t kind);
  virtual ~ZovsHeuristicI() = default;
  ZovsHeuristicI(const ZovsHeuristicI&) = delete;
  ZovsHeuristicI& operator=(const ZovsHeuristicI&) = delete;
  // Builds the schedule; fails the node when it cannot.
  virtual void run() = 0;
  // After a run that a failure interrupted.
  virtual void cleanup() = 0;
  const char* getName() const { return name_; }
  std::int64_t getKind() const { return kind_; }
  bool isDone() const { return done_ != 0; }
  void setDone(bool on) { done_ = on ? 1 : 0; }
  KivCPI* getSolver() const { return solver_; }
  std::int64_t getDecisionCount() const { return decisions_; }

protected:
  // Ranks first, one by one, the unranked present intervals of every sequence whose resource still
  // has ranking to do, in the graph's order or by start minimum.
  void rankSequences(bool sorted);
  // The decision variables still open, fixed at their minimum (by increasing domain size when
  // sorted); counted as decisions when asked.
  void fixIntegerVariables(bool sorted, bool counted);
  // The objective goal after the state-function goal; run so that its solution stays; fails the
  // node when it finds none.
  void runFinalGoal(bool withObjective);

  KivCPI* solver_;
  const char* name_;
  std::int64_t kind_;
  std::int64_t done_ = 0;
  std::int64_t decisions_ = 0;
  ZovsSchedulerI* scheduler_;
};

class ZovsRestoreStartingPointHeuristicI final : public ZovsHeuristicI {
public:
  explicit ZovsRestoreStartingPointHeuristicI(KivCPI* solver);
  void run() override;
  void cleanup() override {}
};

class ZovsSTNHeuristicI final : public ZovsHeuristicI {
public:
  explicit ZovsSTNHeuristicI(KivCPI* solver);
  void run() override;
  void cleanup() override {}
};

class ZovsGreedyHeuristicI final : public ZovsHeuristicI {
public:
  explicit ZovsGreedyHeuristicI(KivCPI* solver);
  void run() override;
  void cleanup() override;
};

class ZovsGreedyHeuristic126I final : public ZovsHeuristicI {
public:
  explicit ZovsGreedyHeuristic126I(KivCPI* solver);
  void run() override;
  void cleanup() override;
};

// Runs the heuristic in the current node; a backtrack past it cleans an interrupted run up.
ZovKSRGoalI* ZovsMakeHeuristicGoal(ZovsHeuristicI* heuristic);
