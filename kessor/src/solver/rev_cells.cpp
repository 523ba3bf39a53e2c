// Reversible cells set through a CP solver: the solver's manager does the saving.
#include "zovp/kernel/manager.h"
#include "zovp/kernel/word_stack.h"
#include "zovp/solver/cp.h"
#include "zovp/solver/solver.h"

ZovRevCell ZovRevCell::initFromSolver(const KivCP& solver, std::int64_t v) { return make(solver.getManagerI(), v); }

void ZovRevCell::setValueViaSolver(const KivCP& solver, std::int64_t v) { setValue(solver.getManagerI(), v); }

void ZovRevCell::setValue(KivCPI* solver, std::int64_t v) { setValue(solver->getManager(), v); }
