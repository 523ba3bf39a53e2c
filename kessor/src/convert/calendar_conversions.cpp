// Conversion of the calendar calls: step functions and interval arrays are their own engine
// objects (their users read them from the La object), and the forbidden start, end and extent
// windows of an interval go to its calendar; the overlap length of two intervals, or of an
// interval and a fixed range; a segmented function evaluated at an interval's start, end, length
// or size.
#include "convert/conversion_support.h"
#include "zovp/kernel/constraint.h"
#include "zovp/kernel/manager.h"
#include "zovp/la/la_scheduling.h"
#include "zovp/sched/calendar.h"
#include "zovp/sched/functions.h"
#include "zovp/sched/interval_float_eval.h"
#include "zovp/sched/interval_var.h"
#include "zovp/sched/overlap_length.h"
#include "zovp/sched/scheduler.h"

namespace {

using namespace ZovLaConversion;

void keepFunctionObject(C&, O&) {}

// The calendar's setters by sub-kind: start, end, extent.
using WindowSetter = void (ZovsCalendarExtI::*)(const ZovsIntervalArrayI*);
constexpr WindowSetter WindowSetters[] = {&ZovsCalendarExtI::setForbidStart, &ZovsCalendarExtI::setForbidEnd,
                                          &ZovsCalendarExtI::setForbidExtent};

void storeWindows(C& c, O& o, const ZovsIntervalArrayI* windows) {
  auto* interval = static_cast<ZovsIntervalVarI*>(c.getDirect(arg(o, 0)));
  const int kind = o.getSubKind();
  if (kind < 0 || kind > 2) {
    c.refuseObject(o);
    return;
  }
  if (!interval->isAbsent() && windows && windows->getCount() > 0)
    (interval->getCalendarExt()->*WindowSetters[kind])(windows);
  // The windows act through the calendar: the recorded constraint is the manager's true one.
  c.setConversion(&o, c.newConversion(ZovLaType_Constraint, c.getManager()->getTrueConstraint()));
}

// Over an interval array: its windows.
void convertForbiddenArray(C& c, O& o) {
  O* array = arg(o, 1);
  if (array->getOpCode() != ZovLaOp_IntervalArray) {
    c.refuseObject(o);
    return;
  }
  storeWindows(c, o, static_cast<ZovLaIntervalArray*>(array)->getFunction());
}

// Over a step function: the windows where it is 0.
void convertForbiddenFunction(C& c, O& o) {
  O* function = arg(o, 1);
  if (function->getOpCode() != ZovLaOp_StepFunction) {
    c.refuseObject(o);
    return;
  }
  ZovsSchedulerI* scheduler = c.prepareScheduler();
  storeWindows(c, o, scheduler->getBreaks(static_cast<ZovLaStepFunction*>(function)->getFunction()));
}

ZovsIntervalVarI* calendarConversionsEngineInterval(C& c, const O* interval) {
  return static_cast<ZovsIntervalVarI*>(c.getDirect(interval));
}

void convertOverlapLength(C& c, O& o) {
  auto& e = static_cast<ZovLaOverlapLength&>(o);
  ZovManagerI* m = c.getManager();
  ZovsIntervalVarI* a = calendarConversionsEngineInterval(c, arg(o, 0));
  ZovsOverlapLengthExpI* made =
      o.getArgumentCount() > 1
          ? m->make<ZovsOverlapLengthExpI>(a, calendarConversionsEngineInterval(c, arg(o, 1)), e.getAbsentValue())
          : m->make<ZovsOverlapLengthExpI>(a, e.getStart(), e.getEnd(), e.getAbsentValue());
  c.setIntExprConversion(&o, made);
}

// Kind 0 start, 1 end, 2 length, 3 size.
template <int Kind>
void convertFloatEval(C& c, O& o) {
  O* function = arg(o, 1);
  if (function->getOpCode() != ZovLaOp_SegmentedFunction) c.refuseObject(o);
  c.setFloatExprConversion(&o, ZovsMakeIntervalFloatEval(Kind, calendarConversionsEngineInterval(c, arg(o, 0)),
                                                         static_cast<ZovLaSegmentedFunction*>(function)->getFunction(),
                                                         static_cast<ZovLaIntervalEval&>(o).getAbsentValue()));
}

constexpr ZovLaCallConversionEntry calendarConversionsEntries[] = {
    {ZovLaCatalogPos_stepFunction1, &keepFunctionObject},
    {ZovLaCatalogPos__intervalArray1, &keepFunctionObject},
    {ZovLaCatalogPos_forbidStart1, &convertForbiddenFunction},
    {ZovLaCatalogPos_forbidEnd1, &convertForbiddenFunction},
    {ZovLaCatalogPos_forbidExtent1, &convertForbiddenFunction},
    {ZovLaCatalogPos__forbidStart1, &convertForbiddenArray},
    {ZovLaCatalogPos__forbidEnd1, &convertForbiddenArray},
    {ZovLaCatalogPos__forbidExtent1, &convertForbiddenArray},
    {ZovLaCatalogPos_overlapLength1, &convertOverlapLength},
    {ZovLaCatalogPos_overlapLength2, &convertOverlapLength},
    {ZovLaCatalogPos_startEval1, &convertFloatEval<0>},
    {ZovLaCatalogPos_endEval1, &convertFloatEval<1>},
    {ZovLaCatalogPos_lengthEval1, &convertFloatEval<2>},
    {ZovLaCatalogPos_sizeEval1, &convertFloatEval<3>},
};

}  // namespace

ZovLaConversion::EntryList ZovLaConversion::calendarEntries() {
  return EntryList{calendarConversionsEntries, static_cast<std::int64_t>(sizeof(calendarConversionsEntries) /
                                                                         sizeof(calendarConversionsEntries[0]))};
}
