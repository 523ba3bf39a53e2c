// The add-ons that carry the solver object's solution operations (sorvo_solution_ops.cpp) into the
// solution managers of the solver objects: one for variables, one for objectives.
#pragma once

#include "kiv/solution_manager.h"

class KivSolutionOperationsAddonKivSorvoKivNumVar : public KivSolutionManagerPlugIn {
  KIV_RTTI_DECLARE(KivSolutionOperationsAddonKivSorvoKivNumVar)
public:
  explicit KivSolutionOperationsAddonKivSorvoKivNumVar(KivEnvI* env);
  ~KivSolutionOperationsAddonKivSorvoKivNumVar() override;
};

class KivSolutionOperationsAddonKivSorvoKivObjective : public KivSolutionManagerPlugIn {
  KIV_RTTI_DECLARE(KivSolutionOperationsAddonKivSorvoKivObjective)
public:
  explicit KivSolutionOperationsAddonKivSorvoKivObjective(KivEnvI* env);
  ~KivSolutionOperationsAddonKivSorvoKivObjective() override;
};
