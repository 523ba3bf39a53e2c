#include "kiv/any_expr.h"

#include "kiv/env.h"

KIV_RTTI_DEFINE(KivAnyExprI, KivExtractableI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivAnyExprI)

KivAnyExprI::~KivAnyExprI() = default;

bool KivAnyExprI::isEndedByRelease() const { return true; }

void KivAnyExprI::end() {
  if (id_ < 0) return;
  --referenceCount_;
  if (referenceCount_ > 0) return;
  // The environment's destruction (or its installed deleter) takes the expression; without
  // either it is deleted at once.
  if (env_->getDeleter() != nullptr || env_->recycleBin != nullptr)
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
