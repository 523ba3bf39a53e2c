/*
 * Evaluates intervals and sequences of intervals, and the integer expressions and constraints
 * built on them. Interval variables take their bounds from the active solution's schedule where it
 * gives a presence, otherwise from the declared domain, and sequences take their order from that
 * schedule alone. Both cache what they read under the evaluator's stamp, so a second refresh at
 * the same stamp does nothing. The bound getters are const and do not refresh, so the expressions
 * and constraints bring their intervals up to date before reading them.
 */
#include "interval_nodes.h"

#include <algorithm>
#include <string>

#include "kiv/exception.h"
#include "kiv/scheduling/interval_var.h"
#include "kiv/scheduling/sequence_var.h"
#include "kivqel/eval/label_callback.h"

KIV_RTTI_DEFINE(KivEvalIntervalExprI, KivEvalExprI)
KIV_RTTI_DEFINE(KivEvalIntervalVarI, KivEvalIntervalExprI)
KIV_RTTI_DEFINE(KivEvalIntervalSequenceExprI, KivEvalExprI)
KIV_RTTI_DEFINE(KivEvalIntervalSequenceVarI, KivEvalIntervalSequenceExprI)
KIV_RTTI_DEFINE(KivEvalIntervalVarIntExprI, KivEvalIntExprI)
KIV_RTTI_DEFINE(KivEvalExecuteI, KivEvalConstraintI)
KIV_RTTI_DEFINE(KivEvalPrecedenceI, KivEvalConstraintI)

// ---- intervals ------------------------------------------------------------------------------------

void KivEvalIntervalExprI::refresh() {
  // The stamp is stored only after computeBounds returns, so bounds whose computation threw are
  // computed again on the next call.
  const KivInt now = evaluator_->getStamp();
  if (stamp_ == now) return;
  computeBounds();
  stamp_ = now;
}

bool KivEvalIntervalExprI::isBound() {
  refresh();
  // An absent interval counts as bound whatever its bounds hold, because computeBounds leaves them
  // untouched in that case. A present one needs all four pairs fixed, and an optional one is never
  // bound.
  if (isAbsent()) return true;
  return present_ && sMin_ == sMax_ && eMin_ == eMax_ && zMin_ == zMax_ && lMin_ == lMax_;
}

void KivEvalIntervalExprI::takeBounds(KivEvalIntervalExprI& other) {
  // The other node is refreshed first, since its fields may date from an earlier stamp. This
  // node's own stamp is left alone.
  other.refresh();
  sMin_ = other.sMin_;
  sMax_ = other.sMax_;
  eMin_ = other.eMin_;
  eMax_ = other.eMax_;
  zMin_ = other.zMin_;
  zMax_ = other.zMax_;
  lMin_ = other.lMin_;
  lMax_ = other.lMax_;
  present_ = other.present_;
  possible_ = other.possible_;
}

void KivEvalIntervalExprI::widen() {
  // The widest state: start and end anywhere within the limits, size and length not negative,
  // presence undecided.
  sMin_ = -KivEvalIntervalMax;
  sMax_ = KivEvalIntervalMax;
  eMin_ = -KivEvalIntervalMax;
  eMax_ = KivEvalIntervalMax;
  zMin_ = 0;
  zMax_ = KivEvalIntervalMax;
  lMin_ = 0;
  lMax_ = KivEvalIntervalMax;
  present_ = false;
  possible_ = true;
}

// The cast is unchecked, so the node must be built on an interval variable.
KivIntervalVarI* KivEvalIntervalVarI::getSubstitution() { return static_cast<KivIntervalVarI*>(source_); }

KivIntervalSequenceVarI* KivEvalIntervalSequenceVarI::getSubstitution() {
  return static_cast<KivIntervalSequenceVarI*>(source_);
}

// ---- sequences ------------------------------------------------------------------------------------

void KivEvalIntervalSequenceExprI::refresh() {
  const KivInt now = evaluator_->getStamp();
  if (orderStamp_ == now) return;
  orderStamp_ = now;
  // Order and types are emptied before being read again, so nothing from the previous stamp
  // survives.
  order_.clear();
  types_.clear();
  ordered_ = false;
  KivIntervalSequenceVarI* sequence = getSubstitution();
  if (sequence != nullptr && !sequence->getTypes().isEmpty()) {
    // Distinct types are kept in order of first appearance: types 3, 1, 3 give the list 3, 1, and
    // getTypePosition then returns 1 for type 1.
    const KivIntArray& all = sequence->getTypes();
    for (KivInt i = 0; i < all.getSize(); ++i)
      if (std::find(types_.begin(), types_.end(), all[i]) == types_.end()) types_.push_back(all[i]);
  }
  KivModelEvaluatorSolutionGetterI* solution = KivEvalScheduleGetter(evaluator_);
  if (solution != nullptr && sequence != nullptr) ordered_ = solution->getSequenceOrder(sequence, order_);
  // Whatever a failed read left in the order is dropped, so an unbound sequence shows an empty
  // one.
  if (!ordered_) order_.clear();
}

bool KivEvalIntervalSequenceExprI::isBound() {
  refresh();
  return ordered_;
}

const std::vector<KivIntervalVarI*>& KivEvalIntervalSequenceExprI::getIntervals() {
  refresh();
  return order_;
}

KivInt KivEvalIntervalSequenceExprI::positionOf(KivIntervalVarI* interval, const char* test) {
  // Every order test comes through here, so asking about an unbound sequence throws, with the
  // test's name in the message. An interval that is not in the order gives -1.
  if (!isBound())
    throw KivWrongUsage(
        (std::string("ASSERT FAILED: KivEvalIntervalSequenceVarI::") + test + ": the sequence var is not bound")
            .c_str(),
        1);
  auto at = std::find(order_.begin(), order_.end(), interval);
  return at == order_.end() ? -1 : static_cast<KivInt>(at - order_.begin());
}

bool KivEvalIntervalSequenceExprI::isPrevious(KivIntervalVarI* a, KivIntervalVarI* b) {
  const KivInt i = positionOf(a, "isPrevious");
  // With the order a, b, c, a is previous to b but not to c. The size test keeps the last interval
  // from reading past the end.
  return i >= 0 && i + 1 < static_cast<KivInt>(order_.size()) && order_[static_cast<std::size_t>(i + 1)] == b;
}

bool KivEvalIntervalSequenceExprI::isFirst(KivIntervalVarI* a) {
  // Called only for its check that the sequence is bound, which also refreshes the order. The
  // position is not used.
  positionOf(a, "isFirst");
  return !order_.empty() && order_.front() == a;
}

bool KivEvalIntervalSequenceExprI::isLast(KivIntervalVarI* a) {
  positionOf(a, "isLast");
  return !order_.empty() && order_.back() == a;
}

bool KivEvalIntervalSequenceExprI::isBefore(KivIntervalVarI* a, KivIntervalVarI* b) {
  // Unlike isPrevious, the two need not be adjacent: in a, b, c, a is before c as 0 < 2. If either
  // is missing from the order, the answer is false.
  const KivInt i = positionOf(a, "isBefore");
  const KivInt j = positionOf(b, "isBefore");
  return i >= 0 && j >= 0 && i < j;
}

KivInt KivEvalIntervalSequenceExprI::getType(KivIntervalVarI* interval) {
  KivIntervalSequenceVarI* sequence = getSubstitution();
  // -1 stands for a sequence without types, and getTypePosition passes it on when its list is
  // empty.
  if (sequence == nullptr || sequence->getTypes().isEmpty()) return -1;
  return sequence->getTypeOf(interval);
}

const std::vector<KivInt>& KivEvalIntervalSequenceExprI::getTypeList() {
  refresh();
  return types_;
}

KivInt KivEvalIntervalSequenceExprI::getTypePosition(KivIntervalVarI* interval) {
  const KivInt type = getType(interval);
  const std::vector<KivInt> types = getTypeList();
  if (types.empty()) return type;
  auto at = std::find(types.begin(), types.end(), type);
  return at == types.end() ? -1 : static_cast<KivInt>(at - types.begin());
}

KivEvalIntervalVarI::KivEvalIntervalVarI(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source)
    : KivEvalIntervalExprI(evaluator, source) {}

void KivEvalIntervalVarI::fixToEarliest() {
  // isBound refreshes first, which marks the current stamp as done. The values fixed below
  // therefore last until the stamp changes, and a later refresh at the same stamp does not undo
  // them.
  if (isBound()) return;
  const auto* interval = static_cast<KivIntervalVarI*>(source_);
  if (interval->isAbsent()) {
    present_ = false;
    possible_ = false;
    return;
  }
  // An optional interval is made present here, so the values come from the getters that assume
  // presence. Only the node changes, not the variable.
  present_ = true;
  possible_ = true;
  sMin_ = sMax_ = interval->getStartMinIfPresent();
  eMin_ = eMax_ = interval->computeEarliestEnd();
  zMin_ = zMax_ = lMin_ = lMax_ = interval->getSizeMinIfPresent();
}

void KivEvalBringIntervals(KivInt mode, std::initializer_list<KivEvalIntervalExprI*> intervals) {
  for (KivEvalIntervalExprI* interval : intervals) {
    // Mode 1 forces an open interval to its earliest position, while any other mode only brings
    // the bounds up to date.
    if (mode == 1)
      interval->fixToEarliest();
    else
      interval->refresh();
  }
}

KivModelEvaluatorSolutionGetterI* KivEvalScheduleGetter(KivAdvModelEvaluatorI* evaluator) {
  // Null covers both no active solution and one without a schedule, so callers need a single test
  // before falling back.
  KivModelEvaluatorSolutionGetterI* solution = KivEvalActiveSolution(evaluator);
  return solution != nullptr && solution->hasSchedule() ? solution : nullptr;
}

void KivEvalIntervalVarI::computeBounds() {
  auto* interval = static_cast<KivIntervalVarI*>(source_);
  if (KivModelEvaluatorSolutionGetterI* solution = KivEvalScheduleGetter(evaluator_)) {
    // Zero means absent and a positive value present. A negative one leaves the choice to the
    // declared domain below.
    const KivInt presence = solution->getIntervalValue(interval, 0);
    if (presence == 0) {
      present_ = false;
      possible_ = false;
      return;
    }
    if (presence > 0) {
      sMin_ = sMax_ = solution->getIntervalValue(interval, 2);
      eMin_ = eMax_ = solution->getIntervalValue(interval, 3);
      zMin_ = zMax_ = solution->getIntervalValue(interval, 5);
      // The length is derived and the size is read separately, so the two may differ: start 4 and
      // end 10 give length 6 whatever the size.
      lMin_ = lMax_ = eMin_ - sMin_;
      present_ = true;
      possible_ = true;
      return;
    }
  }
  sMin_ = interval->getStartMin();
  sMax_ = interval->getStartMax();
  eMin_ = interval->getEndMin();
  eMax_ = interval->getEndMax();
  zMin_ = interval->getSizeMin();
  zMax_ = interval->getSizeMax();
  lMin_ = interval->getLengthMin();
  lMax_ = interval->getLengthMax();
  present_ = interval->isDeclaredPresent();
  possible_ = !interval->isAbsent();
}

// ---- start, end, length, size ---------------------------------------------------------------------

KivEvalIntervalVarIntExprI::KivEvalIntervalVarIntExprI(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source,
                                                       KivInt kind, KivEvalIntervalExprI* interval,
                                                       KivEvalIntExprI* absent)
    : KivEvalIntExprI(evaluator, source), kind_(kind), interval_(interval), absent_(absent) {
  // Kinds are 0 start, 1 end, 2 length and 3 size. This check lets the default branch of timeRange
  // stand for size alone.
  if (kind_ < 0 || kind_ > 3) throw KivWrongUsage("ASSERT FAILED: ");
  interval_->addDependent(this);
  absent_->addDependent(this);
}

void KivEvalIntervalVarIntExprI::computeRange() { computeWithMode(0); }

KivInt KivEvalIntervalVarIntExprI::computeFixed() {
  // Writes the range directly, fixing the interval if it is still open. The minimum is the value,
  // because computeWithMode throws when the two ends differ.
  computeWithMode(1);
  return min_;
}

void KivEvalIntervalVarIntExprI::computeWithMode(KivInt mode) {
  KivEvalBringIntervals(mode, {interval_});
  timeRange();
  // Fixing the interval does not fix the value used for absence, so an absent interval with an
  // open absent value ends here.
  if (mode == 1 && min_ != max_)
    throw KivWrongUsage("ASSERT FAILED: KivEvalIntervalVarIntExprI::computeRange: not bound Expression");
}

void KivEvalIntervalVarIntExprI::timeRange() {
  KivInt lo = -KivEvalIntervalMax;
  KivInt hi = KivEvalIntervalMax;
  switch (kind_) {
    case 0:
      lo = interval_->getStartMin();
      hi = interval_->getStartMax();
      break;
    case 1:
      lo = interval_->getEndMin();
      hi = interval_->getEndMax();
      break;
    case 2:
      lo = std::max<KivInt>(0, interval_->getLengthMin());
      hi = interval_->getLengthMax();
      break;
    default:
      lo = std::max<KivInt>(0, interval_->getSizeMin());
      hi = interval_->getSizeMax();
      break;
  }
  // A surely present interval ignores the absent value, which is not even read.
  if (interval_->isPresent()) {
    min_ = lo;
    max_ = hi;
    return;
  }
  const KivInt absentMin = absent_->getIntMin();
  const KivInt absentMax = absent_->getIntMax();
  // The bounds read above mean nothing for an absent interval and are dropped.
  if (interval_->isAbsent()) {
    min_ = absentMin;
    max_ = absentMax;
    return;
  }
  // Presence is undecided, so the range must cover both outcomes: a start in 5..8 with absent
  // value 0 gives 0..8.
  min_ = std::min(absentMin, lo);
  max_ = std::max(absentMax, hi);
}

void KivEvalIntervalVarIntExprI::setRangeInternal(KivInt lo, KivInt hi) {
  // A request that misses the current range aborts: with 3..6 held, 7..9 fails as 6 < 7. Otherwise
  // the new bounds stay on this node, and neither the interval nor the absent value is narrowed.
  if (max_ < lo || hi < min_) evaluator_->abortEvaluation();
  min_ = lo;
  max_ = hi;
}

void KivEvalIntervalVarIntExprI::normalize(KivEvalNormalizer* normalizer) {
  interval_->normalize(normalizer);
  absent_->normalize(normalizer);
}

void KivEvalIntervalVarIntExprI::accept(KivEvalExprVisitor* visitor) {
  visitor->visit(this);
  visitor->visitChild(this, interval_);
  visitor->visitChild(this, absent_);
}

// ---- presence -------------------------------------------------------------------------------------

KivEvalExecuteI::KivEvalExecuteI(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source,
                                 KivEvalIntervalExprI* interval, KivInt present)
    : KivEvalConstraintI(evaluator, source), interval_(interval), present_(present) {
  interval_->addDependent(this);
}

void KivEvalExecuteI::computeRange() {
  // Starts undecided at 0..1. An optional interval matches neither test below and leaves it so,
  // whichever presence is asked for.
  min_ = 0;
  max_ = 1;
  interval_->refresh();
  const bool wanted = present_ != 0 ? interval_->isPresent() : interval_->isAbsent();
  const bool other = present_ != 0 ? interval_->isAbsent() : interval_->isPresent();
  if (wanted) min_ = 1;
  if (other) max_ = 0;
}

void KivEvalExecuteI::post() {
  // Only a constraint that surely fails aborts, and an undecided one passes.
  if (getIntMax() == 0) evaluator_->abortEvaluation();
}

KivEvalConstraintI* KivEvalExecuteI::makeOpposite() {
  // The opposite is a new node on the same interval with the flag flipped, so presence becomes
  // absence.
  return evaluator_->makeNode<KivEvalExecuteI>(evaluator_, source_, interval_, present_ != 0 ? 0 : 1);
}

void KivEvalExecuteI::accept(KivEvalExprVisitor* visitor) {
  visitor->visit(this);
  visitor->visitChild(this, interval_);
}

// ---- precedences ----------------------------------------------------------------------------------

KivEvalPrecedenceI::KivEvalPrecedenceI(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source,
                                       KivEvalIntervalExprI* a, KivEvalIntervalExprI* b, KivEvalIntExprI* delay,
                                       KivInt kind)
    : KivEvalConstraintI(evaluator, source), a_(a), b_(b), delay_(delay), kind_(kind & 7) {
  // The range depends on both intervals and on the delay, so the node registers with all three.
  // The mask on the kind keeps just the three bits that computeRange reads.
  a_->addDependent(this);
  b_->addDependent(this);
  delay_->addDependent(this);
}

namespace {

// The bounds of the start (or end) of an interval.
struct Point {
  KivInt min;
  KivInt max;
};

Point startOf(const KivEvalIntervalExprI* x) { return {x->getStartMin(), x->getStartMax()}; }
Point endOf(const KivEvalIntervalExprI* x) { return {x->getEndMin(), x->getEndMax()}; }

}  // namespace

// Kind bits: 1 the point of a is its start (else its end); 2 "at" (else "before"); 4 the point of
// b is its start (else its end).
void KivEvalPrecedenceI::computeRange() {
  min_ = 0;
  max_ = 1;
  a_->refresh();
  b_->refresh();
  // An absent interval satisfies any precedence. This must come before the points are read, as its
  // bounds may be out of date.
  if (a_->isAbsent() || b_->isAbsent()) {
    min_ = 1;
    return;
  }
  const Point left = (kind_ & 1) != 0 ? startOf(a_) : endOf(a_);
  const Point right = (kind_ & 4) != 0 ? startOf(b_) : endOf(b_);
  const bool at = (kind_ & 2) != 0;
  const KivInt dMin = delay_->getIntMin();
  const KivInt dMax = delay_->getIntMax();
  if (a_->isPresent() && b_->isPresent()) {
    // With the end of a in 3..5 and a delay of 2, b's point fails if its maximum is below 5. For
    // "at" it also fails if its minimum is above 7. This is tested only with both present, since
    // an optional interval could still become absent and satisfy the constraint.
    const bool violated = right.max < left.min + dMin || (at && left.max + dMax < right.min);
    if (violated) {
      max_ = 0;
      return;
    }
  }
  // Presence is not needed here, because absence would satisfy the constraint too. "Before" holds
  // once b's minimum reaches a's maximum plus the largest delay, 7 in the case above, while "at"
  // needs all three values fixed and equal.
  const bool satisfied =
      at ? left.min == left.max && dMin == dMax && right.min == right.max && left.min + dMin == right.min
         : right.min >= left.max + dMax;
  if (satisfied) min_ = 1;
}

void KivEvalPrecedenceI::post() {
  // As for presence, an undecided precedence does not abort.
  if (getIntMax() == 0) evaluator_->abortEvaluation();
}

void KivEvalPrecedenceI::normalize(KivEvalNormalizer* normalizer) {
  a_->normalize(normalizer);
  b_->normalize(normalizer);
  delay_->normalize(normalizer);
}

void KivEvalPrecedenceI::accept(KivEvalExprVisitor* visitor) {
  // The node is visited before its children, which follow in the order a, b, delay.
  visitor->visit(this);
  visitor->visitChild(this, a_);
  visitor->visitChild(this, b_);
  visitor->visitChild(this, delay_);
}
