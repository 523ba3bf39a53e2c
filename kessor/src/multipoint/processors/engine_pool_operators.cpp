/*
 * Builds solutions by running operators as search goals and wraps an operator as a pool processor.
 * Each operator has its own input pool; a composite copies its input into the pools of its
 * operands and then returns goals that run them. The wrapping processor copies its input reservoir
 * to the operator, runs it for one result and stores the solver's state as a new solution in the
 * output reservoir. The makers reject empty handles before building engine objects, and the
 * extract methods translate operands before handing them to those makers.
 */
#include "zovp/multipoint/processors/engine_pool_operators.h"

#include <cstring>

#include "kiv/env.h"
#include "kiv/solution.h"
#include "zovp/kernel/int_expr.h"
#include "zovp/kernel/kernel_goals.h"
#include "zovp/kernel/manager.h"
#include "zovp/kernel/search.h"
#include "zovp/multipoint/base/iim_exceptions.h"
#include "zovp/multipoint/pools/pools.h"
#include "zovp/solver/model_goal.h"
#include "zovp/solver/solver.h"

namespace {

constexpr const char* kPoolOperatorEmpty = "ZovKSRPoolOperator: using empty handle";
constexpr const char* kPoolOperatorGoalName = "ZovGoalToOperator";

// A goal calling one operation of an operator or of the operator processor.
template <class Call>
ZovKSRGoalI* poolOperatorGoal(ZovManagerI* m, const char* text, Call call) {
  // The call runs when search reaches the goal, not when the goal is built, so it sees the pools
  // as they are then. It is captured by value, and the pointers inside it must stay valid until
  // that time.
  return ZovMakeActionGoal(m, text, [call](ZovManagerI*) { return call(); });
}

void poolOperatorCheck(const void* op) {
  if (!op) throw KivKSRIIMEmptyHandleException(kPoolOperatorEmpty);
}

// Compares the text, not the address; an unnamed operator counts as no goal.
bool poolOperatorIsGoal(const char* name) { return name && std::strcmp(name, kPoolOperatorGoalName) == 0; }

// The port's reservoir as a solution pool (the downcast raises for another kind of pool).
KivKSRSolutionPoolI* poolOperatorSolutionReservoir(ZovKSRPoolProcPortI* port) {
  ZovCheckPoolProcPort(port);
  // ensureReservoir creates the pool if the port has none yet, so this returns a usable pool or
  // raises.
  return toSolutionPool(KivKSRAnyPool(port->ensureReservoir())).getImpl();
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Operators

ZovKSRPoolOperatorI::ZovKSRPoolOperatorI(KivCPI* solver, const char* name)
    : solver_(solver), inputPool_(makeTemporarySolutionPool(solver)) {
  // The input pool made above is a temporary one, deleted when search backtracks past this
  // construction, so the operator must not be used after that.
  if (name) setName(name);
}

ZovKSRPoolOperatorI::~ZovKSRPoolOperatorI() = default;

ZovManagerI* ZovKSRPoolOperatorI::getManager() const { return solver_->getManager(); }

// Gives the name set on this object, or null. getName can differ, because a composite may derive
// it from its operands.
const char* ZovKSRPoolOperatorI::getOwnName() const { return name_ ? name_->name : nullptr; }

void ZovKSRPoolOperatorI::setName(const char* name) { ZovSetObjectName(getManager(), &name_, name); }

ZovKSRGoalI* ZovKSRPoolOperatorCallOperateWithEvents(ZovKSRPoolOperatorI* op) {
  return poolOperatorGoal(op->getManager(), "ZovKSRPoolOperatorCallOperateWithEvents", [op] { return op->operate(); });
}

// The comma expression runs both null checks before first->getSolver() is evaluated for the base
// class.
ZovKSRBinaryPoolOperatorI::ZovKSRBinaryPoolOperatorI(ZovKSRPoolOperatorI* first, ZovKSRPoolOperatorI* second,
                                                     const char* name)
    : ZovKSRPoolOperatorI((poolOperatorCheck(first), poolOperatorCheck(second), first->getSolver()), name),
      first_(first),
      second_(second) {}

// Both operands are given the same input, so the larger need decides: requirements of 2 and 5 give
// 5, not 7.
std::int64_t ZovKSRBinaryPoolOperatorI::getRequiredInput(std::int64_t count) const {
  return std::max(first_->getRequiredInput(count), second_->getRequiredInput(count));
}

const char* ZovKSRAndPoolOperatorI::getName() const {
  const char* f = getFirst()->getName();
  const char* s = getSecond()->getName();
  // An operand that merely wraps a goal is passed over for the other's name: "ZovGoalToOperator"
  // and "cross" give "cross". A name set on this object is not looked at here.
  if (poolOperatorIsGoal(f)) return s;
  if (poolOperatorIsGoal(s)) return f;
  return "ZovAndPoolOperator";
}

KivSolutionI* ZovKSRAndPoolOperatorI::getPrototype() const {
  // The second operand wins when both have a prototype; null comes back when neither does.
  if (KivSolutionI* p = getSecond()->findPrototype()) return p;
  return getFirst()->findPrototype();
}

ZovKSRGoalI* ZovKSRAndPoolOperatorI::operate() {
  // Both pools are filled before either operand runs, so the second works on the original input
  // even if the first alters its own pool. The pools are separate, but the solutions in them are
  // shared.
  getFirst()->getInputPool()->assign(*getInputPool());
  getSecond()->getInputPool()->assign(*getInputPool());
  return ZovAnd(ZovKSRPoolOperatorCallOperateWithEvents(getFirst()),
                ZovKSRPoolOperatorCallOperateWithEvents(getSecond()));
}

ZovKSRGoalI* ZovKSRLimitedPoolOperatorI::operate() {
  // Copied when this goal runs and outside the limit, which covers the operand's own search.
  op_->getInputPool()->assign(*getInputPool());
  return ZovLimitSearch(ZovKSRPoolOperatorCallOperateWithEvents(op_), searchLimit_);
}

// ---------------------------------------------------------------------------------------------
// The operator processor

ZovKSROperatorToPoolProcI::ZovKSROperatorToPoolProcI(ZovKSRPoolOperatorI* op, const char* name)
    : ZovKSRPoolProcI(op->getSolver(), name), op_(op) {
  // Fixes both ports to solution pools from the start, which the downcast in
  // poolOperatorSolutionReservoir relies on.
  acceptSolutions();
}

ZovKSRGoalI* ZovKSROperatorToPoolProcI::process(std::int64_t) {
  ZovManagerI* m = getManager();
  ZovKSRGoalI* operate = poolOperatorGoal(m, "ZovKSROperatorToPoolProcOperate", [this] { return operateOnInput(); });
  ZovKSRGoalI* save = poolOperatorGoal(m, "ZovKSROperatorToPoolProcSave", [this]() -> ZovKSRGoalI* {
    saveSolution();
    return nullptr;
  });
  // ZovOnce keeps the first result of the operator and drops its other alternatives. The save step
  // follows in the conjunction, so it runs with the variables as the operator left them and is not
  // reached if the operator fails.
  return ZovAnd(ZovOnce(operate), save);
}

ZovKSRGoalI* ZovKSROperatorToPoolProcI::operateOnInput() {
  // Read inside the goal because the reservoir is filled by the input step that precedes process.
  KivKSRSolutionPoolI* input = poolOperatorSolutionReservoir(getInputPort());
  op_->getInputPool()->assign(*input);
  return ZovKSRPoolOperatorCallOperateWithEvents(op_);
}

KivSolutionI* ZovKSROperatorToPoolProcI::getPrototype() {
  // The operator's own prototype comes first, then the first input solution. With an empty input
  // and no prototype there is no pattern to copy, so it raises.
  if (KivSolutionI* p = op_->findPrototype()) return p;
  KivKSRSolutionPoolI* input = poolOperatorSolutionReservoir(getInputPort());
  if (input->getSize() > 0) return input->getSolution(0).getImpl();
  throw Exception("ZovKSROperatorToPoolProcI::getPrototype() - cannot find a prototype");
}

void ZovKSROperatorToPoolProcI::saveSolution() {
  KivSolutionI* prototype = getPrototype();
  KivCPI* solver = getSolver();
  KivSolutionI* made = nullptr;
  if (KivKSRSolutionFactoryI* factory = getSolutionFactory(KivSolution(prototype))) {
    // No store call follows on this branch, so the factory has to return a solution that already
    // holds the solver's values.
    made = factory->makeSolution(KivSolution(prototype), solver).getImpl();
  } else {
    made = prototype->makeClone(solver->getEnv()->getAllocator());
    // A clone starts with the prototype's contents; store puts in the current values of the
    // solver.
    made->store(solver);
  }
  poolOperatorSolutionReservoir(getOutputPort())->add(made);
}

// ---------------------------------------------------------------------------------------------
// Makers

ZovKSRPoolOperatorI* ZovMakeAndPoolOperator(ZovKSRPoolOperatorI* first, ZovKSRPoolOperatorI* second, const char* name) {
  // Needed before first->getManager() below, which runs ahead of the constructor's own checks.
  poolOperatorCheck(first);
  poolOperatorCheck(second);
  return first->getManager()->make<ZovKSRAndPoolOperatorI>(first, second, name);
}

ZovKSRPoolOperatorI* ZovMakeLimitedPoolOperator(ZovKSRPoolOperatorI* op, ZovKSRSearchLimitI* searchLimit,
                                                const char* name) {
  poolOperatorCheck(op);
  if (!searchLimit) throw KivKSRIIMEmptyHandleException("ZovSearchLimit: using empty handle");
  // Without a given name the operand's own name is used. That may be null too, in which case the
  // operator stays unnamed.
  return op->getManager()->make<ZovKSRLimitedPoolOperatorI>(op, searchLimit, name ? name : op->getOwnName());
}

ZovKSRPoolOperatorI* ZovMakeGoalAsPoolOperator(ZovKSRGoalI* goal, const char* name) {
  if (!goal) throw KivKSRIIMEmptyHandleException("ZovGoal: using empty handle");
  // The goal supplies both manager and solver, so the operator belongs to the same search as the
  // goal.
  ZovManagerI* m = goal->getManager();
  return m->make<ZovKSRGoalAsPoolOperatorI>(m->getSolver(), goal, name);
}

ZovKSRPoolProcI* ZovMakeOperatorToPoolProc(ZovKSRPoolOperatorI* op, const char* name) {
  poolOperatorCheck(op);
  return op->getManager()->make<ZovKSROperatorToPoolProcI>(op, name);
}

// ---------------------------------------------------------------------------------------------
// Translation of model operators

ZovKSRPoolOperatorI* KivKSRAndPoolOperatorI::extract(KivCPI* solver) const {
  // C++ does not fix the order in which the two arguments are evaluated, so neither translation
  // may depend on the other having run first.
  return ZovMakeAndPoolOperator(KivKSRIIM::get(solver).extract(KivKSRPoolOperator(first)),
                                KivKSRIIM::get(solver).extract(KivKSRPoolOperator(second)), getName());
}

ZovKSRPoolOperatorI* KivKSRLimitedPoolOperatorI::extract(KivCPI* solver) const {
  ZovKSRPoolOperatorI* engine = KivKSRIIM::get(solver).extract(KivKSRPoolOperator(op));
  // A missing limit is passed on as null, so the maker raises its empty-handle error.
  return ZovMakeLimitedPoolOperator(engine, searchLimit ? searchLimit->extract(solver) : nullptr, getName());
}

ZovKSRPoolOperatorI* KivKSRGoalAsPoolOperatorI::extract(KivCPI* solver) const {
  // A model without a goal reaches the maker as null and raises there.
  return ZovMakeGoalAsPoolOperator(goal ? goal->makeEngineGoal(solver->getManager()) : nullptr, getName());
}

ZovKSRPoolProcI* KivKSROperatorToProcessorI::extract(KivCPI* solver) const {
  return ZovMakeOperatorToPoolProc(KivKSRIIM::get(solver).extract(KivKSRPoolOperator(op)), getName());
}
