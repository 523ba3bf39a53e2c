#include "zovp/extraction/qel/qel_aggregates.h"

#include <limits>
#include <type_traits>

#include "kiv/algorithm.h"
#include "kiv/exception.h"
#include "zovp/extraction/qel/qel_extractor.h"
#include "zovp/la/la_classes.h"
#include "zovp/la/la_constraints.h"
#include "zovp/la/la_expressions.h"
#include "zovp/la/la_model.h"
#include "zovp/solver/solver.h"

namespace {

template <class T>
T made(T object) {
  if (!object) ZovLaThrowNoMemory();
  return object;
}

const ZovLaConstant* asConstant(const ZovLaObject* object) {
  return object->getOpCode() == ZovLaOp_Constant ? static_cast<const ZovLaConstant*>(object) : nullptr;
}

// 64-bit integer arithmetic that wraps instead of overflowing.
long long wrappingAdd(long long a, long long b) {
  return static_cast<long long>(static_cast<unsigned long long>(a) + static_cast<unsigned long long>(b));
}
long long wrappingTimes(long long a, long long b) {
  return static_cast<long long>(static_cast<unsigned long long>(a) * static_cast<unsigned long long>(b));
}

}  // namespace

// ---- shared parts ---------------------------------------------------------------------------------

KivLaAggregateOperatorBase::KivLaAggregateOperatorBase(KivLaQelExtractorI* extractor)
    : KivEvalHomomorphismOperatorI(extractor->getSolver()), extractor_(extractor), terms_(&extractor->getAllocator()) {}

ZovLaObject* KivLaAggregateOperatorBase::valueOf(KivEvalExprI* node) {
  // The evaluator hands the solver's object for the body over in the node's place.
  void* object = node;
  if (!object) throw KivAlgorithm::ExtractFailure();
  return static_cast<ZovLaObject*>(object);
}

ZovLaModel* KivLaAggregateOperatorBase::getModel() const { return extractor_->getModel(); }

// ---- arithmetic -----------------------------------------------------------------------------------

template <class T>
void KivLaAggregateArithmeticalOperator<T>::begin() {
  accumulator_ = getNeutral();
}

template <class T>
void KivLaAggregateArithmeticalOperator<T>::apply(KivEvalExprI* node, KivExtractableI*, KivExtractableI*) {
  ZovLaObject* value = valueOf(node);
  if (const ZovLaConstant* constant = asConstant(value)) {
    if constexpr (std::is_same_v<T, double>)
      combine(constant->getValue());
    else
      combine(ZovLaTruncate(constant->getValue()));
    return;
  }
  this->terms_.push(value);
}

template <class T>
void KivLaAggregateArithmeticalOperator<T>::end() {
  // A NaN constant part differs from the neutral value and is kept.
  if (!(accumulator_ == getNeutral()))
    this->terms_.push(made(ZovLaConstant::make(this->getModel(), static_cast<double>(accumulator_))));
  makeResult();
}

template <class T>
ZovLaObject* KivLaAggregateArithmeticalOperator<T>::makeOperandArray() {
  return made(this->getModel()->makeArray(this->terms_.size, this->terms_.buffer));
}

template <class T>
void KivLaSumFold<T>::combine(T& accumulator, T value) {
  if constexpr (std::is_same_v<T, double>)
    accumulator += value;
  else
    accumulator = wrappingAdd(accumulator, value);
}
template <class T>
void KivLaProductFold<T>::combine(T& accumulator, T value) {
  if constexpr (std::is_same_v<T, double>)
    accumulator *= value;
  else
    accumulator = wrappingTimes(accumulator, value);
}
template <class T, class Maker, class Fold>
void KivLaAggregateListOperator<T, Maker, Fold>::makeResult() {
  this->result_ = made(Maker::make(this->getModel(), this->makeOperandArray()));
}

template <class T>
void KivLaAggregateProdOperator<T>::makeResult() {
  if (this->terms_.size == 0) this->terms_.push(made(ZovLaConstant::make(this->getModel(), 1.0)));
  this->result_ = makeProductTree(0, this->terms_.size - 1);
}
template <class T>
ZovLaObject* KivLaAggregateProdOperator<T>::makeProductTree(std::int64_t first, std::int64_t last) {
  if (first > last) throw KivWrongUsage("ASSERT FAILED: ");
  if (first == last) return this->terms_[first];
  const std::int64_t mid = first + (last - first) / 2;
  ZovLaObject* left = makeProductTree(first, mid);
  ZovLaObject* right = makeProductTree(mid + 1, last);
  // A factor 0 makes the product 0, a factor 1 leaves the other side.
  if (const ZovLaConstant* constant = asConstant(left)) {
    if (constant->getValue() == 0) return left;
    if (constant->getValue() == 1) return right;
  }
  if (const ZovLaConstant* constant = asConstant(right)) {
    if (constant->getValue() == 0) return right;
    if (constant->getValue() == 1) return left;
  }
  return made(ZovLaTimes::make(this->getModel(), left, right));
}

template class KivLaAggregateArithmeticalOperator<long long>;
template class KivLaAggregateArithmeticalOperator<double>;
template class KivLaAggregateListOperator<long long, ZovLaSum, KivLaSumFold<long long>>;
template class KivLaAggregateListOperator<double, ZovLaSum, KivLaSumFold<double>>;
template class KivLaAggregateListOperator<long long, ZovLaMin, KivLaMinFold<long long>>;
template class KivLaAggregateListOperator<double, ZovLaMin, KivLaMinFold<double>>;
template class KivLaAggregateListOperator<long long, ZovLaMax, KivLaMaxFold<long long>>;
template class KivLaAggregateListOperator<double, ZovLaMax, KivLaMaxFold<double>>;
template class KivLaAggregateProdOperator<long long>;
template class KivLaAggregateProdOperator<double>;

// ---- constraints ----------------------------------------------------------------------------------

void KivLaAggregateConstraintOperator::apply(KivEvalExprI* node, KivExtractableI*, KivExtractableI*) {
  terms_.push(valueOf(node));
}

void KivLaAggregateConstraintOperator::end() {
  if (terms_.size > 0)
    makeResult();
  else
    makeEmptyResult();
}

void KivLaAggregateAndOperator::makeResult() { result_ = extractor_->makeAndTree(terms_.buffer, 0, terms_.size - 1); }
void KivLaAggregateAndOperator::makeEmptyResult() { result_ = made(ZovLaTrue::make(getModel())); }
void KivLaAggregateOrOperator::makeResult() { result_ = extractor_->makeOrTree(terms_.buffer, 0, terms_.size - 1); }
void KivLaAggregateOrOperator::makeEmptyResult() { result_ = made(ZovLaFalse::make(getModel())); }
