/*
 * Keeps a growing list of elements that can be started and closed, and tells a listener which of
 * them are accepted or rejected. add(), requestInit() and requestClose() record their change and
 * queue the handler when needed; propagate() then makes the listener calls. Requests that reach an
 * initialised set during a pass are parked in the scheduler, and propagate() replays them at its
 * end. Elements at indexes below limit_ are accepted and the others rejected, while processed_
 * tells how far earlier passes went.
 */
#include "zovp/sched/open_set.h"

#include <algorithm>
#include <ostream>

#include "zovp/kernel/manager.h"
#include "zovp/sched/scheduler.h"

ZovsOpenSetInterface::~ZovsOpenSetInterface() = default;
void ZovsOpenSetInterface::onAdd(ZovsOpenSetI*, void*) {}
void ZovsOpenSetInterface::accept(ZovsOpenSetI*, void*) {}
void ZovsOpenSetInterface::reject(ZovsOpenSetI*, void*) {}
void ZovsOpenSetInterface::onClose(ZovsOpenSetI*) {}
void ZovsOpenSetInterface::onInit(ZovsOpenSetI*) {}
void ZovsOpenSetInterface::reserved(ZovsOpenSetI*) {}

ZovsOpenSetEventHandlerI::ZovsOpenSetEventHandlerI(ZovManagerI* manager, ZovsOpenSetI* set)
    : ZovKSREventHandlerI(manager, set), set_(set) {}

void ZovsOpenSetEventHandlerI::processEvents() {
  // Processing has to be set before propagate() runs, because add() and the requests made from
  // listener callbacks look at the state to decide whether to park.
  state_ = Touched | Processing;
  set_->propagate();
}

void ZovsOpenSetEventHandlerI::display(std::ostream& os) const {
  os << "ZovsOpenSetEventHandlerI<";
  set_->display(os);
  os << ">";
}

ZovsOpenSetI::ZovsOpenSetI(ZovsSchedulerI* scheduler, ZovsOpenSetInterface* interface, std::int64_t capacity)
    : ZovKSRExprI(scheduler->getManager()),
      handler_(scheduler->getManager(), this),
      interface_(interface),
      scheduler_(scheduler) {
  elements_.init(manager_, std::max<std::int64_t>(capacity, 1));
}

std::int64_t ZovsOpenSetI::getTypeInfo() const { return ZovTypeIndexOf<ZovsOpenSetI>(); }

bool ZovsOpenSetI::contains(const void* element) const {
  // Compares addresses. Rejected elements remain stored and are found too; elements still parked
  // in the scheduler are not.
  for (std::int64_t i = 0; i < elements_.size(); ++i)
    if (elements_[i] == element) return true;
  return false;
}

void ZovsOpenSetI::setFlags(std::uint64_t f) {
  if (f != flags_) manager_->setReversible(flags_, f);
}

// processed_ is written without being saved, so it can be too high once elements_ has shrunk. If
// it is 5 and the stack is back at 3, an add lowers it to 3, and propagate() treats index 3 as
// new.
void ZovsOpenSetI::lowerProcessed(std::int64_t bound) { processed_ = std::min(processed_, bound); }

void ZovsOpenSetI::queue() {
  if (queueState() != ZovKSREventHandlerI::Queued) handler_.push();
}

void ZovsOpenSetI::handOver(std::uint64_t bits, bool clear) {
  // clear is true for the first request parked in a pass: old mark bits are dropped, and
  // PendingNarrowing tells propagate() that there is work to replay. Later requests of that pass
  // just add their bits.
  if (clear) scheduler_->setOpenSetMark(0);
  scheduler_->setOpenSetMark(scheduler_->getOpenSetMark() | bits);
  if (clear) handler_.setState(ZovKSREventHandlerI::Touched | ZovKSREventHandlerI::PendingNarrowing);
}

void ZovsOpenSetI::add(void* element) {
  std::int64_t state = queueState();
  if (!isInitialised() || state <= ZovKSREventHandlerI::Queued) {
    std::int64_t before = elements_.size();
    elements_.push(manager_, element);
    lowerProcessed(std::min(before, limit_));
    if (isInitialised()) queue();
  } else if (state == ZovKSREventHandlerI::PendingNarrowing) {
    scheduler_->pushOpenSet(element, false);
  } else {
    scheduler_->pushOpenSet(element, true);
    handler_.setState(ZovKSREventHandlerI::Touched | ZovKSREventHandlerI::PendingNarrowing);
  }
  if (interface_) interface_->onAdd(this, element);
}

void ZovsOpenSetI::requestInit() {
  if (flags_ & (InitPending | Initialised)) return;
  std::int64_t state = queueState();
  if (state <= ZovKSREventHandlerI::Queued) {
    // The elements stored so far are accepted by the initialisation itself, before onInit.
    processed_ = elements_.size();
    setFlags(flags_ | InitPending);
    queue();
  } else {
    handOver(ModificationInit, state == ZovKSREventHandlerI::Processing);
  }
}

void ZovsOpenSetI::requestClose() {
  if (flags_ & (Closed | ClosePending)) return;
  std::int64_t state = queueState();
  if (!isInitialised() || state <= ZovKSREventHandlerI::Queued) {
    lowerProcessed(std::min(elements_.size(), limit_));
    setFlags(flags_ | ClosePending);
    if (isInitialised()) queue();
  } else {
    handOver(ModificationClose, state == ZovKSREventHandlerI::Processing);
  }
}

void ZovsOpenSetI::close() {
  if (elements_.size() >= limit_) return;
  // Fixing the limit here makes elements added later fall beyond it and be rejected.
  // requestClose() alone leaves the limit to propagate(), so elements added before that pass still
  // get in.
  manager_->setReversible(limit_, elements_.size());
  requestClose();
}

void ZovsOpenSetI::propagate() {
  // The handler was in process already when the parked work began: the state tells.
  bool modified = (handler_.getState() & 3) == ZovKSREventHandlerI::PendingNarrowing;
  // The bounds are read once, so a callback that calls close() does not shift the loops below. On
  // an initialised set with processed_ 2, n 6 and limit_ 4, indexes 4 and 5 are rejected, then 2
  // and 3 accepted.
  std::int64_t n = elements_.size(), i = std::min(processed_, n), e = limit_;
  // Saved once here, since both flag changes below are plain assignments.
  if (flags_ & (ClosePending | InitPending)) manager_->saveValue(&flags_);
  processed_ = n;
  for (std::int64_t k = std::max(i, e); k < n; ++k)
    if (interface_) interface_->reject(this, elements_[k]);
  if (flags_ & InitPending) {
    // With three elements at requestInit() and two added since, indexes 0 to 2 are accepted here,
    // then onInit is called, and 3 and 4 follow in the next block.
    for (std::int64_t k = 0; k < std::min(i, e); ++k)
      if (interface_) interface_->accept(this, elements_[k]);
    flags_ = (flags_ & ~static_cast<std::uint64_t>(InitPending)) | Initialised;
    if (interface_) interface_->onInit(this);
  }
  if (flags_ & Initialised) {
    for (std::int64_t k = i; k < std::min(n, e); ++k)
      if (interface_) interface_->accept(this, elements_[k]);
    if (flags_ & ClosePending) {
      if (n < limit_) manager_->setReversible(limit_, n);
      flags_ = (flags_ & ~static_cast<std::uint64_t>(ClosePending)) | Closed;
      if (interface_) interface_->onClose(this);
    }
  }
  modified = modified || (handler_.getState() & 3) == ZovKSREventHandlerI::PendingNarrowing;
  // The handler must be idle again before the replay, or add() would park the elements once more
  // in the list being read.
  handler_.setState(handler_.getState() & ZovKSREventHandlerI::Touched);
  if (!modified) return;
  // The work parked while the set propagated is replayed now.
  std::uint64_t mark = scheduler_->getOpenSetMark();
  std::int64_t parked = scheduler_->getOpenSetCount();
  scheduler_->setOpenSetMark(0);
  for (std::int64_t k = 0; k < parked; ++k) add(scheduler_->getOpenSetItem(k));
  if ((mark & ModificationInit) && !(flags_ & (Initialised | InitPending))) requestInit();
  if (mark & ModificationClose) requestClose();
}

void ZovsOpenSetI::display(std::ostream& os) const {
  if (name_) {
    os << name_->name << "< add size=";
  } else {
    os << "ZovsOpenSetI<size=";
  }
  os << std::min(elements_.size(), limit_);
  if (!isInitialised()) os << ", Not Init";
  if (flags_ & (Closed | ClosePending)) {
    os << ", closed";
  } else {
    os << ", open";
    // Can be seen when close() has fixed the limit while its ClosePending is still parked in the
    // scheduler.
    if (elements_.size() >= limit_) os << ", no acceptation";
  }
  os << ">";
}

void ZovsOpenSetI::displayState(std::ostream& os) const {
  display(os);
  std::int64_t state = handler_.getState() & 3;
  if (state == 0) return;
  os << (state == ZovKSREventHandlerI::Queued ? "<In Queue: " : "<In Process: ");
  if (flags_ & InitPending) os << ", Delta Init, ";
  if (flags_ & ClosePending) os << ", Delta Open";
  if (isInitialised()) {
    std::int64_t top = std::min(elements_.size(), limit_);
    if (top - processed_ > 0) os << ", accept size=" << top - processed_;
  }
  std::int64_t beyond = elements_.size() - std::max(processed_, limit_);
  if (beyond > 0) os << ", reject size=" << beyond;
  if (state == ZovKSREventHandlerI::PendingNarrowing) {
    os << "<Modif: ";
    if (scheduler_->getOpenSetMark() & ModificationInit) os << " Init closure ";
    if (scheduler_->getOpenSetCount() > 0) os << " addition=" << scheduler_->getOpenSetCount();
    os << ">";
  }
}
