/*
 * Deletes modelling objects one by one on behalf of an environment, and puts that deletion in
 * place for the length of a scope. Requests for an array or a single object all end in
 * deleteExtractable, while the notification and hook members do nothing. KivSorvoExtractionScope
 * installs this deleter where the environment has none and takes out only what it installed.
 */
#include "kiv/sorvo_deleter.h"

#include "kiv/env.h"
#include "kiv/extractable.h"

KIV_RTTI_DEFINE(SvoEmptyDeleterI, KivNotifiedPlugIn)

SvoEmptyDeleterI::SvoEmptyDeleterI(KivEnvI* env, void* argument)
    : KivBaseDeleterI(env), env2_(env), argument_(argument) {}

SvoEmptyDeleterI::~SvoEmptyDeleterI() = default;

void SvoEmptyDeleterI::notify(KivChange*, KivExtractableI*) {}
void SvoEmptyDeleterI::deleterHook1() {}
void SvoEmptyDeleterI::extractableAdded(KivExtractableI*) {}
void SvoEmptyDeleterI::extractableRemoved(KivExtractableI*, KivInt) {}
void SvoEmptyDeleterI::deleterHook4() {}

void SvoEmptyDeleterI::deleteExtractables(const KivExtractableArray& array, KivBool keep) {
  if (array.isEmpty()) return;
  KivInt n = array.getSize();
  for (KivInt i = 0; i < n; ++i) deleteExtractable(array.getPointer(i), keep);
}

void SvoEmptyDeleterI::deleteExtractable(KivExtractableI* extractable, KivBool keep) {
  if (extractable == nullptr) return;
  // The id is given back while the object still exists, since releaseId takes the object itself. A
  // nonzero keep stops after this step.
  if (extractable->getId() >= 0) env2_->releaseId(extractable);
  if (keep == 0) delete extractable;
}

void SvoEmptyDeleterI::deleterOperation1(KivExtractableI* extractable, KivBool keep) {
  deleteExtractable(extractable, keep);
}
bool SvoEmptyDeleterI::deleterOperation2() { return false; }
bool SvoEmptyDeleterI::deleterOperation3() { return false; }
bool SvoEmptyDeleterI::deleterOperation4() { return false; }
bool SvoEmptyDeleterI::deleterOperation5() { return false; }

KivSorvoExtractionScope::KivSorvoExtractionScope(KivEnvI* env) : env_(env) {
  // A scope that finds a deleter leaves it alone at both ends, so an inner scope cannot remove the
  // outer one's.
  if (env_->getDeleter() == nullptr) {
    env_->setDeleter(new (env_) SvoEmptyDeleterI(env_));
    installed_ = true;
  }
}

KivSorvoExtractionScope::~KivSorvoExtractionScope() {
  if (installed_) env_->removeDeleter();
}
