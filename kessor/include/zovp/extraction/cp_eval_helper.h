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
class KivIntervalExprI;
class KivIntervalVarEvalI;
class KivIntervalVarI;
class KivSequenceExprI;
class KivModelEvaluatorI;
class KivNumExprI;
class KivParameterI;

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
  // The interval, the integer value and the data function of a forbid-times constraint (the
  // function null when the constraint has no data function). KivWrongUsage "ASSERT FAILED: The
  // constraint is not a forbid times constraint!" for another constraint.
  virtual void getForbidTimesData(KivExtractableI* ct, KivIntervalExprI*& interval, KivInt& value,
                                  KivParameterI*& function) const;
  // The data function of a function evaluated at an interval, null without function; KivWrongUsage
  // "KivAdvPiecewiseFunctionExprI can be used only in QEL context!" for a function chosen by an
  // expression of the language.
  virtual KivParameterI* getPiecewiseFunction(KivIntervalVarEvalI* e) const;
  // The state function a state-function operand stands for: the operand itself here.
  virtual KivExtractableI* getStateFunction(KivExtractableI* e) const;

  // Scheduling operands given as such or through a sub-map of the language: the object itself, or
  // the element the model evaluator's node of the sub-map selects. KivAlgorithm::ExtractFailure
  // when the node selects none, or for an operand of another class.
  KivExtractableI* resolveCumulFunction(KivExtractableI* e) const;
  KivExtractableI* resolveSequence(KivExtractableI* e) const;
  KivIntervalVarI* resolveInterval(KivExtractableI* e) const;

  KivCPI* getSolver() const { return solver_; }

protected:
  // The solver's model evaluator; KivAlgorithm::ExtractFailure when it has none.
  KivModelEvaluatorI* getEvaluator() const;
  // Whether the object is of one of the classes of the tokens (derived classes count).
  static bool isOneOf(const KivExtractableI* e, const KivTypeToken* tokens, int count);
  // The element the evaluator's node of a sub-map expression selects; KivAlgorithm::ExtractFailure
  // when it selects none.
  KivExtractableI* selectedElement(KivExtractableI* subMap) const;

private:
  KivCPI* solver_;
};

class KivAdvExprPiecewiseLinearI;
class KivCumulMinMaxExprI;
class KivIntervalVarExprI;
class KivOverlapConstExprI;
class KivOverlapVarExprI;

// The values of expressions over interval variables on the current solution of a CP solver, as the
// default extractor writes them into the classes' hooks. Each makes the solver's scheduler when
// there is none; an interval (given as such or through a sub-map of the language) without engine
// interval raises KivAlgorithm::NotExtractedException, as does an algorithm that is not a CP
// solver; an interval neither absent nor present raises KivsNotInstantiatedTIException "Interval
// is not instantiated". An absent interval gives the expression's absent value (a data expression
// evaluated by the solver's helper).
namespace KivCPEval {
// The start, end, length or size of the interval (0 for another kind).
KivNum intervalValue(KivAlgorithmI* algorithm, KivIntervalVarExprI* e);
// The function at the time of the interval; KivWrongUsage "No piecewise function." without
// function (even for an absent interval).
KivNum functionAtInterval(KivAlgorithmI* algorithm, KivIntervalVarEvalI* e);
// max(0, min(t, t2) - max(s, s2)) for the windows [s, t) and [s2, t2) of the two intervals, or of
// the interval and the given window.
KivNum overlapVar(KivAlgorithmI* algorithm, KivOverlapVarExprI* e);
KivNum overlapConst(KivAlgorithmI* algorithm, KivOverlapConstExprI* e);
// The lowest (min flag set; 2^52 - 2 when no segment meets the window) or highest (0 then) value
// of the cumul function's segments that meet the window [a, b); KivWrongUsage "No cumul
// function." without function.
KivNum cumulExtreme(KivAlgorithmI* algorithm, KivCumulMinMaxExprI* e);
// KivNotImplemented "KivCPEvalKivAdvExprPiecewiseLinearI still not implemented".
KivNum piecewiseLinear(KivAlgorithmI* algorithm, KivAdvExprPiecewiseLinearI* e);
// The type, start, end, size or length of the next (kinds 0-4) or previous (5-9) interval of the
// sequence; the last value without one, the absent value for an absent interval, 0 for another
// kind; the engine expression's value when the expression was extracted.
KivNum sequenceValue(KivAlgorithmI* algorithm, KivSequenceExprI* e);
}  // namespace KivCPEval
