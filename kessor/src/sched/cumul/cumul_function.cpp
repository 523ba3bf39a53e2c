/*
 * Reads the level of a cumulative resource back from its timetable, at a time or on a numbered
 * segment. The object registers with its resource and scheduler when built, and activate switches
 * on the algorithm the resource needs for it. Both readers find a cell, take its level through
 * levelOf and return it if the timetable is complete or the cell is fixed; otherwise they throw.
 * The reversible unsignedLevel_ decides which class a cell is cast to, so it must agree with the
 * timetable before a read.
 */
#include "zovp/sched/cumul_function.h"

#include <ostream>

#include "zovp/kernel/manager.h"
#include "zovp/sched/cap_timetable.h"
#include "zovp/sched/containers.h"
#include "zovp/sched/scheduler.h"
#include "zovp/sched/unsgn_timetable.h"

namespace {

constexpr const char* kCumulFunctionFile = "src/zovscumulfunctioni";
// The last engine time whose level can be read: the cell holding the horizon's end is the sentinel.
constexpr std::int64_t kLastReadable = ZovsTimeMax - 1;

}  // namespace

// raise throws a copy with the exact class, so a handler for that class catches it even when raise
// is called through a base.
#define ZOV_DEFINE_FUNCTION_EXCEPTION(Class) \
  Class::~Class() = default;                 \
  void Class::raise() const { throw Class(*this); }
ZOV_DEFINE_FUNCTION_EXCEPTION(KivsFunctionAccessorValue)
ZOV_DEFINE_FUNCTION_EXCEPTION(KivsFunctionSegment)
ZOV_DEFINE_FUNCTION_EXCEPTION(KivsFunctionSegmentValue)
#undef ZOV_DEFINE_FUNCTION_EXCEPTION

ZovsCumulFunctionI::ZovsCumulFunctionI(ZovsResourceI* resource) : ZovsFunctionI(resource) {
  resource->setCumulFunction(this);
  resource->getScheduler()->addCumulFunction(this);
}

ZovsCumulFunctionI::~ZovsCumulFunctionI() = default;

void ZovsCumulFunctionI::display(std::ostream& os) const { os << (getName() ? getName() : getClassText()); }

// The flag goes in before use, so it is already set when the algorithm is requested.
void ZovsCumulFunctionI::activate(bool signedNeeded) {
  ZovsResourceI* r = getResource();
  if (signedNeeded) r->setFlags(r->getFlags() | ZovsResourceI::SignedTimetable);
  r->use(0x2);
}

// The value is written only on a change, which avoids a needless reversible assignment;
// backtracking restores the earlier one.
void ZovsCumulFunctionI::markUnsignedLevel(bool on) {
  std::int64_t v = on ? 1 : 0;
  if (unsignedLevel_ != v) getResource()->getManager()->setReversible(unsignedLevel_, v);
}

void ZovsCumulFunctionI::invalidate() {
  if (ZovsTimetableI* tt = getTimetable()) tt->notifyChange();
}

// The cast is unchecked: unsignedLevel_ alone says which cell type the timetable holds.
std::int64_t ZovsCumulFunctionI::levelOf(const ZovsTTCell* cell) const {
  if (unsignedLevel_) return static_cast<const ZovsUnsgnTTCell*>(cell)->getCapacity();
  return static_cast<const ZovsCapTTCell*>(cell)->getMax();
}

bool ZovsCumulFunctionI::isFixed(const ZovsTTCell* cell) const {
  if (unsignedLevel_) return static_cast<const ZovsUnsgnTTCell*>(cell)->getSlack() == 0;
  const auto* c = static_cast<const ZovsCapTTCell*>(cell);
  return c->getMax() == c->getMin();
}

std::int64_t ZovsCumulFunctionI::getValue(std::int64_t t) {
  ZovsTimetableI* tt = getTimetable();
  if (!tt || t < ZovsTimeMin || t > kLastReadable)
    throw KivsFunctionAccessor("Abscissa not in function definition", this, ZovsDisplayFunctionObject, t,
                               kCumulFunctionFile, "ZovsCumulFunctionI::getValue", 1);
  tt->placeWalk(ZovsToInternal(t));
  const ZovsTTCell* cell = tt->walk();
  std::int64_t value = levelOf(cell);
  // On a complete timetable the level is returned even if the cell's own bounds still differ.
  if (tt->isComplete() || isFixed(cell)) return value;
  throw KivsFunctionAccessorValue("Function not fixed", this, ZovsDisplayFunctionObject, t, kCumulFunctionFile,
                                  "ZovsCumulFunctionI::getValue", 1);
}

std::int64_t ZovsCumulFunctionI::getSegmentValue(std::int64_t i) {
  ZovsTimetableI* tt = getTimetable();
  // Valid numbers run from 0 to the count less one: with three segments, 3 is refused.
  if (!tt || i < 0 || i >= tt->getSegmentCount())
    throw KivsFunctionSegment("Invalid function segment", this, ZovsDisplayFunctionObject, i, kCumulFunctionFile,
                              "ZovsCumulFunctionI::getSegmentValue", 1);
  tt->moveSegmentCursor(i);
  const ZovsTTCell* cell = tt->getSegmentCursorCell();
  std::int64_t value = levelOf(cell);
  if (tt->isComplete() || isFixed(cell)) return value;
  throw KivsFunctionSegmentValue("Function not fixed on segment", this, ZovsDisplayFunctionObject, i,
                                 kCumulFunctionFile, "ZovsCumulFunctionI::getSegmentValue", 1);
}
