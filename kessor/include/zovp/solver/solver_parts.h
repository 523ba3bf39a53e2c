// The parts of the solver object that the stages above its own provide (the search phases'
// extractor, preparer and evaluator table, the default search, the decomposition of the search
// space, the conflict refiner, the explanation of inferences, the evaluation helper and the
// extractor manager). The solver makes and deletes each through these templates, which are
// instantiated for the part by the part's stage (with the definitions of solver_part_defs.h), so
// that the solver includes nothing of that stage.
#pragma once

#include <memory>

class KivCPI;

// A new part of the solver, made with the solver (new T(solver)).
template <class T>
T* ZovMakeSolverPart(KivCPI* solver);
// Deletes a part (null: nothing).
template <class T>
void ZovDeleteSolverPart(T* part);

struct ZovSolverPartDelete {
  template <class T>
  void operator()(T* part) const {
    ZovDeleteSolverPart(part);
  }
};
// A part the solver owns.
template <class T>
using ZovSolverPart = std::unique_ptr<T, ZovSolverPartDelete>;
