// What the solution operations of the CP solver share: the name their add-ons are filed under, the
// test of whether an operation applies to an element, and the filing of an add-on once per
// environment.
#pragma once

#include <cstdint>

#include "kiv/algorithm.h"
#include "kiv/env.h"
#include "kiv/owned.h"
#include "kiv/plugin.h"
#include "kiv/scheduling/sequence_var.h"
#include "kiv/solution.h"
#include "kiv/solution_manager.h"
#include "zovp/convert/converter.h"
#include "zovp/solver/solver.h"

namespace zov_solution {
inline constexpr const char* SolutionManagerName = "CPSolutionManager";

// The operation applies when the algorithm extracted the element's object, or when the operations'
// flag for it is set.
inline bool handles(const KivSolutionOperationsI* ops, KivAlgorithmI* algorithm, KivSolutionElementI* element,
                    std::uint32_t bit) {
  return (ops->getFlags() & bit) != 0 || algorithm->isExtracted(element->getExtractable());
}

// The engine object that the conversion record of a modelling object holds when the record has
// that type, else null.
template <class Engine>
Engine* convertedObject(KivCPI* solver, const KivExtractableI* object, int type) {
  ZovLaObject* la = solver->getLaObject(object);
  ZovLaCPConverter* converter = solver->getConverter();
  const ZovLaCPConverter::Conversion* record = la && converter ? converter->getConversion(la) : nullptr;
  return record && record->type == type ? static_cast<Engine*>(record->getPointer()) : nullptr;
}

// The engine interval that an interval of the modelling sequence became (null for an interval that
// is not the sequence's or was not converted). Looked up through the conversion, not by position:
// the engine sequences of a same-sequence group are reordered to their representative's positions.
inline ZovsIntervalVarI* sequenceEngineInterval(KivCPI* solver, const KivIntervalSequenceVarI* model,
                                                const KivExtractableI* interval) {
  return interval && model->getIndexOf(interval) >= 0 ? solver->findEngineInterval(interval) : nullptr;
}

// Files an add-on of the class under the solution managers' name unless one is filed already.
template <class AddOn>
void fileOnce(KivEnvI* env) {
  KivPlugInRegistry* registry = env->getPlugInRegistry();
  if (registry->hasAddOnOfType(AddOn::GetTypeInfo(), SolutionManagerName)) return;
  KivOwned<AddOn> addOn(new (env) AddOn(env));
  registry->addAddOn(addOn.get(), SolutionManagerName);
  (void)addOn.release();
}

// The add-ons of the schedule's precedences, of sequences and of state functions
// (solution_schedules.cpp).
void fileScheduleOperations(KivEnvI* env);
void fileSequenceOperations(KivEnvI* env);
void fileStateFunctionOperations(KivEnvI* env);
}  // namespace zov_solution
