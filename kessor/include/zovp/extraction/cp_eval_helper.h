// The evaluation helper of a CP solver: the class tests and data evaluations through which the
// solver and the evaluation of modelling expressions on its solution see modelling-layer objects.
// A solver has exactly one current helper; the modelling language's helper widens the class tests
// to the language's classes.
#pragma once

#include "kiv/rtti.h"
#include "kiv/types.h"

class KivAlgorithmI;
class KivCPI;
class KivExtractableI;
class KivIntExprI;
class KivModelEvaluatorI;
class KivNumExprI;

class KivCPEvalHelperI : public KivRtti {
  KIV_RTTI_DECLARE(KivCPEvalHelperI)
public:
  explicit KivCPEvalHelperI(KivCPI* solver) : solver_(solver) {}
  ~KivCPEvalHelperI() override;
  KivCPEvalHelperI(const KivCPEvalHelperI&) = delete;
  KivCPEvalHelperI& operator=(const KivCPEvalHelperI&) = delete;

  // A helper of the same class for the solver (this helper's own when null); the caller owns it.
  virtual KivCPEvalHelperI* makeClone(KivCPI* solver) const;
  virtual bool isAllDiff(const KivExtractableI* e) const;
  virtual bool isAllMinDistance(const KivExtractableI* e) const;
  // No modelling class of this system is a plain no-overlap constraint: false.
  virtual bool isNoOverlap(const KivExtractableI* e) const;
  virtual bool isCountDifferent(const KivExtractableI* e) const;
  // An element over an array (of values or expressions, exact class) whose index depends on
  // decision variables.
  virtual bool hasVariableIndex(KivExtractableI* e) const;
  // Values of data expressions (free of decision variables) through the solver's model evaluator;
  // KivAlgorithm::ExtractFailure without expression, without evaluator or with decision variables.
  virtual KivInt evalInt(KivIntExprI* expr) const;
  virtual bool evalBool(KivIntExprI* expr) const;
  virtual KivNum evalNum(KivNumExprI* expr) const;
  // The item an element over an array of expressions selects (its index a data expression); null
  // for other classes. An index outside the array raises KivAlgorithm::ExtractFailure.
  virtual KivExtractableI* getElementItem(KivExtractableI* e) const;
  virtual bool isSchedulingConstraint(const KivExtractableI* e) const;
  virtual bool isConstOrSchedulingConstraint(const KivExtractableI* e) const;
  virtual bool isForbidTimes(const KivExtractableI* e) const;

  KivCPI* getSolver() const { return solver_; }

protected:
  // The solver's model evaluator; KivAlgorithm::ExtractFailure when it has none.
  KivModelEvaluatorI* getEvaluator() const;
  // Whether the object is of one of the classes of the tokens (derived classes count).
  static bool isOneOf(const KivExtractableI* e, const KivTypeToken* tokens, int count);

private:
  KivCPI* solver_;
};
