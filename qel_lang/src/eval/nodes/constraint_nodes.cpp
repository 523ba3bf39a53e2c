/*
 * Evaluates, enforces and negates boolean constraints, each a node whose truth is an integer
 * range: [1,1] is true, [0,0] is false and [0,1] is undecided. computeRange derives that range
 * from the ranges or values of the operands, while post takes the constraint as required and
 * narrows the operands or aborts the evaluation. Conjunctions, disjunctions, conditionals and
 * aggregates require a part by raising its minimum to 1, and a negation lowers the maximum of its
 * operand to 0. makeOpposite builds the complementary node over the same operands, or gives null
 * where no single node expresses it. The attach methods register dependents on operands, and
 * normalize offers equalities and bounds to the normalizer for slicing.
 */
#include "constraint_nodes.h"

#include <limits>
#include <tuple>
#include <type_traits>

#include "../eval_nodes.h"
#include "kiv/aggregate.h"
#include "kiv/comprehension.h"
#include "kiv/exception.h"
#include "kiv/logical_constraints.h"
#include "kiv/map_exceptions.h"
#include "kiv/symbol_comparison.h"
#include "kiv/symbol_table.h"
#include "kiv/tuple.h"
#include "kiv/tuple_request.h"
#include "kivqel/eval/model_evaluator.h"
#include "kivqel/eval/normalizer.h"
#include "tuple_cell_nodes.h"

KIV_RTTI_DEFINE(KivEvalIntBinaryCtI, KivEvalConstraintI)
KIV_RTTI_DEFINE(KivEvalIntEqI, KivEvalIntBinaryCtI)
KIV_RTTI_DEFINE(KivEvalIntNeqI, KivEvalIntBinaryCtI)
KIV_RTTI_DEFINE(KivEvalIntLeOffsetI, KivEvalIntBinaryCtI)
KIV_RTTI_DEFINE(KivEvalIntUnaryCtI, KivEvalConstraintI)
KIV_RTTI_DEFINE(KivEvalIntGeCstI, KivEvalIntUnaryCtI)
KIV_RTTI_DEFINE(KivEvalIntLeCstI, KivEvalIntUnaryCtI)
KIV_RTTI_DEFINE(KivEvalIntRangeI, KivEvalIntUnaryCtI)
KIV_RTTI_DEFINE(KivEvalNumBinaryCtI, KivEvalConstraintI)
KIV_RTTI_DEFINE(KivEvalNumUnaryCtI, KivEvalConstraintI)
KIV_RTTI_DEFINE(KivEvalNumEqI, KivEvalNumBinaryCtI)
KIV_RTTI_DEFINE(KivEvalNumNeqI, KivEvalNumBinaryCtI)
KIV_RTTI_DEFINE(KivEvalNumLTI, KivEvalNumBinaryCtI)
KIV_RTTI_DEFINE(KivEvalNumLeI, KivEvalNumBinaryCtI)
KIV_RTTI_DEFINE(KivEvalNumGTI, KivEvalNumBinaryCtI)
KIV_RTTI_DEFINE(KivEvalNumGeI, KivEvalNumBinaryCtI)
KIV_RTTI_DEFINE(KivEvalFloatRangeI, KivEvalNumUnaryCtI)
KIV_RTTI_DEFINE(KivEvalIntRangeWithExprBoundsI, KivEvalConstraintI)
KIV_RTTI_DEFINE(KivEvalNumRangeWithExprBoundsI, KivEvalConstraintI)
KIV_RTTI_DEFINE(KivEvalConditionalConstraintI, KivEvalConstraintI)
KIV_RTTI_DEFINE(KivEvalAnyBinaryCtI, KivEvalConstraintI)
KIV_RTTI_DEFINE(KivEvalAggregateConstraintI, KivEvalConstraintI)
KIV_RTTI_DEFINE_NAMED(KivEvalAggregateConstraintI::Hom, KivEvalHomomorphismI, "KivEvalAggregateConstraintI::Hom")
KIV_RTTI_DEFINE(KivEvalTupleBinaryCtI, KivEvalConstraintI)
KIV_RTTI_DEFINE(KivEvalAnyEqI, KivEvalAnyBinaryCtI)
KIV_RTTI_DEFINE(KivEvalAnyNeqI, KivEvalAnyBinaryCtI)
KIV_RTTI_DEFINE(KivEvalTupleEqI, KivEvalTupleBinaryCtI)
KIV_RTTI_DEFINE(KivEvalTupleNeqI, KivEvalTupleBinaryCtI)
KIV_RTTI_DEFINE(KivEvalConstConstraintI, KivEvalConstraintI)
KIV_RTTI_DEFINE(KivEvalAndI, KivEvalConstraintI)
KIV_RTTI_DEFINE(KivEvalOrI, KivEvalConstraintI)
KIV_RTTI_DEFINE(KivEvalNotI, KivEvalConstraintI)

namespace {

// The downcast is unchecked, so the nodes here may only be created with an evaluator that really
// is a KivQelModelEvaluatorI.
KivQelModelEvaluatorI* qel(KivAdvModelEvaluatorI* evaluator) { return static_cast<KivQelModelEvaluatorI*>(evaluator); }

// Neither flag set gives [0,1], undecided. The flags must not both be set: that would give the
// empty range [1,0], so callers whose tests can overlap let false win first.
void setTruth(KivInt& min, KivInt& max, bool isFalse, bool isTrue) {
  min = isTrue ? 1 : 0;
  max = isFalse ? 0 : 1;
}

// Integer nodes claim at most +-(2^53-1) while their value is unknown, but data may hold any
// 64-bit integer. A constant beyond that cannot be compared with such a claim: a constraint over
// data holding one waits for its operand's value (its truth stays undecided and it narrows
// nothing until then). Over decision variables, whose ranges are their domains, it does not wait.
bool isBeyondClaims(KivInt v) { return v > KivEvalIntMax || v < -KivEvalIntMax; }

bool waitsForValue(KivEvalExprI* constraint, KivEvalIntExprI* operand, bool beyond) {
  // A bound operand has a real value, not a claim, so the comparison can go ahead however large
  // the constant is.
  if (!beyond || operand->isBound()) return false;
  KivExtractableI* source = constraint->getSource();
  // A node without a source cannot be classified as data or decision, and it does not wait.
  return source != nullptr && !source->hasDecisionVar();
}

// Either operand is a value beyond the claims and the other is not known yet.
bool waitsForEither(KivEvalExprI* constraint, KivEvalIntExprI* x, KivEvalIntExprI* y) {
  // Both directions are tested because either side may hold the large value. With x bound to 2^60
  // and y unknown, y is the operand waited for; if y is already bound, neither test asks for a
  // wait.
  return (x->isBound() && waitsForValue(constraint, y, isBeyondClaims(x->getIntMin()))) ||
         (y->isBound() && waitsForValue(constraint, x, isBeyondClaims(y->getIntMin())));
}

}  // namespace

// ---- operands -----------------------------------------------------------------------------------

KivEvalOperandsCt::KivEvalOperandsCt(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source, KivInt count,
                                     KivEvalExprI** operands)
    : KivEvalConstraintI(evaluator, source), count_(count), operands_(operands) {}

void KivEvalOperandsCt::accept(KivEvalExprVisitor* visitor) {
  // The node is visited before its operands, and the operands follow in array order.
  visitor->visit(this);
  for (KivInt i = 0; i < count_; ++i) visitor->visitChild(this, operands_[i]);
}

// Registers this node on its operands once; later calls return at the flag. The hasDependent test
// also covers one operand used twice, as in x == x, which would otherwise list this node twice.
void KivEvalOperandsCt::attach() {
  if (registered_ != 0) return;
  registered_ = 1;
  for (KivInt i = 0; i < count_; ++i)
    if (!operands_[i]->hasDependent(this)) operands_[i]->addDependent(this);
}

// Registers another node on the operands of this constraint, so that an enclosing constraint can
// depend directly on what its parts read. It leaves registered_ alone, because that flag only
// speaks for this node, and it can be called for several nodes.
void KivEvalOperandsCt::attachFor(KivEvalExprI* node) {
  for (KivInt i = 0; i < count_; ++i)
    if (!operands_[i]->hasDependent(node)) operands_[i]->addDependent(node);
}

// ---- integer comparisons ------------------------------------------------------------------------

void KivEvalIntEqI::computeRange() {
  KivEvalIntExprI* x = getLeft();
  KivEvalIntExprI* y = getRight();
  // Without the wait, x = 2^60 against an unknown y claiming at most 2^53-1 would look disjoint,
  // and the equality would be declared false before y has its value.
  if (waitsForEither(this, x, y)) return setTruth(min_, max_, false, false);
  KivInt xmin = x->getIntMin(), xmax = x->getIntMax(), ymin = y->getIntMin(), ymax = y->getIntMax();
  // Disjoint ranges make equality false; only two single, equal values make it true. Overlap is
  // not enough: [1,3] and [2,5] stay undecided.
  setTruth(min_, max_, ymax < xmin || xmax < ymin, xmin == xmax && ymin == ymax && xmin == ymin);
}

void KivEvalIntEqI::post() {
  KivEvalIntExprI* x = getLeft();
  KivEvalIntExprI* y = getRight();
  if (waitsForEither(this, x, y)) return;
  // The order matters: y is given the range of x after x was narrowed. With x in [0,10] and y in
  // [5,20], x becomes [5,10] first and y then receives [5,10] as well.
  x->setIntRange(y->getIntMin(), y->getIntMax());
  y->setIntRange(x->getIntMin(), x->getIntMax());
}

void KivEvalIntEqI::normalize(KivEvalNormalizer* normalizer) { normalizer->sliceEquality(this, getLeft(), getRight()); }

KivEvalConstraintI* KivEvalIntEqI::makeOpposite() {
  // The opposite keeps the same source and shares the operand nodes instead of copying them.
  return qel(evaluator_)->makeNode<KivEvalIntNeqI>(evaluator_, source_, getLeft(), getRight());
}

void KivEvalIntNeqI::computeRange() {
  KivEvalIntExprI* x = getLeft();
  KivEvalIntExprI* y = getRight();
  KivInt xmin = x->getIntMin(), xmax = x->getIntMax(), ymin = y->getIntMin(), ymax = y->getIntMax();
  setTruth(min_, max_, xmin == xmax && ymin == ymax && xmin == ymin, ymax < xmin || xmax < ymin);
}

namespace {

// v is excluded from y's range where it touches an end. At the largest integer the range is v
// alone, which the upper end's narrowing empties (v + 1 does not exist).
void exclude(KivEvalIntExprI* bound, KivEvalIntExprI* other) {
  // Only a known value can be excluded. While bound is still a range, any value of other may yet
  // differ from it.
  if (!bound->isBound()) return;
  KivInt v = bound->getIntMin();
  // A value strictly inside the range leaves it unchanged, since a range cannot have a hole.
  // Excluding 3 from [3,8] gives [4,8], excluding 8 gives [3,7], and excluding 5 changes nothing.
  if (v == other->getIntMin() && v != std::numeric_limits<KivInt>::max())
    other->setIntMin(v + 1);
  else if (v == other->getIntMax())
    other->setIntMax(v - 1);
}

}  // namespace

void KivEvalIntNeqI::post() {
  // Both directions run because either side may be the bound one, and the first call may itself
  // reduce the right operand to a single value that the second then excludes from the left.
  exclude(getLeft(), getRight());
  exclude(getRight(), getLeft());
}

KivEvalConstraintI* KivEvalIntNeqI::makeOpposite() {
  return qel(evaluator_)->makeNode<KivEvalIntEqI>(evaluator_, source_, getLeft(), getRight());
}

KivEvalIntLeOffsetI::KivEvalIntLeOffsetI(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source,
                                         KivEvalIntExprI* left, KivEvalIntExprI* right, KivInt offset)
    : KivEvalIntBinaryCtI(evaluator, source, left, right), offset_(offset) {}

// The constraint is left + offset_ <= right. With offset 3, left in [6,9] and right in [0,8], the
// best case is 8 - 3 = 5, below 6, so it is false. With right at least 12, 12 - 3 = 9 reaches the
// largest left value, so it is true.
void KivEvalIntLeOffsetI::computeRange() {
  if (waitsForEither(this, getLeft(), getRight())) return setTruth(min_, max_, false, false);
  KivInt xmin = getLeft()->getIntMin(), xmax = getLeft()->getIntMax();
  KivInt ymin = getRight()->getIntMin(), ymax = getRight()->getIntMax();
  bool isFalse = ymax - offset_ < xmin;
  setTruth(min_, max_, isFalse, !isFalse && ymin - offset_ >= xmax);
}

// Narrows only the two ends the order touches. For offset 3, left in [0,10] and right in [0,8],
// left gets the maximum 8 - 3 = 5 and right gets the minimum 0 + 3 = 3.
void KivEvalIntLeOffsetI::post() {
  if (waitsForEither(this, getLeft(), getRight())) return;
  getLeft()->setIntMax(getRight()->getIntMax() - offset_);
  getRight()->setIntMin(getLeft()->getIntMin() + offset_);
}

KivEvalConstraintI* KivEvalIntLeOffsetI::makeOpposite() {
  // Over integers, the negation of x + offset <= y is y + 1 <= x + offset, that is y + (1 -
  // offset) <= x. So x + 3 <= y turns into y - 2 <= x: the operands swap and the offset becomes 1
  // - 3 = -2.
  return qel(evaluator_)->makeNode<KivEvalIntLeOffsetI>(evaluator_, source_, getRight(), getLeft(), 1 - offset_);
}

template <bool Ge>
void KivEvalIntCstCt<Ge>::computeRange() {
  // The constant is always known here, so only the operand can be waited for, unlike in the
  // comparisons of two operands.
  if (waitsForValue(this, this->getOperand(), isBeyondClaims(constant_)))
    return setTruth(this->min_, this->max_, false, false);
  KivInt xmin = this->getOperand()->getIntMin(), xmax = this->getOperand()->getIntMax();
  if constexpr (Ge)
    setTruth(this->min_, this->max_, xmax < constant_, xmin >= constant_);
  else
    setTruth(this->min_, this->max_, xmin > constant_, xmax <= constant_);
}

template <bool Ge>
void KivEvalIntCstCt<Ge>::post() {
  if (waitsForValue(this, this->getOperand(), isBeyondClaims(constant_))) return;
  if constexpr (Ge)
    this->getOperand()->setIntMin(constant_);
  else
    this->getOperand()->setIntMax(constant_);
}

template <bool Ge>
KivEvalConstraintI* KivEvalIntCstCt<Ge>::makeOpposite() {
  // x < min and x > max of the 64-bit integers never hold.
  if (constant_ == (Ge ? std::numeric_limits<KivInt>::min() : std::numeric_limits<KivInt>::max()))
    return qel(this->evaluator_)->getFalseConstraint();
  // Integers have no value between neighbours, so a strict bound becomes an inclusive one a step
  // away: the opposite of x >= 5 is x <= 4, and that of x <= 5 is x >= 6. The test above has
  // already removed the one constant for which this step would overflow.
  if constexpr (Ge)
    return qel(this->evaluator_)
        ->template makeNode<KivEvalIntLeCstI>(this->evaluator_, this->source_, this->getOperand(), constant_ - 1);
  else
    return qel(this->evaluator_)
        ->template makeNode<KivEvalIntGeCstI>(this->evaluator_, this->source_, this->getOperand(), constant_ + 1);
}

template <bool Ge>
void KivEvalIntCstCt<Ge>::normalize(KivEvalNormalizer* normalizer) {
  // The slice is a one-sided bound, not a match on one value: the mode says that the operand is at
  // least or at most the constant.
  normalizer->sliceEquality(this, getOperand(), constant_, Ge ? KivRequestAtLeast : KivRequestAtMost);
}

// The member templates are defined in this source file, so each combination used elsewhere must be
// instantiated explicitly here, or linking fails.
template class KivEvalIntCstCt<true>;
template class KivEvalIntCstCt<false>;

// ---- comparisons of numeric operands -------------------------------------------------------------

namespace {

// Gives the logical negation, not the comparison with swapped operands: LT maps to Ge, not to GT.
// Applying it twice returns the original operator.
constexpr KivEvalCompare oppositeOf(KivEvalCompare op) {
  switch (op) {
    case KivEvalCompare::Eq:
      return KivEvalCompare::Neq;
    case KivEvalCompare::Neq:
      return KivEvalCompare::Eq;
    case KivEvalCompare::LT:
      return KivEvalCompare::Ge;
    case KivEvalCompare::Le:
      return KivEvalCompare::GT;
    case KivEvalCompare::GT:
      return KivEvalCompare::Le;
    case KivEvalCompare::Ge:
      return KivEvalCompare::LT;
  }
  return op;
}

// The comparison class of each operator, in the order of the operators.
using CompareClasses =
    std::tuple<KivEvalNumEqI, KivEvalNumNeqI, KivEvalNumLTI, KivEvalNumLeI, KivEvalNumGTI, KivEvalNumGeI>;
// The enumerator value is used directly as the index into CompareClasses. Reordering the
// enumeration without the tuple would still compile and silently select the wrong class.
template <KivEvalCompare Op>
using CompareClass = std::tuple_element_t<static_cast<std::size_t>(Op), CompareClasses>;

// Whether the comparison surely fails, and whether it surely holds, over two ranges.
template <KivEvalCompare Op>
void decide(KivNum xmin, KivNum xmax, KivNum ymin, KivNum ymax, bool& isFalse, bool& isTrue) {
  // Touching ranges are not disjoint: [1,3] and [3,5] share 3, so Eq stays undecided there, while
  // GT is already false because no left value exceeds 3.
  bool disjoint = xmin > ymax || xmax < ymin;
  bool same = xmin == xmax && ymin == ymax && xmin == ymin;
  switch (Op) {
    case KivEvalCompare::Eq:
      isFalse = disjoint, isTrue = same;
      break;
    case KivEvalCompare::Neq:
      isFalse = same, isTrue = disjoint;
      break;
    case KivEvalCompare::GT:
      isFalse = xmax <= ymin, isTrue = xmin > ymax;
      break;
    case KivEvalCompare::Ge:
      isFalse = xmax < ymin, isTrue = xmin >= ymax;
      break;
    case KivEvalCompare::LT:
      isFalse = xmin >= ymax, isTrue = xmax < ymin;
      break;
    case KivEvalCompare::Le:
      isFalse = xmin > ymax, isTrue = xmax <= ymin;
      break;
  }
  // False wins when both tests succeed, which can happen if an operand has an empty range. For x
  // with minimum 5 and maximum 1 against y = 3, Ge finds 1 < 3 and 5 >= 3 together; setTruth then
  // receives only the false flag.
  isTrue = isTrue && !isFalse;
}

}  // namespace

template <KivEvalCompare Op>
void KivEvalNumCompareCt<Op>::computeRange() {
  KivEvalNumExprI* x = getLeft();
  KivEvalNumExprI* y = getRight();
  bool isFalse = false, isTrue = false;
  decide<Op>(x->getMin(), x->getMax(), y->getMin(), y->getMax(), isFalse, isTrue);
  setTruth(min_, max_, isFalse, isTrue);
}

template <KivEvalCompare Op>
void KivEvalNumCompareCt<Op>::post() {
  KivEvalNumExprI* x = getLeft();
  KivEvalNumExprI* y = getRight();
  if constexpr (Op == KivEvalCompare::Eq) {
    x->setRange(y->getMin(), y->getMax());
    y->setRange(x->getMin(), x->getMax());
  } else if constexpr (Op == KivEvalCompare::Neq) {
    // No range is narrowed, because excluding a single number from a continuous range leaves no
    // new closed end to set. The check therefore acts only once both sides are known and equal.
    if (x->isBound() && y->isBound() && x->getMin() == y->getMin()) evaluator_->abortEvaluation();
  } else {
    constexpr bool Greater = Op == KivEvalCompare::GT || Op == KivEvalCompare::Ge;
    if constexpr (Greater) {
      // Narrowing uses inclusive ends even for the strict operators. For x > y with x in [0,10]
      // and y in [4,20], x gets the minimum 4 and y the maximum 10, although x = 4 itself can
      // never satisfy the constraint.
      x->setMin(y->getMin());
      y->setMax(x->getMax());
    } else {
      x->setMax(y->getMax());
      y->setMin(x->getMin());
    }
    // Boundness is read after the narrowing, which may have fixed an operand. The final comparison
    // catches what inclusive ends let through, such as 4 > 4.
    if (!x->isBound() || !y->isBound()) return;
    if (!KivCompareHolds(Op, x->getMin(), y->getMin())) evaluator_->abortEvaluation();
  }
}

template <KivEvalCompare Op>
KivEvalConstraintI* KivEvalNumCompareCt<Op>::makeOpposite() {
  using Opposite = CompareClass<oppositeOf(Op)>;
  return qel(evaluator_)->template makeNode<Opposite>(evaluator_, source_, getLeft(), getRight());
}

template <KivEvalCompare Op>
void KivEvalNumCompareCt<Op>::normalize(KivEvalNormalizer* normalizer) {
  KivEvalExprI* x = getLeft();
  KivEvalExprI* y = getRight();
  // Reads the lower end as the value, which is only right for a constant node, whose two ends
  // coincide; it is called only after isConstant has been checked.
  auto value = [](KivEvalExprI* node) { return static_cast<KivEvalNumExprI*>(node)->getMin(); };
  if constexpr (Op == KivEvalCompare::Eq) {
    normalizer->sliceEquality(this, x, y);
  } else if constexpr (Op == KivEvalCompare::Ge || Op == KivEvalCompare::Le) {
    // x >= c bounds x from below, c >= y bounds y from above (and the reverse for <=).
    const std::int32_t xMode = Op == KivEvalCompare::Ge ? KivRequestAtLeast : KivRequestAtMost;
    // The mode is reversed when the constant is on the left: 5 <= y requires y to be at least 5.
    // If both operands are constant, the right one is taken as the bound.
    const std::int32_t yMode = Op == KivEvalCompare::Ge ? KivRequestAtMost : KivRequestAtLeast;
    if (y->isConstant())
      normalizer->sliceEquality(this, x, value(y), xMode);
    else if (x->isConstant())
      normalizer->sliceEquality(this, y, value(x), yMode);
    else
      KivEvalNumBinaryCtI::normalize(normalizer);
  } else {
    // Neq and the strict comparisons have no inclusive bound or single value to slice on, so they
    // use the inherited handling.
    KivEvalNumBinaryCtI::normalize(normalizer);
  }
}

template class KivEvalNumCompareCt<KivEvalCompare::Eq>;
template class KivEvalNumCompareCt<KivEvalCompare::Neq>;
template class KivEvalNumCompareCt<KivEvalCompare::LT>;
template class KivEvalNumCompareCt<KivEvalCompare::Le>;
template class KivEvalNumCompareCt<KivEvalCompare::GT>;
template class KivEvalNumCompareCt<KivEvalCompare::Ge>;

// ---- ranges -------------------------------------------------------------------------------------

template <class Parent>
bool KivEvalBoundsCt<Parent>::waits() {
  // One bound outside the claims is enough to wait, since either end could be compared with an
  // unknown operand's claim. Floating-point ranges never wait.
  if constexpr (std::is_same_v<Value, KivInt>)
    return waitsForValue(this, this->getOperand(), isBeyondClaims(lo_) || isBeyondClaims(hi_));
  else
    return false;
}

template <class Parent>
void KivEvalBoundsCt<Parent>::computeRange() {
  if (waits()) return setTruth(this->min_, this->max_, false, false);
  using T = KivEvalRangeTraits<Value>;
  Value xmin = T::low(this->getOperand()), xmax = T::high(this->getOperand());
  bool isFalse = xmin > hi_ || xmax < lo_;
  // The constraint holds only if the whole operand range lies inside [lo_, hi_]. For bounds [2,8],
  // the operand range [3,8] is true, [9,12] is false and [1,5] is undecided.
  setTruth(this->min_, this->max_, isFalse, !isFalse && xmin >= lo_ && xmax <= hi_);
}

template <class Parent>
void KivEvalBoundsCt<Parent>::post() {
  if (waits()) return;
  KivEvalRangeTraits<Value>::narrow(this->getOperand(), lo_, hi_);
}

template <class Parent>
KivEvalConstraintI* KivEvalBoundsCt<Parent>::makeOpposite() {
  // Outside a range lie two separate pieces, which one comparison cannot state, so null is
  // returned. Only a range of a single value has an opposite: being different from that value.
  if (lo_ != hi_) return nullptr;
  auto* ev = qel(this->evaluator_);
  // An integer that a float does not hold stays an integer.
  if constexpr (std::is_same_v<Value, KivInt>)
    if (isBeyondClaims(lo_))
      return ev->template makeNode<KivEvalIntNeqI>(this->evaluator_, this->source_, this->getOperand(),
                                                   ev->makeIntConst(lo_));
  // The conversion is exact for integers reaching this line, because those beyond 2^53-1 took the
  // integer branch above.
  auto c = static_cast<KivNum>(lo_);
  return ev->template makeNode<KivEvalNumNeqI>(this->evaluator_, this->source_, this->getOperand(),
                                               ev->makeFloatConst(c));
}

template class KivEvalBoundsCt<KivEvalIntUnaryCtI>;
template class KivEvalBoundsCt<KivEvalNumUnaryCtI>;

template <class Value>
bool KivEvalRangeWithExprBoundsCt<Value>::waits() {
  // Operand 1 is the tested value, 0 its lower bound and 2 its upper bound. The value is compared
  // with each bound but the bounds are not compared with each other, hence the two pairs.
  if constexpr (std::is_same_v<Value, KivInt>)
    return waitsForEither(this, at(0), at(1)) || waitsForEither(this, at(2), at(1));
  else
    return false;
}

template <class Value>
void KivEvalRangeWithExprBoundsCt<Value>::computeRange() {
  if (waits()) return setTruth(min_, max_, false, false);
  using T = KivEvalRangeTraits<Value>;
  Value lbMin = T::low(at(0)), lbMax = T::high(at(0));
  Value xmin = T::low(at(1)), xmax = T::high(at(1));
  Value ubMin = T::low(at(2)), ubMax = T::high(at(2));
  // False is judged with the loosest bounds and true with the tightest. For a lower bound in
  // [1,3], a value in [4,6] and an upper bound in [6,9], 4 >= 3 and 6 <= 6 make it true. If the
  // lower bound could reach 5, it would be undecided.
  bool isFalse = xmin > ubMax || xmax < lbMin;
  setTruth(min_, max_, isFalse, !isFalse && xmin >= lbMax && xmax <= ubMin);
}

template <class Value>
void KivEvalRangeWithExprBoundsCt<Value>::post() {
  if (waits()) return;
  using T = KivEvalRangeTraits<Value>;
  // Only the tested value is narrowed, to the widest interval the bounds still permit: a lower
  // bound in [1,3] and an upper bound in [6,9] give [1,9]. The bound expressions themselves are
  // left alone.
  T::narrow(at(1), T::low(at(0)), T::high(at(2)));
}

template class KivEvalRangeWithExprBoundsCt<KivInt>;
template class KivEvalRangeWithExprBoundsCt<KivNum>;

// ---- equality of symbols and tuples -------------------------------------------------------------

namespace {

// Equal pointers settle the common case at once; distinct symbol objects can still be equal and go
// through the library comparison.
bool sameSymbol(void* a, void* b) {
  return a == b || KivEqualSymbols(KivSymbol(static_cast<KivSymbolI*>(a)), KivSymbol(static_cast<KivSymbolI*>(b))) != 0;
}

bool sameTuple(void* a, void* b) { return a == b || KivEvalTupleOf(a)->isEqual(KivEvalTupleOf(b)); }

template <class Parent>
constexpr bool IsTuple = std::is_base_of_v<KivEvalValuePairCt<true>, Parent>;

// Selects the comparison at compile time. The values arrive as untyped pointers, so the parent
// class is what tells tuples from symbols; a wrong parent would make the casts invalid.
template <class Parent>
bool sameValue(void* a, void* b) {
  if constexpr (IsTuple<Parent>)
    return sameTuple(a, b);
  else
    return sameSymbol(a, b);
}

}  // namespace

template <class Parent, bool Equal>
void KivEvalValueCompareCt<Parent, Equal>::computeRange() {
  KivEvalAnyExprI* x = this->getLeft();
  KivEvalAnyExprI* y = this->getRight();
  // Nothing is concluded from partial domains: until both sides have a value the result stays
  // undecided, even if their possible values do not overlap.
  if (!x->isBound() || !y->isBound()) {
    this->min_ = 0, this->max_ = 1;
    return;
  }
  bool same = sameValue<Parent>(x->getValue(), y->getValue());
  // One expression serves both classes. Two different values give same = false, so the equality
  // gets 0 and the inequality, where Equal is false too, gets 1.
  this->min_ = this->max_ = same == Equal ? 1 : 0;
}

template <class Parent, bool Equal>
void KivEvalValueCompareCt<Parent, Equal>::post() {
  KivEvalAnyExprI* x = this->getLeft();
  KivEvalAnyExprI* y = this->getRight();
  if constexpr (IsTuple<Parent>) {
    // Tuple values are compared, not imposed: two tuple objects can stand for one row.
    if (x->isBound() && y->isBound() && sameTuple(x->getValue(), y->getValue()) != Equal)
      this->evaluator_->abortEvaluation();
  } else if constexpr (Equal) {
    // Equality passes a known value to the other side and inequality removes it there. With
    // neither side bound, nothing is imposed yet.
    if (x->isBound()) y->setValue(x->getValue());
    if (y->isBound()) x->setValue(y->getValue());
  } else {
    if (x->isBound()) y->removeValue(x->getValue());
    if (y->isBound()) x->removeValue(y->getValue());
  }
}

template <class Parent, bool Equal>
KivEvalConstraintI* KivEvalValueCompareCt<Parent, Equal>::makeOpposite() {
  using Opposite = std::conditional_t<IsTuple<Parent>, std::conditional_t<Equal, KivEvalTupleNeqI, KivEvalTupleEqI>,
                                      std::conditional_t<Equal, KivEvalAnyNeqI, KivEvalAnyEqI>>;
  return qel(this->evaluator_)
      ->template makeNode<Opposite>(this->evaluator_, this->source_, this->getLeft(), this->getRight());
}

template <class Parent, bool Equal>
void KivEvalValueCompareCt<Parent, Equal>::normalize(KivEvalNormalizer* normalizer) {
  // Only equality ties one side to the value of the other, which is what slicing needs; an
  // inequality keeps the handling of its parent.
  if constexpr (Equal)
    normalizer->sliceEquality(this, this->getLeft(), this->getRight());
  else
    Parent::normalize(normalizer);
}

template class KivEvalValueCompareCt<KivEvalAnyBinaryCtI, true>;
template class KivEvalValueCompareCt<KivEvalAnyBinaryCtI, false>;
template class KivEvalValueCompareCt<KivEvalTupleBinaryCtI, true>;
template class KivEvalValueCompareCt<KivEvalTupleBinaryCtI, false>;

// ---- symbol order -------------------------------------------------------------------------------

KIV_RTTI_DEFINE(KivEvalSymbolLTI, KivEvalAnyBinaryCtI)
KIV_RTTI_DEFINE(KivEvalSymbolLeI, KivEvalAnyBinaryCtI)
KIV_RTTI_DEFINE(KivEvalSymbolGTI, KivEvalAnyBinaryCtI)
KIV_RTTI_DEFINE(KivEvalSymbolGeI, KivEvalAnyBinaryCtI)

namespace {

// 1 when the order holds between the two bound symbols, 0 when it does not, -1 while one is unbound.
template <KivEvalSymbolOrder Order>
KivInt symbolOrder(KivEvalAnyExprI* x, KivEvalAnyExprI* y) {
  if (!x->isBound() || !y->isBound()) return -1;
  // The order is that of the symbol texts. Both operands must be bound first, because getText is
  // called on their values.
  int c = KivCompareSymbolTexts(static_cast<KivSymbolI*>(x->getValue())->getText(),
                                static_cast<KivSymbolI*>(y->getValue())->getText());
  bool holds = Order == KivEvalSymbolOrder::LT   ? c < 0
               : Order == KivEvalSymbolOrder::Le ? c <= 0
               : Order == KivEvalSymbolOrder::GT ? c > 0
                                                 : c >= 0;
  return holds ? 1 : 0;
}

}  // namespace

template <KivEvalSymbolOrder Order>
void KivEvalSymbolOrderCt<Order>::computeRange() {
  KivInt holds = symbolOrder<Order>(getLeft(), getRight());
  // The undecided result -1 becomes [0,1]; 0 and 1 become a range of that single value.
  min_ = holds < 0 ? 0 : holds;
  max_ = holds < 0 ? 1 : holds;
}

template <KivEvalSymbolOrder Order>
void KivEvalSymbolOrderCt<Order>::post() {
  // Only a definite 0 aborts. The order removes no candidates from an operand that is still open.
  if (symbolOrder<Order>(getLeft(), getRight()) == 0) evaluator_->abortEvaluation();
}

template <KivEvalSymbolOrder Order>
KivEvalConstraintI* KivEvalSymbolOrderCt<Order>::makeOpposite() {
  using Opposite = std::conditional_t<
      Order == KivEvalSymbolOrder::LT, KivEvalSymbolGeI,
      std::conditional_t<Order == KivEvalSymbolOrder::Le, KivEvalSymbolGTI,
                         std::conditional_t<Order == KivEvalSymbolOrder::GT, KivEvalSymbolLeI, KivEvalSymbolLTI>>>;
  return qel(evaluator_)->template makeNode<Opposite>(evaluator_, source_, getLeft(), getRight());
}

template class KivEvalSymbolOrderCt<KivEvalSymbolOrder::LT>;
template class KivEvalSymbolOrderCt<KivEvalSymbolOrder::Le>;
template class KivEvalSymbolOrderCt<KivEvalSymbolOrder::GT>;
template class KivEvalSymbolOrderCt<KivEvalSymbolOrder::Ge>;

// ---- aggregate constraint ----------------------------------------------------------------------

namespace {

// The truth range over the combinations: a conjunction is false at its first false body and true
// when every body is true; a disjunction the other way round. An undecided body leaves the result
// undecided.
class AggregateTruthOp : public KivEvalHomomorphismOperatorI {
public:
  AggregateTruthOp(KivAlgorithmI* algorithm, bool conjunction)
      : KivEvalHomomorphismOperatorI(algorithm), conjunction_(conjunction) {}
  // The starting value is also the result over no combinations: an empty conjunction is true and
  // an empty disjunction false.
  void begin() override { low_ = high_ = conjunction_ ? 1 : 0; }
  void end() override {}
  void apply(KivEvalExprI* node, KivExtractableI*, KivExtractableI*) override {
    auto* body = static_cast<KivEvalIntExprI*>(node);
    KivInt lo = body->getIntMin(), hi = body->getIntMax();
    // One decisive body fixes the result whatever was gathered before, so the walk stops. For a
    // conjunction, the bodies [1,1] and [0,1] give [0,1], and a later [0,0] turns that into [0,0].
    if (conjunction_ ? hi == 0 : lo == 1) {
      low_ = high_ = conjunction_ ? 0 : 1;
      stop();
      return;
    }
    if (lo != hi) {
      // An undecided body opens only the end it can still change: a conjunction may yet become
      // false, a disjunction may yet become true.
      if (conjunction_)
        low_ = 0;
      else
        high_ = 1;
    }
  }
  KivInt getLow() const { return low_; }
  KivInt getHigh() const { return high_; }

private:
  bool conjunction_;
  KivInt low_ = 0;
  KivInt high_ = 1;
};

}  // namespace

KivEvalAggregateConstraintI::KivEvalAggregateConstraintI(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source,
                                                         KivExtractableI* comprehension,
                                                         KivEvalComprehensionI* comprehensionNode,
                                                         KivExtractableI* body, KivEvalConstraintI* bodyNode,
                                                         std::int32_t kind)
    : KivEvalConstraintI(evaluator, source),
      hom_(evaluator, comprehension, comprehensionNode, source, body),
      comprehension_(comprehension),
      body_(bodyNode),
      kind_(kind) {
  // Registration happens at construction, on the comprehension and on its generators, since the
  // result depends on which combinations exist as well as on the body.
  comprehensionNode->addDependent(this);
  KivEvalAddDependentToGenerators(comprehensionNode, this);
}

KivEvalAggregateConstraintI::~KivEvalAggregateConstraintI() = default;

void KivEvalAggregateConstraintI::computeRange() {
  AggregateTruthOp op(evaluator_, isConjunction());
  // A zero result means the combinations could not be evaluated, so the operator holds no usable
  // range and the failure is raised with this constraint's source.
  if (KivEvalHomomorphismI::evaluate(&hom_, &op, true) == 0)
    throw KivInvalidExpression(source_, KivQelObject(KivInt{0}), KivQelObject(KivInt{0}), 4);
  min_ = op.getLow();
  max_ = op.getHigh();
}

// The request goes on to the body, which registers the node on its own operands.
void KivEvalAggregateConstraintI::attachFor(KivEvalExprI* node) { body_->attachFor(node); }

void KivEvalAggregateConstraintI::normalize(KivEvalNormalizer* normalizer) {
  qel(evaluator_)->normalizeHomomorphism(&hom_, normalizer);
}

void KivEvalAggregateConstraintI::post() {
  // The passes below walk the same comprehension, so nothing is imposed while the homomorphism is
  // already iterating over it.
  if (hom_.isRunning()) return;
  auto* comprehension = static_cast<KivComprehensionI*>(comprehension_);
  try {
    if (isConjunction()) {
      // body_ is one shared node whose range follows the current combination, so requiring it at
      // every step requires each instance in turn.
      for (KivAdvModelEvaluator::Iterator it(evaluator_, comprehension); it.ok(); ++it) body_->setIntMin(1);
      return;
    }
    KivInt candidates = 0;
    for (KivAdvModelEvaluator::Iterator it(evaluator_, comprehension); it.ok(); ++it) {
      // One instance already true satisfies the disjunction, so nothing may be forced on the
      // others.
      if (body_->getIntMin() == 1) return;
      if (body_->getIntMax() == 1) ++candidates;
    }
    if (candidates == 0) evaluator_->abortEvaluation();
    // With two or more instances still possible, none can be singled out. Having none left, which
    // includes an empty comprehension, fails the evaluation.
    if (candidates > 1) return;
    // A second walk is needed because the first only counted: the shared body has moved past the
    // single candidate, and the iterator must return to that combination before it can be
    // required.
    for (KivAdvModelEvaluator::Iterator it(evaluator_, comprehension); it.ok(); ++it) {
      if (body_->getIntMax() != 1) continue;
      body_->setIntMin(1);
      return;
    }
  } catch (const KivMapOutOfBoundException&) {
    evaluator_->abortEvaluation();
  }
}

// ---- conditional constraint ---------------------------------------------------------------------

KivEvalConditionalConstraintI::KivEvalConditionalConstraintI(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source,
                                                             KivEvalIntExprI* condition, KivEvalConstraintI* thenNode,
                                                             KivEvalConstraintI* elseNode)
    : KivEvalOperandsCt(evaluator, source, 3, nodes_), nodes_{condition, thenNode, elseNode} {}

// Valid only once the condition is bound. An open condition [0,1] has minimum 0 and would select
// the else branch, so callers test isBound first.
KivEvalConstraintI* KivEvalConditionalConstraintI::chosen() const {
  auto* condition = static_cast<KivEvalIntExprI*>(nodes_[0]);
  return static_cast<KivEvalConstraintI*>(condition->getIntMin() == 1 ? nodes_[1] : nodes_[2]);
}

void KivEvalConditionalConstraintI::computeRange() {
  // The branches are not consulted while the condition is open, so the result stays undecided even
  // if both of them are already true.
  if (!static_cast<KivEvalIntExprI*>(nodes_[0])->isBound()) {
    min_ = 0, max_ = 1;
    return;
  }
  KivEvalConstraintI* c = chosen();
  min_ = c->getIntMin(), max_ = c->getIntMax();
}

void KivEvalConditionalConstraintI::post() {
  if (!static_cast<KivEvalIntExprI*>(nodes_[0])->isBound()) return;
  chosen()->setIntMin(1);
}

// Both branches are asked, because the one that will apply is not known at this time.
void KivEvalConditionalConstraintI::attachFor(KivEvalExprI* node) {
  static_cast<KivEvalConstraintI*>(nodes_[1])->attachFor(node);
  static_cast<KivEvalConstraintI*>(nodes_[2])->attachFor(node);
}

void KivEvalConditionalConstraintI::reportViolatedParts() {
  if (!static_cast<KivEvalIntExprI*>(nodes_[0])->isBound()) return;
  // Only the branch that applies can be violated, and it is reported under its own source rather
  // than that of the whole conditional.
  KivEvalConstraintI* c = chosen();
  c->reportIfViolated(c->getSource());
}

// ---- constants ----------------------------------------------------------------------------------

KivEvalConstConstraintI::KivEvalConstConstraintI(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source, bool value)
    : KivEvalConstraintI(evaluator, source) {
  min_ = max_ = value ? 1 : 0;
}

void KivEvalConstConstraintI::post() {
  if (max_ == 0) evaluator_->abortEvaluation();
}

KivEvalConstraintI* KivEvalConstConstraintI::makeOpposite() {
  if (min_ != max_) return this;
  // The new constant carries no source, and min_ == 0 inverts the value: a false constraint gives
  // true and a true one false.
  return qel(evaluator_)->makeNode<KivEvalConstConstraintI>(evaluator_, nullptr, min_ == 0);
}

// ---- conjunction and disjunction ----------------------------------------------------------------

template <bool IsAnd>
KivEvalLogicalList<IsAnd>::KivEvalLogicalList(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source, KivInt count,
                                              KivEvalConstraintI** operands)
    : KivEvalConstraintI(evaluator, source), capacity_(count), count_(count), operands_(operands) {}

template <bool IsAnd>
void KivEvalLogicalList<IsAnd>::attach() {
  if (registered_ != 0) return;
  registered_ = 1;
  for (KivInt i = 0; i < count_; ++i)
    if (!operands_[i]->hasDependent(this)) operands_[i]->addDependent(this);
}

template <bool IsAnd>
void KivEvalLogicalList<IsAnd>::attachFor(KivEvalExprI* node) {
  // Forwards through the operands instead of registering on them, so nested lists pass the node
  // down to the constraints at the bottom.
  for (KivInt i = 0; i < count_; ++i) operands_[i]->attachFor(node);
}

template <bool IsAnd>
void KivEvalLogicalList<IsAnd>::accept(KivEvalExprVisitor* visitor) {
  visitor->visit(this);
  for (KivInt i = 0; i < count_; ++i) visitor->visitChild(this, operands_[i]);
}

template <bool IsAnd>
void KivEvalLogicalList<IsAnd>::computeRange() {
  // The conjunction is decided false by one false operand and true by all true ones; the
  // disjunction the other way round.
  KivInt decided = 0;
  for (KivInt i = 0; i < count_; ++i) {
    KivEvalConstraintI* c = operands_[i];
    if (IsAnd ? c->getIntMax() == 0 : c->getIntMin() == 1) {
      this->min_ = this->max_ = IsAnd ? 0 : 1;
      return;
    }
    // Counts operands that are settled without deciding the list alone. A conjunction of [1,1] and
    // [0,1] counts one of two and stays undecided; once both are true the counts match. An empty
    // list matches at zero: a conjunction is true and a disjunction false.
    if (IsAnd ? c->getIntMin() == 1 : c->getIntMax() == 0) ++decided;
  }
  this->min_ = 0, this->max_ = 1;
  if (decided == count_) this->min_ = this->max_ = IsAnd ? 1 : 0;
}

template <bool IsAnd>
void KivEvalLogicalList<IsAnd>::post() {
  if constexpr (IsAnd) {
    for (KivInt i = 0; i < count_; ++i) operands_[i]->setIntMin(1);
  } else {
    KivEvalConstraintI* candidate = nullptr;
    KivInt candidates = 0;
    for (KivInt i = 0; i < count_; ++i) {
      KivEvalConstraintI* c = operands_[i];
      // A true operand satisfies the disjunction, so the loop leaves before forcing anything.
      // Otherwise an operand is required only when it is the last one that can still hold: of
      // [0,0], [0,1] and [0,0], the middle one.
      if (c->getIntMin() == 1) return;
      if (c->getIntMax() == 1) {
        ++candidates;
        candidate = c;
      }
    }
    if (candidates == 0) this->evaluator_->abortEvaluation();
    if (candidates == 1) candidate->setIntMin(1);
  }
}

template <bool IsAnd>
KivEvalConstraintI* KivEvalLogicalList<IsAnd>::makeOpposite() {
  auto* ev = qel(this->evaluator_);
  auto** opposites =
      static_cast<KivEvalConstraintI**>(ev->allocateNodeMemory(sizeof(KivEvalConstraintI*) * (count_ + 1)));
  for (KivInt i = 0; i < count_; ++i) {
    opposites[i] = operands_[i]->getOpposite();
    // By De Morgan's law the opposite needs the opposite of every operand, so one operand without
    // any makes the whole list have none.
    if (opposites[i] == nullptr) return nullptr;
  }
  using Opposite = std::conditional_t<IsAnd, KivEvalOrI, KivEvalAndI>;
  return ev->template makeNode<Opposite>(this->evaluator_, this->source_, count_, opposites);
}

template <bool IsAnd>
void KivEvalLogicalList<IsAnd>::reportViolatedParts() {
  if constexpr (IsAnd) {
    // Walks the members of the source conjunction instead of operands_, so each violation is
    // reported under the member as written in the model. Members without a node, or whose node is
    // not a constraint, are passed over. A disjunction reports no parts.
    if (this->source_ == nullptr || !this->source_->isType(KivAndI::GetTypeInfo())) return;
    auto* conjunction = static_cast<KivAndI*>(this->source_);
    for (auto* cell = conjunction->getMembers().getFirst(); cell != nullptr; cell = cell->next) {
      KivEvalExprI* node = qel(this->evaluator_)->getEvalExpr(cell->member);
      if (node != nullptr && node->isConstraint())
        static_cast<KivEvalConstraintI*>(node)->reportIfViolated(cell->member);
    }
  }
}

template <bool IsAnd>
void KivEvalLogicalList<IsAnd>::reserve(KivInt n) {
  if (capacity_ >= n) return;
  KivInt capacity = capacity_ > 0 ? capacity_ : 1;
  while (capacity < n) capacity *= 2;
  auto** operands = static_cast<KivEvalConstraintI**>(
      this->evaluator_->allocateNodeMemory(sizeof(KivEvalConstraintI*) * static_cast<std::size_t>(capacity)));
  for (KivInt i = 0; i < capacity; ++i) operands[i] = i < count_ ? operands_[i] : nullptr;
  operands_ = operands;
  capacity_ = n;
}

// Room must be reserved beforehand: a full list throws instead of growing. Only the array changes
// here; this call does not register the list on the new operand.
template <bool IsAnd>
void KivEvalLogicalList<IsAnd>::add(KivEvalConstraintI* constraint) {
  if (count_ >= capacity_) throw KivWrongUsage(IsAnd ? "KivEvalAndI::add" : "KivEvalOrI::add");
  operands_[count_++] = constraint;
}

// Removes the first occurrence and closes the gap, so the remaining operands keep their order. An
// operand that is not in the list is ignored, and dependents already registered on it are kept.
template <bool IsAnd>
void KivEvalLogicalList<IsAnd>::remove(KivEvalConstraintI* constraint) {
  for (KivInt i = 0; i < count_; ++i) {
    if (operands_[i] != constraint) continue;
    for (KivInt j = i + 1; j < count_; ++j) operands_[j - 1] = operands_[j];
    --count_;
    return;
  }
}

template class KivEvalLogicalList<true>;
template class KivEvalLogicalList<false>;

// ---- negation -----------------------------------------------------------------------------------

KivEvalNotI::KivEvalNotI(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source, KivEvalConstraintI* operand)
    : KivEvalConstraintI(evaluator, source), operand_(operand) {}

void KivEvalNotI::attach() {
  if (registered_ != 0) return;
  registered_ = 1;
  if (!operand_->hasDependent(this)) operand_->addDependent(this);
}

void KivEvalNotI::attachFor(KivEvalExprI* node) { operand_->attachFor(node); }

void KivEvalNotI::accept(KivEvalExprVisitor* visitor) {
  visitor->visit(this);
  visitor->visitChild(this, operand_);
}

// The ends swap roles: the operand's maximum of 0 proves the negation true and its minimum of 1
// proves it false. An open operand [0,1] gives [0,1] again.
void KivEvalNotI::computeRange() {
  min_ = operand_->getIntMax() == 0 ? 1 : 0;
  max_ = operand_->getIntMin() == 1 ? 0 : 1;
}

void KivEvalNotI::post() {
  // An operand that is already certainly true contradicts the negation; otherwise it is required
  // to be false.
  if (operand_->getIntMin() == 1) evaluator_->abortEvaluation();
  operand_->setIntMax(0);
}
