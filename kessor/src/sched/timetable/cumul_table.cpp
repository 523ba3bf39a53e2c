#include "zovp/kernel/manager.h"
#include "zovp/sched/cap_timetable.h"
#include "zovp/sched/cumul_function.h"
#include "zovp/sched/scheduler.h"
#include "zovp/sched/seq_timetable.h"
#include "zovp/sched/unsgn_timetable.h"

// The timetable of a resource is chosen when its constraint is posted: a capacity timetable when
// the level can go down or must stay above a positive minimum (or when asked for), an unsigned
// one otherwise; a sequence's resource gets its sequence timetable when the algorithm choice is 0.
void ZovsPolyCumulTableConstraintI::createInner() {
  ZovsSchedulerI* s = resource_->getScheduler();
  ZovManagerI* m = s->getManager();
  std::int64_t algorithm = s->getTimetablingAlgorithm();
  std::int64_t v = resource_->getSequence() ? 1 : ZovsHorizon;
  ZovsTimetableI* tt;
  ZovsTimetableConstraintI* ct;
  std::int64_t kind;
  if (algorithm == 0 && resource_->getSequence()) {
    ct = ZovsMakeSeqTimetable(resource_, tt);
    kind = Sequence;
  } else if (algorithm > 1 || (resource_->getFlags() & ZovsResourceI::SignedTimetable)) {
    ZovsTTCellAllocator* cells = s->getCapCellAllocator();
    tt = m->make<ZovsCapTimetableI>(cells, cells->getCell(nullptr, 0), 0, v);
    ct = m->make<ZovsCapTimetableConstraintI>(resource_);
    kind = Capacity;
  } else {
    ZovsTTCellAllocator* cells = s->getUnsgnCellAllocator();
    tt = m->make<ZovsUnsgnTimetableI>(cells, cells->getCell(nullptr, 0), v);
    ct = m->make<ZovsUnsgnTimetableConstraintI>(resource_);
    kind = Unsigned;
  }
  if (ZovsFunctionI* function = resource_->getCumulFunction()) {
    function->setTimetable(ct, tt);
    if (kind == Unsigned) static_cast<ZovsCumulFunctionI*>(function)->markUnsignedLevel();
  }
  tt->setConstraint(ct);
  tt->setResource(resource_);
  ct->setTimetable(tt);
  m->setReversible(kind_, kind);
  m->setReversible(inner_, static_cast<ZovsResourceGlobalConstraintI*>(ct));
  timetable_ = tt;
}
