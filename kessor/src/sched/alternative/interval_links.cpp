// The interval's side of the objects that tie it to other intervals: after the temporal network, a
// presence decision reaches its span groups and alternatives, then a bound change does.
#include "zovp/sched/alternative.h"
#include "zovp/sched/interval_var.h"
#include "zovp/sched/span.h"

void ZovsIntervalVarI::propagateToLinkedItems() {
  if ((status_ & StatusEvent) && isStatusFixed()) {
    if (spans_) ZovsSpanGroup::presenceFixed(this);
    if (alternatives_) ZovsIntervalAltLinks::onPresenceChanged(this);
  }
  if (isAbsent() || !(change_ & BoundsChanged)) return;
  if (spans_) ZovsSpanGroup::boundsChanged(this);
  if (alternatives_ && !isAbsent()) ZovsIntervalAltLinks::onBoundsChanged(this);
}
