// What a user adds to the scheduling large-neighbourhood search of a solver: extra construction
// heuristics, extra goals of the initial search, extra goal alternatives of the moves and extra
// self-adapting neighbourhood wrappers. The record is filled from the solver's scheduling-search
// callback, which the search calls once as it builds its portfolio.
#pragma once

#include <memory>
#include <vector>

class KivCPI;
class KivsSelfAdaptingLNHoodI;
class ZovKSRGoalI;
class ZovsHeuristicI;

// Called with the solver whose search builds its portfolio (a worker for a parallel search; the
// callback itself is the master's), under the process-wide engine mutex.
class KivCPSchedulingSearchCallbackI {
public:
  virtual ~KivCPSchedulingSearchCallbackI();
  virtual void invoke(KivCPI* solver) = 0;
};

// Owned by the solver it was asked of. The objects in the arrays stay the user's: they must live
// as long as the solver's searches.
class KivCPSchedulingSearchExtensionI {
public:
  explicit KivCPSchedulingSearchExtensionI(KivCPI* solver) : solver_(solver) {}
  KivCPI* getSolver() const { return solver_; }
  // None until the first heuristic is added; an absent array reads as empty.
  const std::vector<ZovsHeuristicI*>& getHeuristics() const;
  void addHeuristic(ZovsHeuristicI* heuristic);
  const std::vector<ZovKSRGoalI*>& getGoals() const { return goals_; }
  void addGoal(ZovKSRGoalI* goal) { goals_.push_back(goal); }
  // The moves choose, by learning, between the default search's goal and these goals.
  const std::vector<ZovKSRGoalI*>& getGoalAlternatives() const { return alternatives_; }
  void addGoalAlternative(ZovKSRGoalI* alternative) { alternatives_.push_back(alternative); }
  const std::vector<KivsSelfAdaptingLNHoodI*>& getNeighbourhoods() const { return neighbourhoods_; }
  void addNeighbourhood(KivsSelfAdaptingLNHoodI* wrapper) { neighbourhoods_.push_back(wrapper); }

private:
  KivCPI* solver_;
  std::unique_ptr<std::vector<ZovsHeuristicI*>> heuristics_;
  std::vector<ZovKSRGoalI*> goals_;
  std::vector<ZovKSRGoalI*> alternatives_;
  std::vector<KivsSelfAdaptingLNHoodI*> neighbourhoods_;
};
