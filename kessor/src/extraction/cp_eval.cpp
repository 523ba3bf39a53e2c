// Values of modelling expressions over interval variables on the current solution of a CP solver:
// times of intervals, functions at those times, overlap lengths, the extremes of a cumul
// function over a window and the neighbours of an interval in a sequence. The default extractor
// writes these into the expression classes' hooks.
#include <algorithm>

#include "kiv/exception.h"
#include "kiv/piecewise_function_expr.h"
#include "kiv/scheduling/cumul_function.h"
#include "kiv/scheduling/interval_constraints.h"
#include "kiv/scheduling/interval_exprs.h"
#include "kiv/scheduling/interval_var.h"
#include "kiv/scheduling/segmented_function.h"
#include "kiv/scheduling/sequence_var.h"
#include "zovp/convert/converter.h"
#include "zovp/extraction/cp_eval_helper.h"
#include "zovp/sched/interval_var.h"
#include "zovp/sched/sched_exceptions.h"
#include "zovp/solver/cp.h"
#include "zovp/solver/solver.h"

namespace {

constexpr const char* SourceFile = "src/kivdefcpextr";
constexpr KivInt LargestTime = 4503599627370494;  // 2^52 - 2

// The CP solver the expression is evaluated on, its scheduler made when there is none. Another
// algorithm has no engine intervals.
KivCPI* solverOf(KivAlgorithmI* algorithm, KivExtractableI* interval) {
  auto* solver = dynamic_cast<KivCPI*>(algorithm);
  if (!solver) throw KivAlgorithm::NotExtractedException(algorithm, interval);
  solver->makeScheduler();
  return solver;
}

KivCPEvalHelperI& helperOf(KivCPI* solver) {
  KivCPEvalHelperI* helper = solver->getEvalHelper();
  if (!helper) throw KivAlgorithm::ExtractFailure();
  return *helper;
}

// The engine interval of a model interval given as such or through a sub-map of the language.
ZovsIntervalVarI* engineIntervalOf(KivCPI* solver, KivIntervalExprI* interval) {
  KivExtractableI* model = interval;
  if (interval && !interval->isType(KivIntervalVarI::GetTypeInfo())) model = helperOf(solver).resolveInterval(interval);
  return solver->getEngineInterval(model);
}

[[noreturn]] void notInstantiated(ZovsIntervalVarI* v, const char* operation, KivInt line) {
  KivsNotInstantiatedTIException("Interval is not instantiated", v, ZovsDisplayInterval, SourceFile, operation, line)
      .raise();
  throw KivAlgorithm::ExtractFailure();  // raise() does not come back
}

// The time of the kind (start, end, length, size) of a present interval; 0 for another kind.
KivInt timeOf(const ZovsIntervalVarI* v, KivInt kind) {
  switch (kind) {
    case KivStartTime:
      return v->getStartTime();
    case KivEndTime:
      return v->getEndTime();
    case KivLengthTime:
      return v->getLength();
    case KivSizeTime:
      return v->getSizeMin();
    default:
      return 0;
  }
}

// An absent value given as a number or as a data expression.
KivNum absentInt(KivCPI* solver, KivNumExprI* expr, KivInt value) {
  if (!expr) return static_cast<KivNum>(value);
  return static_cast<KivNum>(helperOf(solver).evalInt(static_cast<KivIntExprI*>(expr)));
}

KivNum absentNum(KivCPI* solver, KivNumExprI* expr, KivNum value) {
  return expr ? helperOf(solver).evalNum(expr) : value;
}

// The [start, end) of a decided interval of an overlap, or null when it is absent.
struct Window {
  KivInt start;
  KivInt end;
};

bool presentWindow(ZovsIntervalVarI* v, KivInt line, Window& window) {
  if (v->isAbsent()) return false;
  if (!v->isPresent()) notInstantiated(v, "KivCPEvalKivOverlapExprI", line);
  window = {v->getStartTime(), v->getEndTime()};
  return true;
}

KivInt overlapOf(const Window& a, const Window& b) {
  return std::max<KivInt>(0, std::min(a.end, b.end) - std::max(a.start, b.start));
}

KivInt windowBound(KivCPI* solver, KivNumExprI* expr, KivInt value) {
  return expr ? helperOf(solver).evalInt(static_cast<KivIntExprI*>(expr)) : value;
}

}  // namespace

namespace KivCPEval {

KivNum intervalValue(KivAlgorithmI* algorithm, KivIntervalVarExprI* e) {
  KivCPI* solver = solverOf(algorithm, e->getInterval());
  ZovsIntervalVarI* v = engineIntervalOf(solver, e->getInterval());
  if (v->isAbsent()) return absentInt(solver, e->getAbsentExpr(), e->getAbsentValue());
  if (!v->isPresent()) notInstantiated(v, "KivCPEvalKivIntervalVarExprI", 1746);
  return static_cast<KivNum>(timeOf(v, e->getKind()));
}

KivNum functionAtInterval(KivAlgorithmI* algorithm, KivIntervalVarEvalI* e) {
  KivCPI* solver = solverOf(algorithm, e->getInterval());
  // The function comes first: an expression without one fails even on an absent interval.
  auto* function = dynamic_cast<KivSegmentedFunctionI*>(helperOf(solver).getPiecewiseFunction(e));
  if (!function) throw KivWrongUsage("No piecewise function.");
  ZovsIntervalVarI* v = engineIntervalOf(solver, e->getInterval());
  if (v->isAbsent()) return absentNum(solver, e->getAbsentExpr(), e->getAbsentValue());
  if (!v->isPresent()) notInstantiated(v, "KivCPEvalKivIntervalVarEvalI", 1784);
  return function->getValue(static_cast<double>(timeOf(v, e->getKind())));
}

KivNum overlapVar(KivAlgorithmI* algorithm, KivOverlapVarExprI* e) {
  KivCPI* solver = solverOf(algorithm, e->getInterval());
  Window a{};
  Window b{};
  if (!presentWindow(engineIntervalOf(solver, e->getInterval()), 1820, a) ||
      !presentWindow(engineIntervalOf(solver, e->getSecond()), 1832, b))
    return absentInt(solver, e->getAbsentExpr(), e->getAbsentValue());
  return static_cast<KivNum>(overlapOf(a, b));
}

KivNum overlapConst(KivAlgorithmI* algorithm, KivOverlapConstExprI* e) {
  KivCPI* solver = solverOf(algorithm, e->getInterval());
  Window a{};
  if (!presentWindow(engineIntervalOf(solver, e->getInterval()), 1820, a))
    return absentInt(solver, e->getAbsentExpr(), e->getAbsentValue());
  const Window b{windowBound(solver, e->getStartExpr(), e->getStartValue()),
                 windowBound(solver, e->getEndExpr(), e->getEndValue())};
  return static_cast<KivNum>(overlapOf(a, b));
}

KivNum cumulExtreme(KivAlgorithmI* algorithm, KivCumulMinMaxExprI* e) {
  KivCPI* solver = solverOf(algorithm, e->getFunction());
  KivCumulFunctionExprI* function = e->getFunction();
  if (!function) throw KivWrongUsage("No cumul function.");
  const KivInt a = e->getStartExpr() ? helperOf(solver).evalInt(e->getStartExpr()) : e->getStartValue();
  const KivInt b = e->getEndExpr() ? helperOf(solver).evalInt(e->getEndExpr()) : e->getEndValue();
  const bool lowest = e->getMinFlag() != 0;
  KivInt result = lowest ? LargestTime : 0;
  const KivInt count = solver->getNumberOfSegments(function);
  for (KivInt i = 0; i < count; ++i) {
    const KivInt start = solver->getSegmentStart(function, i);
    const KivInt end = solver->getSegmentEnd(function, i);
    if (std::max(a, start) >= std::min(b, end)) continue;
    const KivInt value = solver->getSegmentValue(function, i);
    result = lowest ? std::min(result, value) : std::max(result, value);
  }
  return static_cast<KivNum>(result);
}

KivNum sequenceValue(KivAlgorithmI* algorithm, KivSequenceExprI* e) {
  KivCPI* solver = solverOf(algorithm, e->getInterval());
  // An expression of the model has its engine form, unless presolve replaced it.
  if (const ZovLaObject* object = solver->getLaObject(e);
      object && solver->getConverter() && solver->getConverter()->isConverted(object))
    return static_cast<KivNum>(solver->getIntValue(e));
  KivCP cp(solver);
  const KivIntervalVar interval(static_cast<KivIntervalVarI*>(e->getInterval()));
  if (cp._isAbsent(interval)) return static_cast<KivNum>(e->getAbsentValue());
  const KivIntervalSequenceVar sequence(e->getSequence());
  const KivInt kind = e->getKind();
  const KivIntervalVar neighbour = kind < 5 ? cp._getNext(sequence, interval) : cp._getPrev(sequence, interval);
  if (!neighbour.getImpl()) return static_cast<KivNum>(e->getLastValue());
  switch (kind % 5) {
    case 0:
      return static_cast<KivNum>(e->getSequence()->getTypeOf(neighbour.getImpl()));
    case 1:
      return static_cast<KivNum>(cp._getStart(neighbour));
    case 2:
      return static_cast<KivNum>(cp._getEnd(neighbour));
    case 3:
      return static_cast<KivNum>(cp._getSize(neighbour));
    default:
      return static_cast<KivNum>(kind < 10 ? cp._getLength(neighbour) : 0);
  }
}

KivNum piecewiseLinear(KivAlgorithmI*, KivAdvExprPiecewiseLinearI*) {
  throw KivNotImplemented("KivCPEvalKivAdvExprPiecewiseLinearI still not implemented");
}

}  // namespace KivCPEval
