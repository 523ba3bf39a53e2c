#include "zovp/multipoint/solver/ea_pool_operators.h"

#include "zovp/multipoint/solver/ea_solver.h"

KIV_RTTI_DEFINE(KivKSRIIMKivEAPopulationListenerI, KivKSRListenerI)

KivKSRIIMKivEAPopulationListenerI::~KivKSRIIMKivEAPopulationListenerI() = default;

void KivKSRIIMKivEAPopulationListenerI::handleEvent(const KivKSREvent& event) {
  if (event.isType(KivKSRSolutionPool::AddedEvent::GetTypeInfo()))
    eaSolver_->onNewSolution(static_cast<const KivKSRSolutionPool::AddedEvent&>(event).getSolution());
}

KivTypeToken KivKSRIIMKivEAPopulationListenerI::getEventType(const KivKSRAnyPoolI*) const {
  return KivKSRSolutionPool::AddedEvent::GetTypeInfo();
}
