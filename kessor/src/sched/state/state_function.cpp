// The state function object: its construction with its timetable, constraint and transition
// object, its done mark, the read accessors of a fixed function, the decisions of the search and the
// displays of the state objects.
#include "zovp/sched/state_function.h"

#include <ostream>

#include "zovp/kernel/manager.h"
#include "zovp/sched/cumul_function.h"
#include "zovp/sched/sched_exceptions.h"
#include "zovp/sched/scheduler.h"
#include "zovp/sched/transition_time.h"

namespace {

// Handed to the accessor exceptions below as their file name.
constexpr const char* kStateFunctionFile = "src/zovsstatetimetablei";

using Cell = ZovsStateTTCell;

}  // namespace

// Builds the timetable and its constraint, registers them with the resource and the scheduler,
// then links the two to each other. matrix may be null, which leaves the function without
// transitions.
ZovsStateFunctionI::ZovsStateFunctionI(ZovsResourceI* resource, ZovTransitionMatrixI* matrix, int mode)
    : ZovsFunctionI(resource) {
  ZovsSchedulerI* s = resource->getScheduler();
  ZovManagerI* m = resource->getManager();
  ZovsTTCellAllocator* cells = s->getStateCellAllocator();
  auto* tt = m->make<ZovsStateTimetableI>(cells, cells->getCell(nullptr, 0));
  auto* ct = m->make<ZovsStateTimetableConstraintI>(resource);
  resource->setStateFunction(this);
  resource->setStateTimetableCt(ct);
  s->addStateFunction(this);
  setTimetable(ct, tt);
  tt->setConstraint(ct);
  tt->setResource(resource);
  ct->setTimetable(tt);
  if (matrix) {
    auto* transition = m->make<ZovsStateTransitionTimeI>(s, matrix, mode);
    transition->computeTables();
    // The distance is read after the tables are computed. If it is not above 0, neither the
    // resource nor the timetable is given the transition object.
    if (transition->getMaxDistance() > 0) {
      resource->setTransitionTime(transition, false);
      tt->setTransition(transition, s);
    }
  }
}

void ZovsStateFunctionI::display(std::ostream& os) const { os << (getName() ? getName() : getClassText()); }

void ZovsStateFunctionI::activate() { getResource()->use(0x1); }

// The mark is trailed, so backtracking clears it together with the scheduler's count. The early
// return keeps a function from being counted twice on one branch.
void ZovsStateFunctionI::markDone() {
  if (done_) return;
  getResource()->getManager()->setReversible(done_, std::int64_t{1});
  getResource()->getScheduler()->noteStateFunctionDone();
}

// Reads the state at external time t, which must lie in -ZovsHorizon .. ZovsHorizon - 1. A cell
// with no required state answers -1; a required one must be down to a single value, otherwise an
// exception is thrown.
std::int64_t ZovsStateFunctionI::getValue(std::int64_t t) {
  ZovsStateTimetableI* tt = getStateTimetable();
  if (!tt || t < -ZovsHorizon || t > ZovsHorizon - 1)
    throw KivsFunctionAccessor("Abscissa not in function definition", this, ZovsDisplayFunctionObject, t,
                               kStateFunctionFile, "ZovsStateFunctionI::getValue", 1);
  // The timetable's walk position moves to the cell of t, so a read has a side effect.
  tt->placeWalk(ZovsStateTimetableI::toInternal(t));
  const Cell* c = ZovsStateTimetableI::cell(tt->walk());
  if (!c->isRequired()) return -1;
  if (c->isRanged() && c->stateMin == c->stateMax) return c->stateMin;
  throw KivsFunctionAccessorValue("Function not fixed", this, ZovsDisplayFunctionObject, t, kStateFunctionFile,
                                  "ZovsStateFunctionI::getValue", 1);
}

// Segments are numbered from 0, and each cell counts as one, whether or not it has a state.
std::int64_t ZovsStateFunctionI::getSegmentValue(std::int64_t i) {
  ZovsStateTimetableI* tt = getStateTimetable();
  // The segment count is built on demand, so this has to come before i is compared with it.
  if (tt) tt->prepareAccess();
  if (!tt || i < 0 || i >= tt->getSegmentCount())
    throw KivsFunctionSegment("Invalid function segment", this, ZovsDisplayFunctionObject, i, kStateFunctionFile,
                              "ZovsStateFunctionI::getSegmentValue", 1);
  tt->moveSegmentCursor(i);
  const Cell* c = ZovsStateTimetableI::cell(tt->getSegmentCursorCell());
  if (!c->isRequired()) return -1;
  if (c->isRanged() && c->stateMin == c->stateMax) return c->stateMin;
  throw KivsFunctionSegmentValue("Function not fixed on segment", this, ZovsDisplayFunctionObject, i,
                                 kStateFunctionFile, "ZovsStateFunctionI::getSegmentValue", 1);
}

// The setters here pass a and b straight on as inclusive internal positions, unlike getValue,
// which converts an external time.
void ZovsStateFunctionI::setNoState(std::int64_t a, std::int64_t b) {
  getStateTimetable()->setNoState(a, b, true, true);
}
// The 0 and INT64_MAX put no bound on the segment's length, and the two false values leave both of
// its ends free.
void ZovsStateFunctionI::setConstant(std::int64_t a, std::int64_t b) {
  getStateTimetable()->requireConstant(a, b, false, false, 0, INT64_MAX, true, true);
}
// The segment must start at a, so a required segment that began before a is a conflict in
// requireConstant.
void ZovsStateFunctionI::setConstantStartAligned(std::int64_t a, std::int64_t b) {
  getStateTimetable()->requireConstant(a, b, true, false, 0, INT64_MAX, true, true);
}
void ZovsStateFunctionI::setConstantEndAligned(std::int64_t a, std::int64_t b) {
  getStateTimetable()->requireConstant(a, b, false, true, 0, INT64_MAX, true, true);
}
// The single-value range v .. v is required, so a stateless cell in a .. b is a conflict.
void ZovsStateFunctionI::setState(std::int64_t a, std::int64_t b, std::int64_t v) {
  getStateTimetable()->restrictStates(a, b, v, v, true, true, true);
}
// The bound is strict: v = 3 requires a state of at least 4.
void ZovsStateFunctionI::setStateAbove(std::int64_t a, std::int64_t b, std::int64_t v) {
  getStateTimetable()->restrictStates(a, b, v + 1, INT64_MAX, true, true, true);
}

// ---------------------------------------------------------------------------------------------
// Decisions of the search on state functions: through the scheduler's decision applier, the
// window passed as the decision's other object.

std::int64_t ZovsSchedulerI::applyFunctionDecision(void* function, std::int32_t kind, std::int64_t first,
                                                   std::int64_t second, std::int64_t value) {
  // A kind outside the state decisions is handed back unchanged, with nothing applied.
  if (kind < ZovsDecideNoState || kind > ZovsDecideStateAbove) return kind;
  // The array ends with this call, so the applier can use the pointer only while it runs.
  std::int64_t window[2] = {first, second};
  return applyDecision(kind, function, window, value);
}

// ---------------------------------------------------------------------------------------------
// Displays

void ZovsStateTTCell::display(std::ostream& os) const {
  displayTimes(os);
  if (isNoState()) os << ":noState";
  os << ":range:";
  if (isRanged()) {
    ZovsPrintSymbolic(os, stateMin);
    if (stateMax != stateMin) {
      os << "..";
      ZovsPrintSymbolic(os, stateMax);
    }
  } else {
    os << "not";
  }
  os << ":align:";
  // A required cell prints adjust: followed by its fixed ends or by no; an unrequired cell prints
  // just no.
  if (isRequired()) {
    os << "adjust:";
    if (isStartAligned()) os << ":start:fix";
    if (isEndAligned()) os << ":end:fix";
    if (!isStartAligned() && !isEndAligned()) os << "no";
  } else {
    os << "no";
  }
}

void ZovsStateTimetableI::display(std::ostream& os) const { os << "ZovsStateTimetableI[]"; }
