/*
 * Evaluates what a model states about state functions against a solution. A function node hands
 * out the modelling state function it stands for; the state condition and the readings refresh
 * that node, ask it for the function, and then query the solution getter for segments or a value.
 * While an operand, the function or the getter is not available yet, a reader keeps its wide range
 * and so stays undecided. Operands have to be refreshed before their bounds are read, which is why
 * isBound is called in places where its answer is dropped.
 */
#include "state_function_nodes.h"

#include <algorithm>
#include <array>

#include "kiv/adv_model_evaluator.h"
#include "kiv/exception.h"
#include "kiv/scheduling/adv_functions.h"
#include "kivqel/eval/label_callback.h"
#include "kivqel/eval/model_evaluator.h"
#include "node_operands.h"

// Each pair names a type and its parent in the runtime type scheme. KivEvalSubMapNode, the
// template that sits between the sub map node and KivEvalStateFunctionExprI, has no entry of its
// own and is passed over.
KIV_RTTI_DEFINE(KivEvalStateFunctionExprI, KivEvalExprI)
KIV_RTTI_DEFINE(KivEvalStateFunctionI, KivEvalStateFunctionExprI)
KIV_RTTI_DEFINE(KivEvalStateFunctionExprSubMapExprI, KivEvalStateFunctionExprI)
KIV_RTTI_DEFINE(KivEvalStateFunctionExprSubMapRootI, KivEvalStateFunctionExprSubMapExprI)
KIV_RTTI_DEFINE(KivEvalStateFunctionExprSubMapSubI, KivEvalStateFunctionExprSubMapExprI)
KIV_RTTI_DEFINE(KivEvalAdvStateRangeI, KivEvalExprI)
KIV_RTTI_DEFINE(KivEvalAdvStateAlignmentI, KivEvalExprI)
KIV_RTTI_DEFINE(KivEvalIntervalConstExprI, KivEvalIntervalExprI)
KIV_RTTI_DEFINE(KivEvalAdvStateAlwaysI, KivEvalConstraintI)
KIV_RTTI_DEFINE(KivEvalStateFunctionValueExprI, KivEvalIntExprI)

namespace {

// Queries of a state function in a solution.
enum StateQuery : KivInt { SegmentCount = 0, SegmentStart = 1, SegmentEnd = 2, SegmentValue = 3, ValueAt = 4 };

// A flag of an alignment: its value is certainly not 0.
bool certainlySet(KivEvalIntExprI* flag) { return flag->getIntMax() < 0 || flag->getIntMin() > 0; }

// Each operand is bound or, for a true flag, a decision expression.
bool boundOrDecision(bool flag, KivEvalIntExprI* a, KivEvalIntExprI* b) {
  // A false flag answers false at once, even when both operands are bound.
  if (!flag) return false;
  for (KivEvalIntExprI* operand : {a, b})
    if (!operand->isBound() && !operand->isDecisionExpr()) return false;
  return true;
}

// One segment of a state function in the solution.
struct Segment {
  KivInt start;
  // Exclusive: the search for the window's start tests start <= s < end, and a window aligned at
  // its end must end exactly here.
  KivInt end;
  KivInt value;
};

// Costs three getter calls, so segments are read one by one as the search needs them. i must be
// below the SegmentCount answer; both callers test it against n first.
Segment segmentOf(KivModelEvaluatorSolutionGetterI* getter, KivExtractableI* function, KivInt i) {
  return {getter->getStateFunctionValue(function, SegmentStart, i),
          getter->getStateFunctionValue(function, SegmentEnd, i),
          getter->getStateFunctionValue(function, SegmentValue, i)};
}

}  // namespace

KivModelEvaluatorSolutionGetterI* KivEvalStateSolutionGetter(KivAdvModelEvaluatorI* evaluator) {
  KivModelEvaluatorSolutionGetterBaseI* getter = evaluator->getSolutionGetter();
  if (getter == nullptr) return nullptr;
  // The cast below is unchecked, so a getter of another kind has to be stopped here. Having no
  // getter is a normal state and has already left with null.
  if (!getter->isType(KivModelEvaluatorSolutionGetterI::GetTypeInfo())) throw KivWrongUsage("ASSERT FAILED: ");
  return static_cast<KivModelEvaluatorSolutionGetterI*>(getter);
}

// ---- state functions ------------------------------------------------------------------------------

void KivEvalStateFunctionI::accept(KivEvalExprVisitor* visitor) { visitor->visit(this); }

// Both tests come before getSubMap: a link of an inner dimension selects a map rather than a state
// function, and an unbound key selects nothing yet.
KivExtractableI* KivEvalStateFunctionExprSubMapExprI::getFunction() {
  if (!isLastDimension() || !indicesBound()) return nullptr;
  return static_cast<KivExtractableI*>(getSubMap().getPointer());
}

void KivEvalStateFunctionExprSubMapExprI::refresh() {
  KivExtractableI* element = getFunction();
  if (element == nullptr) return;
  // The selected element can change with the keys, so its node is looked up again at each refresh.
  // The dynamic_cast also gives null for a node of another kind, which is then reported as not
  // extracted.
  auto* node = dynamic_cast<KivEvalStateFunctionExprI*>(evaluator_->getOrExtractEvalExpr(element));
  if (node == nullptr) throw KivAlgorithm::NotExtractedException(evaluator_, element);
  node->refresh();
}

// ---- range and alignment --------------------------------------------------------------------------

KivEvalAdvStateRangeI::KivEvalAdvStateRangeI(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source,
                                             KivEvalIntExprI* low, KivEvalIntExprI* high)
    : KivEvalExprI(evaluator, source), low_(low), high_(high != nullptr ? high : low) {
  // For a single value low_ and high_ are the same node; null takes the second place so that the
  // node is not handed over twice. normalize and accept do the same.
  KivEvalRegisterWith(this, std::array<KivEvalExprI*, 2>{low_, high_ != low_ ? high_ : nullptr});
}

bool KivEvalAdvStateRangeI::isBound() {
  low_->isBound();
  return high_->isBound();
}

bool KivEvalAdvStateRangeI::isDecisionExpr(bool flag) { return boundOrDecision(flag, low_, high_); }

void KivEvalAdvStateRangeI::normalize(KivEvalNormalizer* normalizer) {
  KivEvalNormalizeOver(normalizer, std::array<KivEvalExprI*, 2>{low_, high_ != low_ ? high_ : nullptr});
}

void KivEvalAdvStateRangeI::accept(KivEvalExprVisitor* visitor) {
  KivEvalAcceptOver(this, visitor, std::array<KivEvalExprI*, 2>{low_, high_ != low_ ? high_ : nullptr});
}

KivEvalAdvStateAlignmentI::KivEvalAdvStateAlignmentI(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source,
                                                     KivEvalIntExprI* start, KivEvalIntExprI* end)
    : KivEvalExprI(evaluator, source), start_(start), end_(end) {
  KivEvalRegisterWith(this, std::array<KivEvalExprI*, 2>{start_, end_});
}

bool KivEvalAdvStateAlignmentI::isBound() {
  // Called for its refresh alone: alignsStart later reads the bounds as they stand.
  start_->isBound();
  return end_->isBound();
}

bool KivEvalAdvStateAlignmentI::isDecisionExpr(bool flag) { return boundOrDecision(flag, start_, end_); }
// A flag range of [0, 1] gives false, since 0 is still possible; [1, 1] and [-2, -1] give true.
bool KivEvalAdvStateAlignmentI::alignsStart() const { return certainlySet(start_); }
bool KivEvalAdvStateAlignmentI::alignsEnd() const { return certainlySet(end_); }

void KivEvalAdvStateAlignmentI::normalize(KivEvalNormalizer* normalizer) {
  KivEvalNormalizeOver(normalizer, std::array<KivEvalExprI*, 2>{start_, end_});
}

void KivEvalAdvStateAlignmentI::accept(KivEvalExprVisitor* visitor) {
  KivEvalAcceptOver(this, visitor, std::array<KivEvalExprI*, 2>{start_, end_});
}

// ---- a fixed window as an interval ----------------------------------------------------------------

KivEvalIntervalConstExprI::KivEvalIntervalConstExprI(KivAdvModelEvaluatorI* evaluator, KivEvalIntExprI* start,
                                                     KivEvalIntExprI* end)
    : KivEvalIntervalExprI(evaluator, nullptr), start_(start), end_(end) {
  KivEvalRegisterWith(this, std::array<KivEvalExprI*, 2>{start_, end_});
}

// Derives the length from the extreme pairs of start and end, cut off at 0. With start in [2, 4]
// and end in [3, 9], the shortest length is max(0, 3 - 4) = 0 and the longest is 9 - 2 = 7. A
// fixed window from 5 to 8 gives exactly 3.
void KivEvalIntervalConstExprI::computeBounds() {
  start_->isBound();
  end_->isBound();
  sMin_ = start_->getIntMin();
  sMax_ = start_->getIntMax();
  eMin_ = end_->getIntMin();
  eMax_ = end_->getIntMax();
  lMin_ = std::max<KivInt>(0, eMin_ - sMax_);
  lMax_ = std::max<KivInt>(0, eMax_ - sMin_);
  zMin_ = lMin_;
  zMax_ = lMax_;
  // A constant window is not optional, so its presence does not depend on the solution.
  present_ = true;
  possible_ = true;
}

void KivEvalIntervalConstExprI::normalize(KivEvalNormalizer* normalizer) {
  KivEvalNormalizeOver(normalizer, std::array<KivEvalExprI*, 2>{start_, end_});
}

void KivEvalIntervalConstExprI::accept(KivEvalExprVisitor* visitor) {
  KivEvalAcceptOver(this, visitor, std::array<KivEvalExprI*, 2>{start_, end_});
}

// ---- state conditions -----------------------------------------------------------------------------

KivEvalAdvStateAlwaysI::KivEvalAdvStateAlwaysI(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source,
                                               KivEvalStateFunctionExprI* function, KivEvalIntervalExprI* interval,
                                               KivEvalAdvStateRangeI* range, KivEvalAdvStateAlignmentI* alignment)
    : KivEvalConstraintI(evaluator, source),
      function_(function),
      interval_(interval),
      range_(range),
      alignment_(alignment),
      operands_{function, interval, range, alignment} {
  // The range and alignment entries may be null, so whatever walks operands_ has to accept null
  // entries.
  KivEvalRegisterWith(this, operands_);
}

// Starts from [0, 1], undecided, and narrows to [1, 1] or [0, 0] once everything needed is known.
// Each early return before the getter is read either leaves the condition undecided or settles it
// as satisfied.
void KivEvalAdvStateAlwaysI::computeRange() {
  min_ = 0;
  max_ = 1;
  function_->refresh();
  if (!function_->isDecisionExpr(false)) return;
  KivExtractableI* function = function_->getFunction();
  if (function == nullptr || !interval_->isBound()) return;
  if (interval_->isAbsent()) {
    min_ = 1;
    return;
  }
  // The interval is bound and present here, so its minimal start and end are its actual ones.
  const KivInt s = interval_->getStartMin();
  const KivInt e = interval_->getEndMin();
  // Low and high are asked one by one because the range's own isBound answers for the high operand
  // alone.
  if (range_ != nullptr && !(range_->getLow()->isBound() && range_->getHigh()->isBound())) return;
  if (alignment_ != nullptr && !alignment_->isBound()) return;
  // An empty window meets no state and satisfies the condition. The test stands before the getter
  // is fetched, so this case is decided even without a solution.
  if (s >= e) {
    min_ = 1;
    return;
  }
  KivModelEvaluatorSolutionGetterI* getter = KivEvalStateSolutionGetter(evaluator_);
  if (getter == nullptr) return;
  const KivInt n = getter->getStateFunctionValue(function, SegmentCount, 0);
  KivInt i = 0;
  Segment segment{};
  // Finds the segment that contains the window's start. With segments [0, 4) and [4, 9) and s = 4,
  // the first fails 4 < 4 and the loop stops at i = 1.
  for (; i < n; ++i) {
    segment = segmentOf(getter, function, i);
    if (segment.start <= s && s < segment.end) break;
  }
  bool holds = true;
  // Call this only with a range: it dereferences range_. The alignment branch tests for null
  // first, and the last branch is reached only when range_ is set.
  const auto inRange = [this](KivInt v) {
    return v >= range_->getLow()->getIntMin() && v <= range_->getHigh()->getIntMax();
  };
  // No segment contains the start, which includes a function without segments: the condition
  // holds, whatever the range and alignment.
  if (i == n) {
    holds = true;
  } else if (range_ == nullptr && alignment_ == nullptr) {
    // No state allowed.
    holds = segment.end >= e && segment.value < 0;
  } else if (alignment_ != nullptr) {
    // One segment covers the window.
    holds = segment.end >= e && segment.value >= 0 && (range_ == nullptr || inRange(segment.value)) &&
            !(alignment_->alignsStart() && s != segment.start) && !(alignment_->alignsEnd() && e != segment.end);
  } else {
    // Every state met by the window lies in the range.
    for (;;) {
      // A segment without a state (value below 0) cannot break the range. Take segments [0, 5) of
      // value 2 and [5, 10) of value 7, window [3, 9) and range [1, 4]: the first passes, the walk
      // moves on, and 7 makes the condition fail.
      if (segment.value >= 0 && !inRange(segment.value)) {
        holds = false;
        break;
      }
      if (e <= segment.end + 1 || ++i >= n) break;
      // i was advanced by the test above and is below n here.
      segment = segmentOf(getter, function, i);
    }
  }
  if (holds)
    min_ = 1;
  else
    max_ = 0;
}

// An undecided condition, still [0, 1], passes; only a proven violation aborts.
void KivEvalAdvStateAlwaysI::post() {
  refreshRange();
  if (max_ == 0) evaluator_->abortEvaluation();
}

void KivEvalAdvStateAlwaysI::normalize(KivEvalNormalizer* normalizer) { KivEvalNormalizeOver(normalizer, operands_); }

void KivEvalAdvStateAlwaysI::accept(KivEvalExprVisitor* visitor) { KivEvalAcceptOver(this, visitor, operands_); }

// ---- readings ---------------------------------------------------------------------------------------

KivEvalStateFunctionValueExprI::KivEvalStateFunctionValueExprI(KivAdvModelEvaluatorI* evaluator,
                                                               KivExtractableI* source,
                                                               KivEvalStateFunctionExprI* function,
                                                               KivEvalIntExprI* argument)
    : KivEvalIntExprI(evaluator, source), function_(function), argument_(argument) {
  KivEvalRegisterWith(this, std::array<KivEvalExprI*, 2>{function_, argument_});
}

// Leaves [0, KivEvalIntervalMax] until the reading can be made, then holds the single value the
// getter gives.
void KivEvalStateFunctionValueExprI::computeRange() {
  min_ = 0;
  max_ = KivEvalIntervalMax;
  // Also guards the cast of source_ in the switch below.
  if (source_ == nullptr) return;
  if (argument_ != nullptr && !argument_->isBound()) return;
  if (function_ == nullptr)
    throw KivWrongUsage("ASSERT FAILED: KivEvalStateFunctionValueExprI::computeRange: no state Function!");
  function_->refresh();
  if (!function_->isDecisionExpr(false)) return;
  KivExtractableI* function = function_->getFunction();
  if (function == nullptr) return;
  // The argument is a segment index or a point, depending on the kind; without one, 0 is passed.
  const KivInt d = argument_ != nullptr ? argument_->getIntMin() : 0;
  KivInt query = 0;
  // Translates the modelling kind into the getter's query code. An unexpected kind throws before
  // the getter is fetched, so it is reported even without a solution.
  switch (static_cast<KivSegmentFunctionValueExprI*>(source_)->getKind()) {
    case KivStateNumberOfSegments:
      query = SegmentCount;
      break;
    case KivStateSegmentStart:
      query = SegmentStart;
      break;
    case KivStateSegmentEnd:
      query = SegmentEnd;
      break;
    case KivStateSegmentValue:
      query = SegmentValue;
      break;
    case KivStateValue:
      query = ValueAt;
      break;
    default:
      throw KivWrongUsage("ASSERT FAILED: ");
  }
  KivModelEvaluatorSolutionGetterI* getter = KivEvalStateSolutionGetter(evaluator_);
  if (getter == nullptr) return;
  min_ = max_ = getter->getStateFunctionValue(function, query, d);
}

void KivEvalStateFunctionValueExprI::normalize(KivEvalNormalizer* normalizer) {
  KivEvalNormalizeOver(normalizer, std::array<KivEvalExprI*, 2>{function_, argument_});
}

void KivEvalStateFunctionValueExprI::accept(KivEvalExprVisitor* visitor) {
  KivEvalAcceptOver(this, visitor, std::array<KivEvalExprI*, 2>{function_, argument_});
}
