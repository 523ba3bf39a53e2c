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
