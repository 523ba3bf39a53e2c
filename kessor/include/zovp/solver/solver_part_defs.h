// The definitions of the solver part templates (zovp/solver/solver_parts.h), for the stage that
// instantiates them for its part:
//
//   template KivCPSearchDecomposition* ZovMakeSolverPart<KivCPSearchDecomposition>(KivCPI*);
//   template void ZovDeleteSolverPart<KivCPSearchDecomposition>(KivCPSearchDecomposition*);
#pragma once

#include "zovp/solver/solver_parts.h"

template <class T>
T* ZovMakeSolverPart(KivCPI* solver) {
  return new T(solver);
}

template <class T>
void ZovDeleteSolverPart(T* part) {
  delete part;
}
