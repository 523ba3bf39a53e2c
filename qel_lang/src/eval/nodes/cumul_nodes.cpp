/*
 * Evaluates cumul functions by collecting pieces (a time span, a signed height, the interval it
 * came from) from a tree of nodes and summing them into a step function. Atoms produce the pieces;
 * sums and conditionals pass the caller's vector down with an adjusted sign. KivEvalCumulSteps
 * turns the list into segments, which the min/max, value and alwaysIn nodes read, while the height
 * node filters the raw pieces by interval. A reader must find the function bound before it asks
 * for pieces, since atoms read the minimum of a start, end or height as its value. Until then
 * readers keep their widest range.
 */
#include "cumul_nodes.h"

#include "node_operands.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "kiv/adv_model_evaluator.h"
#include "kiv/exception.h"
#include "kiv/scheduling/adv_cumul_constraints.h"
#include "kiv/scheduling/adv_functions.h"
#include "kiv/scheduling/cumul_function.h"
#include "kivqel/eval/label_callback.h"

KIV_RTTI_DEFINE(KivEvalCumulFunctionExprI, KivEvalExprI)
KIV_RTTI_DEFINE(KivEvalCumulAtomI, KivEvalCumulFunctionExprI)
KIV_RTTI_DEFINE(KivEvalAdvCumulConstAtomI, KivEvalCumulFunctionExprI)
KIV_RTTI_DEFINE(KivEvalAdvCumulVarAtomI, KivEvalCumulFunctionExprI)
KIV_RTTI_DEFINE(KivEvalAddCumulFunctionsI, KivEvalCumulFunctionExprI)
KIV_RTTI_DEFINE(KivEvalNegateCumulFunctionI, KivEvalCumulFunctionExprI)
KIV_RTTI_DEFINE(KivEvalConditionalCumulFunctionExprI, KivEvalCumulFunctionExprI)
KIV_RTTI_DEFINE(KivEvalAdvCumulHeightExprI, KivEvalIntExprI)
KIV_RTTI_DEFINE(KivEvalCumulMinMaxExprI, KivEvalIntExprI)
KIV_RTTI_DEFINE(KivEvalCumulFunctionValueExprI, KivEvalIntExprI)
KIV_RTTI_DEFINE(KivEvalExprAlwaysInI, KivEvalConstraintI)

namespace {

// Step functions live on [-Horizon, Horizon). Spans reaching further are cut to it when the
// segments are built.
constexpr KivInt Horizon = KivEvalIntervalMax;
constexpr KivInt NoEnd = KivEvalIntervalMax + 1;  // the end of a constant step: 2^52 - 1
// The upper end of a range about which nothing is known yet; integers up to this size are exact in
// a double.
constexpr KivInt Widest = 9007199254740991;       // 2^53 - 1

// The value of a bound integer node; KivModelEvaluator::Unbound naming its source otherwise.
KivInt boundValue(KivEvalIntExprI* node) {
  // The test comes first because the minimum is the value only when the node is bound; otherwise
  // it would be just a lower bound.
  if (!node->isBound()) throw KivModelEvaluator::Unbound(node->getSource());
  return node->getIntMin();
}

[[noreturn]] void cumulNodesInvalid(KivExtractableI* source, KivQelObject a, KivQelObject b, std::int32_t kind) {
  throw KivInvalidExpression(source, a, b, kind);
}

// The expression a node stands for, or its value when it stands for a number.
KivQelObject sourceOr(KivEvalIntExprI* node, KivInt value) {
  return node->getSource() != nullptr ? KivQelObject(node->getSource()) : KivQelObject(value);
}

// A height of an advanced atom: bound and not negative.
KivInt heightOf(KivEvalIntExprI* height) {
  // Zero is accepted and later yields no step. The check sees the height before the caller's sign
  // is applied, so subtracted atoms are held to the same rule.
  const KivInt h = boundValue(height);
  if (h < 0) cumulNodesInvalid(height->getSource(), KivQelObject(height->getSource()), KivQelObject(h), 10);
  return h;
}

// The piece of an atom of a present interval (none for an absent one).
void addIntervalPiece(std::vector<KivEvalCumulPiece>& pieces, KivEvalIntervalExprI* interval, KivInt kind,
                      KivInt height) {
  // Refreshed before presence and times are read. The interval must be bound by now, since its
  // minimal start and end are taken as its times. For a present interval from 3 to 8 and height 2,
  // kind 0 gives [3, 8), a negative kind gives a step from 3 and a positive kind a step from 8,
  // both lasting to Horizon. The interval variable is kept in the piece so that a height node can
  // recognise its own contributions.
  interval->refresh();
  if (!interval->isPresent()) return;
  const KivInt s = interval->getStartMin();
  const KivInt e = interval->getEndMin();
  KivIntervalVarI* var = interval->getSubstitution();
  if (kind == 0)
    pieces.push_back({s, e, height, var, kind});
  else if (kind < 0)
    pieces.push_back({s, Horizon, height, var, kind});
  else
    pieces.push_back({e, Horizon, height, var, kind});
}

}  // namespace

// ---- cumul function nodes ------------------------------------------------------------------------

void KivEvalCumulFunctionExprI::registerOperands() { KivEvalRegisterWith(this, operands()); }
// Registration, visiting and normalising share the list from operands(), so a child node left out
// of it is missed by all three.
void KivEvalCumulFunctionExprI::accept(KivEvalExprVisitor* visitor) { KivEvalAcceptOver(this, visitor, operands()); }
void KivEvalCumulFunctionExprI::normalize(KivEvalNormalizer* normalizer) {
  KivEvalNormalizeOver(normalizer, operands());
}

KivEvalCumulAtomI::KivEvalCumulAtomI(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source,
                                     KivEvalIntervalExprI* interval)
    : KivEvalCumulFunctionExprI(evaluator, source), interval_(interval) {
  // Called here and not in the base constructor, where the virtual operands() would not yet reach
  // this class and interval_ would not be set.
  registerOperands();
}

// The sign of the result is what addIntervalPiece and addPieces branch on: zero for a pulse,
// negative for a step at the start, positive for a step at the end.
KivInt KivEvalCumulAtomKind(const KivCumulAtomI* atom) {
  if (atom->isPulse()) return 0;
  if (atom->isStepAtStart()) return -1;
  if (atom->isStepAtEnd()) return 1;
  throw KivWrongUsage("ASSERT FAILED: ");
}

// Recomputes the height range at most once per evaluator stamp; getHeightMin and getHeightMax both
// go through here, so they agree within one stamp.
void KivEvalCumulAtomI::refreshHeights() {
  const KivInt now = evaluator_->getStamp();
  if (heightStamp_ == now) return;
  heightStamp_ = now;
  auto* atom = static_cast<KivCumulAtomI*>(source_);
  if (atom == nullptr) {
    heightMin_ = 0;
    heightMax_ = Widest;
    return;
  }
  heightMin_ = atom->getHeightMin();
  heightMax_ = atom->getHeightMax();
  KivModelEvaluatorSolutionGetterI* solution = KivEvalScheduleGetter(evaluator_);
  // The schedule is asked only when it can matter: the height is still open, the atom has an
  // interval and a solution is at hand.
  if (heightMin_ == heightMax_ || interval_ == nullptr || solution == nullptr) return;
  KivInt height = 0;
  // A height range 2..5 becomes 4..4 when the solution gives 4. If the solution has no height for
  // the atom, the range stays open and the atom stays unbound.
  if (solution->getAtomHeight(atom, height)) heightMin_ = heightMax_ = height;
}

KivInt KivEvalCumulAtomI::getHeightMin() {
  refreshHeights();
  return heightMin_;
}

KivInt KivEvalCumulAtomI::getHeightMax() {
  refreshHeights();
  return heightMax_;
}

// Without an interval the atom's times come from its source, so there is nothing to wait for. With
// one, both the interval and the height must be fixed.
bool KivEvalCumulAtomI::isBound() {
  if (interval_ == nullptr) return true;
  return interval_->isBound() && getHeightMin() == getHeightMax();
}

void KivEvalCumulAtomI::addPieces(std::vector<KivEvalCumulPiece>& pieces, KivInt sign) {
  auto* atom = static_cast<KivCumulAtomI*>(source_);
  // The minimum stands for the height, which is right only once isBound has held.
  const KivInt h = getHeightMin() * sign;
  const KivInt kind = KivEvalCumulAtomKind(atom);
  if (interval_ != nullptr) return addIntervalPiece(pieces, interval_, kind, h);
  // An atom without an interval follows the same three shapes as addIntervalPiece, but its pieces
  // carry a null interval and so never count in a height node.
  if (kind == 0)
    pieces.push_back({atom->getStart(), atom->getEnd(), h, nullptr, kind});
  else
    pieces.push_back({kind < 0 ? atom->getStart() : atom->getEnd(), Horizon, h, nullptr, kind});
}

KivEvalAdvCumulConstAtomI::KivEvalAdvCumulConstAtomI(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source,
                                                     KivEvalIntExprI* height, KivEvalIntExprI* start,
                                                     KivEvalIntExprI* end)
    : KivEvalCumulFunctionExprI(evaluator, source), height_(height), start_(start), end_(end) {
  registerOperands();
}

// A null end_ marks a step, which has no end to wait for.
bool KivEvalAdvCumulConstAtomI::isBound() {
  return height_->isBound() && start_->isBound() && (end_ == nullptr || end_->isBound());
}

void KivEvalAdvCumulConstAtomI::addPieces(std::vector<KivEvalCumulPiece>& pieces, KivInt sign) {
  const KivInt h = heightOf(height_);
  const KivInt s = boundValue(start_);
  // A start before the horizon is an error here, although the segment builder could clip it.
  if (s < -Horizon)
    cumulNodesInvalid(start_->getSource(), KivQelObject(start_->getSource()), KivQelObject(KivInt{0}), 9);
  // A step keeps this end, which lies one past Horizon; the segment builder cuts it back, so the
  // step never falls again.
  KivInt e = NoEnd;
  if (end_ != nullptr) {
    e = boundValue(end_);
    // An end equal to the start is allowed and gives an empty piece, which the segment builder
    // drops. The largest end accepted by the next check is Horizon itself.
    if (e < s) cumulNodesInvalid(end_->getSource(), KivQelObject(s), KivQelObject(end_->getSource()), 8);
    if (e >= NoEnd) cumulNodesInvalid(end_->getSource(), KivQelObject(end_->getSource()), KivQelObject(KivInt{0}), 9);
  }
  pieces.push_back({s, e, h * sign, nullptr, end_ != nullptr ? 0 : -1});
}

KivEvalAdvCumulVarAtomI::KivEvalAdvCumulVarAtomI(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source,
                                                 KivEvalIntExprI* height, KivEvalIntervalExprI* interval,
                                                 KivEvalIntExprI* largest)
    : KivEvalCumulFunctionExprI(evaluator, source), height_(height), interval_(interval), largest_(largest) {
  registerOperands();
}

bool KivEvalAdvCumulVarAtomI::isBound() {
  return interval_->isBound() && (largest_ == nullptr || largest_->isBound()) && height_->isBound();
}

void KivEvalAdvCumulVarAtomI::addPieces(std::vector<KivEvalCumulPiece>& pieces, KivInt sign) {
  const KivInt h = heightOf(height_);
  // The optional upper limit is checked before the interval's presence, so a height of 4 against a
  // limit of 3 fails even for an absent interval. A height equal to the limit passes.
  if (largest_ != nullptr && boundValue(largest_) < h)
    cumulNodesInvalid(largest_->getSource(), KivQelObject(h), KivQelObject(largest_->getSource()), 8);
  addIntervalPiece(pieces, interval_, static_cast<KivAdvCumulVarAtomI*>(source_)->getKind(), h * sign);
}

KivEvalAddCumulFunctionsI::KivEvalAddCumulFunctionsI(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source,
                                                     std::vector<KivEvalCumulTerm> terms)
    : KivEvalCumulFunctionExprI(evaluator, source), terms_(std::move(terms)) {
  registerOperands();
}

// A sum without terms is bound and stands for the zero function.
bool KivEvalAddCumulFunctionsI::isBound() {
  return std::all_of(terms_.begin(), terms_.end(), [](const KivEvalCumulTerm& term) { return term.node->isBound(); });
}

// Nested differences resolve by multiplication: in a - (b - c), c arrives with -1 * -1 = 1 and is
// added.
void KivEvalAddCumulFunctionsI::addPieces(std::vector<KivEvalCumulPiece>& pieces, KivInt sign) {
  for (const KivEvalCumulTerm& term : terms_) term.node->addPieces(pieces, sign * term.sign);
}

std::vector<KivEvalExprI*> KivEvalAddCumulFunctionsI::operands() const {
  std::vector<KivEvalExprI*> nodes;
  nodes.reserve(terms_.size());
  for (const KivEvalCumulTerm& term : terms_) nodes.push_back(term.node);
  return nodes;
}

KivEvalNegateCumulFunctionI::KivEvalNegateCumulFunctionI(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source,
                                                         KivEvalCumulFunctionExprI* operand)
    : KivEvalCumulFunctionExprI(evaluator, source), operand_(operand) {
  registerOperands();
}

KivEvalConditionalCumulFunctionExprI::KivEvalConditionalCumulFunctionExprI(KivAdvModelEvaluatorI* evaluator,
                                                                           KivExtractableI* source,
                                                                           KivEvalIntExprI* condition,
                                                                           KivEvalCumulFunctionExprI* thenNode,
                                                                           KivEvalCumulFunctionExprI* elseNode)
    : KivEvalCumulFunctionExprI(evaluator, source), condition_(condition), then_(thenNode), else_(elseNode) {
  registerOperands();
}

// Call only with a bound condition: an open 0..1 condition has minimum 0 and would silently pick
// the else branch. The result may be null, which stands for a branch without a function.
KivEvalCumulFunctionExprI* KivEvalConditionalCumulFunctionExprI::chosen() {
  return condition_->getIntMin() == 1 ? then_ : else_;
}

bool KivEvalConditionalCumulFunctionExprI::isBound() {
  if (!condition_->isBound()) return false;
  KivEvalCumulFunctionExprI* branch = chosen();
  // The branch not chosen has no say, so it may be unbound. A null branch counts as bound and adds
  // no pieces.
  return branch == nullptr || branch->isBound();
}

void KivEvalConditionalCumulFunctionExprI::addPieces(std::vector<KivEvalCumulPiece>& pieces, KivInt sign) {
  if (!condition_->isBound())
    throw KivWrongUsage("KivEvalConditionalCumulFunctionExprI::getOrMakeSubstitutionAsGroundCumulFunctionExpr");
  if (KivEvalCumulFunctionExprI* branch = chosen()) branch->addPieces(pieces, sign);
}

// ---- the step function of a bound cumul function ---------------------------------------------------

KivEvalCumulSteps::KivEvalCumulSteps(KivEvalCumulFunctionExprI* function) {
  // Each piece becomes a rise at its start and a fall at its end, and a sweep in time order adds
  // them up. Pulses [2, 6) of height 3 and [4, 8) of height 1 give the changes 2:+3, 4:+1, 6:-3,
  // 8:-1 and so the segments -Horizon:0, 2:3, 4:4, 6:1, 8:0. A null function gives the single
  // segment of value 0.
  std::vector<KivEvalCumulPiece> pieces;
  if (function != nullptr) function->addPieces(pieces, 1);
  std::map<KivInt, KivInt> changes;
  for (const KivEvalCumulPiece& piece : pieces) {
    const KivInt from = std::max(piece.start, -Horizon);
    const KivInt to = std::min(piece.end, Horizon);
    // Spans that are empty, or that lie wholly outside the horizon after clipping, leave no trace.
    if (from >= to || piece.height == 0) continue;
    changes[from] += piece.height;
    // No fall is recorded at Horizon: it lies past the last point, and a segment starting there
    // would falsify the segment count and the last segment's end.
    if (to < Horizon) changes[to] -= piece.height;
  }
  KivInt value = 0;
  // This first segment ensures that every point from -Horizon on has a segment, and that the look
  // back in the loop finds an element. A piece starting at -Horizon overwrites its value.
  segments_[-Horizon] = 0;
  for (const auto& [at, change] : changes) {
    value += change;
    // Neighbouring segments must differ in value. Pulses [0, 5) and [5, 9) of equal height cancel
    // at 5 and form one segment, which matters to callers that count segments.
    if (std::prev(segments_.end())->second == value) continue;
    segments_[at] = value;
  }
}

// The segment holding t is the one before the first that starts after t. A t below -Horizon has no
// such segment, so callers must rule it out.
KivInt KivEvalCumulSteps::valueAt(KivInt t) const { return std::prev(segments_.upper_bound(t))->second; }

// Covers the half-open span [from, to): the value at from, then each segment starting later but
// before to. With segments 2:3, 4:4, 6:1, the span [3, 6) sees 3 and 4 but not 1. An empty span,
// from equal to to, yields the value at from.
KivInt KivEvalCumulSteps::minOn(KivInt from, KivInt to) const {
  if (from < -Horizon || to > Horizon || from > to) throw KivWrongUsage("Bad argument for getMin on step function");
  KivInt result = valueAt(from);
  for (auto it = segments_.upper_bound(from); it != segments_.end() && it->first < std::max(to, from + 1); ++it)
    result = std::min(result, it->second);
  return result;
}

KivInt KivEvalCumulSteps::maxOn(KivInt from, KivInt to) const {
  if (from < -Horizon || to > Horizon || from > to) throw KivWrongUsage("Bad argument for getMax on step function");
  KivInt result = valueAt(from);
  for (auto it = segments_.upper_bound(from); it != segments_.end() && it->first < std::max(to, from + 1); ++it)
    result = std::max(result, it->second);
  return result;
}

// ---- readers ---------------------------------------------------------------------------------------

KivEvalAdvCumulHeightExprI::KivEvalAdvCumulHeightExprI(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source,
                                                       KivEvalIntervalExprI* interval,
                                                       KivEvalCumulFunctionExprI* function, KivEvalIntExprI* absent)
    : KivEvalIntExprI(evaluator, source), interval_(interval), function_(function), absent_(absent) {
  KivEvalRegisterWith(this, std::array<KivEvalExprI*, 3>{interval_, function_, absent_});
}

// Keeps one range for the case that the interval is present (g..t) and one for the case that it is
// absent (e..f), then picks one or joins both. While the function is unbound the range stays
// 0..Widest.
void KivEvalAdvCumulHeightExprI::computeRange() {
  min_ = 0;
  max_ = Widest;
  if (function_ != nullptr && !function_->isBound()) return;
  interval_->refresh();
  KivInt e = 0, f = Widest;
  if (!interval_->isPresent()) {
    e = f = 0;
    if (absent_ != nullptr) {
      absent_->isBound();
      // The value for an absent interval need not be bound; its whole range is passed on. Without
      // such a node the value is 0.
      e = absent_->getIntMin();
      f = absent_->getIntMax();
    }
  }
  KivInt g = 0, t = Widest;
  if (interval_->isPresent()) {
    std::vector<KivEvalCumulPiece> pieces;
    if (function_ != nullptr) function_->addPieces(pieces, 1);
    const bool atStart = static_cast<KivAdvCumulHeightExprI*>(source_)->getAtStart() != 0;
    const bool zeroLength = interval_->getStartMin() == interval_->getEndMax();
    KivInt total = 0;
    for (const KivEvalCumulPiece& piece : pieces) {
      // Only what this interval itself contributes is summed, not the function's total level at
      // that time.
      if (piece.interval == nullptr || piece.interval != interval_->getSubstitution()) continue;
      // With a start step of 2, a pulse of 5 and a subtracted end step of 3, the height at the
      // start is 2 + 5 = 7 and at the end 2 - 3 = -1. For an interval of length zero the pulse
      // vanishes and the end step already counts at the start, so both give -1.
      const bool counts = piece.kind == 0  ? atStart && interval_->getStartMin() < interval_->getEndMax()
                          : piece.kind < 0 ? true
                                           : !atStart || zeroLength;
      if (counts) total += piece.height;
    }
    g = t = total;
  }
  if (interval_->isPresent()) {
    min_ = g;
    max_ = t;
  } else if (interval_->isAbsent()) {
    min_ = e;
    max_ = f;
  } else {
    // Presence is still open, so the range must cover both cases.
    min_ = std::min(e, g);
    max_ = std::max(f, t);
  }
}

void KivEvalAdvCumulHeightExprI::accept(KivEvalExprVisitor* visitor) {
  KivEvalAcceptOver(this, visitor, std::array<KivEvalExprI*, 3>{interval_, function_, absent_});
}
void KivEvalAdvCumulHeightExprI::normalize(KivEvalNormalizer* normalizer) {
  KivEvalNormalizeOver(normalizer, std::array<KivEvalExprI*, 3>{interval_, function_, absent_});
}

KivEvalCumulMinMaxExprI::KivEvalCumulMinMaxExprI(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source,
                                                 KivEvalCumulFunctionExprI* function, KivEvalIntExprI* start,
                                                 KivEvalIntExprI* end)
    : KivEvalIntExprI(evaluator, source), function_(function), start_(start), end_(end) {
  KivEvalRegisterWith(this, std::array<KivEvalExprI*, 3>{function_, start_, end_});
}

// An unbound function leaves the range undecided, whereas an unbound start or end throws
// KivModelEvaluator::Unbound.
void KivEvalCumulMinMaxExprI::computeRange() {
  min_ = 0;
  max_ = Widest;
  if (function_ != nullptr && !function_->isBound()) return;
  const KivInt s = boundValue(start_);
  // These three checks establish what minOn and maxOn demand, so bad bounds are reported against
  // the model's expressions instead of as KivWrongUsage. An end equal to Horizon is still valid.
  if (s < -Horizon) cumulNodesInvalid(source_, sourceOr(start_, s), KivQelObject(KivInt{0}), 9);
  const KivInt e = boundValue(end_);
  if (e < s) cumulNodesInvalid(source_, KivQelObject(s), sourceOr(end_, e), 8);
  if (e >= NoEnd) cumulNodesInvalid(source_, sourceOr(end_, e), KivQelObject(KivInt{0}), 9);
  const KivEvalCumulSteps steps(function_);
  const bool smallest = static_cast<KivCumulMinMaxExprI*>(source_)->getMinFlag() != 0;
  min_ = max_ = smallest ? steps.minOn(s, e) : steps.maxOn(s, e);
}

void KivEvalCumulMinMaxExprI::accept(KivEvalExprVisitor* visitor) {
  KivEvalAcceptOver(this, visitor, std::array<KivEvalExprI*, 3>{function_, start_, end_});
}
void KivEvalCumulMinMaxExprI::normalize(KivEvalNormalizer* normalizer) {
  KivEvalNormalizeOver(normalizer, std::array<KivEvalExprI*, 3>{function_, start_, end_});
}

KivEvalCumulFunctionValueExprI::KivEvalCumulFunctionValueExprI(KivAdvModelEvaluatorI* evaluator,
                                                               KivExtractableI* source,
                                                               KivEvalCumulFunctionExprI* function,
                                                               KivEvalIntExprI* argument)
    : KivEvalIntExprI(evaluator, source), function_(function), argument_(argument) {
  KivEvalRegisterWith(this, std::array<KivEvalExprI*, 2>{function_, argument_});
}

// The argument is tested before the function, so an unbound argument leaves the range undecided
// even when there is no function.
void KivEvalCumulFunctionValueExprI::computeRange() {
  min_ = 0;
  max_ = Widest;
  if (argument_ != nullptr && !argument_->isBound()) return;
  if (function_ == nullptr)
    throw KivWrongUsage("ASSERT FAILED: KivEvalCumulFunctionValueExprI::computeRange: no cumul Function!");
  if (!function_->isBound()) return;
  const KivEvalCumulSteps steps(function_);
  const auto& segments = steps.segments();
  const KivInt count = static_cast<KivInt>(segments.size());
  const KivInt d = argument_ != nullptr ? argument_->getIntMin() : 0;
  const std::int32_t kind = static_cast<KivSegmentFunctionValueExprI*>(source_)->getKind();
  KivInt r = 0;
  if (kind == KivCumulNumberOfSegments) {
    r = count;
  } else if (kind == KivCumulSegmentStart || kind == KivCumulSegmentEnd || kind == KivCumulSegmentValue) {
    // Segments are numbered from 0 in time order. There is at least one, so index 0 is valid for
    // any bound function.
    if (d < 0 || d >= count) throw KivWrongUsage("ASSERT FAILED: KivCP: invalid cumul function expression segment");
    auto segment = std::next(segments.begin(), d);
    auto next = std::next(segment);
    // A segment ends where the next one starts, and the last ends at Horizon. With segments
    // -Horizon:0, 2:3, 4:4, index 1 starts at 2, ends at 4 and has the value 3.
    r = kind == KivCumulSegmentStart ? segment->first
        : kind == KivCumulSegmentEnd ? (next == segments.end() ? Horizon : next->first)
                                     : segment->second;
  } else if (kind == KivCumulValue) {
    // Horizon itself is excluded because the domain is half-open; the lower limit also protects
    // the lookup in valueAt.
    if (d < -Horizon || d > Horizon - 1)
      throw KivWrongUsage("ASSERT FAILED: KivCP: cumul function expression evaluated on invalid point");
    r = steps.valueAt(d);
  } else {
    throw KivWrongUsage("ASSERT FAILED: ");
  }
  min_ = max_ = r;
}

void KivEvalCumulFunctionValueExprI::accept(KivEvalExprVisitor* visitor) {
  KivEvalAcceptOver(this, visitor, std::array<KivEvalExprI*, 2>{function_, argument_});
}
void KivEvalCumulFunctionValueExprI::normalize(KivEvalNormalizer* normalizer) {
  KivEvalNormalizeOver(normalizer, std::array<KivEvalExprI*, 2>{function_, argument_});
}

// ---- alwaysIn -------------------------------------------------------------------------------------

KivEvalExprAlwaysInI::KivEvalExprAlwaysInI(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source,
                                           KivEvalCumulFunctionExprI* function, KivEvalIntExprI* valueMin,
                                           KivEvalIntExprI* valueMax, KivEvalIntExprI* start, KivEvalIntExprI* end,
                                           KivEvalIntervalExprI* interval)
    : KivEvalConstraintI(evaluator, source),
      function_(function),
      valueMin_(valueMin),
      valueMax_(valueMax),
      start_(start),
      end_(end),
      interval_(interval) {
  KivEvalRegisterWith(this, operands());
}

std::vector<KivEvalExprI*> KivEvalExprAlwaysInI::operands() const {
  // Slots may be null: either the interval or the start and end pair gives the span, and valueMax_
  // is optional.
  return {function_, valueMin_, valueMax_, start_, end_, interval_};
}

void KivEvalExprAlwaysInI::computeRange() {
  min_ = 0;
  max_ = 1;
  KivInt d = 0, e = 0;
  // An interval, when given, takes precedence over start_ and end_. Whatever is still unbound
  // leaves the truth range at 0..1.
  if (interval_ != nullptr) {
    if (!interval_->isBound()) return;
    d = interval_->getStartMin();
    e = interval_->getEndMin();
  } else {
    if (!start_->isBound() || !end_->isBound()) return;
    d = start_->getIntMin();
    e = end_->getIntMin();
  }
  if (function_ != nullptr && !function_->isBound()) return;
  const KivEvalCumulSteps steps(function_);
  // A span that is reversed or leaves the horizon throws KivWrongUsage here instead of making the
  // constraint false. A span of length zero tests the value at its single point.
  const KivInt low = steps.minOn(d, e);
  const KivInt high = steps.maxOn(d, e);
  KivEvalIntExprI* lo = valueMin_;
  // Without an upper value, the lower one serves as both limits, so the function must equal it
  // over the whole span.
  KivEvalIntExprI* hi = valueMax_ != nullptr ? valueMax_ : valueMin_;
  lo->isBound();
  hi->isBound();
  const auto L = static_cast<double>(low);
  const auto H = static_cast<double>(high);
  // True needs the strictest reading of the limits, false the loosest. For function values 2..5
  // and an upper limit of 6..7, a lower limit of 1..2 gives true, 3..4 gives false because 2 < 3,
  // and 1..3 stays undecided.
  if (L >= static_cast<double>(lo->getIntMax()) && H <= static_cast<double>(hi->getIntMin())) {
    min_ = 1;
  } else if (L < static_cast<double>(lo->getIntMin()) || H > static_cast<double>(hi->getIntMax())) {
    max_ = 0;
  }
}

void KivEvalExprAlwaysInI::post() {
  // The range is brought up to date before max_ is read. A surely false constraint aborts the
  // evaluation; an undecided one passes, and no operand is narrowed.
  refreshRange();
  if (max_ == 0) evaluator_->abortEvaluation();
}

void KivEvalExprAlwaysInI::accept(KivEvalExprVisitor* visitor) { KivEvalAcceptOver(this, visitor, operands()); }
void KivEvalExprAlwaysInI::normalize(KivEvalNormalizer* normalizer) { KivEvalNormalizeOver(normalizer, operands()); }
