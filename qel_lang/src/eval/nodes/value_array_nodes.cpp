/*
 * Evaluates elements of constant arrays and membership in them, always reading the values from the
 * source extractable. Element nodes go through selected() once their subscript is bound; before
 * that, the numeric ones give a range and the symbol one gives null. Membership nodes work in two
 * directions: computeRange derives the truth range from the operand, while post imposes the
 * constraint and either narrows the operand or aborts the evaluation. The numeric membership
 * templates share valuesWithin and the symbol ones share contains, with the In parameter turning
 * each test into its negation.
 */
#include "value_array_nodes.h"

#include "../eval_nodes.h"
#include "kiv/exception.h"
#include "kiv/qel_object.h"
#include "kiv/symbol_table.h"
#include "kiv/value_array_expr.h"
#include "kivqel/eval/model_evaluator.h"

KIV_RTTI_DEFINE(KivEvalIntArrayElementI, KivEvalIntExprI)
KIV_RTTI_DEFINE(KivEvalNumArrayElementI, KivEvalFloatExprI)
KIV_RTTI_DEFINE(KivEvalIntArrayMemberI, KivEvalIntUnaryCtI)
KIV_RTTI_DEFINE(KivEvalIntArrayNotMemberI, KivEvalIntUnaryCtI)
KIV_RTTI_DEFINE(KivEvalNumArrayMemberI, KivEvalNumUnaryCtI)
KIV_RTTI_DEFINE(KivEvalNumArrayNotMemberI, KivEvalNumUnaryCtI)

// ---- elements -----------------------------------------------------------------------------------

template <class Value, class Source>
KivEvalValueArrayElement<Value, Source>::KivEvalValueArrayElement(KivAdvModelEvaluatorI* evaluator,
                                                                  KivExtractableI* source, KivEvalIntExprI* index)
    : KivEvalRangeNode<Value>(evaluator, source), index_(index), subscript_(index) {
  index_->addDependent(this);
}

template <class Value, class Source>
Value KivEvalValueArrayElement<Value, Source>::selected() {
  const auto& values = static_cast<Source*>(this->source_)->getValues();
  KivInt i = subscript_.getValue();
  // The index is checked before the array is read.
  if (i < 0 || i >= values.getSize())
    throw KivInvalidExpression(this->source_, KivQelObject(i), KivQelObject(values.getSize()), 5);
  return static_cast<Value>(values[i]);
}

template <class Value, class Source>
void KivEvalValueArrayElement<Value, Source>::computeRange() {
  if (subscript_.isBound()) {
    Value v = selected();
    this->store(v, v);
    return;
  }
  const auto& values = static_cast<Source*>(this->source_)->getValues();
  // Starting from inverted ends lets the first value replace both. For {4, 9, 2}, lo goes 4, 4, 2
  // and hi goes 4, 9, 9, which gives [2, 9].
  Value lo = KivEvalRangeTraits<Value>::Full, hi = -KivEvalRangeTraits<Value>::Full;
  // An open index that may leave the array: the hull would let an enclosing node be decided (or
  // the element be taken for a constant) while the index's condition is still to hold. A
  // generator's own index without a substitution keeps the hull (it takes the values of its set).
  if (values.getSize() > 0 && subscript_.getGeneratorIndex() == nullptr &&
      (index_->getIntMin() < 0 || index_->getIntMax() >= values.getSize())) {
    // lo still holds Full here, so this stores [-Full, Full]. With three values and an index range
    // of [0, 3], index 3 lies outside and the hull is not used.
    this->store(-lo, lo);
    return;
  }
  for (KivInt i = 0; i < values.getSize(); ++i) {
    auto v = static_cast<Value>(values[i]);
    if (v <= lo) lo = v;
    if (v >= hi) hi = v;
  }
  this->store(lo, hi);
}

template <class Value, class Source>
void KivEvalValueArrayElement<Value, Source>::setRangeInternal(Value lo, Value hi) {
  // With an open index the narrowing is only recorded; it is not carried back to the index.
  if (!subscript_.isBound()) {
    this->store(lo, hi);
    return;
  }
  Value v = selected();
  // Written as a negated conjunction, so that for floats a NaN in the value or in either end also
  // aborts.
  if (!(lo <= v && v <= hi)) this->evaluator_->abortEvaluation();
  // The range stays the single value whatever was imposed: [0, 10] on an element worth 4 leaves
  // [4, 4].
  this->store(v, v);
}

template <class Value, class Source>
void KivEvalValueArrayElement<Value, Source>::normalize(KivEvalNormalizer* normalizer) {
  index_->normalize(normalizer);
}

template <class Value, class Source>
void KivEvalValueArrayElement<Value, Source>::accept(KivEvalExprVisitor* visitor) {
  visitor->visit(this);
  visitor->visitChild(this, index_);
}

// The member templates are defined in this source file, so other translation units can link only
// against the instantiations listed here; a new value type needs its own line.
template class KivEvalValueArrayElement<KivInt, KivIntArrayElementI>;
template class KivEvalValueArrayElement<KivNum, KivNumArrayElementI>;

// ---- membership ---------------------------------------------------------------------------------

template <class Parent, class Source, bool In>
bool KivEvalArrayMemberCt<Parent, Source, In>::valuesWithin(Value lo, Value hi, Value& smallest, Value& largest) const {
  const auto& values = static_cast<Source*>(this->source_)->getValues();
  bool found = false;
  for (KivInt i = 0; i < values.getSize(); ++i) {
    auto v = static_cast<Value>(values[i]);
    // Both ends are inclusive.
    if (v < lo || v > hi) continue;
    // The found flag makes the first match seed both results, so the callers' zero start is never
    // compared. For {7, 3, 12} within [2, 10], smallest ends at 3 and largest at 7.
    if (!found || v < smallest) smallest = v;
    if (!found || v > largest) largest = v;
    found = true;
  }
  return found;
}

template <class Parent, class Source, bool In>
void KivEvalArrayMemberCt<Parent, Source, In>::computeRange() {
  auto* x = this->getOperand();
  Value lo = KivEvalRangeTraits<Value>::low(x), hi = KivEvalRangeTraits<Value>::high(x);
  Value smallest{}, largest{};
  bool found = valuesWithin(lo, hi, smallest, largest);
  bool bound = x->isBound();
  // Found and bound decides; found otherwise stays undecided; none decides the other way.
  bool holds = In ? (found && bound) : !found;
  bool fails = In ? !found : (found && bound);
  // For membership in {4, 9}, an operand in [3, 5] gives [0, 1], one bound to 4 gives [1, 1], and
  // one in [5, 8] gives [0, 0]. One flag needs a match and the other needs none, so both can't be
  // true and the range is never inverted.
  this->min_ = holds ? 1 : 0;
  this->max_ = fails ? 0 : 1;
}

template <class Parent, class Source, bool In>
void KivEvalArrayMemberCt<Parent, Source, In>::post() {
  auto* x = this->getOperand();
  Value lo = KivEvalRangeTraits<Value>::low(x), hi = KivEvalRangeTraits<Value>::high(x);
  if constexpr (In) {
    Value smallest{}, largest{};
    // This must come before the narrowing: without a match, smallest and largest are still zero
    // and would be imposed as a real range.
    if (!valuesWithin(lo, hi, smallest, largest)) this->evaluator_->abortEvaluation();
    // Only the hull is imposed. For {3, 7} and an operand in [0, 10] this passes [3, 7], and
    // values between the two, such as 5, are not excluded here.
    KivEvalRangeTraits<Value>::narrow(x, smallest, largest);
  } else if constexpr (std::is_same_v<Value, KivInt>) {
    // One pass: a value on either end of the range moves that end inwards.
    const auto& values = static_cast<Source*>(this->source_)->getValues();
    // The outcome depends on the array's order. Over [1, 5], {1, 2} moves lo to 3, while {2, 1}
    // stops at 2, because 2 was passed before lo reached it.
    for (KivInt i = 0; i < values.getSize(); ++i) {
      KivInt v = values[i];
      if (v == lo)
        ++lo;
      else if (v == hi)
        --hi;
    }
    // An operand bound to a value of the array ends here: [4, 4] with 4 in the array moves lo to
    // 5, above hi.
    if (lo > hi) this->evaluator_->abortEvaluation();
    KivEvalRangeTraits<Value>::narrow(x, lo, hi);
  } else {
    Value smallest{}, largest{};
    // Taking single points out of a float range can't be expressed by closed ends, so an unbound
    // operand is left as it is and only a bound one is tested.
    if (x->isBound() && valuesWithin(lo, hi, smallest, largest)) this->evaluator_->abortEvaluation();
  }
}

// The operand's value type picks the integer or numeric family and In picks the other polarity, so
// negating twice leads back to the first class.
template <class Parent, class Source, bool In>
KivEvalConstraintI* KivEvalArrayMemberCt<Parent, Source, In>::makeOpposite() {
  using Opposite = std::conditional_t<std::is_same_v<Value, KivInt>,
                                      std::conditional_t<In, KivEvalIntArrayNotMemberI, KivEvalIntArrayMemberI>,
                                      std::conditional_t<In, KivEvalNumArrayNotMemberI, KivEvalNumArrayMemberI>>;
  return static_cast<KivQelModelEvaluatorI*>(this->evaluator_)
      ->template makeNode<Opposite>(this->evaluator_, this->source_, this->getOperand());
}

template class KivEvalArrayMemberCt<KivEvalIntUnaryCtI, KivIntArrayMemberI, true>;
template class KivEvalArrayMemberCt<KivEvalIntUnaryCtI, KivIntArrayMemberI, false>;
template class KivEvalArrayMemberCt<KivEvalNumUnaryCtI, KivNumArrayMemberI, true>;
template class KivEvalArrayMemberCt<KivEvalNumUnaryCtI, KivNumArrayMemberI, false>;

// ---- symbol arrays ------------------------------------------------------------------------------

KIV_RTTI_DEFINE(KivEvalAnyUnaryCtI, KivEvalConstraintI)
KIV_RTTI_DEFINE(KivEvalAnyArrayMemberI, KivEvalAnyUnaryCtI)
KIV_RTTI_DEFINE(KivEvalAnyArrayNotMemberI, KivEvalAnyUnaryCtI)
KIV_RTTI_DEFINE(KivEvalSymbolArrayElementI, KivEvalAnyExprI)

template <bool In>
bool KivEvalSymbolArrayMemberCt<In>::contains(void* symbol) const {
  const KivArray& symbols = static_cast<KivAnyArrayMemberI*>(source_)->getValues();
  for (KivInt i = 0; i < symbols.getSize(); ++i) {
    void* s = symbols[i];
    // Identity goes first and also lets a null operand match a null entry; the text comparison
    // below needs two non-null symbols.
    if (s == symbol) return true;
    if (s != nullptr && symbol != nullptr &&
        KivEqualSymbols(KivSymbol(static_cast<KivSymbolI*>(s)), KivSymbol(static_cast<KivSymbolI*>(symbol))) != 0)
      return true;
  }
  return false;
}

template <bool In>
void KivEvalSymbolArrayMemberCt<In>::computeRange() {
  KivEvalAnyExprI* x = getOperand();
  if (!x->isBound()) {
    if constexpr (In) min_ = 0, max_ = 1;
    return;
  }
  // Comparing with In serves both classes: a symbol that is found gives 1 for membership and 0 for
  // its negation.
  const bool holds = contains(x->getValue()) == In;
  min_ = max_ = holds ? 1 : 0;
}

template <bool In>
void KivEvalSymbolArrayMemberCt<In>::post() {
  KivEvalAnyExprI* x = getOperand();
  if (x->isBound() && contains(x->getValue()) != In) evaluator_->abortEvaluation();
}

template <bool In>
KivEvalConstraintI* KivEvalSymbolArrayMemberCt<In>::makeOpposite() {
  using Opposite = std::conditional_t<In, KivEvalAnyArrayNotMemberI, KivEvalAnyArrayMemberI>;
  return static_cast<KivQelModelEvaluatorI*>(evaluator_)->makeNode<Opposite>(evaluator_, source_, getOperand());
}

template class KivEvalSymbolArrayMemberCt<true>;
template class KivEvalSymbolArrayMemberCt<false>;

KivEvalSymbolArrayElementI::KivEvalSymbolArrayElementI(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source,
                                                       KivEvalIntExprI* index)
    : KivEvalAnyExprI(evaluator, source), index_(index), subscript_(index) {
  index_->addDependent(this);
}

void* KivEvalSymbolArrayElementI::selected() {
  // Null stands for "no value yet" here, so callers that must tell it from a stored symbol test
  // the subscript themselves.
  if (!subscript_.isBound()) return nullptr;
  const KivArray& symbols = static_cast<KivSymbolArrayElementI*>(source_)->getValues();
  const KivInt i = subscript_.getValue();
  if (i < 0 || i >= symbols.getSize())
    throw KivInvalidExpression(source_, KivQelObject(i), KivQelObject(symbols.getSize()), 5);
  return symbols[i];
}

void KivEvalSymbolArrayElementI::computeValue() { value_ = selected(); }

void KivEvalSymbolArrayElementI::setValueInternal(void* value) {
  // Without this test, selected() would return null for an open index, and any imposed non-null
  // symbol would abort the evaluation.
  if (!subscript_.isBound()) return;
  // The comparison is by pointer, unlike contains(), which also accepts equal text.
  if (selected() != value) evaluator_->abortEvaluation();
}

void KivEvalSymbolArrayElementI::normalize(KivEvalNormalizer* normalizer) { index_->normalize(normalizer); }

void KivEvalSymbolArrayElementI::accept(KivEvalExprVisitor* visitor) {
  visitor->visit(this);
  visitor->visitChild(this, index_);
}
