#include "zovp/kernel/manager.h"
#include "zovp/sched/cap_timetable.h"
#include "zovp/sched/cumul_function.h"
#include "zovp/sched/scheduler.h"
#include "zovp/sched/seq_timetable.h"
#include "zovp/sched/unsgn_timetable.h"
#include "zovp/vars/int_expr.h"

// The timetable of a resource is chosen when its constraint is posted: a capacity timetable when
// the level can go down or must stay above a positive minimum (or when asked for), an unsigned
// one otherwise; a sequence's resource gets its sequence timetable when the algorithm choice is 0.
// The unsigned timetable takes every contribution as added, so it is chosen only once the
// contributions are closed: while they are open a subtracted one may still come, and the capacity
// timetable is the one that counts it with its sign (a closed set rejects any later contribution).
void ZovsPolyCumulTableConstraintI::createInner() {
  std::int64_t algorithm = resource_->getScheduler()->getTimetablingAlgorithm();
  if (algorithm == 0 && resource_->getSequence()) {
    makeInner(Sequence);
  } else if (algorithm > 1 || (resource_->getFlags() & ZovsResourceI::SignedTimetable) ||
             !resource_->getContributionDemandSet()->isClosed()) {
    makeInner(Capacity);
  } else {
    makeInner(Unsigned);
  }
}

void ZovsPolyCumulTableConstraintI::makeInner(Kind kind) {
  ZovsSchedulerI* s = resource_->getScheduler();
  ZovManagerI* m = s->getManager();
  std::int64_t v = resource_->getSequence() ? 1 : ZovsHorizon;
  ZovsTimetableI* tt;
  ZovsTimetableConstraintI* ct;
  if (kind == Sequence) {
    ct = ZovsMakeSeqTimetable(resource_, tt);
  } else if (kind == Capacity) {
    ZovsTTCellAllocator* cells = s->getCapCellAllocator();
    tt = m->make<ZovsCapTimetableI>(cells, cells->getCell(nullptr, 0), 0, v);
    ct = m->make<ZovsCapTimetableConstraintI>(resource_);
  } else {
    ZovsTTCellAllocator* cells = s->getUnsgnCellAllocator();
    tt = m->make<ZovsUnsgnTimetableI>(cells, cells->getCell(nullptr, 0), v);
    ct = m->make<ZovsUnsgnTimetableConstraintI>(resource_);
  }
  if (ZovsFunctionI* function = resource_->getCumulFunction()) {
    function->setTimetable(ct, tt);
    static_cast<ZovsCumulFunctionI*>(function)->markUnsignedLevel(kind == Unsigned);
  }
  tt->setConstraint(ct);
  tt->setResource(resource_);
  ct->setTimetable(tt);
  m->setReversible(kind_, std::int64_t{kind});
  m->setReversible(inner_, static_cast<ZovsResourceGlobalConstraintI*>(ct));
  m->setReversible(timetable_, tt);
}

// The unsigned timetable bounds the level from above only. A level range that needs a positive
// level, added after it was chosen, hands the resource over to a capacity timetable, posted over
// every demand there (this one among them). The unsigned timetable is left as it stands: with the
// contributions closed and all added then, the level it requires stays a part of the real one.
void ZovsPolyCumulTableConstraintI::handOverToCapacity() {
  makeInner(Capacity);
  inner_->post();
}

void ZovsPolyCumulTableConstraintI::onDemandAdded(ZovsDemandI* d) {
  const ZovsIntervalVarI* x = d->getInterval();
  if (kind_ == Unsigned && d->isActive() && d->isConstraint() && !x->isAbsent() && x->getLengthMax() > 0 &&
      d->getValueMin() > 0) {
    handOverToCapacity();
    return;
  }
  ZovsPolyGlobalConstraintI::onDemandAdded(d);
}

// A fixed-time demand registered after posting goes to the timetable in use, which writes it as
// one there at posting; a fixed level range needing a positive level (its minimum, or the largest
// value of its lower bound expression) hands an unsigned timetable over as above.
void ZovsPolyCumulTableConstraintI::onConstDemandAdded(ZovsConstDemandI* f) {
  if (!inner_ || !f->isActive()) return;
  if (kind_ == Unsigned && f->isConstraint()) {
    const ZovsConstDemandI::Bounds* bounds = f->getBounds();
    std::int64_t required = bounds && bounds->low ? bounds->low->getMax() : f->getValueMin();
    if (required > 0) {
      handOverToCapacity();
      return;
    }
  }
  inner_->onConstDemandAdded(f);
}
