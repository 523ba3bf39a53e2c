// Constraints that filter at a chosen inference level: 0 low, 1 basic, 2 medium, 3 extended. A level
// given before posting is only recorded; posting installs the effective level, and a level raised
// after posting is installed at once and undone on backtracking.
#pragma once

#include <cstdint>

#include "zovp/constraint.h"

class ZovKSRConstraintWithFilterI : public ZovKSRConstraintI {
public:
  // Kinds of the filter-level table.
  enum Kind : std::int32_t { AllDiffKind = 0, DistributeKind = 1, SequenceKind = 2, AllMinDistanceKind = 3 };

  ZovKSRConstraintWithFilterI(ZovManagerI* manager, std::int32_t kind, std::int32_t initialLevel = 1)
      : ZovKSRConstraintI(manager),
        levelSet_(0),
        level_(0),
        initialLevel_(initialLevel),
        kind_(kind),
        filterHead_(nullptr),
        filterNext_(nullptr) {}

  // Records the level; on a posted constraint also installs it (lowering throws WrongContext, a
  // level the class refuses throws WrongUsage). Always true.
  virtual bool setInferenceLevel(std::int32_t level);
  // Makes the filtering of the level; false when the class has none for it.
  virtual bool useInferenceLevel(std::int32_t) { return true; }

  // The explicit level, else the manager's default for the kind (1, or 0 for kind 5).
  std::int32_t getInferenceLevel() const;
  std::int32_t getKind() const { return kind_; }
  // Links a filtering sub-constraint in front of the list (reversibly) and adds it.
  void addFilterConstraint(ZovKSRConstraintWithFilterI* sub);
  void setSubConstraintLevels(std::int32_t level);
  ZovKSRConstraintWithFilterI* getFilterHead() const { return filterHead_; }
  ZovKSRConstraintWithFilterI* getFilterNext() const { return filterNext_; }

protected:
  // Called from post: installs the effective level (WrongUsage when refused).
  void installInferenceLevel();

private:
  std::int64_t levelSet_;
  std::int64_t level_;
  std::int32_t initialLevel_;
  std::int32_t kind_;
  ZovKSRConstraintWithFilterI* filterHead_;
  ZovKSRConstraintWithFilterI* filterNext_;
};
