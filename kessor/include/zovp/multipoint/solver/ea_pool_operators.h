// The small pool objects through which the evolutionary solver takes part in the pool-processing
// chains: the population listener, the selectors that add offspring to the population or replace a
// parent, the operator that invokes an engine goal, and the factory of partial solutions.
#pragma once

#include "zovp/multipoint/evaluators/selectors.h"
#include "zovp/multipoint/pools/pools.h"
#include "zovp/multipoint/processors/engine_pool_operators.h"
#include "zovp/multipoint/processors/pool_processors.h"

class KivKSREASolverI;

// Hands the solutions added to "population" to the evolutionary solver.
class KivKSRIIMKivEAPopulationListenerI : public KivKSRListenerI {
  KIV_RTTI_DECLARE(KivKSRIIMKivEAPopulationListenerI)
public:
  KivKSRIIMKivEAPopulationListenerI(KivGenAlloc* memoryManager, KivKSREASolverI* eaSolver)
      : KivKSRListenerI(memoryManager), eaSolver_(eaSolver) {}
  ~KivKSRIIMKivEAPopulationListenerI() override;
  void handleEvent(const KivKSREvent& event) override;
  // The added-solution event.
  KivTypeToken getEventType(const KivKSRAnyPoolI* pool) const override;

private:
  KivKSREASolverI* eaSolver_;
};

// Whether a solution equals a member of the pool for the evolutionary solver: the same completion,
// the same objective value when the model has an objective, and the solutions' own equality.
bool KivEAIsAlreadyIn(const KivKSREASolverI* eaSolver, const KivKSRSolutionPoolI* pool, KivSolutionI* solution);
// Whether two solutions are the same for the evolutionary solver (the test above, for one member).
bool KivEAAreEqual(const KivKSREASolverI* eaSolver, KivSolutionI* member, KivSolutionI* solution);

using KivEASolutionSelector = KivSelectorI<KivSolution, KivKSRSolutionPool>;

// A selector of the evolutionary solver's pools, bound to the solver; its clone is bound to the
// same solver.
template <class Derived>
class KivEASolverSelectorI : public KivEASolutionSelector {
public:
  KivEASolverSelectorI(KivGenAlloc* memoryManager, KivKSREASolverI* eaSolver)
      : KivEASolutionSelector(memoryManager), eaSolver_(eaSolver) {}
  KivKSRClonableObjectI* makeClone(KivGenAlloc* memoryManager) const override {
    return new (memoryManager) Derived(memoryManager, eaSolver_);
  }
  bool clearCache(KivKSRCacheSet*, const void*) const override { return false; }

protected:
  KivKSREASolverI* eaSolver_;
};

// Adds every offspring of the candidate pool to "population"; with duplicates refused, an
// offspring already in "population" or "archive" is reported as the selected (rejected) one.
class KivKSRAddOffspringToPopulationI : public KivEASolverSelectorI<KivKSRAddOffspringToPopulationI> {
  KIV_RTTI_DECLARE(KivKSRAddOffspringToPopulationI)
public:
  using KivEASolutionSelector::select;
  using KivEASolverSelectorI::KivEASolverSelectorI;
  bool select(KivSolution& result, const KivKSRSolutionPool& candidates, void* context,
              KivKSRCacheSet* cacheSet) const override;
};

// Puts every offspring in "population" in place of the closest member it may replace (looked for in
// "parents" for a single offspring, else in "population"); the replaced member is reported as the
// selected one, or the offspring when it is rejected.
class KivKSREASolverReplaceParentI : public KivEASolverSelectorI<KivKSREASolverReplaceParentI> {
  KIV_RTTI_DECLARE(KivKSREASolverReplaceParentI)
public:
  using KivEASolutionSelector::select;
  using KivEASolverSelectorI::KivEASolverSelectorI;
  bool select(KivSolution& result, const KivKSRSolutionPool& candidates, void* context,
              KivKSRCacheSet* cacheSet) const override;
  // The member of the candidates the offspring replaces, or null.
  KivSolutionI* findVictim(KivSolutionI* offspring, const KivKSRSolutionPoolI* candidates) const;
};

// The operator whose engine operator runs an engine goal.
class KivKSRIIMKivInvokeZovGoalOperatorI : public KivKSRPoolOperatorI {
  KIV_RTTI_DECLARE(KivKSRIIMKivInvokeZovGoalOperatorI)
public:
  KivKSRIIMKivInvokeZovGoalOperatorI(KivGenAlloc* memoryManager, ZovKSRGoalI* goal)
      : KivKSRPoolOperatorI(memoryManager), goal_(goal) {}
  ~KivKSRIIMKivInvokeZovGoalOperatorI() override;
  const char* getDefaultName() const override { return "KivInvokeZovGoalOperator"; }
  ZovKSRPoolOperatorI* extract(KivCPI* solver) const override;
  ZovKSRGoalI* getGoal() const { return goal_; }

private:
  ZovKSRGoalI* goal_;
};

class ZovIIMKivInvokeZovGoalOperatorI : public ZovKSRPoolOperatorI {
public:
  ZovIIMKivInvokeZovGoalOperatorI(KivCPI* solver, ZovKSRGoalI* goal)
      : ZovKSRPoolOperatorI(solver, nullptr), goal_(goal) {}
  const char* getName() const override { return "KivInvokeZovGoalOperator"; }
  std::int64_t getRequiredInput(std::int64_t) const override { return -1; }
  ZovKSRGoalI* operate() override { return goal_; }

private:
  ZovKSRGoalI* goal_;
};

// New offspring start from the deepest partial assignment of the last completion search.
class KivEAPartialSolutionFactoryI : public KivKSRSolutionFactoryI {
public:
  explicit KivEAPartialSolutionFactoryI(KivKSREASolverI* eaSolver) : eaSolver_(eaSolver) {}
  // The first solution of "partialSolutions" (none when it is empty).
  KivSolution makeSolution(const KivSolution& prototype, KivCPI* solver) override;
  KivSolution makeSolution();

private:
  KivKSREASolverI* eaSolver_;
};
