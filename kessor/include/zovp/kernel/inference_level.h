// Constraints with an inference level: 0 low, 1 basic, 2 medium, 3 extended. The level chooses the
// filtering sub-constraints that a constraint adds when it is posted or raised later.
#pragma once

#include <cstdint>

#include "zovp/kernel/constraint.h"

class ZovKSRConstraintWithFilterI : public ZovKSRConstraintI {
public:
  // Kinds index the solver's filter-level table.
  enum Kind : std::int32_t { AllDiffKind = 0, CardinalityKind = 1, SequenceKind = 2, MinDistanceKind = 3 };
  ZovKSRConstraintWithFilterI(ZovManagerI* manager, std::int32_t kind, std::int32_t initialLevel = 1);

  // Before posting the level is only recorded. After posting a raise is installed through
  // useInferenceLevel and trailed; a lower level throws KivCP::WrongContext, a level the class
  // refuses KivCP::WrongUsage.
  virtual bool setInferenceLevel(std::int32_t level);
  // Installs what the level needs; false refuses the level.
  virtual bool useInferenceLevel(std::int32_t) { return true; }

  // The level given explicitly, else the default of the kind (1, 0 for kind 5).
  std::int32_t getInferenceLevel() const;
  std::int32_t getInitialLevel() const { return initialLevel_; }
  std::int32_t getKind() const { return kind_; }
  bool isInferenceLevelSet() const { return levelSet_ != 0; }
  // Called from post: the level in force must be accepted.
  void installInferenceLevel();
  // Links a filtering sub-constraint in front of the list (reversibly) and adds it.
  void addFilterConstraint(ZovKSRConstraintWithFilterI* sub);
  // Sets the level of every filtering sub-constraint, first to last.
  void setSubConstraintLevels(std::int32_t level);
  ZovKSRConstraintWithFilterI* getFirstFilter() const { return filterHead_; }
  ZovKSRConstraintWithFilterI* getNextFilter() const { return filterNext_; }

private:
  std::int64_t levelSet_;
  std::int64_t level_;
  std::int32_t initialLevel_;
  std::int32_t kind_;
  ZovKSRConstraintWithFilterI* filterHead_;
  ZovKSRConstraintWithFilterI* filterNext_;
};
