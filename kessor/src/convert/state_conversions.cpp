// Conversion of the state calls: a state function becomes a resource marked as a state resource with
// its function object (and the transition matrix read as a full table), and each state condition a
// state requirement on an interval or over a fixed window of that resource.
#include <cstdint>

#include "convert/conversion_support.h"
#include "zovp/kernel/manager.h"
#include "zovp/kernel/parameter_ids.h"
#include "zovp/la/la_scheduling.h"
#include "zovp/sched/demand.h"
#include "zovp/sched/functions.h"
#include "zovp/sched/interval_var.h"
#include "zovp/sched/resource.h"
#include "zovp/sched/scheduler.h"
#include "zovp/sched/state_function.h"

namespace {

using namespace ZovLaConversion;

// The function object is what gets recorded as the conversion, not the resource.
// convertStateCondition gets back to the resource through the function's getResource(), so both
// must be built together here.
void convertStateFunction(C& c, O& o) {
  ZovsSchedulerI* s = c.prepareScheduler();
  ZovManagerI* m = c.getManager();
  auto* r = m->make<ZovsResourceI>(s);
  r->addFlagsNow(ZovsResourceI::StateResource);
  ZovTransitionMatrixI* matrix = nullptr;
  // Without a transition matrix argument the function is made with a null matrix.
  if (const O* t = static_cast<ZovLaStateFunction&>(o).getTransitionMatrix();
      t && t->getOpCode() == ZovLaOp_TransitionMatrix) {
    matrix = static_cast<ZovTransitionMatrixI*>(c.getDirect(t));
    // The expansion changes only the engine's copy made by convertTransitionMatrix, so the model's
    // matrix keeps its form. The properties are computed after it, on the full table.
    matrix->expand();
    matrix->computeProperties();
  }
  auto* function = m->make<ZovsStateFunctionI>(r, matrix, 0);
  if (const char* name = ZovLaAccess::nameOf(o)) {
    function->setName(name);
    r->setName(name);
  }
  r->activateSetsIfInitialized();
  r->setInferenceLevel(c.getInferenceLevel(ZovParamStateFunctionInferenceLevel));
  function->activate();
  c.setObjectConversion(&o, ZovLaType_StateFunction, function);
}

// The condition on the function over a window (one argument) or while an interval executes.
void convertStateCondition(C& c, O& o) {
  ZovsSchedulerI* s = c.prepareScheduler();
  auto& k = static_cast<ZovLaStateCondition&>(o);
  const O* functionArg = arg(o, 0);
  // The cast that follows is unchecked, so the op code has to be tested before it.
  if (functionArg->getOpCode() != ZovLaOp_StateFunction) c.refuseObject(o);
  auto* function = static_cast<ZovsStateFunctionI*>(c.getDirect(functionArg));
  ZovsResourceI* r = function->getResource();
  std::int64_t bits = k.getFlags();
  ZovsStateRequirement q;
  // This bit takes precedence: both branches below then call makeNoState, which is not given q, so
  // a range or alignment set along with it has no effect.
  q.noState = (bits & ZovLaStateCondition::NoState) != 0;
  q.rangeGiven = (bits & ZovLaStateCondition::ValueRange) != 0;
  // Without a range the bounds become 0 to INT64_MAX, and rangeGiven tells this default from a
  // range that was really given.
  q.low = q.rangeGiven ? static_cast<std::uint64_t>(k.getValueMin()) : 0;
  q.high = q.rangeGiven ? static_cast<std::uint64_t>(k.getValueMax()) : static_cast<std::uint64_t>(INT64_MAX);
  q.constant = (bits & ZovLaStateCondition::Constant) != 0;
  // Alignment counts only together with Constant. With StartAligned set but Constant clear,
  // startAligned stays false.
  q.startAligned = q.constant && (bits & ZovLaStateCondition::StartAligned) != 0;
  q.endAligned = q.constant && (bits & ZovLaStateCondition::EndAligned) != 0;
  const char* name = ZovLaAccess::nameOf(o);
  // With the function as sole argument the window comes from the condition's own start and end;
  // otherwise the second argument is the interval.
  if (o.getArgumentCount() < 2) {
    ZovsConstDemandI* d = q.noState ? ZovsConstDemandI::makeNoState(s, k.getStart(), k.getEnd())
                                    : ZovsConstDemandI::makeStateRequirement(s, k.getStart(), k.getEnd(), q);
    d->setResource(r, true);
    if (name) d->setName(name);
  } else {
    auto* x = static_cast<ZovsIntervalVarI*>(c.getDirect(arg(o, 1)));
    ZovsDemandI* d = q.noState ? ZovsDemandI::makeNoState(x) : ZovsDemandI::makeStateRequirement(x, q);
    d->setResource(r, true);
    if (name) d->setName(name);
  }
  // The condition is carried by the demand now attached to the resource, so the call itself
  // converts to the constraint that is always true.
  c.setConversion(&o, c.newConversion(ZovLaType_Constraint, c.getManager()->getTrueConstraint()));
}

// The condition records share one handler, which tells the cases apart by flags and argument
// count, not by record.
constexpr ZovLaCallConversionEntry stateConversionsEntries[] = {
    {ZovLaCatalogPos_stateFunction1, &convertStateFunction},
    {ZovLaCatalogPos_alwaysNoState1, &convertStateCondition},
    {ZovLaCatalogPos_alwaysNoState2, &convertStateCondition},
    {ZovLaCatalogPos_alwaysIn3, &convertStateCondition},
    {ZovLaCatalogPos_alwaysIn4, &convertStateCondition},
    {ZovLaCatalogPos_alwaysConstant1, &convertStateCondition},
    {ZovLaCatalogPos_alwaysConstant2, &convertStateCondition},
    {ZovLaCatalogPos_alwaysEqual1, &convertStateCondition},
    {ZovLaCatalogPos_alwaysEqual2, &convertStateCondition},
    {ZovLaCatalogPos__stateCondition1, &convertStateCondition},
    {ZovLaCatalogPos__stateCondition2, &convertStateCondition},
};

}  // namespace

ZovLaConversion::EntryList ZovLaConversion::stateEntries() {
  return EntryList{stateConversionsEntries,
                   static_cast<std::int64_t>(sizeof(stateConversionsEntries) / sizeof(stateConversionsEntries[0]))};
}
