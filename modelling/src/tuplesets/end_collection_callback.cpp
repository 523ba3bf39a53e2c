/*
 * Keeps one end-collection callback per environment, in a slot of that environment, and forwards
 * object additions and removals to it. Register fills the slot, the destructor empties it, and the
 * two free functions look it up on each call, doing nothing when no callback is set or the
 * environment is ending.
 */
#include "kiv/end_collection_callback.h"

#include "kiv/env.h"
#include "kiv/exception.h"

KIV_RTTI_DEFINE(KivEndCollectionCallbackI, KivDestroyableI)

KivEndCollectionCallbackI::~KivEndCollectionCallbackI() {
  // The slot is cleared only if it still holds this object, so destroying an unregistered callback
  // leaves the registered one in place.
  if (env_ && env_->getEndCollectionCallback() == this) env_->setSlot(KivEnvSlotEndCollectionCallback, nullptr);
}

void KivEndCollectionCallbackI::Register(KivEndCollectionCallbackI* callback) {
  if (!callback) throw KivWrongUsage("KivEndCollectionCallbackI::Register : null callback");
  KivEnvI* env = callback->getEnv();
  KivEndCollectionCallbackI* current = env->getEndCollectionCallback();
  if (current == callback) return;
  if (current) throw KivWrongUsage("KivEndCollectionCallbackI::Register : callback is already set");
  env->setSlot(KivEnvSlotEndCollectionCallback, callback);
}

void KivAddCollectionReference(KivEnvI* env, KivRttiEnvObjectI* object) {
  if (!object || !env || env->isEnding()) return;
  if (KivEndCollectionCallbackI* callback = env->getEndCollectionCallback()) callback->addReference(object);
}

void KivRemoveCollectionReference(KivEnvI* env, KivRttiEnvObjectI* object) {
  if (!object || !env || env->isEnding()) return;
  if (KivEndCollectionCallbackI* callback = env->getEndCollectionCallback()) callback->removeReference(object);
}
