// Base of the constraints that filter at a chosen inference level: 0 low, 1 basic, 2 medium,
// 3 extended. A level given before posting is recorded and takes effect when the constraint posts;
// after posting it can only be raised.
#pragma once

#include <cstdint>

#include "zovp/constraint.h"

class ZovKSRConstraintWithFilterI : public ZovKSRConstraintI {
public:
  // Kinds of the filter-level table.
  enum Kind : std::int32_t { AllDiff = 0, Distribute = 1, Sequence = 2, AllMinDistance = 3 };

  ZovKSRConstraintWithFilterI(ZovManagerI* manager, std::int32_t kind, std::int32_t initialLevel = 1)
      : ZovKSRConstraintI(manager),
        levelSet_(0),
        level_(0),
        initialLevel_(initialLevel),
        kind_(kind),
        filterHead_(nullptr),
        filterNext_(nullptr) {}

  // Records the level; on a posted constraint it installs it at once (lowering throws
  // KivCP::WrongContext, a level the class refuses KivCP::WrongUsage). Always true.
  virtual bool setInferenceLevel(std::int64_t level);
  // Sets up the filtering of the level; false when the class has no such level.
  virtual bool useInferenceLevel(std::int64_t) { return true; }

  // The level given explicitly, else the default of the kind (1; 0 for kind 5).
  std::int64_t getInferenceLevel() const;
  std::int32_t getKind() const { return kind_; }
  // Run from post: sets up the effective level.
  void installInferenceLevel();
  // Adds a filtering constraint made for this one and links it in front of the filtering list.
  void addFilterConstraint(ZovKSRConstraintWithFilterI* sub);
  // Gives the level to every constraint of the filtering list, first to last.
  void setSubConstraintLevels(std::int64_t level);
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
