/*
 * Hands a change's objects to a visitor, each object's flag choosing between the two visit calls;
 * passing the change on to a receiver does nothing.
 */
#include "kiv/scheduling/sched_change.h"

KIV_RTTI_DEFINE(KivSchedChange, KivChange)
KIV_CHANGE_HOOK_DEFINE(KivSchedChange)

KivSchedChange::~KivSchedChange() = default;

KivSchedChangeVisitor::~KivSchedChangeVisitor() = default;

void KivSchedChange::visitObjects(void* argument, KivSchedChangeVisitor* visitor) const {
  // The first null ends the walk, so objects must fill the slots from 0 without gaps.
  for (int i = 0; i < 3 && objects_[i] != nullptr; ++i) {
    if (flags_[i] != 0)
      visitor->visitFlagged(argument, objects_[i]);
    else
      visitor->visitPlain(argument, objects_[i]);
  }
}

void KivSchedChange::forwardTo(KivEnvI*, KivExtractableI*, KivChangeReceiver*) {}
