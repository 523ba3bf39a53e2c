// The modelling language's CP extractor and evaluation helper. The extractor makes its solver
// extract through the language's La extractor and evaluate through the language's helper, whose
// class tests also know the language's own classes (collected-map constraints, advanced scheduling
// constraints, ranges with expression bounds).
#pragma once

#include "kiv/collected_map_constraints.h"
#include "kiv/extractable.h"
#include "zovp/extraction/cp_eval_helper.h"
#include "zovp/extraction/cp_extractor.h"

class KivAdvExprPiecewiseLinearI;
class KivAdvModelEvaluatorI;
class KivCumulMinMaxExprI;
class KivIntervalVarEvalI;
class KivIntervalVarExprI;
class KivNumCollectedMapI;
class KivOverlapConstExprI;
class KivOverlapVarExprI;

class KivKSRQELCPExtractorI : public KivKSRCPExtractorI {
  KIV_RTTI_DECLARE(KivKSRQELCPExtractorI)
public:
  // Writes the language's evaluation hooks (KivCPReplaceQelHooks), then prepares the solver at
  // once (prepareExtraction).
  explicit KivKSRQELCPExtractorI(KivCPI* solver);
  ~KivKSRQELCPExtractorI() override;

  // The language's La extractor stays installed until it is replaced.
  void clearExtraction() override {}
  KivKSRCPExtractorI* makeClone(KivCPI* solver) const override;
  // Installs the language's La extractor unless the solver's reports itself as the language's,
  // then the language's helper unless the current one is exactly of that class.
  void prepareExtraction() override;
};

class KivCPQELHelperI : public KivCPEvalHelperI {
  KIV_RTTI_DECLARE(KivCPQELHelperI)
public:
  using KivCPEvalHelperI::KivCPEvalHelperI;
  ~KivCPQELHelperI() override;

  KivCPEvalHelperI* makeClone(KivCPI* solver) const override;
  bool isAllDiff(const KivExtractableI* e) const override;
  bool isAllMinDistance(const KivExtractableI* e) const override;
  bool isNoOverlap(const KivExtractableI* e) const override;
  bool isSchedulingConstraint(const KivExtractableI* e) const override;
  bool isForbidTimes(const KivExtractableI* e) const override;
  // The element classes as the plain helper; a sub-map of values or of expressions whose own index
  // is an integer expression: whether an index of its chain depends on decision variables.
  bool hasVariableIndex(KivExtractableI* e) const override;
  // The element classes as the plain helper; for a sub-map of expressions whose indexes are data
  // and that selects a cell of the last dimension, the expression of that cell (null when the
  // evaluator selects none). KivWrongUsage "ASSERT FAILED: Element Expression cannot be extracted
  // at this point!" when an index depends on decision variables. Other classes: null.
  KivExtractableI* getElementItem(KivExtractableI* e) const override;
  // True unless the object is a range with expression bounds that the model evaluator cannot
  // evaluate.
  virtual bool hasEvaluableBounds(KivExtractableI* e) const;
  // The language's forbid-times constraint gives its interval, its type and its function resolved
  // (resolvePiecewiseFunction); the others as the plain helper.
  void getForbidTimesData(KivExtractableI* ct, KivIntervalExprI*& interval, KivInt& value,
                          KivParameterI*& function) const override;
  // A function chosen by an expression of the language is resolved (resolvePiecewiseFunction).
  KivParameterI* getPiecewiseFunction(KivIntervalVarEvalI* e) const override;
  // A sub-map of state functions that selects a cell of the last dimension: the state function the
  // model evaluator's node selects, when it selects one; otherwise the operand itself.
  KivExtractableI* getStateFunction(KivExtractableI* e) const override;
  // The data function a function expression of the language stands for now: a function given by
  // data is its own; one given by expressions, a condition or an aggregate is computed by the model
  // evaluator; a sub-map is followed to the function its node selects. KivAlgorithm::ExtractFailure
  // for any other case.
  KivParameterI* resolvePiecewiseFunction(KivExtractableI* e) const;
};

// The resolution above with the given model evaluator (null: only a function given by data
// resolves, the others give KivAlgorithm::ExtractFailure).
KivParameterI* KivQelResolvePiecewiseFunction(KivAdvModelEvaluatorI* evaluator, KivExtractableI* e);

// The integer variables of a collected map, in the map's order, as a new array on the solver's
// environment of the map's size (the caller ends it). KivWrongUsage "ASSERT FAILED: Using empty
// KivNumCollectedMap handle", "ASSERT FAILED: Using empty KivAdvModelEvaluator handle" (the solver
// has no model evaluator of the language) or "ASSERT FAILED: Using empty
// KivNumCollectedMap::Iterator handle"; the map's unbound error is raised again with its data.
KivExtractableArray KivCPCollectIntVars(KivAlgorithmI* solver, KivNumCollectedMapI* map);

// The language's evaluation of its expressions on a CP solution, written into the process-wide
// hooks of their classes by every construction of the language's extractor (under the global
// environment mutex; the same handlers every time, never restored).
namespace KivCPQelEval {
// Times of intervals, functions at intervals, overlaps and cumul extremes: an expression without
// a non-ground term is computed by the language's model evaluator from data; any other is read
// from the solution by the default evaluation (KivCPEval, cp_eval_helper.h).
KivNum intervalValue(KivAlgorithmI* algorithm, KivIntervalVarExprI* e);
KivNum functionAtInterval(KivAlgorithmI* algorithm, KivIntervalVarEvalI* e);
KivNum overlapVar(KivAlgorithmI* algorithm, KivOverlapVarExprI* e);
KivNum overlapConst(KivAlgorithmI* algorithm, KivOverlapConstExprI* e);
KivNum cumulExtreme(KivAlgorithmI* algorithm, KivCumulMinMaxExprI* e);
// The value of a piecewise-linear function at a data point, from the model evaluator;
// KivNotImplemented "KivCPEvalKivAdvExprPiecewiseLinearI still not implemented" for a point with a
// non-ground term.
KivNum piecewiseLinear(KivAlgorithmI* algorithm, KivAdvExprPiecewiseLinearI* e);
// Aggregates over the integer variables of a collected map, evaluated on the solution: the count
// of the variables equal to the value (KivCountCollectedMapI; KivWrongUsage "count (all...) ...
// wrong value expression" without value, which is truncated toward zero), the number of different
// values, the standard deviation (KivStandardDeviationCollectedMapI).
KivNum count(KivAlgorithmI* algorithm, KivExtractableI* e);
KivNum countDifferent(KivAlgorithmI* algorithm, KivExtractableI* map);
KivNum standardDeviation(KivAlgorithmI* algorithm, KivExtractableI* e);
// Sequence neighbours and cumul heights: the absent and last values from data (0 without an
// absent value); KivWrongUsage "No cumul function." for a height without function; the interval
// is read from the solution (KivAlgorithm::NotExtractedException: no engine form here).
KivNum sequenceValue(KivAlgorithmI* algorithm, KivExtractableI* e);
KivNum cumulHeight(KivAlgorithmI* algorithm, KivExtractableI* e);
}  // namespace KivCPQelEval

// The entry of the number of different values of a collected map (no modelling class calls it).
extern KivCollectedMapEvalHook KivCPQelCountDifferentHook;

// Writes the eleven hooks of KivCPQelEval.
void KivCPReplaceQelHooks();

// Adds the language's extractor to the solver's manager unless the manager lists one already.
void KivCPInstallQelExtractor(KivCPI* solver);
