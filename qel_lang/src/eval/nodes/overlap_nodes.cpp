/*
 * Computes integer bounds for an interval given by a start and an end expression, and for the
 * length two intervals have in common. Both nodes register as dependents of their operands on
 * construction and derive their own ranges from the operands' current ones. The overlap also takes
 * an optional node whose range counts when an interval is absent; it may be null, and the shared
 * operand walks skip it.
 */
#include "overlap_nodes.h"

#include "node_operands.h"

#include <algorithm>
#include <array>

#include "kiv/exception.h"
#include "kiv/qel_object.h"
#include "kivqel/eval/model_evaluator.h"

KIV_RTTI_DEFINE(KivEvalIntervalConstExprI, KivEvalIntervalExprI)
KIV_RTTI_DEFINE(KivEvalOverlapExprI, KivEvalIntExprI)

KivEvalIntervalConstExprI::KivEvalIntervalConstExprI(KivAdvModelEvaluatorI* evaluator, KivEvalIntExprI* start,
                                                     KivEvalIntExprI* end)
    : KivEvalIntervalExprI(evaluator, nullptr), start_(start), end_(end) {
  start_->addDependent(this);
  end_->addDependent(this);
}

// The three checks come before any field is written, so a start or end that is refused leaves the
// earlier bounds in place.
void KivEvalIntervalConstExprI::computeBounds() {
  const KivInt s0 = start_->getIntMin();
  if (s0 < -KivEvalIntervalMax)
    throw KivInvalidExpression(start_->getSource(), KivQelObject(start_->getSource()), KivQelObject(KivInt{0}), 9);
  if (end_->getIntMax() < s0)
    throw KivInvalidExpression(end_->getSource(), KivQelObject(end_->getSource()), KivQelObject(start_->getSource()),
                               8);
  if (end_->getIntMin() > KivEvalIntervalMax)
    throw KivInvalidExpression(end_->getSource(), KivQelObject(end_->getSource()), KivQelObject(KivInt{0}), 9);
  sMin_ = s0;
  sMax_ = start_->getIntMax();
  eMin_ = end_->getIntMin();
  eMax_ = end_->getIntMax();
  // The shortest length pairs the earliest end with the latest start. A start in 2..4 and an end
  // in 10..12 give lengths 6..10.
  zMin_ = lMin_ = eMin_ - sMax_;
  zMax_ = lMax_ = eMax_ - sMin_;
  present_ = true;
  possible_ = true;
}

void KivEvalIntervalConstExprI::accept(KivEvalExprVisitor* visitor) {
  KivEvalAcceptOverOperands(this, visitor, std::array<KivEvalExprI*, 2>{start_, end_});
}
void KivEvalIntervalConstExprI::normalize(KivEvalNormalizer* normalizer) {
  KivEvalNormalizeOperands(normalizer, std::array<KivEvalExprI*, 2>{start_, end_});
}

KivEvalOverlapExprI::KivEvalOverlapExprI(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source,
                                         KivEvalIntervalExprI* a, KivEvalIntervalExprI* b, KivEvalIntExprI* absent)
    : KivEvalIntExprI(evaluator, source), a_(a), b_(b), absent_(absent) {
  a_->addDependent(this);
  b_->addDependent(this);
  if (absent_ != nullptr) absent_->addDependent(this);
}

void KivEvalOverlapExprI::computeRange() {
  min_ = 0;
  max_ = KivEvalIntervalMax;
  a_->refresh();
  b_->refresh();
  // Without an absent_ node the range stays at the full 0..KivEvalIntervalMax set above.
  if (a_->isAbsent() || b_->isAbsent()) {
    if (absent_ != nullptr) {
      min_ = absent_->getIntMin();
      max_ = absent_->getIntMax();
    }
    return;
  }
  // For fixed intervals 0..10 and 3..5 the differences are 7 and 5, and the length of the second
  // caps the overlap at 2. A difference below 1 means that the intervals need not meet, so the
  // bound is 0.
  const KivInt lo = std::min(a_->getEndMin() - b_->getStartMax(), b_->getEndMin() - a_->getStartMax());
  const KivInt lower = lo >= 1 ? std::min({lo, a_->getLengthMin(), b_->getLengthMin()}) : 0;
  if (lower < 0) throw KivWrongUsage("ASSERT FAILED: ");
  const KivInt hi = std::min(a_->getEndMax() - b_->getStartMin(), b_->getEndMax() - a_->getStartMin());
  const KivInt upper = hi >= 1 ? std::min({hi, a_->getLengthMax(), b_->getLengthMax()}) : 0;
  if (upper < lower) throw KivWrongUsage("ASSERT FAILED: ");
  if (a_->isPresent() && b_->isPresent()) {
    min_ = lower;
    max_ = upper;
  } else if (absent_ != nullptr) {
    // Presence is still open here, so the range has to cover both outcomes: an overlap of 2..5 and
    // an absent value of 0 give 0..5.
    min_ = std::min(lower, absent_->getIntMin());
    max_ = std::max(upper, absent_->getIntMax());
  }
}

void KivEvalOverlapExprI::setRangeInternal(KivInt lo, KivInt hi) {
  if (max_ < lo || hi < min_) evaluator_->abortEvaluation();
  min_ = lo;
  max_ = hi;
}

void KivEvalOverlapExprI::accept(KivEvalExprVisitor* visitor) {
  KivEvalAcceptOverOperands(this, visitor, std::array<KivEvalExprI*, 3>{a_, b_, absent_});
}
void KivEvalOverlapExprI::normalize(KivEvalNormalizer* normalizer) {
  KivEvalNormalizeOperands(normalizer, std::array<KivEvalExprI*, 3>{a_, b_, absent_});
}
