// Solution getters: the model object's source of solution values. A getter knows one solver kind
// and answers whether a solution is available, the values of expressions and the objective, and
// writes a one-line description of the solution.
#pragma once

#include <iosfwd>

#include "kiv/rtti.h"
#include "kiv/types.h"

class KivAlgorithmI;
class KivConstraintI;
class KivExtractableI;
class KivIntExprI;
class KivNumExprI;
class KivNumVarI;
class KivQelModelI;
class KivSorvoI;

class KivQelSolutionGetterI : public KivRttiEnvObjectI {
  KIV_RTTI_DECLARE(KivQelSolutionGetterI)
public:
  KivQelSolutionGetterI(KivEnvI* env, KivAlgorithmI* algorithm, KivQelModelI* model);
  ~KivQelSolutionGetterI() override;

  KivAlgorithmI* getAlgorithm() const { return algorithm_; }
  KivQelModelI* getModel() const { return model_; }

  virtual bool canWarn() const { return true; }
  virtual bool hasSolution() const = 0;
  virtual bool isIntermediate() const { return false; }
  // Through the solver when it extracted the expression, else computed from the variables' values.
  virtual KivNum getValue(KivIntExprI* expression) const;
  virtual KivNum getValue(KivNumExprI* expression) const;
  virtual bool hasSlack(KivConstraintI* constraint) const;
  virtual KivNum getSlack(KivConstraintI* constraint) const;
  virtual bool hasDual(KivConstraintI* constraint) const;
  virtual KivNum getDual(KivConstraintI* constraint) const;
  virtual bool hasReducedCost(KivNumVarI* variable) const;
  virtual KivNum getReducedCost(KivNumVarI* variable) const;
  virtual bool hasObjective() const { return false; }
  virtual KivNum getObjValue(KivInt index) const;
  virtual KivNum getObjValue() const;
  virtual KivInt getObjectiveCount() const { return 1; }
  // The header of a solution printout, without a final line break unless a quality report ends it.
  virtual void printHeader(std::ostream& os, bool withQuality) const;
  // Whether the solver extracted the extractable (false for null).
  virtual bool isExtracted(const KivExtractableI* extractable) const;

  // The value of a variable the solver never received.
  static KivNum unextractedValue(KivNumVarI* variable);

protected:
  // The model's solver carries the model as "__QEL_attached"; a sub-model skips the test.
  bool isAttached() const;

  KivAlgorithmI* algorithm_;
  KivQelModelI* model_;
};

// Getter of a model without a solver-specific class: a solution when the solver's status is
// feasible or optimal.
class KivQelDefaultSolutionGetterI : public KivQelSolutionGetterI {
  KIV_RTTI_DECLARE(KivQelDefaultSolutionGetterI)
public:
  using KivQelSolutionGetterI::KivQelSolutionGetterI;
  ~KivQelDefaultSolutionGetterI() override;

  bool hasSolution() const override;
  bool isIntermediate() const override { return true; }
};

// Getter of a model bound to the LP/MIP solver object.
class KivQelSorvoSolutionGetterI : public KivQelDefaultSolutionGetterI {
  KIV_RTTI_DECLARE(KivQelSorvoSolutionGetterI)
public:
  KivQelSorvoSolutionGetterI(KivEnvI* env, KivSorvoI* sorvo, KivQelModelI* model);
  ~KivQelSorvoSolutionGetterI() override;

  bool hasSolution() const override;
  bool isIntermediate() const override { return false; }
  bool hasSlack(KivConstraintI* constraint) const override;
  KivNum getSlack(KivConstraintI* constraint) const override;
  bool hasDual(KivConstraintI* constraint) const override;
  KivNum getDual(KivConstraintI* constraint) const override;
  bool hasReducedCost(KivNumVarI* variable) const override;
  KivNum getReducedCost(KivNumVarI* variable) const override;
  bool hasObjective() const override;
  // "solution (" the library's status text ")", then " with objective " and the objective.
  void printHeader(std::ostream& os, bool withQuality) const override;
  // Whether the solver's LP extractor holds the expression.
  bool isExtractedInLP(const KivExtractableI* expression) const;

protected:
  KivSorvoI* sorvo_;
};

// Getter of one solution of the LP/MIP solver's solution pool.
class KivQelSorvoSolutionPoolGetterI : public KivQelSolutionGetterI {
  KIV_RTTI_DECLARE(KivQelSorvoSolutionPoolGetterI)
public:
  KivQelSorvoSolutionPoolGetterI(KivEnvI* env, KivSorvoI* sorvo, KivQelModelI* model);
  ~KivQelSorvoSolutionPoolGetterI() override;

  KivInt getPoolIndex() const { return poolIndex_; }
  void setPoolIndex(KivInt index) { poolIndex_ = index; }

  bool hasSolution() const override;
  KivNum getValue(KivNumExprI* expression) const override;
  using KivQelSolutionGetterI::getValue;
  bool hasSlack(KivConstraintI* constraint) const override;
  KivNum getSlack(KivConstraintI* constraint) const override;
  bool hasObjective() const override { return true; }
  KivNum getObjValue() const override;
  using KivQelSolutionGetterI::getObjValue;
  // "pool solution #" and the index, then " with objective " and the objective.
  void printHeader(std::ostream& os, bool withQuality) const override;

private:
  KivSorvoI* sorvo_;
  KivInt poolIndex_ = 0;
};

// The model object the solver carries as "__QEL_attached", or null.
KivQelModelI* KivQelGetAttachedModel(const KivAlgorithmI* algorithm);
// Makes the model the one attached to the solver.
void KivQelAttachModel(KivAlgorithmI* algorithm, KivQelModelI* model);
