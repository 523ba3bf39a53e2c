// Conversion of the scheduling calls: interval variables on the run's scheduler, their time and
// presence expressions, precedences as arcs of the temporal network, relations between presences
// in its logical network. The other scheduling records
// are refused until the engine has their objects.
#include <cmath>

#include "convert/conversion_support.h"
#include "zovp/kernel/constraint.h"
#include "zovp/kernel/manager.h"
#include "zovp/la/la_scheduling.h"
#include "zovp/sched/interval_exprs.h"
#include "zovp/sched/interval_var.h"
#include "zovp/sched/scheduler.h"
#include "zovp/sched/segmented_piecewise.h"

namespace {

using namespace ZovLaConversion;

ZovsIntervalVarI* schedConversionsEngineInterval(C& c, const O* interval) {
  return static_cast<ZovsIntervalVarI*>(c.getDirect(interval));
}

void convertIntervalVar(C& c, O& o) {
  ZovsSchedulerI* scheduler = c.prepareScheduler();
  auto& v = static_cast<ZovLaIntervalVar&>(o);
  // An intensity is a step function; the interval's calendar reads it from the La object.
  ZovsStepFunctionI* intensity = nullptr;
  if (O* f = v.getIntensity()) {
    if (f->getOpCode() != ZovLaOp_StepFunction) c.refuseObject(o);
    intensity = static_cast<ZovLaStepFunction*>(f)->getFunction();
  }
  ZovManagerI* m = c.getManager();
  auto* made = m->make<ZovsIntervalVarI>(scheduler, v.getStartMin(), v.getStartMax(), v.getSizeMin(), v.getSizeMax(),
                                         v.getLengthMin(), v.getLengthMax(), v.getEndMin(), v.getEndMax(),
                                         v.getStatus() == ZovLaIntervalVar::Present,
                                         v.getStatus() != ZovLaIntervalVar::Absent, intensity, v.getGranularity());
  if (const char* name = ZovLaAccess::nameOf(o)) made->setName(name);
  c.setObjectConversion(&o, ZovLaType_IntervalVar, made);
}

void convertIntervalTime(C& c, O& o) {
  auto& e = static_cast<ZovLaIntervalExpr&>(o);
  ZovsIntervalVarIntExpI* made =
      ZovsMakeIntervalAttributeExpr(o.getSubKind(), schedConversionsEngineInterval(c, arg(o, 0)), e.getAbsentValue());
  c.setIntExprConversion(&o, made);
}

void convertIntervalModulo(C& c, O& o) {
  auto& e = static_cast<ZovLaIntervalModuloExpr&>(o);
  // The modulus must be positive.
  if (e.getFirst() <= 0) c.refuseObject(o);
  c.setIntExprConversion(&o, ZovsMakeIntervalModuloExpr(o.getSubKind(), schedConversionsEngineInterval(c, arg(o, 0)),
                                                        e.getFirst(), e.getSecond()));
}

void convertPresence(C& c, O& o) {
  c.setConstraintConversion(&o, ZovsMakeExecute(schedConversionsEngineInterval(c, arg(o, 0)), true));
}

void convertPrecedence(C& c, O& o) {
  ZovsIntervalVarI* a = schedConversionsEngineInterval(c, arg(o, 0));
  ZovsIntervalVarI* b = schedConversionsEngineInterval(c, arg(o, 1));
  if (!a->isAbsent() && !b->isAbsent()) {
    if (o.getArgumentCount() < 3)
      a->addPrecedence(o.getSubKind(), b, 0);
    else if (isConstant(arg(o, 2)))
      a->addPrecedence(o.getSubKind(), b, static_cast<std::int64_t>(std::trunc(constantValue(arg(o, 2)))));
    else
      a->addExpressionPrecedence(o.getSubKind(), b, c.getIntExpr(arg(o, 2)));
  }
  // The arc stands in the temporal network: the recorded constraint is the scheduler's default one,
  // which a meta-constraint refuses.
  c.setConversion(&o, c.newConversion(ZovLaType_Constraint, a->getScheduler()->getDefaultConstraint()));
}

// A relation between the presences of two intervals, by sub-kind (implies, implies-not,
// equivalence, opposite, or): a relation of the logical network while both presences are open;
// otherwise what the statuses decide.
using PresenceRelation = void (ZovsIntervalVarI::*)(ZovsIntervalVarI*);
constexpr PresenceRelation PresenceRelations[] = {
    &ZovsIntervalVarI::addPresenceImplication, &ZovsIntervalVarI::addPresenceExclusion, &ZovsIntervalVarI::linkPresence,
    &ZovsIntervalVarI::linkOppositePresence, &ZovsIntervalVarI::addPresenceCover};

std::int32_t statusOf(const ZovsIntervalVarI* v) {
  return v->isPresent()  ? ZovLaIntervalVar::Present
         : v->isAbsent() ? ZovLaIntervalVar::Absent
                         : ZovLaIntervalVar::Optional;
}

void convertImplication(C& c, O& o) {
  ZovsIntervalVarI* a = schedConversionsEngineInterval(c, arg(o, 0));
  ZovsIntervalVarI* b = schedConversionsEngineInterval(c, arg(o, 1));
  ZovManagerI* m = c.getManager();
  ZovKSRConstraintI* made = m->getTrueConstraint();
  using D = ZovLaItvImplication::Decision;
  switch (ZovLaItvImplication::decide(o.getSubKind(), statusOf(a), statusOf(b), a == b)) {
    case D::Keep:
      (a->*PresenceRelations[o.getSubKind()])(b);
      break;
    case D::Holds:
      break;
    case D::Never:
      made = m->make<ZovKSRFalseConstraintI>(m);
      break;
    case D::MakeFirstPresent:
      made = ZovsMakeExecute(a, true);
      break;
    case D::MakeFirstAbsent:
      made = ZovsMakeExecute(a, false);
      break;
    case D::MakeSecondPresent:
      made = ZovsMakeExecute(b, true);
      break;
    case D::MakeSecondAbsent:
      made = ZovsMakeExecute(b, false);
      break;
  }
  if (made == m->getTrueConstraint())
    c.setConversion(&o, c.newConversion(ZovLaType_Constraint, made));
  else
    c.setConstraintConversion(&o, made);
}

// A segmented function is its own engine object (its users read it from the La object).
void keepSegmentedFunction(C&, O&) {}

// f(x) of a segmented function: the expression takes its own pieces from the function.
void convertSegmentedPiecewise(C& c, O& o) {
  O* function = arg(o, 1);
  if (function->getOpCode() != ZovLaOp_SegmentedFunction) {
    c.refuseObject(o);
    return;
  }
  c.setFloatExprConversion(&o, ZovKSRPiecewiseLinear(c.getFloatExpr(arg(o, 0)),
                                                     static_cast<ZovLaSegmentedFunction*>(function)->getFunction()));
}

// The scheduling records whose engine objects do not exist yet.
void refuseScheduling(C& c, O& o) { c.refuseObject(o); }

constexpr ZovLaCallConversionEntry schedConversionsEntries[] = {
    {ZovLaCatalogPos_intervalVar1, &convertIntervalVar},
    {ZovLaCatalogPos_startOf1, &convertIntervalTime},
    {ZovLaCatalogPos_endOf1, &convertIntervalTime},
    {ZovLaCatalogPos_sizeOf1, &convertIntervalTime},
    {ZovLaCatalogPos_lengthOf1, &convertIntervalTime},
    {ZovLaCatalogPos__startModulo1, &convertIntervalModulo},
    {ZovLaCatalogPos__endModulo1, &convertIntervalModulo},
    {ZovLaCatalogPos__sizeModulo1, &convertIntervalModulo},
    {ZovLaCatalogPos__lengthModulo1, &convertIntervalModulo},
    {ZovLaCatalogPos_presenceOf1, &convertPresence},
    {ZovLaCatalogPos_endBeforeEnd1, &convertPrecedence},
    {ZovLaCatalogPos_endBeforeStart1, &convertPrecedence},
    {ZovLaCatalogPos_endAtEnd1, &convertPrecedence},
    {ZovLaCatalogPos_endAtStart1, &convertPrecedence},
    {ZovLaCatalogPos_startBeforeEnd1, &convertPrecedence},
    {ZovLaCatalogPos_startBeforeStart1, &convertPrecedence},
    {ZovLaCatalogPos_startAtEnd1, &convertPrecedence},
    {ZovLaCatalogPos_startAtStart1, &convertPrecedence},
    {ZovLaCatalogPos__implies1, &convertImplication},
    {ZovLaCatalogPos__impliesNot1, &convertImplication},
    {ZovLaCatalogPos__equivalence1, &convertImplication},
    {ZovLaCatalogPos__opposite1, &convertImplication},
    {ZovLaCatalogPos__or1, &convertImplication},
    {ZovLaCatalogPos_segmentedFunction1, &keepSegmentedFunction},
    {ZovLaCatalogPos__piecewiseLinear1, &convertSegmentedPiecewise},
};

}  // namespace

void ZovLaConversion::noteLinkedVariable(C& c, const O& equality) {
  // Only an equality of the model itself ties; one inside another constraint may not hold.
  if (!equality.isAdded()) return;
  for (std::int64_t side = 0; side < 2; ++side) {
    const O* var = arg(equality, side);
    const O* attribute = arg(equality, 1 - side);
    if (var->getOpCode() != ZovLaOp_IntVar) continue;
    if (attribute->getOpCode() != ZovLaOp_IntervalExpr && attribute->getOpCode() != ZovLaOp_IntervalPresence) continue;
    ZovsIntervalVarI* interval = schedConversionsEngineInterval(c, arg(*attribute, 0));
    ZovKSRIntVarI* engine = c.getIntVar(var);
    if (interval && engine && c.getScheduler()) c.getScheduler()->addLinkedVariable(interval, engine);
    return;
  }
}

ZovLaConversion::EntryList ZovLaConversion::schedulingEntries() {
  return EntryList{schedConversionsEntries,
                   static_cast<std::int64_t>(sizeof(schedConversionsEntries) / sizeof(schedConversionsEntries[0]))};
}

ZovLaCallConversion ZovLaConversion::schedulingRefusal() { return &refuseScheduling; }
