/*
 * Keeps the inference level of a constraint and passes one down its linked filter constraints;
 * before posting, a level is stored unchecked until installInferenceLevel, while on a posted
 * constraint it can only rise and the old value is saved first.
 */
#include "zovp/inference_level.h"

#include "zovp/cp_exceptions.h"
#include "zovp/manager.h"

namespace {
constexpr const char* BadLevel = "Bad inference level on constraint";
}

std::int32_t ZovKSRConstraintWithFilterI::getInferenceLevel() const {
  if (levelSet_) return static_cast<std::int32_t>(level_);
  // The manager keeps no table of levels per kind: the defaults apply.
  return kind_ == 5 ? 0 : 1;
}

bool ZovKSRConstraintWithFilterI::setInferenceLevel(std::int32_t level) {
  if (isPosted()) {
    std::int32_t current = getInferenceLevel();
    if (level != current) {
      if (level < current) throw KivCP::WrongContext("Cannot change inference level on constraint");
      // Asked before the two saves below, so a refused level throws while the old one is still in
      // place. The initial level is taken without asking.
      if (level != initialLevel_ && !useInferenceLevel(level)) throw KivCP::WrongUsage(-1, BadLevel);
      manager_->saveValue(&level_);
      manager_->saveValue(&levelSet_);
    }
  }
  levelSet_ = 1;
  level_ = level;
  return true;
}

void ZovKSRConstraintWithFilterI::installInferenceLevel() {
  if (!useInferenceLevel(getInferenceLevel())) throw KivCP::WrongUsage(-1, BadLevel);
}

void ZovKSRConstraintWithFilterI::addFilterConstraint(ZovKSRConstraintWithFilterI* sub) {
  // Both links are saved before either is written, so undoing them takes sub off the head of the
  // list again.
  manager_->saveValue(&filterHead_);
  manager_->saveValue(&sub->filterNext_);
  sub->filterNext_ = filterHead_;
  filterHead_ = sub;
  addSubConstraint(sub);
}

void ZovKSRConstraintWithFilterI::setSubConstraintLevels(std::int32_t level) {
  for (ZovKSRConstraintWithFilterI* c = filterHead_; c; c = c->filterNext_) c->setInferenceLevel(level);
}
