/*
 * Decides the inference level of a constraint: one set explicitly wins, otherwise the solver's
 * parameters or a fixed default answer. Before posting, a level is stored unchecked and
 * installInferenceLevel tests the effective one through useInferenceLevel; after posting,
 * setInferenceLevel has to test a new level itself.
 */
#include "zovp/kernel/inference_level.h"

#include "zovp/kernel/cp_exceptions.h"
#include "zovp/kernel/manager.h"

ZovKSRConstraintWithFilterI::ZovKSRConstraintWithFilterI(ZovManagerI* manager, std::int32_t kind,
                                                         std::int32_t initialLevel)
    : ZovKSRConstraintI(manager),
      levelSet_(0),
      level_(initialLevel),
      initialLevel_(initialLevel),
      kind_(kind),
      filterHead_(nullptr),
      filterNext_(nullptr) {}

std::int32_t ZovKSRConstraintWithFilterI::getInferenceLevel() const {
  if (levelSet_) return static_cast<std::int32_t>(level_);
  // The solver object answers from its inference-level parameters; a bare manager has none.
  if (const ZovKernelSolverI* solver = manager_->getKernelSolver()) return solver->kernelInferenceLevel(kind_);
  return kind_ == 5 ? 0 : 1;
}

bool ZovKSRConstraintWithFilterI::setInferenceLevel(std::int32_t level) {
  if (isPosted()) {
    std::int32_t current = getInferenceLevel();
    if (level != current) {
      // A posted constraint can only go up: from level 1, asking for 2 goes on and asking for 0
      // throws. The initial level is accepted without calling useInferenceLevel.
      if (level < current) throw ZovCPExceptions::WrongContext(-1, "Cannot change inference level on constraint");
      if (level != initialLevel_ && !useInferenceLevel(level))
        throw ZovCPExceptions::WrongUsage(-1, "Bad inference level on constraint");
      manager_->saveValue(&level_);
      manager_->saveValue(&levelSet_);
    }
  }
  levelSet_ = 1;
  level_ = level;
  return true;
}

void ZovKSRConstraintWithFilterI::installInferenceLevel() {
  if (!useInferenceLevel(getInferenceLevel()))
    throw ZovCPExceptions::WrongUsage(-1, "Bad inference level on constraint");
}

// The list is linked through the sub-constraint itself, so a sub can be in one such list at a
// time; both links are recorded before they change.
void ZovKSRConstraintWithFilterI::addFilterConstraint(ZovKSRConstraintWithFilterI* sub) {
  manager_->saveValue(&filterHead_);
  manager_->saveValue(&sub->filterNext_);
  sub->filterNext_ = filterHead_;
  filterHead_ = sub;
  addSubConstraint(sub);
}

void ZovKSRConstraintWithFilterI::setSubConstraintLevels(std::int32_t level) {
  for (ZovKSRConstraintWithFilterI* c = filterHead_; c; c = c->filterNext_) c->setInferenceLevel(level);
}
