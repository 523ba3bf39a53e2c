#include "kiv/any_expr.h"

#include "kiv/env.h"

KIV_RTTI_DEFINE(KivAnyExprI, KivExtractableI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivAnyExprI)

KivAnyExprI::~KivAnyExprI() = default;

bool KivAnyExprI::isEndedByRelease() const { return true; }

void KivAnyExprI::end() {
  --referenceCount_;
  if (referenceCount_ >= 1) return;
  // With a deleter installed, or while a destruction runs, the environment's destruction takes
  // the expression; otherwise it is deleted at once.
  if (env_->getDeleter() || env_->activeRecycleBin)
    env_->destroyExtractable(this, 0);
  else
    env_->endExtractableNow(this, 0, 1);
}

bool KivAnyExprI::isGround() { return false; }
bool KivAnyExprI::hasDecisionVar() { return false; }
bool KivAnyExprI::isAnyExpr() const { return true; }
KivInt KivAnyExprI::getReferenceCount() const { return referenceCount_; }

void KivAnyExprI::release() {
  if (!env_->isEnding()) end();
}
