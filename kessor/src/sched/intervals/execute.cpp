/*
 * Forces an interval to be present, or ties its presence to a 0/1 variable. propagate() is the
 * unconditional form; reifyWith() either settles the link at once or installs two demons, one for
 * each direction.
 */
#include "zovp/sched/execute.h"

#include <ostream>

#include "zovp/kernel/manager.h"
#include "zovp/sched/interval_var.h"
#include "zovp/vars/int_var.h"

namespace {
// Presence and its 0/1 variable, each way: (presence to variable) when the status became fixed,
// (variable to presence) when the variable did.
class ZovsPresenceLinkDemonI : public ZovKSRDemonI {
public:
  ZovsPresenceLinkDemonI(ZovManagerI* manager, ZovsIntervalVarI* interval, ZovKSRIntVarI* b, bool toVariable)
      : ZovKSRDemonI(manager), interval_(interval), b_(b), toVariable_(toVariable) {}
  // Each demon acts only when its own source is fixed, and any nonzero value of the variable
  // counts as present.
  void propagate() override {
    if (toVariable_) {
      if (interval_->isStatusFixed()) b_->setValue(interval_->isPresent() ? 1 : 0);
    } else if (b_->isFixed()) {
      interval_->setPresence(b_->getValue() != 0, 10, 8);
    }
  }
  void display(std::ostream& os) const override { os << "ZovsPresenceLinkDemon"; }

private:
  ZovsIntervalVarI* interval_;
  ZovKSRIntVarI* b_;
  bool toVariable_;
};
}  // namespace

void ZovsExecuteI::propagate() { interval_->setPresence(true, 10, 8); }

void ZovsExecuteI::display(std::ostream& os) const {
  os << "ZovExecute(";
  if (interval_->getName())
    os << interval_->getName();
  else
    interval_->display(os);
  os << ")";
}

void ZovsExecuteI::reifyWith(ZovKSRIntVarI* b) {
  // If one side is already fixed, the other takes its value now and no demon is needed, since
  // there is nothing left to wait for.
  if (interval_->isStatusFixed()) {
    b->setValue(interval_->isPresent() ? 1 : 0);
    return;
  }
  if (b->isFixed()) {
    interval_->setPresence(b->getValue() != 0, 10, 8);
    return;
  }
  interval_->whenStatus(manager_->make<ZovsPresenceLinkDemonI>(manager_, interval_, b, true));
  b->whenValue(manager_->make<ZovsPresenceLinkDemonI>(manager_, interval_, b, false));
}
