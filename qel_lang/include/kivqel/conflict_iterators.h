// Conflicts and feasibility relaxations of a model without solution. A conflict iterator gathers
// candidate constraints (the model's labelled constraints, or the preferences given as element
// pairs), has the solver refine a conflict among them and walks its members; the relaxation
// iterator has the solver find the least relaxation of constraints and variable bounds that makes
// the model feasible and walks what had to move. Both print their findings in a fixed text form.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <vector>

#include "kiv/map_handles.h"
#include "kiv/rtti.h"
#include "kivqel/element_pairs.h"

class KivConstraintI;
class KivExtractableI;
class KivNumVarI;
class KivQelModelI;
class KivSorvoI;
class KivCPI;

class KivQelConflictIteratorI : public KivRttiEnvObjectI, public KivQelElementPairOwner {
  KIV_RTTI_DECLARE(KivQelConflictIteratorI)
public:
  KivQelConflictIteratorI(KivEnvI* env, KivQelModelI* model) : KivRttiEnvObjectI(env), model_(model) {}
  ~KivQelConflictIteratorI() override;

  // Preferences given as pairs; the iterator starts over after each.
  void addPreference(KivConstraintI* constraint, KivNum value);
  void addPreferences(const KivExtractableMap& constraints, const KivNumMap& values);
  void addPreferences(const KivExtractableMap& constraints, const KivIntMap& values);

  // Collects and refines again at the next use.
  virtual void reset();
  // Drops the preferences given as pairs and starts over.
  void clearAttachments() {
    clearPairs();
    reset();
  }
  // Refines again (over the same candidates) at the next use.
  virtual void clearRefinement();
  // Adds the pairs' constraints with their preferences; false when a constraint is not extracted.
  virtual bool collectFromPairs() = 0;
  // Replaces the preference of a candidate, or appends the constraint with it.
  void setPreference(KivConstraintI* constraint, KivNum value);
  // Gives a candidate the preference -1 (left out of the next refinement).
  void exclude(KivConstraintI* constraint);
  bool hasCandidates() const { return !candidates_.empty(); }
  // Collects and refines unless done; whether a conflict was found and has a member to visit.
  bool refine();
  // Writes the members of the conflict; the number written.
  KivInt printConflict(std::ostream& os);

  void start();
  bool ok() const { return position_ < end_; }
  // KivQelAssertFailed when not on a member.
  void next();
  KivConstraintI* getConstraint() const;
  // 0 excluded, 1 possible member, 2 member.
  KivInt getStatus() const;
  // Excludes every member of the current conflict; the next refinement looks for another one.
  bool excludeConflict();

  KivQelModelI* getModel() const { return model_; }

protected:
  virtual void collectCandidates() = 0;
  virtual void runRefinement() = 0;
  // The raw status that marks an excluded candidate, and the public code of a raw status.
  virtual bool isExcluded(std::int32_t raw) const = 0;
  virtual KivInt publicStatus(std::int32_t raw) const = 0;
  // The assertion line of next past the end.
  virtual int nextAssertLine() const = 0;

  KivQelModelI* model_;
  bool collected_ = false;
  bool refined_ = false;
  bool found_ = false;
  std::vector<KivConstraintI*> candidates_;
  std::vector<KivNum> preferences_;
  std::vector<std::int32_t> statuses_;
  KivInt position_ = 0;
  KivInt end_ = 0;
};

// The conflict refiner of the LP/MIP solver object.
class KivQelSorvoConflictIteratorI : public KivQelConflictIteratorI {
  KIV_RTTI_DECLARE(KivQelSorvoConflictIteratorI)
public:
  using KivQelConflictIteratorI::KivQelConflictIteratorI;
  ~KivQelSorvoConflictIteratorI() override;
  bool collectFromPairs() override;

protected:
  void collectCandidates() override;
  void runRefinement() override;
  bool isExcluded(std::int32_t raw) const override { return raw == -1; }
  KivInt publicStatus(std::int32_t raw) const override { return raw == -1 ? 0 : raw == 0 ? 1 : 2; }
  int nextAssertLine() const override { return 6218; }

private:
  KivSorvoI* solver() const;
};

// The conflict refiner of the CP solver object. With no candidate it refines over the whole model;
// raw statuses are the solver's (0 possible member, 1 member, 2 excluded).
class KivQelCPConflictIteratorI : public KivQelConflictIteratorI {
  KIV_RTTI_DECLARE(KivQelCPConflictIteratorI)
public:
  using KivQelConflictIteratorI::KivQelConflictIteratorI;
  ~KivQelCPConflictIteratorI() override;
  bool collectFromPairs() override;

protected:
  void collectCandidates() override;
  void runRefinement() override;
  bool isExcluded(std::int32_t raw) const override { return raw == 2; }
  KivInt publicStatus(std::int32_t raw) const override { return raw == 0 ? 1 : raw == 2 ? 0 : 2; }
  int nextAssertLine() const override { return 7454; }

private:
  KivCPI* solver() const;
};

class KivQelRelaxationIteratorI : public KivRttiEnvObjectI, public KivQelElementPairOwner {
  KIV_RTTI_DECLARE(KivQelRelaxationIteratorI)
public:
  KivQelRelaxationIteratorI(KivEnvI* env, KivQelModelI* model) : KivRttiEnvObjectI(env), model_(model) {}
  ~KivQelRelaxationIteratorI() override;

  // Preferences given as pairs (kept until the next computation collects them).
  void addPreference(KivConstraintI* constraint, KivNum value);
  void addPreferences(const KivExtractableMap& constraints, const KivNumMap& values);
  void addPreferences(const KivExtractableMap& constraints, const KivIntMap& values);
  void addVariablePreference(KivNumVarI* variable, KivNum value);
  void addVariablePreferences(const KivExtractableMap& variables, const KivNumMap& values);
  void addVariablePreferences(const KivExtractableMap& variables, const KivIntMap& values);

  virtual bool collectFromPairs() = 0;
  // A constraint's preference: ranges, forall ranges and other constraints in their groups.
  virtual void setConstraintPreference(KivConstraintI* constraint, KivNum value) = 0;
  // A variable's preference for both its bounds.
  virtual void setVariablePreference(KivNumVarI* variable, KivNum value) = 0;
  virtual bool hasPreferences() const = 0;
  virtual void clearComputation() = 0;
  virtual bool start() = 0;
  virtual bool refine() = 0;
  virtual void next() = 0;
  virtual KivExtractableI* getElement() const = 0;
  virtual const char* getName() const = 0;
  virtual KivInt isBoundRelaxation() const = 0;
  virtual KivNum getInfeasibility() const = 0;
  virtual KivNum getLowerBound() const = 0;
  virtual KivNum getUpperBound() const = 0;
  virtual KivNum getValue() const = 0;
  virtual KivConstraintI* getConstraint() const = 0;
  // Writes every relaxed element; the number written.
  KivInt printRelaxation(std::ostream& os);

  KivQelModelI* getModel() const { return model_; }

protected:
  KivQelModelI* model_;
};

// The feasibility relaxation of the LP/MIP solver object. Elements fall in four groups: 0 ranges,
// 1 forall ranges, 2 variables, 3 other constraints.
class KivQelSorvoFeasOptIteratorI : public KivQelRelaxationIteratorI {
  KIV_RTTI_DECLARE(KivQelSorvoFeasOptIteratorI)
public:
  using KivQelRelaxationIteratorI::KivQelRelaxationIteratorI;
  ~KivQelSorvoFeasOptIteratorI() override;

  bool collectFromPairs() override;
  void setConstraintPreference(KivConstraintI* constraint, KivNum value) override;
  void setVariablePreference(KivNumVarI* variable, KivNum value) override;
  bool hasPreferences() const override { return hasPreferences_; }
  void clearComputation() override { computed_ = false; }
  bool start() override;
  bool refine() override;
  void next() override;
  KivExtractableI* getElement() const override;
  const char* getName() const override;
  KivInt isBoundRelaxation() const override;
  KivNum getInfeasibility() const override;
  KivNum getLowerBound() const override;
  KivNum getUpperBound() const override;
  KivNum getValue() const override;
  KivConstraintI* getConstraint() const override;

  KivInt getGroup() const { return group_; }

private:
  struct Group {
    std::vector<KivExtractableI*> items;
    std::vector<KivNum> lower;
    std::vector<KivNum> upper;
    // Results of the computation, one per item.
    std::vector<KivNum> values;
    std::vector<KivNum> infeasibilities;
    void add(KivExtractableI* item, KivNum low, KivNum high);
    void clear();
  };

  KivSorvoI* solver() const;
  void collectFromModel();
  void compute();
  void advance();
  bool isRelaxed() const;
  void checkPosition(int line) const;

  Group groups_[4];
  KivInt group_ = -1;
  KivInt groupCount_ = 0;
  KivInt position_ = 0;
  bool computed_ = false;
  bool found_ = false;
  bool hasPreferences_ = false;
};
