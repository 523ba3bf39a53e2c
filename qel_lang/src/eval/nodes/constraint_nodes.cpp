#include "constraint_nodes.h"

#include <type_traits>

#include "kiv/exception.h"
#include "kivqel/eval/model_evaluator.h"

KIV_RTTI_DEFINE(KivEvalOperandsCtI, KivEvalConstraintI)
KIV_RTTI_DEFINE(KivEvalIntBinaryCtI, KivEvalOperandsCtI)
KIV_RTTI_DEFINE(KivEvalIntEqI, KivEvalIntBinaryCtI)
KIV_RTTI_DEFINE(KivEvalIntNeqI, KivEvalIntBinaryCtI)
KIV_RTTI_DEFINE(KivEvalIntLeOffsetI, KivEvalIntBinaryCtI)
KIV_RTTI_DEFINE(KivEvalIntUnaryCtI, KivEvalOperandsCtI)
KIV_RTTI_DEFINE(KivEvalIntGeCstI, KivEvalIntUnaryCtI)
KIV_RTTI_DEFINE(KivEvalIntLeCstI, KivEvalIntUnaryCtI)
KIV_RTTI_DEFINE(KivEvalIntRangeI, KivEvalIntUnaryCtI)
KIV_RTTI_DEFINE(KivEvalConstConstraintI, KivEvalConstraintI)
KIV_RTTI_DEFINE(KivEvalAndI, KivEvalConstraintI)
KIV_RTTI_DEFINE(KivEvalOrI, KivEvalConstraintI)
KIV_RTTI_DEFINE(KivEvalNotI, KivEvalConstraintI)

namespace {

KivQelModelEvaluatorI* qel(KivAdvModelEvaluatorI* evaluator) { return static_cast<KivQelModelEvaluatorI*>(evaluator); }

void setTruth(KivInt& min, KivInt& max, bool isFalse, bool isTrue) {
  min = isTrue ? 1 : 0;
  max = isFalse ? 0 : 1;
}

}  // namespace

// ---- operands -----------------------------------------------------------------------------------

KivEvalOperandsCtI::KivEvalOperandsCtI(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source, KivInt count,
                                       KivEvalIntExprI** operands)
    : KivEvalConstraintI(evaluator, source), count_(count), operands_(operands) {}

void KivEvalOperandsCtI::attach() {
  if (registered_ != 0) return;
  registered_ = 1;
  for (KivInt i = 0; i < count_; ++i)
    if (!operands_[i]->hasDependent(this)) operands_[i]->addDependent(this);
}

KivEvalIntBinaryCtI::KivEvalIntBinaryCtI(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source,
                                         KivEvalIntExprI* left, KivEvalIntExprI* right)
    : KivEvalOperandsCtI(evaluator, source, 2, pair_), pair_{left, right} {}

KivEvalIntUnaryCtI::KivEvalIntUnaryCtI(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source,
                                       KivEvalIntExprI* operand)
    : KivEvalOperandsCtI(evaluator, source, 1, &operand_), operand_(operand) {}

// ---- integer comparisons ------------------------------------------------------------------------

void KivEvalIntEqI::computeRange() {
  KivEvalIntExprI* x = getLeft();
  KivEvalIntExprI* y = getRight();
  KivInt xmin = x->getIntMin(), xmax = x->getIntMax(), ymin = y->getIntMin(), ymax = y->getIntMax();
  setTruth(min_, max_, ymax < xmin || xmax < ymin, xmin == xmax && ymin == ymax && xmin == ymin);
}

void KivEvalIntEqI::post() {
  KivEvalIntExprI* x = getLeft();
  KivEvalIntExprI* y = getRight();
  x->setIntRange(y->getIntMin(), y->getIntMax());
  y->setIntRange(x->getIntMin(), x->getIntMax());
}

KivEvalConstraintI* KivEvalIntEqI::makeOpposite() {
  return qel(evaluator_)->makeNode<KivEvalIntNeqI>(evaluator_, source_, getLeft(), getRight());
}

void KivEvalIntNeqI::computeRange() {
  KivEvalIntExprI* x = getLeft();
  KivEvalIntExprI* y = getRight();
  KivInt xmin = x->getIntMin(), xmax = x->getIntMax(), ymin = y->getIntMin(), ymax = y->getIntMax();
  setTruth(min_, max_, xmin == xmax && ymin == ymax && xmin == ymin, ymax < xmin || xmax < ymin);
}

namespace {

// v is excluded from y's range where it touches an end.
void exclude(KivEvalIntExprI* bound, KivEvalIntExprI* other) {
  if (!bound->isBound()) return;
  KivInt v = bound->getIntMin();
  if (v == other->getIntMin())
    other->setIntMin(v + 1);
  else if (v == other->getIntMax())
    other->setIntMax(v - 1);
}

}  // namespace

void KivEvalIntNeqI::post() {
  exclude(getLeft(), getRight());
  exclude(getRight(), getLeft());
}

KivEvalConstraintI* KivEvalIntNeqI::makeOpposite() {
  return qel(evaluator_)->makeNode<KivEvalIntEqI>(evaluator_, source_, getLeft(), getRight());
}

KivEvalIntLeOffsetI::KivEvalIntLeOffsetI(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source,
                                         KivEvalIntExprI* left, KivEvalIntExprI* right, KivInt offset)
    : KivEvalIntBinaryCtI(evaluator, source, left, right), offset_(offset) {}

void KivEvalIntLeOffsetI::computeRange() {
  KivInt xmin = getLeft()->getIntMin(), xmax = getLeft()->getIntMax();
  KivInt ymin = getRight()->getIntMin(), ymax = getRight()->getIntMax();
  bool isFalse = ymax - offset_ < xmin;
  setTruth(min_, max_, isFalse, !isFalse && ymin - offset_ >= xmax);
}

void KivEvalIntLeOffsetI::post() {
  getLeft()->setIntMax(getRight()->getIntMax() - offset_);
  getRight()->setIntMin(getLeft()->getIntMin() + offset_);
}

KivEvalConstraintI* KivEvalIntLeOffsetI::makeOpposite() {
  return qel(evaluator_)->makeNode<KivEvalIntLeOffsetI>(evaluator_, source_, getRight(), getLeft(), 1 - offset_);
}

template <bool Ge>
void KivEvalIntCstCt<Ge>::computeRange() {
  KivInt xmin = operand_->getIntMin(), xmax = operand_->getIntMax();
  if constexpr (Ge)
    setTruth(this->min_, this->max_, xmax < constant_, xmin >= constant_);
  else
    setTruth(this->min_, this->max_, xmin > constant_, xmax <= constant_);
}

template <bool Ge>
void KivEvalIntCstCt<Ge>::post() {
  if constexpr (Ge)
    operand_->setIntMin(constant_);
  else
    operand_->setIntMax(constant_);
}

template <bool Ge>
KivEvalConstraintI* KivEvalIntCstCt<Ge>::makeOpposite() {
  if constexpr (Ge)
    return qel(this->evaluator_)
        ->template makeNode<KivEvalIntLeCstI>(this->evaluator_, this->source_, operand_, constant_ - 1);
  else
    return qel(this->evaluator_)
        ->template makeNode<KivEvalIntGeCstI>(this->evaluator_, this->source_, operand_, constant_ + 1);
}

template class KivEvalIntCstCt<true>;
template class KivEvalIntCstCt<false>;

KivEvalIntRangeI::KivEvalIntRangeI(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source, KivEvalIntExprI* operand,
                                   KivInt lo, KivInt hi)
    : KivEvalIntUnaryCtI(evaluator, source, operand), lo_(lo), hi_(hi) {}

void KivEvalIntRangeI::computeRange() {
  KivInt xmin = operand_->getIntMin(), xmax = operand_->getIntMax();
  bool isFalse = xmin > hi_ || xmax < lo_;
  setTruth(min_, max_, isFalse, !isFalse && xmin >= lo_ && xmax <= hi_);
}

void KivEvalIntRangeI::post() { operand_->setIntRange(lo_, hi_); }

KivEvalConstraintI* KivEvalIntRangeI::makeOpposite() {
  if (lo_ != hi_) return nullptr;
  return qel(evaluator_)->makeNode<KivEvalIntNeqI>(evaluator_, source_, operand_, qel(evaluator_)->makeIntConst(lo_));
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
    if (opposites[i] == nullptr) return nullptr;
  }
  using Opposite = std::conditional_t<IsAnd, KivEvalOrI, KivEvalAndI>;
  return ev->template makeNode<Opposite>(this->evaluator_, this->source_, count_, opposites);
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

template <bool IsAnd>
void KivEvalLogicalList<IsAnd>::add(KivEvalConstraintI* constraint) {
  if (count_ >= capacity_) throw KivWrongUsage(IsAnd ? "KivEvalAndI::add" : "KivEvalOrI::add");
  operands_[count_++] = constraint;
}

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

void KivEvalNotI::computeRange() {
  min_ = operand_->getIntMax() == 0 ? 1 : 0;
  max_ = operand_->getIntMin() == 1 ? 0 : 1;
}

void KivEvalNotI::post() {
  if (operand_->getIntMin() == 1) evaluator_->abortEvaluation();
  operand_->setIntMax(0);
}
