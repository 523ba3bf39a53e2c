// The restart strategies: one group per search phase with one strategy per goal the phase offers,
// the statistics of every strategy (starts, completions, dive depths) and the choice, per group,
// of the strategy a completion runs next.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "zovp/kernel/search.h"
#include "zovp/search/search_goals.h"

class ZovDefaultSearch;

constexpr std::int64_t ZovLargestExactInt = 9007199254740991;

struct ZovRestartStrategyGroup;

struct ZovRestartStrategy {
  ZovRestartStrategyGroup* group = nullptr;
  ZovKSRGoalI* goal = nullptr;
  std::int64_t evaporationLimit = 0;
  std::int64_t starts = 0;
  std::int64_t exits = 0;
  std::int64_t dives = 0;
  std::int64_t depthSum = 0;
  std::int64_t bestDepth = ZovLargestExactInt;
  std::int64_t branchSum = 0;
  // The score of a strategy that completed its group or has not yet evaporated; the limit is the
  // evaporation parameter.
  double score(std::int64_t evaporationParameter) const;
};

struct ZovRestartStrategyGroup {
  ZovDefaultSearch* owner = nullptr;
  ZovIntVarPtrArray vars = nullptr;
  std::vector<std::unique_ptr<ZovRestartStrategy>> strategies;
  std::int64_t worstDepth = 0;
  ZovKSRGoalI* startingPointGoal = nullptr;
  std::int64_t inFlight = 0;

  // Index of the strategy a completion runs next (learn: from the statistics, else uniform).
  std::int64_t chooseStrategy(bool learn, std::int64_t evaporationParameter, ZovKSRRandomI* random) const;
  ZovRestartStrategy* addStrategy(ZovKSRGoalI* goal, std::int64_t evaporationLimit, bool atFront = false);
  std::int64_t size() const { return static_cast<std::int64_t>(strategies.size()); }
};

class ZovRestartStrategySet {
public:
  explicit ZovRestartStrategySet(ZovDefaultSearch* defaultSearch);
  void setUp();
  ZovKSRGoalI* makeCompletionGoal();
  ZovKSRGoalI* makeCompletionGoalWithChoices(const std::vector<std::int64_t>* choices);
  void chooseStrategies(std::vector<std::int64_t>& choices) const;
  void book(const std::vector<std::int64_t>& choices, std::int64_t depth, std::int64_t branches);
  void addStartingPointStrategy();
  std::vector<ZovKSRGoalI*> goalsForCycle(std::int64_t i);
  ZovKSRGoalI* conjunction(const std::vector<ZovKSRGoalI*>& goals);

  const std::vector<ZovKSRGoalI*>& getGoals() const { return goals_; }
  const std::vector<ZovKSRGoalI*>& getPermanentGoals() const { return permanentGoals_; }
  // The permanent goal that searches the rest of an enumeration's tree once it has a solution:
  // the impact strategy's when it applies (it orders the tree far smaller than the domain size
  // does on a model whose variables are partly defined by the others), else the first.
  std::size_t getCompletingGoalIndex() const { return completingGoal_; }
  std::int64_t groupCount() const { return static_cast<std::int64_t>(groups_.size()); }
  ZovRestartStrategyGroup* getGroup(std::int64_t i) const { return groups_[static_cast<std::size_t>(i)].get(); }
  ZovKSRGoalI* getStartingPointGoal() const { return startingPointGoal_; }
  bool isLearning() const { return learn_; }
  ZovDefaultSearch* getDefaultSearch() const { return defaultSearch_; }
  // The completion of the groups from k on, with the given choices or choosing itself.
  ZovKSRGoalI* completion(std::int64_t k, const std::vector<std::int64_t>* choices);
  std::int64_t evaporationParameter() const;

private:
  ZovDefaultSearch* defaultSearch_;
  std::vector<std::unique_ptr<ZovRestartStrategyGroup>> groups_;
  std::vector<ZovKSRGoalI*> goals_;
  std::vector<ZovKSRGoalI*> permanentGoals_;
  std::size_t completingGoal_ = 0;
  ZovKSRGoalI* startingPointGoal_ = nullptr;
  bool startingPointAdded_ = false;
  bool learn_ = true;
};

// Runs strategy k of the group and counts its start; its exit is counted when it completes.
ZovKSRGoalI* ZovStrategyGoal(ZovManagerI* manager, ZovRestartStrategyGroup* group, std::int64_t k);
ZovKSRGoalI* ZovExitStrategyGoal(ZovManagerI* manager, ZovRestartStrategyGroup* group, std::int64_t k);
